// The Internet Mail Wizard and the Add Attachment dialog.
#include "services/kvmail/CMessageWizard.h"

#include "platform/forms/Constants.h"
#include "platform/forms/Form.h"
#include "platform/win32/codepage.h"
#include "services/kvmail/CMailApp.h"

using vyk::codepage::AnsiToUtf8;
using vyk::codepage::Utf8ToAnsi;
using vyk::mfc::ControlKind;
using vyk::mfc::DialogItem;
using vyk::mfc::DialogTemplate;

// Collects an email message from the user through a wizard and writes the answers back into the
// CMessage it was given. CMessage::Prompt builds the sheet, which owns its pages as members and
// hands each of them the same message pointer. A page loads its fields from the message when it is
// initialised and stores them when it is left, so the message keeps what was stored even if Prompt
// then returns false. Returning FALSE from OnKillActive is how a page refuses to be left. Text
// shown in controls is UTF-8, and addresses and the server name are converted to and from ANSI at
// the message boundary.
IMPLEMENT_DYNAMIC(CMessageWizard, CPropertySheetExtKV)
IMPLEMENT_DYNAMIC(CAddAttachmentDlg, CDialogEx)

namespace {

// These ids tie each template item to the DDX, GetDlgItem and OnCmdMsg code that handles it, while
// plain labels use -1 because nothing looks them up.
enum : int {
    IDC_BROWSE = 10213, IDC_DISPOSITION = 10214, IDC_FILENAME = 10215, IDC_CONTENTTYPE = 10216,
    IDC_ADD = 10218, IDC_LIST = 10220, IDC_MESSAGE = 10221, IDC_FROM = 10222, IDC_REMOVE = 10225,
    IDC_SERVER = 10227, IDC_SUBJECT = 10228, IDC_SKIPINTRO = 10229, IDC_TO = 10230, IDC_CC = 10231,
};

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Blank input ends here, so the search from the back below must find a character and the
    // length cannot underflow.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// Turns the message's ANSI addresses into one UTF-8 edit field. The "; " goes before every entry
// but the first, so two entries ann and bob give "ann; bob", which SplitAddresses takes apart
// again when the page is left.
std::string Joined(const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "; " : "") + AnsiToUtf8(list[i]);
    return out;
}

DialogItem Item(int id, ControlKind kind, const char* text, LONG x, LONG y, LONG cx, LONG cy, DWORD style = 0) {
    using vyk::mfc::DialogUnitsToPixelsX;
    using vyk::mfc::DialogUnitsToPixelsY;
    // The right and bottom edges are converted from the summed dialog units, not from a separately
    // converted width and height. The To field, at x 50 and 219 wide, therefore ends at the pixel
    // position of unit 269, level with the other items that end there.
    return DialogItem{id, kind, text,
                      CRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(x + cx),
                            DialogUnitsToPixelsY(y + cy)),
                      0, style};
}

// Wizard pages share the width of 276 units, so items that start at 7 and end at 269 leave equal
// margins of 7. The item list is taken by value so that it can be moved into the template.
DialogTemplate Page(const char* caption, LONG cy, std::vector<DialogItem> items) {
    DialogTemplate t;
    t.caption = caption;
    t.size = CSize{vyk::mfc::DialogUnitsToPixelsX(276), vyk::mfc::DialogUnitsToPixelsY(cy)};
    t.items = std::move(items);
    return t;
}

} // namespace

// Cuts the text at separators and trims each piece. Empty pieces are dropped, so "ann; bob;"
// yields ann and bob with nothing for the trailing semicolon, and empty text yields an empty list.
std::vector<std::string> SplitAddresses(std::string_view text) {
    std::vector<std::string> addresses;
    for (;;) {
        std::size_t end = text.find(',');
        if (end == std::string_view::npos) end = text.find(';');
        // When no separator is left, end is npos and substr returns the whole remainder, so the
        // last piece is stored before the loop breaks.
        const std::string piece = Trimmed(text.substr(0, end));
        if (!piece.empty()) addresses.push_back(piece);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return addresses;
}

// The template numbers are the link between a layout and its class: CPageStart passes 138 to its
// base constructor, for example, so a number has to change in both places. Positions and sizes are
// in dialog units and Item converts them to pixels.
void RegisterMailTemplates(HINSTANCE hModule) {
    using K = ControlKind;
    vyk::mfc::RegisterDialogTemplate(
        hModule, 138,
        Page("Internet Mail Wizard", 140,
             {Item(-1, K::Static, "The Internet Mail Wizard helps you send an email message via the Internet.", 7, 7, 262, 16),
              Item(-1, K::Static, "You can use this wizard to specify recipients for the message, message text, and attachments.", 7, 27, 262, 16),
              Item(-1, K::Static, "You must know the name of your outgoing SMTP mail server in order to complete the wizard and send a message.", 7, 47, 262, 16),
              Item(-1, K::Static, "You can get this information from your Internet service provider or LAN administrator.", 7, 67, 262, 16),
              Item(IDC_SKIPINTRO, K::CheckBox, "&Do not show this introduction page in the future", 7, 120, 262, 10)}));
    vyk::mfc::RegisterDialogTemplate(
        hModule, 136,
        Page("Message", 140,
             {Item(-1, K::Static, "&To:", 7, 9, 40, 8), Item(IDC_TO, K::Edit, "", 50, 7, 219, 12),
              Item(-1, K::Static, "&Cc:", 7, 25, 40, 8), Item(IDC_CC, K::Edit, "", 50, 23, 219, 12),
              Item(-1, K::Static, "&Subject:", 7, 41, 40, 8), Item(IDC_SUBJECT, K::Edit, "", 50, 39, 219, 12),
              Item(-1, K::Static, "&Message:", 7, 57, 40, 8), Item(IDC_MESSAGE, K::Edit, "", 50, 55, 219, 62, ES_MULTILINE),
              Item(-1, K::Static, "&From:", 7, 123, 40, 8), Item(IDC_FROM, K::Edit, "", 50, 121, 219, 12)}));
    vyk::mfc::RegisterDialogTemplate(
        hModule, 135,
        Page("Attachments", 140,
             {Item(-1, K::Static, "The following documents will be &attached to the message:", 7, 7, 262, 10),
              Item(IDC_LIST, K::ListBox, "", 7, 19, 262, 96), Item(IDC_ADD, K::PushButton, "&Add", 165, 120, 50, 14),
              Item(IDC_REMOVE, K::PushButton, "R&emove", 219, 120, 50, 14)}));
    vyk::mfc::RegisterDialogTemplate(
        hModule, 147,
        Page("Send Message", 141,
             {Item(-1, K::Static, "You must specify the name or address of your mail server.  The server must support the SMTP protocol for outgoing mail.", 7, 7, 262, 24),
              Item(-1, K::Static, "You can get this information from your Internet service provider or LAN administrator.", 7, 35, 262, 16),
              Item(-1, K::Static, "After you specify this setting once, it will be remembered for future use.", 7, 55, 262, 16),
              Item(-1, K::Static, "SMTP mail &server:", 7, 80, 70, 8), Item(IDC_SERVER, K::Edit, "", 80, 78, 189, 12)}));
    DialogTemplate add;
    add.caption = "Add Attachment";
    add.size = CSize{vyk::mfc::DialogUnitsToPixelsX(290), vyk::mfc::DialogUnitsToPixelsY(60)};
    add.items = {Item(-1, K::Static, "&File name:", 7, 9, 86, 8), Item(IDC_FILENAME, K::Edit, "", 96, 7, 134, 12),
                 Item(IDC_BROWSE, K::PushButton, "&...", 232, 7, 14, 12),
                 Item(-1, K::Static, "Content &type:", 7, 25, 86, 8), Item(IDC_CONTENTTYPE, K::Edit, "", 96, 23, 150, 12),
                 Item(-1, K::Static, "Content &disposition:", 7, 41, 86, 8),
                 Item(IDC_DISPOSITION, K::Edit, "", 96, 39, 150, 12),
                 Item(IDOK, K::DefPushButton, "&OK", 250, 7, 33, 14), Item(IDCANCEL, K::PushButton, "&Cancel", 250, 24, 33, 14)};
    vyk::mfc::RegisterDialogTemplate(hModule, 144, add);
}

// ---- Pages

BOOL CMessagePage::OnInitDialog() {
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    return CPropertyPageExtKV::OnInitDialog();
}

// The cast is unchecked, so a CMessagePage may only be added to a CMessageWizard.
CMessageWizard* CMessagePage::Wizard() const { return static_cast<CMessageWizard*>(GetSheet()); }

CPageStart::CPageStart(CMessage* pMessage) : CMessagePage(138, pMessage) {}

void CPageStart::DoDataExchange(CDataExchange* pDX) { DDX_Check(pDX, IDC_SKIPINTRO, m_bSkipIntro); }

BOOL CPageStart::OnSetActive() {
    if (m_bSkipIntro && m_bFirstActivation) {
        m_bFirstActivation = FALSE;
        // Index 1 is the message page here, because the start page takes index 0 whenever it has
        // been added.
        GetSheet()->SetActivePage(1);
        return FALSE;
    }
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // Has to follow SetWizardButtons, which has just enabled Back from its flag. Back stays
    // visible but greyed, as no page comes before this one.
    Wizard()->EnableButton(ID_WIZBACK, FALSE);
    Wizard()->EnableButton(ID_WIZNEXT, TRUE);
    return CMessagePage::OnSetActive();
}

BOOL CPageStart::OnKillActive() {
    if (!UpdateData(TRUE)) return FALSE;
    // The wizard's constructor reads this flag, so ticking the box leaves the introduction out the
    // next time the same message is prompted for.
    m_pMessage->m_bSuppressPromptIntro = m_bSkipIntro ? TRUE : FALSE;
    return CMessagePage::OnKillActive();
}

void CPageMessage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_TO, m_strTo);
    DDX_Text(pDX, IDC_CC, m_strCc);
    DDX_Text(pDX, IDC_SUBJECT, m_strSubject);
    DDX_Text(pDX, IDC_MESSAGE, m_strMessage);
    DDX_Text(pDX, IDC_FROM, m_strFrom);
}

BOOL CPageMessage::OnInitDialog() {
    // The members are filled before the base call, which carries them into the controls; values
    // set after it would not show without a further UpdateData(FALSE).
    m_strTo = Joined(m_pMessage->Recipients()).c_str();
    m_strCc = Joined(m_pMessage->Copies()).c_str();
    // Subject and body are passed through without conversion here and in OnKillActive, unlike the
    // addresses and From. A conversion added on one side needs its counterpart on the other.
    m_strSubject = m_pMessage->m_strSubject.c_str();
    m_strMessage = m_pMessage->m_strBody.c_str();
    m_strFrom = AnsiToUtf8(m_pMessage->m_strFrom).c_str();
    return CMessagePage::OnInitDialog();
}

BOOL CPageMessage::OnSetActive() {
    // Next stays enabled: the dialog layer tells the page of no keystroke in the To field, so
    // leaving the page is where an empty To is refused.
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    Wizard()->EnableButton(ID_WIZBACK, TRUE);
    return CMessagePage::OnSetActive();
}

BOOL CPageMessage::OnKillActive() {
    // Pulls the controls into the members first, since the checks and copies below look only at
    // the members.
    if (!UpdateData(TRUE)) return FALSE;
    if (m_strTo.IsEmpty()) {
        GotoDlgCtrl(GetDlgItem(IDC_TO));
        CMailApp::Get().MessageBox(40224, vbOKOnly);
        return FALSE;
    }
    // The lists are emptied and rebuilt from the fields, so leaving the page several times does
    // not add the same people again, and a name deleted from the field also goes from the message.
    m_pMessage->ClearRecipients();
    for (const std::string& a : SplitAddresses(m_strTo.str())) m_pMessage->AppendRecipient(Utf8ToAnsi(a));
    m_pMessage->ClearCopies();
    for (const std::string& a : SplitAddresses(m_strCc.str())) m_pMessage->AppendCopy(Utf8ToAnsi(a));
    m_pMessage->m_strSubject = m_strSubject.str();
    m_pMessage->m_strBody = m_strMessage.str();
    m_pMessage->m_strFrom = Utf8ToAnsi(m_strFrom.str());
    return CMessagePage::OnKillActive();
}

// Copies the message's attachments into m_rows, which the page then edits on its own. The
// message's list is not touched until OnKillActive.
BOOL CPageAttachments::OnInitDialog() {
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    const BOOL result = CMessagePage::OnInitDialog();
    for (const auto& a : m_pMessage->Attachments())
        m_rows.push_back({a->GetPath(), AnsiToUtf8(a->GetContentType()), AnsiToUtf8(a->GetContentDisposition())});
    ShowRows();
    if (CWnd* list = GetDlgItem(IDC_LIST); list && !m_rows.empty()) list->SetCurSel(0);
    if (CWnd* remove = GetDlgItem(IDC_REMOVE)) remove->EnableWindow(!m_rows.empty());
    return result;
}

// Rebuilds the whole list box from m_rows in the same order, so a list index is also an index into
// m_rows. OnCmdMsg depends on that when it removes a row. Resetting the content also drops the
// selection, so callers must set a new one or update the Remove button.
void CPageAttachments::ShowRows() {
    CWnd* list = GetDlgItem(IDC_LIST);
    if (!list) return;
    list->ResetContent();
    for (const Row& r : m_rows) list->AddString((r.path + "\t" + r.contentType + "\t" + r.disposition).c_str());
}

void CPageAttachments::AddRow(const Row& row) {
    m_rows.push_back(row);
    ShowRows();
    if (CWnd* list = GetDlgItem(IDC_LIST)) {
        // The new row is the last one, so with three rows the selection goes to index 2.
        list->SetCurSel(static_cast<int>(m_rows.size()) - 1);
        GotoDlgCtrl(list);
    }
}

BOOL CPageAttachments::OnSetActive() {
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    Wizard()->EnableButton(ID_WIZBACK, TRUE);
    return CMessagePage::OnSetActive();
}

BOOL CPageAttachments::OnCmdMsg(UINT nID) {
    CWnd* list = GetDlgItem(IDC_LIST);
    CWnd* remove = GetDlgItem(IDC_REMOVE);
    if (nID == IDC_ADD) {
        CAddAttachmentDlg dialog;
        if (dialog.DoModal(CMailApp::Get().m_hResources) == IDOK)
            AddRow({dialog.m_strFileName.str(), dialog.m_strContentType.str(), dialog.m_strContentDisposition.str()});
        // Runs after a cancelled dialog too, and takes the state from the selection that is
        // actually there.
        if (remove) remove->EnableWindow(list && list->GetCurSel() >= 0);
        return TRUE;
    }
    if (nID == IDC_REMOVE) {
        // GetCurSel is negative when nothing is selected, and the upper bound keeps the erase
        // below inside m_rows.
        if (list && list->GetCurSel() >= 0 && list->GetCurSel() < static_cast<int>(m_rows.size())) {
            m_rows.erase(m_rows.begin() + list->GetCurSel());
            ShowRows();
        }
        // The rebuilt list has no selection, so Remove stays disabled until a row is picked, which
        // arrives as IDC_LIST below, or a new one is added.
        if (remove) remove->EnableWindow(FALSE);
        return TRUE;
    }
    if (nID == IDC_LIST) {
        if (remove) remove->EnableWindow(list && list->GetCurSel() >= 0);
        return TRUE;
    }
    return CMessagePage::OnCmdMsg(nID);
}

// Replaces the message's attachments with m_rows. The loop removes the front entry by its path
// until none is left, so it relies on RemoveAttachment taking out an entry with that path on each
// call.
BOOL CPageAttachments::OnKillActive() {
    while (!m_pMessage->Attachments().empty()) m_pMessage->RemoveAttachment(m_pMessage->Attachments().front()->GetPath());
    for (const Row& r : m_rows)
        m_pMessage->AddAttachment(r.path, vyk::com::Variant(r.contentType), vyk::com::Variant(r.disposition));
    return CMessagePage::OnKillActive();
}

void CPageSend::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_SERVER, m_strServer); }

BOOL CPageSend::OnInitDialog() {
    m_strServer = AnsiToUtf8(m_pMessage->m_strServer).c_str();
    return CMessagePage::OnInitDialog();
}

BOOL CPageSend::OnSetActive() {
    // Finish takes the place of Next here, because this page is added last.
    Wizard()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    Wizard()->EnableButton(ID_WIZBACK, TRUE);
    return CMessagePage::OnSetActive();
}

BOOL CPageSend::OnKillActive() {
    if (!UpdateData(TRUE)) return FALSE;
    // An empty server name keeps the user on this page, with the focus moved to the field before
    // the message box appears.
    if (m_strServer.IsEmpty()) {
        GotoDlgCtrl(GetDlgItem(IDC_SERVER));
        CMailApp::Get().MessageBox(40225, vbOKOnly);
        return FALSE;
    }
    m_pMessage->m_strServer = Utf8ToAnsi(m_strServer.str());
    return CMessagePage::OnKillActive();
}

// ---- The sheet

CMessageWizard::CMessageWizard(CMessage* pMessage)
    : CPropertySheetExtKV(33114, 0, nullptr), m_pageStart(pMessage), m_pageMessage(pMessage),
      m_pageAttachments(pMessage), m_pageSend(pMessage) {
    // Pages are added in the order they are shown, and Back and Next step through them by index.
    // The optional pages shift those indexes: with both present the send page is 3, with neither
    // it is 1. The message pointer is dereferenced here and must not be null.
    SetWizardMode();
    ShowHelpButton(FALSE);
    if (!pMessage->m_bSuppressPromptIntro) {
        m_pageStart.m_bSkipIntro = 0;
        m_pageStart.m_bFirstActivation = TRUE;
        AddPageEx(&m_pageStart);
    }
    AddPageEx(&m_pageMessage);
    // When this page is left out, its OnKillActive does not run, so attachments already in the
    // message stay as they are.
    if (!pMessage->m_bSuppressPromptAttachments) AddPageEx(&m_pageAttachments);
    AddPageEx(&m_pageSend);
}

INT_PTR CMessageWizard::DoModal() { return DoModalWith(CMailApp::Get().m_hResources); }

BOOL CMessageWizard::OnInitDialog() {
    if (m_pOwnedForm) m_hWnd = m_pOwnedForm->hWnd();
    using K = ControlKind;
    // The buttons are created before the base call so that they exist by the time a page's
    // OnSetActive asks for them; SetWizardButtons silently skips a button it cannot find. Next and
    // Finish share the same position, and only one of them is meant to be visible at a time.
    CreateControl(Item(ID_WIZBACK, K::PushButton, "< &Back", 0, 0, 50, 14));
    CreateControl(Item(ID_WIZNEXT, K::DefPushButton, "&Next >", 52, 0, 50, 14));
    CreateControl(Item(ID_WIZFINISH, K::PushButton, "Finish", 52, 0, 50, 14));
    // Finish has a button of its own: the frame's OK is not a wizard button.
    if (CWnd* ok = GetDlgItem(IDOK)) ok->ShowWindow(0);
    return CPropertySheetExtKV::OnInitDialog();
}

// Sets all three buttons from the flags, so a flag that is not passed turns its button off.
// PSWIZB_BACK | PSWIZB_FINISH enables Back, hides Next and shows Finish in the same spot. The
// values 5 and 0 are the Win32 SW_SHOW and SW_HIDE.
void CMessageWizard::SetWizardButtons(DWORD dwFlags) {
    EnableButton(ID_WIZBACK, (dwFlags & PSWIZB_BACK) != 0);
    if (CWnd* next = GetDlgItem(ID_WIZNEXT)) {
        next->ShowWindow((dwFlags & PSWIZB_NEXT) ? 5 : 0);
        next->EnableWindow((dwFlags & PSWIZB_NEXT) != 0);
    }
    if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) {
        finish->ShowWindow((dwFlags & PSWIZB_FINISH) ? 5 : 0);
        finish->EnableWindow((dwFlags & PSWIZB_FINISH) != 0);
    }
}

void CMessageWizard::EnableButton(UINT nID, BOOL bEnable) {
    if (CWnd* button = GetDlgItem(static_cast<int>(nID))) button->EnableWindow(bEnable);
}

BOOL CMessageWizard::OnCmdMsg(UINT nID) {
    switch (nID) {
    case ID_WIZBACK:
        SetActivePage(GetActiveIndex() - 1);
        return TRUE;
    case ID_WIZNEXT:
        SetActivePage(GetActiveIndex() + 1);
        return TRUE;
    case ID_WIZFINISH:
    case IDOK:
        // The sheet closes only if the active page agrees. Otherwise the command still counts as
        // handled and the wizard stays open. ID_WIZFINISH is the result that Prompt compares
        // against.
        if (auto* page = dynamic_cast<CMessagePage*>(GetActivePage()); page && page->OnWizardFinish())
            EndDialog(ID_WIZFINISH);
        return TRUE;
    default:
        return CPropertySheetExtKV::OnCmdMsg(nID);
    }
}

// ---- Add Attachment

void CAddAttachmentDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_FILENAME, m_strFileName);
    DDX_Text(pDX, IDC_CONTENTTYPE, m_strContentType);
    DDX_Text(pDX, IDC_DISPOSITION, m_strContentDisposition);
}

BOOL CAddAttachmentDlg::OnInitDialog() {
    const BOOL result = CDialogEx::OnInitDialog();
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_strFileName.IsEmpty());
    return result;
}

// Fills in the type and disposition for the current file name. A type found in the registry
// replaces the one in the field, and the table is asked only if the field is still empty after
// that. The disposition is always overwritten, so a caller that wants to keep it must save it
// first, as OnOK does.
void CAddAttachmentDlg::UpdateFromFileName() {
    if (m_strFileName.IsEmpty()) return;
    const std::string path = m_strFileName.str();
    if (const std::string known = RegistryContentType(path); !known.empty()) m_strContentType = known.c_str();
    if (m_strContentType.IsEmpty()) m_strContentType = TableContentType(path).c_str();
    m_strContentDisposition = DefaultDisposition(FileNameOfPath(path)).c_str();
    // Writes all three fields, so callers must have read the controls with UpdateData(TRUE)
    // beforehand or typed text would be lost.
    UpdateData(FALSE);
}

BOOL CAddAttachmentDlg::OnCmdMsg(UINT nID) {
    if (nID == IDC_BROWSE) {
        // Saves what has been typed so far, because the UpdateData(FALSE) calls after the file
        // dialog rewrite every field.
        UpdateData(TRUE);
        CFileDialogEx dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        if (dialog.DoModal() == IDOK) {
            m_strFileName = dialog.GetPathName();
            UpdateData(FALSE);
            UpdateFromFileName();
            if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!m_strFileName.IsEmpty());
        }
        return TRUE;
    }
    return CDialogEx::OnCmdMsg(nID);
}

void CAddAttachmentDlg::OnOK() {
    // Leaving the file name field fills the type and disposition: the dialog layer reports no
    // focus change, so OK does it, keeping a disposition the person typed.
    UpdateData(TRUE);
    // Without a file name the dialog simply stays open.
    if (m_strFileName.IsEmpty()) return;
    const CStringA disposition = m_strContentDisposition;
    UpdateFromFileName();
    if (!disposition.IsEmpty()) {
        m_strContentDisposition = disposition;
        // The restored disposition must be back in the control before the base OnOK, which reads
        // the controls into the members again and would otherwise pick up the default.
        UpdateData(FALSE);
    }
    CDialogEx::OnOK();
}

// Returns true only when the wizard ended through Finish; any other result, such as Cancel, gives
// false. The wizard lives on the stack and works directly on this message, and sending is left to
// the caller.
bool CMessage::Prompt() {
    CMessageWizard wizard(this);
    return wizard.DoModal() == ID_WIZFINISH;
}
