// The "Schedule" service as a line in the user's crontab (see svcctl.h).
#include "platform/taskscheduler/svcctl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/taskscheduler/run_program.h"
#include "platform/taskscheduler/task_store.h"
#include "platform/win32/machine.h"
#include "platform/win32/system.h"

namespace vyk::tasksched {
namespace {

// Maps the service manager's calls onto the user's crontab, where a running service is a line that
// ends in a marker naming the machine folder. The open calls hand out Handle objects kept in a
// locked set, and each service call first passes its handle through ServiceWith, which checks its
// kind and access. Start and stop hold a file lock across reading, changing and writing the
// crontab, while a status query just reads it. Failures come back as a last-error code, and
// exceptions are turned into ERROR_NOT_ENOUGH_MEMORY before they can cross the Windows-style
// interface.
constexpr const char* kMarker = " # vyk Schedule service for ";

// What an SC_HANDLE points to: manager tells the two kinds of handle apart, and access keeps the
// mask asked for at opening, which ServiceWith tests later.
struct Handle {
    bool manager = false;
    DWORD access = 0;
};

std::mutex gHandlesLock;
std::set<Handle*> gHandles;

// The pointer is looked up in the set before anything reads through it, so a closed or foreign
// handle gives null.
Handle* Lookup(SC_HANDLE h) {
    std::lock_guard lock(gHandlesLock);
    auto* p = static_cast<Handle*>(h);
    return gHandles.count(p) ? p : nullptr;
}

// The set keeps the new object until CloseServiceHandle removes and deletes it.
SC_HANDLE NewHandle(bool manager, DWORD access) {
    auto* h = new Handle{manager, access};
    std::lock_guard lock(gHandlesLock);
    gHandles.insert(h);
    return h;
}

// The folder's path is part of the marker, so one crontab can hold a separate line for each
// machine folder.
std::string Marker() { return kMarker + vyk::machine::Folder().string(); }

// The crontab's lines; nullopt when it cannot be read. A user without a crontab has none.
std::optional<std::vector<std::string>> ReadCrontab() {
    ProgramResult r = RunProgram({"crontab", "-l"});
    if (r.exitCode != 0) {
        // Only this answer counts as an empty crontab. Any other failure must stay distinct,
        // because a caller that took it for empty would write back a crontab without the user's
        // other lines.
        if (r.exitCode == 1 && r.errors.find("no crontab") != std::string::npos) return std::vector<std::string>{};
        return std::nullopt;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b".
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        lines.push_back(r.output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Replaces the whole crontab, so the caller must pass every line that is to stay, not just the
// changed one.
bool WriteCrontab(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return RunProgram({"crontab", "-"}, text).exitCode == 0;
}

// Compares the whole marker with the line's end, so a line for /srv/ab is not taken for one of
// /srv/a.
bool IsOurLine(const std::string& line) { return line.ends_with(Marker()); }

// The crontab is one per user, shared by every machine folder: starting or stopping the service
// reads it, changes one line and writes it back, so two processes doing so at once would lose one
// change. This lock file, one per user, orders our own read-change-write cycles. Where no lock file
// can be made the cycle runs unordered, as it would beside any other program editing the crontab.
// It lives in the user's runtime folder, or else the account's home folder (not $HOME, which a
// caller may have moved): somewhere only this user writes.
std::filesystem::path CrontabLockPath() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        // The folder named by the variable is used only if it exists, is a directory and belongs
        // to this user; otherwise the account's home folder is tried.
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return std::filesystem::path(run) / "vyk-crontab.lock";
    }
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found || !pw.pw_dir) return {};
    return std::filesystem::path(pw.pw_dir) / ".vyk-crontab.lock";
}

// Declared ahead because CurrentState below needs it.
bool CronInstalled();

// SERVICE_RUNNING or SERVICE_STOPPED; 0 when the crontab cannot be read. Without cron the service
// is stopped: it cannot start, and its start says why.
DWORD CurrentState() {
    // Asked first, since without the crontab program the read would fail and report 0 instead of a
    // stopped service.
    if (!CronInstalled()) return SERVICE_STOPPED;
    auto lines = ReadCrontab();
    if (!lines) return 0;
    for (const std::string& l : *lines)
        if (IsOurLine(l)) return SERVICE_RUNNING;
    return SERVICE_STOPPED;
}

// cron is installed when its crontab program is on PATH, where the service's calls look for it.
bool CronInstalled() {
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a trailing colon count as one more, empty entry, and an empty entry means the
    // current folder: "/usr/bin:" is searched as /usr/bin and then ".".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/crontab").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The cron daemon is the system's, so a process of that name run by anyone counts. Where the
// process list cannot be read, it is taken to run: the question is only there to explain a failure.
bool CronDaemonRuns() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return true;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (!entry) break;
        // In /proc the entries that start with a digit are processes.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        // A process may end between the listing and this read; the read then fails and the search
        // goes on.
        if (std::getline(comm, name)) found = name == "cron" || name == "crond";
    }
    ::closedir(proc);
    return found;
}

void FillStatus(LPSERVICE_STATUS s, DWORD state) {
    *s = SERVICE_STATUS{};
    // Fields not set here stay zero from the reset above, which fits a service that has no pending
    // states.
    s->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s->dwCurrentState = state;
    s->dwControlsAccepted = state == SERVICE_RUNNING ? 1 : 0;
}

// cron turns an unescaped % into a newline, even inside quotes.
std::string CronEscape(const std::string& s) {
    // Applied after ShellQuote, because cron looks for % without regard to the shell's quotes: the
    // quoted folder '/srv/50%' becomes '/srv/50\%'.
    std::string out;
    for (char c : s) {
        if (c == '%') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::filesystem::path VykschedProgram() {
    if (const char* over = std::getenv("VYKSCHED"); over && *over) return over;
    Dl_info info{};
    // Looks up the file that this very function was loaded from, then goes two levels up:
    // /opt/x/lib/libv.so leads to /opt/x/bin/vyksched. If that fails, the bare name is returned
    // and left to a PATH search.
    if (::dladdr(reinterpret_cast<void*>(&VykschedProgram), &info) && info.dli_fname) {
        std::error_code ec;
        auto lib = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return lib.parent_path().parent_path() / "bin" / "vyksched";
    }
    return "vyksched";
}

std::string ScheduleCronLine() {
    // The five stars mean every minute, and VYK_HOME is set for this one command. The marker must
    // come last because IsOurLine tests the line's end; its # makes the shell read it as a
    // comment.
    return "* * * * * VYK_HOME=" + CronEscape(ShellQuote(vyk::machine::Folder().string())) + " " +
           CronEscape(ShellQuote(VykschedProgram().string())) + Marker();
}

} // namespace vyk::tasksched

using namespace vyk::tasksched;

SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
    if ((lpMachineName && *lpMachineName) || (lpDatabaseName && *lpDatabaseName && strcasecmp(lpDatabaseName, "ServicesActive") != 0)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    try {
        // Opening does not touch the crontab, so it succeeds even where cron is missing; that
        // shows up when the service is queried or started.
        return NewHandle(true, dwDesiredAccess);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    Handle* m = Lookup(hSCManager);
    // A service handle is refused here just as ServiceWith refuses a manager handle.
    if (!m || !m->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpServiceName || strcasecmp(lpServiceName, "Schedule") != 0) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    try {
        return NewHandle(false, dwDesiredAccess);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    std::lock_guard lock(gHandlesLock);
    auto* p = static_cast<Handle*>(hSCObject);
    // Erasing by pointer value reads nothing through it, so closing the same handle twice ends in
    // ERROR_INVALID_HANDLE and not in a second delete.
    if (!gHandles.erase(p)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete p;
    return TRUE;
}

namespace {

// Sets the last error itself, so callers just return FALSE on null. Every requested bit must be
// present: a handle opened with 0x0014 passes for SERVICE_QUERY_STATUS (0x0004) and SERVICE_START
// (0x0010) but not for SERVICE_STOP (0x0020).
Handle* ServiceWith(SC_HANDLE h, DWORD access) {
    Handle* s = Lookup(h);
    if (!s || s->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((s->access & access) != access) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return s;
}

} // namespace

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    try {
        if (!ServiceWith(hService, SERVICE_QUERY_STATUS)) return FALSE;
        if (!lpServiceStatus) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const DWORD state = CurrentState();
        // Zero is none of the service states; it is CurrentState's sign that the crontab could not
        // be read.
        if (!state) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return FALSE;
        }
        FillStatus(lpServiceStatus, state);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) {
    try {
        if (!ServiceWith(hService, SERVICE_START)) return FALSE;
        if (!CronInstalled()) {
            SetLastError(ERROR_SERVICE_DISABLED);
            return FALSE;
        }
        // Checked before the crontab is changed: a line added with no daemon to fire it would make
        // the service look as if it were running.
        if (!CronDaemonRuns()) {
            SetLastError(ERROR_SERVICE_DEPENDENCY_FAIL);
            return FALSE;
        }
        // Taken before the read and held until the function returns, so the check for an existing
        // line and the write work on the same contents.
        const FileLock lock(CrontabLockPath());
        auto lines = ReadCrontab();
        if (!lines) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return FALSE;
        }
        for (const std::string& l : *lines) {
            if (IsOurLine(l)) {
                SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
                return FALSE;
            }
        }
        lines->push_back(ScheduleCronLine());
        if (!WriteCrontab(*lines)) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    try {
        // Tested before the handle, so an unsupported control gives ERROR_INVALID_PARAMETER even
        // with a bad handle.
        if (dwControl != SERVICE_CONTROL_STOP) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!ServiceWith(hService, SERVICE_STOP)) return FALSE;
        const FileLock lock(CrontabLockPath());
        auto lines = ReadCrontab();
        if (!lines) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return FALSE;
        }
        // Other lines keep their order, and every line with our marker is dropped, so repeated
        // ones go too.
        std::vector<std::string> kept;
        for (const std::string& l : *lines)
            if (!IsOurLine(l)) kept.push_back(l);
        // Equal sizes mean that no line was ours; the crontab is then left unwritten.
        if (kept.size() == lines->size()) {
            SetLastError(ERROR_SERVICE_NOT_ACTIVE);
            return FALSE;
        }
        if (!WriteCrontab(kept)) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return FALSE;
        }
        // The status is optional here, unlike in QueryServiceStatus.
        if (lpServiceStatus) FillStatus(lpServiceStatus, SERVICE_STOPPED);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig, DWORD cbBufSize,
                         LPDWORD pcbBytesNeeded) {
    try {
        if (!ServiceWith(hService, SERVICE_QUERY_CONFIG)) return FALSE;
        if (!pcbBytesNeeded) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        char user[256] = {};
        DWORD userSize = sizeof user;
        if (!GetUserNameA(user, &userSize)) return FALSE;
        const std::string binary = VykschedProgram().string(), start = std::string(".\\") + user,
                          display = "Task Scheduler";
        // The 5 is for the terminating nulls of the five strings, two of which are empty. With
        // /opt/x/bin/vyksched (19), .\ann (5) and the display name (14), the texts take 38 + 5 =
        // 43 bytes after the structure.
        const DWORD needed = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGA) + binary.size() + start.size() +
                                                display.size() + 5);
        *pcbBytesNeeded = needed;
        // The size has already been stored, so a caller can pass a null buffer first to learn how
        // much to allocate.
        if (!lpServiceConfig || cbBufSize < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // The texts are packed right behind the structure in the caller's buffer. The pointers in
        // the structure lead into that buffer, so they last as long as it does and need no freeing
        // of their own.
        char* text = reinterpret_cast<char*>(lpServiceConfig + 1);
        auto put = [&](const std::string& s) {
            char* at = text;
            std::memcpy(text, s.c_str(), s.size() + 1);
            text += s.size() + 1;
            return at;
        };
        lpServiceConfig->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        lpServiceConfig->dwStartType = 3;
        lpServiceConfig->dwErrorControl = 1;
        lpServiceConfig->lpBinaryPathName = put(binary);
        lpServiceConfig->lpLoadOrderGroup = put("");
        lpServiceConfig->dwTagId = 0;
        lpServiceConfig->lpDependencies = put("");
        lpServiceConfig->lpServiceStartName = put(start);
        lpServiceConfig->lpDisplayName = put(display);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
