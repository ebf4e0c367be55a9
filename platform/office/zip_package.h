// The parts of a zip package (an Open XML file) read into memory and written out again, so a
// writer's package can take parts it does not write itself.
//
// Stateless apart from a PackageWriter's own file; safe across threads. Writes deflated entries
// with their CRCs, no zip64.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/replace_file.h"

namespace vyk::office {

struct PackagePart {
    std::string name;
    std::string bytes;
    // Written without compression (an OpenDocument package's "mimetype" must be).
    bool stored = false;
};

// What a package may unpack to in all: more is refused before anything is unpacked.
inline constexpr unsigned long long kMaxPackageBytes = 1ull << 30;

// False when the archive's records do not hold together: an entry whose claimed sizes or place
// lie beyond the file, a packed size no compression reaches, sizes that differ between the two
// records of an entry, or more than kMaxPackageBytes in all. Checked before anything is unpacked,
// so a forged size costs no memory.
bool PackageSizesSound(const std::string& blob);

// False when the bytes (or the file) cannot be read as a zip archive, or fail the test above.
bool ReadPackageBytes(const std::string& blob, std::vector<PackagePart>& parts);
bool ReadPackage(const std::string& path, std::vector<PackagePart>& parts);
// The archive's bytes; empty when a part cannot be compressed or the archive would be too large.
std::string PackageBytes(const std::vector<PackagePart>& parts);
// False when the file cannot be written completely.
bool WritePackage(const std::string& path, const std::vector<PackagePart>& parts);

// A package written to its file as it is made, part by part, a large part's bytes handed over in
// pieces and deflated as they come, so that no part is held whole; the archive is the one
// PackageBytes makes of the same parts. The file replaces the target only at Commit (through
// vyk::file::ReplacingFile: a failure at any step leaves the target as it was). One thread.
class PackageWriter {
public:
    explicit PackageWriter(const std::filesystem::path& target);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // Each call is false once any step failed.
    bool Add(const PackagePart& part);
    // A deflated part in pieces: Begin, Write as often as needed, End.
    bool Begin(const std::string& name);
    bool Write(std::string_view bytes);
    bool End();
    // The central directory and the end record, and the file over the target.
    bool Commit();
    // Why a step failed: the archive would pass what a zip without its 64-bit records holds, or
    // the errno of the file's failure.
    bool TooLarge() const { return tooLarge_; }
    int Error() const;

private:
    bool Failed();
    bool Put(std::string_view bytes);
    bool Deflated(int flush);

    std::unique_ptr<vyk::file::ReplacingFile> file_;
    std::string central_, name_, out_;
    std::uint64_t written_ = 0, partAt_ = 0, partSize_ = 0, packedSize_ = 0;
    std::uint32_t crc_ = 0;
    std::size_t count_ = 0;
    void* stream_ = nullptr;  // the deflate stream of the part being written
    bool failed_ = false, tooLarge_ = false;
};

} // namespace vyk::office
