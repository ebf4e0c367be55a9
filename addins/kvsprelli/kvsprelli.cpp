// The Sprelli add-in library's entries: installation (the outside installer and the uninstaller,
// entry convention UninstInitialize / UninstUnInitialize) and its automation classes.
#include "addins/kvsprelli/AddInList.h"
#include "addins/kvsprelli/CClient.h"
#include "addins/kvsprelli/Resources.h"

#include "addins/common/VersionSteps.h"

#include "platform/com/activation.h"

#include <string>

namespace {

// Exports the library's entry points for installation and for COM. Installing and uninstalling
// walk the range of versions through ForEveryVersion, which gets one function to run per version
// and the texts for its error boxes. The registration entries combine that with one class table,
// kClasses, which also serves DllGetClassObject. The address of kModuleAnchor identifies this
// library's own file.
[[maybe_unused]] const char kModuleAnchor = 0;

// The installation's error boxes: their title and texts from the add-in's string table.
struct InstallTexts {
    std::string title = kvsprelli::LoadText(34749);
    std::string failed = kvsprelli::LoadText(40216);
    std::string exception = kvsprelli::LoadText(40215);
};

const vyk::com::ClassEntry kClasses[] = {
    {kvsprelli::kClientClassId, kvsprelli::kClientProgId, "Vyk for Windows Sprelli Interface", &kvsprelli::CreateClient},
};

// "%s%skvsprelli.spa" with the drive and folder of this library's file.
std::string ScriptPath() {
    // The script is expected in the same folder as the library.
    return (vyk::system::ModulePath(&kModuleAnchor).parent_path() / "kvsprelli.spa").string();
}

} // namespace

#define KVSPRELLI_EXPORT extern "C" __attribute__((visibility("default")))

KVSPRELLI_EXPORT int InstallKVSPRELLI() {
    const InstallTexts texts;
    std::string script;
    try {
        // The path is the same for every version, so it is worked out once before the loop. If
        // that fails, one box is shown and no version is touched.
        script = ScriptPath();
    } catch (...) {
        MsgBox(texts.exception, MB_OK | MB_ICONERROR, texts.title);
        return 1;
    }
    addins::ForEveryVersion(kvsprelli::kFirstVersion, kvsprelli::kLastVersion, texts.title.c_str(), texts.failed.c_str(),
                            texts.exception.c_str(), [&](int version) { return kvsprelli::InstallVersion(version, script); });
    // The result is 1 whether or not versions failed; failures are not passed on to the caller.
    return 1;
}

KVSPRELLI_EXPORT int UninstallKVSPRELLI() {
    const InstallTexts texts;
    addins::ForEveryVersion(kvsprelli::kFirstVersion, kvsprelli::kLastVersion, texts.title.c_str(), texts.failed.c_str(),
                            texts.exception.c_str(), [](int version) { return kvsprelli::UninstallVersion(version); });
    return 1;
}

KVSPRELLI_EXPORT int UninstInitialize(long, void*, long) {
    // The arguments are ignored and the whole removal happens here, which leaves
    // UninstUnInitialize nothing to do.
    return UninstallKVSPRELLI();
}

KVSPRELLI_EXPORT int UninstUnInitialize(long, void*, long) {
    return 1;
}

KVSPRELLI_EXPORT HRESULT VykRegisterClasses() {
    return vyk::com::RegisterClasses(kClasses, vyk::system::ModulePath(&kModuleAnchor));
}

KVSPRELLI_EXPORT HRESULT DllRegisterServer() {
    const HRESULT hr = VykRegisterClasses();
    // The add-in lists are written even when the class registration failed, and the returned code
    // speaks only for the registration.
    InstallKVSPRELLI();
    return hr;
}

KVSPRELLI_EXPORT HRESULT DllUnregisterServer() {
    UninstallKVSPRELLI();
    // Any failure to unregister is reported as SELFREG_E_CLASS, the standard self-registration
    // error for class entries.
    return FAILED(vyk::com::UnregisterClasses(kClasses)) ? SELFREG_E_CLASS : S_OK;
}

KVSPRELLI_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return vyk::com::GetClassObjectOf(kClasses, rclsid, riid, ppv);
}

KVSPRELLI_EXPORT HRESULT DllCanUnloadNow() { return vyk::com::CanUnloadModule(&kModuleAnchor); }
