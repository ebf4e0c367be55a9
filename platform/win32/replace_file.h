// Writing a file for a user whole or not at all: the one way the platform and the program replace a file.
//
// Stands in for what Windows programs do with ReplaceFile: the new bytes go to a temporary name in the
// target's own folder, are flushed to disk, and are renamed over the target only once complete, so a
// kill, a full disk or a failed write at any moment leaves the previous file (or no file) whole, never
// a part of either. State is the file system; safe across threads and processes (two writers of one
// target each replace it whole; the last rename wins). Never throws. The replaced file, gone from
// its name with the rename, is let go of (its blocks freed) on a thread the first replacement starts.
//
// Deliberate differences from writing in place: a target that exists without write permission is
// refused (EACCES) as an in-place open would be, although the folder would allow the rename; the
// replaced file keeps its permission bits; a symbolic link is followed, so the file it names is
// replaced and the link stays. A process killed mid-write leaves its temporary behind, named
// ".<target name>.<random>~" and so hidden from listings by name pattern; the writer holds a lock
// on it while it lives, so that RemoveStaleTemporaries can tell such a left-over from a write in
// progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vyk::file {

class ReplacingFile {
public:
    // Creates the temporary; IsOpen() tells whether that worked, Error() why not.
    explicit ReplacingFile(const std::filesystem::path& target);
    // Removes the temporary unless Commit succeeded; the target is then as it was.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Appends bytes; false (and every later call false) after a failed write.
    bool Write(std::string_view bytes);
    // Overwrites bytes already written, at their offset from the start (a header whose sizes are
    // known only once what follows it is written); the end of the file stays where it was.
    bool WriteAt(std::uint64_t offset, std::string_view bytes);
    // Flushes the temporary to disk and renames it over the target. False leaves the target untouched.
    bool Commit();
    // The errno of the first failure, 0 while none happened.
    int Error() const { return error_; }
    const std::filesystem::path& Target() const { return target_; }

private:
    bool Fail(int error);

    std::filesystem::path target_, temp_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// The whole bytes as the target's new content; false with errno set when the old content stays.
bool WriteFileWhole(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporaries that writers which died left in the folder: files of the temporary's
// name pattern that no living writer holds and that were last written a while ago. Gives how many
// went. Other files, and temporaries being written, are never touched.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

// Tests only: called with the target and the complete temporary just before the rename, so a test can
// look at both (or end the process there). An empty function removes the hook.
void SetBeforeReplaceHookForTest(std::function<void(const std::filesystem::path& target,
                                                    const std::filesystem::path& temp)> hook);

} // namespace vyk::file
