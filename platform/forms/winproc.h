// The window-procedure side of the forms' windows: subclassing (SetWindowLongA with
// GWL_WNDPROC, CallWindowProcA, DefWindowProcA), the messages the runtime delivers to a
// subclassed form (WM_GETMINMAXINFO when the person resizes it, WM_NOTIFY with
// TVN_ITEMEXPANDINGA when a person expands a tree node), mouse capture, the one window-update
// lock, and queued key presses. SendMessageA (in the Win32 layer) reaches a form's procedure
// chain, and the control messages the runtime knows (EM_GETLINECOUNT,
// LVM_SET/GETEXTENDEDLISTVIEWSTYLE), through the handlers the runtime registers for its handles.
//
// Cursors: LoadCursorA of the system's cursors, SetCursor and GetCursor, and the cursor a form's
// window shows: the one its procedure sets when asked with WM_SETCURSOR, else its MousePointer's.
//
// Stands in for those parts of the Windows user interface API. State lives in this process (the
// procedure chain per form handle, the capture holder, the locked window); not
// thread-safe. Deliberate differences: only forms have window procedures, only the messages
// above are ever sent through them, and capture and locks are records that tests read.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/window.h"

using WNDPROC = LRESULT (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

inline constexpr int GWL_WNDPROC = -4;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr LPARAM HTCLIENT = 1;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr UINT SIF_RANGE = 0x1;
inline constexpr UINT SIF_PAGE = 0x2;
inline constexpr UINT SIF_POS = 0x4;
inline constexpr UINT SIF_TRACKPOS = 0x10;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
inline constexpr int TVN_ITEMEXPANDINGA = -405;
inline constexpr UINT TVE_COLLAPSE = 1;
inline constexpr UINT TVE_EXPAND = 2;
#ifndef VK_SHIFT
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#endif
inline constexpr DWORD KEYEVENTF_KEYUP = 0x2;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct NMHDR {
    HWND hwndFrom;
    ULONG_PTR idFrom;
    UINT code; // a notification code such as TVN_ITEMEXPANDINGA, as its unsigned value
};

struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};

struct NMTREEVIEWA {
    NMHDR hdr;
    UINT action;
    TVITEMA itemOld;
    TVITEMA itemNew;
    POINT ptDrag;
};

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;

// The scroll information of a window's horizontal (SB_HORZ) or vertical (SB_VERT) bar, in pixels:
// a multi-line text box answers from its text (lines of the font's height, characters of half its
// height in width) and its size. FALSE for a window without such a bar, or a bad cbSize.
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);

// Subclassing: the new procedure receives the form's messages; the previous one is returned
// (and 0 with ERROR_INVALID_WINDOW_HANDLE for a handle that is not a loaded form). Index other
// than GWL_WNDPROC: 0 and ERROR_INVALID_PARAMETER.
LONG_PTR SetWindowLongA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR GetWindowLongA(HWND hWnd, int nIndex);
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The default procedure: WM_GETMINMAXINFO leaves the record as it is and returns 0.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// The system's cursors, by their resource numbers as LoadCursorA takes them.
using HCURSOR = HANDLE;
#ifndef IDC_ARROW
#define IDC_ARROW reinterpret_cast<LPCSTR>(32512)
#define IDC_IBEAM reinterpret_cast<LPCSTR>(32513)
#define IDC_WAIT reinterpret_cast<LPCSTR>(32514)
#define IDC_CROSS reinterpret_cast<LPCSTR>(32515)
#define IDC_SIZEALL reinterpret_cast<LPCSTR>(32646)
#define IDC_NO reinterpret_cast<LPCSTR>(32648)
#define IDC_HELP reinterpret_cast<LPCSTR>(32651)
#endif
// hInstance null: a system cursor (the ones above); null with ERROR_INVALID_PARAMETER for any other
// name, and for a module's own cursors, which no module here has.
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
// The cursor the pointer shows from now on; the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();

namespace forms {
class Form;
// The system cursor (its number, 32512 the arrow) a form's window shows: its procedure is asked
// with WM_SETCURSOR and a cursor it sets is the answer; otherwise the form's MousePointer's
// (the arrow for the default).
int CursorShown(Form& form);
} // namespace forms

// Mouse capture: one holder (a form or control handle) at a time.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// One window may have its drawing locked; locking another while one is locked fails (FALSE);
// LockWindowUpdate(nullptr) releases the lock.
BOOL LockWindowUpdate(HWND hWndLock);

// A key press queued to the active control, delivered on the next DoEvents (as SendKeys).
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

namespace forms {
// The window whose drawing is locked, or nullptr.
HWND LockedWindow();
// Delivers a message to the form's procedure chain: a subclassed form's procedure sees it; an
// unsubclassed form answers with DefWindowProcA.
LRESULT SendToFormProcedure(HWND formHwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Forgets the procedure chain of a form whose window is going away.
void ForgetWindowProcedure(HWND hwnd);
void ResetWindowing();
} // namespace forms
