// vykwin: the query product's program, named by its classes' LocalServer32 registration.
//
// Stands in for the product's desktop program as far as its automation registration goes: with
// "/regserver" it registers the product's classes in the machine folder's registry, with
// "/unregserver" it removes them. The classes themselves activate in their callers' processes
// through the product's library. The program carries the version block that the callers'
// version query reads ("FileVersion" and the version text).
#include <cstdio>
#include <cstring>

#include "platform/com/hresult.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

// The version block, in the layout a version reader takes apart: the key, then the value, then
// the next entry's control bytes.
__attribute__((used, section(".vyk_version"))) static const char kVersionBlock[] =
    "StringFileInfo\0CompanyName\0Harbek\0FileDescription\0Vyk for Windows\0FileVersion\0" "8.1.0.0\0\x07\x08";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/regserver") == 0 || std::strcmp(argv[i], "-regserver") == 0) {
            const HRESULT hr = DllRegisterServer();
            if (FAILED(hr)) std::fprintf(stderr, "vykwin: registration failed: 0x%08X\n", static_cast<unsigned>(hr));
            return FAILED(hr) ? 1 : 0;
        }
        if (std::strcmp(argv[i], "/unregserver") == 0 || std::strcmp(argv[i], "-unregserver") == 0) {
            const HRESULT hr = DllUnregisterServer();
            return FAILED(hr) ? 1 : 0;
        }
    }
    std::printf("vykwin %s: the product's automation classes run inside their callers; "
                "use /regserver or /unregserver.\n",
                kVersionBlock + sizeof("StringFileInfo\0CompanyName\0Harbek\0FileDescription\0Vyk for Windows\0FileVersion") );
    return 0;
}
