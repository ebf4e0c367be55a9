// A child window that draws itself: a window of a registered class whose own window procedure
// paints on its surface (platform/gdi). The renderer shows what the window drew and hands it what a
// person does over it as the window's messages; the window's owner (the class framework) says how
// it is painted and where its messages go.
//
// Not thread-safe: user-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/Control.h"

namespace forms {

class DrawnWindow : public Control {
public:
    DrawnWindow(Form& owner, std::string name, HWND window) : Control(owner, std::move(name)), window_(window) {}
    const char* TypeName() const override { return "DrawnWindow"; }

    // The window whose surface is shown.
    HWND Window() const { return window_; }

    // A scroll bar of the window as its procedure set it: shown when its style asks for one.
    struct ScrollBar {
        bool shown = false;
        int min = 0, max = 0, page = 0, pos = 0;
    };
    // The window's vertical or horizontal bar, and whether the vertical one stands at its left;
    // set by the window's owner.
    std::function<ScrollBar(bool vertical)> ScrollBarOf;
    std::function<bool()> ScrollBarOnLeft;

    // Brings the window's picture up to date (the paint it has pending); set by the window's owner.
    std::function<void()> OnUpdate;
    // A message for the window's procedure; set by the window's owner.
    std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> OnMessage;

    // What a person does over the window, as its message (points in its client pixels); ignored
    // while the window or its container is disabled or hidden.
    void UserMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Before the renderer shows the window: its pending paint is done.
    void Update();

protected:
    void DefaultKeyDown(int keyCode, int shift) override;

private:
    HWND window_;
};

} // namespace forms
