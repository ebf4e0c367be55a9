// The error dialog: its text from the error, the layout that makes room for it, copy and help.
#include "kverror/CErrorDialog.h"

#include "kverror/CSQLError.h"
#include "platform/kvbytstr/strings.h"
#include "platform/kvbytstr/system.h"
#include "platform/kvccsmgr/profile.h"
#include "support/kvtrace/CTraceManager.h"

#include <algorithm>
#include <cstdio>

// Shows an error in a modal box after copying out all it needs, so the error object is already
// freed when the window opens. Show fills two optional context lines, takes text, help id and a
// suppression flag from the error, deletes it and calls DoModal, which traces first and opens no
// window for a cancelled operation. OnInitDialog then joins the texts, resizes the window to fit
// them and keeps the joined text, which the copy button later puts on the clipboard. The help
// handlers rely on the stored help id alone.
IMPLEMENT_DYNAMIC(CCopyErrorButton, CButton)
IMPLEMENT_DYNAMIC(CErrorDialog, CDialogEx)

BEGIN_MESSAGE_MAP(CErrorDialog, CDialogEx)
ON_BN_CLICKED(CErrorDialog::IDC_COPY, OnCopyButton)
ON_BN_CLICKED(CErrorDialog::IDC_HELPBUTTON, OnHelpButton)
END_MESSAGE_MAP()

namespace {
}

// Lets Ctrl+C copy the text while this button is asked about a key. The dialog code query carries
// the pending message in its lParam, which can be null; character 3 is Ctrl+C, and it is turned
// into a click command for the parent, ending in OnCopyButton.
UINT CCopyErrorButton::OnGetDlgCode() {
    UINT code = CButton::OnGetDlgCode();
    const MSG* current = GetCurrentMessage();
    const auto* tested = current != nullptr ? reinterpret_cast<const MSG*>(current->lParam) : nullptr;
    if (tested != nullptr && tested->message == WM_CHAR && tested->wParam == 3) {
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, (static_cast<WPARAM>(BN_CLICKED) << 16) | CErrorDialog::IDC_COPY);
        // The key has done its work: the dialog does nothing else with it.
        code |= DLGC_WANTMESSAGE;
    }
    return code;
}

CErrorDialog::CErrorDialog(CWnd* pParent) : CDialogEx(IDD, pParent), m_bRightToLeft(ResourcesAreBiDi(nullptr)) {}

void CErrorDialog::ShowError(CError*& error, UINT id1, HINSTANCE module1, UINT id2, HINSTANCE module2) {
    CErrorDialog dialog;
    dialog.Show(error, id1, module1, id2, module2);
}

// The order matters: SetError reads the error before Delete frees it and nulls the caller's
// pointer, and DoModal uses only the copies. An id of 0 leaves its context line as it was.
void CErrorDialog::Show(CError*& error, UINT id1, HINSTANCE module1, UINT id2, HINSTANCE module2) {
    if (id1 != 0) SetContextLine1(id1, module1);
    if (id2 != 0) SetContextLine2(id2, module2);
    SetError(error);
    CError::Delete(&error);
    DoModal();
}

void CErrorDialog::SetContextLine1(const CStringW& text) {
    try { m_strLine1 = text; } catch (...) {}
}
// A string that can't be loaded empties the line, so ComposeText skips it; an exception is
// swallowed so that a missing context line never stops the error from being shown.
void CErrorDialog::SetContextLine1(UINT nID, HINSTANCE hModule) {
    try { if (!LoadStringW(m_strLine1, nID, hModule)) m_strLine1.Empty(); } catch (...) {}
}
void CErrorDialog::SetContextLine2(const CStringW& text) {
    try { m_strLine2 = text; } catch (...) {}
}
void CErrorDialog::SetContextLine2(UINT nID, HINSTANCE hModule) {
    try { if (!LoadStringW(m_strLine2, nID, hModule)) m_strLine2.Empty(); } catch (...) {}
}

// Clears the suppression flag, since an earlier user cancel error may have set it and this text
// would then never appear.
void CErrorDialog::SetError(const CStringW& text, UINT nHelpID) {
    m_strError = text;
    m_nHelpID = nHelpID;
    m_bSuppressed = FALSE;
}

// The string id serves as the help id too, even when the string fails to load.
void CErrorDialog::SetError(UINT nID, HINSTANCE hModule) {
    if (!LoadStringW(m_strError, nID, hModule)) m_strError.Empty();
    m_nHelpID = nID;
    m_bSuppressed = FALSE;
}

// Null keeps the previous text, help id and flag. The text is built in locals, so an exception
// while reading the error leaves the earlier text in place.
void CErrorDialog::SetError(const CError* pError) {
    if (pError == nullptr) return;
    try {
        CStringW text;
        UINT help = 0;
        // For SQL errors the complete message wins; only when it is empty do two SQL states get
        // their own texts, and other states fall back to GetString.
        if (pError->GetType() == CError::SQL) {
            const auto* sql = static_cast<const CSQLError*>(pError);
            CStringW complete;
            sql->GetCompleteMessage(complete);
            if (!complete.IsEmpty()) {
                text = complete;
                help = sql->GetHelpID();
            } else if (sql->GetSQLState() == u"51002") {
                CStringW token;
                // The first token fills the insert of message 40124; without tokens, string 33035
                // stands in for it.
                if (!sql->GetTokens().empty()) token = sql->GetTokens().front();
                else LoadStringW(token, 33035, nullptr);
                FormatStringEx(text, 40124, nullptr, {token.str()});
                help = 40124;
            } else if (sql->GetSQLState() == u"08004") {
                LoadStringW(text, 40123, nullptr);
                help = 40123;
            } else {
                sql->GetString(text);
                help = sql->GetHelpID();
            }
        } else {
            pError->GetString(text);
            help = pError->GetHelpID();
        }
        m_strError = text;
        m_nHelpID = help;
    } catch (...) {
        // The dialog still shows what it has.
    }
    // Set outside the try block, so a cancelled operation stays silent even if reading its text
    // failed.
    m_bSuppressed = pError->GetType() == CError::USER_CANCEL;
}

void CErrorDialog::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ICON, m_icon);
    DDX_Control(pDX, IDC_TEXT, m_text);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_COPY, m_btnCopy);
    DDX_Control(pDX, IDC_HELPBUTTON, m_btnHelp);
}

// Puts a blank line between non-empty parts only, so a missing context line leaves no gap. If all
// three are empty, string 40122 is used.
CStringW CErrorDialog::ComposeText(const CStringW& line1, const CStringW& line2, const CStringW& error) {
    CStringW text;
    for (const CStringW* part : {&line1, &line2, &error}) {
        if (part->IsEmpty()) continue;
        if (!text.IsEmpty()) text += u"\r\n\r\n";
        text += *part;
    }
    if (text.IsEmpty()) LoadStringW(text, 40122, nullptr);
    return text;
}

// Estimates the height from a fixed cell of 6 by 13 instead of real font metrics. Width 60 gives
// 10 characters a line, so "hello world foo" breaks after "hello", leaves "world foo" and returns
// 26.
LONG CErrorDialog::MeasureTextHeight(const CStringW& text, LONG width) {
    constexpr LONG kCharWidth = 6, kLineHeight = 13;
    // At least one character per line, otherwise a tiny width would cut nothing and the wrap loop
    // would never end.
    const std::size_t perLine = static_cast<std::size_t>(std::max<LONG>(width / kCharWidth, 1));
    LONG lines = 0;
    const std::u16string& s = text.str();
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(u'\n', start);
        std::u16string line = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // Word breaks: a line that is too long wraps at its last blank within the width.
        do {
            // Counted before the length test, so an empty line still takes up one line of height.
            ++lines;
            if (line.size() <= perLine) break;
            // The search starts at index perLine because a blank there still leaves exactly
            // perLine characters before it. With no blank, or only a leading one, the word is cut
            // hard at perLine.
            std::size_t cut = line.rfind(u' ', perLine);
            if (cut == std::u16string::npos || cut == 0) cut = perLine;
            line.erase(0, cut);
            while (!line.empty() && line.front() == u' ') line.erase(0, 1);
        } while (!line.empty());
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines * kLineHeight;
}

// Writes a record only if a trace manager exists and the user's MessagesTraceLevel is not 0. Once
// started, the record must reach EndTraceRecord.
void CErrorDialog::Trace() const {
    CTraceManager* manager = GetTraceManager();
    if (manager == nullptr) return;
    if (KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 0, 0) == 0) return;
    POSITION record = manager->StartTraceRecord("Message");
    if (record == nullptr) return;
    const std::string rule(78, '-');
    manager->Trace(record, "Error dialog box:\n");
    manager->Trace(record, (rule + "\n").c_str());
    for (const CStringW* line : {&m_strLine1, &m_strLine2}) {
        if (line->IsEmpty()) continue;
        manager->Trace(record, static_cast<LPCWSTR>(*line));
        manager->Trace(record, "\n\n");
    }
    manager->Trace(record, static_cast<LPCWSTR>(m_strError));
    manager->Trace(record, ("\n" + rule + "\n").c_str());
    char help[32];
    // Help id 40124 is written as 00009CBC.
    std::snprintf(help, sizeof help, "Help ID: %08lX\n", static_cast<unsigned long>(m_nHelpID));
    manager->Trace(record, help);
    manager->Trace(record, m_bSuppressed ? "Suppressed: true\n" : "Suppressed: false\n");
    manager->EndTraceRecord(record);
}

INT_PTR CErrorDialog::DoModal(HINSTANCE) {
    // Traced before the suppression check, so a cancelled operation leaves a record too.
    Trace();
    // Returns IDOK without a window, so callers see the same result as if the user had confirmed.
    if (m_bSuppressed) return IDOK;
    return CDialogEx::DoModal(nullptr);
}

BOOL CErrorDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_strDialogText = ComposeText(m_strLine1, m_strLine2, m_strError);

    CWnd* placeholder = GetDlgItem(IDC_TEXT);
    CWnd* ok = GetDlgItem(IDOK);
    if (placeholder != nullptr && ok != nullptr) {
        const CRect textRect = placeholder->GetWindowRect();
        const LONG needed = MeasureTextHeight(m_strDialogText, textRect.Width());
        // The difference between needed and present height; with top 10, bottom 36 and 52 needed
        // it is 26. Shorter text makes it negative, which moves the buttons up and shrinks the
        // window.
        const LONG shift = textRect.top + needed - textRect.bottom;
        CRect okRect = ok->GetWindowRect();
        okRect.top += shift;
        okRect.bottom += shift;
        ok->MoveWindow(okRect);
        for (int id : {static_cast<int>(IDC_COPY), static_cast<int>(IDC_HELPBUTTON)}) {
            if (CWnd* button = GetDlgItem(id)) {
                CRect r = button->GetWindowRect();
                // Both buttons take their row and height from OK but keep their own left edge and
                // width.
                button->MoveWindow(r.left, okRect.top, r.Width(), okRect.Height());
            }
        }
        placeholder->MoveWindow(textRect.left, textRect.top, textRect.Width(), std::max<LONG>(needed, 0));
        const CSize size = GetWindowSize();
        SetWindowSize(size.cx, size.cy + shift);
    }
    // Right-to-left resources: the text is drawn from the right edge, in right-to-left reading order.
    if (placeholder != nullptr && m_bRightToLeft) placeholder->ModifyStyleEx(0, WS_EX_RIGHT | WS_EX_RTLREADING);
    if (placeholder != nullptr) placeholder->SetWindowText(vyk::mfc::Utf16ToUtf8(m_strDialogText.str()).c_str());
    return TRUE;
}

void CErrorDialog::OnCopyButton() {
    try {
        CopyStringToClipboard(GetSafeHwnd(), 1, m_strDialogText.GetString(), m_strDialogText.GetLength());
    } catch (...) {
    }
}

void CErrorDialog::OnHelpButton() { OnCommandHelp(); }

// Without a help id, as for ODBC errors, the help index opens instead of a topic.
BOOL CErrorDialog::OnCommandHelp() {
    if (m_nHelpID != 0) WinHelp(kHelpBase + m_nHelpID, HELP_CONTEXT);
    else WinHelp(0, HELP_INDEX);
    return TRUE;
}

BOOL CErrorDialog::OnHelpInfo(HELPINFO* pHelpInfo) {
    // A help request meant for another window that is in front is not this dialog's to answer.
    if (CWnd* active = GetActiveWindow(); active != nullptr && active != this) return FALSE;
    // Without a help id, or for a request that is not about a window, the base class decides.
    if (pHelpInfo != nullptr && pHelpInfo->iContextType == HELPINFO_WINDOW && m_nHelpID != 0) {
        WinHelp(kHelpBase + m_nHelpID, HELP_CONTEXT);
        return TRUE;
    }
    return CDialogEx::OnHelpInfo(pHelpInfo);
}
