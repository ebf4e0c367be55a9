// The Excel add-in library's installation entries: the outside installer and the uninstaller
// (entry convention UninstInitialize / UninstUnInitialize) call these.
#include "addins/kvexcel/ExcelInstall.h"

#include "addins/common/DesktopClient.h"
#include "addins/common/RegistryKey.h"
#include "addins/common/VersionSteps.h"
#include "addins/kvexcel/AddInCommands.h"
#include "addins/kvexcel/AddInResources.h"
#include "addins/kvexcel/ExcelCall.h"
#include "addins/kvexcel/Retrieval.h"

#include "platform/com/activation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

using kvexcel::LoadText;

namespace {

// The installer's texts, from the resource library when it loads (the installer runs before any
// Excel has loaded the add-in).
std::string InstallText(UINT id, const char* fallback) {
    std::string text = LoadText(id);
    // An empty text counts as not loaded, so the messages below are never blank even without the
    // resource library.
    return text.empty() ? fallback : text;
}
std::string InstallFailed() {
    return InstallText(kvexcel::IDS_INSTALL_FAILED, "An error occurred while installing or removing the Vyk for Windows Add-In for Excel.");
}
std::string InstallTitle() { return InstallText(kvexcel::IDS_ERROR_TITLE, "Vyk for Windows Add-In for Excel"); }
std::string InstallException() {
    return InstallText(kvexcel::IDS_INSTALL_EXCEPTION,
                       "An unexpected exception condition occurred while installing or removing the Vyk for Windows Add-In for Excel.");
}

// What the add-in hands back to Excel lives until the next such answer.
XLOPER* Answer(const XLOPER& value) {
    // Excel reads the value after the function has returned, so it cannot be a local. Only the
    // structure is copied: text it points to has to outlive the call as well.
    static XLOPER answer;
    answer = value;
    return &answer;
}
XLOPER* ErrorAnswer(WORD code) {
    XLOPER x{};
    x.xltype = xltypeErr;
    x.val.err = code;
    return Answer(x);
}
XLOPER* TextAnswer(const std::string& text) {
    // Static for the same reason as the answer that points to it; the next text answer overwrites
    // it.
    static char counted[256];
    // The length goes into the single byte in front of the text, so 255 is the limit: 300
    // characters are cut to 255, filling the 256 bytes exactly. No final NUL is stored.
    const size_t n = std::min<size_t>(text.size(), 255);
    counted[0] = static_cast<char>(n);
    std::memcpy(counted + 1, text.data(), n);
    XLOPER x{};
    x.xltype = xltypeStr;
    x.val.str = counted;
    return Answer(x);
}

// Takes its arguments by value because it lowers the case of both before comparing.
bool SameText(std::string a, std::string b) {
    for (auto* s : {&a, &b})
        std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return a == b;
}

} // namespace

// C linkage keeps the names unchanged and the visibility exports them, since Excel and the
// installers look these functions up by name.
#define KVEXCEL_EXPORT extern "C" __attribute__((visibility("default")))

KVEXCEL_EXPORT int InstallKVEXCEL() {
    const std::string title = InstallTitle(), failed = InstallFailed(), exception = InstallException();
    std::string command;
    try {
        // Built once for all versions. If this fails, a message is shown and no version is
        // touched; the catch also keeps exceptions from leaving a function with C linkage.
        command = kvexcel::LoadCommand(kvexcel::OwnFolder());
    } catch (...) {
        MsgBox(exception, MB_OK | MB_ICONERROR, title);
        return 1;
    }
    addins::ForEveryVersion(kvexcel::kFirstExcelVersion, kvexcel::kLastExcelVersion, title.c_str(), failed.c_str(),
                            exception.c_str(), [&](int version) { return kvexcel::InstallVersion(version, command); });
    // The result is 1 on both paths; errors are told to the person through the messages, not
    // through this value.
    return 1;
}

KVEXCEL_EXPORT int UninstallKVEXCEL() {
    const std::string title = InstallTitle(), failed = InstallFailed(), exception = InstallException();
    addins::ForEveryVersion(kvexcel::kFirstExcelVersion, kvexcel::kLastExcelVersion, title.c_str(), failed.c_str(),
                            exception.c_str(), [](int version) { return kvexcel::UninstallVersion(version); });
    // The registry entries are dealt with first, then the buttons, once for each object model. The
    // flag chooses the member names RemoveButtons uses.
    for (const auto& [classId, newer] : {std::pair{kvexcel::kOlderExcelClass, false}, std::pair{kvexcel::kNewerExcelClass, true}}) {
        const HRESULT hr = kvexcel::RemoveButtons(classId, newer);
        // A failure with one class is shown and the loop goes on to the other.
        if (FAILED(hr)) addins::ShowStepError(title.c_str(), failed.c_str(), hr);
    }
    return 1;
}

KVEXCEL_EXPORT HRESULT DllRegisterServer() { return InstallKVEXCEL() ? S_OK : SELFREG_E_CLASS; }
KVEXCEL_EXPORT HRESULT DllUnregisterServer() { return UninstallKVEXCEL() ? S_OK : SELFREG_E_CLASS; }

// The whole removal happens in this first call of the pair; the closing call has nothing left to
// do.
KVEXCEL_EXPORT int UninstInitialize(long, void*, long) { return UninstallKVEXCEL(); }
KVEXCEL_EXPORT int UninstUnInitialize(long, void*, long) { return 1; }

// --- Excel's add-in entries ------------------------------------------------------------------

KVEXCEL_EXPORT int xlAutoAdd() {
    kvexcel::ExcelVersion();
    const bool registered = kvexcel::RegisterCommand(kvexcel::HelpReference(kvexcel::kCommandHelpContext));
    const bool menu = kvexcel::AddMenuCommand();
    const bool button = kvexcel::AddToolbarButton();
    // The three steps have all run before their results are combined, so a failing one does not
    // keep the others from being tried.
    return registered && menu && button ? 1 : 0;
}

KVEXCEL_EXPORT int xlAutoOpen() {
    // Loading into Excel chooses the resource library; without one the add-in refuses to load.
    if (!kvexcel::LoadResources()) return 0;
    addins::ClientMessage();
    // The same key InstallVersion creates, here for the Excel version that is running.
    const std::string marker = kvexcel::InstallationMarkerKey(kvexcel::ExcelVersion());
    bool marked = false;
    {
        addins::RegistryKey key;
        // The key is opened only to see whether it exists; the block closes before the key is
        // deleted.
        marked = RegOpenKeyExA(HKEY_CURRENT_USER, marker.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
    }
    if (marked) {
        // Deleted so that the first-load work below, which includes the toolbar button, happens
        // once per installation.
        RegDeleteKeyA(HKEY_CURRENT_USER, marker.c_str());
        xlAutoAdd();
        return 1;
    }
    // An ordinary load registers the command and adds the menu entry but no button, which only
    // xlAutoAdd places.
    const bool registered = kvexcel::RegisterCommand(kvexcel::HelpReference(kvexcel::kCommandHelpContext));
    const bool menu = kvexcel::AddMenuCommand();
    return registered && menu ? 1 : 0;
}

KVEXCEL_EXPORT int xlAutoRemove() {
    // Runs when the person takes the add-in off Excel's add-in list, whereas xlAutoClose leaves
    // the button in place.
    kvexcel::RemoveToolbarButton();
    return 1;
}

KVEXCEL_EXPORT int xlAutoClose() {
    kvexcel::ExcelArgs a;
    kvexcel::ExcelResult r;
    // Setting a name without giving a value deletes it, so the command's name does not outlast the
    // add-in.
    kvexcel::Excel(xlfSetName, r.Get(), {a.Str(LoadText(kvexcel::IDS_PROCEDURE))});
    kvexcel::RemoveMenuCommand();
    return 1;
}

KVEXCEL_EXPORT XLOPER* xlAutoRegister(XLOPER* name) {
    // Excel asks for a function by name; only the add-in's one command is known here, compared
    // without regard to case. A missing or other name is answered with #VALUE!.
    if (!name || !SameText(kvexcel::TextOf(*name), LoadText(kvexcel::IDS_PROCEDURE))) return ErrorAnswer(xlerrValue);
    kvexcel::ExcelResult moduleName;
    // Registration needs the full name of this library as its first argument, and Excel supplies
    // it.
    kvexcel::Excel(xlGetName, moduleName.Get(), {});
    kvexcel::ExcelArgs a;
    // A plain value and not an ExcelResult, because it is copied into the static answer and handed
    // on to Excel.
    XLOPER result{};
    kvexcel::Excel(xlfRegister, &result,
                   {moduleName.Get(), a.Str(LoadText(kvexcel::IDS_PROCEDURE)), a.Str(LoadText(kvexcel::IDS_TYPE_TEXT)),
                    a.Str(LoadText(kvexcel::IDS_FUNCTION_TEXT)), a.Str(""), a.Str(LoadText(kvexcel::IDS_MACRO_TYPE)),
                    a.Str(LoadText(kvexcel::IDS_CATEGORY)), a.Str(""), a.Str("")});
    // Excel's answer is a number or an error: nothing of it needs giving back.
    return Answer(result);
}

KVEXCEL_EXPORT XLOPER* xlAddInManagerInfo(XLOPER* action) {
    kvexcel::ExcelArgs a;
    kvexcel::ExcelResult number;
    // Excel may pass the action as another numeric type, so it is converted first. Action 1 asks
    // for the add-in's long name; anything else, or a failed conversion, gets #VALUE!.
    if (action && kvexcel::Excel(xlCoerce, number.Get(), {action, a.Int(xltypeInt)}) == xlretSuccess &&
        number.Type() == xltypeInt && (*number).val.w == 1)
        return TextAnswer(LoadText(kvexcel::IDS_LONG_NAME));
    return ErrorAnswer(xlerrValue);
}

KVEXCEL_EXPORT int VykWin() { return kvexcel::RunRetrieval(); }
