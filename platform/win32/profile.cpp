// INI files: GetPrivateProfileStringA and friends over a small line-preserving parser.
//
// Stands in for the Windows private-profile calls. Reads take the file as it is (a write replaces it
// with a rename, so a reader never sees half of one). Writes hold an exclusive lock on a file in the
// machine folder's "locks" folder named after the INI file, so writers in any thread or process take
// turns; a write keeps every other line (comments, blank lines, unknown syntax) as it was. Never throws.
#include "platform/win32/profile.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/file.h"
#include "platform/win32/machine.h"
#include "platform/win32/call_helpers.h"
#include "platform/win32/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads and edits INI files as a list of classified lines. ReadLines turns the file into Line
// records that keep both the raw text and the parsed name and value; readers scan that list, and
// the writer changes it and has WriteLines put the raw text back. GetPrivateProfileStringA does
// the reading for the integer and section-name calls as well. WritePrivateProfileStringA must take
// the WriteLock before it reads and keep it until the file is written, or two writers could each
// drop the other's change. Trim cleans names and values for both sides.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

using vyk::win32::SameIgnoringCase;

// The file the caller means: a bare name lives in the machine folder's "windows" folder.
bool ResolveFile(LPCSTR lpFileName, std::string& out) {
    // Fails on a null or empty name, and when the machine folder cannot be had. A name that
    // contains a slash after conversion is used as it stands.
    if (!lpFileName || !*lpFileName)
        return false;
    std::string native = vyk::path::ToNative(lpFileName);
    if (native.find('/') == std::string::npos) {
        try {
            out = (vyk::machine::Subfolder("windows") / native).string();
        } catch (...) {
            return false;
        }
    } else {
        out = native;
    }
    return true;
}

// Only text is written back to the file; name and value serve for lookups. A line that is neither
// a header nor an entry stays Other and passes through a write unparsed.
struct Line {
    std::string text;
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // section name or key
    std::string value; // entry value, as written
};

// A missing file is a success with no lines and exists set to false, which lets the writer create
// it. Any other failure to open returns false, with the reason in errno.
bool ReadLines(const std::string& file, std::vector<Line>& lines, bool& exists) {
    lines.clear();
    std::ifstream in(file, std::ios::binary);
    exists = static_cast<bool>(in);
    if (!in)
        return errno == ENOENT;
    std::string text;
    while (std::getline(in, text)) {
        // The carriage return is dropped so that text holds no line ending, and WriteLines can add
        // exactly one.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        Line l;
        l.text = text;
        std::string t = Trim(text);
        if (!t.empty() && t[0] == '[') {
            // Text after the bracket is ignored: "[ a ] note" names the section "a". A line that
            // opens a bracket and never closes it stays Other, even if it holds an "=".
            size_t close = t.find(']');
            if (close != std::string::npos) {
                l.kind = Line::Section;
                l.name = Trim(std::string_view(t).substr(1, close - 1));
            }
        } else if (!t.empty() && t[0] != ';') {
            // The first "=" splits the line, so "a = b=c" gives the key "a" and the value "b=c".
            size_t eq = t.find('=');
            if (eq != std::string::npos) {
                l.kind = Line::Entry;
                l.name = Trim(std::string_view(t).substr(0, eq));
                l.value = Trim(std::string_view(t).substr(eq + 1));
            }
        }
        lines.push_back(std::move(l));
    }
    return !in.bad();
}

// A value as Windows hands it back: one pair of surrounding quotes removed.
std::string Unquote(const std::string& v) {
    // The length test keeps a lone quote from being taken as its own partner. Just one layer goes:
    // ""a"" gives "a" with its inner quotes.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Copies a list of NUL-terminated names with a final NUL, cut as Windows cuts it.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    // Handled apart because size - 2 below would wrap round for a buffer of one byte.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::string all;
    for (const auto& n : names) {
        all += n;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        return static_cast<DWORD>(all.size());
    }
    // Too long: nSize - 2, then two NULs.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Cuts the text to leave room for the NUL: "hello" into 4 bytes gives "hel" and returns 3. The
// zero check must come first, or size - 1 would wrap.
DWORD CopyText(const std::string& text, LPSTR buffer, DWORD size) {
    if (size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Holds the writers' lock for one INI file.
class WriteLock {
public:
    explicit WriteLock(const std::string& file) {
        try {
            // The lock's name is a 64-bit hash of the path, so a path of any length fits as 16 hex
            // digits. Should two paths share a hash, their writers merely wait for each other.
            std::uint64_t h = 1469598103934665603ull;
            for (unsigned char c : file)
                h = (h ^ c) * 1099511628211ull;
            char name[40];
            std::snprintf(name, sizeof name, "profile-%016llx.lock", static_cast<unsigned long long>(h));
            std::string path = (vyk::machine::Subfolder("locks") / name).string();
            // flock belongs to this one open of the file, so two threads of the same process
            // exclude each other too. Close-on-exec keeps a started program from holding the lock
            // on after this object has closed it.
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        } catch (...) {
            fd_ = -1;
        }
    }
    ~WriteLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool WriteLines(const std::string& file, const std::vector<Line>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l.text;
        text += "\r\n";
    }
    if (vyk::file::WriteFileWhole(file, text))
        return true;
    // A missing INI file is no error for a writer, so ENOENT is reported as a missing folder.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : vyk::system::FromErrno(errno));
    return false;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    try {
        if (!lpReturnedString || nSize == 0)
            return 0;
        std::string deflt = lpDefault ? lpDefault : "";
        // Only trailing blanks go, so "abc  " is returned as "abc".
        while (!deflt.empty() && deflt.back() == ' ')
            deflt.pop_back();
        std::string file;
        std::vector<Line> lines;
        bool exists = false;
        // An unreadable file still gives the caller an answer: the default when one key was asked
        // for, an empty list otherwise. A missing file sets the same error but takes the normal
        // path with no lines.
        if (!ResolveFile(lpFileName, file) || !ReadLines(file, lines, exists)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return lpAppName && lpKeyName ? CopyText(deflt, lpReturnedString, nSize) : CopyList({}, lpReturnedString, nSize);
        }
        if (!exists)
            SetLastError(ERROR_FILE_NOT_FOUND);
        if (!lpAppName) {
            std::vector<std::string> names;
            for (const auto& l : lines)
                if (l.kind == Line::Section)
                    names.push_back(l.name);
            return CopyList(names, lpReturnedString, nSize);
        }
        bool inSection = false;
        std::vector<std::string> keys;
        for (const auto& l : lines) {
            if (l.kind == Line::Section) {
                // Set anew at each header, so sections that repeat a name are read as one. The
                // first matching key wins.
                inSection = SameIgnoringCase(l.name, lpAppName);
                continue;
            }
            if (!inSection || l.kind != Line::Entry)
                continue;
            if (!lpKeyName) {
                keys.push_back(l.name);
            } else if (SameIgnoringCase(l.name, lpKeyName)) {
                // The error is cleared on a hit and set on a miss, so a caller can tell a stored
                // value from an equal default.
                if (exists)
                    SetLastError(ERROR_SUCCESS);
                return CopyText(Unquote(l.value), lpReturnedString, nSize);
            }
        }
        if (!lpKeyName)
            return CopyList(keys, lpReturnedString, nSize);
        if (exists)
            SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyText(deflt, lpReturnedString, nSize);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if (lpReturnedString && nSize)
            lpReturnedString[0] = '\0';
        return 0;
    }
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    char buf[64];
    if (!lpAppName || !lpKeyName)
        return static_cast<UINT>(nDefault);
    // Passed as the default, so getting it back means the key was not found. Comparing with
    // nDefault could not show this, since the file may hold that very number.
    const char marker[] = "\x01";
    GetPrivateProfileStringA(lpAppName, lpKeyName, marker, buf, sizeof buf, lpFileName);
    if (std::strcmp(buf, marker) == 0)
        return static_cast<UINT>(nDefault);
    const char* p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    long long v = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        any = true;
        // Stops before further digits could overflow v. The cast then keeps the low 32 bits:
        // 4294967296 gives 0, and -5 gives 4294967291.
        if (v > 0xFFFFFFFFll)
            break;
    }
    if (!any)
        return 0; // Windows gives 0 for a value that does not start with digits
    return static_cast<UINT>(negative ? -v : v);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    try {
        std::string file;
        if (!lpAppName || !ResolveFile(lpFileName, file)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Declared before the read and released on leaving the function, so reading, changing and
        // writing happen as one step for other writers.
        WriteLock lock(file);
        if (!lock.Held()) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
        std::vector<Line> lines;
        bool exists = false;
        if (!ReadLines(file, lines, exists)) {
            SetLastError(vyk::system::FromErrno(errno));
            return FALSE;
        }
        // Locate the section and, within it, the key.
        size_t sectionAt = lines.size(), sectionEnd = lines.size(), keyAt = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Section) {
                // The search ends at the next header, so only the first section of that name is
                // changed. That agrees with reading, where the first match wins.
                if (sectionAt != lines.size() && sectionEnd == lines.size()) {
                    sectionEnd = i;
                    break;
                }
                if (SameIgnoringCase(lines[i].name, lpAppName))
                    sectionAt = i;
            } else if (sectionAt != lines.size() && lines[i].kind == Line::Entry && lpKeyName &&
                       keyAt == lines.size() && SameIgnoringCase(lines[i].name, lpKeyName)) {
                keyAt = i;
            }
        }
        // A null key removes the section from its header up to the next one, comments included,
        // whatever lpString holds. Deleting what is not there succeeds without rewriting the file.
        if (!lpKeyName) {
            if (sectionAt == lines.size())
                return TRUE;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sectionAt),
                        lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd));
        } else if (!lpString) {
            if (keyAt == lines.size())
                return TRUE;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(keyAt));
        } else {
            Line entry;
            entry.kind = Line::Entry;
            entry.name = lpKeyName;
            entry.value = lpString;
            if (keyAt != lines.size()) {
                // The value is written exactly as given; quotes around it are stored and come off
                // again on reading.
                entry.text = lines[keyAt].name + "=" + lpString; // the key keeps its spelling
                lines[keyAt] = entry;
            } else {
                entry.text = std::string(lpKeyName) + "=" + lpString;
                if (sectionAt == lines.size()) {
                    Line section;
                    section.kind = Line::Section;
                    section.name = lpAppName;
                    section.text = "[" + std::string(lpAppName) + "]";
                    lines.push_back(section);
                    lines.push_back(entry);
                } else {
                    // After the section's last entry, before any blank lines that end it.
                    size_t at = sectionEnd;
                    // For [a], x=1, blank, [b] the section ends at 3 and at steps back to 2, so
                    // the new entry lands under x=1 and the blank line still parts the sections.
                    // The bound keeps it below the header.
                    while (at > sectionAt + 1 && lines[at - 1].kind == Line::Other && Trim(lines[at - 1].text).empty())
                        --at;
                    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
                }
            }
        }
        return WriteLines(file, lines) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    // The null section name makes the call list the section names; the key and the default play no
    // part then.
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}
