// CDialog: the modal run over a form, the template's controls, command routing and data exchange.
#include "platform/mfc/CDialog.h"

#include "platform/mfc/dialog_form.h"
#include "platform/mfc/module.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/TextBox.h"

#include <map>

// Builds a dialog's controls from a template, runs the dialog modally on a form and routes clicks
// back to it. DoModalFrom creates the form, CreateWindowFrom fills it through CreateControl, and
// ShowModalOverOwner waits until EndDialog hides it. Template items become CWnd wrappers in
// m_children that point to forms controls owned by m_controls, so the two lists are built and torn
// down together. OnOK ends the dialog once UpdateData has moved the values through DoDataExchange.
// A dialog may also sit on another window's form; m_pOwnedForm is then null.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// 1440 twips to the inch at 96 pixels to the inch; a control 100 pixels wide is 1500 twips.
constexpr double kTwipsPerPixel = 15.0;

// The loaded form of a window handle, or null.
forms::Form* FormOfHandle(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    for (forms::Form* f : forms::MessageLoop::Get().Forms())
        if (f->hWndIfLoaded() == hWnd) return f;
    return nullptr;
}

// The group box of the dialog that holds a rectangle wholly, if any (the innermost one).
forms::Frame* GroupBoxHolding(const std::vector<std::unique_ptr<forms::Control>>& controls, const CRect& r) {
    // The last match wins, so nested boxes resolve to the inner one when the template lists the
    // outer one first.
    forms::Frame* found = nullptr;
    for (const auto& c : controls) {
        auto* frame = dynamic_cast<forms::Frame*>(c.get());
        if (frame == nullptr) continue;
        double left = 0, top = 0;
        // Left and Top are relative to the container, so they are summed up the chain: a frame at
        // 150 inside one at 300 lies at 450 on the form.
        for (const forms::Control* at = frame; at != nullptr; at = at->Container()) left += at->Left(), top += at->Top();
        if (r.left * kTwipsPerPixel >= left && r.top * kTwipsPerPixel >= top &&
            r.right * kTwipsPerPixel <= left + frame->Width() && r.bottom * kTwipsPerPixel <= top + frame->Height())
            found = frame;
    }
    return found;
}
} // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate) { m_pParentWnd = pParentWnd; }

CDialog::~CDialog() {
    DestroyChildren();
    if (m_pOwnedForm) {
        m_bEnding = TRUE;
        m_pOwnedForm.reset();
    }
}

// Taken from the runtime class, so the name follows the object's own class; scripted hosts find a
// dialog's form by it.
std::string CDialog::FormName() const { return GetRuntimeClass()->m_lpszClassName; }

CDialog* CDialog::FromForm(forms::Form& form) {
    auto* f = dynamic_cast<CDialogForm*>(&form);
    return f != nullptr ? &f->Dialog() : nullptr;
}

INT_PTR CDialog::DoModal() { return DoModalFrom(nullptr); }

INT_PTR CDialog::DoModalFrom(HINSTANCE hModule) {
    vyk::mfc::DialogTemplate tmpl;
    HINSTANCE module = hModule != nullptr ? hModule : AfxGetResourceHandle();
    // Leaves before anything has been created, so there is nothing to tear down.
    if (!vyk::mfc::FindDialogTemplate(module, m_nIDTemplate, tmpl)) return -1;
    m_nModalResult = -1;
    // The previous run left this TRUE; clearing it lets one dialog object be run again.
    m_bEnding = FALSE;
    m_pOwnedForm = std::make_unique<CDialogForm>(*this, FormName());
    // Runs on every way out from here on, exceptions included. The form is unloaded while its
    // controls still exist, then the controls go, then the form.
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
    ShowModalOverOwner();
    // The result is worked out before Teardown sets m_bEnding. A form that closed without
    // EndDialog leaves the flag FALSE and counts as cancelled.
    return m_bEnding ? m_nModalResult : IDCANCEL;
}

void CDialog::ShowModalOverOwner() {
    forms::Form* owner = m_pParentWnd != nullptr ? m_pParentWnd->GetForm() : nullptr;
    if (owner == nullptr) owner = FormOfHandle(m_hWndOwner);
    // An owner that is unloaded, hidden or the dialog's own form is dropped, and the dialog is
    // shown without one.
    if (owner != nullptr && (!owner->Loaded() || !owner->Visible() || owner == m_pOwnedForm.get())) owner = nullptr;
    // A fixed frame, as a dialog resource's modal frame is.
    m_pOwnedForm->SetBorderStyle(3);
    m_pOwnedForm->SetStartUpPosition(vbStartUpOwner);
    m_pOwnedForm->Show(vbModal, owner);
}

bool CDialog::CreateWindowFrom(const vyk::mfc::DialogTemplate& dialogTemplate, forms::Form* pHostForm) {
    m_pForm = pHostForm;
    m_dwExStyle = dialogTemplate.exStyle;
    // On a host form that belongs to another window, the caption and size are left as they are and
    // just the controls are added.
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
        // The template gives the client area; the form's size is its outer one.
        forms::Form& f = *m_pOwnedForm;
        // Outer width is client width plus the frame: 200 pixels with a 90 twip frame gives 3090.
        // The frame is measured anew on each call, so repeated sizing does not add up.
        f.SetWidth(cx * kTwipsPerPixel + (f.Width() - f.ScaleWidth()));
        f.SetHeight(cy * kTwipsPerPixel + (f.Height() - f.ScaleHeight()));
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
    // The counter is shared by all dialogs in the process. Control 1 of LvPageSetupDlg might be
    // named "LvPageSetupDlg.Ctl1.7".
    std::string name = FormName() + ".Ctl" + std::to_string(item.id) + "." + std::to_string(++s_serial);
    std::unique_ptr<forms::Control> control;
    UINT id = static_cast<UINT>(item.id);
    // A kind without a case leaves control null; its wrapper is still added and returned, with no
    // forms control behind it.
    switch (item.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto b = std::make_unique<forms::CommandButton>(*m_pForm, name);
        b->SetCaption(item.text);
        if (item.id == IDCANCEL) b->SetCancel(true);
        b->OnClick = [this, id] { OnCmdMsg(id); };
        if ((item.style & BS_TYPEMASK) == BS_OWNERDRAW) {
            // The raw pointer stays good when the wrapper moves into m_children, because the move
            // changes the owner and not the object's address.
            b->OnDrawItem = [w = wrapper.get()](forms::DrawItemRequest& request) { vyk::mfc::DrawOwnerItem(*w, request); };
            // Its face shows the focus as far as the window's focus messages let it know.
            auto focus = [w = wrapper.get()](UINT message) {
                // Looked up when the focus changes, so a window that subclasses the button after
                // its creation still gets the messages.
                CWnd* target = w->m_pSubclassedBy != nullptr ? w->m_pSubclassedBy : w;
                target->SendMessage(message, 0, 0);
            };
            b->OnGotFocus = [focus] { focus(WM_SETFOCUS); };
            b->OnLostFocus = [focus] { focus(WM_KILLFOCUS); };
        }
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
        // An edit has no click handler; its text is picked up when DDX_Text asks for it.
        auto t = std::make_unique<forms::TextBox>(*m_pForm, name);
        if (item.style & ES_MULTILINE) t->SetMultiLine(true);
        if (item.style & ES_READONLY) t->SetLocked(true);
        t->SetText(item.text);
        control = std::move(t);
        break;
    }
    case ControlKind::GroupBox: {
        auto g = std::make_unique<forms::Frame>(*m_pForm, name);
        g->SetCaption(item.text);
        control = std::move(g);
        break;
    }
    case ControlKind::Icon: {
        // The text names the icon: a message box's icon by its MB_ICON number, else a picture key.
        static const std::map<std::string, std::string> kMessageIcons = {
            {"16", "critical"}, {"32", "question"}, {"48", "exclamation"}, {"64", "information"}};
        auto p = std::make_unique<forms::PictureBox>(*m_pForm, name);
        // "48" becomes the exclamation picture, while a text not in the table is used as the
        // picture key itself. The tag keeps the template's text in both cases.
        const auto known = kMessageIcons.find(item.text);
        p->SetPicture(forms::Picture{known != kMessageIcons.end() ? known->second : item.text});
        p->SetTag(item.text);
        p->SetBorderStyle(0);
        p->SetTabStop(false);
        control = std::move(p);
        break;
    }
    case ControlKind::Static: {
        auto l = std::make_unique<forms::Label>(*m_pForm, name);
        l->SetCaption(item.text);
        // A static control breaks its text at the words to fit its width.
        l->SetWordWrap(true);
        control = std::move(l);
        break;
    }
    case ControlKind::ListBox:
    case ControlKind::CheckListBox: {
        // The items live in the wrapper; the list shows them, and what a person chooses or ticks
        // there goes back to the wrapper and on to the dialog.
        auto l = std::make_unique<forms::ListBox>(*m_pForm, name);
        if (item.kind == ControlKind::CheckListBox) l->SetStyle(1);
        CWnd* w = wrapper.get();
        l->OnClick = [this, w, id, list = l.get()] {
            // Stored before the dialog is told, so a handler that asks the wrapper for the
            // selection sees the new one.
            w->m_nCurSel = list->ListIndex();
            OnCmdMsg(id);
        };
        l->OnItemCheck = [w, list = l.get()](int index) { w->UserSetItemCheck(index, list->Selected(index) ? 1 : 0); };
        control = std::move(l);
        break;
    }
    }
    if (control) {
        double left = item.rect.left * kTwipsPerPixel, top = item.rect.top * kTwipsPerPixel;
        // Searches the controls created so far, so a group box must precede its contents in the
        // template. Positions then become relative to the box: 20 pixels is 300 twips, or 150
        // inside a box at 150.
        if (forms::Frame* group = GroupBoxHolding(m_controls, item.rect)) {
            control->SetContainer(group);
            for (const forms::Control* at = group; at != nullptr; at = at->Container()) left -= at->Left(), top -= at->Top();
        }
        control->Move(left, top, item.rect.Width() * kTwipsPerPixel, item.rect.Height() * kTwipsPerPixel);
        if (item.exStyle & WS_EX_RTLREADING) control->SetRightToLeft(true);
        // The wrapper borrows the control; ownership passes to m_controls on the next line.
        wrapper->m_pControl = control.get();
        m_controls.push_back(std::move(control));
    }
    if (item.kind == ControlKind::DefPushButton) wrapper->SetDefaultButton(TRUE);
    m_children.push_back(std::move(wrapper));
    return m_children.back().get();
}

void CDialog::ShowChildren(bool bShow) {
    if (!bShow) {
        // Remembers just the controls it hides, so those already hidden stay hidden when the rest
        // are shown again. A second call to hide adds nothing to the list.
        for (const auto& c : m_controls)
            if (c->Visible()) {
                c->SetVisible(false);
                m_hiddenControls.push_back(c.get());
            }
        return;
    }
    for (forms::Control* c : m_hiddenControls) c->SetVisible(true);
    m_hiddenControls.clear();
}

void CDialog::DestroyChildren() {
    // This and the hidden list borrow from the objects destroyed below, so they are cleared first.
    m_pFocus = nullptr;
    m_hiddenControls.clear();
    TakeDrawnWindowsOffForm();
    // Wrappers go before the controls they point to. The controls then go from last to first, so
    // the contents of a group box are destroyed before the box.
    m_children.clear();
    // Controls go before their form (they unregister from it).
    while (!m_controls.empty()) m_controls.pop_back();
}

void CDialog::HandleInitDialog() {
    // Set before OnInitDialog, so that code can already use the window handle.
    if (m_pOwnedForm) m_hWnd = m_pOwnedForm->hWnd();
    BOOL focusDefault = OnInitDialog();
    // TRUE asks for the default focus, given to the first tab stop in template order that is not a
    // static. A focus chosen during OnInitDialog is kept.
    if (focusDefault && m_pFocus == nullptr) {
        for (auto& child : m_children) {
            if (child->m_pControl != nullptr && child->m_pControl->TabStop() && child->m_kind != vyk::mfc::ControlKind::Static) {
                m_pFocus = child.get();
                break;
            }
        }
    }
}

// Takes the same route as a click on the IDCANCEL button.
void CDialog::HandleCancelRequest() { OnCmdMsg(IDCANCEL); }

BOOL CDialog::OnInitDialog() {
    // Fills the controls from the members, so members set before DoModal are what the dialog first
    // shows.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed exchange leaves the dialog up with its entries untouched.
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
    // Result and flag are stored before the form is hidden, because hiding lets the modal Show
    // return and DoModalFrom then reads both. Without a form of its own, the dialog just records
    // them.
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
    // Other ids are reported as not handled.
    return FALSE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    // TRUE moves control contents into the members, FALSE the other way. An exchange routine
    // reports a bad value by setting m_bFailed, which makes the result FALSE.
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
    // An id with no control is skipped: the value keeps what it had and the exchange does not
    // fail.
    if (w == nullptr) return;
    if (pDX->m_bSaveAndValidate) value = w->GetWindowTextA();
    else w->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (w == nullptr) return;
    // The check state is exchanged as a number, so states beyond on and off are not reduced to a
    // BOOL here.
    if (pDX->m_bSaveAndValidate) value = w->GetCheck();
    else w->SetCheck(value);
}
