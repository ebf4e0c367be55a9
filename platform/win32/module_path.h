// The file a loaded library (or the program) was loaded from, for a layer that looks for its files,
// or a library it loads on first use, beside itself rather than on the search path.
#pragma once

#include <filesystem>

namespace vyk::system {

// The canonical path of the module that holds `addressInModule`; empty when it cannot be told.
std::filesystem::path ModulePath(const void* addressInModule);

} // namespace vyk::system
