// Registers the query product stand-in and the cancel server in the test's machine folder, as the
// build's registration step does for an installed copy.
#pragma once

#include <dlfcn.h>

namespace vykbv::testing {

// Runs the library's DllRegisterServer; false when it cannot be loaded or refuses.
inline bool RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    if (!library) return false;
    using RegisterFn = long (*)();
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    return fn && fn() == 0;
}

} // namespace vykbv::testing
