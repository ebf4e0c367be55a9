// Internal to platform_com: class registrations in HKEY_CLASSES_ROOT and the loaded server libraries.
//
// Registry reads and writes go through the Reg*A calls (one transaction each, safe across
// processes); texts are UTF-8 here and ANSI in the store. Loaded libraries are this process's,
// kept loaded until it ends; the table is guarded by a mutex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/com/vberror.h"

namespace vyk::com::detail {

// The default value (or the named value) of HKEY_CLASSES_ROOT\path; nullopt when the key or value
// is missing. A trailing NUL of REG_SZ data is dropped.
std::optional<std::string> ReadClassValue(std::string_view path, const char* valueName = nullptr);
// Creates the key and writes a REG_SZ value; false when any step fails.
bool WriteClassValue(std::string_view path, const char* valueName, std::string_view value);
// Deletes the key and everything below it; true when it is gone afterwards.
bool DeleteClassTree(std::string_view path);

// dlopen of a server library (once per path); null and *error set when it cannot be loaded.
void* LoadServerLibrary(const std::string& path, std::string* error);

// The error a class's constructor raised during this thread's last CreateInstance, taken once.
void NoteConstructorError(const VbError& error);
std::optional<VbError> TakeConstructorError();

} // namespace vyk::com::detail
