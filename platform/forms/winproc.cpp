// Window procedures of the forms (subclassing and the messages delivered through them), mouse
// capture, the window-update lock and queued key presses.
#include "platform/forms/winproc.h"

#include <cstdint>
#include <map>

#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/win32/system.h"

namespace {

// The map holds subclassed forms only. A form without an entry has FormProcedure, and the lookups
// below rely on that.
struct WindowingState {
    std::map<HWND, WNDPROC> procedures;
    HWND capture = nullptr;
    HWND locked = nullptr;
    HCURSOR cursor = nullptr;
};

WindowingState& W() {
    static WindowingState* s = new WindowingState(); // lives as long as the process
    return *s;
}

// Null is turned away first because a form without a window reports a null handle and would match
// it.
bool IsFormWindow(HWND hWnd) {
    if (!hWnd) return false;
    for (forms::Form* f : forms::MessageLoop::Get().Forms())
        if (f->hWndIfLoaded() == hWnd) return true;
    return false;
}

// What every form's window procedure is before it is subclassed.
LRESULT FormProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

} // namespace

LONG_PTR SetWindowLongA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (nIndex != GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsFormWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto& procs = W().procedures;
    auto it = procs.find(hWnd);
    // The first subclassing returns FormProcedure, so a caller can chain to it with
    // CallWindowProcA and later put it back like any other procedure.
    WNDPROC previous = it == procs.end() ? &FormProcedure : it->second;
    WNDPROC next = reinterpret_cast<WNDPROC>(dwNewLong);
    // Putting the default procedure back, or passing 0, ends the subclassing by removing the
    // entry.
    if (next == &FormProcedure || next == nullptr) procs.erase(hWnd);
    else procs[hWnd] = next;
    return reinterpret_cast<LONG_PTR>(previous);
}

LONG_PTR GetWindowLongA(HWND hWnd, int nIndex) {
    if (nIndex != GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsFormWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto it = W().procedures.find(hWnd);
    return reinterpret_cast<LONG_PTR>(it == W().procedures.end() ? &FormProcedure : it->second);
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

namespace {
bool SystemCursor(std::uintptr_t id) { return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651); }
} // namespace

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // The name is a resource number carried in a pointer, so it is compared as a number and not
    // read as text.
    const auto id = reinterpret_cast<std::uintptr_t>(lpCursorName);
    if (hInstance != nullptr || !SystemCursor(id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The handle is the resource number itself, which lets CursorShown turn a handle back into a
    // number.
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR hCursor) {
    HCURSOR previous = W().cursor;
    W().cursor = hCursor;
    return previous;
}

HCURSOR GetCursor() { return W().cursor; }

namespace forms {

int CursorShown(Form& form) {
    // The Visual Basic mouse pointers the window shows of itself.
    auto ofPointer = [](int pointer) {
        switch (pointer) {
        case vbHourglass: return 32514;
        case 3: return 32513;   // I-beam
        case 2: return 32515;   // cross
        case 12: return 32648;  // no drop
        case 14: return 32651;  // arrow and question mark
        default: return 32512;
        }
    };
    HWND hwnd = form.hWndIfLoaded();
    if (hwnd == nullptr) return ofPointer(form.MousePointer());
    // The cursor is cleared before the question, so a non-null value afterwards must have been set
    // while the procedure ran. The earlier cursor is then put back, and asking leaves no trace.
    HCURSOR before = SetCursor(nullptr);
    // The low word is the hit code and the high word the mouse message, which together make
    // 0x02000001.
    SendToFormProcedure(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), HTCLIENT | (static_cast<LPARAM>(0x0200) << 16));
    HCURSOR set = SetCursor(before);
    const auto id = reinterpret_cast<std::uintptr_t>(set);
    // A handle outside the system cursor numbers counts as no answer, and the form's MousePointer
    // decides.
    return set != nullptr && SystemCursor(id) ? static_cast<int>(id) : ofPointer(form.MousePointer());
}

} // namespace forms

HWND SetCapture(HWND hWnd) {
    HWND previous = W().capture;
    W().capture = hWnd;
    return previous;
}

BOOL ReleaseCapture() {
    W().capture = nullptr;
    return TRUE;
}

HWND GetCapture() { return W().capture; }

BOOL LockWindowUpdate(HWND hWndLock) {
    auto& s = W();
    if (!hWndLock) {
        s.locked = nullptr;
        return TRUE;
    }
    // Locking the same window again succeeds, but locks are not counted: one call with null
    // releases it.
    if (s.locked && s.locked != hWndLock) return FALSE;
    s.locked = hWndLock;
    return TRUE;
}

void keybd_event(BYTE bVk, BYTE, DWORD dwFlags, ULONG_PTR) {
    bool up = (dwFlags & KEYEVENTF_KEYUP) != 0;
    // The form and control are looked up when the queued function runs, so a key goes to whatever
    // is active then. The key and direction are copied because this call has returned by that
    // time.
    forms::MessageLoop::Get().Post([bVk, up] {
        // The key state changes before the target check and before the shift mask is read. A
        // modifier is therefore recorded even when no control is active.
        vyk::system::SetKeyDown(bVk, !up);
        forms::Form* form = forms::MessageLoop::Get().ActiveForm();
        forms::Control* target = form ? form->ActiveControl() : nullptr;
        if (!target) return;
        int shift = (GetKeyState(VK_SHIFT) < 0 ? vbShiftMask : 0) | (GetKeyState(VK_CONTROL) < 0 ? vbCtrlMask : 0) |
                    (GetKeyState(VK_MENU) < 0 ? vbAltMask : 0);
        if (up) target->UserKeyUp(bVk, shift);
        else target->UserKeyDown(bVk, shift);
    });
}

namespace forms {

HWND LockedWindow() { return W().locked; }

LRESULT SendToFormProcedure(HWND formHwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = W().procedures.find(formHwnd);
    // The procedure is copied out of the map before the call, so it may subclass or restore the
    // form while it runs.
    WNDPROC proc = it == W().procedures.end() ? &FormProcedure : it->second;
    return proc(formHwnd, msg, wParam, lParam);
}

// Capture and lock are dropped along with the procedure, so neither goes on naming a window that
// has gone.
void ForgetWindowProcedure(HWND hwnd) {
    W().procedures.erase(hwnd);
    if (W().capture == hwnd) W().capture = nullptr;
    if (W().locked == hwnd) W().locked = nullptr;
}

// Assigns into the existing object, so the cursor, capture and lock are cleared too and the
// address W() returns stays the same.
void ResetWindowing() { *(&W()) = WindowingState(); }

} // namespace forms

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    // The record's size and the bar are checked before the message goes out, so a handler is not
    // asked to fill a record of another size.
    if (lpsi == nullptr || lpsi->cbSize != sizeof(SCROLLINFO) || (nBar != SB_HORZ && nBar != SB_VERT)) return FALSE;
    return SendMessageA(hwnd, SBM_GETSCROLLINFO, static_cast<WPARAM>(nBar), reinterpret_cast<LPARAM>(lpsi)) != 0;
}
