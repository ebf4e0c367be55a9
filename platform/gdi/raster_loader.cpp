// Loading the drawing stack on first use (see raster.h).
#include "platform/gdi/raster.h"
#include "platform/win32/module_path.h"

#include <dlfcn.h>

#include <iostream>

namespace vyk::gdi::raster {

namespace {

const Host kHost{&FontFileFor, &VisualOrder};

// The folder libplatform_gdi.so was loaded from, whatever the working folder or search path.
std::filesystem::path OwnFolder() {
    return vyk::system::ModulePath(reinterpret_cast<const void*>(&OwnFolder)).parent_path();
}

} // namespace

const Table* Load(const std::filesystem::path& file, std::string* error) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : file.string() + ": cannot be loaded";
        return nullptr;
    }
    // A table taken is used for the life of the process, so the library is never closed; one
    // refused is closed again.
    auto entry = reinterpret_cast<Entry>(dlsym(library, kEntry));
    const Table* table = entry != nullptr ? entry(&kHost) : nullptr;
    if (table == nullptr) {
        *error = file.string() + ": no " + kEntry + " entry";
    } else if (table->version != kVersion) {
        *error = file.string() + ": version " + std::to_string(table->version) + ", this GDI needs " +
                 std::to_string(kVersion);
        table = nullptr;
    }
    if (table == nullptr) dlclose(library);
    return table;
}

const Table* Get() {
    static const Table* const table = [] {
        std::string error;
        const Table* loaded = Load(OwnFolder() / kLibrary, &error);
        if (loaded == nullptr) std::cerr << "vyk: glyph outlines and PNG pictures cannot be drawn (" << error << ")\n";
        return loaded;
    }();
    return table;
}

} // namespace vyk::gdi::raster
