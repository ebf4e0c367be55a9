// The registry store behind registry.cpp: keys and values in one SQLite file per machine folder.
//
// Internal to platform_win32. One connection per process, opened on first use and reopened when
// $VYK_HOME names another machine folder (each open is a new "generation": key ids of an older
// generation are refused). Every function is one SQLite transaction (a single statement where one
// suffices), or a part of a write group's, runs under the connection's mutex and returns
// ERROR_SUCCESS or a Win32 code; it never throws. Safe across threads and processes (WAL mode, busy time-out).
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyk::registry {

using KeyId = std::int64_t;
constexpr KeyId kClassesRoot = 1;
constexpr KeyId kCurrentUser = 2;
constexpr KeyId kLocalMachine = 3;

// A key as a handle names it: its id in the store of one generation (roots are valid in any).
struct KeyRef {
    KeyId id = 0;
    std::uint64_t generation = 0;
};

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct KeyCounts {
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
};

// The names of a path's components; false when a component is too long (over 255 bytes).
bool SplitKeyPath(std::string_view path, std::vector<std::string>& components);

// Opens an existing key below parent. readOnly tells whether the key refuses write access.
LONG OpenKey(KeyRef parent, const std::vector<std::string>& path, KeyRef& key, bool& readOnly);
// The same for a sub-key path as the caller wrote it (components split at "\\"); ERROR_INVALID_PARAMETER
// when a component is too long.
LONG OpenKeyByPath(KeyRef parent, std::string_view path, KeyRef& key, bool& readOnly);
// Opens or creates; created tells whether the last component was made. Creating under a read-only key
// fails with ERROR_ACCESS_DENIED.
LONG CreateKey(KeyRef parent, const std::vector<std::string>& path, KeyRef& key, bool& readOnly, bool& created);
// Deletes the key (with its values) unless it has subkeys (ERROR_ACCESS_DENIED).
LONG DeleteKey(KeyRef key);
LONG KeyExists(KeyRef key);
LONG QueryValue(KeyRef key, std::string_view name, Value& value);
LONG SetValue(KeyRef key, std::string_view name, DWORD type, std::string_view data);
LONG DeleteValue(KeyRef key, std::string_view name);
// Entries by index: subkeys in upper-cased byte order, values in creation order. A key's list is read
// once and reused until the store changes (here or in another process), so walking 0..n is O(n).
LONG EnumKey(KeyRef key, DWORD index, std::string& name);
LONG EnumValue(KeyRef key, DWORD index, Value& value);
// With subKeysOnly only `subKeys` is counted (the rest are 0).
LONG QueryCounts(KeyRef key, KeyCounts& counts, bool subKeysOnly = false);
LONG SetReadOnly(KeyRef key, bool readOnly);
// Lines for vyk::registry::Dump.
LONG DumpKey(KeyRef key, const std::string& prefix, std::vector<std::string>& lines);
// The store's side of registry.h's WriteGroup. BeginGroup takes the connection's mutex and keeps it
// until the matching EndGroup (on the same thread); the transaction begins at the group's first
// write. EndGroup ends the outermost group: it commits when nothing failed and keep is true, undoes
// otherwise, and gives ERROR_SUCCESS or the failure (ERROR_REGISTRY_IO_FAILED when keep is false and
// nothing failed). FailGroup records a failure of a call made in the group (the first one counts).
void BeginGroup();
LONG EndGroup(bool keep);
void FailGroup(LONG code);
// The generation of the current machine folder's store (opening it when needed), 0 on failure.
std::uint64_t CurrentGeneration(LONG& error);
void CloseConnection();
void SetBusyTimeoutMs(int milliseconds);
// SQLite virtual-machine steps run by the store's statements so far: a measure of work for tests
// that bound how a call's cost grows.
std::uint64_t VmSteps();

} // namespace vyk::registry
