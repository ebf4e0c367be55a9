// The Sprelli add-in lists: entering the add-in script into every Sprelli version's user preferences
// and taking it out again.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvsprelli {

// One version's "AddIns" (NUL-separated paths) and "AddInLoadFlag" (one 32-bit flag per path).
struct AddInList {
    std::vector<std::string> entries;
    std::vector<std::uint32_t> flags;
};

// Drops every entry naming the add-in script (its lower-case text contains "kvsprelli.spa") with
// the flag at its place. Other entries and flags stay, in order, even where there are fewer flags
// than entries. True when something was dropped.
bool RemoveScript(AddInList& list);
// Removes the script, then appends `scriptPath` with flag 1; missing flags of the entries before
// it are padded with 0 so the new flag lines up with its entry.
void AddScript(AddInList& list, const std::string& scriptPath);

// The registry forms of the two values.
AddInList ParseAddInList(const std::vector<BYTE>& addIns, const std::vector<BYTE>& loadFlags);
std::vector<BYTE> AddInsData(const AddInList& list);
std::vector<BYTE> LoadFlagsData(const AddInList& list);

// The key of Sprelli version v under the current user.
std::string PreferencesKey(int version);
inline constexpr int kFirstVersion = 97;
inline constexpr int kLastVersion = 115;

// Installs into or removes from one version; a missing key is skipped. Returns ERROR_SUCCESS or the
// registry's error code.
LONG UninstallVersion(int version);
LONG InstallVersion(int version, const std::string& scriptPath);

} // namespace kvsprelli
