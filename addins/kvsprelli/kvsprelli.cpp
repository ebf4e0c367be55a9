// The Sprelli add-in library's installation entries: the outside installer and the uninstaller
// (entry convention UninstInitialize / UninstUnInitialize) call these.
#include "addins/kvsprelli/AddInList.h"

#include "platform/com/activation.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/system.h"

#include <clocale>
#include <new>
#include <string>

namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

constexpr const char kInstallFailed[] = "An error occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli.";
constexpr const char kInstallException[] =
    "An unexpected exception condition occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli.";

// "%s%skvsprelli.spa" with the drive and folder of this library's file.
std::string ScriptPath() {
    return (vyk::com::ModulePath(&kModuleAnchor).parent_path() / "kvsprelli.spa").string();
}

void ShowRegistryError(LONG rc) {
    std::string text = kInstallFailed;
    text += "\n\n";
    text += vyk::system::SystemErrorText(static_cast<DWORD>(rc));
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
}

// Runs one version's step; a failure shows its box and the other versions still run.
template <class Step>
void EveryVersion(Step step) {
    std::setlocale(LC_ALL, "");
    for (int version = kvsprelli::kFirstVersion; version <= kvsprelli::kLastVersion; ++version) {
        try {
            const LONG rc = step(version);
            if (rc != ERROR_SUCCESS) ShowRegistryError(rc);
        } catch (const std::bad_alloc&) {
            ShowRegistryError(ERROR_NOT_ENOUGH_MEMORY);
        } catch (...) {
            AfxMessageBox(kInstallException, MB_OK | MB_ICONERROR);
        }
    }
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
    EveryVersion([&](int version) { return kvsprelli::InstallVersion(version, script); });
    return 1;
}

KVSPRELLI_EXPORT int UninstallKVSPRELLI() {
    EveryVersion([](int version) { return kvsprelli::UninstallVersion(version); });
    return 1;
}

KVSPRELLI_EXPORT int UninstInitialize(long, void*, long) {
    return UninstallKVSPRELLI();
}

KVSPRELLI_EXPORT int UninstUnInitialize(long, void*, long) {
    return 1;
}
