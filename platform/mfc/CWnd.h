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

#include <memory>
#include <string>
#include <vector>

namespace forms {
class Control;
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
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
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
};

// A dialog template: the frame and the controls it starts with. Sizes in pixels.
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

    HWND m_hWnd = nullptr;

protected:
    friend class CDialog;
    int m_nID = 0;
    CWnd* m_pParentWnd = nullptr;
    forms::Form* m_pForm = nullptr;        // this window's form (a dialog), borrowed or owned by the dialog
    forms::Control* m_pControl = nullptr;  // this child's control, owned by the dialog
    vyk::mfc::ControlKind m_kind = vyk::mfc::ControlKind::Static;
    DWORD m_dwExStyle = 0;
    BOOL m_bDefault = FALSE;
    int m_nCheck = 0;         // for controls without a form control of their own state
    BOOL m_bEnabled = TRUE;   // likewise
    bool IsWindowEnabledForPerson() const;
    struct ListItem {
        std::string text;
        DWORD_PTR data = 0;
        int check = 0;
    };
    std::vector<ListItem> m_items;
    int m_nCurSel = -1;

private:
    // The two ends of a subclassing: the dialog's own wrapper and the object that took it over.
    CWnd* m_pSubclassedBy = nullptr;
    CWnd* m_pSubclassOf = nullptr;
    void Unsubclass();
    // A key the person pressed on this control; KeyCode 0 afterwards when the control kept it.
    void RouteKeyDown(int& keyCode, int shift);
    void RouteKeyPress(int& keyAscii);
    bool WantsMessage(const MSG& msg);
};

// Push buttons, check boxes and radio buttons; static texts and icons.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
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
