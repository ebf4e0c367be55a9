// The uninstaller library's entries: the product's outside uninstaller calls them while removing it.
#include "addins/kvuninst/UninstallList.h"

#include "platform/com/activation.h"
#include "platform/win32/folders.h"

#include <exception>

namespace {

[[maybe_unused]] const char kModuleAnchor = 0;

// Exceptions never cross the C-shaped entries: a list that cannot be carried out is passed over.
void RunList(kvuninst::Mode mode, long value) {
    try {
        char windows[4096];
        const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
        const std::filesystem::path windowsFolder =
            length > 0 && length < sizeof windows ? std::filesystem::path(windows) : std::filesystem::path();
        const std::filesystem::path own = vyk::system::ModulePath(&kModuleAnchor).parent_path();
        if (auto list = kvuninst::FindUninstallList(windowsFolder, own)) kvuninst::RunUninstallList(*list, mode, value);
    } catch (const std::exception&) {
    }
}

} // namespace

#define KVUNINST_EXPORT extern "C" __attribute__((visibility("default")))

KVUNINST_EXPORT int UninstInitialize(long value, void*, long) {
    RunList(kvuninst::Mode::Initialize, value);
    return 1;
}

KVUNINST_EXPORT int UninstUnInitialize(long value, void*, long) {
    RunList(kvuninst::Mode::UnInitialize, value);
    return 1;
}

KVUNINST_EXPORT HRESULT DllUnregisterServer() {
    RunList(kvuninst::Mode::Initialize, 0);
    return S_OK;
}
