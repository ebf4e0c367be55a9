// System facts and the last error: GetLastError, GetVersionExA, GetSystemMetrics, FormatMessageA...
//
// Stands in for the Windows system-information calls. The last error is thread_local; the
// overrides for tests are per process under one mutex. See system.h for deliberate differences.
#include "platform/win32/system.h"

#include "platform/win32/locked.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts at 0 in each thread. Successful calls in this file do not clear it, so it means something
// only after a call has reported failure.
thread_local DWORD tLastError = 0;

// The initial values are repeated in ResetAll and ResetReportedVersion; a changed default must be
// changed there too, or a reset will bring back the old one.
struct Overrides {
    // Not recursive: a function that holds it must not call another one that takes it, or the
    // thread blocks itself.
    std::mutex mutex;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    std::string csd = "Service Pack 2";
    int screenWidth = 1024;
    int screenHeight = 768;
    // Values by metric index that win over the built-in answers of GetSystemMetrics.
    std::map<int, int> metrics;
    // Held apart from `toggled` because a key state reports the two as separate bits. A key
    // without an entry counts as up and not toggled.
    std::map<int, bool> down;
    std::map<int, bool> toggled;
    // A negative value makes SPI_GETKEYBOARDDELAY fail, which lets a test play that case.
    int keyboardDelay = 1;
    WORD langId = 0x0409;
    std::string keyboardLayout = "00000409";
    // While false, `workArea` is ignored and the work area is worked out from the current screen
    // size.
    bool workAreaSet = false;
    RECT workArea{0, 0, 0, 0};
};

// The static is initialised once even when several threads arrive together. Callers get the bare
// reference and must lock its mutex themselves.
Overrides& State() {
    static Overrides* state = new Overrides; // never destroyed: used from atexit paths too
    return *state;
}

// Copies text into a caller buffer with a NUL; false when it does not fit.
bool CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    // `size` counts the NUL, so "ABC" needs 4 and is refused at 3. On refusal nothing has been
    // written to the buffer.
    if (!buffer || size <= text.size())
        return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

// Built on first use and only read afterwards, so look-ups need no lock. The texts are message
// patterns: FormatMessageA runs them through Expand, so a %1 in one of them is an insert.
const std::map<DWORD, const char*>& ErrorTexts() {
    static const std::map<DWORD, const char*> texts = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
        {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
        {ERROR_INVALID_DATA, "The data is invalid."},
        {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {ERROR_NO_MORE_FILES, "There are no more files."},
        {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
        {ERROR_READ_FAULT, "The system cannot read from the specified device."},
        {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process."},
        {ERROR_LOCK_VIOLATION,
         "The process cannot access the file because another process has locked a portion of the file."},
        {ERROR_HANDLE_EOF, "Reached the end of the file."},
        {ERROR_HANDLE_DISK_FULL, "The disk is full."},
        {ERROR_NOT_SUPPORTED, "The request is not supported."},
        {ERROR_FILE_EXISTS, "The file exists."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_BROKEN_PIPE, "The pipe has been ended."},
        {ERROR_DISK_FULL, "There is not enough space on the disk."},
        {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
        {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
        {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
        {ERROR_BAD_PATHNAME, "The specified path is invalid."},
        {ERROR_BUSY, "The requested resource is in use."},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
        {ERROR_MORE_DATA, "More data is available."},
        {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
        {ERROR_NO_MORE_ITEMS, "No more data is available."},
        {ERROR_DIRECTORY, "The directory name is invalid."},
        {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
        {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
        {ERROR_MR_MID_NOT_FOUND,
         "The system cannot find message text for message number 0x%1 in the message file for %2."},
        {ERROR_ABANDONED_WAIT_0,
         "The wait operation completed because a mutex was abandoned by the thread that owned it."},
        {ERROR_NOACCESS, "Invalid access to memory location."},
        {ERROR_INVALID_FLAGS, "Invalid flags."},
        {ERROR_BADDB, "The configuration registry database is corrupt."},
        {ERROR_BADKEY, "The configuration registry key is invalid."},
        {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
        {ERROR_CANTREAD, "The configuration registry key could not be read."},
        {ERROR_CANTWRITE, "The configuration registry key could not be written."},
        {ERROR_REGISTRY_CORRUPT,
         "The structure of one of the files containing registry data is corrupt, or the system's memory "
         "image of the file is corrupt, or the file could not be recovered because the alternate copy or "
         "log was absent or corrupt."},
        {ERROR_REGISTRY_IO_FAILED,
         "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, "
         "or write out, or flush, one of the files that contain the system's image of the registry."},
        {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
        {ERROR_KEY_HAS_CHILDREN,
         "Cannot create a symbolic link in a registry key that already has subkeys or values."},
        {ERROR_NO_UNICODE_TRANSLATION,
         "No mapping for the Unicode character exists in the target multi-byte code page."},
        {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
        {ERROR_NOT_FOUND, "Element not found."},
        {ERROR_CANCELLED, "The operation was canceled by the user."},
        {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
        {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
        {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation."},
        // The "Schedule" service is cron here (svcctl.h): its two start failures name it.
        {1053, "The service did not respond to the start or control request in a timely fashion: the crontab "
               "program failed."},
        {1058, "The service cannot be started: cron is not installed (no crontab program on the PATH)."},
        {1068, "The service cannot be started: the cron daemon, which runs it, is not running."},
    };
    return texts;
}

// Reads argument `index` (1-based) of the inserts: from the array, or by walking a copy of the
// va_list, taking every earlier argument as pointer-sized (the formats callers pass are all
// pointer-sized or promoted to it on this platform).
DWORD_PTR Argument(va_list* args, bool isArray, int index) {
    // Inserts count from 1 and the array from 0: %2 reads element 1.
    if (isArray)
        return reinterpret_cast<const DWORD_PTR*>(args)[index - 1];
    va_list copy;
    // Walking a copy leaves the caller's list at its first argument, so inserts may come in any
    // order and repeat. For %3 the loop reads three values and keeps the last.
    va_copy(copy, *args);
    DWORD_PTR value = 0;
    for (int i = 0; i < index; ++i)
        value = va_arg(copy, DWORD_PTR);
    va_end(copy);
    return value;
}

// `spec` is the text between the exclamation marks, without a percent sign. Conversions other than
// those handled below give an empty string, and the rest of the message still goes on.
std::string FormatInsert(const std::string& spec, DWORD_PTR value) {
    // A plain %1 is a string of any length, as it bypasses the 512-byte buffer below; a null
    // pointer prints as nothing.
    if (spec.empty() || spec == "s") {
        const char* s = reinterpret_cast<const char*>(value);
        return s ? s : "";
    }
    // A printf conversion for one integer or string argument.
    std::string fmt(1, '%');
    fmt += spec;
    char conv = spec.back();
    char buf[512];
    int n;
    if (conv == 's')
        n = std::snprintf(buf, sizeof buf, fmt.c_str(), reinterpret_cast<const char*>(value));
    else if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o' ||
             conv == 'c') {
        // Rebuilds the conversion with exactly one "l", to match the long passed below. "5lu"
        // becomes "%5l", then "%5", then "%5lu", so 42 prints as three blanks and 42.
        std::string f(1, '%');
        f.append(spec, 0, spec.size() - 1);
        // Drop any length modifiers the caller wrote; the value is pointer-sized here.
        while (!f.empty() && (f.back() == 'l' || f.back() == 'h' || f.back() == 'I'))
            f.pop_back();
        f += "l";
        f += conv;
        // The value is first narrowed to 32 bits, and the cast decides how it widens again:
        // 0xFFFFFFFF prints as -1 with "d" and as 4294967295 with "u".
        if (conv == 'd' || conv == 'i')
            n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long>(static_cast<LONG>(value)));
        else
            n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long>(static_cast<DWORD>(value)));
    } else {
        return "";
    }
    // snprintf returns the length the full text would have had, so it is capped: a 600-character
    // result yields the 511 that fit. A negative return is a formatting error and gives an empty
    // string.
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Expands a message pattern. Returns false (with the error code) on a bad insert.
bool Expand(const std::string& pattern, DWORD flags, va_list* args, std::string& out, DWORD& error) {
    // Scans left to right, with `i` at the next character not yet used. On failure `out` may hold
    // a part of the text, which the caller must drop.
    const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    const bool isArray = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;
    // Used only as a yes or no: a non-zero width turns line breaks of the pattern into blanks, but
    // no line is wrapped at that width.
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // A "\r\n" pair counts as one break, so "A\r\nB" gives "A B" and not two blanks. Breaks
        // asked for with %n are not touched.
        if (width != 0 && (c == '\r' || c == '\n')) {
            // Line breaks in the pattern are dropped when a width is given.
            if (c == '\r' && i + 1 < pattern.size() && pattern[i + 1] == '\n')
                ++i;
            out += ' ';
            ++i;
            continue;
        }
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // A percent sign at the very end has nothing to escape and is kept as it is.
        if (i + 1 >= pattern.size()) {
            out += '%';
            break;
        }
        char d = pattern[i + 1];
        // The digit 0 is left out because %0 is the end mark handled further down, not an insert.
        if (d >= '1' && d <= '9') {
            size_t j = i + 1;
            int number = 0;
            // Takes two digits at most: "%123" is insert 12 followed by a literal 3.
            while (j < pattern.size() && j < i + 3 && pattern[j] >= '0' && pattern[j] <= '9')
                number = number * 10 + (pattern[j++] - '0');
            std::string spec;
            size_t end = j;
            if (j < pattern.size() && pattern[j] == '!') {
                // For "%1!04x!" the closing mark is at index 6, which gives the spec "04x" and
                // goes on at 7. Without a closing mark the spec stays empty: the insert prints as
                // a string and the "!" stays as text.
                size_t close = pattern.find('!', j + 1);
                if (close != std::string::npos) {
                    spec = pattern.substr(j + 1, close - j - 1);
                    end = close + 1;
                }
            }
            // The insert is copied whole, with its spec, so the result can be expanded later. No
            // argument is read, which makes a null list acceptable here.
            if (ignoreInserts) {
                out.append(pattern, i, end - i);
            } else {
                // Checked only when an insert turns up, so a text without inserts works with a
                // null list.
                if (!args) {
                    error = ERROR_INVALID_PARAMETER;
                    return false;
                }
                out += FormatInsert(spec, Argument(args, isArray, number));
            }
            i = end;
            continue;
        }
        // Both characters are copied and skipped together, so the second percent sign of "%%1" is
        // not taken for the start of an insert. %0 is let through and still ends the message.
        if (ignoreInserts && d != '0') {
            out += '%';
            out += d;
            i += 2;
            continue;
        }
        switch (d) {
        case '0':
            // Stops with success and drops what follows: "Name: %0\r\n" gives "Name: " with no
            // line break.
            return true;
        case 'n':
            out += "\r\n";
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case ' ':
            out += ' ';
            break;
        case '.':
            out += '.';
            break;
        case '!':
            out += '!';
            break;
        case '%':
            out += '%';
            break;
        // An unknown escape loses its percent sign: "%q" gives "q".
        default:
            out += d;
            break;
        }
        i += 2;
    }
    return true;
}

} // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    try {
        if (!nSize) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string name;
        // An empty variable counts as unset. A name taken from here keeps its dots; only the host
        // name below is cut at the first one.
        if (const char* env = std::getenv("VYK_COMPUTERNAME"); env && *env) {
            name = env;
        } else {
            // Zero-filled and offered one byte short, so the name ends in a NUL even when
            // gethostname had to cut it.
            char host[256] = {};
            if (gethostname(host, sizeof host - 1) != 0)
                std::strcpy(host, "LOCALHOST");
            name = host;
            if (auto dot = name.find('.'); dot != std::string::npos)
                name.resize(dot);
        }
        // The cast to unsigned char matters: toupper is undefined for the negative values a plain
        // char can hold.
        for (char& ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (name.size() > MAX_COMPUTERNAME_LENGTH)
            name.resize(MAX_COMPUTERNAME_LENGTH);
        // *nSize changes meaning with the outcome. For "DESK" it becomes 5 on failure, the room
        // needed with the NUL, and 4 on success, the length without it. A null buffer takes the
        // failure path, so it serves to ask for the size.
        if (!CopyOut(name, lpBuffer, *nSize)) {
            *nSize = static_cast<DWORD>(name.size() + 1);
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return FALSE;
        }
        *nSize = static_cast<DWORD>(name.size());
        return TRUE;
    } catch (...) {
        // Building the strings can throw; the exception is turned into an error code so that none
        // reaches a caller of this C-style interface.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    try {
        if (!pcbBuffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string name;
        struct passwd pw;
        struct passwd* result = nullptr;
        // pw_name points into this buffer, so the name is copied out while the buffer still lives.
        std::vector<char> buf(16384);
        // getpwuid_r returns 0 with a null `result` when the user has no entry, hence both tests
        // before the fall back to USER.
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
            name = result->pw_name;
        else if (const char* user = std::getenv("USER"))
            name = user;
        else
            name = "user";
        // Unlike GetComputerNameA, the size reported counts the NUL on success as well as on
        // failure, so "user" gives 5 either way; the error for a short buffer differs too.
        if (!CopyOut(name, lpBuffer, *pcbBuffer)) {
            *pcbBuffer = static_cast<DWORD>(name.size() + 1);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *pcbBuffer = static_cast<DWORD>(name.size() + 1);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // The caller must fill in the size before the call, and only an exact match is accepted, so a
    // larger structure is refused too.
    if (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    lpVersionInformation->dwMajorVersion = s.major;
    lpVersionInformation->dwMinorVersion = s.minor;
    lpVersionInformation->dwBuildNumber = s.build;
    lpVersionInformation->dwPlatformId = s.platformId;
    // Clearing the field and copying one byte less than its size keeps it terminated, even when
    // the text is longer and gets cut.
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    std::strncpy(lpVersionInformation->szCSDVersion, s.csd.c_str(), sizeof lpVersionInformation->szCSDVersion - 1);
    return TRUE;
}

int GetSystemMetrics(int nIndex) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // An override changes its own index only: one for SM_CYSCREEN leaves SM_CYFULLSCREEN computed
    // from `screenHeight`. SetScreenSize moves them together.
    if (auto it = s.metrics.find(nIndex); it != s.metrics.end())
        return it->second;
    switch (nIndex) {
    case SM_CXSCREEN:
        return s.screenWidth;
    case SM_CYSCREEN:
        return s.screenHeight;
    case SM_CXFULLSCREEN:
        return s.screenWidth;
    case SM_CYFULLSCREEN:
        // Takes off the 30-pixel task bar and the 19 pixels of SM_CYCAPTION: 768 gives 719. The 30
        // also appears under SM_CYMAXIMIZED and in SystemParametersInfoA and must stay the same in
        // all three.
        return s.screenHeight - 30 - 19;
    case SM_CXMAXIMIZED:
        return s.screenWidth + 8;
    case SM_CYMAXIMIZED:
        // With the default height this is 768 - 30 + 8 = 746.
        return s.screenHeight - 30 + 8;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_NETWORK:
        return 3;
    case SM_CLEANBOOT:
    case SM_REMOTESESSION:
        return 0;
    case SM_CMONITORS:
        return 1;
    // An unknown index gives 0 with no error set, so a caller cannot tell it from a metric that is
    // 0.
    default:
        return 0;
    }
}

SHORT GetKeyState(int nVirtKey) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // The high bit means down and the low bit toggled, so a key with both gives 0x8001, which is
    // negative as a SHORT.
    unsigned value = 0;
    // Looks up with find, since the index operator would add an entry for every key asked about.
    if (auto it = s.down.find(nVirtKey); it != s.down.end() && it->second)
        value |= 0x8000u;
    if (auto it = s.toggled.find(nVirtKey); it != s.toggled.end() && it->second)
        value |= 0x0001u;
    return static_cast<SHORT>(value);
}

// Takes no lock itself, because GetKeyState takes the mutex. The mask drops the toggle bit,
// leaving 0x8000 or 0.
SHORT GetAsyncKeyState(int vKey) { return static_cast<SHORT>(static_cast<unsigned>(GetKeyState(vKey)) & 0x8000u); }

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days' worth of milliseconds. Unsigned
// subtraction of two readings still gives the right span across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set. Its starting point is
    // unspecified, so only differences between readings have meaning.
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The value 0xFFFFFFFF is replaced by INT_MAX milliseconds, about 24.8 days; other values are
// slept as given.
void Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds == 0xFFFFFFFFu ? INT_MAX : dwMilliseconds));
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD /*dwLanguageId*/, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments) {
    try {
        // Needed even with FORMAT_MESSAGE_ALLOCATE_BUFFER, where it is the address that receives
        // the new pointer.
        if (!lpBuffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::string pattern;
        // Tested first, so the caller's string wins when both source flags are set.
        if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
            if (!lpSource) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            pattern = static_cast<const char*>(lpSource);
        } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
            auto it = ErrorTexts().find(dwMessageId);
            if (it == ErrorTexts().end()) {
                SetLastError(ERROR_MR_MID_NOT_FOUND);
                return 0;
            }
            // The system texts end with a line break (a blank under MAX_WIDTH_MASK).
            pattern = std::string(it->second) + "\r\n";
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The message is built apart from the caller's buffer, which therefore stays untouched
        // when an insert fails or the text does not fit.
        std::string out;
        DWORD error = 0;
        if (!Expand(pattern, dwFlags, Arguments, out, error)) {
            SetLastError(error);
            return 0;
        }
        if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
            // In this mode `nSize` is a minimum: a 5-character text with nSize 64 gets 64 bytes,
            // and with nSize 0 the 6 it needs. The memory passes to the caller, who releases it
            // with LocalFree.
            char* mem = static_cast<char*>(std::malloc(std::max<size_t>(out.size() + 1, nSize)));
            if (!mem) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return 0;
            }
            std::memcpy(mem, out.c_str(), out.size() + 1);
            *reinterpret_cast<LPSTR*>(lpBuffer) = mem;
            return static_cast<DWORD>(out.size());
        }
        if (!CopyOut(out, lpBuffer, nSize)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // The count leaves out the NUL, so an empty message returns 0 as a failure does, but
        // without setting the last error.
        return static_cast<DWORD>(out.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

HANDLE LocalFree(HANDLE hMem) {
    // Has to stay the counterpart of the malloc in FormatMessageA. Null is accepted and does
    // nothing, and the null returned means success.
    std::free(hMem);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    // Only a null module, meaning the running program itself, can be answered.
    if (hModule) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[4096];
    // readlink writes no NUL and returns the number of bytes, so the length is carried in `n` and
    // the terminator is added in the caller's buffer.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        SetLastError(vyk::system::FromErrno(errno));
        return 0;
    }
    size_t len = static_cast<size_t>(n);
    // Equal lengths count as too long, since the NUL needs a place. With nSize 5, "/opt/x" comes
    // back as "/opt" and the result is 5; a path that fits returns its length without the NUL.
    if (len >= nSize) {
        // Cut and terminated, as Windows XP and later do.
        std::memcpy(lpFilename, path, nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path, len);
    lpFilename[len] = '\0';
    return static_cast<DWORD>(len);
}

BOOL SystemParametersInfoA(UINT uiAction, UINT, PVOID pvParam, UINT) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // Comes before the action is looked at, since both supported actions write through this
    // pointer.
    if (pvParam == nullptr) {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    switch (uiAction) {
    case SPI_GETKEYBOARDDELAY:
        if (s.keyboardDelay < 0) {
            tLastError = ERROR_INVALID_FUNCTION;
            return FALSE;
        }
        *static_cast<int*>(pvParam) = s.keyboardDelay;
        return TRUE;
    // The result is a copy made under the lock. With the default 1024 by 768 screen it is 0, 0,
    // 1024, 738.
    case SPI_GETWORKAREA: {
        // The task bar takes the bottom 30 pixels unless a test says otherwise.
        *static_cast<RECT*>(pvParam) = s.workAreaSet ? s.workArea : RECT{0, 0, s.screenWidth, s.screenHeight - 30};
        return TRUE;
    }
    default:
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
}

WORD GetSystemDefaultLangID() {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    return s.langId;
}

BOOL GetKeyboardLayoutNameA(LPSTR pwszKLID) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // The caller's buffer is taken to hold KL_NAMELENGTH bytes. SetKeyboardLayoutName keeps stored
    // names short enough for that, so what remains to fail here is a null buffer.
    if (!CopyOut(s.keyboardLayout, pwszKLID, KL_NAMELENGTH)) {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return TRUE;
}

namespace vyk::system {

void SetKeyboardDelay(int delay) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // Stored unchecked, as a negative delay is the way to make the query fail.
    s.keyboardDelay = delay;
}

void SetSystemDefaultLangID(WORD langId) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    s.langId = langId;
}

void SetKeyboardLayoutName(const std::string& name) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // Cut to leave room for the NUL, which GetKeyboardLayoutNameA relies on.
    s.keyboardLayout = name.substr(0, KL_NAMELENGTH - 1);
}

void SetWorkArea(const RECT& area) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    // From here on the given rectangle holds, even after SetScreenSize, until ResetAll clears the
    // flag.
    s.workAreaSet = true;
    s.workArea = area;
}

// The five values change under one lock, so GetVersionExA cannot report a mix of two versions. The
// text is stored whole and cut only when it is reported.
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, const std::string& csd) {
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    s.platformId = platformId;
    s.major = major;
    s.minor = minor;
    s.build = build;
    s.csd = csd;
}

void ResetReportedVersion() { SetReportedVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2"); }

void SetScreenSize(int width, int height) {
    // Both sizes are set in one callback; the metrics and the default work area that derive from
    // them are computed at each query and follow by themselves.
    vyk::WithStateLocked(State(), [&](Overrides& s) {
        s.screenWidth = width;
        s.screenHeight = height;
    });
}

void SetSystemMetric(int index, int value) {
    // Replaces an earlier value for the same index. Single overrides cannot be taken back;
    // ResetAll clears them together.
    vyk::WithStateLocked(State(), [&](Overrides& s) { s.metrics[index] = value; });
}

void SetKeyDown(int virtualKey, bool down) {
    // Releasing a key stores false rather than removing the entry; GetKeyState reads both the same
    // way.
    vyk::WithStateLocked(State(), [&](Overrides& s) { s.down[virtualKey] = down; });
}

void SetKeyToggled(int virtualKey, bool toggled) {
    vyk::WithStateLocked(State(), [&](Overrides& s) { s.toggled[virtualKey] = toggled; });
}

void ResetAll() {
    // Must come before the lock below, because it takes the same mutex. The reset is thus two
    // steps, and another thread may see the default version beside the old screen size in between.
    ResetReportedVersion();
    Overrides& s = State();
    std::lock_guard lock(s.mutex);
    s.screenWidth = 1024;
    s.screenHeight = 768;
    s.metrics.clear();
    s.down.clear();
    s.toggled.clear();
    s.keyboardDelay = 1;
    s.langId = 0x0409;
    s.keyboardLayout = "00000409";
    // Clearing the flag is enough: the old rectangle stays in `workArea` but is not read while the
    // flag is false.
    s.workAreaSet = false;
}

std::string SystemErrorText(DWORD code) {
    // Gives the raw pattern, without the line break FormatMessageA adds and with any %1 left in
    // place; an unknown code gives an empty string.
    auto it = ErrorTexts().find(code);
    return it == ErrorTexts().end() ? std::string() : std::string(it->second);
}

// Several errno values share one code, so the mapping cannot be turned back. ENOENT gives
// ERROR_FILE_NOT_FOUND even when it is a folder on the way that is missing.
DWORD FromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    // A read-only file system and a folder used as a file are reported like missing rights.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBUSY:
        return ERROR_BUSY;
    case EXDEV:
        return ERROR_NOT_SUPPORTED;
    case EIO:
        return ERROR_GEN_FAILURE;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    // EAGAIN is what a non-blocking lock request gets when another holder has the range.
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace vyk::system
