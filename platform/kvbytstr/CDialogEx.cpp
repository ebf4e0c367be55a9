// kvbytstr's dialog bases: modal runs from a module, help ids, right-to-left mirroring, validation, file dialog.
#include "platform/kvbytstr/CDialogEx.h"

#include "platform/kvbytstr/strings.h"
#include "platform/mfc/module.h"

#include "platform/forms/Host.h"

// Runs dialogs, property sheets and a file chooser on top of the class library. A dialog records
// the module it is shown from, and its initialization asks that module for its text direction and
// mirrors the child controls if needed. A sheet checks its pages before it applies them, so a
// refused check leaves no page applied. The file chooser hands its settings to the current forms
// host and keeps the path that comes back.
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPageExtKV, CPropertyPage)
IMPLEMENT_DYNAMIC(CPropertySheetExtKV, CPropertySheet)
IMPLEMENT_DYNAMIC(CFileDialogEx, CDialog)

namespace {
// The table must end with 0, so control id 0 cannot have an entry. With {100, 5, 101, 6, 0},
// control 101 gives 6; an unlisted id gives 0, which OnHelpInfo takes as no help.
DWORD HelpIdFor(const DWORD* ids, int nCtrlId) {
    if (ids == nullptr) return 0;
    for (const DWORD* p = ids; p[0] != 0; p += 2) {
        if (static_cast<int>(p[0]) == nCtrlId) return p[1];
    }
    return 0;
}
} // namespace

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

INT_PTR CDialogEx::DoModal(HINSTANCE hResource) {
    // Stored before the dialog runs, because OnInitDialog reads it to decide on mirroring.
    m_hResource = hResource != nullptr ? hResource : AfxGetResourceHandle();
    return DoModalFrom(m_hResource);
}

BOOL CDialogEx::OnInitDialog() {
    BOOL result = CDialog::OnInitDialog();
    CheckAutoCenter();
    if (ResourcesAreBiDi(m_hResource)) RepositionControls();
    return result;
}

BOOL CDialogEx::OnHelpInfo(HELPINFO* pHelpInfo) {
    if (pHelpInfo == nullptr) return FALSE;
    if (pHelpInfo->iContextType == HELPINFO_WINDOW) {
        DWORD id = HelpIdFor(GetHelpIDs(), pHelpInfo->iCtrlId);
        if (id != 0) {
            WinHelp(id, HELP_CONTEXT);
            return TRUE;
        }
    }
    return CDialog::OnHelpInfo(pHelpInfo);
}

const DWORD* CDialogEx::GetHelpIDs() const { return nullptr; }

BOOL CDialogEx::CheckAutoCenter() { return TRUE; }

void CDialogEx::RepositionControls() { DoRepositionControls(); }

void CDialogEx::DoRepositionControls() {
    for (auto& child : m_children) RepositionControl(child.get());
}

void CDialogEx::RepositionControl(CWnd* pControl) {
    if (pControl == nullptr) return;
    // Mirror about the dialog's vertical centre line: left edges become right edges.
    CRect r = pControl->GetWindowRect();
    // In a dialog 200 wide, a control from 10 to 60 gets the left edge 200 - 60 = 140 and ends at
    // 190, so its old left margin of 10 is now on the right.
    LONG width = GetWindowSize().cx;
    pControl->MoveWindow(width - r.right, r.top, r.Width(), r.Height());
    pControl->ModifyStyleEx(0, WS_EX_RTLREADING);
}

CStringA CDialogEx::DoToolTipText(UINT nID) {
    for (const auto& [id, text] : m_toolTips) {
        if (id == nID) return text;
    }
    return CStringA();
}

void CDialogEx::SetToolTipText(UINT nID, const CStringA& text) {
    // An existing entry is replaced, so an id has one text and DoToolTipText can stop at its first
    // match.
    for (auto& entry : m_toolTips) {
        if (entry.first == nID) {
            entry.second = text;
            return;
        }
    }
    m_toolTips.emplace_back(nID, text);
}

CPropertyPageExtKV::CPropertyPageExtKV(UINT nIDTemplate, UINT nIDCaption) : CPropertyPage(nIDTemplate, nIDCaption) {}

BOOL CPropertyPageExtKV::OnInitDialog() { return CPropertyPage::OnInitDialog(); }

BOOL CPropertyPageExtKV::Validate() {
    // A page not yet created has no controls to read, so it agrees.
    if (!IsCreated()) return TRUE;
    return UpdateData(TRUE);
}

void CPropertyPageExtKV::ActivatePage() {
    CPropertySheet* sheet = GetSheet();
    if (sheet == nullptr) return;
    // SetActivePage takes an index, so the page looks itself up in its sheet; if it is not found,
    // nothing changes.
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        if (sheet->GetPage(i) == this) {
            sheet->SetActivePage(i);
            return;
        }
    }
}

const DWORD* CPropertyPageExtKV::GetHelpIDs() const { return nullptr; }

CPropertySheetExtKV::CPropertySheetExtKV(UINT nIDCaption, UINT iSelectPage, CWnd* pParentWnd)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}

void CPropertySheetExtKV::ShowHelpButton(BOOL bShow) {
    if (bShow) m_dwFlags |= PSH_HASHELP;
    else m_dwFlags &= ~PSH_HASHELP;
}

BOOL CPropertySheetExtKV::Validate() {
    for (int i = 0; i < GetPageCount(); ++i) {
        // Pages not derived from CPropertyPageExtKV give null here and are passed over.
        auto* page = dynamic_cast<CPropertyPageExtKV*>(GetPage(i));
        if (page != nullptr && !page->Validate()) {
            if (page->IsCreated()) SetActivePage(i);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CPropertySheetExtKV::DoApply() {
    if (CPropertyPage* current = GetActivePage()) {
        if (!current->OnKillActive()) return FALSE;
    }
    if (!Validate()) return FALSE;
    // Runs only after the active page has agreed to be left and Validate has passed. A refusal
    // here stops the loop with the earlier pages already applied.
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = GetPage(i);
        if (p->IsCreated() && !p->OnApply()) return FALSE;
    }
    return TRUE;
}

CFileDialogEx::CFileDialogEx(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                             LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_bOpen(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFileName(lpszFileName),
      m_strFilter(lpszFilter) {
    m_ofn.Flags = dwFlags;
}

INT_PTR CFileDialogEx::DoModal() {
    // Cleared on each run, so a plain cancel after a failed run reports 0.
    m_dwError = 0;
    // A start name that cannot be a file name fails the dialog, as the system's dialog does.
    for (char c : m_strFileName.str()) {
        // The cast keeps bytes from 0x80 up from counting as negative, and so as below 0x20, where
        // char is signed. Slashes and colons pass, so a full path can be given.
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20) {
            m_dwError = FNERR_INVALIDFILENAME;
            return IDCANCEL;
        }
    }
    forms::DialogShown shown;
    shown.Kind = m_bOpen ? forms::DialogKind::Open : forms::DialogKind::Save;
    shown.Title = m_ofn.lpstrTitle;
    shown.FileName = m_strFileName.str();
    // Trailing bars are dropped: "Text|*.txt||" reaches the host as "Text|*.txt".
    std::string filter = m_strFilter.str();
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    shown.Filter = filter;
    shown.DefaultExt = m_strDefExt.str();
    shown.InitDir = m_ofn.lpstrInitialDir;
    shown.Flags = static_cast<int>(m_ofn.Flags);
    forms::DialogAnswer answer = forms::CurrentHost().Dialog(shown);
    if (answer.Cancelled) return IDCANCEL;
    m_strPath = answer.FileName;
    return IDOK;
}

CStringA CFileDialogEx::GetFileName() const {
    const std::string& p = m_strPath.str();
    // Either separator counts: "C:\a/b.txt" gives "b.txt", and a path ending in a separator gives
    // an empty name.
    std::size_t cut = p.find_last_of("/\\");
    return CStringA(cut == std::string::npos ? p : p.substr(cut + 1));
}
