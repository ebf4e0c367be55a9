// vykbvcan: the cancel server's program; "/regserver" registers "BvCAN.BvCancel" in the machine folder.
//
// Stands in for VykBvCan as far as its registration goes: the callers run it with "/regserver"
// when the class cannot be created, and "/unregserver" removes the registration. Its objects
// activate in the caller's process through the cancel server's library. The same program is
// built as zuvbvcan for the second brand. Registered by the program, LocalServer32 names the
// program's own full path, which is what the callers compare with their folder's program.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cancelserver/BvCancel.h"
#include "platform/com/hresult.h"
#include "platform/win32/registry.h"

namespace {

bool NameThisProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::weakly_canonical("/proc/self/exe", ec);
    if (ec) return false;
    const std::string key = std::string("CLSID\\") + vyk::cancelserver::kCancelClsid + "\\LocalServer32";
    HKEY h = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &h) != ERROR_SUCCESS) return false;
    const std::string path = self.string();
    const LONG rc = RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

} // namespace

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Windows programs take their switches in any case.
        char lower[32] = {};
        for (size_t k = 0; k + 1 < sizeof lower && argv[i][k]; ++k)
            lower[k] = static_cast<char>(argv[i][k] >= 'A' && argv[i][k] <= 'Z' ? argv[i][k] + 32 : argv[i][k]);
        if (std::strcmp(lower, "/regserver") == 0 || std::strcmp(lower, "-regserver") == 0) {
            const HRESULT hr = DllRegisterServer();
            if (FAILED(hr) || !NameThisProgram()) {
                std::fprintf(stderr, "vykbvcan: registration failed: 0x%08X\n", static_cast<unsigned>(hr));
                return 1;
            }
            return 0;
        }
        if (std::strcmp(lower, "/unregserver") == 0 || std::strcmp(lower, "-unregserver") == 0)
            return FAILED(DllUnregisterServer()) ? 1 : 0;
    }
    std::printf("vykbvcan: the cancel server's objects run inside their callers; use /regserver or /unregserver.\n");
    return 0;
}
