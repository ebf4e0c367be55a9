// The client side of the desktop program's protocol, shared by both add-ins: finding or starting
// the desktop program, attaching by the registered window message, handing over the client's name
// in a named block, and following the program's messages until it names the transfer file.
//
// Runs on the add-in's user-interface thread while its connection dialog is up: the dialog's
// window answers messages sent from the desktop program's process (a timer on the dialog serves
// them). A message is taken only while the request is open, and only from the process it can come
// from: the ready message from the program this client started, the others from the attached
// desktop window's process (or, before attaching, from the started one). Anything else is
// answered 0 and otherwise ignored. Destroy the client after the dialog's modal run has returned,
// never from inside one of its callbacks.
#pragma once

#include "platform/forms/Form.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace addins {

inline constexpr char kDesktopWindowClass[] = "VykWin32 Class";
inline constexpr char kClientMessageName[] = "VykWin32 Client";
inline constexpr char kBlockNameFormat[] = "VykWin32 Client File Map %08X";
inline constexpr char kStartCommandFormat[] = "%s%svykwin.exe /Client:%08lX";

// wParam of the registered message.
enum ClientCode : WPARAM {
    kCodeReady = 1,
    kCodeFailed = 2,
    kCodeCancel = 3,
    kCodeAttach = 4,
    kCodeClientName = 5,
    kCodeDone = 6,
    kCodeStatus = 7,
};

// Failures the add-in records, each with its own message.
enum class ClientFault { NotAccepted, StartNotFound, StartNoMemory, StartFailed, RequestFailed, BlockNotOpened, BlockNotViewed };

// What the add-in's connection dialog does for the client.
class DesktopClientDialog {
public:
    virtual ~DesktopClientDialog() = default;
    virtual void ShowStarting() = 0;
    // Attached to a desktop window.
    virtual void ShowWaiting() = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void RecordFault(ClientFault fault) = 0;
    // The request is over: done when the desktop program named the transfer file (TransferPath).
    virtual void EndConnection(bool done) = 0;
};

// The registered message's number in the current machine folder (0 when it cannot be registered).
UINT ClientMessage();
// The named block's name for a key.
std::string BlockName(std::uint32_t key);
// Reads the NUL-terminated text at the start of the named block, never past the block's end.
// False with the fault when the block cannot be opened or viewed.
bool ReadBlockText(std::uint32_t key, std::string& text, ClientFault& fault);

struct DesktopClientOptions {
    std::string clientName;      // written to the block for code 5
    size_t blockSize = 65;       // size of that block
    std::uint32_t moduleKey = 0; // the add-in's key for its block
    std::string ownFolder;       // drive and folder of the add-in's module, with the final separator
    size_t maxPathLength = 0;    // longest transfer-file path taken (0: any)
};

class DesktopClient {
public:
    // dialogForm is the connection dialog's window, loaded; it must outlive the client.
    DesktopClient(DesktopClientDialog& dialog, forms::Form& dialogForm, DesktopClientOptions options);
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    // Finds the desktop program or starts it (the connect command the dialog posts to itself).
    void Connect();
    // The person cancelled: the attached program is told (code 3) and forgotten.
    void Cancel();
    // One registered message on the dialog's window.
    LRESULT OnClientMessage(WPARAM code, LPARAM value);

    const std::string& TransferPath() const { return transferPath_; }
    HWND Attached() const { return attached_; }
    UINT Message() const { return message_; }

private:
    bool TryAttach(HWND desktop);
    void AfterAttach();
    bool StartDesktop();
    void End(bool done);
    bool FromPeer(std::uint32_t sender) const;
    bool FromAttached(std::uint32_t sender) const;
    static BOOL FindDesktopProc(HWND hwnd, LPARAM lParam);

    DesktopClientDialog& dialog_;
    forms::Form& form_;
    DesktopClientOptions options_;
    UINT message_;
    HWND window_ = nullptr;
    HWND attached_ = nullptr;
    std::uint32_t attachedPid_ = 0;
    std::uint32_t attachingPid_ = 0; // while the attach request is being sent
    std::uint32_t startedPid_ = 0;
    bool open_ = true;
    std::string transferPath_;
    // A hidden window of the client's own whose timer serves the senders; it outlives the
    // dialog's window, which goes first when the dialog ends.
    class Pump;
    std::unique_ptr<Pump> pump_;
};

} // namespace addins
