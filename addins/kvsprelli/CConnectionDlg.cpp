// The Sprelli add-in's connection dialog (template 265 of the library).
#include "addins/kvsprelli/CConnectionDlg.h"

#include "addins/kvsprelli/Resources.h"

#include "platform/com/activation.h"

namespace kvsprelli {
namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

// The key of the add-in's named block: its module's load address, as the module handle is on Windows.
std::uint32_t ModuleKey() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Module()) ^
                                      reinterpret_cast<std::uintptr_t>(&kModuleAnchor));
}

std::string OwnFolder() {
    std::string folder = vyk::system::ModulePath(&kModuleAnchor).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

addins::ConnectionDialogIds Ids() {
    addins::ConnectionDialogIds ids;
    ids.templateId = IDD_CONNECTION;
    ids.statusControl = IDC_STATUS;
    ids.connectCommand = ID_CONNECT;
    // The help button of this dialog does nothing: the script offers its own help.
    ids.helpCommand = static_cast<UINT>(IDC_CONNECTION_HELP);
    ids.initialText = IDS_INITIALIZING;
    ids.startingText = IDS_STARTING;
    ids.waitingText = IDS_WAITING;
    ids.notAccepted = IDS_INTERNAL_2;
    ids.startNotFound = IDS_START_NOT_FOUND;
    ids.startNoMemory = IDS_START_NO_MEMORY;
    ids.startFailed = IDS_CANNOT_START;
    ids.requestFailed = IDS_CANNOT_START;
    ids.blockNotOpened = IDS_INTERNAL_9;
    ids.blockNotViewed = IDS_INTERNAL_10;
    ids.statusShownAtStart = true;
    return ids;
}

addins::DesktopClientOptions Options(const std::string& name) {
    addins::DesktopClientOptions options;
    options.clientName = name;
    options.blockSize = name.size() + 1;
    options.moduleKey = ModuleKey();
    options.ownFolder = OwnFolder();
    return options;
}

} // namespace

using addins::ConnectionDialog;
IMPLEMENT_DYNAMIC(CConnectionDlg, ConnectionDialog)

CConnectionDlg::CConnectionDlg(CWnd* pParent, const std::string& clientApplicationName)
    : addins::ConnectionDialog(Module(), Ids(), Options(clientApplicationName), pParent) {}

} // namespace kvsprelli
