// The Excel add-in library's installation entries: the outside installer and the uninstaller
// (entry convention UninstInitialize / UninstUnInitialize) call these.
#include "addins/kvexcel/ExcelInstall.h"

#include "addins/common/VersionSteps.h"

#include "platform/com/activation.h"

#include <string>

namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

constexpr const char kInstallFailed[] = "An error occurred while installing or removing the Vyk for Windows Add-In for Excel.";
constexpr const char kInstallException[] =
    "An unexpected exception condition occurred while installing or removing the Vyk for Windows Add-In for Excel.";

// The drive and folder of this library's file, with the final separator.
std::string OwnFolder() {
    std::string folder = vyk::com::ModulePath(&kModuleAnchor).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

#define KVEXCEL_EXPORT extern "C" __attribute__((visibility("default")))

KVEXCEL_EXPORT int InstallKVEXCEL() {
    std::string command;
    try {
        command = kvexcel::LoadCommand(OwnFolder());
    } catch (...) {
        AfxMessageBox(kInstallException, MB_OK | MB_ICONERROR);
        return 1;
    }
    addins::ForEveryVersion(kvexcel::kFirstExcelVersion, kvexcel::kLastExcelVersion, kInstallFailed, kInstallException,
                            [&](int version) { return kvexcel::InstallVersion(version, command); });
    return 1;
}

KVEXCEL_EXPORT int UninstallKVEXCEL() {
    addins::ForEveryVersion(kvexcel::kFirstExcelVersion, kvexcel::kLastExcelVersion, kInstallFailed, kInstallException,
                            [](int version) { return kvexcel::UninstallVersion(version); });
    return 1;
}

KVEXCEL_EXPORT HRESULT DllRegisterServer() { return InstallKVEXCEL() ? S_OK : SELFREG_E_CLASS; }
KVEXCEL_EXPORT HRESULT DllUnregisterServer() { return UninstallKVEXCEL() ? S_OK : SELFREG_E_CLASS; }

KVEXCEL_EXPORT int UninstInitialize(long, void*, long) { return UninstallKVEXCEL(); }
KVEXCEL_EXPORT int UninstUnInitialize(long, void*, long) { return 1; }
