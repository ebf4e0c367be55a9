// Processes: CreateProcessA over posix_spawn, process handles, exit codes, and the command-line rules.
//
// Stands in for the Windows process API. A process handle is an object in this process's handle
// table that reaps its child once (waitpid) and keeps the exit code; several threads may wait on it.
// Never throws. See process.h for the deliberate differences from Windows.
#include "platform/win32/process.h"
#include "platform/win32/file.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <new>
#include <spawn.h>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs, tracks them through handles and carries command lines from parent to
// child. CreateProcessA splits the line, finds the file, prepares the environment and standard
// streams, spawns the child and inserts a ProcessObject plus a ThreadObject that shares it. Waits,
// exit-code queries and termination go through ProcessObject::Reap under one mutex, because a
// child's status can be collected only once. OpenProcess makes a handle that carries just an id.
// The parent puts the line into the child's environment, where GetCommandLineA reads it back.
extern char** environ;

namespace vyk::cmdline {

// Walks the line once with a single index. The program name and the later arguments need separate
// loops because a backslash before a quote means something only in the latter. A blank line gives
// an empty list.
std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The program name: quotes group, backslashes are plain characters.
    while (i < n && blank(line[i]))
        ++i;
    if (i >= n)
        return args;
    {
        // Quotes are dropped wherever they stand, so "C:\My App\a.exe" x gives the name C:\My
        // App\a.exe, and its backslashes survive untouched.
        std::string name;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && blank(c))
                break;
            name += c;
            ++i;
        }
        args.push_back(std::move(name));
    }
    for (;;) {
        while (i < n && blank(line[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && blank(c))
                break;
            if (c == '\\') {
                // The run is counted whole because its meaning depends on what follows it. Three
                // backslashes and a quote give one backslash and a literal quote; two and a quote
                // give one backslash, and the quote then opens or closes a run.
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // an even count leaves the quote for the next turn, where it toggles
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Example: "a""b" becomes a"b. Outside a quoted run the same pair opens and closes
                // an empty run and adds nothing.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    // "" inside a quoted run is one literal quote, and the run goes on.
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, so x "" y yields three arguments, the middle one empty.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string Quote(std::string_view argument) {
    // An empty argument must be quoted, or Split would see only blanks and lose it. Backslashes
    // alone need no quoting, since they are special only before a quote.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    // Backslashes are held back until the next character is known, because only a run that ends at
    // a quote has to be doubled.
    size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // Doubled for the run itself, plus one to escape the quote: \" goes out as \\\" and
            // Split turns that back into one backslash and a quote.
            out.append(slashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string Build(const std::vector<std::string>& arguments) {
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            out += ' ';
        if (i == 0) {
            // The program name cannot escape a quote; it is quoted whole when it has blanks.
            const std::string& a = arguments[0];
            out += (a.empty() || a.find_first_of(" \t") != std::string::npos) ? "\"" + a + "\"" : a;
        } else {
            out += Quote(arguments[i]);
        }
    }
    return out;
}

} // namespace vyk::cmdline

namespace {

// Owns the duty to reap one child. The child's pid stays reserved by the system until it is
// reaped, so pid_ is a valid target only while done_ is false.
class ProcessObject : public vyk::kernel::Object {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid) {}
    ~ProcessObject() override {
        std::lock_guard lock(mutex_);
        if (!Reap(false)) {
            // Closed while the child runs: reap it when it ends, so it never stays a zombie.
            pid_t pid = pid_;
            // The thread takes the pid by value because this object is gone by the time the child
            // ends. It is detached so that closing a handle does not block on a running child.
            std::thread([pid] {
                int status;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }

    // Polls instead of blocking in waitpid, which would hold mutex_ and shut out other waiters and
    // Terminate. The child is checked before the deadline, so a timeout of 0 still notices one
    // that has ended, and the lock is free during each pause.
    DWORD Wait(DWORD milliseconds) override {
        vyk::kernel::Deadline deadline(milliseconds);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (Reap(false))
                    return WAIT_OBJECT_0;
            }
            if (deadline.Expired())
                return WAIT_TIMEOUT;
            deadline.Pause();
        }
    }

    // STILL_ACTIVE while it runs.
    DWORD ExitCode() {
        std::lock_guard lock(mutex_);
        return Reap(false) ? code_ : static_cast<DWORD>(STILL_ACTIVE);
    }

    // The lock is held from the check to the kill, so no other thread can reap the child in
    // between and leave pid_ naming an unrelated process.
    bool Terminate(UINT code) {
        std::lock_guard lock(mutex_);
        if (Reap(false))
            return true; // already ended: Windows reports success only while the process can be ended
        if (::kill(pid_, SIGKILL) != 0)
            return false;
        // Both fields must be set before the reap, which picks the exit code then and never
        // changes it afterwards. Blocking there means the code is ready when the call returns.
        forcedCode_ = code;
        forced_ = true;
        Reap(true);
        return true;
    }

    pid_t Pid() const { return pid_; }

private:
    // True once the child has ended (reaping it the first time). Caller holds mutex_.
    bool Reap(bool block) {
        // After the first success the pid may be given to another process, so waitpid must not be
        // called on it again; later calls answer from the stored code_.
        if (done_)
            return true;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        // With WNOHANG, 0 means the child exists but has not ended. A negative result counts as
        // ended, or waiters would poll for ever.
        if (r == 0)
            return false;
        done_ = true;
        if (r < 0)
            code_ = 0; // reaped elsewhere; the code is lost
        else if (forced_)
            code_ = forcedCode_;
        else if (WIFEXITED(status))
            code_ = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            code_ = 128u + static_cast<DWORD>(WTERMSIG(status));
        return true;
    }

    pid_t pid_;
    std::mutex mutex_;
    bool done_ = false;
    bool forced_ = false;
    UINT forcedCode_ = 0;
    // Meaningful only once done_ is true; ExitCode gives STILL_ACTIVE before that.
    DWORD code_ = 0;
};

// The primary thread's handle: waits like its process.
class ThreadObject : public vyk::kernel::Object {
public:
    explicit ThreadObject(std::shared_ptr<ProcessObject> p) : process_(std::move(p)) {}
    DWORD Wait(DWORD milliseconds) override { return process_->Wait(milliseconds); }

private:
    // Shared ownership keeps the process object, and so its exit status, available when the
    // process handle is closed before the thread handle.
    std::shared_ptr<ProcessObject> process_;
};

// The regular-file test is needed because folders usually carry the execute permission too and
// would pass access().
bool IsRunnable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The length check comes first because size() - 4 would wrap on a shorter name. The cast to
// unsigned char keeps tolower defined for bytes above 127.
bool EndsWithExe(const std::string& s) {
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

// The file to run, or "" when nothing fits.
std::string ResolveProgram(const std::string& given, const std::string& workDir) {
    std::string native = vyk::path::ToNative(given);
    // The name as given comes first, so a real tool.exe wins over tool. The shorter spelling is
    // tried only after the longer one has failed everywhere.
    std::vector<std::string> spellings = {native};
    if (EndsWithExe(native))
        spellings.push_back(native.substr(0, native.size() - 4));
    for (const auto& s : spellings) {
        if (s.find('/') != std::string::npos) {
            // A relative name with a folder is tried under the child's working folder, then under
            // this process's own. For tools/a and /w that is /w/tools/a, then tools/a. Such a name
            // is never looked up on PATH.
            std::string p = (s[0] != '/' && !workDir.empty()) ? vyk::path::Join(workDir, s) : s;
            if (IsRunnable(p))
                return p;
            if (IsRunnable(s))
                return s;
            continue;
        }
        // Windows looks in the current folder before the path.
        if (IsRunnable(s))
            return "./" + s;
        const char* pathEnv = std::getenv("PATH");
        std::string dirs = pathEnv ? pathEnv : "/usr/bin:/bin";
        size_t start = 0;
        // The bound is inclusive so that the last entry is followed by one clean exit: for "/a:/b"
        // start goes 0, 3, 6, and 6 is past the size of 5. Empty entries are skipped.
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            if (!dir.empty()) {
                std::string p = vyk::path::Join(dir, s);
                if (IsRunnable(p))
                    return p;
            }
            start = end + 1;
        }
    }
    return "";
}

// Returns copies in both cases, because the caller goes on to change variables for the child
// alone. In a given block each step skips one string and its NUL, and the empty string ends the
// walk.
std::vector<std::string> BuildEnvironment(LPVOID lpEnvironment) {
    std::vector<std::string> env;
    if (lpEnvironment) {
        for (const char* p = static_cast<const char*>(lpEnvironment); *p; p += std::strlen(p) + 1)
            env.emplace_back(p);
    } else {
        for (char** e = environ; e && *e; ++e)
            env.emplace_back(*e);
    }
    return env;
}

void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    // The "=" is part of the comparison, so setting VYK_COMMAND_LINE cannot overwrite
    // VYK_COMMAND_LINE_PARENT, which begins with the same letters.
    std::string prefix = name + "=";
    for (auto& e : env) {
        if (e.compare(0, prefix.size(), prefix) == 0) {
            e = prefix + value;
            return;
        }
    }
    env.push_back(prefix + value);
}

} // namespace

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL bInheritHandles, DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    try {
        if (!lpProcessInformation || !lpStartupInfo || (!lpApplicationName && !lpCommandLine)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string line = lpCommandLine ? lpCommandLine : "";
        std::vector<std::string> args = vyk::cmdline::Split(line);
        std::string program;
        // With an application name, that name picks the file while the command line still supplies
        // the arguments, including argv[0]. With no usable line, one is built from the name so
        // that the child always has an argv[0].
        if (lpApplicationName) {
            program = lpApplicationName;
            if (args.empty()) {
                args.push_back(program);
                line = vyk::cmdline::Build(args);
            }
        } else {
            if (args.empty()) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return FALSE;
            }
            program = args[0];
        }
        std::string workDir = lpCurrentDirectory ? vyk::path::ToNative(lpCurrentDirectory) : "";
        // Checked here so that a bad folder gets its own error; a failed chdir in the child would
        // come back as a plain spawn error.
        if (!workDir.empty()) {
            struct stat st;
            if (::stat(workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                SetLastError(ERROR_DIRECTORY);
                return FALSE;
            }
        }
        std::string file = ResolveProgram(program, workDir);
        if (file.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // The child changes folder before it runs the file, so a path relative to this process
        // would then point elsewhere. It is made absolute while the current folder is still the
        // right one.
        if (!workDir.empty() && file[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd))
                file = vyk::path::Join(cwd, file);
        }
        std::vector<std::string> env = BuildEnvironment(lpEnvironment);
        // Set on each start, replacing values this process may have got from its own parent. The
        // pid beside the line lets the child tell a line meant for it from an inherited one.
        SetVariable(env, "VYK_COMMAND_LINE", line);
        SetVariable(env, "VYK_COMMAND_LINE_PARENT", std::to_string(getpid()));
        if (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW)
            SetVariable(env, "VYK_SHOW_WINDOW", std::to_string(lpStartupInfo->wShowWindow));
        // These arrays point into the strings of args and env, so neither vector may change from
        // here until posix_spawn returns.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workDir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        if (bInheritHandles && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
            const HANDLE standard[] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput, lpStartupInfo->hStdError};
            for (int i = 0; i < 3; ++i) {
                // Without both flags the child simply keeps this process's standard streams. With
                // them, each slot is set: a handle that yields no descriptor gets the null device,
                // opened for reading on 0 and for writing on 1 and 2.
                const int fd = standard[i] ? vyk::kernel::FileDescriptorOf(standard[i]) : -1;
                if (fd >= 0)
                    posix_spawn_file_actions_adddup2(&actions, fd, i);
                else
                    posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
            }
        }
        pid_t pid = 0;
        // posix_spawn returns its error instead of setting errno, so rc is what gets translated.
        // The actions are destroyed before the check, which covers success and failure alike.
        int rc = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            SetLastError(rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : vyk::system::FromErrno(rc));
            return FALSE;
        }
        auto process = std::make_shared<ProcessObject>(pid);
        HANDLE hProcess = vyk::kernel::Insert(process);
        HANDLE hThread = hProcess ? vyk::kernel::Insert(std::make_shared<ThreadObject>(process)) : nullptr;
        // The caller gets both handles or neither: if the second insert fails, the first handle is
        // taken back and lpProcessInformation stays untouched.
        if (!hThread) {
            if (hProcess)
                vyk::kernel::Remove(hProcess);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        lpProcessInformation->hProcess = hProcess;
        lpProcessInformation->hThread = hThread;
        lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
        // On Linux a process's first thread has the process id as its thread id, so this matches
        // what GetCurrentThreadId returns in the child's main thread.
        lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    try {
        auto p = vyk::kernel::LookupAs<ProcessObject>(hProcess);
        if (!p || !lpExitCode) {
            // A bad handle is reported ahead of a null result pointer when both are wrong.
            SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
            return FALSE;
        }
        *lpExitCode = p->ExitCode();
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    try {
        auto p = vyk::kernel::LookupAs<ProcessObject>(hProcess);
        if (!p) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!p->Terminate(uExitCode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

namespace {

// A process opened for querying: only its id, never waited for or reaped.
class OpenedProcess : public vyk::kernel::Object {
public:
    explicit OpenedProcess(pid_t pid) : pid_(pid) {}
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_;
};

// Accepts handles from CreateProcessA and from OpenProcess. 0 can stand for "neither" because
// OpenProcess refuses ids of 0 and below.
pid_t PidOf(HANDLE h) {
    if (auto p = vyk::kernel::LookupAs<ProcessObject>(h)) return p->Pid();
    if (auto p = vyk::kernel::LookupAs<OpenedProcess>(h)) return p->Pid();
    return 0;
}

} // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    try {
        const pid_t pid = static_cast<pid_t>(dwProcessId);
        // Signal 0 only tests that the process exists. A permission error still proves that it
        // does, so just ESRCH counts as absent. Ids of 0 and below are refused first, since kill
        // would take them as process groups: 0xFFFFFFFF would become -1.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return vyk::kernel::Insert(std::make_shared<OpenedProcess>(pid));
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
}

BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD, LPSTR lpExeName, LPDWORD lpdwSize) {
    try {
        const pid_t pid = PidOf(hProcess);
        if (pid == 0 || lpdwSize == nullptr || lpExeName == nullptr) {
            SetLastError(pid == 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        char buffer[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        // readlink cuts a long path silently and adds no NUL, so a completely filled buffer may be
        // incomplete and is refused.
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The extra 1 is room for the NUL: a path of 10 characters needs a buffer of 11, and
        // *lpdwSize then becomes 10.
        if (static_cast<DWORD>(n) + 1 > *lpdwSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(lpExeName, buffer, static_cast<std::size_t>(n));
        lpExeName[n] = '\0';
        *lpdwSize = static_cast<DWORD>(n);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
}

DWORD GetProcessId(HANDLE Process) {
    const pid_t pid = PidOf(Process);
    if (pid == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(pid);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

LPSTR GetCommandLineA() {
    static std::once_flag once;
    // Allocated once and never freed, so the returned pointer stays valid until the process ends,
    // even while static objects are destroyed. Callers share this one writable buffer.
    static std::string* line = nullptr;
    std::call_once(once, [] {
        line = new std::string;
        const char* given = std::getenv("VYK_COMMAND_LINE");
        const char* parent = std::getenv("VYK_COMMAND_LINE_PARENT");
        // Trust the variable only when this process's own parent set it, not an ancestor's.
        if (given && parent && std::to_string(::getppid()) == parent) {
            *line = given;
            return;
        }
        // The kernel separates the arguments here with NULs, so reading up to each NUL keeps empty
        // ones, and Build then writes those as "".
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        *line = vyk::cmdline::Build(args);
    });
    return line->data();
}

// The system passes on only the low 8 bits of the code, so a parent that waits for 256 sees 0.
void ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode)); }
