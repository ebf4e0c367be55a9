// The program's layer over files, folders and the shell: the temporary folder, unique temporary
// names, existence tests, renaming and deleting with a readable error, opening a document or
// program through the shell, starting a program and waiting for it, and the text driver's format.
//
// Paths are native; a backslash in a path is taken as a separator, and results use the native one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// The folder for temporary files in its long form with a trailing separator, else the program's
// folder.
std::string GetTempDirectory(Globals& g);
// The long form of an existing absolute folder path, ending with a separator; empty when any part
// is not an existing folder or the path is relative.
std::string GetLongPathText(const std::string& path);
// True when the path (after StripTrailingBackslash) names an existing folder; `longName` is its
// last component. On false `longName` is empty and, with wantError, `errorText` is the system's
// text for the failure.
bool FolderExists(const std::string& path, std::string& longName, bool wantError, std::string& errorText);
// The path without blanks at both ends and without one trailing separator.
std::string StripTrailingBackslash(std::string path);
// Cuts the text (the caller's variable too) at its first NUL and returns it.
std::string CutAtNull(std::string& text);
// True when a file or folder exists at exactly this path (wildcards are not patterns here).
bool FileExists(const std::string& path);
// The full path of a new empty file "<folder>/<3 chars of prefix><hex>.<extension>", or "BAD" when
// the temporary file could not take the extension's name. An empty prefix becomes "ZPK" and an
// empty folder GetTempDirectory (the caller sees both). Throws std::system_error when no temporary
// file can be made in the folder (a "BAD" there would make the callers' retry loop endless): its
// code is the system error, its text the folder and the system's text for that error.
std::string GetUniqueTempFileName(Globals& g, const std::string& extension, std::string& prefix,
                                  std::string& folder);
// The same, with the full name handed to `beforeMaking` before a file takes it, so that what the
// caller records of the name (a claim a killed run leaves behind) is never later than the file.
std::string GetUniqueTempFileName(Globals& g, const std::string& extension, std::string& prefix,
                                  std::string& folder, const std::function<void(const std::string&)>& beforeMaking);
// Throws what GetUniqueTempFileName would throw for the same prefix and folder (defaulted the same
// way) when no temporary file can be made there, and makes no file: for a caller that only needs
// to know that the name could be made.
void CheckUniqueTempFileFolder(Globals& g, std::string& prefix, std::string& folder);
// Renames old to new; false on any error (also when the new name exists).
bool RenameFile(const std::string& newPath, const std::string& oldPath);
// Deletes the file; false with the system's error text otherwise.
bool RemoveFile(const std::string& path, std::string& errorText);
// An output file that a run replaces, set aside while the run writes the new one: renamed to a
// hidden name beside it (".<name>.previous~") and locked there while this object holds it, so a run
// that fails puts it back as it was and one that succeeds drops it. An aside that nobody holds (a
// killed run's) is put back first, or dropped when a file stands in its place again; one that
// another living holder has is left to it.
class PreviousOutput {
public:
    PreviousOutput() = default;
    ~PreviousOutput() { Settle(false); }
    PreviousOutput(const PreviousOutput&) = delete;
    PreviousOutput& operator=(const PreviousOutput&) = delete;

    // True when there was no file to set aside, or it went aside (or another holder has it aside
    // already); false with the system's text when it could not be moved: it is then where it was.
    bool SetAside(const std::string& target, std::string& reason);
    // When `made` and a new file stands at the target, the old one is dropped; otherwise it comes
    // back over whatever stands there. Nothing when nothing is held.
    void Settle(bool made);

private:
    std::filesystem::path target_, aside_;
    int lock_ = -1;   // an open descriptor of the aside, holding its lock
};
// Whether a report's output can be shown to anybody: not in a run on its own on a machine with no
// display, where viewing the file is skipped and is no failure of the run.
bool SomebodyToShowFilesTo(const Globals& g);
// Opens the file or starts the program through the shell (minimised in unattended runs); on a
// failure reports message 30161 naming the kind of file through ShowErrorMessage and returns false.
bool ShellOpenFile(Globals& g, const std::string& file, const std::string& kind, const std::string& parameters,
                   bool noMessageBox);
// Starts the command line as a new process and waits until it ends; returns at once when the
// process cannot be started. Returns the exit code, or -1 when nothing started.
long RunAndWait(const std::string& commandLine);
// The folder the person picks in the shell's folder browser, which opens at `startFolder`; the
// empty text when cancelled or when the choice is no file-system folder.
std::string BrowseForFolder(long ownerWindow, const std::string& title, const std::string& startFolder);
// The Format value of the database engine's text driver, or "TABDelimited".
std::string GetJetTextFormat(Globals& g);

} // namespace vykbv
