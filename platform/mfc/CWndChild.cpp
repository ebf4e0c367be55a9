// CWnd for windows with a window procedure: creation and window classes, messages, painting with
// an update rectangle, scroll bars, timers on the message loop's clock, capture, focus and the cursor.
//
// Such a window gets a machine-wide handle (platform/win32/window.h) and a drawing surface of its
// client size (platform/gdi), so what it paints can be dumped as SVG or PNG; on a form it is also a
// control of that form (forms::DrawnWindow), which the form's renderer shows. State is per process
// (the class table, handle map, timers, focus, cursor); user-interface thread only. Differences
// from Windows: the client area is the whole window (scroll bars take no room), the update region
// is one rectangle, and posted messages and timer ticks run on the form runtime's message loop.
#include "platform/mfc/CWnd.h"
#include "platform/mfc/CDialog.h"

#include "platform/forms/DrawnWindow.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// Map key for registered classes. Names are stored in lower case, so a lookup has to pass its name
// through Lower first; a null module marks a class visible to every module.
struct ClassKey {
    HINSTANCE module;
    std::string name;
    bool operator<(const ClassKey& o) const { return module != o.module ? module < o.module : name < o.name; }
};

// One running timer, identified by the pair of window and id. Missed ticks are not queued
// anywhere: they follow from how far due lies behind the loop's clock.
struct Timer {
    CWnd* wnd;
    UINT_PTR id;
    std::int64_t interval;
    std::int64_t due;
};

struct WindowState {
    std::map<ClassKey, WNDCLASS> classes;
    std::map<std::string, std::string> classNames;  // keeps the names the WNDCLASS records point to
    bool failNextRegistration = false;
    // Windows made by CreateEx, from just before their WM_CREATE until DestroyWindow. FromHandle
    // reads it, and a posted message uses it to learn whether its target still exists.
    std::map<HWND, CWnd*> windows;
    std::vector<Timer> timers;
    // Id of the message-loop hook that runs FireDueTimers; -1 while none is installed.
    int pumpHook = -1;
    CWnd* focus = nullptr;
    POINT cursor{0, 0};
};

WindowState& W() {
    static WindowState s;
    return s;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 0x7F can be in a plain char.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads the clock once, so ticks falling due while handlers run wait for the next pass. With an
// interval of 100, due at 100 and now at 350, the ticks for 100, 200 and 300 are sent; due is then
// 400 and the loop ends.
void FireDueTimers() {
    WindowState& w = W();
    const std::int64_t now = forms::MessageLoop::Get().Now();
    // Each due tick is delivered, oldest first; a handler may kill or set timers meanwhile.
    for (;;) {
        // Searched afresh on every round, since the previous handler may have added or removed
        // timers and so invalidated any iterator into the vector.
        auto next = std::min_element(w.timers.begin(), w.timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == w.timers.end() || next->due > now) return;
        CWnd* wnd = next->wnd;
        const UINT_PTR id = next->id;
        // Moved on before the message is sent: the handler may erase this record, and a nested
        // message loop inside it must not find the same tick still due. The minimum step of 1
        // guarantees that the loop advances.
        next->due += std::max<std::int64_t>(1, next->interval);
        wnd->SendMessage(WM_TIMER, id, 0);
    }
}

// The loop's hook runs only while a timer exists, and a fresh loop (test set-up) gets a new one.
void DropHookWhenIdle() {
    WindowState& w = W();
    if (w.timers.empty() && w.pumpHook >= 0) {
        forms::MessageLoop::Get().RemovePumpHook(w.pumpHook);
        w.pumpHook = -1;
    }
}

RECT ClientOf(const CWnd* wnd) {
    RECT r{};
    wnd->GetClientRect(&r);
    return r;
}

} // namespace

// Fails for a null record or name, an injected failure or a duplicate. The null check comes first,
// so such a call does not use up the injected failure.
BOOL AfxRegisterClass(WNDCLASS* lpWndClass) {
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr) return FALSE;
    WindowState& w = W();
    if (w.failNextRegistration) {
        w.failNextRegistration = false;
        return FALSE;
    }
    const std::string name = Lower(lpWndClass->lpszClassName);
    // Global classes are filed under the null module, which GetClassInfo tries after the caller's
    // own.
    const HINSTANCE module = (lpWndClass->style & CS_GLOBALCLASS) != 0 ? nullptr : lpWndClass->hInstance;
    ClassKey key{module, name};
    if (w.classes.contains(key)) return FALSE;
    WNDCLASS stored = *lpWndClass;
    // The caller's name buffer may not outlive the call, so the record points at a string held in
    // classNames, whose map nodes do not move. When the name is already there, emplace keeps the
    // existing string, and records pointing at it stay valid.
    stored.lpszClassName = w.classNames.emplace(name, lpWndClass->lpszClassName).first->second.c_str();
    w.classes[key] = stored;
    return TRUE;
}

// Leaves the output record untouched when it returns FALSE. The name in a found record belongs to
// this process's table, not to the caller.
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASS* lpWndClass) {
    if (lpClassName == nullptr || lpWndClass == nullptr) return FALSE;
    WindowState& w = W();
    const std::string name = Lower(lpClassName);
    // The module's own class wins over a global one of the same name.
    for (HINSTANCE module : {hInstance, static_cast<HINSTANCE>(nullptr)}) {
        auto it = w.classes.find(ClassKey{module, name});
        if (it != w.classes.end()) {
            *lpWndClass = it->second;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (lpPoint == nullptr) return FALSE;
    *lpPoint = W().cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
    W().cursor = POINT{X, Y};
    return TRUE;
}

namespace vyk::mfc {

void FailNextClassRegistration() { W().failNextRegistration = true; }

// Leaves classNames alone, so name pointers in records already copied out by GetClassInfo remain
// valid. Windows, timers, focus and cursor are not reset either.
void ResetWindowClasses() {
    W().classes.clear();
    W().failNextRegistration = false;
}

// Records the holder without sending WM_SETFOCUS or WM_KILLFOCUS; the returned window lets the
// caller notify both sides.
CWnd* SetProcWindowFocus(CWnd* pWnd) {
    CWnd* previous = W().focus;
    W().focus = pWnd;
    return previous;
}

CWnd* GetProcWindowFocus() { return W().focus; }

} // namespace vyk::mfc

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// Builds the window in stages: PreCreateWindow may adjust or refuse it, the class is looked up,
// the handle made, the object registered, and then WM_CREATE and WM_SIZE are sent. An object that
// already has a handle is refused.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID) {
    if (m_hWnd != nullptr) return FALSE;
    CREATESTRUCT cs;
    cs.hwndParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    if (!PreCreateWindow(cs)) return FALSE;
    WNDCLASS wc;
    // The lookup uses the null module, so it finds classes registered with CS_GLOBALCLASS or with
    // a null hInstance.
    if (lpszClassName == nullptr || !GetClassInfo(nullptr, lpszClassName, &wc)) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return FALSE;
    }
    std::string title;
    // The handle's title is plain ASCII: a character from 0x80 up becomes a question mark, and a
    // null name gives an empty title.
    for (LPCWSTR p = lpszWindowName; p != nullptr && *p != 0; ++p) title += *p < 0x80 ? static_cast<char>(*p) : '?';
    HWND hwnd = vyk::windows::CreateHandle(lpszClassName, title, cs.hwndParent);
    if (hwnd == nullptr) return FALSE;
    m_hWnd = hwnd;
    m_bProcWindow = true;
    m_hbrClassBackground = wc.hbrBackground;
    m_nID = static_cast<int>(nID);
    m_pParentWnd = pParentWnd;
    // Styles, position and size are taken from cs rather than from the arguments, so that changes
    // made by PreCreateWindow count.
    m_dwStyle = static_cast<DWORD>(cs.style);
    m_dwExStyle = cs.dwExStyle;
    m_rcWindow = CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy);
    // The map entry, the parent's child list and the surface are in place before WM_CREATE,
    // because its handler may already look the window up, create children or draw.
    W().windows[hwnd] = this;
    if (pParentWnd != nullptr) pParentWnd->m_procChildren.push_back(this);
    vyk::gdi::SetWindowSurface(hwnd, cs.cx, cs.cy);
    // A handler answering -1 refuses the window. DestroyWindow then undoes the registration above,
    // which also means the object receives WM_DESTROY. The lParam points at a local, valid only
    // during this message.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    SendMessage(WM_SIZE, 0, MAKELPARAM(cs.cx, cs.cy));
    InvalidateRect(nullptr, TRUE);
    ShowOnForm();
    return TRUE;
}

forms::Form* CWnd::FormDrawnOn() const { return m_pDrawn ? &m_pDrawn->Parent() : nullptr; }

// Goes depth first, because a child's drawn window can have its parent's as container and so has
// to leave before it. The windows keep their handles and this window's own m_pDrawn is not
// touched.
void CWnd::TakeDrawnWindowsOffForm() {
    for (CWnd* child : m_procChildren) {
        child->TakeDrawnWindowsOffForm();
        child->m_pDrawn.reset();
    }
}

// Does nothing for a child window, a dialog or a window without a window procedure. The form is
// stored in m_pForm, where ShowOnForm finds it when climbing from a descendant, including one
// created later.
void CWnd::ShowChildrenOnForm(forms::Form* form) {
    if (!m_bProcWindow || m_pParentWnd != nullptr || dynamic_cast<CDialog*>(this) != nullptr) return;
    TakeDrawnWindowsOffForm();
    m_pForm = form;
    if (form == nullptr) return;
    // Breadth first, so a parent has its drawn window before its children look for it as their
    // container. If A and B are children and C belongs to A, the order is A, B, C. An index is
    // used because the insertion may reallocate the vector.
    std::vector<CWnd*> pending(m_procChildren.begin(), m_procChildren.end());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        pending[i]->ShowOnForm();
        pending.insert(pending.end(), pending[i]->m_procChildren.begin(), pending[i]->m_procChildren.end());
    }
}

// The nearest ancestor with a form decides where the window appears; without one it stays off any
// form. Getting past the check below also proves that m_pParentWnd is not null.
void CWnd::ShowOnForm() {
    forms::Form* form = nullptr;
    for (CWnd* w = m_pParentWnd; w != nullptr && form == nullptr; w = w->m_pParentWnd) form = w->m_pForm;
    if (form == nullptr) return;
    // The serial gives each drawn window a control name of its own in the process.
    static int s_serial = 0;
    m_pDrawn = std::make_unique<forms::DrawnWindow>(*form, "Window" + std::to_string(++s_serial), m_hWnd);
    // Inside the parent's own drawn window or control, else on the form's client area.
    forms::Control* container = m_pParentWnd->m_pDrawn ? m_pParentWnd->m_pDrawn.get() : m_pParentWnd->m_pControl;
    if (container != nullptr) m_pDrawn->SetContainer(container);
    // Pixels to twips: a width of 100 becomes 1500.
    m_pDrawn->Move(m_rcWindow.left * 15.0, m_rcWindow.top * 15.0, m_rcWindow.Width() * 15.0, m_rcWindow.Height() * 15.0);
    m_pDrawn->SetVisible((m_dwStyle & WS_VISIBLE) != 0);
    m_pDrawn->SetTabStop(false);
    m_pDrawn->SetRightToLeft((m_dwExStyle & WS_EX_RTLREADING) != 0);
    // The callbacks capture this object, which owns m_pDrawn, and DestroyWindow resets it before
    // the handle goes. Painting is thus pulled by the form, and UpdateWindow sends nothing if no
    // area is invalid.
    m_pDrawn->OnUpdate = [this] { UpdateWindow(); };
    // Reads the style and scroll values at the time of the call, so changes by SetScrollInfo or
    // SetWindowLong need no copying to the drawn window.
    m_pDrawn->ScrollBarOf = [this](bool vertical) {
        forms::DrawnWindow::ScrollBar bar;
        bar.shown = (m_dwStyle & (vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
        const SCROLLINFO& info = m_scroll[vertical ? SB_VERT : SB_HORZ];
        bar.min = info.nMin;
        bar.max = info.nMax;
        bar.page = static_cast<int>(info.nPage);
        bar.pos = info.nPos;
        return bar;
    };
    m_pDrawn->ScrollBarOnLeft = [this] { return (m_dwExStyle & WS_EX_LEFTSCROLLBAR) != 0; };
    m_pDrawn->OnMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        // The pointer's place, as the window asks it while it follows a held button; the wheel's
        // and the context menu's messages carry it on the screen.
        if ((message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message == WM_CONTEXTMENU) {
            // The coordinates are read as signed 16-bit values, so a pointer left of or above the
            // window stays negative: a low word of 0xFFFB is -5.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(&at);
            // Set before the message is sent, so a handler that calls GetCursorPos sees the place
            // this event happened. Move and button messages still carry client coordinates in
            // lParam.
            SetCursorPos(at.x, at.y);
            if (message == WM_MOUSEWHEEL || message == WM_CONTEXTMENU) lParam = MAKELPARAM(at.x, at.y);
            if (message == WM_CONTEXTMENU) wParam = reinterpret_cast<WPARAM>(m_hWnd);
        }
        return SendMessage(message, wParam, lParam);
    };
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM) {
    if ((message == WM_SETFOCUS || message == WM_KILLFOCUS) &&
        (m_kind == vyk::mfc::ControlKind::PushButton || m_kind == vyk::mfc::ControlKind::DefPushButton)) {
        // The state belongs to the window, which the dialog's own object holds when this one
        // subclasses it.
        CWnd* window = m_pSubclassOf != nullptr ? m_pSubclassOf : this;
        window->m_bButtonFocus = message == WM_SETFOCUS ? TRUE : FALSE;
    }
    return 0;
}

// Hands the message now being handled to the default processing with its original parameters; 0
// when none is being handled.
LRESULT CWnd::Default() {
    const MSG* msg = GetCurrentMessage();
    return msg != nullptr ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
}

// WM_DESTROY goes first, while the handle, children and surface still exist for the handler. FALSE
// when there is no such window, so a second call has no effect. Afterwards the object can be given
// to CreateEx again.
BOOL CWnd::DestroyWindow() {
    if (!m_bProcWindow || m_hWnd == nullptr) return FALSE;
    SendMessage(WM_DESTROY, 0, 0);
    // Works on a copy, since each child removes itself from m_procChildren as it goes.
    for (CWnd* child : std::vector<CWnd*>(m_procChildren)) child->DestroyWindow();
    WindowState& w = W();
    // Timers hold a bare window pointer, so they must go with the window or FireDueTimers would
    // send to a dead one.
    std::erase_if(w.timers, [this](const Timer& t) { return t.wnd == this; });
    DropHookWhenIdle();
    if (w.focus == this) w.focus = nullptr;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_pParentWnd != nullptr) std::erase(m_pParentWnd->m_procChildren, this);
    m_pDrawn.reset();
    w.windows.erase(m_hWnd);
    vyk::gdi::DestroyWindowSurface(m_hWnd);
    vyk::windows::DestroyHandle(m_hWnd);
    m_hWnd = nullptr;
    m_bProcWindow = false;
    return TRUE;
}

// Knows the windows made by CreateEx; any other handle, null included, gives null.
CWnd* CWnd::FromHandle(HWND hWnd) {
    auto it = W().windows.find(hWnd);
    return it == W().windows.end() ? nullptr : it->second;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr) return FALSE;
    HWND target = m_hWnd;
    if (FromHandle(target) == nullptr) return ::PostMessageA(target, message, wParam, lParam);
    // The window may be gone by the time the loop delivers it; then the message is dropped.
    forms::MessageLoop::Get().Post([target, message, wParam, lParam] {
        if (CWnd* wnd = FromHandle(target)) wnd->SendMessage(message, wParam, lParam);
    });
    return TRUE;
}

// A style of 0 also returns 0, and success leaves the last error as it was, so a caller that must
// tell the two apart clears it beforehand.
LONG CWnd::GetWindowLong(int nIndex) const {
    if (nIndex == GWL_STYLE) return static_cast<LONG>(m_dwStyle);
    if (nIndex == GWL_EXSTYLE) return static_cast<LONG>(m_dwExStyle);
    SetLastError(87);  // ERROR_INVALID_PARAMETER
    return 0;
}

LONG CWnd::SetWindowLong(int nIndex, LONG dwNewLong) {
    if (m_hWnd == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return 0;
    }
    DWORD* field = nIndex == GWL_STYLE ? &m_dwStyle : nIndex == GWL_EXSTYLE ? &m_dwExStyle : nullptr;
    if (field == nullptr) {
        SetLastError(87);
        return 0;
    }
    const LONG old = static_cast<LONG>(*field);
    *field = static_cast<DWORD>(dwNewLong);
    // Cleared on success, so that a previous value of 0 can be told from a failure.
    SetLastError(0);
    return old;
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    if (lpRect == nullptr) return;
    *lpRect = RECT{0, 0, m_rcWindow.Width(), m_rcWindow.Height()};
}

// The rectangle and surface change before WM_SIZE, so the handler sees the new client size. A move
// without a size change also sends the message and invalidates everything.
void CWnd::SetWindowPos(int x, int y, int cx, int cy) {
    if (!m_bProcWindow) return;
    m_rcWindow = CRect(x, y, x + cx, y + cy);
    if (m_pDrawn) m_pDrawn->Move(x * 15.0, y * 15.0, cx * 15.0, cy * 15.0);
    vyk::gdi::SetWindowSurface(m_hWnd, cx, cy);
    SendMessage(WM_SIZE, 0, MAKELPARAM(cx, cy));
    InvalidateRect(nullptr, TRUE);
}

// Adds up the offsets of this window and its ancestors, stopping at the first without a window
// procedure, such as a dialog; the result is then relative to that one's client area. For a child
// at (10,20) in a top-level window at (100,50), (3,4) becomes (113,74).
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    if (lpPoint == nullptr) return;
    for (const CWnd* w = this; w != nullptr && w->m_bProcWindow; w = w->m_pParentWnd) {
        lpPoint->x += w->m_rcWindow.left;
        lpPoint->y += w->m_rcWindow.top;
    }
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    if (lpPoint == nullptr) return;
    // Converting the client origin gives the total offset, so subtracting it is the exact inverse
    // of ClientToScreen.
    POINT origin{0, 0};
    ClientToScreen(&origin);
    lpPoint->x -= origin.x;
    lpPoint->y -= origin.y;
}

void CWnd::Invalidate(BOOL bErase) { InvalidateRect(nullptr, bErase); }

// Only records the area; painting waits for UpdateWindow. A rectangle wholly outside the client
// area changes nothing, not even the erase flag.
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    if (m_hWnd == nullptr) return;
    RECT client = ClientOf(this);
    RECT r = lpRect != nullptr ? *lpRect : client;
    if (!IntersectRect(&r, &r, &client)) return;
    RECT current = m_rcUpdate;
    // The union is the bounding box: (0,0,10,10) and (90,90,100,100) together give (0,0,100,100).
    // An empty rectangle is ignored, so the first area after a paint is taken as it is.
    UnionRect(&current, &current, &r);
    m_rcUpdate = current;
    // Once set, the flag stays until the area is painted or validated; a later call with FALSE
    // does not take back an earlier request to erase.
    if (bErase) m_bUpdateErase = TRUE;
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    if (lpRect == nullptr) {
        m_rcUpdate = CRect();
        m_bUpdateErase = FALSE;
        return;
    }
    // The update region is one rectangle: validating a part that covers it empties it.
    const RECT update = m_rcUpdate;
    // A partial cover changes nothing: with (0,0,50,50) pending, validating (0,0,50,20) leaves it
    // whole, while (0,0,60,60) empties it.
    if (lpRect->left <= update.left && lpRect->top <= update.top && lpRect->right >= update.right && lpRect->bottom >= update.bottom) {
        m_rcUpdate = CRect();
        m_bUpdateErase = FALSE;
    }
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL) {
    if (lpRect != nullptr) *lpRect = m_rcUpdate;
    return m_rcUpdate.IsRectEmpty() ? FALSE : TRUE;
}

// The WM_PAINT handler has to call BeginPaint or ValidateRect; otherwise the area remains and the
// next call sends the message again.
void CWnd::UpdateWindow() {
    if (m_hWnd != nullptr && !m_rcUpdate.IsRectEmpty()) SendMessage(WM_PAINT, 0, 0);
}

// Takes over the pending area and hands out a context for it, which EndPaint must delete. The
// background is filled if an erase was asked for and the class has a brush.
HDC CWnd::BeginPaint(PAINTSTRUCT* lpPaint) {
    if (lpPaint == nullptr || m_hWnd == nullptr) return nullptr;
    const RECT update = m_rcUpdate;
    lpPaint->rcPaint = update;
    lpPaint->fErase = m_bUpdateErase;
    lpPaint->hdc = vyk::gdi::CreateWindowDC(m_hWnd, &update);
    if (lpPaint->hdc != nullptr && m_bUpdateErase && m_hbrClassBackground != nullptr) ::FillRect(lpPaint->hdc, &update, m_hbrClassBackground);
    // Emptied here and not in EndPaint, so what a handler invalidates while painting is kept for
    // the next WM_PAINT.
    m_rcUpdate = CRect();
    m_bUpdateErase = FALSE;
    return lpPaint->hdc;
}

void CWnd::EndPaint(const PAINTSTRUCT* lpPaint) {
    if (lpPaint != nullptr && lpPaint->hdc != nullptr) ::DeleteDC(lpPaint->hdc);
}

HDC CWnd::GetDC() { return ::GetDC(m_hWnd); }

int CWnd::ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect) {
    if (m_hWnd == nullptr) return;
    RECT area = lpRect != nullptr ? *lpRect : ClientOf(this);
    if (lpClipRect != nullptr) IntersectRect(&area, &area, lpClipRect);
    // The pixels move from area to area shifted; what stays uncovered needs painting.
    vyk::gdi::ScrollWindowSurface(m_hWnd, xAmount, yAmount, area);
    RECT uncovered = area;
    // Content moving down uncovers a strip at the top: for rows 0 to 100 and a shift of 20, rows 0
    // to 20. A shift of -20 gives 80 to 100. The min and max keep the strip inside the area, so a
    // shift beyond its height invalidates all of it.
    if (yAmount > 0) uncovered.bottom = std::min(area.bottom, area.top + yAmount);
    else if (yAmount < 0) uncovered.top = std::max(area.top, area.bottom + yAmount);
    if (xAmount > 0) uncovered.right = std::min(area.right, area.left + xAmount);
    else if (xAmount < 0) uncovered.left = std::max(area.left, area.right + xAmount);
    if (xAmount != 0 || yAmount != 0) InvalidateRect(&uncovered, TRUE);
}

// Changes the parts named in fMask and returns the position after clamping, which may differ from
// the one asked for.
int CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL) {
    if (lpScrollInfo == nullptr || (nBar != SB_HORZ && nBar != SB_VERT)) return 0;
    SCROLLINFO& bar = m_scroll[nBar];
    const UINT mask = lpScrollInfo->fMask;
    if (mask & SIF_RANGE) {
        bar.nMin = lpScrollInfo->nMin;
        bar.nMax = lpScrollInfo->nMax;
    }
    if (mask & SIF_PAGE) bar.nPage = lpScrollInfo->nPage;
    if (mask & SIF_POS) bar.nPos = lpScrollInfo->nPos;
    // Windows keeps the position inside the range the page leaves.
    const int top = bar.nMax - std::max<int>(0, static_cast<int>(bar.nPage) - 1);
    // With range 0 to 99 and page 10 the last position is 90, so 95 becomes 90. The clamp also
    // runs when just the range or page changed. A page larger than the range would put the upper
    // bound below nMin; the inner max prevents that, as clamp requires ordered bounds.
    bar.nPos = std::clamp(bar.nPos, bar.nMin, std::max(bar.nMin, top));
    return bar.nPos;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) const {
    if (lpScrollInfo == nullptr || (nBar != SB_HORZ && nBar != SB_VERT)) return FALSE;
    const SCROLLINFO& bar = m_scroll[nBar];
    // The nMask argument selects what is filled in, not the structure's own fMask; other fields
    // are left as they were.
    if (nMask & SIF_RANGE) {
        lpScrollInfo->nMin = bar.nMin;
        lpScrollInfo->nMax = bar.nMax;
    }
    if (nMask & SIF_PAGE) lpScrollInfo->nPage = bar.nPage;
    if (nMask & SIF_POS) lpScrollInfo->nPos = bar.nPos;
    if (nMask & SIF_TRACKPOS) lpScrollInfo->nTrackPos = bar.nPos;
    return TRUE;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    if (nBar != SB_HORZ && nBar != SB_VERT) return 0;
    const int old = m_scroll[nBar].nPos;
    SCROLLINFO si{};
    // Naming just the position keeps range and page, while SetScrollInfo still clamps the new
    // value.
    si.fMask = SIF_POS;
    si.nPos = nPos;
    SetScrollInfo(nBar, &si, bRedraw);
    return old;
}

int CWnd::GetScrollPos(int nBar) const { return nBar == SB_HORZ || nBar == SB_VERT ? m_scroll[nBar].nPos : 0; }

// Setting an id again replaces its timer and restarts the interval. Id 0 is refused, because 0 is
// the failure result. Ticks arrive as WM_TIMER, the first one full interval from now.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
    if (m_hWnd == nullptr || nIDEvent == 0) return 0;
    WindowState& w = W();
    if (w.pumpHook < 0) w.pumpHook = forms::MessageLoop::Get().AddPumpHook(FireDueTimers);
    std::erase_if(w.timers, [&](const Timer& t) { return t.wnd == this && t.id == nIDEvent; });
    // An interval of 0 is raised to 1 ms.
    const std::int64_t interval = std::max<UINT>(1, nElapse);
    w.timers.push_back(Timer{this, nIDEvent, interval, forms::MessageLoop::Get().Now() + interval});
    return nIDEvent;
}

// Overdue ticks disappear with the record. FALSE when this window has no timer of that id.
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    const bool killed = std::erase_if(W().timers, [&](const Timer& t) { return t.wnd == this && t.id == nIDEvent; }) > 0;
    DropHookWhenIdle();
    return killed ? TRUE : FALSE;
}

CWnd* CWnd::SetCapture() {
    // Asked before the capture changes hands; null when nobody held it or the holder was not made
    // by CreateEx.
    CWnd* previous = GetCapture();
    ::SetCapture(m_hWnd);
    return previous;
}

CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
