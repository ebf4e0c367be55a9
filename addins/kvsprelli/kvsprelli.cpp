// The Sprelli add-in library's entries: installation (the outside installer and the uninstaller,
// entry convention UninstInitialize / UninstUnInitialize) and its automation classes.
#include "addins/kvsprelli/AddInList.h"
#include "addins/kvsprelli/CClient.h"

#include "addins/common/VersionSteps.h"

#include "platform/com/activation.h"

#include <string>

namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

constexpr const char kInstallFailed[] = "An error occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli.";
constexpr const char kInstallException[] =
    "An unexpected exception condition occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli.";

const vyk::com::ClassEntry kClasses[] = {
    {kvsprelli::kClientClassId, kvsprelli::kClientProgId, "Vyk for Windows Sprelli Interface", &kvsprelli::CreateClient},
};

// "%s%skvsprelli.spa" with the drive and folder of this library's file.
std::string ScriptPath() {
    return (vyk::system::ModulePath(&kModuleAnchor).parent_path() / "kvsprelli.spa").string();
}

} // namespace

#define KVSPRELLI_EXPORT extern "C" __attribute__((visibility("default")))

KVSPRELLI_EXPORT int InstallKVSPRELLI() {
    std::string script;
    try {
        script = ScriptPath();
    } catch (...) {
        AfxMessageBox(kInstallException, MB_OK | MB_ICONERROR);
        return 1;
    }
    addins::ForEveryVersion(kvsprelli::kFirstVersion, kvsprelli::kLastVersion, kInstallFailed, kInstallException,
                            [&](int version) { return kvsprelli::InstallVersion(version, script); });
    return 1;
}

KVSPRELLI_EXPORT int UninstallKVSPRELLI() {
    addins::ForEveryVersion(kvsprelli::kFirstVersion, kvsprelli::kLastVersion, kInstallFailed, kInstallException,
                            [](int version) { return kvsprelli::UninstallVersion(version); });
    return 1;
}

KVSPRELLI_EXPORT int UninstInitialize(long, void*, long) {
    return UninstallKVSPRELLI();
}

KVSPRELLI_EXPORT int UninstUnInitialize(long, void*, long) {
    return 1;
}

KVSPRELLI_EXPORT HRESULT DllRegisterServer() {
    const HRESULT hr = vyk::com::RegisterClasses(kClasses, vyk::system::ModulePath(&kModuleAnchor));
    InstallKVSPRELLI();
    return hr;
}

KVSPRELLI_EXPORT HRESULT DllUnregisterServer() {
    UninstallKVSPRELLI();
    return FAILED(vyk::com::UnregisterClasses(kClasses)) ? SELFREG_E_CLASS : S_OK;
}

KVSPRELLI_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return vyk::com::GetClassObjectOf(kClasses, rclsid, riid, ppv);
}

KVSPRELLI_EXPORT HRESULT DllCanUnloadNow() { return vyk::com::CanUnloadModule(&kModuleAnchor); }
