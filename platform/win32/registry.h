// The registry calls: keys and values under HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
//
// Stands in for the Windows registry API (the "A" calls). State lives in the machine folder, in one
// SQLite store shared by every process of that folder; each call is one transaction (or a part of a
// WriteGroup's), so the calls are safe across threads and processes. Key handles belong to this
// process. Names are bytes in the ANSI code page, case-insensitive and case-preserving; subkeys
// enumerate sorted without regard to case, values in creation order. Deliberate differences: no security descriptors, no volatile keys
// (REG_OPTION_VOLATILE is accepted and stored as non-volatile), no key classes, no 32/64-bit views,
// and HKEY_CLASSES_ROOT is a tree of its own (not a merge of the machine's and the user's classes).
#pragma once

#include "platform/win32/types.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The predefined roots (a caller never closes them).
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS                                                                                  \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                   \
     ~SYNCHRONIZE)

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Key options and dispositions.
#define REG_OPTION_RESERVED 0x0000u
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_OPTION_CREATE_LINK 0x0002u
#define REG_OPTION_BACKUP_RESTORE 0x0004u
#define REG_OPTION_OPEN_LINK 0x0008u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Each returns ERROR_SUCCESS or a system error code (never sets the last error, as Windows).
// Out-parameters are left untouched on failure unless Windows documents otherwise.

// Opens an existing key. A null or empty lpSubKey opens a new handle to hKey itself.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Creates the key and any missing keys on its path, or opens it; lpdwDisposition (optional) tells which.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// A null lpData asks for the size only; a buffer too small gives ERROR_MORE_DATA and the size needed
// in *lpcbData (the buffer's contents are then unspecified, as on Windows). A null or empty
// lpValueName is the key's default value. Data come back exactly as stored (no terminator added).
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Stores cbData bytes as given; a new value enumerates after the existing ones, a replaced one keeps
// its place.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
// Fails with ERROR_ACCESS_DENIED when the key has subkeys (nothing is deleted). hKey needs no right
// beyond being open; the deleted key's open handles then fail with ERROR_KEY_DELETED.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Index walk over the subkeys (sorted without regard to case). *lpcchName is in characters: on entry
// the buffer size including the NUL, on success the length without it. Past the end:
// ERROR_NO_MORE_ITEMS; buffer too small: ERROR_MORE_DATA.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
// Index walk over the values in creation order; lpData/lpcbData as RegQueryValueExA.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and longest names (any pointer may be null).
LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime);
LONG RegFlushKey(HKEY hKey);
LONG RegCloseKey(HKEY hKey);

namespace vyk::registry {

// Makes the changes this thread asks for while it lives one transaction: another process sees all
// of them or none, and the store's log takes their pages once. The first change that fails (or an
// exception leaving the scope) undoes them all, and every change asked for after it fails with the
// same code; a value set to what it holds still writes nothing. Other threads' calls, and other
// processes' writes, wait while it holds the store, so keep it around a handful of writes, never
// around a wait (for a person, a query or a named mutex: take the mutex first). A group made
// inside another joins it, and the outer one commits.
class WriteGroup {
public:
    WriteGroup();
    ~WriteGroup();
    WriteGroup(const WriteGroup&) = delete;
    WriteGroup& operator=(const WriteGroup&) = delete;
    // Ends the group now (the destructor then does nothing): ERROR_SUCCESS once its changes are
    // committed, else the code of the failure that undid them. Later calls give the same.
    LONG End();

private:
    int exceptions_;
    bool ended_ = false;
    LONG result_ = ERROR_SUCCESS;
};

// Test and set-up hooks. They act on the store of the current machine folder.

// Marks a key (created if missing) so that opening it with any write right (KEY_SET_VALUE,
// KEY_CREATE_SUB_KEY, DELETE...) fails with ERROR_ACCESS_DENIED, as a key a user may read but not write.
bool SetKeyReadOnly(HKEY root, std::string_view path, bool readOnly);

// While set, every call of this process that would change the store fails with the given code
// (0 clears it): a disk or policy failure injected for tests.
void SetWriteFailure(LONG code);

// One line per key and value below root\path, in enumeration order, for snapshots in tests:
// "key\sub" and "key\sub:name=TYPE:hexbytes".
std::vector<std::string> Dump(HKEY root, std::string_view path);

// How long a call waits for another process's write to finish before failing with ERROR_BUSY
// (15 seconds unless set).
void SetBusyTimeout(int milliseconds);

// Closes this process's connection to the store (it reopens on the next call).
void CloseStore();

// The store's file in the current machine folder, for telling a person where a damaged store lies.
// Throws std::filesystem::filesystem_error when the machine folder cannot be made.
std::filesystem::path StoreFile();

} // namespace vyk::registry
