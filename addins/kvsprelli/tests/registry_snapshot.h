// A whole registry hive as text, so a test can compare the state before and after a change.
#pragma once

#include "platform/win32/registry.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace addintest {

// Key path -> sorted lines "value name|type|bytes in hex" (the key itself has an empty line set).
using RegistrySnapshot = std::map<std::string, std::vector<std::string>>;

inline void SnapshotKey(HKEY parent, const std::string& path, RegistrySnapshot& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::string>& lines = out[path];
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLen = sizeof name;
        BYTE data[8192];
        DWORD dataLen = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        std::string line = std::string(name, nameLen) + "|" + std::to_string(type) + "|";
        static const char kHex[] = "0123456789abcdef";
        for (DWORD b = 0; b < dataLen; ++b) {
            line += kHex[data[b] >> 4];
            line += kHex[data[b] & 15];
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        if (RegEnumKeyA(key, i, name, sizeof name) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name);
    }
    RegCloseKey(key);
    for (const std::string& sub : subkeys) SnapshotKey(parent, path.empty() ? sub : path + "\\" + sub, out);
}

inline RegistrySnapshot Snapshot(HKEY root) {
    RegistrySnapshot out;
    SnapshotKey(root, "", out);
    return out;
}

} // namespace addintest
