// The window classes of the Sprelli program live in its own settings, so that the program and every
// component that looks for its windows agree: HKEY_CURRENT_USER\Software\Sprelli\Windows, values
// "MainWindowClass", "DocumentViewClass" and "PopupClass".
#pragma once

#include <string>

#include "platform/win32/registry.h"

namespace vyk::sprelli {

inline constexpr const char* kDefaultMainWindowClass = "SprelliMain";

// The class stored under `value`, or `fallback` when it is missing or empty.
inline std::string WindowClassSetting(const char* value, const char* fallback) {
    HKEY key = nullptr;
    std::string out = fallback;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Sprelli\\Windows", 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1, type = 0;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ && buffer[0])
        out = buffer;
    RegCloseKey(key);
    return out;
}

inline std::string MainWindowClass() { return WindowClassSetting("MainWindowClass", kDefaultMainWindowClass); }

} // namespace vyk::sprelli
