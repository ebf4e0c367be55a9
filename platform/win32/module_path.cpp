// Where a module was loaded from (see module_path.h).
#include "platform/win32/module_path.h"

#include <dlfcn.h>

#include <system_error>

namespace vyk::system {

std::filesystem::path ModulePath(const void* addressInModule) {
    Dl_info info{};
    if (!dladdr(addressInModule, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) {
        // The main program may be reported by the name it was started with.
        path = std::filesystem::canonical("/proc/self/exe", ec);
        if (ec) return info.dli_fname;
    }
    return path;
}

} // namespace vyk::system
