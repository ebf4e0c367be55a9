// The Sprelli add-in's connection dialog (template 265 of the library).
#include "addins/kvsprelli/CConnectionDlg.h"

#include "addins/kvsprelli/Resources.h"

#include "platform/com/activation.h"
#include "platform/forms/MessageLoop.h"

namespace kvsprelli {
namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

// The key of the add-in's named block: its module's load address, as the module handle is on Windows.
std::uint32_t ModuleKey() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Module()) ^
                                      reinterpret_cast<std::uintptr_t>(&kModuleAnchor));
}

std::string OwnFolder() {
    std::string folder = vyk::com::ModulePath(&kModuleAnchor).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

IMPLEMENT_DYNAMIC(CConnectionDlg, CDialog)

CConnectionDlg::CConnectionDlg(CWnd* pParent, std::string clientApplicationName)
    : CDialog(IDD_CONNECTION, pParent), m_strClientApplicationName(std::move(clientApplicationName)) {}

CConnectionDlg::~CConnectionDlg() = default;

INT_PTR CConnectionDlg::DoModal() {
    const INT_PTR result = DoModalFrom(Module());
    m_pClient.reset();
    return result;
}

BOOL CConnectionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strError.clear();
    m_strTransferFile.clear();
    m_bStatusShown = TRUE;
    SetStatus(LoadText(IDS_INITIALIZING));
    addins::DesktopClientOptions options;
    options.clientName = m_strClientApplicationName;
    options.blockSize = m_strClientApplicationName.size() + 1;
    options.moduleKey = ModuleKey();
    options.ownFolder = OwnFolder();
    m_pClient = std::make_unique<addins::DesktopClient>(*this, *GetForm(), std::move(options));
    forms::MessageLoop::Get().Post([this] { OnCmdMsg(ID_CONNECT); });
    return TRUE;
}

BOOL CConnectionDlg::OnCmdMsg(UINT nID) {
    if (nID == ID_CONNECT) {
        if (m_pClient) m_pClient->Connect();
        return TRUE;
    }
    if (nID == static_cast<UINT>(IDC_CONNECTION_HELP)) return TRUE;
    return CDialog::OnCmdMsg(nID);
}

void CConnectionDlg::OnCancel() {
    if (m_pClient) m_pClient->Cancel();
    EndDialog(IDCANCEL);
}

void CConnectionDlg::SetStatus(const std::string& text) {
    m_strStatus = text;
    SetDlgItemText(IDC_STATUS, m_strStatus.c_str());
}

void CConnectionDlg::ShowStarting() { SetStatus(LoadText(IDS_STARTING)); }

void CConnectionDlg::ShowWaiting() {
    if (!m_bStatusShown) SetStatus(LoadText(IDS_WAITING));
}

void CConnectionDlg::ShowStatus(const std::string& text) {
    SetStatus(text);
    m_bStatusShown = TRUE;
}

void CConnectionDlg::RecordError(UINT id) {
    if (m_strError.empty()) m_strError = LoadText(id);
}

void CConnectionDlg::RecordFault(addins::ClientFault fault) {
    using addins::ClientFault;
    switch (fault) {
    case ClientFault::NotAccepted: RecordError(IDS_INTERNAL_2); break;
    case ClientFault::StartNotFound: RecordError(IDS_START_NOT_FOUND); break;
    case ClientFault::StartNoMemory: RecordError(IDS_START_NO_MEMORY); break;
    case ClientFault::StartFailed:
    case ClientFault::RequestFailed: RecordError(IDS_CANNOT_START); break;
    case ClientFault::BlockNotOpened: RecordError(IDS_INTERNAL_9); break;
    case ClientFault::BlockNotViewed: RecordError(IDS_INTERNAL_10); break;
    }
}

void CConnectionDlg::EndConnection(bool done) {
    if (done && m_pClient) m_strTransferFile = m_pClient->TransferPath();
    EndDialog(done && m_strError.empty() ? IDOK : IDCANCEL);
}

} // namespace kvsprelli
