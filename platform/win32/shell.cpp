// ShellExecuteA: opening a file, folder or program by the association registered in the registry store.
//
// Stands in for the shell's "open" of documents. The association is read from HKEY_CLASSES_ROOT of the
// machine folder's registry store at each call; the command it names starts as a child process that is
// not waited for, except the desktop's opener, which gets a few seconds to say it found no viewer. A vyk::shell::Recorder (one per process) turns every call into a record instead.
// Never throws; safe across threads.
#include "platform/win32/shell.h"
#include "platform/win32/file.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vyk::shell {

struct RecorderAccess {
    static void Add(Recorder& r, ShellCall call) {
        std::lock_guard lock(r.mutex_);
        r.calls_.push_back(std::move(call));
    }
};

namespace {

std::atomic<Recorder*> gRecorder{nullptr};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A key's default value as text ("" when missing), cut at its first NUL.
std::string DefaultValue(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    std::string out;
    DWORD size = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::string buf(size, '\0');
        if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &size) ==
            ERROR_SUCCESS) {
            buf.resize(size);
            out = buf.substr(0, buf.find('\0'));
        }
    }
    RegCloseKey(key);
    return out;
}

// The command of one class's verb; an empty verb takes the class's default verb, else "open".
std::string VerbCommand(const std::string& progId, const std::string& verb) {
    std::string v = verb;
    if (v.empty()) {
        v = DefaultValue(HKEY_CLASSES_ROOT, progId + "\\shell");
        if (v.empty())
            v = "open";
    }
    return DefaultValue(HKEY_CLASSES_ROOT, progId + "\\shell\\" + v + "\\command");
}

// Fills %1 and %L (the file) and %* (the parameters); a command without %1 gets the file appended.
// The file always stays one argument: where %1 stands outside quotes it is quoted as needed (a name
// never holds a quote; ResolveCommand refuses one that does).
std::string Substitute(const std::string& command, const std::string& file, const std::string& parameters) {
    std::string out;
    bool usedFile = false;
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (c == '"')
            quoted = !quoted;
        if (c == '%' && i + 1 < command.size()) {
            char d = command[i + 1];
            if (d == '1' || d == 'l' || d == 'L') {
                out += quoted ? file : vyk::cmdline::Quote(file);
                usedFile = true;
                ++i;
                continue;
            }
            if (d == '*') {
                out += parameters;
                ++i;
                continue;
            }
            if (d == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (d >= '2' && d <= '9') {
                ++i;
                continue;
            }
        }
        out += c;
    }
    if (!usedFile) {
        out += ' ';
        out += vyk::cmdline::Quote(file);
    }
    return out;
}

bool IsProgramFile(const std::string& native, const struct stat& st) {
    std::string ext = Lower(vyk::path::Extension(native));
    if (ext == ".exe" || ext == ".com" || ext == ".bat" || ext == ".cmd")
        return true;
    return S_ISREG(st.st_mode) && ext.empty() && ::access(native.c_str(), X_OK) == 0;
}

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// On a desktop session the desktop's own opener, found on PATH; "" elsewhere (no display to show
// a file on, or no opener installed).
std::string DesktopOpener() {
    if (EnvSet("VYK_HEADLESS") || (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))) return "";
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string dir = dirs.substr(from, to - from);
        if (!dir.empty()) {
            const std::string candidate = dir + "/xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        from = to + 1;
    }
    return "";
}

// What opens a document or folder the machine folder associates nothing with: the desktop's
// opener for the "open" verb, else nothing.
std::string Unassociated(const std::string& verb, const std::string& native) {
    if (!verb.empty() && Lower(verb) != "open") return "";
    const std::string opener = DesktopOpener();
    return opener.empty() ? "" : vyk::cmdline::Build({opener, native});
}

// How long the desktop's opener gets to say that it found no viewer. It ends at once on a desktop
// (it hands the file to the desktop's own launcher) or when nothing can show the file; without a
// desktop environment it runs the viewer itself and lasts as long as that, which counts as shown.
constexpr DWORD kOpenerVerdictMs = 3000;

// Whether the command hands the file to the desktop's opener.
bool ByDesktopOpener(const std::string& command) {
    const std::string opener = DesktopOpener();
    return !opener.empty() && command.rfind(vyk::cmdline::Build({opener}) + " ", 0) == 0;
}

} // namespace

Recorder::Recorder(long result) : result_(result) { gRecorder.store(this); }

Recorder::~Recorder() {
    Recorder* self = this;
    gRecorder.compare_exchange_strong(self, nullptr);
}

void Recorder::SetResult(long result) {
    std::lock_guard lock(mutex_);
    result_ = result;
}

long Recorder::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

std::vector<ShellCall> Recorder::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::string ResolveCommand(const std::string& verb, const std::string& file, const std::string& parameters) {
    std::string native = vyk::path::ToNative(file);
    if (native.find('"') != std::string::npos)
        return ""; // no Windows name holds a quote, and it could split the command line
    struct stat st;
    const bool exists = ::stat(native.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        for (const char* cls : {"Folder", "Directory"}) {
            std::string cmd = VerbCommand(cls, verb);
            if (!cmd.empty())
                return Substitute(cmd, native, parameters);
        }
        return Unassociated(verb, native);
    }
    if (exists && (verb.empty() || Lower(verb) == "open") && IsProgramFile(native, st)) {
        std::string line = vyk::cmdline::Build({native});
        if (!parameters.empty())
            line += " " + parameters;
        return line;
    }
    std::string ext = vyk::path::Extension(native);
    if (ext.empty())
        return exists ? Unassociated(verb, native) : "";
    std::string progId = DefaultValue(HKEY_CLASSES_ROOT, ext);
    std::string cmd = progId.empty() ? "" : VerbCommand(progId, verb);
    if (cmd.empty()) // a verb registered directly under the extension's key
        cmd = VerbCommand(ext, verb);
    return cmd.empty() ? Unassociated(verb, native) : Substitute(cmd, native, parameters);
}

} // namespace vyk::shell

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd) {
    auto result = [](long code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); };
    try {
        if (!lpFile || !*lpFile) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return result(SE_ERR_FNF);
        }
        if (std::strchr(lpFile, '"')) {
            SetLastError(ERROR_INVALID_NAME);
            return result(SE_ERR_FNF);
        }
        std::string verb = lpOperation ? lpOperation : "";
        std::string parameters = lpParameters ? lpParameters : "";
        std::string command = vyk::shell::ResolveCommand(verb, lpFile, parameters);
        if (vyk::shell::Recorder* r = vyk::shell::gRecorder.load()) {
            vyk::shell::ShellCall call;
            call.operation = verb;
            call.file = lpFile;
            call.parameters = parameters;
            call.directory = lpDirectory ? lpDirectory : "";
            call.showCommand = nShowCmd;
            call.resolvedCommand = command;
            vyk::shell::RecorderAccess::Add(*r, std::move(call));
            return result(r->Result());
        }
        std::string native = vyk::path::ToNative(lpFile);
        struct stat st;
        if (::stat(native.c_str(), &st) != 0) {
            SetLastError(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
            return result(errno == ENOTDIR ? SE_ERR_PNF : SE_ERR_FNF);
        }
        if (command.empty()) {
            SetLastError(ERROR_NO_ASSOCIATION);
            return result(SE_ERR_NOASSOC);
        }
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(nShowCmd);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, lpDirectory, &si, &pi)) {
            DWORD e = GetLastError();
            return result(e == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : e == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED
                                                                                             : SE_ERR_ASSOCINCOMPLETE);
        }
        CloseHandle(pi.hThread);
        // Windows answers "no association" at once; the desktop's opener finds that out itself, and
        // its failure is the caller's to report, not only a line on the opener's standard error.
        DWORD openerStatus = 0;
        const bool noViewer = vyk::shell::ByDesktopOpener(command) &&
                              WaitForSingleObject(pi.hProcess, vyk::shell::kOpenerVerdictMs) == WAIT_OBJECT_0 &&
                              GetExitCodeProcess(pi.hProcess, &openerStatus) && openerStatus != 0;
        CloseHandle(pi.hProcess);
        if (noViewer) {
            SetLastError(ERROR_NO_ASSOCIATION);
            return result(SE_ERR_NOASSOC);
        }
        return result(42);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return result(SE_ERR_OOM);
    }
}
