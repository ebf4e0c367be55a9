// A self-drawing child window as a control (see DrawnWindow.h).
#include "platform/forms/DrawnWindow.h"

namespace forms {

namespace {
constexpr UINT kKeyDown = 0x0100;  // WM_KEYDOWN
}

void DrawnWindow::UserMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || !OnMessage) return;
    RaiseEvent(OnMessage, message, wParam, lParam);
}

void DrawnWindow::Update() { RaiseEvent(OnUpdate); }

// A key the person pressed while the window had the focus goes to its procedure.
void DrawnWindow::DefaultKeyDown(int keyCode, int) { UserMessage(kKeyDown, static_cast<WPARAM>(keyCode), 0); }

} // namespace forms
