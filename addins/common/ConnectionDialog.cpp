// The add-ins' connection dialog (see ConnectionDialog.h).
#include "addins/common/ConnectionDialog.h"

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/mfc/CString.h"

namespace addins {

// Runs one connection attempt inside a modal dialog. DoModal sets the m_pUp token, OnInitDialog
// creates the client and posts the connect command, and the client then reports through
// ShowStarting, ShowWaiting, ShowStatus, RecordFault and EndConnection. The first error id and the
// transfer path stay in members after the run, so the caller can read them once DoModal has
// returned.
IMPLEMENT_DYNAMIC(ConnectionDialog, CDialog)

ConnectionDialog::ConnectionDialog(HINSTANCE module, ConnectionDialogIds ids, DesktopClientOptions options, CWnd* pParent)
    : CDialog(ids.templateId, pParent), m_hModule(module), m_ids(std::move(ids)), m_options(std::move(options)) {}

ConnectionDialog::~ConnectionDialog() = default;

std::string ConnectionDialog::LoadText(UINT id) const {
    CStringA text;
    text.LoadString(id, m_hModule);
    return std::string(text.GetString());
}

std::string ConnectionDialog::GetErrorText() const { return m_nFirstError ? LoadText(m_nFirstError) : std::string(); }

INT_PTR ConnectionDialog::DoModal() {
    m_pUp = std::make_shared<bool>(true);
    const INT_PTR result = DoModalFrom(m_hModule);
    m_pUp.reset();
    // Released only here because EndConnection is called from inside the client's own methods,
    // which still have to return.
    m_pClient.reset();
    return result;
}

BOOL ConnectionDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The same dialog object can be run again, so the results of an earlier run are cleared.
    m_nFirstError = 0;
    m_strTransferFile.clear();
    m_bStatusShown = m_ids.statusShownAtStart;
    if (m_ids.initialText) SetStatus(LoadText(m_ids.initialText));
    m_pClient = std::make_unique<DesktopClient>(*this, *GetForm(), m_options);
    // A message posted to a window that is gone is dropped: a dialog ended before the connect ran
    // (or destroyed) is not reached.
    std::weak_ptr<bool> up = m_pUp;
    // Posted rather than called, so that OnInitDialog returns before the connect, which waits in
    // sends and may end the dialog.
    forms::MessageLoop::Get().Post([this, up] {
        if (!up.expired() && m_pClient) OnCmdMsg(m_ids.connectCommand);
    });
    return TRUE;
}

BOOL ConnectionDialog::OnCmdMsg(UINT nID) {
    if (nID == m_ids.connectCommand) {
        if (m_pClient) m_pClient->Connect();
        return TRUE;
    }
    if (m_ids.helpCommand && nID == m_ids.helpCommand) {
        if (m_ids.helpContext) forms::CurrentHost().HelpShown(m_ids.helpFile, m_ids.helpContext);
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID);
}

void ConnectionDialog::EndByPerson(int result) {
    // Cancel closes the request first, so messages that arrive while the dialog ends are answered
    // 0.
    if (m_pClient) m_pClient->Cancel();
    EndDialog(result);
}

void ConnectionDialog::OnOK() { EndByPerson(IDOK); }
void ConnectionDialog::OnCancel() { EndByPerson(IDCANCEL); }

void ConnectionDialog::SetStatus(const std::string& text) {
    m_strStatus = text;
    SetDlgItemText(m_ids.statusControl, m_strStatus.c_str());
}

void ConnectionDialog::ShowStarting() { SetStatus(LoadText(m_ids.startingText)); }

void ConnectionDialog::ShowWaiting() {
    // A status can arrive while the attach is still being sent; the waiting text must not
    // overwrite it.
    if (!m_bStatusShown) SetStatus(LoadText(m_ids.waitingText));
}

void ConnectionDialog::ShowStatus(const std::string& text) {
    SetStatus(text);
    m_bStatusShown = TRUE;
}

void ConnectionDialog::RecordError(UINT id) {
    if (m_nFirstError == 0) m_nFirstError = id;
}

void ConnectionDialog::RecordFault(ClientFault fault) {
    switch (fault) {
    case ClientFault::NotAccepted: RecordError(m_ids.notAccepted); break;
    case ClientFault::StartNotFound: RecordError(m_ids.startNotFound); break;
    case ClientFault::StartNoMemory: RecordError(m_ids.startNoMemory); break;
    case ClientFault::StartFailed: RecordError(m_ids.startFailed); break;
    case ClientFault::RequestFailed: RecordError(m_ids.requestFailed); break;
    case ClientFault::BlockNotOpened: RecordError(m_ids.blockNotOpened); break;
    case ClientFault::BlockNotViewed: RecordError(m_ids.blockNotViewed); break;
    }
}

void ConnectionDialog::EndConnection(bool done) {
    if (done && m_pClient) m_strTransferFile = m_pClient->TransferPath();
    // With blockNotOpened recorded and done true, the result is IDCANCEL, or IDOK when
    // doneEndsWithOk is set.
    EndDialog(done && (m_ids.doneEndsWithOk || m_nFirstError == 0) ? IDOK : IDCANCEL);
}

} // namespace addins
