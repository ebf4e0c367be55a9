// CWnd and the child-window wrappers: the framework's window object over the form runtime.
//
// Stands in for the framework's window classes as dialogs use them. A dialog's window is a
// forms::Form; each child control (button, check box, edit, static, list) is a forms control on it,
// reached by its numeric id through a CWnd wrapper that the dialog owns. Geometry is in pixels (the
// form runtime keeps twips, 15 per pixel). Texts are UTF-8, as the form runtime keeps them.
// State: per object; user-interface thread only. Differences from Windows: no window procedure or
// messages — a button click reaches the owning dialog's OnCmdMsg directly; nothing is drawn. The
// only keyboard routing is the dialog manager's question: a key pressed on a control subclassed by
// an object of a CWnd class (SubclassDlgItem, DDX_Control) asks that object's OnGetDlgCode with
// WM_GETDLGCODE for the key-down and for the character it makes (WM_CHAR; Ctrl+letter gives 1-26),
// and a control that answers DLGC_WANTMESSAGE keeps the key: nothing else happens with it.
#pragma once

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CString.h"
#include "platform/forms/winproc.h"
#include "platform/gdi/gdi.h"

#include <memory>
#include <string>
#include <vector>

namespace forms {
class Control;
class DrawnWindow;
class Form;
} // namespace forms
class CDataExchange;

// A message as the dialog manager hands it over (WM_GETDLGCODE's lParam points at one).
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

#ifndef WM_KEYDOWN
#define WM_KEYDOWN 0x0100u
#endif
#ifndef WM_CHAR
#define WM_CHAR 0x0102u
#endif
#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087u
#endif
#ifndef WM_COMMAND
#define WM_COMMAND 0x0111u
#endif
#ifndef DLGC_WANTARROWS
#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u
#endif

struct CPoint {
    LONG x = 0;
    LONG y = 0;
};

struct CSize {
    LONG cx = 0;
    LONG cy = 0;
};

struct CRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    operator RECT() const { return RECT{left, top, right, bottom}; }
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CRect&) const = default;
};

// Control ids of the standard buttons, and the results of a modal dialog.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
#ifndef IDHELP
#define IDHELP 9
#endif

#ifndef BST_UNCHECKED
#define BST_UNCHECKED 0
#endif
#ifndef BST_CHECKED
#define BST_CHECKED 1
#endif

#ifndef WS_EX_CONTEXTHELP
#define WS_EX_CONTEXTHELP 0x00000400u
#endif
#ifndef WS_EX_RIGHT
#define WS_EX_RIGHT 0x00001000u
#endif
#ifndef WS_EX_RTLREADING
#define WS_EX_RTLREADING 0x00002000u
#endif
#ifndef WS_EX_LEFTSCROLLBAR
#define WS_EX_LEFTSCROLLBAR 0x00004000u
#endif

// What a help request (F1 on a control) carries.
struct HELPINFO {
    UINT cbSize = sizeof(HELPINFO);
    int iContextType = 1;  // HELPINFO_WINDOW
    int iCtrlId = 0;
    HANDLE hItemHandle = nullptr;
    DWORD_PTR dwContextId = 0;
    CPoint MousePos;
};
#ifndef HELPINFO_WINDOW
#define HELPINFO_WINDOW 0x0001
#endif
#ifndef HELPINFO_MENUITEM
#define HELPINFO_MENUITEM 0x0002
#endif
#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001u
#endif
#ifndef HELP_FINDER
#define HELP_FINDER 0x000Bu
#endif
#ifndef HELP_INDEX
#define HELP_INDEX 0x0003u
#endif

namespace vyk::mfc {

// The kinds of child control a dialog holds.
enum class ControlKind { PushButton, DefPushButton, CheckBox, RadioButton, Edit, Static, Icon, GroupBox, ListBox, CheckListBox };

// One child control of a dialog template, or one a dialog creates itself. Position in pixels.
struct DialogItem {
    int id = -1;
    ControlKind kind = ControlKind::Static;
    std::string text;  // UTF-8
    CRect rect;
    DWORD exStyle = 0;
    DWORD style = 0;   // the control's own styles (ES_MULTILINE, ES_READONLY)
};

#ifndef ES_MULTILINE
#define ES_MULTILINE 0x0004u
#endif
#ifndef ES_READONLY
#define ES_READONLY 0x0800u
#endif

// A dialog template: the frame and the controls it starts with. Sizes in pixels; the size is the
// client area's, as a dialog resource gives it (the frame comes around it).
struct DialogTemplate {
    std::string caption;
    CSize size{300, 200};
    DWORD exStyle = 0;
    std::vector<DialogItem> items;
};

// Templates belong to a module, as resources do (null module: the default resource module).
void RegisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate dialogTemplate);
void UnregisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate);
// The template, when the module has one of that id.
bool FindDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate& out);

// Dialog units of the dialog font to pixels (the font's base units are 6 by 13 pixels).
inline LONG DialogUnitsToPixelsX(LONG du) { return du * 6 / 4; }
inline LONG DialogUnitsToPixelsY(LONG du) { return du * 13 / 8; }

} // namespace vyk::mfc

// What PreCreateWindow may change before a window with a window procedure is made.
struct CREATESTRUCT {
    LPVOID lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    LPCWSTR lpszName = nullptr;
    LPCSTR lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

class CWnd;

namespace forms {
struct DrawItemRequest;
}
namespace vyk::mfc {
// Answers the renderer's request for an owner-drawn button's face: the button object's DrawItem
// on a memory context of the face's size, its fills, lines and texts handed back as shapes.
void DrawOwnerItem(CWnd& item, forms::DrawItemRequest& request);
} // namespace vyk::mfc

// A window class of the process: RegisterClass / GetClassInfo (AfxRegisterClass).
struct WNDCLASS {
    UINT style = 0;
    void* lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HANDLE hIcon = nullptr;
    HANDLE hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
};
#define CS_GLOBALCLASS 0x4000u
// Registers the class in this process (per module, unless CS_GLOBALCLASS); FALSE when it is
// already registered or a failure is injected (vyk::mfc::FailNextClassRegistration).
BOOL AfxRegisterClass(WNDCLASS* lpWndClass);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASS* lpWndClass);
namespace vyk::mfc {
void FailNextClassRegistration();
// The focus among windows with a window procedure; returns the previous holder.
CWnd* SetProcWindowFocus(CWnd* pWnd);
CWnd* GetProcWindowFocus();
// Forgets every registered class (test set-up).
void ResetWindowClasses();
} // namespace vyk::mfc

#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_BORDER 0x00800000u
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define SIF_DISABLENOSCROLL 0x8u
#define WM_CREATE 0x0001u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_DESTROY 0x0002u
#define WM_SIZE 0x0005u
#define WM_PAINT 0x000Fu
#define WM_CONTEXTMENU 0x007Bu
#define WM_INPUTLANGCHANGE 0x0051u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_MOUSEWHEEL 0x020Au
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define MK_LBUTTON 0x0001u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define WHEEL_DELTA 120
#define ID_EDIT_CLEAR 0xE120u
#define ID_EDIT_COPY 0xE122u
#define ID_EDIT_SELECT_ALL 0xE12Au
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | ((static_cast<DWORD>(static_cast<WORD>(b))) << 16)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(MAKELONG(l, h)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#define GET_WHEEL_DELTA_WPARAM(wParam) (static_cast<short>(HIWORD(wParam)))

// The cursor's position on the screen (set by tests and the renderer).
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int X, int Y);

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The child with this id while the window is up (owned by this window), else null.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const { return m_nID; }
    CWnd* GetParent() const { return m_pParentWnd; }

    // Text: a window's caption, a control's caption or text.
    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CStringA& rString) const;
    CStringA GetWindowTextA() const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    CStringA GetDlgItemText(int nID) const;

    // Edit controls: the most characters a person can type (text set from code is not cut).
    void LimitText(int nChars);
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    // Focus: the control becomes the form's active control.
    CWnd* SetFocus();
    static CWnd* GetFocus(const CWnd* pDialog);

    // Check boxes and radio buttons.
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    int GetCheck() const;
    void SetCheck(int nCheck);

    // Geometry in pixels (relative to the parent's client area for a child).
    void MoveWindow(int x, int y, int nWidth, int nHeight);
    void MoveWindow(const CRect& rect) { MoveWindow(rect.left, rect.top, rect.Width(), rect.Height()); }
    CRect GetWindowRect() const;

    // Extended styles are kept as set (the layout reads them back).
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd);
    // Default-button look of a push button.
    void SetDefaultButton(BOOL bDefault);
    BOOL IsDefaultButton() const;

    // Opens the application's help (App.HelpFile) through the Host: a context for HELP_CONTEXT,
    // context 0 for the index and finder commands.
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);

    // A command (button click) from child nID; TRUE when a handler took it. Dialogs route their
    // buttons here; DECLARE_MESSAGE_MAP classes look their map up first, then their base's.
    virtual BOOL OnCmdMsg(UINT nID);

    // Makes this object the window object of the dialog's child nID (GetDlgItem then returns it)
    // and routes the child's keys to it; FALSE when there is no such child or it is taken. The
    // link ends when either the child's window or this object goes.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // What the control wants of the keyboard (DLGC_ flags); the base answers by control kind.
    // GetCurrentMessage() is then the WM_GETDLGCODE message, whose lParam is the MSG under test.
    virtual UINT OnGetDlgCode();
    // The message being handled (WM_GETDLGCODE during OnGetDlgCode), else null.
    static const MSG* GetCurrentMessage();
    // WM_COMMAND (low word of wParam: control id, high word: notification) goes to OnCmdMsg,
    // WM_GETDLGCODE to OnGetDlgCode; other messages answer 0.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The window a person works in now: the dialog of the active form, a window object of this
    // thread for any other form (valid until the next call), null when no form is active.
    static CWnd* GetActiveWindow();

    // The form-runtime objects behind the window (null when not up).
    forms::Form* GetForm() const { return m_pForm; }
    forms::Control* GetControl() const { return m_pControl; }
    vyk::mfc::ControlKind GetKind() const { return m_kind; }

    // List boxes (including check-list boxes): items and their check marks.
    int AddString(LPCSTR lpszItem);
    int GetCount() const;
    CStringA GetText(int nIndex) const;
    void SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    void SetItemCheck(int nIndex, int nCheck);
    // What a person does: ticks or unticks an item, which tells the parent (CLBN_CHKCHANGE).
    void UserSetItemCheck(int nIndex, int nCheck);
    int GetItemCheck(int nIndex) const;
    int GetCurSel() const { return m_nCurSel; }
    int SetCurSel(int nSelect);
    void ResetContent();
    // What the list box a person sees shows: the items, their marks and the current one.
    void ShowListItems();

    // Windows with a window procedure (a child window class of its own rather than a dialog's
    // control): see CWndChild.cpp. Messages sent to them reach WindowProc.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The window's message handling; the base answers WM_COMMAND (OnCmdMsg) and WM_GETDLGCODE,
    // and sends everything else to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing: a button notes WM_SETFOCUS and WM_KILLFOCUS (its face shows the
    // focus); 0 for every message.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    BOOL DestroyWindow();
    // The window object of a handle of this process, or null.
    static CWnd* FromHandle(HWND hWnd);
    // Queued: delivered by the message loop's next pass (to a window of another kind, through
    // the system's PostMessageA).
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    DWORD GetStyle() const { return m_dwStyle; }
    LONG GetWindowLong(int nIndex) const;
    // GWL_STYLE and GWL_EXSTYLE; returns the previous value, 0 with last error for another index.
    LONG SetWindowLong(int nIndex, LONG dwNewLong);

    void GetClientRect(LPRECT lpRect) const;
    // Sizes a window with a window procedure and sends it WM_SIZE.
    void SetWindowPos(int x, int y, int cx, int cy);
    void ClientToScreen(LPPOINT lpPoint) const;
    void ScreenToClient(LPPOINT lpPoint) const;

    // Painting: the update region is a rectangle (the union of what was invalidated).
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    // Sends WM_PAINT when the update region is not empty.
    void UpdateWindow();
    HDC BeginPaint(PAINTSTRUCT* lpPaint);
    void EndPaint(const PAINTSTRUCT* lpPaint);
    HDC GetDC();
    int ReleaseDC(HDC hDC);
    // Moves the drawn pixels of lpRect (null: the client area) and invalidates what they uncover.
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr);

    int SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;

    // WM_TIMER every nElapse ms of the message loop's clock; a tick missed while the loop was busy
    // is delivered when it runs again, each one.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CWnd* SetCapture();
    static CWnd* GetCapture();

    HWND m_hWnd = nullptr;

protected:
    friend class CDialog;
    friend void vyk::mfc::DrawOwnerItem(CWnd& item, forms::DrawItemRequest& request);
    int m_nID = 0;
    CWnd* m_pParentWnd = nullptr;
    forms::Form* m_pForm = nullptr;        // this window's form (a dialog), borrowed or owned by the dialog
    forms::Control* m_pControl = nullptr;  // this child's control, owned by the dialog
    vyk::mfc::ControlKind m_kind = vyk::mfc::ControlKind::Static;
    DWORD m_dwExStyle = 0;
    DWORD m_dwStyle = 0;
    BOOL m_bDefault = FALSE;
    // A window with a window procedure: its client size, children, update region and scroll bars.
    bool m_bProcWindow = false;
    CRect m_rcWindow;                      // in the parent's client coordinates
    std::vector<CWnd*> m_procChildren;
    CRect m_rcUpdate;
    BOOL m_bUpdateErase = FALSE;
    SCROLLINFO m_scroll[2]{};
    HBRUSH m_hbrClassBackground = nullptr;
    int m_nCheck = 0;         // for controls without a form control of their own state
    BOOL m_bEnabled = TRUE;   // likewise
    // A button's own record that it has the focus, kept by its default processing of
    // WM_SETFOCUS and WM_KILLFOCUS: an owner-drawn face is drawn focused only while it is set.
    BOOL m_bButtonFocus = FALSE;
    bool IsWindowEnabledForPerson() const;
    struct ListItem {
        std::string text;
        DWORD_PTR data = 0;
        int check = 0;
    };
    std::vector<ListItem> m_items;
    int m_nCurSel = -1;
    // The form is going: this window's children with a window procedure leave it (they may live
    // on, unseen, until their owners destroy them).
    void TakeDrawnWindowsOffForm();

public:
    // The form a window with a window procedure is shown on, or null.
    forms::Form* FormDrawnOn() const;
    // A top-level window with a window procedure (a frame) shows its children on a form that
    // stands for its own window, its client area the form's; null takes them off again.
    void ShowChildrenOnForm(forms::Form* form);

protected:

private:
    // A window with a window procedure on a form (a dialog's child, or a child of such a window)
    // is a control of that form, so the form's renderer shows what it paints and hands it the
    // person's input; none for a window that belongs to no form.
    std::unique_ptr<forms::DrawnWindow> m_pDrawn;
    void ShowOnForm();
    // The two ends of a subclassing: the dialog's own wrapper and the object that took it over.
    CWnd* m_pSubclassedBy = nullptr;
    CWnd* m_pSubclassOf = nullptr;
    void Unsubclass();
    // A key the person pressed on this control; KeyCode 0 afterwards when the control kept it.
    void RouteKeyDown(int& keyCode, int shift);
    void RouteKeyPress(int& keyAscii);
    bool WantsMessage(const MSG& msg);
};

#ifndef BS_OWNERDRAW
#define BS_OWNERDRAW 0x0000000Bu
#define BS_TYPEMASK 0x0000000Fu
#endif
#ifndef ODT_BUTTON
#define ODT_BUTTON 4u
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_DISABLED 0x0004u
#define ODS_FOCUS 0x0010u
#endif

// What an owner-drawn control's DrawItem is given: the state to draw it in and a context on its
// face (the control's font selected), the item rectangle in the control's pixels.
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem{0, 0, 0, 0};
    ULONG_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Push buttons, check boxes and radio buttons; static texts and icons.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    // An owner-drawn button (a template item of style BS_OWNERDRAW, subclassed by an object of a
    // class of its own) draws its face here each time it is shown; the base draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
};


class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

// Binds a dialog's member window object to its child nIDC (once, while the dialog is up).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Notification codes that reach OnCmdMsg in the high word of the id (a click is code 0).
#define BN_CLICKED 0
#define CLBN_CHKCHANGE 40

// A command map: ON_BN_CLICKED / ON_COMMAND entries between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP.
#define DECLARE_MESSAGE_MAP()                                                                      \
public:                                                                                            \
    BOOL OnCmdMsg(UINT nID) override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    BOOL theClass::OnCmdMsg(UINT nID) {                                                            \
        using VykThisClass = theClass;                                                             \
        using VykBaseClass = baseClass;                                                            \
        struct VykEntry {                                                                          \
            UINT id;                                                                               \
            void (theClass::*fn)();                                                                \
        };                                                                                         \
        static const VykEntry kEntries[] = {
#define ON_BN_CLICKED(id, memberFxn) {static_cast<UINT>(id), &VykThisClass::memberFxn},
#define ON_CLBN_CHKCHANGE(id, memberFxn) {(static_cast<UINT>(CLBN_CHKCHANGE) << 16) | static_cast<UINT>(id), &VykThisClass::memberFxn},
#define ON_COMMAND(id, memberFxn) {static_cast<UINT>(id), &VykThisClass::memberFxn},
#define END_MESSAGE_MAP()                                                                          \
    {0u, nullptr}};                                                                                \
    for (const VykEntry& e : kEntries) {                                                           \
        if (e.fn != nullptr && e.id == nID) {                                                      \
            (this->*e.fn)();                                                                       \
            return TRUE;                                                                           \
        }                                                                                          \
    }                                                                                              \
    return VykBaseClass::OnCmdMsg(nID);                                                            \
    }
