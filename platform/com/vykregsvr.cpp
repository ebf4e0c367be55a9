// vykregsvr: registers or unregisters an automation server library in the machine folder's registry.
//
// Usage: vykregsvr [/u] library...  It loads each library and calls its DllRegisterServer (or,
// with /u, DllUnregisterServer), as the Windows registration tool does; the registry store is the
// one of $VYK_HOME. Exit status 0 when every library succeeded, otherwise the number of failures.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/activation.h"

int main(int argc, char** argv) {
    bool unregister = false;
    int failures = 0, libraries = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
            continue;
        }
        ++libraries;
        void* library = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "vykregsvr: cannot load %s: %s\n", argv[i], dlerror());
            ++failures;
            continue;
        }
        const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(library, entryName));
        if (!entry) {
            std::fprintf(stderr, "vykregsvr: %s has no %s\n", argv[i], entryName);
            ++failures;
            continue;
        }
        HRESULT hr = entry();
        if (FAILED(hr)) {
            std::fprintf(stderr, "vykregsvr: %s of %s failed: 0x%08X\n", entryName, argv[i], static_cast<unsigned>(hr));
            ++failures;
        }
        // The library stays loaded until exit: objects it registered may still be referenced.
    }
    if (libraries == 0) {
        std::fprintf(stderr, "usage: vykregsvr [/u] library...\n");
        return 2;
    }
    return failures;
}
