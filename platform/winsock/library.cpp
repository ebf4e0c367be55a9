// Binding libraries by their Windows names: the loader over dlopen (see library.h).
#include "platform/winsock/library.h"

#include "platform/win32/system.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Maps Windows module names to shared objects and keeps one counted record per canonical path.
// LoadLibraryA turns the name into a file name, walks the folders in order and opens the first
// match that loads, or raises the count of one already open. FreeLibrary finds the record by
// handle and closes the object when the count reaches zero. GetProcAddress works on the handle
// alone and takes no lock, so a caller must hold its load for as long as it uses the addresses.
// The records and the folder list share one mutex.
struct Loaded {
    void* handle = nullptr;
    long loads = 0;
};

struct LoaderState {
    std::mutex lock;
    std::vector<std::filesystem::path> folders;      // empty: the default folder
    std::map<std::filesystem::path, Loaded> byPath;  // canonical path -> library
};

LoaderState& State() {
    static LoaderState* state = new LoaderState;  // outlives every static destructor
    return *state;
}

// Asks the dynamic linker which file contains LoadLibraryA itself, so the default follows that
// binary wherever it is placed.
std::filesystem::path DefaultFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&LoadLibraryA), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path();
    return {};
}

// "C:\\Windows\\System32\\WSOCK32.DLL" -> "libwsock32.so".
std::string SharedObjectName(std::string_view windowsName) {
    const std::size_t slash = windowsName.find_last_of("\\/");
    if (slash != std::string_view::npos) windowsName.remove_prefix(slash + 1);
    std::string base(windowsName);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Runs after the lower-casing, so ".DLL" matches too. A name that is only ".dll" is not longer
    // than 4 and stays whole.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

} // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    try {
        if (!lpLibFileName || !*lpLibFileName) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const std::string file = SharedObjectName(lpLibFileName);
        LoaderState& s = State();
        std::lock_guard guard(s.lock);
        // The default goes into this copy: the stored list stays empty, which is what marks the
        // default as in force.
        std::vector<std::filesystem::path> folders = s.folders;
        if (folders.empty()) folders.push_back(DefaultFolder());
        for (const auto& folder : folders) {
            std::error_code ec;
            const std::filesystem::path candidate = folder / file;
            if (!std::filesystem::is_regular_file(candidate, ec)) continue;
            // Keyed by canonical path, so a symbolic link or another spelling of a folder reaches
            // the same record and count.
            const std::filesystem::path key = std::filesystem::weakly_canonical(candidate, ec);
            Loaded& entry = s.byPath[key];
            if (!entry.handle) {
                entry.handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!entry.handle) {
                    // The lookup above created this record. Left in place with a null handle, it
                    // would match FreeLibrary(nullptr).
                    s.byPath.erase(key);
                    continue;
                }
            }
            ++entry.loads;
            return reinterpret_cast<HMODULE>(entry.handle);
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    } catch (...) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!hModule || !lpProcName) {
        SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* handle = reinterpret_cast<void*>(hModule);
    // A table is final, with no fall back to dlsym: dlsym also searches the libraries this one
    // depends on, so a missing "bind" would come back as the C library's.
    if (auto table = reinterpret_cast<VykExportTableFn>(dlsym(handle, "VykExportTable"))) {
        std::size_t count = 0;
        const VykExport* entries = table(&count);
        for (std::size_t i = 0; i < count; ++i)
            if (std::strcmp(entries[i].name, lpProcName) == 0) return entries[i].address;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (void* symbol = dlsym(handle, lpProcName)) return reinterpret_cast<FARPROC>(symbol);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    for (auto it = s.byPath.begin(); it != s.byPath.end(); ++it) {
        if (it->second.handle != reinterpret_cast<void*>(hLibModule)) continue;
        // Two loads need two frees: the count goes 2, 1, 0, and only the last closes the object.
        // The loop returns right after the erase, so the dead iterator is not advanced.
        if (--it->second.loads == 0) {
            dlclose(it->second.handle);
            s.byPath.erase(it);
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

namespace vyk::modules {

// Affects later loads only; libraries already open keep their records and handles.
void SetLibraryFolders(std::vector<std::filesystem::path> folders) {
    LoaderState& s = State();
    std::lock_guard guard(s.lock);
    s.folders = std::move(folders);
}

} // namespace vyk::modules
