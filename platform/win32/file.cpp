// Files, folders and temporary names: the Win32 file calls over the native file system.
//
// Stands in for the Windows file API ("A" calls). State is the file system; open files and find
// searches are objects in this process's handle table. Never throws; safe across threads. See file.h
// for the deliberate differences from Windows.
#include "platform/win32/file.h"
#include "platform/win32/call_helpers.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/machine.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths arrive in Windows form, pass through NativePath, and go to POSIX calls; failures come back
// as a return value plus a last-error code. Open files, pipe ends and searches are objects in the
// kernel handle table, and each call that takes a handle looks it up by type first, so a handle of
// another kind is refused. The Win32 entry points do their work inside Guarded, passing it their
// failure value. A search is a snapshot: FindFirstFileA gathers the names, FindNextFileA walks
// them by a shared position, and FindClose drops the object. errno must be turned into a last
// error before another system call can change it.
DWORD ErrnoCode() { return vyk::system::FromErrno(errno); }

using vyk::win32::Guarded;

// Native path of a caller's argument; false (with the last error) when it is null, empty or too long.
bool NativePath(LPCSTR in, std::string& out) {
    if (!in) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!*in) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Separators are swapped one for one, so the length tested below is also the length of the
    // caller's text.
    out = vyk::path::ToNative(in);
    if (out.size() >= 4096) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Writes text with a NUL into a buffer of `size` characters: the length on success, else the size
// needed including the NUL (the GetTempPath/GetLongPathName convention).
DWORD CopyOrNeed(const std::string& text, LPSTR buffer, DWORD size) {
    // The two results can be told apart: success is less than the given size, failure is more than
    // it. For a five-character text a buffer of 6 returns 5, and a buffer of 5 returns 6 with
    // nothing written. No last error is set here.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

FILETIME ToFileTime(const struct timespec& ts) {
    // 100-ns intervals since 1601-01-01.
    const unsigned long long epoch = 116444736000000000ull;
    // The constant is the Unix epoch expressed in these intervals, so time 0 gives exactly that
    // value. A second adds 10,000,000 units, and nanoseconds are cut to whole hundreds.
    unsigned long long t = epoch + static_cast<unsigned long long>(ts.tv_sec) * 10000000ull +
                           static_cast<unsigned long long>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// Derives Windows attributes from the mode bits and the name. The path must have no trailing
// separator, or the name comes out empty and the hidden test fails.
DWORD AttributesOf(const std::string& path, const struct stat& st) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that nobody has write permission; one write bit for owner, group or others
    // is enough to clear it.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        a |= FILE_ATTRIBUTE_READONLY;
    std::string name = vyk::path::FileName(path);
    // A leading dot marks a hidden entry, but "." (length 1) and ".." are the folder itself and
    // its parent and stay visible.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    // NORMAL is valid only on its own, so it is given when no other attribute was set.
    if (!S_ISDIR(st.st_mode) && a == 0)
        a = FILE_ATTRIBUTE_NORMAL;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY); // folders are never read-only to the file API
    return a;
}

void FillFindData(const std::string& path, const std::string& name, const struct stat& st, WIN32_FIND_DATAA& d) {
    // Clearing the whole structure also supplies the terminator for cFileName: strncpy below
    // copies at most MAX_PATH - 1 characters and adds none when the name is that long.
    std::memset(&d, 0, sizeof d);
    d.dwFileAttributes = AttributesOf(path, st);
    // st_ctim is the time of the last inode change, which stands in for a creation time.
    d.ftCreationTime = ToFileTime(st.st_ctim);
    d.ftLastAccessTime = ToFileTime(st.st_atim);
    d.ftLastWriteTime = ToFileTime(st.st_mtim);
    // Folders report size 0. File sizes are split into two 32-bit halves, so 5 GiB gives high 1
    // and low 0x40000000.
    unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::strncpy(d.cFileName, name.c_str(), MAX_PATH - 1);
}

// Folds ASCII letters alone; other bytes are compared as they are, independent of the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Wildcard match without regard to case: * any run, ? one character. "*.*" matches names without a
// dot too, as on Windows.
bool Match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*")
        return true;
    // A greedy match with one point of return: star is the position of the latest '*', and mark is
    // where in the name its run ends so far.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest '*' takes one more character and matching resumes behind
            // it. For "*ab" against "aab", the first try fails at the second 'a', the run grows to
            // one character, and "ab" then matches. Earlier stars need no second look.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // When the name is used up, leftover stars may stand for nothing, but any other leftover
    // pattern character means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// State of one search between calls. The names are fixed when the search starts; attributes and
// sizes are read when an entry is handed out.
class FindSearch : public vyk::kernel::Object {
public:
    // Empty when the caller gave no folder; joining it with a name then gives the bare name,
    // relative to the current directory.
    std::string folder;
    std::vector<std::string> names; // matches, in the order they are handed out
    // Index of the first name not tried yet. It moves on before the entry is examined, so an entry
    // that has vanished is passed over once and not retried.
    size_t next = 0;
};

// Sole owner of a descriptor, which is closed when the last reference to the object goes. Other
// code must not close fd itself.
class OpenFile : public vyk::kernel::Object {
public:
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() override { ::close(fd); }
    int fd;
};

// Follows symbolic links, so a link is described by its target and a dangling link counts as
// missing.
bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

} // namespace

namespace vyk::path {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Changes separators and nothing else: drive letters, "." and "..", and repeated separators stay
// as given.
std::string ToNative(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The part before the last separator, without the run of separators in front of the name. "a//b"
// gives "a", "b" gives an empty string, and "a/b/" gives "a/b", because the name after the last
// separator is empty there.
std::string Directory(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return "";
    size_t end = i - 1;
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    // Nothing but separators before the name means the root, which must stay "/" so that it is not
    // mistaken for "no folder given".
    if (end == 0)
        return std::string(1, '/');
    return std::string(path.substr(0, end));
}

// Everything after the last separator; a path that ends in one gives an empty name.
std::string FileName(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return std::string(path.substr(i));
}

std::string Extension(std::string_view path) {
    std::string name = FileName(path);
    size_t dot = name.rfind('.');
    // A dot in first place belongs to the name, so ".profile" has no extension. Otherwise the last
    // dot counts and is included: "a.tar.gz" gives ".gz".
    if (dot == std::string::npos || dot == 0)
        return "";
    return name.substr(dot);
}

std::string Join(std::string_view a, std::string_view b) {
    // An empty first part returns the second unchanged, leading separators included, so an
    // absolute path stays absolute.
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string out(a);
    size_t skip = 0;
    // Leading separators of the second part are dropped so that the join has a single one: "a" and
    // "/b" give "a/b". A separator already at the end of the first part is kept as it is.
    while (skip < b.size() && IsSeparator(b[skip]))
        ++skip;
    if (!IsSeparator(out.back()))
        out += '/';
    out.append(b.substr(skip));
    return out;
}

std::string StripTrailingSeparator(std::string_view path) {
    size_t end = path.size();
    // Stops at one character, so the root is not reduced to an empty path.
    while (end > 1 && IsSeparator(path[end - 1]))
        --end;
    return std::string(path.substr(0, end));
}

} // namespace vyk::path

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    return Guarded(
        [&]() -> DWORD {
            std::string path;
            try {
                // Failure to get the folder has its own handler, so that it is reported as a
                // missing path.
                path = vyk::machine::Subfolder("temp").string();
            } catch (...) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return 0;
            }
            // Callers append a file name directly to the result, hence the closing separator.
            if (path.empty() || path.back() != '/')
                path += '/';
            return CopyOrNeed(path, lpBuffer, nBufferLength);
        },
        0u);
}

namespace {

// The folder and prefix of a GetTempFileNameA call; false (with its last error) when the folder is none.
bool TempFileFolder(LPCSTR lpPathName, LPCSTR lpPrefixString, std::string& folder, std::string& prefix) {
    if (!NativePath(lpPathName, folder))
        return false;
    // At most three characters of the prefix are used, and a null prefix counts as none.
    prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : "";
    struct stat st;
    // The folder has to exist even when no file is going to be made, because callers with a fixed
    // number take this check too.
    if (!StatPath(folder, st) || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

// Uses the low 16 bits as unpadded upper-case hex: prefix "abc" with 0x1F gives "abc1F.TMP". Four
// digits is the longest form.
std::string TempFileName(const std::string& folder, const std::string& prefix, UINT n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
    return vyk::path::Join(folder, prefix + hex + ".TMP");
}

} // namespace

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    return Guarded(
        [&]() -> UINT {
            std::string folder, prefix;
            if (!lpTempFileName) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            if (!TempFileFolder(lpPathName, lpPrefixString, folder, prefix))
                return 0;
            auto nameFor = [&](UINT n) { return TempFileName(folder, prefix, n); };
            // A number chosen by the caller just formats the name. No file is created and an
            // existing one is not noticed.
            if (uUnique != 0) {
                std::string name = nameFor(uUnique);
                // The output buffer has no size argument, so callers must supply MAX_PATH
                // characters; this limit is what keeps the strcpy within them.
                if (name.size() >= MAX_PATH) {
                    SetLastError(ERROR_FILENAME_EXCED_RANGE);
                    return 0;
                }
                std::strcpy(lpTempFileName, name.c_str());
                return uUnique & 0xFFFFu;
            }
            // Start from the clock, as Windows does, then walk up to the first free name.
            UINT start = (GetTickCount() ^ static_cast<UINT>(getpid() << 4)) & 0xFFFFu;
            // Tries the 16-bit numbers once around from the start, wrapping from 0xFFFF to 0.
            for (UINT i = 0; i < 0x10000u; ++i) {
                UINT n = (start + i) & 0xFFFFu;
                // Zero is the failure result of this call, so it cannot serve as a file's number.
                if (n == 0)
                    continue;
                std::string name = nameFor(n);
                if (name.size() >= MAX_PATH) {
                    SetLastError(ERROR_FILENAME_EXCED_RANGE);
                    return 0;
                }
                // O_EXCL makes the test for a free name and its creation one step, so two
                // processes cannot get the same file. The empty file stays behind to hold the
                // name.
                int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    std::strcpy(lpTempFileName, name.c_str());
                    return n;
                }
                // A taken name leads to the next number; any other error would repeat for each
                // name, so the search stops at once.
                if (errno != EEXIST) {
                    SetLastError(ErrnoCode());
                    return 0;
                }
            }
            SetLastError(ERROR_FILE_EXISTS);
            return 0;
        },
        0u);
}

BOOL vyk::file::CanMakeTempFile(LPCSTR lpPathName, LPCSTR lpPrefixString) {
    return Guarded(
        [&]() -> BOOL {
            std::string folder, prefix;
            if (!TempFileFolder(lpPathName, lpPrefixString, folder, prefix))
                return FALSE;
            // Tested with the longest possible number, so a positive answer holds whichever number
            // a later call picks.
            if (TempFileName(folder, prefix, 0xFFFFu).size() >= MAX_PATH) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return FALSE;
            }
            // A file without a name: the same permission, space and read-only checks as a created
            // one, and no entry in the folder to add and remove again.
            const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                return TRUE;
            }
            // These three codes are taken to mean that unnamed files are not supported here. Other
            // codes are real refusals and are reported as they are.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            // A file system without such files: the real call, and its file removed.
            char name[MAX_PATH] = {};
            // Number 0 asks for a file to be created, which tests the folder for real; the call
            // has set the last error if it fails.
            if (GetTempFileNameA(lpPathName, lpPrefixString, 0, name) == 0)
                return FALSE;
            ::unlink(name);
            return TRUE;
        },
        FALSE);
}

DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer) {
    return Guarded(
        [&]() -> DWORD {
            std::string path;
            if (!NativePath(lpszShortPath, path))
                return 0;
            struct stat st;
            // The path is looked up just to fail for one that does not exist; nothing from the
            // result is used.
            if (!StatPath(path, st)) {
                SetLastError(ErrnoCode());
                return 0;
            }
            // The caller's own spelling comes back (Windows keeps the given long components).
            return CopyOrNeed(lpszShortPath, lpszLongPath, cchBuffer);
        },
        0u);
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    return Guarded(
        [&]() -> DWORD {
            std::string path;
            if (!NativePath(lpFileName, path))
                return 0;
            // A relative path is taken from the current directory, and "." and ".." are then
            // resolved in the text without looking at the disk. From /w, "a\..\b.txt" gives
            // "/w/b.txt" even if a does not exist.
            std::string full = fs::absolute(fs::path(path)).lexically_normal().string();
            DWORD r = CopyOrNeed(full, lpBuffer, nBufferLength);
            // The two are equal only when the text was copied, as a short buffer returns a larger
            // number. The pointer goes into the caller's buffer and is null when the path ends in
            // a separator.
            if (lpFilePart && r == full.size()) {
                size_t slash = full.rfind('/');
                *lpFilePart = (slash == std::string::npos || slash + 1 == full.size()) ? nullptr
                                                                                       : lpBuffer + slash + 1;
            }
            return r;
        },
        0u);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    return Guarded(
        [&]() -> HANDLE {
            std::string path;
            if (!NativePath(lpFileName, path))
                return INVALID_HANDLE_VALUE;
            if (!lpFindFileData) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            // back() needs a non-empty path, which NativePath has ensured.
            if (path.back() == '/') {
                // "folder\" names nothing on Windows.
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            auto search = std::make_shared<FindSearch>();
            std::string pattern = vyk::path::FileName(path);
            search->folder = vyk::path::Directory(path);
            // The stored folder stays empty so that joined paths remain relative, while opendir
            // and the existence check need a real name for the current directory.
            std::string folder = search->folder.empty() ? "." : search->folder;
            // Without a wildcard one lookup is enough and no folder is read. The name goes to the
            // file system in the caller's spelling, whereas a wildcard ignores ASCII case.
            if (pattern.find_first_of("*?") == std::string::npos) {
                struct stat st;
                if (!StatPath(path, st)) {
                    // When the name is missing, a second lookup tells whether its folder is
                    // missing too, which has a different error code.
                    SetLastError(errno == ENOENT && !StatPath(folder, st) ? ERROR_PATH_NOT_FOUND : ErrnoCode());
                    return INVALID_HANDLE_VALUE;
                }
                search->names.push_back(pattern);
            } else {
                DIR* dir = ::opendir(folder.c_str());
                if (!dir) {
                    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoCode());
                    return INVALID_HANDLE_VALUE;
                }
                while (struct dirent* e = ::readdir(dir)) {
                    std::string name = e->d_name;
                    // readdir also delivers "." and "..", so a pattern such as "*" includes them.
                    if (Match(pattern, name))
                        search->names.push_back(name);
                }
                ::closedir(dir);
                // "." and ".." first, then the rest in name order (the order a Windows listing usually has).
                std::sort(search->names.begin(), search->names.end(), [](const std::string& a, const std::string& b) {
                    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
                    if (rank(a) != rank(b))
                        return rank(a) < rank(b);
                    std::string la = a, lb = b;
                    std::transform(la.begin(), la.end(), la.begin(), Lower);
                    std::transform(lb.begin(), lb.end(), lb.begin(), Lower);
                    // Names that differ just in case fall back to a byte comparison, which keeps
                    // the order the same from run to run.
                    return la != lb ? la < lb : a < b;
                });
            }
            // Filled locally first, so the caller's structure is not touched when no handle can be
            // made.
            WIN32_FIND_DATAA data;
            while (search->next < search->names.size()) {
                const std::string& name = search->names[search->next++];
                std::string full = vyk::path::Join(search->folder, name);
                struct stat st;
                // An entry deleted since the listing, or a dangling link, is skipped. A handle is
                // made only once there is an entry to return.
                if (StatPath(full, st)) {
                    FillFindData(full, name, st, data);
                    // The table gets the same search object, whose position already lies behind
                    // the entry returned here; FindNextFileA continues from there.
                    HANDLE h = vyk::kernel::Insert(search);
                    if (!h) {
                        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                        return INVALID_HANDLE_VALUE;
                    }
                    *lpFindFileData = data;
                    return h;
                }
            }
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        },
        INVALID_HANDLE_VALUE);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    return Guarded(
        [&]() -> BOOL {
            auto search = vyk::kernel::LookupAs<FindSearch>(hFindFile);
            if (!search || !lpFindFileData) {
                // A handle that is not a search is reported before a null output pointer.
                SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
                return FALSE;
            }
            while (search->next < search->names.size()) {
                const std::string& name = search->names[search->next++];
                std::string full = vyk::path::Join(search->folder, name);
                struct stat st;
                // Entries that no longer exist are passed over silently, so the end of the list is
                // the one ordinary way for the search to finish.
                if (StatPath(full, st)) {
                    FillFindData(full, name, st, *lpFindFileData);
                    return TRUE;
                }
            }
            SetLastError(ERROR_NO_MORE_FILES);
            return FALSE;
        },
        FALSE);
}

BOOL FindClose(HANDLE hFindFile) {
    return Guarded(
        [&]() -> BOOL {
            // The type is checked before removal so that a file or pipe handle passed here stays
            // open.
            if (!vyk::kernel::LookupAs<FindSearch>(hFindFile) || !vyk::kernel::Remove(hFindFile)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

namespace {

// Copies a regular file's bytes and permissions; removes a partial target on failure.
bool CopyBytes(const std::string& from, const std::string& to, bool failIfExists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrnoCode());
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ErrnoCode());
        ::close(in);
        return false;
    }
    // Either the target must not exist, tested and created in one step, or its old contents are
    // dropped on opening.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    // The source's permission bits apply when the target is created, less the process's umask; an
    // existing target keeps its own mode.
    int out = ::open(to.c_str(), flags, st.st_mode & 07777);
    if (out < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoCode());
        ::close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            // An interrupted read has moved nothing and is repeated.
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        ssize_t done = 0;
        // write may take fewer bytes than asked for, so the rest of the block is sent from where
        // it stopped.
        while (done < n) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // Recorded before the files are closed, since close may change errno.
    if (!ok)
        SetLastError(ErrnoCode());
    // A delayed write error may first show up when the target is closed, so a failing close fails
    // the copy. An earlier error is kept in preference to this one.
    if (::close(out) != 0 && ok) {
        SetLastError(ErrnoCode());
        ok = false;
    }
    ::close(in);
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

} // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    return Guarded(
        [&]() -> BOOL {
            std::string from, to;
            if (!NativePath(lpExistingFileName, from) || !NativePath(lpNewFileName, to))
                return FALSE;
            const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
            struct stat st;
            // Gives an early error for a missing source, and the file type for the decision about
            // copying below.
            if (!StatPath(from, st)) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            // rename replaces an existing target in one step. RENAME_NOREPLACE makes the kernel
            // refuse an existing one, which leaves no gap between a check and the move.
            int rc = replace ? ::rename(from.c_str(), to.c_str())
                             : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
            if (rc == 0)
                return TRUE;
            if (errno == EEXIST || (errno == ENOTEMPTY && !replace)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            // rename cannot cross file systems. When the caller allows it, a copy followed by
            // deletion replaces it, but not for folders, which CopyBytes cannot copy.
            if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
                if (!CopyBytes(from, to, !replace))
                    return FALSE;
                // The source goes last, after the copy is complete, so a failure midway does not
                // lose it. If the deletion fails, both files exist and the call reports failure.
                if (::unlink(from.c_str()) != 0) {
                    SetLastError(ErrnoCode());
                    return FALSE;
                }
                return TRUE;
            }
            SetLastError(ErrnoCode());
            return FALSE;
        },
        FALSE);
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    // Windows moves across volumes for MoveFile (files only).
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    return Guarded(
        [&]() -> BOOL {
            std::string path;
            if (!NativePath(lpFileName, path))
                return FALSE;
            struct stat st;
            // lstat looks at a link itself, so deleting a link works even when its target is
            // missing or is a folder.
            if (::lstat(path.c_str(), &st) != 0) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            if (S_ISDIR(st.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            // POSIX decides deletion by the folder's permissions, so the file's own mode has to be
            // tested here. The owner's write bit is the one that counts, and links are exempt.
            if (!(st.st_mode & S_IWUSR) && !S_ISLNK(st.st_mode)) {
                // A read-only file cannot be deleted on Windows.
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            if (::unlink(path.c_str()) != 0) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    return Guarded(
        [&]() -> BOOL {
            std::string from, to;
            if (!NativePath(lpExistingFileName, from) || !NativePath(lpNewFileName, to))
                return FALSE;
            return CopyBytes(from, to, bFailIfExists != FALSE) ? TRUE : FALSE;
        },
        FALSE);
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    return Guarded(
        [&]() -> BOOL {
            std::string path;
            if (!NativePath(lpPathName, path))
                return FALSE;
            // Makes one level; a missing parent is the ENOENT case. The mode is reduced by the
            // process's umask.
            if (::mkdir(path.c_str(), 0777) != 0) {
                SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoCode());
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    return Guarded(
        [&]() -> BOOL {
            std::string path;
            if (!NativePath(lpPathName, path))
                return FALSE;
            // rmdir refuses a folder that still has entries, so contents are not removed with it.
            if (::rmdir(path.c_str()) != 0) {
                SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrnoCode());
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    return Guarded(
        [&]() -> DWORD {
            std::string path;
            if (!NativePath(lpFileName, path))
                return INVALID_FILE_ATTRIBUTES;
            struct stat st;
            if (!StatPath(path, st)) {
                SetLastError(ErrnoCode());
                return INVALID_FILE_ATTRIBUTES;
            }
            // Without the stripping, ".cache/" would have an empty name and lose its hidden
            // attribute.
            return AttributesOf(vyk::path::StripTrailingSeparator(path), st);
        },
        INVALID_FILE_ATTRIBUTES);
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    return Guarded(
        [&]() -> BOOL {
            std::string path;
            if (!NativePath(lpFileName, path))
                return FALSE;
            struct stat st;
            if (!StatPath(path, st)) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            // Folders succeed without a change, in line with AttributesOf, which does not report
            // them as read-only.
            if (S_ISDIR(st.st_mode))
                return TRUE;
            mode_t mode = st.st_mode & 07777;
            // Read-only is the one attribute acted on. Setting it clears the three write bits and
            // clearing it gives back the owner's alone, so 0664 becomes 0444 and then 0644.
            if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
            else
                mode |= S_IWUSR;
            if (::chmod(path.c_str(), mode) != 0) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

// The share mode, security attributes, flags and template handle are unnamed and have no effect.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    return Guarded(
        [&]() -> HANDLE {
            std::string path;
            if (!NativePath(lpFileName, path))
                return INVALID_HANDLE_VALUE;
            const bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
            const bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
            // Access with neither reading nor writing, as used to query a file, still opens it for
            // reading.
            int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
            struct stat st;
            // Looked up before opening, because afterwards a file just created could not be told
            // from one that was there.
            const bool existed = StatPath(path, st);
            switch (dwCreationDisposition) {
            case CREATE_NEW:
                flags |= O_CREAT | O_EXCL;
                break;
            case CREATE_ALWAYS:
                flags |= O_CREAT | O_TRUNC;
                break;
            case OPEN_EXISTING:
                break;
            case OPEN_ALWAYS:
                flags |= O_CREAT;
                break;
            case TRUNCATE_EXISTING:
                // Truncating needs write access, so a read-only request is refused before the file
                // is touched.
                if (!write) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return INVALID_HANDLE_VALUE;
                }
                flags |= O_TRUNC;
                break;
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            // A folder is refused here for each valid disposition, as open would accept one for
            // reading.
            if (existed && S_ISDIR(st.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            int fd = ::open(path.c_str(), flags, 0644);
            if (fd < 0) {
                SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS
                                             : errno == ENOENT && existed ? ERROR_PATH_NOT_FOUND : ErrnoCode());
                return INVALID_HANDLE_VALUE;
            }
            // The object owns the descriptor from here on; if no handle can be made, its
            // destruction closes the file.
            HANDLE h = vyk::kernel::Insert(std::make_shared<OpenFile>(fd));
            if (!h) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return INVALID_HANDLE_VALUE;
            }
            const bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
            // A successful call sets the last error too: for these two dispositions it is how the
            // caller learns that the file was already there.
            SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
            return h;
        },
        INVALID_HANDLE_VALUE);
}

namespace {

// The shared body of ReadFile and WriteFile: moves the whole count through `step(fd, offset, left)`
// (a read or write), retrying interrupted calls. A read stops early at the end of the file; a failed
// write still reports what it moved before the failure.
template <class Step>
BOOL Transfer(HANDLE hFile, const void* buffer, DWORD count, LPDWORD moved, OVERLAPPED* overlapped, bool isRead,
              Step step) {
    auto f = vyk::kernel::LookupAs<OpenFile>(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Overlapped requests are refused, so transfers are synchronous. A null buffer is fine with a
    // count of zero.
    if (overlapped || (!buffer && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before any work, so a failed read reports 0 even if some blocks had arrived.
    if (moved)
        *moved = 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = step(f->fd, done, count - done);
        // Zero from a read is the end of the file or a pipe whose writers are gone. That is
        // success with a smaller count, and 0 moved is how callers notice the end.
        if (n == 0 && isRead)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The descriptor is open as long as its object exists, so EBADF here means it was
            // opened without the access this transfer needs.
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ErrnoCode());
            if (moved && !isRead)
                *moved = static_cast<DWORD>(done);
            return FALSE;
        }
        done += static_cast<size_t>(n);
    }
    if (moved)
        *moved = static_cast<DWORD>(done);
    return TRUE;
}

} // namespace

// Lends the descriptor: it still belongs to the file object and must not be closed by the caller.
// A handle of another kind gives -1.
int vyk::kernel::FileDescriptorOf(HANDLE handle) {
    auto f = vyk::kernel::LookupAs<OpenFile>(handle);
    return f ? f->fd : -1;
}

BOOL CreatePipe(LPHANDLE hReadPipe, LPHANDLE hWritePipe, LPSECURITY_ATTRIBUTES, DWORD) {
    return Guarded(
        [&]() -> BOOL {
            if (!hReadPipe || !hWritePipe) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            int fds[2];
            // O_CLOEXEC keeps both ends out of programs started with exec unless they are passed
            // on deliberately.
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            auto readEnd = std::make_shared<OpenFile>(fds[0]);
            auto writeEnd = std::make_shared<OpenFile>(fds[1]);
            HANDLE r = vyk::kernel::Insert(readEnd);
            // The write end is entered only after the read end succeeded, so a null here covers
            // failure of either.
            HANDLE w = r ? vyk::kernel::Insert(writeEnd) : nullptr;
            if (!w) {
                // Takes the read handle back, so a failed call leaves no handle behind; both ends
                // close with their objects, and the caller's variables are not written.
                if (r) vyk::kernel::Remove(r);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
            *hReadPipe = r;
            *hWritePipe = w;
            return TRUE;
        },
        FALSE);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped) {
    return Guarded(
        [&]() -> BOOL {
            return Transfer(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, true,
                            [&](int fd, size_t offset, size_t left) {
                                // The offset continues behind what earlier rounds delivered, while
                                // the kernel moves the file position itself.
                                return ::read(fd, static_cast<char*>(lpBuffer) + offset, left);
                            });
        },
        FALSE);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               OVERLAPPED* lpOverlapped) {
    return Guarded(
        [&]() -> BOOL {
            // The same loop as ReadFile with isRead false, so a failed write reports the bytes
            // already written.
            return Transfer(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped, false,
                            [&](int fd, size_t offset, size_t left) {
                                return ::write(fd, static_cast<const char*>(lpBuffer) + offset, left);
                            });
        },
        FALSE);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    return Guarded(
        [&]() -> DWORD {
            auto f = vyk::kernel::LookupAs<OpenFile>(hFile);
            struct stat st;
            // A handle that is no file and a failing fstat share one error code.
            if (!f || ::fstat(f->fd, &st) != 0) {
                SetLastError(ERROR_INVALID_HANDLE);
                return INVALID_FILE_SIZE;
            }
            auto size = static_cast<unsigned long long>(st.st_size);
            if (lpFileSizeHigh)
                *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
            // A low half of 0xFFFFFFFF is a possible size and also the failure value. Clearing the
            // last error lets callers tell them apart.
            SetLastError(ERROR_SUCCESS);
            return static_cast<DWORD>(size & 0xFFFFFFFFu);
        },
        INVALID_FILE_SIZE);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    return Guarded(
        [&]() -> DWORD {
            auto f = vyk::kernel::LookupAs<OpenFile>(hFile);
            if (!f) {
                SetLastError(ERROR_INVALID_HANDLE);
                return INVALID_SET_FILE_POINTER;
            }
            // With a high part the two halves form one signed 64-bit distance, and the low half
            // must be taken as unsigned or its sign would overwrite the high bits. High -1 with
            // low -16 gives -16. Without a high part the low value carries its own sign.
            long long distance = lpDistanceToMoveHigh
                                     ? static_cast<long long>((static_cast<unsigned long long>(
                                                                   static_cast<DWORD>(*lpDistanceToMoveHigh))
                                                               << 32) |
                                                              static_cast<DWORD>(lDistanceToMove))
                                     : static_cast<long long>(lDistanceToMove);
            // Unknown methods fall through to SEEK_END here but are rejected before the seek takes
            // place.
            int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
            if (dwMoveMethod > FILE_END) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_SET_FILE_POINTER;
            }
            off_t pos = ::lseek(f->fd, static_cast<off_t>(distance), whence);
            if (pos < 0) {
                // With the method already checked, EINVAL points to a position before the start of
                // the file.
                SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrnoCode());
                return INVALID_SET_FILE_POINTER;
            }
            auto p = static_cast<unsigned long long>(pos);
            // The high half of the new position goes back through the same argument that brought
            // the distance in, so callers must set it again before the next call.
            if (lpDistanceToMoveHigh)
                *lpDistanceToMoveHigh = static_cast<LONG>(p >> 32);
            // As with the file size, a valid low half may equal the failure value, and the last
            // error decides.
            SetLastError(ERROR_SUCCESS);
            return static_cast<DWORD>(p & 0xFFFFFFFFu);
        },
        INVALID_SET_FILE_POINTER);
}

BOOL FlushFileBuffers(HANDLE hFile) {
    return Guarded(
        [&]() -> BOOL {
            auto f = vyk::kernel::LookupAs<OpenFile>(hFile);
            if (!f) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // Waits until the kernel has passed the file's data to the device. WriteFile keeps no
            // buffer of its own, so nothing has to be written out first.
            if (::fsync(f->fd) != 0) {
                SetLastError(ErrnoCode());
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}
