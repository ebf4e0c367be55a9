// CWnd: child-control access by id and the control operations over the form runtime's controls.
#include "platform/mfc/CWnd.h"

#include "platform/mfc/CDialog.h"

#include "platform/forms/App.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Host.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TextBox.h"

#include <map>
#include <mutex>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

constexpr double kTwipsPerPixel = 15.0;

struct TemplateKey {
    HINSTANCE module;
    UINT id;
    bool operator<(const TemplateKey& o) const { return module != o.module ? module < o.module : id < o.id; }
};

struct TemplateTable {
    std::mutex lock;
    std::map<TemplateKey, vyk::mfc::DialogTemplate> templates;
};

TemplateTable& Templates() {
    static TemplateTable* table = new TemplateTable;  // outlives the libraries' static destructors
    return *table;
}

} // namespace

namespace vyk::mfc {

void RegisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate dialogTemplate) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    t.templates[{hModule, nIDTemplate}] = std::move(dialogTemplate);
}

void UnregisterDialogTemplate(HINSTANCE hModule, UINT nIDTemplate) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    t.templates.erase({hModule, nIDTemplate});
}

bool FindDialogTemplate(HINSTANCE hModule, UINT nIDTemplate, DialogTemplate& out) {
    TemplateTable& t = Templates();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.templates.find({hModule, nIDTemplate});
    if (it == t.templates.end()) return false;
    out = it->second;
    return true;
}

} // namespace vyk::mfc

CWnd::CWnd() = default;
CWnd::~CWnd() = default;

CWnd* CWnd::GetDlgItem(int nID) const {
    const auto* dlg = dynamic_cast<const CDialog*>(this);
    if (dlg == nullptr) return nullptr;
    for (const auto& child : dlg->m_children) {
        if (child->m_nID == nID) return child.get();
    }
    return nullptr;
}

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
}

void CWnd::GetWindowText(CStringA& rString) const { rString = GetWindowTextA(); }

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
    return CStringA();
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(lpszString);
}

CStringA CWnd::GetDlgItemText(int nID) const {
    CWnd* w = GetDlgItem(nID);
    return w != nullptr ? w->GetWindowTextA() : CStringA();
}

void CWnd::LimitText(int nChars) {
    if (auto* t = dynamic_cast<forms::TextBox*>(m_pControl)) t->SetMaxLength(nChars);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    BOOL wasDisabled = !IsWindowEnabled();
    if (m_pControl != nullptr) m_pControl->SetEnabled(bEnable != FALSE);
    else if (dynamic_cast<CDialog*>(this) != nullptr && m_pForm != nullptr) m_pForm->SetEnabled(bEnable != FALSE);
    else m_bEnabled = bEnable;
    return wasDisabled;
}

bool CWnd::IsWindowEnabledForPerson() const { return m_pControl == nullptr ? m_bEnabled != FALSE : m_pControl->Enabled(); }

BOOL CWnd::IsWindowEnabled() const {
    if (m_pControl != nullptr) return m_pControl->Enabled();
    if (dynamic_cast<const CDialog*>(this) != nullptr && m_pForm != nullptr) return m_pForm->Enabled();
    return m_bEnabled;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    BOOL was = IsWindowVisible();
    if (m_pControl != nullptr) m_pControl->SetVisible(nCmdShow != 0);
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    if (m_pControl != nullptr) return m_pControl->Visible();
    if (m_pForm != nullptr) return m_pForm->Visible();
    return FALSE;
}

CWnd* CWnd::SetFocus() {
    CDialog* dlg = dynamic_cast<CDialog*>(m_pParentWnd);
    if (dlg == nullptr) return nullptr;
    CWnd* previous = dlg->m_pFocus;
    dlg->m_pFocus = this;
    if (m_pControl != nullptr && m_pForm != nullptr) m_pForm->SetActiveControl(m_pControl);
    return previous;
}

CWnd* CWnd::GetFocus(const CWnd* pDialog) {
    const auto* dlg = dynamic_cast<const CDialog*>(pDialog);
    return dlg != nullptr ? dlg->m_pFocus : nullptr;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    if (CWnd* w = GetDlgItem(nIDButton)) w->SetCheck(static_cast<int>(nCheck));
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    CWnd* w = GetDlgItem(nIDButton);
    return w != nullptr ? static_cast<UINT>(w->GetCheck()) : 0u;
}

int CWnd::GetCheck() const {
    if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) return c->Value();
    if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) return o->Value() ? BST_CHECKED : BST_UNCHECKED;
    return m_nCheck;
}

void CWnd::SetCheck(int nCheck) {
    // Setting a check mark from code is no click: the form control's Click is held back.
    auto held = m_pControl != nullptr ? m_pControl->OnClick : std::function<void()>();
    if (m_pControl != nullptr) m_pControl->OnClick = nullptr;
    if (auto* c = dynamic_cast<forms::CheckBox*>(m_pControl)) c->SetValue(nCheck);
    else if (auto* o = dynamic_cast<forms::OptionButton*>(m_pControl)) o->SetValue(nCheck != 0);
    else m_nCheck = nCheck;
    if (m_pControl != nullptr) m_pControl->OnClick = std::move(held);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight) {
    if (m_pControl != nullptr) {
        m_pControl->Move(x * kTwipsPerPixel, y * kTwipsPerPixel, nWidth * kTwipsPerPixel, nHeight * kTwipsPerPixel);
    } else if (auto* dlg = dynamic_cast<CDialog*>(this)) {
        dlg->SetWindowSize(nWidth, nHeight);
    }
}

CRect CWnd::GetWindowRect() const {
    if (m_pControl != nullptr) {
        auto px = [](double twips) { return static_cast<LONG>(twips / kTwipsPerPixel + 0.5); };
        LONG l = px(m_pControl->Left()), t = px(m_pControl->Top());
        return CRect(l, t, l + px(m_pControl->Width()), t + px(m_pControl->Height()));
    }
    if (const auto* dlg = dynamic_cast<const CDialog*>(this)) {
        CSize s = dlg->GetWindowSize();
        return CRect(0, 0, s.cx, s.cy);
    }
    return CRect();
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd) {
    DWORD before = m_dwExStyle;
    m_dwExStyle = (m_dwExStyle & ~dwRemove) | dwAdd;
    if (m_pControl != nullptr && (dwAdd & WS_EX_RTLREADING)) m_pControl->SetRightToLeft(true);
    if (m_pForm != nullptr && m_pControl == nullptr && (dwAdd & WS_EX_RTLREADING)) m_pForm->SetRightToLeft(true);
    return before != m_dwExStyle;
}

void CWnd::SetDefaultButton(BOOL bDefault) {
    m_bDefault = bDefault;
    if (auto* b = dynamic_cast<forms::CommandButton*>(m_pControl)) b->SetDefault(bDefault != FALSE);
}

BOOL CWnd::IsDefaultButton() const { return m_bDefault; }

BOOL CWnd::OnCmdMsg(UINT) { return FALSE; }

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    int context = nCmd == HELP_CONTEXT ? static_cast<int>(dwData) : 0;
    forms::CurrentHost().HelpShown(App.HelpFile(), context);
}

int CWnd::AddString(LPCSTR lpszItem) {
    m_items.push_back(ListItem{lpszItem != nullptr ? lpszItem : "", 0, 0});
    return static_cast<int>(m_items.size()) - 1;
}

int CWnd::GetCount() const { return static_cast<int>(m_items.size()); }

CStringA CWnd::GetText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return CStringA();
    return CStringA(m_items[static_cast<std::size_t>(nIndex)].text);
}

void CWnd::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    if (nIndex >= 0 && nIndex < GetCount()) m_items[static_cast<std::size_t>(nIndex)].data = dwItemData;
}

DWORD_PTR CWnd::GetItemData(int nIndex) const {
    return (nIndex >= 0 && nIndex < GetCount()) ? m_items[static_cast<std::size_t>(nIndex)].data : 0;
}

void CWnd::SetItemCheck(int nIndex, int nCheck) {
    if (nIndex >= 0 && nIndex < GetCount()) m_items[static_cast<std::size_t>(nIndex)].check = nCheck;
}

void CWnd::UserSetItemCheck(int nIndex, int nCheck) {
    if (nIndex < 0 || nIndex >= GetCount() || !IsWindowEnabledForPerson()) return;
    SetItemCheck(nIndex, nCheck);
    if (m_pParentWnd != nullptr) m_pParentWnd->OnCmdMsg((static_cast<UINT>(CLBN_CHKCHANGE) << 16) | static_cast<UINT>(m_nID));
}

int CWnd::GetItemCheck(int nIndex) const {
    return (nIndex >= 0 && nIndex < GetCount()) ? m_items[static_cast<std::size_t>(nIndex)].check : 0;
}

int CWnd::SetCurSel(int nSelect) {
    if (nSelect < -1 || nSelect >= GetCount()) return -1;
    m_nCurSel = nSelect;
    return nSelect;
}

void CWnd::ResetContent() {
    m_items.clear();
    m_nCurSel = -1;
}
