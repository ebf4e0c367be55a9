// The cancel server's window state and its button (see cancel_window.h).
#include "platform/cancelserver/cancel_window.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win32/window.h"

namespace vyk::cancelserver {
namespace {

// Keeps the state of each cancel window, plus a process-wide list through which PressCancelButton
// finds them. An object is listed from constructor to destructor, while its handle has a shorter
// life: Handle makes it on demand, Finish destroys it, and a later show makes a new one. A press
// by message and one by PressCancelButton both end in Press, which runs the stored callback.
constexpr WPARAM kIdCancel = 2;

// The mutex guards the list alone, not the windows in it, and the pointers do not own them.
struct Live {
    std::mutex mutex;
    std::vector<CancelWindow*> windows;
};

Live& Windows() {
    static Live* live = new Live;  // objects may outlive static destruction order
    return *live;
}

} // namespace

CancelWindow::CancelWindow() {
    Live& l = Windows();
    std::lock_guard lock(l.mutex);
    l.windows.push_back(this);
}

CancelWindow::~CancelWindow() {
    // The handle's message handler captured `this`, so the handle has to go before the object
    // does.
    Finish();
    Live& l = Windows();
    std::lock_guard lock(l.mutex);
    l.windows.erase(std::remove(l.windows.begin(), l.windows.end(), this), l.windows.end());
}

HWND CancelWindow::Handle() {
    if (!handle_) {
        handle_ = vyk::windows::CreateHandle("BvCancelWindow", title_);
        if (handle_) {
            vyk::windows::SetMessageHandler(handle_, [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                // The command id is the low word of wParam; the mask drops the notification code,
                // so 0x00010002 still counts as 2.
                if (message == WM_COMMAND && (wParam & 0xFFFF) == kIdCancel) Press();
                return 0;
            });
            if (showing_) vyk::windows::SetVisible(handle_, true);
        }
    }
    return handle_;
}

void CancelWindow::SetTitle(const std::string& title) {
    title_ = title;
    if (handle_) vyk::windows::SetTitle(handle_, title_);
}

void CancelWindow::SetVisible(bool visible) {
    // Set before Handle() is called, because Handle() reads it when it has to make the window.
    showing_ = visible;
    if (Handle()) vyk::windows::SetVisible(handle_, visible);
}

void CancelWindow::ShowCancel(bool show, const std::string& text, const Placement& where) {
    progressMode_ = false;
    if (!show) {
        SetVisible(false);
        return;
    }
    if (!text.empty()) text_ = text;
    // One non-zero field replaces the whole placement: 0, 0, 120, 0 also sets width, height and
    // top to 0.
    if (where.width || where.height || where.left || where.top) where_ = where;
    SetVisible(true);
}

void CancelWindow::ShowProgress(bool show, const Placement& where) {
    progressMode_ = show;
    if (show && (where.width || where.height || where.left || where.top)) where_ = where;
    SetVisible(show);
}

void CancelWindow::Finish() {
    showing_ = false;
    progressMode_ = false;
    if (handle_) {
        vyk::windows::DestroyHandle(handle_);
        handle_ = nullptr;
    }
}

void CancelWindow::Press() {
    if (onPress_) onPress_();
}

int PressCancelButton() {
    // Presses run from a copy with the lock released, since a callback may create or destroy
    // windows and both take the same non-recursive mutex.
    std::vector<CancelWindow*> showing;
    {
        Live& l = Windows();
        std::lock_guard lock(l.mutex);
        for (CancelWindow* w : l.windows)
            if (w->Showing()) showing.push_back(w);
    }
    int pressed = 0;
    for (CancelWindow* w : showing) {
        {
            // A press may end another window's object; press only those still alive.
            Live& l = Windows();
            std::lock_guard lock(l.mutex);
            if (std::find(l.windows.begin(), l.windows.end(), w) == l.windows.end()) continue;
        }
        w->Press();
        ++pressed;
    }
    return pressed;
}

} // namespace vyk::cancelserver
