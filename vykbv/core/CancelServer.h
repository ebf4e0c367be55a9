// The cancel server wrapper: one "BvCAN.BvCancel" object with its complete event connected, as a
// window keeps it (the main window in g.Mm, the progress window a second one of its own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/events.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class CancelServer {
public:
    // Called with the event's number when the person presses the window's button.
    using CompleteHandler = std::function<void(std::int32_t)>;

    CancelServer() = default;
    ~CancelServer() { Release(); }
    CancelServer(const CancelServer&) = delete;
    CancelServer& operator=(const CancelServer&) = delete;

    // Creates and sets up the object (CreateCancelServer with the owner) and connects complete.
    // False, holding nothing, when it cannot be created.
    bool Create(Globals& g, HWND owner, CompleteHandler onComplete);
    // Finish (errors ignored), disconnect and release.
    void Release();
    // What a window's unload does: Finish, release, and a new object owned by the main window.
    bool Renew(Globals& g, HWND mainWindow);

    const vyk::com::Object& Object() const { return object_; }
    bool IsNothing() const { return object_.IsNothing(); }

private:
    vyk::com::Object object_;
    vyk::com::Connection events_;
    CompleteHandler onComplete_;
};

// The main window's completion handler: the person cancelled. A spreadsheet export in progress is
// told to stop (CancelObject on the runner); outside an export hand-over every running request is
// cancelled. An Access export is not stopped: its component has no stop call.
void MainCancelServerComplete(Globals& g, std::int32_t number);

} // namespace vykbv
