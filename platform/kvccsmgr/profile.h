// The profile store of KVCCSMGR: numbers and texts by scope, section and key, kept for the user.
//
// Stands in for the maker's settings library. The store is a SQLite database in the machine
// folder ("kvccsmgr/profile.db"), one transaction per call, so values written by one process or
// library are read by every other at once. Scope is passed in the place of an 8-bit string: a
// small number (as `KV_PROFILE_SCOPE(3)`, the user scope every caller here uses) or a name; each
// scope is a separate set of sections. Sections and keys compare without regard to ASCII case.
// A number and a text under the same key are one value: the last write decides its type; a read
// of the other type gives the default. The last argument is reserved (callers pass 0).
// Thread and process safe. Store failures never throw: reads give the default, writes FALSE.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>

#define KV_PROFILE_SCOPE(n) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(n)))
#define KV_PROFILE_SCOPE_USER KV_PROFILE_SCOPE(3)

// The stored number, or dwDefault when none is stored (or the store cannot be read).
DWORD KVGetProfileDWORD(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, DWORD dwDefault, DWORD dwReserved);
// The stored text, or lpszDefault (null reads as empty).
std::string KVGetProfileString(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault,
                               DWORD dwReserved);
// Store a value; TRUE when it was committed.
BOOL KVWriteProfileDWORD(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, DWORD dwValue, DWORD dwReserved);
// A null text removes the value.
BOOL KVWriteProfileString(LPCSTR lpszScope, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue,
                          DWORD dwReserved);

// The user's choice for right-to-left display.
enum EBIDIOptions : DWORD {
    BIDI_LTR = 0,            // left to right
    BIDI_RTL = 1,            // right to left
    BIDI_RTL_IF_SYSTEM = 2,  // right to left where the system supports bidirectional text
};
// Read from the user scope, section "BiDi", key "Options" (default BIDI_LTR). The value is read
// once per process and kept; bRefresh reads it again (callers pass TRUE when the input language
// changed). A stored value outside the enumeration is returned as it is.
EBIDIOptions KVGetBiDiOptions(bool bRefresh);
