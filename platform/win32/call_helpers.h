// Helpers the Win32 stand-in calls share: running a call's body so that no exception leaves it,
// comparing names without regard to ASCII case, and naming and handing out named kernel objects.
//
// Internal to platform/win32 (not part of the Win32 surface). Stateless; safe across threads.
#pragma once

#include "platform/win32/kernel_objects.h"
#include "platform/win32/system.h"

#include <memory>
#include <string>

#include <new>
#include <string_view>

namespace vyk::win32 {

// Returns f()'s result, or `failure` with the last error set when f throws: ERROR_NOT_ENOUGH_MEMORY
// for an allocation failure, ERROR_GEN_FAILURE for anything else.
template <class F> auto Guarded(F&& f, decltype(f()) failure) noexcept -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_GEN_FAILURE);
    }
    return failure;
}

// Equal but for the case of ASCII letters (other bytes compare exactly), as Windows compares
// section, key and class names.
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Strips the session prefixes Windows accepts; false when the name is too long.
inline bool NormaliseName(LPCSTR lpName, std::string& out) {
    out.clear();
    if (!lpName)
        return true;
    std::string_view name(lpName);
    if (name.size() > MAX_PATH)
        return false;
    for (std::string_view prefix : {"Global\\", "Local\\"}) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    out = name;
    return true;
}

// Puts a made object in this process's handle table. Create calls report whether the name was
// already in use; open calls leave the last error alone on success.
inline HANDLE HandleFor(std::shared_ptr<vyk::kernel::Object> object, DWORD error, bool existed, bool reportExisting) {
    if (!object) {
        SetLastError(error);
        return nullptr;
    }
    HANDLE h = vyk::kernel::Insert(std::move(object));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (reportExisting)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// The name an open call looks for; false (with the last error) when it is missing or too long.
inline bool NameToOpen(LPCSTR lpName, std::string& name) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!NormaliseName(lpName, name)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

} // namespace vyk::win32
