// The registry's Win32 entry points: key handles, access checks, buffers and return codes.
//
// Stands in for the Windows registry API ("A" calls) over registry_store.cpp. Key handles live in
// this process (a table under one mutex; safe across threads); each remembers the key, the store
// generation and the access it was opened with. Functions return the Windows code and never throw.
// A write group (WriteGroup) is a count per thread here, its transaction in registry_store.cpp.
// See registry.h for the deliberate differences from Windows.
#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

using vyk::registry::KeyRef;

// One of these bits in a mapped mask is enough to make a handle a writing one. OpenOrCreate
// refuses it on a read-only key, and Need answers it with the injected write failure.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kMaximumAllowed = 0x02000000u;
// Counted in bytes without a terminator: a name of 16383 passes RegSetValueExA, one of 16384 gives
// ERROR_INVALID_PARAMETER.
constexpr size_t kMaxValueName = 16383;

struct OpenKey {
    // The key's id together with the store generation; a handle kept from another machine folder's
    // store is refused by the store's own check, not here.
    KeyRef key;
    // Already expanded by MapGeneric, so Need can test bits directly without knowing the generic
    // rights.
    REGSAM access;
};

struct KeyTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, OpenKey> keys;
    // Handle values go up by 4 (0x2000, 0x2004, 0x2008) and are not given out again after a close,
    // so a stale handle is reported as invalid instead of naming a newer key.
    std::uintptr_t next = 0x2000;
};

KeyTable& Keys() {
    // Allocated once and not deleted, so registry calls made from static destructors at process
    // exit still find a live table and mutex.
    static KeyTable* table = new KeyTable;
    return *table;
}

// 0 means no injected failure. Need tests it for write rights; the create and delete-key paths,
// which resolve their handle without Need, test it themselves.
std::atomic<LONG> gWriteFailure{0};

// The write groups this thread has open.
thread_local int tGroups = 0;

// A change refused inside a write group fails the group, whose changes are kept whole or not at all.
// Deleting what is not there changed nothing, and fails nothing.
LONG Grouped(LONG e, bool deletion = false) noexcept {
    // The per-thread count is tested first because FailGroup takes the store's mutex: a failure on
    // a thread without a group must neither wait for another thread's group nor touch it.
    // FailGroup keeps the first code it is given.
    if (tGroups > 0 && e != ERROR_SUCCESS && !(deletion && e == ERROR_FILE_NOT_FOUND))
        vyk::registry::FailGroup(e);
    return e;
}

// Turns a requested mask into concrete registry rights. For example, GENERIC_READ with
// KEY_SET_VALUE becomes KEY_READ with KEY_SET_VALUE, and the generic bit is gone.
REGSAM MapGeneric(REGSAM sam, bool readOnly) {
    if (sam & GENERIC_READ)
        sam |= KEY_READ;
    if (sam & GENERIC_WRITE)
        sam |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE)
        sam |= KEY_EXECUTE;
    if (sam & GENERIC_ALL)
        sam |= KEY_ALL_ACCESS;
    // Asks for as much as the key grants, so a read-only key opens with KEY_READ here instead of
    // being refused later for its write bits.
    if (sam & kMaximumAllowed)
        sam |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
    return sam & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | kMaximumAllowed | KEY_WOW64_32KEY |
                   KEY_WOW64_64KEY);
}

bool IsRoot(HKEY h) { return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE; }

// The key a handle names and the rights it was opened with; false for an unknown handle.
bool Resolve(HKEY h, OpenKey& out) {
    // The roots are not in the handle table. Generation 0 is enough for them, as the store
    // compares generations just for ids above its roots.
    if (h == HKEY_CLASSES_ROOT) {
        out = {{vyk::registry::kClassesRoot, 0}, KEY_ALL_ACCESS};
        return true;
    }
    if (h == HKEY_CURRENT_USER) {
        out = {{vyk::registry::kCurrentUser, 0}, KEY_ALL_ACCESS};
        return true;
    }
    if (h == HKEY_LOCAL_MACHINE) {
        out = {{vyk::registry::kLocalMachine, 0}, KEY_ALL_ACCESS};
        return true;
    }
    KeyTable& t = Keys();
    std::lock_guard lock(t.mutex);
    auto it = t.keys.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.keys.end())
        return false;
    // Copied out so that the table's mutex is released before the store is called; another thread
    // closing the handle meanwhile cannot disturb a call already under way.
    out = it->second;
    return true;
}

HKEY AddHandle(const OpenKey& key) {
    KeyTable& t = Keys();
    std::lock_guard lock(t.mutex);
    std::uintptr_t h = t.next;
    t.next += 4;
    t.keys.emplace(h, key);
    return reinterpret_cast<HKEY>(h);
}

// Turns exceptions into return codes. Writing calls put Grouped outside this, so that an
// exception, once it is a code, also fails the open write group.
template <class F> LONG Guarded(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Resolves the handle and checks that it carries the right.
LONG Need(HKEY hKey, REGSAM right, OpenKey& key) {
    // The order decides which error the caller sees: a bad handle first, then a missing right, and
    // the injected failure last, so reads go on working while that failure is set.
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    // All the bits in the right must be present; a right of 0 accepts any open handle.
    if (right && (key.access & right) != right)
        return ERROR_ACCESS_DENIED;
    if ((right & kWriteRights) && gWriteFailure.load() != 0)
        return gWriteFailure.load();
    return ERROR_SUCCESS;
}

// A null name becomes the empty one, which means the default value for value calls and the key
// itself for a subkey path.
std::string_view NameOf(LPCSTR name) { return name ? std::string_view(name) : std::string_view(); }

// Copies data into a caller's buffer the way RegQueryValueExA does.
LONG CopyData(const vyk::registry::Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    const DWORD size = static_cast<DWORD>(v.data.size());
    // The buffer is left alone when it is too small: 10 stored bytes against a *lpcbData of 4 set
    // it to 10 and give ERROR_MORE_DATA. With a null lpData the incoming size is not read.
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        if (lpType)
            *lpType = v.type;
        return ERROR_MORE_DATA;
    }
    if (lpData && size)
        std::memcpy(lpData, v.data.data(), size);
    if (lpcbData)
        *lpcbData = size;
    if (lpType)
        *lpType = v.type;
    return ERROR_SUCCESS;
}

// Shared by the open and create calls: it walks to the key, makes it if asked and missing, checks
// the wanted rights against the read-only flag, and last of all adds a handle. A failure on the
// way therefore leaves no handle in the table.
LONG OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool create, PHKEY phkResult,
                  LPDWORD lpdwDisposition) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    OpenKey parent;
    if (!Resolve(hKey, parent))
        return ERROR_INVALID_HANDLE;
    KeyRef key;
    bool readOnly = false;
    bool created = false;
    // Creating needs KEY_CREATE_SUB_KEY on the handle only when something must be made; an open comes
    // first so that opening an existing key through a read-only handle works as on Windows.
    LONG e = vyk::registry::OpenKeyByPath(parent.key, NameOf(lpSubKey), key, readOnly);
    // Just a missing key leads to creation; other errors, such as a deleted parent, go back to the
    // caller unchanged.
    if (create && e == ERROR_FILE_NOT_FOUND) {
        std::vector<std::string> path;
        if (!vyk::registry::SplitKeyPath(NameOf(lpSubKey), path))
            return ERROR_INVALID_PARAMETER;
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (gWriteFailure.load() != 0)
            return gWriteFailure.load();
        // CreateKey walks the path again inside its own transaction. If another process made the
        // key since the open above, it is opened and created stays false, which gives
        // REG_OPENED_EXISTING_KEY.
        e = vyk::registry::CreateKey(parent.key, path, key, readOnly, created);
    }
    if (e != ERROR_SUCCESS)
        return e;
    REGSAM access = MapGeneric(samDesired, readOnly);
    // The flag is known only after the walk. A key just made comes back as not read-only, so this
    // refusal does not leave a new key behind.
    if (readOnly && (access & kWriteRights))
        return ERROR_ACCESS_DENIED;
    *phkResult = AddHandle({key, access});
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

} // namespace

// Not wrapped in Grouped: opening changes nothing, so a failed open inside a write group leaves
// the group intact.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Guarded([&] { return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr); });
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!lpSubKey || !*lpSubKey) {
        // The old call hands back the same handle for an empty subkey.
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        // Resolved just to validate the handle. No new table entry is made, so closing the result
        // closes hKey as well.
        OpenKey k;
        if (!Resolve(hKey, k))
            return ERROR_INVALID_HANDLE;
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    // The mask lacks DELETE but still holds other write rights, so a read-only key is refused with
    // ERROR_ACCESS_DENIED; reading one takes RegOpenKeyExA with KEY_READ.
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS & ~DELETE, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return Grouped(Guarded([&]() -> LONG {
        // Null is an error here, while an empty string passes and yields a second handle to hKey's
        // own key.
        if (!lpSubKey)
            return ERROR_BADKEY;
        return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
    }));
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // Null is replaced by an empty string, so this call returns a handle to hKey's key where
    // RegCreateKeyExA would answer ERROR_BADKEY.
    return RegCreateKeyExA(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, phkResult, nullptr);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_QUERY_VALUE, k);
        if (e != ERROR_SUCCESS)
            return e;
        if (lpData && !lpcbData)
            return ERROR_INVALID_PARAMETER;
        vyk::registry::Value v;
        e = vyk::registry::QueryValue(k.key, NameOf(lpValueName), v);
        if (e != ERROR_SUCCESS)
            return e;
        return CopyData(v, lpType, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    return Grouped(Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_SET_VALUE, k);
        if (e != ERROR_SUCCESS)
            return e;
        // Null data with a count of 0 is allowed and stores an empty value.
        if (!lpData && cbData)
            return ERROR_NOACCESS;
        std::string_view name = NameOf(lpValueName);
        if (name.size() > kMaxValueName)
            return ERROR_INVALID_PARAMETER;
        // The length comes from cbData, not from a terminator: "ab" with its NUL and a cbData of 3
        // stores three bytes, and embedded NULs survive.
        return vyk::registry::SetValue(k.key, name, dwType,
                                       std::string_view(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0));
    }));
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return Grouped(Guarded([&]() -> LONG {
        if (!lpSubKey)
            return ERROR_INVALID_PARAMETER;
        OpenKey parent;
        if (!Resolve(hKey, parent))
            return ERROR_INVALID_HANDLE;
        std::vector<std::string> path;
        if (!vyk::registry::SplitKeyPath(lpSubKey, path))
            return ERROR_INVALID_PARAMETER;
        KeyRef key;
        bool readOnly = false;
        // An empty subkey splits into no components, so this finds hKey's own key and that key is
        // the one deleted; the store refuses a root.
        LONG e = vyk::registry::OpenKey(parent.key, path, key, readOnly);
        if (e != ERROR_SUCCESS)
            return e;
        if (readOnly)
            return ERROR_ACCESS_DENIED;
        // Tested after the open, so deleting a missing key still answers ERROR_FILE_NOT_FOUND,
        // which does not fail a write group.
        if (gWriteFailure.load() != 0)
            return gWriteFailure.load();
        return vyk::registry::DeleteKey(key);
    }), true);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return Grouped(Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_SET_VALUE, k);
        if (e != ERROR_SUCCESS)
            return e;
        return vyk::registry::DeleteValue(k.key, NameOf(lpValueName));
    }), true);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    return Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_ENUMERATE_SUB_KEYS, k);
        if (e != ERROR_SUCCESS)
            return e;
        if (!lpName || !lpcchName)
            return ERROR_INVALID_PARAMETER;
        std::string name;
        // The index names what is at that place now: once the subkey at 2 is deleted, the former 3
        // answers at 2. A loop that deletes as it walks must not advance its index.
        e = vyk::registry::EnumKey(k.key, dwIndex, name);
        if (e != ERROR_SUCCESS)
            return e;
        // Equality is too small as well, since the NUL needs a place: a 5-character name takes a
        // buffer of 6. The caller's count stays unchanged on this failure.
        if (name.size() >= *lpcchName)
            return ERROR_MORE_DATA;
        std::memcpy(lpName, name.data(), name.size());
        lpName[name.size()] = '\0';
        *lpcchName = static_cast<DWORD>(name.size());
        if (lpClass && lpcchClass && *lpcchClass > 0) {
            lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    // The length written back lands in this local copy; the caller has just the terminated name.
    DWORD size = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
    return Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_QUERY_VALUE, k);
        if (e != ERROR_SUCCESS)
            return e;
        if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
            return ERROR_INVALID_PARAMETER;
        vyk::registry::Value v;
        e = vyk::registry::EnumValue(k.key, dwIndex, v);
        if (e != ERROR_SUCCESS)
            return e;
        // The name is settled before the data. If it does not fit, nothing is written; if just the
        // data do not fit, CopyData returns ERROR_MORE_DATA with the name and its length already
        // stored.
        if (v.name.size() >= *lpcchValueName)
            return ERROR_MORE_DATA;
        std::memcpy(lpValueName, v.name.data(), v.name.size());
        lpValueName[v.name.size()] = '\0';
        *lpcchValueName = static_cast<DWORD>(v.name.size());
        return CopyData(v, lpType, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime) {
    return Guarded([&]() -> LONG {
        OpenKey k;
        LONG e = Need(hKey, KEY_QUERY_VALUE, k);
        if (e != ERROR_SUCCESS)
            return e;
        vyk::registry::KeyCounts c;
        // When no other figure is wanted, the store can answer from its kept children or a plain
        // count instead of measuring names and values. The fields it leaves at zero are not asked
        // for.
        const bool subKeysOnly = !lpcbMaxSubKeyLen && !lpcValues && !lpcbMaxValueNameLen && !lpcbMaxValueLen;
        e = vyk::registry::QueryCounts(k.key, c, subKeysOnly);
        if (e != ERROR_SUCCESS)
            return e;
        if (lpClass && lpcchClass && *lpcchClass > 0)
            lpClass[0] = '\0';
        if (lpcchClass)
            *lpcchClass = 0;
        if (lpcSubKeys)
            *lpcSubKeys = c.subKeys;
        // Lengths leave out the NUL: a longest name of 5 means RegEnumKeyExA needs a buffer of 6.
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = c.maxSubKeyLen;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = c.values;
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = c.maxValueNameLen;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = c.maxValueLen;
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegFlushKey(HKEY hKey) {
    return Guarded([&]() -> LONG {
        OpenKey k;
        if (!Resolve(hKey, k))
            return ERROR_INVALID_HANDLE;
        // Nothing is written here, as a change outside a group is committed by its own call; this
        // reports whether the key still exists. Inside a write group it does not commit the
        // pending changes.
        return vyk::registry::KeyExists(k.key);
    });
}

LONG RegCloseKey(HKEY hKey) {
    return Guarded([&]() -> LONG {
        if (IsRoot(hKey))
            return ERROR_SUCCESS;
        KeyTable& t = Keys();
        std::lock_guard lock(t.mutex);
        // Erasing tells whether the handle was there, so a second close gives
        // ERROR_INVALID_HANDLE.
        return t.keys.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

namespace vyk::registry {

namespace {

KeyRef RootRef(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return {kClassesRoot, 0};
    if (root == HKEY_CURRENT_USER)
        return {kCurrentUser, 0};
    if (root == HKEY_LOCAL_MACHINE)
        return {kLocalMachine, 0};
    // Id 0 marks a handle that is not a predefined root; both callers test for it, so an ordinary
    // opened key is not accepted as their root.
    return {0, 0};
}

} // namespace

bool SetKeyReadOnly(HKEY root, std::string_view path, bool readOnly) {
    try {
        KeyRef r = RootRef(root);
        std::vector<std::string> parts;
        if (!r.id || !SplitKeyPath(path, parts))
            return false;
        KeyRef key;
        bool wasReadOnly = false;
        bool created = false;
        // CreateKey also walks to a key already marked, which is what lets the mark be taken off
        // again. Handles opened earlier keep the rights they were given.
        if (CreateKey(r, parts, key, wasReadOnly, created) != ERROR_SUCCESS)
            return false;
        return vyk::registry::SetReadOnly(key, readOnly) == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

WriteGroup::WriteGroup() : exceptions_(std::uncaught_exceptions()) {
    // Takes the store's recursive mutex and keeps it until EndGroup, so a group must end on the
    // thread that began it.
    BeginGroup();
    ++tGroups;
}

WriteGroup::~WriteGroup() { End(); }

LONG WriteGroup::End() {
    if (ended_)
        return result_;
    ended_ = true;
    --tGroups;
    // Comparing with the count at construction tells an exception leaving this scope (0 then 1,
    // undone) from a group made and ended during an unwinding already under way (1 then 1, kept).
    // For an inner group, success means just that nothing has failed so far, as the outer one
    // commits.
    result_ = EndGroup(std::uncaught_exceptions() <= exceptions_);
    return result_;
}

void SetWriteFailure(LONG code) { gWriteFailure.store(code); }

std::vector<std::string> Dump(HKEY root, std::string_view path) {
    std::vector<std::string> lines;
    try {
        KeyRef r = RootRef(root);
        std::vector<std::string> parts;
        if (!r.id || !SplitKeyPath(path, parts))
            return lines;
        KeyRef key;
        bool readOnly = false;
        if (OpenKey(r, parts, key, readOnly) != ERROR_SUCCESS)
            return lines;
        // The path as the caller spelled it starts each line: a REG_DWORD named A under "Soft"
        // with bytes 01 00 00 00 gives "Soft:A=4:01000000".
        DumpKey(key, std::string(path), lines);
    } catch (...) {
        lines.clear();
    }
    return lines;
}

void SetBusyTimeout(int milliseconds) { SetBusyTimeoutMs(milliseconds); }

// Open handles outlive this: the store keeps its generation number per machine folder, so they
// match again after reopening in the same folder. A write group with changes pending is undone and
// fails.
void CloseStore() { CloseConnection(); }

} // namespace vyk::registry
