// CDialog: the modal run over a form, the template's controls, command routing and data exchange.
#include "platform/mfc/CDialog.h"

#include "platform/mfc/dialog_form.h"
#include "platform/mfc/module.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TextBox.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
constexpr double kTwipsPerPixel = 15.0;
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate) { m_pParentWnd = pParentWnd; }

CDialog::~CDialog() {
    DestroyChildren();
    if (m_pOwnedForm) {
        m_bEnding = TRUE;
        m_pOwnedForm.reset();
    }
}

std::string CDialog::FormName() const { return GetRuntimeClass()->m_lpszClassName; }

CDialog* CDialog::FromForm(forms::Form& form) {
    auto* f = dynamic_cast<CDialogForm*>(&form);
    return f != nullptr ? &f->Dialog() : nullptr;
}

INT_PTR CDialog::DoModal() { return DoModalFrom(nullptr); }

INT_PTR CDialog::DoModalFrom(HINSTANCE hModule) {
    vyk::mfc::DialogTemplate tmpl;
    HINSTANCE module = hModule != nullptr ? hModule : AfxGetResourceHandle();
    if (!vyk::mfc::FindDialogTemplate(module, m_nIDTemplate, tmpl)) return -1;
    m_nModalResult = -1;
    m_bEnding = FALSE;
    m_pOwnedForm = std::make_unique<CDialogForm>(*this, FormName());
    struct Teardown {
        CDialog& d;
        ~Teardown() {
            d.m_bEnding = TRUE;
            if (d.m_pOwnedForm && d.m_pOwnedForm->Loaded()) d.m_pOwnedForm->Unload();
            d.DestroyChildren();
            d.m_pOwnedForm.reset();
            d.m_pForm = nullptr;
            d.m_hWnd = nullptr;
        }
    } teardown{*this};
    if (!CreateWindowFrom(tmpl, m_pOwnedForm.get())) return -1;
    m_pOwnedForm->Show(vbModal);
    return m_bEnding ? m_nModalResult : IDCANCEL;
}

bool CDialog::CreateWindowFrom(const vyk::mfc::DialogTemplate& dialogTemplate, forms::Form* pHostForm) {
    m_pForm = pHostForm;
    m_dwExStyle = dialogTemplate.exStyle;
    if (m_pOwnedForm.get() == pHostForm) {
        pHostForm->SetCaption(dialogTemplate.caption);
        SetWindowSize(dialogTemplate.size.cx, dialogTemplate.size.cy);
    }
    for (const auto& item : dialogTemplate.items) {
        if (CreateControl(item) == nullptr) return false;
    }
    return true;
}

void CDialog::SetWindowSize(LONG cx, LONG cy) {
    m_size = CSize{cx, cy};
    if (m_pOwnedForm) {
        m_pOwnedForm->SetWidth(cx * kTwipsPerPixel);
        m_pOwnedForm->SetHeight(cy * kTwipsPerPixel);
    }
}

CWnd* CDialog::CreateControl(const vyk::mfc::DialogItem& item) {
    if (m_pForm == nullptr) return nullptr;
    using vyk::mfc::ControlKind;
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_nID = item.id;
    wrapper->m_kind = item.kind;
    wrapper->m_pParentWnd = this;
    wrapper->m_pForm = m_pForm;
    wrapper->m_dwExStyle = item.exStyle;
    // Names are unique on the form even when two pages of one class share it.
    static int s_serial = 0;
    std::string name = FormName() + ".Ctl" + std::to_string(item.id) + "." + std::to_string(++s_serial);
    std::unique_ptr<forms::Control> control;
    UINT id = static_cast<UINT>(item.id);
    switch (item.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto b = std::make_unique<forms::CommandButton>(*m_pForm, name);
        b->SetCaption(item.text);
        if (item.id == IDCANCEL) b->SetCancel(true);
        b->OnClick = [this, id] { OnCmdMsg(id); };
        control = std::move(b);
        break;
    }
    case ControlKind::CheckBox: {
        auto c = std::make_unique<forms::CheckBox>(*m_pForm, name);
        c->SetCaption(item.text);
        c->OnClick = [this, id] { OnCmdMsg(id); };
        control = std::move(c);
        break;
    }
    case ControlKind::RadioButton: {
        auto o = std::make_unique<forms::OptionButton>(*m_pForm, name);
        o->SetCaption(item.text);
        o->OnClick = [this, id] { OnCmdMsg(id); };
        control = std::move(o);
        break;
    }
    case ControlKind::Edit: {
        auto t = std::make_unique<forms::TextBox>(*m_pForm, name);
        t->SetText(item.text);
        control = std::move(t);
        break;
    }
    case ControlKind::Static:
    case ControlKind::Icon:
    case ControlKind::GroupBox: {
        auto l = std::make_unique<forms::Label>(*m_pForm, name);
        l->SetCaption(item.text);
        control = std::move(l);
        break;
    }
    case ControlKind::ListBox:
    case ControlKind::CheckListBox:
        break;  // the list's items live in its wrapper
    }
    if (control) {
        control->Move(item.rect.left * kTwipsPerPixel, item.rect.top * kTwipsPerPixel, item.rect.Width() * kTwipsPerPixel,
                      item.rect.Height() * kTwipsPerPixel);
        if (item.exStyle & WS_EX_RTLREADING) control->SetRightToLeft(true);
        wrapper->m_pControl = control.get();
        m_controls.push_back(std::move(control));
    }
    if (item.kind == ControlKind::DefPushButton) wrapper->SetDefaultButton(TRUE);
    m_children.push_back(std::move(wrapper));
    return m_children.back().get();
}

void CDialog::DestroyChildren() {
    m_pFocus = nullptr;
    m_children.clear();
    // Controls go before their form (they unregister from it).
    while (!m_controls.empty()) m_controls.pop_back();
}

void CDialog::HandleInitDialog() {
    if (m_pOwnedForm) m_hWnd = m_pOwnedForm->hWnd();
    BOOL focusDefault = OnInitDialog();
    if (focusDefault && m_pFocus == nullptr) {
        for (auto& child : m_children) {
            if (child->m_pControl != nullptr && child->m_pControl->TabStop() && child->m_kind != vyk::mfc::ControlKind::Static) {
                m_pFocus = child.get();
                break;
            }
        }
    }
}

void CDialog::HandleCancelRequest() { OnCmdMsg(IDCANCEL); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnHelpInfo(HELPINFO* pHelpInfo) {
    if (pHelpInfo == nullptr || pHelpInfo->dwContextId == 0) return FALSE;
    WinHelp(pHelpInfo->dwContextId, HELP_CONTEXT);
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnding = TRUE;
    if (m_pOwnedForm && m_pOwnedForm->Visible()) m_pOwnedForm->Hide();
}

BOOL CDialog::OnCmdMsg(UINT nID) {
    if (nID == IDOK) {
        OnOK();
        return TRUE;
    }
    if (nID == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl != nullptr) pWndCtrl->SetFocus();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CStringA& value) {
    CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (w == nullptr) return;
    if (pDX->m_bSaveAndValidate) value = w->GetWindowTextA();
    else w->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (w == nullptr) return;
    if (pDX->m_bSaveAndValidate) value = w->GetCheck();
    else w->SetCheck(value);
}
