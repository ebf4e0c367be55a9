// The Sprelli add-in lists over the registry (see AddInList.h).
#include "addins/kvsprelli/AddInList.h"

#include "addins/common/RegistryKey.h"
#include "platform/win32/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kvsprelli {
namespace {

// Edits a pair of registry values per version: a list of paths and the 32-bit flags that belong to
// them by position. EditVersion reads both values, parses them into an AddInList, lets a callback
// change it and writes both back only if the callback returns true. UninstallVersion passes
// RemoveScript as that callback, and InstallVersion runs the removal first and then a second edit
// with AddScript. Entries and flags must be changed together, because position alone ties a flag
// to its path.
bool NamesScript(const std::string& entry) {
    std::string lower = entry;
    // The cast through unsigned char is needed because tolower is undefined for negative values,
    // which a path byte above 127 would give where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("kvsprelli.spa") != std::string::npos;
}

// A value's type and bytes; a missing value is an empty one of type REG_NONE.
struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Asks for the size first, then for the bytes. A missing value counts as success and leaves `out`
// untouched, so its type stays REG_NONE and EditVersion can tell it from an existing empty value.
LONG ReadValue(HKEY key, const char* name, Value& out) {
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    out.data.resize(size);
    rc = RegQueryValueExA(key, name, nullptr, &type, size ? out.data.data() : nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    // The second query reports how many bytes it really delivered, so the buffer is cut to that if
    // the value shrank in between.
    out.data.resize(size);
    out.type = type;
    return ERROR_SUCCESS;
}

LONG WriteValue(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Reads both values of one version, lets `change` edit the list, and writes back when it says so.
// Values keep the types they were read with; a missing one is written as Sprelli writes it.
template <class Change>
LONG EditVersion(int version, Change change) {
    addins::RegistryKey key;
    // The key is opened and not created, so a version that is not there gains no key and counts as
    // success.
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKey(version).c_str(), 0, KEY_ALL_ACCESS, key.Out());
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    Value addIns;
    Value flags;
    if ((rc = ReadValue(key.Get(), "AddIns", addIns)) != ERROR_SUCCESS) return rc;
    if ((rc = ReadValue(key.Get(), "AddInLoadFlag", flags)) != ERROR_SUCCESS) return rc;
    AddInList list = ParseAddInList(addIns.data, flags.data);
    // With no change nothing is written, so removing from a version without the script leaves its
    // values as they are, or still missing.
    if (!change(list)) return ERROR_SUCCESS;
    rc = WriteValue(key.Get(), "AddIns", addIns.type == REG_NONE ? REG_MULTI_SZ : addIns.type, AddInsData(list));
    if (rc != ERROR_SUCCESS) return rc;
    return WriteValue(key.Get(), "AddInLoadFlag", flags.type == REG_NONE ? REG_BINARY : flags.type,
                      LoadFlagsData(list));
}

} // namespace

bool RemoveScript(AddInList& list) {
    bool dropped = false;
    // Walking from the end keeps the indices still to be visited valid after an erase. The test
    // decrements after comparing, so the unsigned index stops cleanly at 0 and an empty list is
    // skipped.
    for (std::size_t i = list.entries.size(); i-- > 0;) {
        if (!NamesScript(list.entries[i])) continue;
        list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(i));
        // There may be fewer flags than entries; an entry past the last flag has none to erase.
        if (i < list.flags.size()) list.flags.erase(list.flags.begin() + static_cast<std::ptrdiff_t>(i));
        dropped = true;
    }
    return dropped;
}

void AddScript(AddInList& list, const std::string& scriptPath) {
    RemoveScript(list);
    const std::size_t at = list.entries.size();
    if (list.flags.size() < at) list.flags.resize(at, 0);
    list.entries.push_back(scriptPath);
    // Inserting at the entry's own index, not at the end, matters when there are more flags than
    // entries: one entry with flags {5, 6} becomes two entries with {5, 1, 6}.
    list.flags.insert(list.flags.begin() + static_cast<std::ptrdiff_t>(at), 1u);
}

AddInList ParseAddInList(const std::vector<BYTE>& addIns, const std::vector<BYTE>& loadFlags) {
    AddInList list;
    std::size_t pos = 0;
    while (pos < addIns.size()) {
        std::size_t end = pos;
        while (end < addIns.size() && addIns[end] != 0) ++end;
        if (end == pos) break; // the empty string ends the list
        // A last path without its closing NUL is still taken, as the scan also stops at the end of
        // the data.
        list.entries.emplace_back(reinterpret_cast<const char*>(addIns.data()) + pos, end - pos);
        pos = end + 1;
    }
    // Flags are read low byte first, and a remainder of fewer than four bytes is ignored: 10 bytes
    // give two flags.
    for (std::size_t i = 0; i + 4 <= loadFlags.size(); i += 4) {
        std::uint32_t flag = static_cast<std::uint32_t>(loadFlags[i]) | static_cast<std::uint32_t>(loadFlags[i + 1]) << 8 |
                             static_cast<std::uint32_t>(loadFlags[i + 2]) << 16 |
                             static_cast<std::uint32_t>(loadFlags[i + 3]) << 24;
        list.flags.push_back(flag);
    }
    return list;
}

std::vector<BYTE> AddInsData(const AddInList& list) {
    std::vector<BYTE> data;
    for (const std::string& entry : list.entries) {
        data.insert(data.end(), entry.begin(), entry.end());
        data.push_back(0);
    }
    // The extra NUL is the empty string that ends the list. An empty list is therefore one zero
    // byte, which ParseAddInList reads back as no entries.
    data.push_back(0);
    return data;
}

std::vector<BYTE> LoadFlagsData(const AddInList& list) {
    std::vector<BYTE> data;
    for (std::uint32_t flag : list.flags)
        for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<BYTE>(flag >> shift));
    return data;
}

std::string PreferencesKey(int version) {
    char key[96];
    // Version 100 gives Software\Sprelli\Sprelli\100.0\User Preferences.
    std::snprintf(key, sizeof key, "Software\\Sprelli\\Sprelli\\%d.0\\User Preferences", version);
    return key;
}

LONG UninstallVersion(int version) {
    return EditVersion(version, [](AddInList& list) { return RemoveScript(list); });
}

LONG InstallVersion(int version, const std::string& scriptPath) {
    // If the removal fails, its error is returned and nothing is added.
    LONG rc = UninstallVersion(version);
    if (rc != ERROR_SUCCESS) return rc;
    return EditVersion(version, [&](AddInList& list) {
        AddScript(list, scriptPath);
        return true;
    });
}

} // namespace kvsprelli
