// kvbytstr's dialog bases: CDialogEx, CPropertyPageExtKV, CPropertySheetExtKV and CFileDialogEx.
//
// Stands in for the maker's dialog classes over the class library's dialogs (platform/mfc). What
// they add: DoModal from a given resource module; help ids per control (GetHelpIDs, pairs of
// control id and help id ending with 0) answered on F1; mirroring of the controls when the
// resources are right to left (RepositionControls); a sheet that accepts only when every made
// page's Validate agrees. The file dialog asks the process's Host. State: per object;
// user-interface thread only. Differences: tool tips are kept as texts, not shown.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertySheet.h"

#include <string>

class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)

public:
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Shows the dialog from template nIDTemplate of hResource (null: the default resource module).
    virtual INT_PTR DoModal(HINSTANCE hResource);
    INT_PTR DoModal() override { return DoModal(nullptr); }

    BOOL OnInitDialog() override;
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override;
    void OnOK() override { CDialog::OnOK(); }
    void OnCancel() override { CDialog::OnCancel(); }

    // Pairs of control id and help id, ending with 0; null for none.
    virtual const DWORD* GetHelpIDs() const;
    // Whether the dialog centres itself on its parent (always, here).
    virtual BOOL CheckAutoCenter();
    // Mirrors every control in a right-to-left dialog (DoRepositionControls for each).
    virtual void RepositionControls();
    virtual void RepositionControl(CWnd* pControl);
    void DoRepositionControls();
    // The tool tip of a control: its text, or empty.
    virtual CStringA DoToolTipText(UINT nID);
    void SetToolTipText(UINT nID, const CStringA& text);

    // The resource module the dialog was shown from.
    HINSTANCE GetResourceModule() const { return m_hResource; }

protected:
    HINSTANCE m_hResource = nullptr;
    std::vector<std::pair<UINT, CStringA>> m_toolTips;
};

class CPropertyPageExtKV : public CPropertyPage {
    DECLARE_DYNAMIC(CPropertyPageExtKV)

public:
    explicit CPropertyPageExtKV(UINT nIDTemplate, UINT nIDCaption = 0);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override { return CPropertyPage::OnKillActive(); }
    BOOL OnApply() override { return CPropertyPage::OnApply(); }
    // The sheet asks every made page before accepting; FALSE keeps the sheet open on this page.
    virtual BOOL Validate();
    void ActivatePage();
    virtual const DWORD* GetHelpIDs() const;
};

class CPropertySheetExtKV : public CPropertySheet {
    DECLARE_DYNAMIC(CPropertySheetExtKV)

public:
    CPropertySheetExtKV(UINT nIDCaption, UINT iSelectPage = 0, CWnd* pParentWnd = nullptr);

    void AddPageEx(CPropertyPage* pPage) { AddPage(pPage); }
    void ShowHelpButton(BOOL bShow);
    // Makes the page list (nothing to build here; kept for callers that call it).
    virtual void BuildPropPageArray() {}
    BOOL OnInitDialog() override { return CPropertySheet::OnInitDialog(); }
    // Every made page's Validate, in order; the first refusal activates that page.
    virtual BOOL Validate();

protected:
    BOOL DoApply() override;
};

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define FNERR_INVALIDFILENAME 0x3002u

// The part of the file-name structure callers set.
struct OPENFILENAMEA_KV {
    std::string lpstrTitle;
    std::string lpstrInitialDir;
    DWORD Flags = 0;
};

class CFileDialogEx : public CDialog {
    DECLARE_DYNAMIC(CFileDialogEx)

public:
    CFileDialogEx(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                  DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                  CWnd* pParentWnd = nullptr);

    // IDOK with the chosen path, IDCANCEL when cancelled or failed (see CommDlgExtendedError).
    INT_PTR DoModal() override;
    CStringA GetPathName() const { return m_strPath; }
    CStringA GetFileName() const;
    // 0 after a cancel; FNERR_INVALIDFILENAME when the start name could not be used.
    DWORD CommDlgExtendedError() const { return m_dwError; }

    OPENFILENAMEA_KV m_ofn;

private:
    BOOL m_bOpen;
    CStringA m_strDefExt;
    CStringA m_strFileName;
    CStringA m_strFilter;
    CStringA m_strPath;
    DWORD m_dwError = 0;
};
