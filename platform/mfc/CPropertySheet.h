// CPropertyPage and CPropertySheet: the framework's tabbed dialog over one form shown modally.
//
// Stands in for the framework's property sheet. The sheet's form (named after the sheet's
// run-time class) holds the OK, Cancel and Apply buttons (ids IDOK, IDCANCEL, ID_APPLY_NOW) and
// every page's controls; a page's window is made, and its OnInitDialog run, the first time the
// page becomes active. OK asks the active page's OnKillActive and then every made page's
// OnApply/OnOK; a page that refuses keeps the sheet open. The window is as large as its largest
// page, with a row of tabs (one per page, captioned with the page's template caption; none in
// wizard mode) above the pages and the sheet's buttons along its bottom, right-aligned; only the
// active page's controls are shown. State: per object; user-interface thread only. Differences
// from Windows: wizard mode only gives ID_WIZFINISH as the OK result.
#pragma once

#include "platform/mfc/CDialog.h"

namespace forms {
class TabStrip;
}

#define ID_APPLY_NOW 0x3021
#define ID_WIZFINISH 0x3025
#define PSH_HASHELP 0x00000200u

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)

public:
    explicit CPropertyPage(UINT nIDTemplate = 0, UINT nIDCaption = 0);

    // Called when the page becomes active / stops being active; FALSE from OnKillActive keeps it.
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    // Called for every made page when the sheet is accepted (OnApply calls OnOK by default).
    virtual BOOL OnApply();
    void OnOK() override;
    void OnCancel() override;
    void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
    BOOL IsModified() const { return m_bModified; }

    // Whether the page's window has been made (it was active at least once).
    BOOL IsCreated() const { return m_bCreated; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    UINT GetCaptionID() const { return m_nIDCaption; }

protected:
    friend class CPropertySheet;
    UINT m_nIDCaption;
    BOOL m_bCreated = FALSE;
    BOOL m_bModified = FALSE;
    CPropertySheet* m_pSheet = nullptr;
};

class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)

public:
    explicit CPropertySheet(UINT nIDCaption = 0, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    // Makes the page active (making its window first); FALSE when the current page refuses.
    BOOL SetActivePage(int nPage);
    void SetWizardMode() { m_bWizard = TRUE; }

    // IDOK (ID_WIZFINISH in wizard mode), IDCANCEL, or -1 when the sheet could not be shown.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID) override;

    DWORD m_dwFlags = 0;

protected:
    // Accepting the sheet: the active page's OnKillActive, then every made page's OnApply.
    virtual BOOL DoApply();
    INT_PTR DoModalWith(HINSTANCE hModule);

    std::vector<CPropertyPage*> m_pages;  // borrowed
    UINT m_nIDCaption;
    int m_nActive = -1;
    UINT m_nStartPage;
    BOOL m_bWizard = FALSE;
    HINSTANCE m_hPageModule = nullptr;

private:
    // Places the sheet's own buttons in one row along the bottom, right-aligned.
    void LayOutButtons();
    // Where the pages' controls stand in the window, in pixels; the largest page's size.
    CPoint m_pageOrigin;
    CSize m_pageArea;
    std::unique_ptr<forms::TabStrip> m_pTabs;
};
