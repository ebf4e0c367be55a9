// The property sheet's run: page activation, acceptance through the pages, and the sheet's buttons.
#include "platform/mfc/CPropertySheet.h"

#include "platform/mfc/dialog_form.h"
#include "platform/mfc/module.h"

#include "platform/forms/Form.h"
#include "platform/forms/TabStrip.h"

#include <algorithm>

namespace {

// The sheet's measures in pixels, as the system's property sheets have them.
constexpr LONG kMargin = 7, kTabRow = 24, kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
// Forms measure in twips, 1440 to the inch, which gives 15 per pixel at 96 dpi. The sheet computes
// in pixels and multiplies only when it hands sizes to a control or form.
constexpr double kTwipsPerPixel = 15.0;
// The wizard's own buttons, which the sheet lays out with its own.
constexpr int kWizardBack = 0x3023, kWizardNext = 0x3024;

} // namespace

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate, nullptr), m_nIDCaption(nIDCaption) {}

// SetActivePage does not look at this result, so returning FALSE from an override does not stop
// the page from being shown.
BOOL CPropertyPage::OnSetActive() { return TRUE; }
// Leaving a page reads its controls into its members; if that exchange fails, the page stays
// active. DoApply uses the same call to check the active page before accepting.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}
// A page does not end the sheet: its OK and Cancel only take part in the sheet's.
void CPropertyPage::OnOK() { m_bModified = FALSE; }
void CPropertyPage::OnCancel() {}

// The template id is 0 because the sheet has no dialog resource: DoModalWith builds its frame
// template in memory.
CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CDialog(0, pParentWnd), m_nIDCaption(nIDCaption), m_nStartPage(iSelectPage) {}

// Defaulted here and not in the header, where TabStrip is only forward declared and its unique_ptr
// could not be destroyed.
CPropertySheet::~CPropertySheet() = default;

// The pointer is borrowed, so the page must outlive the sheet's use of it. The order of the calls
// fixes the page index and the order of the tabs.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage == nullptr) return;
    pPage->m_pSheet = this;
    pPage->m_pParentWnd = this;
    m_pages.push_back(pPage);
}

// Returns null outside the range, which lets GetActivePage pass the initial m_nActive of -1
// without a check of its own.
CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return (nPage >= 0 && nPage < GetPageCount()) ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

BOOL CPropertySheet::SetActivePage(int nPage) {
    CPropertyPage* next = GetPage(nPage);
    if (next == nullptr) return FALSE;
    if (CPropertyPage* current = GetActivePage()) {
        if (current == next) return TRUE;
        // The current page is asked before anything is hidden or made, so a refusal leaves the
        // display as it was.
        if (!current->OnKillActive()) return FALSE;
        current->ShowChildren(false);
    }
    if (!next->m_bCreated) {
        vyk::mfc::DialogTemplate tmpl;
        // Page templates come from the module given to DoModalWith, or from the default resource
        // module when that was null.
        HINSTANCE module = m_hPageModule != nullptr ? m_hPageModule : AfxGetResourceHandle();
        if (!vyk::mfc::FindDialogTemplate(module, next->m_nIDTemplate, tmpl)) return FALSE;
        if (!next->CreateWindowFrom(tmpl, m_pForm)) return FALSE;
        // The page's controls stand in the sheet's page area, below its tabs.
        for (const auto& control : next->m_controls)
            if (control->Container() == nullptr)
                control->Move(control->Left() + m_pageOrigin.x * kTwipsPerPixel, control->Top() + m_pageOrigin.y * kTwipsPerPixel);
        next->m_hWnd = m_hWnd;
        next->m_bCreated = TRUE;
        // m_nActive changes only after this call, so during a page's first initialisation
        // GetActivePage still returns the previous page, or null for the first one.
        next->HandleInitDialog();
    } else {
        next->ShowChildren(true);
    }
    // Set before the tab is selected: the OnClick handler compares the tab with m_nActive and
    // returns at once when they agree, so the selection does not start a second switch. Tabs count
    // from 1 and pages from 0, so page 2 belongs to Tabs(3). In wizard mode there is no tab strip.
    m_nActive = nPage;
    if (m_pTabs && nPage < m_pTabs->TabCount() && !m_pTabs->Tabs(nPage + 1).Selected())
        m_pTabs->Tabs(nPage + 1).SetSelected(true);
    next->OnSetActive();
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() { return DoModalWith(nullptr); }

// Builds a frame template from the page templates, creates the form and its tabs, shows it modally
// and maps the way it closed to a result. An empty sheet returns -1 before any state is touched.
INT_PTR CPropertySheet::DoModalWith(HINSTANCE hModule) {
    if (m_pages.empty()) return -1;
    m_hPageModule = hModule;
    m_nModalResult = -1;
    m_bEnding = FALSE;
    m_nActive = -1;
    // The previous run's teardown destroyed the page windows but left these flags alone; clearing
    // them makes each page build its window again in this run.
    for (CPropertyPage* p : m_pages) p->m_bCreated = FALSE;
    m_pOwnedForm = std::make_unique<CDialogForm>(*this, FormName());
    // A destructor does the cleanup so that it happens on the early return, the normal return and
    // an exception alike. The return value is computed before it runs, so setting m_bEnding here
    // does not affect the result.
    struct Teardown {
        CPropertySheet& s;
        ~Teardown() {
            s.m_bEnding = TRUE;
            if (s.m_pOwnedForm && s.m_pOwnedForm->Loaded()) s.m_pOwnedForm->Unload();
            // Page controls, the sheet's own controls and the tabs go before the form that holds
            // them.
            for (CPropertyPage* p : s.m_pages) {
                p->DestroyChildren();
                p->m_pForm = nullptr;
                p->m_hWnd = nullptr;
            }
            s.DestroyChildren();
            s.m_pTabs.reset();
            s.m_pOwnedForm.reset();
            s.m_pForm = nullptr;
            s.m_hWnd = nullptr;
        }
    } teardown{*this};
    vyk::mfc::DialogTemplate frame;
    CStringA caption;
    if (m_nIDCaption != 0) caption.LoadString(m_nIDCaption, hModule);
    frame.caption = caption.str();
    // As large as the largest page, with the tabs above the pages and the buttons below them.
    m_pageArea = CSize{};
    std::vector<std::string> pageCaptions;
    for (CPropertyPage* p : m_pages) {
        vyk::mfc::DialogTemplate page;
        const bool found = vyk::mfc::FindDialogTemplate(hModule != nullptr ? hModule : AfxGetResourceHandle(),
                                                        p->m_nIDTemplate, page);
        // A page without a template still adds an empty caption, so caption positions keep
        // matching page indexes.
        pageCaptions.push_back(found ? page.caption : std::string());
        if (!found) continue;
        m_pageArea.cx = std::max(m_pageArea.cx, page.size.cx);
        m_pageArea.cy = std::max(m_pageArea.cy, page.size.cy);
    }
    m_pageOrigin = CPoint{kMargin, m_bWizard ? kMargin : kMargin + kTabRow};
    // The width has a floor of four button places. A largest page of 200 by 150 with tabs gives
    // max(214, 338) = 338 wide and 31 + 150 + 7 + 23 + 7 = 218 high; in wizard mode the page
    // origin is 7 instead of 31 and the height 194.
    frame.size = CSize{std::max(m_pageArea.cx + 2 * kMargin, 4 * (kButtonWidth + kButtonGap) + 2 * kMargin),
                       m_pageOrigin.y + m_pageArea.cy + kMargin + kButtonHeight + kMargin};
    // The buttons get empty rectangles here; LayOutButtons gives them their place and size.
    frame.items.push_back({IDOK, vyk::mfc::ControlKind::DefPushButton, "OK", {}, 0});
    frame.items.push_back({IDCANCEL, vyk::mfc::ControlKind::PushButton, "Cancel", {}, 0});
    if (!m_bWizard) frame.items.push_back({ID_APPLY_NOW, vyk::mfc::ControlKind::PushButton, "Apply", {}, 0});
    if (m_dwFlags & PSH_HASHELP) frame.items.push_back({IDHELP, vyk::mfc::ControlKind::PushButton, "Help", {}, 0});
    if (!CreateWindowFrom(frame, m_pOwnedForm.get())) return -1;
    // The measures above are of the window's inside; its frame and caption come on top.
    m_pOwnedForm->SetWidth(frame.size.cx * kTwipsPerPixel + m_pOwnedForm->Width() - m_pOwnedForm->ScaleWidth());
    m_pOwnedForm->SetHeight(frame.size.cy * kTwipsPerPixel + m_pOwnedForm->Height() - m_pOwnedForm->ScaleHeight());
    if (!m_bWizard) {
        m_pTabs = std::make_unique<forms::TabStrip>(*m_pOwnedForm, FormName() + ".Tabs");
        m_pTabs->Move(kMargin * kTwipsPerPixel, kMargin * kTwipsPerPixel, m_pageArea.cx * kTwipsPerPixel,
                      kTabRow * kTwipsPerPixel);
        for (const std::string& pageCaption : pageCaptions) m_pTabs->AddTab(-1, "", pageCaption);
        // A page that refuses to be left keeps its tab selected.
        m_pTabs->OnClick = [this] {
            const forms::Tab* tab = m_pTabs->SelectedItem();
            // Ends the call that comes from selecting the active page's own tab, both from
            // SetActivePage and from the restoring selection on the next line.
            if (tab == nullptr || tab->Index() - 1 == m_nActive) return;
            if (!SetActivePage(tab->Index() - 1) && m_nActive >= 0) m_pTabs->Tabs(m_nActive + 1).SetSelected(true);
        };
    }
    m_pOwnedForm->Show(vbModal);
    // If the form closed while m_bEnding was still clear, nothing set a result, and the run counts
    // as cancelled.
    return m_bEnding ? m_nModalResult : IDCANCEL;
}

BOOL CPropertySheet::OnInitDialog() {
    // The handle is taken first because SetActivePage copies it into the page it makes.
    if (m_pOwnedForm) m_hWnd = m_pOwnedForm->hWnd();
    LayOutButtons();
    // A start index past the last page falls back to the first: 5 with 3 pages opens page 0.
    int start = static_cast<int>(m_nStartPage) < GetPageCount() ? static_cast<int>(m_nStartPage) : 0;
    SetActivePage(start);
    return TRUE;
}

void CPropertySheet::LayOutButtons() {
    // Left to right as the system's sheets order them; the wizard's Next and Finish share a place,
    // as one of them is shown at a time, and Back stands against them.
    struct Slot {
        std::vector<int> ids;
        LONG gapBefore;
    };
    const Slot slots[] = {{{kWizardBack}, 0},   {{kWizardNext, ID_WIZFINISH}, 0}, {{IDOK}, kButtonGap},
                          {{IDCANCEL}, kButtonGap}, {{ID_APPLY_NOW}, kButtonGap},  {{IDHELP}, kButtonGap}};
    // Only slots with a visible button enter the row, so a missing or hidden button leaves no
    // hole. The row points into the local slots array.
    std::vector<std::pair<const Slot*, std::vector<forms::Control*>>> row;
    for (const Slot& slot : slots) {
        std::vector<forms::Control*> buttons;
        for (int id : slot.ids)
            if (CWnd* w = GetDlgItem(id); w != nullptr && w->GetControl() != nullptr && w->GetControl()->Visible())
                buttons.push_back(w->GetControl());
        if (!buttons.empty()) row.emplace_back(&slot, std::move(buttons));
    }
    LONG width = 0;
    // The first button's gap is not counted, as nothing stands before it. OK, Cancel and Apply
    // take 3 * 75 + 2 * 6 = 237; in a window 338 wide they start at 338 - 7 - 237 = 94, then 175
    // and 256, and end at 331, one margin from the edge.
    for (std::size_t i = 0; i < row.size(); ++i) width += kButtonWidth + (i > 0 ? row[i].first->gapBefore : 0);
    LONG x = m_size.cx - kMargin - width;
    const LONG y = m_size.cy - kMargin - kButtonHeight;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) x += row[i].first->gapBefore;
        for (forms::Control* button : row[i].second)
            button->Move(x * kTwipsPerPixel, y * kTwipsPerPixel, kButtonWidth * kTwipsPerPixel, kButtonHeight * kTwipsPerPixel);
        x += kButtonWidth;
    }
}

// Checks the active page, then applies the made pages in index order and stops at the first
// refusal; pages before that one have already applied and are not rolled back. The active page
// stays visible throughout.
BOOL CPropertySheet::DoApply() {
    if (CPropertyPage* current = GetActivePage()) {
        if (!current->OnKillActive()) return FALSE;
    }
    for (CPropertyPage* p : m_pages) {
        // A page that was never active has no controls and is skipped, so its OnApply does not
        // run.
        if (p->m_bCreated && !p->OnApply()) return FALSE;
    }
    return TRUE;
}

BOOL CPropertySheet::OnCmdMsg(UINT nID) {
    switch (nID) {
    case IDOK:
        // A refusal keeps the sheet open, yet the command still counts as handled.
        if (DoApply()) EndDialog(m_bWizard ? ID_WIZFINISH : IDOK);
        return TRUE;
    case ID_APPLY_NOW:
        DoApply();
        return TRUE;
    case IDCANCEL:
        // Only made pages hear of the cancel, and they cannot prevent it, since OnCancel returns
        // nothing.
        for (CPropertyPage* p : m_pages) {
            if (p->m_bCreated) p->OnCancel();
        }
        EndDialog(IDCANCEL);
        return TRUE;
    // Every other id lands here, including IDHELP and the wizard's buttons, so the active page
    // decides what they do.
    default:
        // A page's own controls: the active page handles them.
        if (CPropertyPage* page = GetActivePage()) return page->OnCmdMsg(nID);
        return FALSE;
    }
}
