// The desktop program's protocol, client side (see DesktopClient.h).
#include "addins/common/DesktopClient.h"

#include "addins/common/RegistryKey.h"

#include "platform/forms/Timer.h"
#include "platform/forms/winproc.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace addins {
namespace {

// The clients whose dialogs are up, by dialog window: the window procedure is a plain function.
struct Subclass {
    DesktopClient* client;
    WNDPROC previous;
};
// The map is never deleted, so it stays usable even while other static objects are destroyed at
// exit.
std::map<HWND, Subclass>& Subclassed() {
    static auto* map = new std::map<HWND, Subclass>;
    return *map;
}

LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Subclassed().find(hwnd);
    if (it == Subclassed().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Message() is 0 when the registration failed; without the second test every message numbered
    // 0 would then be taken for a client message.
    if (msg == it->second.client->Message() && msg != 0) return it->second.client->OnClientMessage(wParam, lParam);
    return CallWindowProcA(it->second.previous, hwnd, msg, wParam, lParam);
}

std::uint32_t OwnerOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// With folder "C:/Vyk/" and window number 0x1A2B the line is "C:/Vyk/vykwin.exe /Client:00001A2B".
// An empty folder leaves the bare program name, which CreateProcessA looks up on the search path.
std::string StartCommand(const std::string& folder, HWND dialog) {
    char line[1024];
    std::snprintf(line, sizeof line, kStartCommandFormat, "", folder.c_str(),
                  static_cast<unsigned long>(vyk::windows::HandleToNumber(dialog)));
    return line;
}

// The desktop program's folder as its installation recorded it, with the final separator; empty
// when not recorded.
std::string InstalledFolder() {
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vykwin.exe", 0,
                      KEY_READ, key.Out()) != ERROR_SUCCESS)
        return {};
    char path[1024] = {};
    DWORD type = 0;
    // One byte less than the zeroed buffer, so the path stays terminated even when the stored
    // value has no NUL.
    DWORD size = sizeof path - 1;
    if (RegQueryValueExA(key.Get(), "Path", nullptr, &type, reinterpret_cast<LPBYTE>(path), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // The returned size may count the NUL, so the text ends at the first NUL, or at size when
    // there is none.
    std::string folder(path, strnlen(path, size));
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

} // namespace

class DesktopClient::Pump : public forms::Form {
public:
    Pump() : forms::Form("DesktopClientPump"), timer_(*this, "Serve") {
        timer_.OnTimer = [] { vyk::windows::ServeSentMessages(); };
        Load();
        timer_.SetInterval(5);
    }
private:
    forms::Timer timer_;
};

UINT ClientMessage() { return RegisterWindowMessageA(kClientMessageName); }

std::string BlockName(std::uint32_t key) {
    char name[64];
    std::snprintf(name, sizeof name, kBlockNameFormat, static_cast<unsigned>(key));
    return name;
}

// Opens and views the block, copies the text out and releases both again; the copy has to come
// before the unmapping. On failure text keeps its old value and only fault is set.
bool ReadBlockText(std::uint32_t key, std::string& text, ClientFault& fault) {
    HANDLE block = OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(key).c_str());
    if (!block) {
        fault = ClientFault::BlockNotOpened;
        return false;
    }
    const void* view = MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(block);
        fault = ClientFault::BlockNotViewed;
        return false;
    }
    const char* start = static_cast<const char*>(view);
    text.assign(start, strnlen(start, vyk::mapping::ViewSize(view)));
    UnmapViewOfFile(view);
    CloseHandle(block);
    return true;
}

DesktopClient::DesktopClient(DesktopClientDialog& dialog, forms::Form& dialogForm, DesktopClientOptions options)
    : dialog_(dialog), form_(dialogForm), options_(std::move(options)), message_(ClientMessage()) {
    window_ = form_.hWnd();
    auto previous = reinterpret_cast<WNDPROC>(SetWindowLongA(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc)));
    // The previous procedure is known only once the new one is set, so the entry follows the call.
    // Until it exists, DialogProc hands messages to DefWindowProcA.
    Subclassed()[window_] = Subclass{this, previous};
    vyk::windows::AnswerSentMessages(window_, true);
    // Every sender waits for the dialog's answer: serve them often.
    pump_ = std::make_unique<Pump>();
}

DesktopClient::~DesktopClient() {
    // Stops the timer first, so it serves no sent message while the window procedure is being put
    // back.
    pump_.reset();
    vyk::windows::AnswerSentMessages(window_, false);
    auto it = Subclassed().find(window_);
    if (it != Subclassed().end()) {
        SetWindowLongA(window_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
        Subclassed().erase(it);
    }
}

// EnumWindows calls this for each top-level window until it returns FALSE. A desktop window that
// refuses the attach returns TRUE, so the next one is tried.
BOOL DesktopClient::FindDesktopProc(HWND hwnd, LPARAM lParam) {
    auto* self = reinterpret_cast<DesktopClient*>(lParam);
    // The class name looked for has 14 characters and fits with its NUL. A longer name is cut to
    // 15 characters and so still differs.
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (std::strcmp(className, kDesktopWindowClass) != 0) return TRUE;
    return self->TryAttach(hwnd) ? FALSE : TRUE;
}

// Sends the attach request and takes a nonzero answer as acceptance. True does not always mean
// attached: when the request ended during the send, attached_ stays null, so callers must test
// open_ or attached_ afterwards.
bool DesktopClient::TryAttach(HWND desktop) {
    // While this send waits for its answer the program may already send its next messages: they
    // come from the window being attached.
    attachingPid_ = OwnerOf(desktop);
    const LRESULT answer = SendMessageA(desktop, message_, kCodeAttach,
                                        static_cast<LPARAM>(vyk::windows::HandleToNumber(window_)));
    // From here FromPeer and FromAttached judge senders by the attached or started process again.
    attachingPid_ = 0;
    if (answer == 0) return false;
    if (!open_) return true; // the request ended during the send
    attached_ = desktop;
    attachedPid_ = OwnerOf(desktop);
    return true;
}

// Hands the client's name over in a named block, then shows the waiting text whether or not that
// worked. The block must stay open until the send returns, because its name goes away with the
// last handle.
void DesktopClient::AfterAttach() {
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(options_.blockSize), BlockName(options_.moduleKey).c_str());
    // GetLastError has to be read straight after the creation. A block that already existed under
    // this name is neither written nor announced.
    if (block && GetLastError() != ERROR_ALREADY_EXISTS) {
        if (void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0)) {
            // Keeps one byte for the NUL: with blockSize 65 a name of 70 characters is cut to 64.
            const size_t n = std::min(options_.clientName.size(), options_.blockSize - 1);
            std::memcpy(view, options_.clientName.data(), n);
            static_cast<char*>(view)[n] = '\0';
            UnmapViewOfFile(view);
            SendMessageA(attached_, message_, kCodeClientName, static_cast<LPARAM>(options_.moduleKey));
        }
    }
    if (block) CloseHandle(block);
    dialog_.ShowWaiting();
}

// Tries the add-in's own folder, then the installed one, then the search path through an empty
// folder. The first process that starts ends the search; otherwise one fault is recorded for the
// last error.
bool DesktopClient::StartDesktop() {
    std::vector<std::string> folders{options_.ownFolder};
    // Before the search path (whose current folder is the spreadsheet's): where the program was installed.
    if (std::string installed = InstalledFolder(); !installed.empty()) folders.push_back(installed);
    folders.emplace_back();
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (const std::string& folder : folders) {
        std::string line = StartCommand(folder, window_);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            startedPid_ = pi.dwProcessId;
            // Only the process id is kept, to recognise the program's messages; closing the
            // handles does not stop the process.
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            return true;
        }
        error = GetLastError();
        // Only a missing file or folder leads on to the next folder. If the own folder gives
        // ERROR_PATH_NOT_FOUND and the installed one ERROR_NOT_ENOUGH_MEMORY, the search stops
        // there and StartNoMemory is recorded.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) break;
    }
    dialog_.RecordFault(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ClientFault::StartNotFound
                        : error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ClientFault::StartNoMemory
                                                                                        : ClientFault::StartFailed);
    return false;
}

void DesktopClient::Connect() {
    if (!open_) return;
    EnumWindows(&FindDesktopProc, reinterpret_cast<LPARAM>(this));
    // Messages are handled while an attach send waits, so the request may have ended during the
    // enumeration. Without this test an ended request would go on to start the program.
    if (!open_) return;
    if (attached_) {
        AfterAttach();
        return;
    }
    dialog_.ShowStarting();
    // After a successful start the request stays open, and the attach follows when the program
    // sends kCodeReady.
    if (!StartDesktop()) End(false);
}

// Does not call EndConnection, since the dialog ends itself with its own result. A program started
// but not yet attached is sent nothing; its later ready message finds open_ false and gets 0.
void DesktopClient::Cancel() {
    if (attached_) SendMessageA(attached_, message_, kCodeCancel, 0);
    attached_ = nullptr;
    open_ = false;
}

void DesktopClient::End(bool done) {
    // Closed before the dialog is told, so a message arriving during EndConnection is ignored.
    open_ = false;
    dialog_.EndConnection(done);
}

// The narrowest known peer wins. With process 500 started and an attach to 700 under way, only 700
// passes; once 700 is attached, 500 is still refused.
bool DesktopClient::FromPeer(std::uint32_t sender) const {
    if (attachingPid_ != 0) return sender == attachingPid_;
    if (attached_) return sender == attachedPid_;
    return startedPid_ != 0 && sender == startedPid_;
}

// Unlike FromPeer, having been started is not enough: status and done count only from a process
// being attached or already attached.
bool DesktopClient::FromAttached(std::uint32_t sender) const {
    if (attachingPid_ != 0) return sender == attachingPid_;
    return attached_ && sender == attachedPid_;
}

LRESULT DesktopClient::OnClientMessage(WPARAM code, LPARAM value) {
    if (!open_) return 0;
    const std::uint32_t sender = vyk::windows::SendingProcessId();
    switch (code) {
    case kCodeReady: {
        if (attached_ || startedPid_ == 0 || sender != startedPid_) return 0;
        // The program is waiting for this answer, and TryAttach sends back to it. Replying first
        // keeps the two from waiting on each other.
        ReplyMessage(0);
        HWND ready = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(value));
        // The window number comes from the message, so the window must belong to the sending
        // process before it is attached.
        if (OwnerOf(ready) == sender && TryAttach(ready)) {
            if (open_) AfterAttach();
        } else {
            dialog_.RecordFault(ClientFault::NotAccepted);
            End(false);
        }
        return 0;
    }
    case kCodeFailed:
        if (!FromPeer(sender)) return 0;
        ReplyMessage(0);
        dialog_.RecordFault(ClientFault::RequestFailed);
        End(false);
        return 0;
    case kCodeCancel:
        if (!FromPeer(sender)) return 0;
        ReplyMessage(0);
        // Forgotten first, so that a later Cancel sends nothing to a program that has itself
        // cancelled.
        attached_ = nullptr;
        End(false);
        return 0;
    case kCodeDone: {
        if (!FromAttached(sender)) return 0;
        std::string path;
        ClientFault fault{};
        // Read before ReplyMessage, while the sender still waits and has had no answer on which to
        // release the block.
        if (!ReadBlockText(static_cast<std::uint32_t>(value), path, fault)) {
            dialog_.RecordFault(fault);
        } else if (options_.maxPathLength != 0 && path.size() > options_.maxPathLength) {
            // A cut path would name some other file.
            dialog_.RecordFault(ClientFault::BlockNotViewed);
        } else {
            transferPath_ = path;
        }
        ReplyMessage(0);
        attached_ = nullptr;
        // A path that could not be taken leaves transferPath_ empty but still ends with done set;
        // the recorded fault then lets the dialog choose its result.
        End(true);
        return 0;
    }
    case kCodeStatus: {
        if (!FromAttached(sender)) return 0;
        std::string text;
        ClientFault fault{};
        const bool read = ReadBlockText(static_cast<std::uint32_t>(value), text, fault);
        ReplyMessage(0);
        // A status that cannot be read is dropped without a fault, and the request goes on.
        if (read) dialog_.ShowStatus(text);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace addins
