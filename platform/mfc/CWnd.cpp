// CWnd: child-control access by id and the control operations over the form runtime's controls.
#include "platform/mfc/CWnd.h"

#include "platform/mfc/CDialog.h"

#include "platform/forms/App.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Host.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/DrawnWindow.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Screen.h"
#include "platform/forms/TextBox.h"

#include <map>
#include <mutex>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

namespace {

// Corresponds to 96 pixels per inch: an inch has 1440 twips, and 1440 / 96 = 15.
constexpr double kTwipsPerPixel = 15.0;

// Ordered by module first and id second, so two modules can use the same template id without
// clashing.
struct TemplateKey {
    HINSTANCE module;
    UINT id;
    bool operator<(const TemplateKey& o) const { return module != o.module ? module < o.module : id < o.id; }
};

struct TemplateTable {
    std::mutex lock;
    std::map<TemplateKey, vyk::mfc::DialogTemplate> templates;
};

// Built at the first call, so code that registers templates during static initialisation finds the
// table ready whatever the order.
TemplateTable& Templates() {
    static TemplateTable* table = new TemplateTable;  // outlives the libraries' static destructors
    return *table;
}

} // namespace

namespace vyk::mfc {

void RegisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate dialogTemplate) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    // Registering the same module and id again replaces the earlier template.
    t.templates[{hModule, nIDTemplate}] = std::move(dialogTemplate);
}

void UnregisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    // Erasing a key that is not in the map does nothing, so an unmatched call is harmless.
    t.templates.erase({hModule, nIDTemplate});
}

bool FindDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate& out) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.templates.find({hModule, nIDTemplate});
    if (it == t.templates.end()) return false;
    // Copied while the lock is held, so the caller works on its own object and not on a map entry
    // that another thread could erase. When nothing is found, out is left untouched.
    out = it->second;
    return true;
}

} // namespace vyk::mfc

CWnd::CWnd() = default;
CWnd::~CWnd() {
    if (m_bProcWindow) DestroyWindow();
    Unsubclass();
}

CWnd* CWnd::GetDlgItem(int nID) const {
    for (CWnd* child : m_procChildren)
        if (child->m_nID == nID) return child;
    const auto* dlg = dynamic_cast<const CDialog*>(this);
    if (dlg == nullptr) return nullptr;
    for (const auto& child : dlg->m_children) {
        if (child->m_nID == nID) return child->m_pSubclassedBy != nullptr ? child->m_pSubclassedBy : child.get();
    }
    return nullptr;
}

namespace {
// Kept per thread, and null while no SendMessage is running on that thread.
thread_local const MSG* t_currentMessage = nullptr;

// The character a key-down makes: Ctrl with a letter gives its control code (Ctrl+C is 3), which
// the form runtime raises no KeyPress for; 0 for every other key (their KeyPress comes by itself).
int ControlCharacter(int keyCode, int shift) {
    // Shift makes no difference, since only Ctrl and Alt are tested. For Ctrl+Z the key code is
    // 90, and 90 - 65 + 1 gives 26.
    if ((shift & vbCtrlMask) && !(shift & vbAltMask) && keyCode >= 'A' && keyCode <= 'Z') return keyCode - 'A' + 1;
    return 0;
}
} // namespace

// Returns FALSE, with nothing changed, when pParent is not a CDialog, when this object already
// stands in for a control, when the id is not found, or when another object has taken the control
// over.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    auto* dlg = dynamic_cast<CDialog*>(pParent);
    if (dlg == nullptr || m_pSubclassOf != nullptr) return FALSE;
    CWnd* child = nullptr;
    for (const auto& c : dlg->m_children) {
        if (c->m_nID == static_cast<int>(nID)) child = c.get();
    }
    if (child == nullptr || child->m_pSubclassedBy != nullptr) return FALSE;
    // The child's state moves over; the dialog's wrapper stays as the owner of the form control.
    m_nID = child->m_nID;
    m_pParentWnd = child->m_pParentWnd;
    m_pForm = child->m_pForm;
    m_pControl = child->m_pControl;
    m_kind = child->m_kind;
    m_dwExStyle = child->m_dwExStyle;
    m_bDefault = child->m_bDefault;
    m_nCheck = child->m_nCheck;
    m_bEnabled = child->m_bEnabled;
    // The rows are copied, whereas the form control above is shared through its pointer.
    m_items = child->m_items;
    m_nCurSel = child->m_nCurSel;
    m_hWnd = child->m_hWnd;
    child->m_pSubclassedBy = this;
    m_pSubclassOf = child;
    // The control's key events belong to the routing from now on.
    if (m_pControl != nullptr) {
        // The handlers capture a raw this, so they must be cleared before this object goes away;
        // Unsubclass does that.
        m_pControl->OnKeyDown = [this](int& KeyCode, int Shift) { RouteKeyDown(KeyCode, Shift); };
        m_pControl->OnKeyPress = [this](int& KeyAscii) { RouteKeyPress(KeyAscii); };
    }
    return TRUE;
}

// Each branch deals with one end of the pair, so either object may be destroyed first. An object
// with no partner passes through unchanged.
void CWnd::Unsubclass() {
    if (m_pSubclassOf != nullptr) {
        // This object goes first: the dialog's wrapper answers again, without key routing.
        CWnd* child = m_pSubclassOf;
        child->m_pSubclassedBy = nullptr;
        if (m_pControl != nullptr) {
            m_pControl->OnKeyDown = nullptr;
            m_pControl->OnKeyPress = nullptr;
        }
        m_pSubclassOf = nullptr;
    }
    if (m_pSubclassedBy != nullptr) {
        // The window goes first: the object that took it over is left without a window.
        CWnd* owner = m_pSubclassedBy;
        owner->m_pSubclassOf = nullptr;
        owner->m_pControl = nullptr;
        owner->m_pForm = nullptr;
        owner->m_pParentWnd = nullptr;
        owner->m_hWnd = nullptr;
        m_pSubclassedBy = nullptr;
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // Refused once bound, so exchanges after the first leave the binding as it is.
    if (pDX != nullptr) rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

// Reports the keys and role that fit the kind of control. None of these answers contains
// DLGC_WANTMESSAGE, so with them the key routing below claims nothing and the control keeps its
// keys.
UINT CWnd::OnGetDlgCode() {
    using vyk::mfc::ControlKind;
    switch (m_kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        // The current default flag decides, not the kind: a DefPushButton that has lost its
        // default state reports DLGC_UNDEFPUSHBUTTON.
        return DLGC_BUTTON | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case ControlKind::CheckBox:
        return DLGC_BUTTON;
    case ControlKind::RadioButton:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case ControlKind::Edit:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case ControlKind::ListBox:
    case ControlKind::CheckListBox:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case ControlKind::Static:
    case ControlKind::Icon:
    case ControlKind::GroupBox:
        return DLGC_STATIC;
    }
    return 0;
}

const MSG* CWnd::GetCurrentMessage() { return t_currentMessage; }

// Calls WindowProc directly and returns its result. The MSG lives in this stack frame, so a
// pointer from GetCurrentMessage must not be kept after the call.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG msg{m_hWnd, message, wParam, lParam};
    const MSG* outer = t_currentMessage;
    t_currentMessage = &msg;
    // Restoring in a destructor brings the outer message back even when WindowProc throws, and
    // lets nested sends unwind in order.
    struct Restore {
        const MSG* outer;
        ~Restore() { t_currentMessage = outer; }
    } restore{outer};
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The low 16 bits carry the control id and the next 16 the notification code; higher bits
        // are dropped. Id 1001 with code 1 arrives as 0x000103E9.
        OnCmdMsg(static_cast<UINT>(wParam & 0xFFFFu) | (static_cast<UINT>((wParam >> 16) & 0xFFFFu) << 16));
        return 0;
    case WM_GETDLGCODE:
        return static_cast<LRESULT>(OnGetDlgCode());
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// Asks the control whether it claims this one key. The MSG address travels in lParam, so the
// answer can depend on the key; it is valid only during the call.
bool CWnd::WantsMessage(const MSG& msg) {
    const LRESULT code = SendMessage(WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    return (static_cast<UINT>(code) & DLGC_WANTMESSAGE) != 0;
}

// Offers the key as WM_KEYDOWN first and, if that is not claimed, offers Ctrl with a letter again
// as WM_CHAR. Ctrl+A is thus asked about as 65 and then as 1. A claimed key is set to 0 through
// the reference, which marks it as used.
void CWnd::RouteKeyDown(int& keyCode, int shift) {
    if (WantsMessage(MSG{m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(keyCode), 0})) {
        keyCode = 0;
        return;
    }
    const int ch = ControlCharacter(keyCode, shift);
    if (ch != 0 && WantsMessage(MSG{m_hWnd, WM_CHAR, static_cast<WPARAM>(ch), 0})) keyCode = 0;
}

// Ordinary characters arrive here; the control codes are asked about in RouteKeyDown.
void CWnd::RouteKeyPress(int& keyAscii) {
    if (WantsMessage(MSG{m_hWnd, WM_CHAR, static_cast<WPARAM>(keyAscii), 0})) keyAscii = 0;
}

// A form with no CDialog is returned through one wrapper per thread, which is refilled at each
// such call. Use the pointer at once: a later call may make it stand for a different form.
CWnd* CWnd::GetActiveWindow() {
    forms::Form* active = Screen.ActiveForm();
    if (active == nullptr) return nullptr;
    if (CDialog* dlg = CDialog::FromForm(*active)) return dlg;
    thread_local CWnd other;
    other.m_pForm = active;
    other.m_hWnd = active->hWnd();
    return &other;
}

// Null is taken as empty text. The casts below pick out the control types with a caption or text;
// a control of another type is left as it is.
void CWnd::SetWindowText(LPCSTR lpszString) {
    std::string text = lpszString != nullptr ? lpszString : "";
    if (m_pControl == nullptr) {
        // A dialog's text is its caption; list boxes have no text of their own.
        if (m_pForm != nullptr && dynamic_cast<CDialog*>(this) != nullptr) m_pForm->SetCaption(text);
        return;
    }
    if (auto* b = dynamic_cast<forms::CommandButton*>(m_pControl)) b->SetCaption(text);
    else if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) c->SetCaption(text);
    else if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) o->SetCaption(text);
    else if (auto* t = dynamic_cast<forms::TextBox*>(m_pControl)) t->SetText(text);
    else if (auto* l = dynamic_cast<forms::Label*>(m_pControl)) l->SetCaption(text);
    else if (auto* g = dynamic_cast<forms::Frame*>(m_pControl)) g->SetCaption(text);
}

void CWnd::GetWindowText(CStringA& rString) const { rString = GetWindowTextA(); }

// Tries the same types as SetWindowText, and gives an empty string when there is no text to read.
CStringA CWnd::GetWindowTextA() const {
    if (m_pControl == nullptr) {
        if (m_pForm != nullptr && dynamic_cast<const CDialog*>(this) != nullptr) return CStringA(m_pForm->Caption());
        return CStringA();
    }
    if (auto* b = dynamic_cast<forms::CommandButton*>(m_pControl)) return CStringA(b->Caption());
    if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) return CStringA(c->Caption());
    if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) return CStringA(o->Caption());
    if (auto* t = dynamic_cast<forms::TextBox*>(m_pControl)) return CStringA(t->Text());
    if (auto* l = dynamic_cast<forms::Label*>(m_pControl)) return CStringA(l->Caption());
    if (auto* g = dynamic_cast<forms::Frame*>(m_pControl)) return CStringA(g->Caption());
    // An icon's text is the name of the icon it shows.
    if (auto* p = dynamic_cast<forms::PictureBox*>(m_pControl)) return CStringA(p->Tag());
    return CStringA();
}

// An id that is not found is ignored.
void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(lpszString);
}

CStringA CWnd::GetDlgItemText(int nID) const {
    CWnd* w = GetDlgItem(nID);
    // A missing control reads as empty text, so the caller cannot tell it from an empty one.
    return w != nullptr ? w->GetWindowTextA() : CStringA();
}

void CWnd::LimitText(int nChars) {
    if (auto* t = dynamic_cast<forms::TextBox*>(m_pControl)) t->SetMaxLength(nChars);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    // Read before the change, because the result reports the earlier state: nonzero means the
    // window was disabled.
    BOOL wasDisabled = !IsWindowEnabled();
    if (m_pControl != nullptr) m_pControl->SetEnabled(bEnable != FALSE);
    else if (dynamic_cast<CDialog*>(this) != nullptr && m_pForm != nullptr) m_pForm->SetEnabled(bEnable != FALSE);
    else m_bEnabled = bEnable;
    if (m_pDrawn) m_pDrawn->SetEnabled(bEnable != FALSE);
    return wasDisabled;
}

bool CWnd::IsWindowEnabledForPerson() const { return m_pControl == nullptr ? m_bEnabled != FALSE : m_pControl->Enabled(); }

BOOL CWnd::IsWindowEnabled() const {
    if (m_pControl != nullptr) return m_pControl->Enabled();
    if (dynamic_cast<const CDialog*>(this) != nullptr && m_pForm != nullptr) return m_pForm->Enabled();
    return m_bEnabled;
}

// Any nonzero nCmdShow shows the window and 0 hides it; no other difference between the values is
// kept. The result is the visibility before the call.
BOOL CWnd::ShowWindow(int nCmdShow) {
    BOOL was = IsWindowVisible();
    if (m_pControl != nullptr) m_pControl->SetVisible(nCmdShow != 0);
    if (m_pDrawn) m_pDrawn->SetVisible(nCmdShow != 0);
    return was;
}

// The control's answer comes first, then the drawn window's, then the form's, so a control can be
// hidden on a visible form.
BOOL CWnd::IsWindowVisible() const {
    if (m_pControl != nullptr) return m_pControl->Visible();
    if (m_pDrawn) return m_pDrawn->Visible();
    if (m_pForm != nullptr) return m_pForm->Visible();
    return FALSE;
}

// A window with m_bProcWindow set goes through its own focus call. Otherwise the parent must be a
// CDialog, or the focus stays where it is and null is returned.
CWnd* CWnd::SetFocus() {
    if (m_bProcWindow) return vyk::mfc::SetProcWindowFocus(this);
    CDialog* dlg = dynamic_cast<CDialog*>(m_pParentWnd);
    if (dlg == nullptr) return nullptr;
    // Taken before m_pFocus is overwritten, since it is the return value.
    CWnd* previous = GetFocus(dlg);
    // The dialog keeps its own wrapper, which lives as long as the window does.
    dlg->m_pFocus = m_pSubclassOf != nullptr ? m_pSubclassOf : this;
    if (m_pControl != nullptr && m_pForm != nullptr) m_pForm->SetActiveControl(m_pControl);
    return previous;
}

CWnd* CWnd::GetFocus(const CWnd* pDialog) {
    const auto* dlg = dynamic_cast<const CDialog*>(pDialog);
    CWnd* focus = dlg != nullptr ? dlg->m_pFocus : nullptr;
    return focus != nullptr && focus->m_pSubclassedBy != nullptr ? focus->m_pSubclassedBy : focus;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    if (CWnd* w = GetDlgItem(nIDButton)) w->SetCheck(static_cast<int>(nCheck));
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    CWnd* w = GetDlgItem(nIDButton);
    // An unknown id gives 0, the same as an unchecked button.
    return w != nullptr ? static_cast<UINT>(w->GetCheck()) : 0u;
}

// A check box's value is passed on as it is, while an option button's yes or no is mapped to the
// BST_ values. Without either control, m_nCheck holds the state.
int CWnd::GetCheck() const {
    if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) return c->Value();
    if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) return o->Value() ? BST_CHECKED : BST_UNCHECKED;
    return m_nCheck;
}

void CWnd::SetCheck(int nCheck) {
    // Setting a check mark from code is no click: the form control's Click is held back.
    auto held = m_pControl != nullptr ? m_pControl->OnClick : std::function<void()>();
    // The handler was copied out above, so it can be cleared here and moved back once the value is
    // set.
    if (m_pControl != nullptr) m_pControl->OnClick = nullptr;
    if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) c->SetValue(nCheck);
    else if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) o->SetValue(nCheck != 0);
    else m_nCheck = nCheck;
    if (m_pControl != nullptr) m_pControl->OnClick = std::move(held);
}

namespace {
// Where a control's container (a group box) lies in the dialog, in twips: control rectangles are
// the dialog's to callers, the form runtime keeps them in their container's.
void ContainerOffset(const forms::Control& c, double& left, double& top) {
    left = top = 0;
    for (const forms::Control* at = c.Container(); at != nullptr; at = at->Container()) left += at->Left(), top += at->Top();
}
} // namespace

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight) {
    if (m_pControl != nullptr) {
        double left = 0, top = 0;
        ContainerOffset(*m_pControl, left, top);
        // The container's offset is taken away to get from dialog to container coordinates. For x
        // = 20 in a group box at 150 twips, 20 * 15 - 150 places the control at 150 twips within
        // the box.
        m_pControl->Move(x * kTwipsPerPixel - left, y * kTwipsPerPixel - top, nWidth * kTwipsPerPixel, nHeight * kTwipsPerPixel);
    } else if (auto* dlg = dynamic_cast<CDialog*>(this)) {
        // For a dialog only the size is used; x and y are ignored.
        dlg->SetWindowSize(nWidth, nHeight);
    }
}

CRect CWnd::GetWindowRect() const {
    if (m_pControl != nullptr) {
        // Adding 0.5 before the cast rounds positive values to the nearest pixel: 157 twips give
        // 10 and 158 give 11.
        auto px = [](double twips) { return static_cast<LONG>(twips / kTwipsPerPixel + 0.5); };
        double left = 0, top = 0;
        ContainerOffset(*m_pControl, left, top);
        LONG l = px(m_pControl->Left() + left), t = px(m_pControl->Top() + top);
        // The width and height are rounded on their own and then added, so the size in pixels does
        // not vary with the position.
        return CRect(l, t, l + px(m_pControl->Width()), t + px(m_pControl->Height()));
    }
    if (const auto* dlg = dynamic_cast<const CDialog*>(this)) {
        CSize s = dlg->GetWindowSize();
        // A dialog's rectangle starts at 0, 0, in line with control rectangles being measured from
        // the dialog.
        return CRect(0, 0, s.cx, s.cy);
    }
    return CRect();
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd) {
    DWORD before = m_dwExStyle;
    // Removal goes first, so a bit named in both arguments ends up set. From 0x5, removing 0x4 and
    // adding 0x2 gives 0x3.
    m_dwExStyle = (m_dwExStyle & ~dwRemove) | dwAdd;
    if (m_pControl != nullptr && (dwAdd & WS_EX_RTLREADING)) m_pControl->SetRightToLeft(true);
    if (m_pForm != nullptr && m_pControl == nullptr && (dwAdd & WS_EX_RTLREADING)) m_pForm->SetRightToLeft(true);
    // FALSE means the style bits were already as requested.
    return before != m_dwExStyle;
}

void CWnd::SetDefaultButton(BOOL bDefault) {
    // Stored whatever the control type, because OnGetDlgCode and IsDefaultButton read this field
    // and not the form control.
    m_bDefault = bDefault;
    if (auto* b = dynamic_cast<forms::CommandButton*>(m_pControl)) b->SetDefault(bDefault != FALSE);
}

BOOL CWnd::IsDefaultButton() const { return m_bDefault; }

// FALSE means the command was not handled; this version handles none.
BOOL CWnd::OnCmdMsg(UINT) { return FALSE; }

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    // dwData is used as a topic number only for HELP_CONTEXT; other commands pass 0.
    int context = nCmd == HELP_CONTEXT ? static_cast<int>(dwData) : 0;
    forms::CurrentHost().HelpShown(App.HelpFile(), context);
}

// Returns the new row's index, so the first row gives 0. A null item becomes an empty row.
int CWnd::AddString(LPCSTR lpszItem) {
    m_items.push_back(ListItem{lpszItem != nullptr ? lpszItem : "", 0, 0});
    ShowListItems();
    return static_cast<int>(m_items.size()) - 1;
}

// Makes the visible list box match m_items, which is the master copy; without a list box the rows
// are simply kept. The list is cleared and refilled only when the count or a text differs, so a
// change of tick or selection leaves the rows in place.
void CWnd::ShowListItems() {
    auto* list = dynamic_cast<forms::ListBox*>(m_pControl);
    if (list == nullptr) return;
    // Written from code, not chosen by a person: the parent hears nothing of it.
    auto held = list->OnClick;
    auto heldCheck = list->OnItemCheck;
    list->OnClick = nullptr;
    list->OnItemCheck = nullptr;
    // Comparing the counts first means the loop asks only for rows the visible list has.
    bool same = list->ListCount() == GetCount();
    for (int i = 0; same && i < GetCount(); ++i) same = list->List(i) == m_items[static_cast<std::size_t>(i)].text;
    if (!same) {
        list->Clear();
        for (const ListItem& item : m_items) list->AddItem(item.text);
    }
    if (list->Style() == 1)
        for (int i = 0; i < GetCount(); ++i) list->SetSelected(i, m_items[static_cast<std::size_t>(i)].check != 0);
    // Set after the rows are in place, because clearing and refilling would not keep the
    // selection; -1 stands for none.
    list->SetListIndex(m_nCurSel);
    list->OnClick = std::move(held);
    list->OnItemCheck = std::move(heldCheck);
}

int CWnd::GetCount() const { return static_cast<int>(m_items.size()); }

// An index outside the list gives empty text, not an error.
CStringA CWnd::GetText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return CStringA();
    return CStringA(m_items[static_cast<std::size_t>(nIndex)].text);
}

void CWnd::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    // The data value is not displayed, so the visible list needs no refresh.
    if (nIndex >= 0 && nIndex < GetCount()) m_items[static_cast<std::size_t>(nIndex)].data = dwItemData;
}

DWORD_PTR CWnd::GetItemData(int nIndex) const {
    return (nIndex >= 0 && nIndex < GetCount()) ? m_items[static_cast<std::size_t>(nIndex)].data : 0;
}

void CWnd::SetItemCheck(int nIndex, int nCheck) {
    if (nIndex >= 0 && nIndex < GetCount()) m_items[static_cast<std::size_t>(nIndex)].check = nCheck;
    ShowListItems();
}

// The path for a tick made by a person: unlike SetItemCheck, it is refused while the control is
// disabled, and it tells the parent. The command value is packed as in WindowProc, with the
// notification code above the id.
void CWnd::UserSetItemCheck(int nIndex, int nCheck) {
    if (nIndex < 0 || nIndex >= GetCount() || !IsWindowEnabledForPerson()) return;
    // Changed before the parent is told, so its handler already reads the new state.
    SetItemCheck(nIndex, nCheck);
    if (m_pParentWnd != nullptr) m_pParentWnd->OnCmdMsg((static_cast<UINT>(CLBN_CHKCHANGE) << 16) | static_cast<UINT>(m_nID));
}

int CWnd::GetItemCheck(int nIndex) const {
    return (nIndex >= 0 && nIndex < GetCount()) ? m_items[static_cast<std::size_t>(nIndex)].check : 0;
}

int CWnd::SetCurSel(int nSelect) {
    // Here -1 is a valid request that clears the selection, and it is also the result for a bad
    // index, which leaves the selection alone.
    if (nSelect < -1 || nSelect >= GetCount()) return -1;
    m_nCurSel = nSelect;
    ShowListItems();
    return nSelect;
}

void CWnd::ResetContent() {
    m_items.clear();
    // The selection must go with the rows, or ShowListItems would pass on an index to a row that
    // no longer exists.
    m_nCurSel = -1;
    ShowListItems();
}
