// An open registry key that closes itself: the add-ins' installation code opens many and must
// close each on every early return.
#pragma once

#include "platform/win32/registry.h"

namespace addins {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (h_) RegCloseKey(h_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY* Out() { return &h_; }
    HKEY Get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

} // namespace addins
