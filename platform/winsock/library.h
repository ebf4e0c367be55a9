// LoadLibraryA, GetProcAddress and FreeLibrary: binding a library by its Windows name at run time.
//
// Stands in for the kernel's module loader as far as callers bind an outside library by name
// (wsock32.dll). A name "base.dll" (any case, any folder part dropped) is the shared library
// "libbase.so" in the library folders: by default the folder holding the platform's own
// libraries. A stand-in library publishes its export table through one entry,
// `VykExportTable`, so its entry names ("bind", "send") never enter the process's symbol scope
// and cannot displace the C library's functions of the same names; GetProcAddress searches that
// table, and the library's own symbols only when it has none. Libraries load RTLD_LOCAL and
// count their loads as Windows does. State: this process, guarded by a lock; safe across threads.
// Deliberate difference: no ordinals, no forwarding, no DllMain.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>
#include <filesystem>
#include <vector>

using FARPROC = void (*)();

// Null with ERROR_MOD_NOT_FOUND when no library folder holds the file (or it cannot be loaded).
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// Null with ERROR_PROC_NOT_FOUND when the library exports no entry of that name (case counts).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Drops one load; the library is unloaded after its last. FALSE with ERROR_INVALID_HANDLE for a
// handle LoadLibraryA did not give.
BOOL FreeLibrary(HMODULE hLibModule);

// One entry of a stand-in library's export table.
struct VykExport {
    const char* name;
    FARPROC address;
};
// The entry a stand-in library defines (extern "C"): its table and the number of entries.
using VykExportTableFn = const VykExport* (*)(std::size_t* count);

namespace vyk::modules {

// Replaces the folders LoadLibraryA searches, in order (tests point it at a folder of their own;
// an empty list restores the default).
void SetLibraryFolders(std::vector<std::filesystem::path> folders);

} // namespace vyk::modules
