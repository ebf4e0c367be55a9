// Helpers the Win32 stand-in calls share: running a call's body so that no exception leaves it, and
// comparing names without regard to ASCII case.
//
// Internal to platform/win32 (not part of the Win32 surface). Stateless; safe across threads.
#pragma once

#include "platform/win32/system.h"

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

} // namespace vyk::win32
