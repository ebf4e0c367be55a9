// Files, folders, temporary names and the shell over the Win32 file, shell and process calls.
#include "vykbv/core/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// System error numbers with the system's texts, so a failure's text is the system's own, not the
// C library's reading of the same number.
class SystemErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "system"; }
    // The code is a Win32 error number, not an errno value, so only numbers from GetLastError may
    // be paired with this category.
    std::string message(int code) const override { return GetSystemErrorText(static_cast<DWORD>(code)); }
};

const std::error_category& SystemErrors() {
    // One object for the whole run, because std::error_code compares categories by address.
    static const SystemErrorCategory category;
    return category;
}

// Paths are UTF-8 within this code, while the Win32 calls ending in A take ANSI text, so each path
// is converted on its way in and back on its way out.
std::string Ansi(const std::string& utf8) { return vyk::codepage::Utf8ToAnsi(utf8); }
std::string Utf8(const std::string& ansi) { return vyk::codepage::AnsiToUtf8(ansi); }

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(Ansi(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
    // out first or a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::string GetTempDirectory(Globals& g) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    // A length above MAX_PATH is the size the call would have needed; the buffer then holds no
    // path. That case, like a temporary folder that cannot be resolved, ends with AppPath.
    if (length > 0 && length <= MAX_PATH) {
        std::string temp(buffer, length);
        temp = Utf8(text::UpToNul(temp));
        if (!temp.empty()) {
            std::string longForm = GetLongPathText(temp);
            if (!longForm.empty()) return longForm;
        }
    }
    return g.AppPath;
}

// Rebuilds the path one component at a time, and each must be an existing folder, so a path to a
// file gives an empty string. A result always ends with a slash: /tmp//work becomes /tmp/work/.
std::string GetLongPathText(const std::string& path) {
    const std::string native = vyk::path::ToNative(text::Trim(path));
    if (native.empty() || native[0] != '/') return std::string(); // relative: no long form
    std::string result = "/";
    std::size_t pos = 1;
    while (pos < native.size()) {
        std::size_t next = native.find('/', pos);
        if (next == std::string::npos) next = native.size();
        const std::string part = native.substr(pos, next - pos);
        pos = next + 1;
        // Doubled separators leave empty parts, which carry no name.
        if (part.empty()) continue;
        std::string longName;
        std::string error;
        if (!FolderExists(result + part, longName, false, error)) return std::string();
        result += longName + "/";
    }
    // For the root alone the loop does not run, so this is its only check.
    return IsFolder(result) ? result : std::string();
}

bool FolderExists(const std::string& path, std::string& longName, bool wantError, std::string& errorText) {
    std::string stripped = StripTrailingBackslash(path);
    // Stripping turns a lone separator into an empty string, so the root is put back here. A path
    // of blanks trims to nothing, its [0] is the terminating NUL, and it stays empty.
    if (stripped.empty() && !path.empty() && vyk::path::IsSeparator(text::Trim(path)[0])) stripped = "/";
    if (!stripped.empty() && IsFolder(stripped)) {
        longName = vyk::path::FileName(vyk::path::ToNative(stripped));
        return true;
    }
    // An empty path never reached the system, so it gets a fixed error instead of whatever the
    // last call left behind.
    const DWORD error = stripped.empty() ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : GetLastError();
    longName.clear();
    if (wantError) errorText = GetSystemErrorText(error == 0 ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : error);
    return false;
}

std::string StripTrailingBackslash(std::string path) {
    path = text::Trim(path);
    // Takes off one separator only, so a path ending in two keeps one. Trimming first lets a
    // separator followed by blanks be found.
    if (!path.empty() && vyk::path::IsSeparator(path.back())) path.pop_back();
    return path;
}

std::string CutAtNull(std::string& text) {
    // The caller's own string is shortened as well as the returned copy.
    text = text::UpToNul(text);
    return text;
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    // Any attributes will do, so a folder counts as existing too.
    return GetFileAttributesA(Ansi(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

void DefaultTempFilePlace(Globals& g, std::string& prefix, std::string& folder) {
    // The defaults are written into the caller's variables, which afterwards name the prefix and
    // folder really used.
    if (prefix.empty()) prefix = "ZPK";
    if (folder.empty()) folder = GetTempDirectory(g);
}

[[noreturn]] void ThrowNoTempFile(const std::string& folder) {
    // Fetched before anything else, as a later system call could replace it; call this straight
    // after the failure.
    const DWORD error = GetLastError();
    throw std::system_error(static_cast<int>(error), SystemErrors(), folder);
}

} // namespace

std::string GetUniqueTempFileName(Globals& g, const std::string& extension, std::string& prefix,
                                  std::string& folder) {
    return GetUniqueTempFileName(g, extension, prefix, folder, nullptr);
}

std::string GetUniqueTempFileName(Globals& g, const std::string& extension, std::string& prefix,
                                  std::string& folder, const std::function<void(const std::string&)>& beforeMaking) {
    DefaultTempFilePlace(g, prefix, folder);
    char buffer[MAX_PATH + 1] = {};
    // With 0 as the number the system picks a free name and creates an empty file under it, which
    // reserves the name.
    if (GetTempFileNameA(Ansi(folder).c_str(), Ansi(prefix).c_str(), 0, buffer) == 0) ThrowNoTempFile(folder);
    const std::string temp = text::UpToNul(std::string(buffer, MAX_PATH));
    // The last three characters are the extension, so the new one comes without a dot: ZPK1A.tmp
    // with txt gives ZPK1A.txt.
    const std::string wanted = temp.substr(0, temp.size() >= 3 ? temp.size() - 3 : 0) + Ansi(extension);
    // Returned when the rename fails, for instance because the wanted name is taken; that case
    // does not throw, so callers have to compare.
    std::string result = "BAD";
    // The rename makes the file under its name (never over another's), so before it the name is free.
    if (beforeMaking) beforeMaking(Utf8(wanted));
    if (MoveFileA(temp.c_str(), wanted.c_str())) result = Utf8(wanted);
    // After a successful rename there is nothing left under this name; after a failed one this
    // removes the reserved file.
    DeleteFileA(temp.c_str());
    return result;
}

void CheckUniqueTempFileFolder(Globals& g, std::string& prefix, std::string& folder) {
    DefaultTempFilePlace(g, prefix, folder);
    if (!vyk::file::CanMakeTempFile(Ansi(folder).c_str(), Ansi(prefix).c_str())) ThrowNoTempFile(folder);
}

bool RenameFile(const std::string& newPath, const std::string& oldPath) {
    // The arguments change places: this function takes the new path first, MoveFileA the old one.
    // An existing target makes the move fail.
    return MoveFileA(Ansi(oldPath).c_str(), Ansi(newPath).c_str()) != FALSE;
}

bool RemoveFile(const std::string& path, std::string& errorText) {
    if (DeleteFileA(Ansi(path).c_str())) return true;
    errorText = GetSystemErrorText(GetLastError());
    return false;
}

bool PreviousOutput::SetAside(const std::string& target, std::string& reason) {
    namespace fs = std::filesystem;
    // Puts back a file still held from an earlier call, whose lock and paths would otherwise be
    // overwritten below.
    Settle(false);
    const fs::path path = vyk::path::ToNative(target);
    // The same folder keeps the rename within one file system: /out/a.txt goes to
    // /out/.a.txt.previous~.
    const fs::path aside = path.parent_path() / ("." + path.filename().string() + ".previous~");
    std::error_code ec;
    if (fs::is_regular_file(aside, ec)) {
        const int fd = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // A lock from flock ends with the process that held it, so getting it shows that the file
        // was left by a run that never settled.
        const bool nobodys = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        // Another run replacing the same file right now keeps what it set aside.
        if (!nobodys) return true;
        // With a target present the leftover is out of date; without one it is the only copy and
        // goes back to its place.
        if (fs::exists(path, ec)) fs::remove(aside, ec);
        else fs::rename(aside, path, ec);
    }
    // Nothing to set aside is a success too; lock_ stays negative and Settle will do nothing.
    if (!fs::is_regular_file(path, ec)) return true;
    // Locked before the rename, so no other run ever sees the aside unheld.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(path.c_str(), aside.c_str()) != 0) {
        // errno is read before close, which may change it.
        reason = GetSystemErrorText(vyk::system::FromErrno(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    target_ = path;
    aside_ = aside;
    // The descriptor stays open because it carries the lock, which follows the file through the
    // rename. A value of 0 or more means a file is set aside.
    lock_ = fd;
    return true;
}

void PreviousOutput::Settle(bool made) {
    if (lock_ < 0) return;
    std::error_code ec;
    // The old file is dropped only if the new one is really there; otherwise it is renamed back,
    // replacing anything half written. The lock is released after this, so no other run finds the
    // aside unheld.
    if (made && std::filesystem::is_regular_file(target_, ec)) std::filesystem::remove(aside_, ec);
    else std::filesystem::rename(aside_, target_, ec);
    ::close(lock_);
    lock_ = -1;
}

std::string GetJetTextFormat(Globals& g) {
    for (const char* version : {"4.0", "3.5", "3.0"}) {
        const std::string key = std::string("SOFTWARE\\Microsoft\\Jet\\") + version + "\\Engines\\Text";
        // The first version whose key exists decides, newest first; if its Format is empty the
        // default is used and older versions are not asked.
        if (!RegKeyExists(g, HKEY_LOCAL_MACHINE, key)) continue;
        const std::string format = ReadRegValueOnce(g, HKEY_LOCAL_MACHINE, key, "Format");
        return format.empty() ? std::string("TABDelimited") : format;
    }
    return "TABDelimited";
}

} // namespace vykbv
