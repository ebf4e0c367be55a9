// The property sheet's run: page activation, acceptance through the pages, and the sheet's buttons.
#include "platform/mfc/CPropertySheet.h"

#include "platform/mfc/dialog_form.h"
#include "platform/mfc/module.h"

#include "platform/forms/Form.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate, nullptr), m_nIDCaption(nIDCaption) {}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}
// A page does not end the sheet: its OK and Cancel only take part in the sheet's.
void CPropertyPage::OnOK() { m_bModified = FALSE; }
void CPropertyPage::OnCancel() {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CDialog(0, pParentWnd), m_nIDCaption(nIDCaption), m_nStartPage(iSelectPage) {}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage == nullptr) return;
    pPage->m_pSheet = this;
    pPage->m_pParentWnd = this;
    m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return (nPage >= 0 && nPage < GetPageCount()) ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

BOOL CPropertySheet::SetActivePage(int nPage) {
    CPropertyPage* next = GetPage(nPage);
    if (next == nullptr) return FALSE;
    CPropertyPage* current = GetActivePage();
    if (current != nullptr) {
        if (current == next) return TRUE;
        if (!current->OnKillActive()) return FALSE;
    }
    if (!next->m_bCreated) {
        vyk::mfc::DialogTemplate tmpl;
        HINSTANCE module = m_hPageModule != nullptr ? m_hPageModule : AfxGetResourceHandle();
        if (!vyk::mfc::FindDialogTemplate(module, next->m_nIDTemplate, tmpl)) return FALSE;
        if (!next->CreateWindowFrom(tmpl, m_pForm)) return FALSE;
        next->m_hWnd = m_hWnd;
        next->m_bCreated = TRUE;
        next->HandleInitDialog();
    }
    if (current != nullptr) current->ShowChildren(false);
    next->ShowChildren(true);
    m_nActive = nPage;
    next->OnSetActive();
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() { return DoModalWith(nullptr); }

INT_PTR CPropertySheet::DoModalWith(HINSTANCE hModule) {
    if (m_pages.empty()) return -1;
    m_hPageModule = hModule;
    m_nModalResult = -1;
    m_bEnding = FALSE;
    m_nActive = -1;
    for (CPropertyPage* p : m_pages) p->m_bCreated = FALSE;
    m_pOwnedForm = std::make_unique<CDialogForm>(*this, FormName());
    struct Teardown {
        CPropertySheet& s;
        ~Teardown() {
            s.m_bEnding = TRUE;
            if (s.m_pOwnedForm && s.m_pOwnedForm->Loaded()) s.m_pOwnedForm->Unload();
            for (CPropertyPage* p : s.m_pages) {
                p->DestroyChildren();
                p->m_pForm = nullptr;
                p->m_hWnd = nullptr;
            }
            s.DestroyChildren();
            s.m_pOwnedForm.reset();
            s.m_pForm = nullptr;
            s.m_hWnd = nullptr;
        }
    } teardown{*this};
    vyk::mfc::DialogTemplate frame;
    CStringA caption;
    if (m_nIDCaption != 0) caption.LoadString(m_nIDCaption, hModule);
    frame.caption = caption.str();
    // The sheet is as large as its largest page, with the button row under it.
    m_pageSize = CSize{0, 0};
    for (CPropertyPage* p : m_pages) {
        vyk::mfc::DialogTemplate page;
        if (!vyk::mfc::FindDialogTemplate(hModule != nullptr ? hModule : AfxGetResourceHandle(), p->m_nIDTemplate, page)) continue;
        m_pageSize.cx = std::max(m_pageSize.cx, page.size.cx);
        m_pageSize.cy = std::max(m_pageSize.cy, page.size.cy);
    }
    frame.size = CSize{m_pageSize.cx, m_pageSize.cy + vyk::mfc::DialogUnitsToPixelsY(7 + 14 + 7)};
    frame.items.push_back({IDOK, vyk::mfc::ControlKind::DefPushButton, "OK", {}, 0});
    frame.items.push_back({IDCANCEL, vyk::mfc::ControlKind::PushButton, "Cancel", {}, 0});
    if (!m_bWizard) frame.items.push_back({ID_APPLY_NOW, vyk::mfc::ControlKind::PushButton, "Apply", {}, 0});
    if (m_dwFlags & PSH_HASHELP) frame.items.push_back({IDHELP, vyk::mfc::ControlKind::PushButton, "Help", {}, 0});
    if (!CreateWindowFrom(frame, m_pOwnedForm.get())) return -1;
    m_pOwnedForm->Show(vbModal);
    return m_bEnding ? m_nModalResult : IDCANCEL;
}

BOOL CPropertySheet::OnInitDialog() {
    if (m_pOwnedForm) m_hWnd = m_pOwnedForm->hWnd();
    int start = static_cast<int>(m_nStartPage) < GetPageCount() ? static_cast<int>(m_nStartPage) : 0;
    SetActivePage(start);
    LayOutButtons();
    return TRUE;
}

void CPropertySheet::LayOutButtons() {
    using vyk::mfc::DialogUnitsToPixelsX;
    using vyk::mfc::DialogUnitsToPixelsY;
    const LONG width = DialogUnitsToPixelsX(50), height = DialogUnitsToPixelsY(14), gap = DialogUnitsToPixelsX(4);
    const LONG top = m_pageSize.cy + DialogUnitsToPixelsY(7);
    // From the right end; Next and Finish share one place, as a wizard shows one of them.
    const std::vector<std::vector<UINT>> places =
        m_bWizard ? std::vector<std::vector<UINT>>{{IDHELP}, {IDCANCEL}, {0x3024, ID_WIZFINISH}, {0x3023}}
                  : std::vector<std::vector<UINT>>{{IDHELP}, {ID_APPLY_NOW}, {IDCANCEL}, {IDOK}};
    LONG right = GetWindowSize().cx - DialogUnitsToPixelsX(7);
    for (const auto& place : places) {
        bool used = false;
        for (UINT id : place) {
            CWnd* button = GetDlgItem(static_cast<int>(id));
            if (button == nullptr || button->GetControl() == nullptr) continue;
            button->MoveWindow(right - width, top, width, height);
            used = true;
        }
        // Back stands against Next, as the pair reads.
        if (used) right -= width + (place.front() == IDCANCEL && m_bWizard ? DialogUnitsToPixelsX(7) : m_bWizard && place.size() == 2 ? 0 : gap);
    }
}

BOOL CPropertySheet::DoApply() {
    if (CPropertyPage* current = GetActivePage()) {
        if (!current->OnKillActive()) return FALSE;
    }
    for (CPropertyPage* p : m_pages) {
        if (p->m_bCreated && !p->OnApply()) return FALSE;
    }
    return TRUE;
}

BOOL CPropertySheet::OnCmdMsg(UINT nID) {
    switch (nID) {
    case IDOK:
        if (DoApply()) EndDialog(m_bWizard ? ID_WIZFINISH : IDOK);
        return TRUE;
    case ID_APPLY_NOW:
        DoApply();
        return TRUE;
    case IDCANCEL:
        for (CPropertyPage* p : m_pages) {
            if (p->m_bCreated) p->OnCancel();
        }
        EndDialog(IDCANCEL);
        return TRUE;
    default:
        // A page's own controls: the active page handles them.
        if (CPropertyPage* page = GetActivePage()) return page->OnCmdMsg(nID);
        return FALSE;
    }
}
