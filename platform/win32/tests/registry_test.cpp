// Registry calls against a fresh store: names, types, order, access rights, deletion and bad input.
#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Runs the registry calls against a store kept as registry.sqlite in the test's machine folder.
// The fixture's helpers make keys, set and read values and walk a key by index; the tests combine
// them with direct access to the same file. A second SQLite connection plays another process, and
// overwriting the file's bytes plays damage, usually between CloseStore and the next call, which
// opens the store anew. That direct SQL relies on two tables, keys and vals, whose fold column
// holds the upper-cased name as a blob. Cost is judged by the change in VmSteps, not by time, and
// the process-wide settings that tests alter are put back in TearDown.
class Registry : public vyktest::MachineFolderTest {
protected:
    // Both settings belong to the process, not to one test. TearDown also runs after a failed
    // ASSERT, so a test that stops while writes are made to fail or the wait is 50 ms does not
    // pass that on to the next one.
    void TearDown() override {
        vyk::registry::SetWriteFailure(0);
        vyk::registry::SetBusyTimeout(15000);
    }

    // Makes the key with each missing parent on its path, or opens it when it is there. A failure
    // is recorded but does not stop the test, and the handle is then null. The caller closes the
    // handle.
    HKEY Create(const char* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    // The key `parent` with `count` subkeys k1..k<count>, made in one statement through a connection
    // of its own (as another process would), so the store's connection has read none of them.
    HKEY CreateWithChildren(const std::string& parent, int count) {
        // Must come before the SQL below: it makes the store, its tables and the parent's row,
        // whose id the INSERT looks up.
        HKEY key = Create(parent.c_str());
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
        std::string fold = parent;
        // toupper is undefined for negative values, hence the unsigned char parameter. The folded
        // text must equal the parent's fold column, and since the lookup compares nothing else,
        // the parent has to be a single name that occurs once in the store, not a path.
        std::transform(fold.begin(), fold.end(), fold.begin(), [](unsigned char c) { return std::toupper(c); });
        // The recursive part counts from 1 to count, so a count of 3 adds k1, k2 and k3 with the
        // folds K1, K2 and K3. The casts matter because SQLite does not treat a text as equal to a
        // blob of the same bytes; without them the store would not find the rows.
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
            ") INSERT INTO keys(parent, name, fold) SELECT (SELECT id FROM keys WHERE fold = CAST('" + fold +
            "' AS BLOB)), CAST('k' || i AS BLOB), CAST('K' || i AS BLOB) FROM n";
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        return key;
    }

    // The store's work (SQLite VM steps) for opening k<from + 1>..k<to> below `key`.
    static std::uint64_t OpenSteps(HKEY key, int from, int to, LONG expected = ERROR_SUCCESS) {
        const std::uint64_t before = vyk::registry::VmSteps();
        for (int i = from; i < to; ++i) {
            HKEY h = nullptr;
            EXPECT_EQ(RegOpenKeyExA(key, ("k" + std::to_string(i + 1)).c_str(), 0, KEY_READ, &h), expected) << i;
            // A failed open leaves h null, so there is nothing to close.
            if (h)
                RegCloseKey(h);
        }
        return vyk::registry::VmSteps() - before;
    }

    // Stores exactly the string's bytes, embedded NULs included. No terminator is added, so a
    // REG_SZ that should have one needs it counted in the string, as in std::string("one\0", 4).
    static LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }

    // The value's type and bytes, read with the size-then-data protocol the program uses.
    static LONG Read(HKEY key, const char* name, DWORD& type, std::string& bytes) {
        DWORD size = 0;
        // With a null buffer the call gives the type and the size only. On an error the caller's
        // bytes are left as they were.
        LONG e = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (e != ERROR_SUCCESS)
            return e;
        bytes.assign(size, '\0');
        e = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
        // The second call writes back the size it delivered, which is taken as the final length.
        bytes.resize(size);
        return e;
    }

    static std::vector<std::string> SubKeys(HKEY key) {
        std::vector<std::string> names;
        char name[1024];
        for (DWORD i = 0;; ++i) {
            // The size goes in as capacity and comes out as length, so it has to be reset for each
            // index; otherwise a short name would shrink the room for the next one.
            DWORD size = sizeof name;
            LONG e = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (e != ERROR_SUCCESS) {
                // The walk must end because the list ran out. Any other code also stops the loop,
                // but fails the test instead of passing as a short list.
                EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
                break;
            }
            EXPECT_EQ(size, std::strlen(name));
            names.emplace_back(name);
        }
        return names;
    }

    // Works like SubKeys, but the order it returns is that of the values' creation. The default
    // value would appear here as an empty name.
    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            LONG e = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (e != ERROR_SUCCESS) {
                EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
                break;
            }
            names.emplace_back(name);
        }
        return names;
    }
};

TEST_F(Registry, CreateReportsDispositionAndOpensWithoutRegardToCase) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Makes the three levels in one call; the disposition tells about the last of them.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vyk\\MixedCase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The same path in other case must find the existing key, so the disposition changes to
    // opened.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\vyk\\mixedcase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\VYK", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(parent), std::vector<std::string>{"MixedCase"}); // the first spelling is kept
    RegCloseKey(parent);

    // The roots are separate trees.
    HKEY other = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vyk", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(other, reinterpret_cast<HKEY>(0x1234)) << "out-parameter untouched on failure";
}

TEST_F(Registry, ValuesKeepTypeAndBytes) {
    HKEY key = Create("Types");
    const DWORD number = 0x01020304;
    // The explicit length keeps the bytes after the embedded NUL; without it the string would end
    // at "a".
    const std::string binary("a\0b\xff", 4);
    ASSERT_EQ(SetBytes(key, "Bin", REG_BINARY, binary), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "Sz", REG_SZ, std::string("text\0", 5)), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "Blank", REG_BINARY, " "), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "Empty", REG_BINARY, ""), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    // A null name sets the key's default value, which the last case below reads back under the
    // empty name.
    ASSERT_EQ(SetBytes(key, nullptr, REG_SZ, std::string("default\0", 8)), ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Bin", REG_BINARY, binary},
        {"SZ", REG_SZ, std::string("text\0", 5)}, // the terminator is data, as stored
        {"blank", REG_BINARY, " "},
        {"Empty", REG_BINARY, ""},
        {"num", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)},
        {"", REG_SZ, std::string("default\0", 8)},
    };
    for (const auto& c : cases) {
        // Starts from a type that no case expects, so a call that forgets to report the type
        // cannot pass by chance. The names in the cases partly differ in case from those stored.
        DWORD type = 0xEEEE;
        std::string bytes;
        ASSERT_EQ(Read(key, c.name, type, bytes), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    RegCloseKey(key);
}

TEST_F(Registry, QueryBufferRules) {
    HKEY key = Create("Buffers");
    ASSERT_EQ(SetBytes(key, "V", REG_BINARY, "hello"), ERROR_SUCCESS);

    // Too small: ERROR_MORE_DATA with the size needed, nothing written past the buffer.
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // Room for 3 of the 5 bytes. The size must come back as the 5 needed, and buf[3], the first
    // byte past the room given, must still hold the filler.
    DWORD size = 3;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buf[3], '#');

    // Exactly big enough: no terminator is added.
    size = 5;
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    // The sixth byte is still the filler, which shows that nothing was put after the data.
    EXPECT_EQ(std::string(buf, 6), "hello#");

    // A missing value leaves the out-parameters alone.
    size = 99;
    type = 77;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(type, 77u);

    // Data without a size is a caller error.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, SubkeysListSortedWithoutRegardToCaseAndValuesInCreationOrder) {
    HKEY key = Create("Order");
    // The order turns on folding to upper case: '1' is 0x31, 'B' 0x42 and '_' 0x5F, so a1, Ab, A_.
    // Folded to lower case, 'b' would be 0x62 and A_ would come before Ab.
    for (const char* name : {"b", "A_", "Ab", "c", "a1", "B2"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    // Upper-cased comparison: digits < letters < '_'.
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"a1", "Ab", "A_", "b", "B2", "c"}));

    for (const char* name : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(SetBytes(key, name, REG_BINARY, "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "ALPHA", REG_BINARY, "2"), ERROR_SUCCESS); // replaces, keeps its place and spelling
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(Read(key, "alpha", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "2");

    ASSERT_EQ(RegDeleteValueA(key, "ZETA"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "zeta", REG_BINARY, "3"), ERROR_SUCCESS); // recreated: now last
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Alpha", "mid", "zeta"}));
    EXPECT_EQ(RegDeleteValueA(key, "nothing"), ERROR_FILE_NOT_FOUND);

    // Six subkeys were made and three values remain after one was deleted and set again. The
    // longest subkey names, such as "a1" and "B2", have 2 characters, so the length is given
    // without the NUL.
    DWORD subKeys = 0, values = 0, maxName = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxName, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 6u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 2u);
    // Asked for the number of subkeys alone, the same number.
    subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 6u);
    RegCloseKey(key);
}

TEST_F(Registry, EnumerationBufferTooSmallGivesMoreData) {
    HKEY key = Create("Small\\LongerName");
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Small", 0, KEY_READ, &key), ERROR_SUCCESS);
    char name[10];
    DWORD size = 10; // "LongerName" needs 11 with its NUL
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // In goes the capacity of 11 with the NUL, out comes the length of 10 without it.
    size = 11;
    char fits[11];
    EXPECT_EQ(RegEnumKeyExA(key, 0, fits, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(fits, "LongerName");
    EXPECT_EQ(size, 10u);
    RegCloseKey(key);
}

TEST_F(Registry, NamesMayHoldWildcardsAndColons) {
    HKEY key = Create("Favorites\\a*b?c+d:e");
    ASSERT_EQ(SetBytes(key, "x*?:+", REG_BINARY, "v"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Only the letters change case; the punctuation has to match as it is, in key names and in
    // value names.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Favorites\\A*B?C+D:E", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(key, "X*?:+", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "v");
    RegCloseKey(key);
    // A wildcard is a character, not a pattern.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Favorites\\a*", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletingAKeyWithSubkeysFailsAndKeepsEverything) {
    HKEY key = Create("Tree\\Parent\\Child");
    RegCloseKey(key);
    // Opens the existing parent. The handle is kept through the deletions below to see what it
    // reports at each stage.
    key = Create("Tree\\Parent");
    ASSERT_EQ(SetBytes(key, "kept", REG_BINARY, "1"), ERROR_SUCCESS);

    // A key with a subkey is refused as a whole: its value and its child must both still be there,
    // so the deletion may not remove the values first and then stop.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Parent"), ERROR_ACCESS_DENIED);
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(key, "kept", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(key), std::vector<std::string>{"Child"});

    // With the child gone the parent can be deleted, although it still holds a value and a handle
    // to it is open.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "tree\\parent\\CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Parent"), ERROR_SUCCESS);
    // The open handle now names a deleted key.
    EXPECT_EQ(Read(key, "kept", type, bytes), ERROR_KEY_DELETED);
    EXPECT_EQ(SetBytes(key, "new", REG_BINARY, "1"), ERROR_KEY_DELETED);
    RegCloseKey(key);
    // A key made again with the same name is new and empty.
    key = Create("Tree\\Parent");
    // The value "kept" must not come back: the new key shares the path with the deleted one, not
    // its contents.
    EXPECT_TRUE(ValueNames(key).empty());
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, AccessIsCheckedAsAsked) {
    HKEY key = Create("Rights\\Sub");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "1"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY query = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Rights", 0, KEY_QUERY_VALUE, &query), ERROR_SUCCESS);
    // Holding KEY_QUERY_VALUE alone, the handle may neither set, delete, enumerate nor create.
    // "Rights" has no value "v" of its own, so the refusal to delete it also shows that the right
    // is checked before the value is looked for.
    EXPECT_EQ(SetBytes(query, "v", REG_BINARY, "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(query, "v"), ERROR_ACCESS_DENIED);
    char name[64];
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(query, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(query, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    // Opening an existing subkey needs no right on the parent handle.
    EXPECT_EQ(RegCreateKeyExA(query, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(query);

    HKEY enumOnly = nullptr;
    // The counterpart: a handle that may list subkeys may not read values, even one that exists.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Rights\\Sub", 0, KEY_ENUMERATE_SUB_KEYS, &enumOnly), ERROR_SUCCESS);
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(enumOnly, "v", type, bytes), ERROR_ACCESS_DENIED);
    RegCloseKey(enumOnly);
}

TEST_F(Registry, ReadOnlyKeyRefusesWriteOpensButReads) {
    HKEY key = Create("Locked");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "old"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Marks the key itself, so the checks below depend on the key and not on the rights a handle
    // asks for.
    ASSERT_TRUE(vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, "Locked", true));

    HKEY h = reinterpret_cast<HKEY>(0x55);
    // The request is refused as a whole; it is not reduced to the read rights that could be
    // granted. The handle variable stays untouched.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Locked", 0, KEY_READ | KEY_WRITE, &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(h, reinterpret_cast<HKEY>(0x55));
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Locked", 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    // The child is asked for with read rights only, but making it changes the locked parent, so it
    // is refused as well.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Locked\\Child", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Locked"), ERROR_ACCESS_DENIED);

    // Asking for a read right alone still works, and the value set before the lock is unchanged.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Locked", 0, KEY_QUERY_VALUE, &h), ERROR_SUCCESS);
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(h, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "old");
    RegCloseKey(h);
}

TEST_F(Registry, InjectedWriteFailureKeepsWhatWasStored) {
    HKEY key = Create("Guarded");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "before"), ERROR_SUCCESS);
    // From here each write returns the given code until 0 lifts it.
    vyk::registry::SetWriteFailure(ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetBytes(key, "v", REG_BINARY, "after"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    // Lifted before the checks, which then read the store in its normal state.
    vyk::registry::SetWriteFailure(0);
    DWORD type;
    std::string bytes;
    ASSERT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "before");
    // Not found, and not merely refused: the failed create left no key behind.
    EXPECT_EQ(RegOpenKeyExA(key, "New", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, BadInputGivesWin32Codes) {
    HKEY key = nullptr;
    // One character over the longest key name accepted; the 255-character name further down
    // succeeds.
    const std::string longName(256, 'k');
    // The first part of the path is valid and the second is not. Names must be checked along the
    // whole path before the first key is made, or "A" would be left behind.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("A\\" + longName).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "nothing of the path was created";
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x7777), "A", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x7777)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
    // An empty path means the handle's own key, here a root, whereas a null path is a bad
    // parameter.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a root cannot be deleted";

    key = Create("Names");
    // The Win32 limit for a value name is 16,383 characters, so this one is a single character too
    // long.
    const std::string longValue(16384, 'v');
    EXPECT_EQ(SetBytes(key, longValue.c_str(), REG_BINARY, "x"), ERROR_INVALID_PARAMETER);
    // A null pointer with a size of 4 promises data that is not there; it gets its own code
    // instead of being read.
    EXPECT_EQ(RegSetValueExA(key, "n", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    const std::string name255(255, 'n');
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, name255.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(key);
    // The variable still holds the old handle number, which must no longer be accepted after the
    // close.
    EXPECT_EQ(SetBytes(key, "after-close", REG_BINARY, "x"), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, CorruptStoreFailsEveryCallAndIsNotRewritten) {
    // Closed first, so that the next call opens the file again and meets the new content.
    vyk::registry::CloseStore();
    auto file = machine_.Path() / "registry.sqlite";
    const std::string garbage(4096, 'Z');
    // None of the 4096 bytes form a SQLite header, so the file cannot be taken for a database. Nor
    // may it be replaced by a fresh, empty store: the comparison at the end requires the same
    // bytes.
    std::ofstream(file, std::ios::binary) << garbage;
    HKEY key = reinterpret_cast<HKEY>(0x99);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(0x99));
    DWORD size = 0;
    // A query directly on a root must fail like the others, although no key was opened for it.
    EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
    std::ifstream in(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, garbage);
    vyk::registry::CloseStore();
}

TEST_F(Registry, StoreWithOneDamagedPageRefusesEveryCallAndKeepsItsBytes) {
    HKEY key = Create("Filled");
    // The data alone is 200 times 100 bytes, about five pages of 4096, which spreads the values
    // over several pages.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(SetBytes(key, ("v" + std::to_string(i)).c_str(), REG_BINARY, std::string(100, 'x')), ERROR_SUCCESS);
    RegCloseKey(key);
    vyk::registry::CloseStore(); // the last connection folds the log into the file
    const auto file = machine_.Path() / "registry.sqlite";
    const auto wal = machine_.Path() / "registry.sqlite-wal";
    // While a log exists, the main file may lack recent commits, and the bytes read below would
    // not be the whole store.
    ASSERT_FALSE(std::filesystem::exists(wal));
    auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string bytes = contents();
    ASSERT_GT(bytes.size(), 4u * 4096u);
    // One page of garbage among the values; the keys and the file header stay sound, so calls
    // that never touch that page would otherwise succeed.
    std::fill(bytes.end() - 4096, bytes.end(), '\x5A');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    HKEY other = reinterpret_cast<HKEY>(0x99);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(other, reinterpret_cast<HKEY>(0x99));
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "top", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1),
              ERROR_BADDB);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &other), ERROR_BADDB);
    vyk::registry::CloseStore();

    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary files on a failure.
    EXPECT_TRUE(contents() == bytes) << "the damaged store was rewritten";
    // An untouched main file is not enough, since a commit could be waiting in the log; that has
    // to be absent or empty too.
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
}

// A copy of the store `bytes` in which the values index lacks rows that its table holds, made as a
// tool that rewrites the schema would: the index is declared partial while rows are added, then whole
// again.
std::string WithRowsMissingFromAnIndex(const std::string& bytes) {
    // The process id keeps test processes that run at the same time from using each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("index-damage-" + std::to_string(getpid()) + ".sqlite");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    // Opens a new connection for each step. A connection parses the schema when it first needs it,
    // so the edited index declaration takes effect for the next step and not for one that already
    // holds the old text.
    const auto exec = [&](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // WHERE 0 is never true, so from the next connection on the index vals_order takes no new rows
    // while its old entries stay.
    exec("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = sql || ' WHERE 0' WHERE name = 'vals_order'");
    // Doubles the table under changed names: 200 values become 400 rows, of which vals_order knows
    // 200. The suffix on name and fold keeps the copies apart from the rows they come from.
    exec("INSERT INTO vals(key, name, fold, type, data) SELECT key, name || 'x', fold || 'X', type, data FROM vals");
    // With the condition removed, the index claims again to cover each row of the table, which is
    // now false.
    exec("PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = replace(sql, ' WHERE 0', '') WHERE name = "
         "'vals_order'");
    // Returns the first column of the last row the statement gives, because the callback replaces
    // the text for each row. A sound database gives the single row "ok"; a statement that fails
    // gives an empty text.
    const auto verdict = [&](const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        std::string out;
        sqlite3_exec(
            db, sql,
            [](void* arg, int, char** values, char**) {
                *static_cast<std::string*>(arg) = values[0] ? values[0] : "";
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    };
    // Both verdicts are needed. SQLite's quick check does not match index entries against table
    // rows, while the full check does, so the damage is of the kind that a store relying on the
    // quick check would accept.
    EXPECT_EQ(verdict("PRAGMA quick_check"), "ok") << "the damage is one the quick check does not see";
    EXPECT_NE(verdict("PRAGMA integrity_check"), "ok");
    std::ifstream in(file, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    return out;
}

// A store left sound by an earlier process is not checked again while its bytes stay the same; any
// change to them since, of any size and anywhere, has it checked and refused when damaged.
TEST_F(Registry, StoreCheckedSoundBeforeIsStillRefusedOnceDamaged) {
    const auto file = machine_.Path() / "registry.sqlite";
    const auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    HKEY key = Create("Filled");
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(SetBytes(key, ("v" + std::to_string(i)).c_str(), REG_BINARY, std::string(100, 'x')), ERROR_SUCCESS);
    RegCloseKey(key);
    vyk::registry::CloseStore();
    // Taken after CloseStore, when the file holds the complete store; each case starts again from
    // these bytes.
    const std::string sound = contents();
    ASSERT_GT(sound.size(), 4u * 4096u);
    const std::string indexDamaged = WithRowsMissingFromAnIndex(sound);
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        // Every page well formed and every record readable: only matching the index against its
        // table finds it.
        {"rows missing from an index", [&](std::string& b) { b = indexDamaged; }},
        {"last page garbage", [](std::string& b) { std::fill(b.end() - 4096, b.end(), '\x5A'); }},
        {"a middle page's header", [](std::string& b) {
             // Rounds down to a page boundary: a file of 21 pages gives 21 / 2 = 10, so offset
             // 40960. The 12 bytes overwritten are the size of the largest b-tree page header in
             // SQLite's format; the cells behind them stay as they were.
             const std::size_t page = b.size() / 4096 / 2 * 4096;
             std::fill(b.begin() + page, b.begin() + page + 12, '\xEE');
         }},
        {"a page cut off", [](std::string& b) { b.resize(b.size() - 4096); }},
        {"header page garbage", [](std::string& b) { std::fill(b.begin() + 100, b.begin() + 4096, '\x01'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the sound bytes back, since the case before left a damaged file. The store is
        // closed at this point, as it is at each rewrite.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << sound;
        // Opened twice sound: the second opening finds the bytes the first one checked.
        for (int run = 0; run < 2; ++run) {
            HKEY filled = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &filled), ERROR_SUCCESS);
            DWORD type = 0;
            std::string bytes;
            EXPECT_EQ(Read(filled, "v199", type, bytes), ERROR_SUCCESS);
            EXPECT_EQ(bytes, std::string(100, 'x'));
            RegCloseKey(filled);
            // Ends the opening, so that the next round, and later the damaged file, is met by a
            // new one, as in a new process.
            vyk::registry::CloseStore();
        }
        // The damage is applied to a copy of the sound bytes. Had the openings changed the file,
        // the next one would see more differences than the one under test.
        ASSERT_EQ(contents(), sound) << "reading changed the file";
        std::string damaged = sound;
        c.damage(damaged);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        HKEY other = reinterpret_cast<HKEY>(0x99);
        // The file was accepted twice just before, so remembering that verdict without noticing
        // the changed bytes would make this open succeed.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &other), ERROR_BADDB);
        EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "top", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1),
                  ERROR_BADDB);
        vyk::registry::CloseStore();
        EXPECT_TRUE(contents() == damaged) << "the damaged store was rewritten";
    }
}

// Damage that a statement meets while the store is open (a page gone bad under a running process)
// refuses that call and every one after it, writes that would touch only sound pages included, and
// leaves the file as it was.
TEST_F(Registry, DamageFoundByAStatementRefusesTheStoreFromThenOn) {
    HKEY key = Create("Filled");
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(SetBytes(key, ("v" + std::to_string(i)).c_str(), REG_BINARY, std::string(100, 'x')), ERROR_SUCCESS);
    RegCloseKey(key);
    vyk::registry::CloseStore();
    const auto file = machine_.Path() / "registry.sqlite";
    const auto contents = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Opened and used before the damage, so the opening's check is behind it.
    HKEY top = nullptr;
    // Runs the opening's check on the sound file and leaves the store open; the damage below comes
    // under the running connection.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &top), ERROR_SUCCESS);
    RegCloseKey(top);
    std::string bytes = contents();
    const std::size_t pages = bytes.size() / 4096;
    // At least 13 pages, so that 5 or more remain to be damaged behind the 8 that are left alone.
    ASSERT_GT(pages, 12u);
    // The values' pages (the keys' tables are the first few) turned to garbage in place.
    {
        // Opening for input and output does not truncate: the file keeps its identity and size,
        // and the store's open connection reads the changed pages from it.
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(8 * 4096));
        const std::string garbage((pages - 8) * 4096, '\x5A');
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string damaged = contents();

    HKEY filled = nullptr;
    // Still succeeds, because finding the key needs only pages that were not damaged.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &filled), ERROR_SUCCESS);
    DWORD type = 0;
    std::string value;
    // The first statement to reach a damaged page. From here on the store must refuse, which the
    // create and the open below show: the same open succeeded a moment ago.
    EXPECT_EQ(Read(filled, "v199", type, value), ERROR_BADDB);
    HKEY other = reinterpret_cast<HKEY>(0x99);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(other, reinterpret_cast<HKEY>(0x99));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Filled", 0, KEY_READ, &other), ERROR_BADDB);
    RegCloseKey(filled);
    // Drops the connection, so the create after it goes through a new opening and its check.
    vyk::registry::CloseStore();
    EXPECT_TRUE(contents() == damaged) << "the damaged store was written to";
    // The next process's opening finds it too.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_BADDB);
    vyk::registry::CloseStore();
    EXPECT_TRUE(contents() == damaged) << "the damaged store was written to";
}

// A value set to what it holds writes nothing another process could see; any other value, or the
// same one after another process changed it, is written.
TEST_F(Registry, SettingAValueToWhatItHoldsWritesNothing) {
    HKEY key = Create("Same");
    ASSERT_EQ(SetBytes(key, "v", REG_SZ, std::string("one\0", 4)), ERROR_SUCCESS);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
    // SQLite's data_version changes on a connection when a different connection has committed, not
    // through its own commits. Asked before and after a call, it tells whether the call wrote
    // anything.
    auto version = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other, "PRAGMA data_version", -1, &st, nullptr);
        const sqlite3_int64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    };
    // Reads the value past the store, straight from the table, as type and bytes: "two" as
    // REG_BINARY gives "3:two". The search by fold alone is enough because this store holds one
    // value of that name.
    auto stored = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other, "SELECT type, data FROM vals WHERE fold = CAST('V' AS BLOB)", -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = std::to_string(sqlite3_column_int(st, 0)) + ":" +
                  std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1));
        sqlite3_finalize(st);
        return out;
    };
    // The cases run in order on one value, so whether one writes depends on the case before it.
    // "tw" after "two" catches a comparison that stops at the shorter length, and the second empty
    // case one that takes empty for missing.
    const struct {
        const char* name;
        DWORD type;
        std::string data;
        bool writes;
    } cases[] = {
        {"same type and bytes", REG_SZ, std::string("one\0", 4), false},
        {"same again", REG_SZ, std::string("one\0", 4), false},
        {"other type, same bytes", REG_BINARY, std::string("one\0", 4), true},
        {"other bytes", REG_BINARY, "two", true},
        {"a prefix of them", REG_BINARY, "tw", true},
        {"empty", REG_BINARY, "", true},
        {"empty again", REG_BINARY, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sqlite3_int64 before = version();
        // Written as "V" while the value was made as "v": a difference in the name's case alone
        // does not count as a change.
        ASSERT_EQ(SetBytes(key, "V", c.type, c.data), ERROR_SUCCESS);
        EXPECT_EQ(version() != before, c.writes);
        EXPECT_EQ(stored(), std::to_string(c.type) + ":" + c.data);
        DWORD type = 0;
        std::string bytes;
        ASSERT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.data);
    }
    // Another process puts other bytes there; setting the bytes this process last wrote writes them.
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "mine"), ERROR_SUCCESS);
    // The store last wrote "mine" itself. If it compared with that memory instead of the present
    // row, the next call would skip the write and leave the other process's bytes.
    ASSERT_EQ(sqlite3_exec(other, "UPDATE vals SET data = CAST('theirs' AS BLOB) WHERE fold = CAST('V' AS BLOB)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "mine"), ERROR_SUCCESS);
    EXPECT_EQ(stored(), std::to_string(REG_BINARY) + ":mine");
    // A key another process deleted is not written to as if it were there.
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM vals WHERE key = (SELECT key FROM vals WHERE fold = CAST('V' AS BLOB));"
                                  "DELETE FROM keys WHERE fold = CAST('SAME' AS BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The bytes equal the last ones set, so the shortcut for unchanged values is tempted to report
    // success; the deleted key must be noticed first.
    EXPECT_EQ(SetBytes(key, "v", REG_BINARY, "mine"), ERROR_KEY_DELETED);
    sqlite3_close(other);
    RegCloseKey(key);
}

TEST_F(Registry, UnusableMachineFolderFailsCleanly) {
    // Folders cannot be made below /proc, so the store has nowhere to be created.
    setenv("VYK_HOME", "/proc/no-such-folder/vyk", 1);
    HKEY key = reinterpret_cast<HKEY>(0x99);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(0x99));
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1),
              ERROR_REGISTRY_IO_FAILED);
    // Back to the test's own folder within the same process: the earlier failure must not be
    // remembered once the variable names a usable place.
    setenv("VYK_HOME", machine_.Path().c_str(), 1);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "works again once the folder is usable";
    RegCloseKey(key);
}

TEST_F(Registry, LockedStoreGivesBusyAndLosesNothing) {
    HKEY key = Create("Shared");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "stored"), ERROR_SUCCESS);
    // The refused writes below wait this long each before they give up; TearDown restores the
    // longer wait.
    vyk::registry::SetBusyTimeout(50);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without having to write a row first.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(SetBytes(key, "v", REG_BINARY, "lost?"), ERROR_BUSY);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_BUSY);
    // Readers go on while a writer holds the store.
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "stored");
    // Releases the lock without changing anything, after which the same handle writes normally.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(SetBytes(key, "v", REG_BINARY, "later"), ERROR_SUCCESS);
    ASSERT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "later");
    RegCloseKey(key);
}

TEST_F(Registry, EachMachineFolderHasItsOwnStore) {
    HKEY key = Create("PerFolder");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "first"), ERROR_SUCCESS);
    {
        // Redirects the registry to another folder until the end of this block; the first folder
        // is in use again after it.
        vyktest::FreshMachineFolder second;
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "PerFolder", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
        // A handle from the other folder's store does not reach into this one.
        DWORD size = 0;
        // The handle is still open, but its key belongs to the first store. Accepting it here
        // could reach an unrelated key that happens to have the same place in the second.
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    }
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "PerFolder", 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD type;
    std::string bytes;
    EXPECT_EQ(Read(again, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "first");
    RegCloseKey(again);
    RegCloseKey(key);
}

TEST_F(Registry, DumpListsKeysAndValuesInOrder) {
    HKEY key = Create("Snap\\B");
    ASSERT_EQ(SetBytes(key, "x", REG_BINARY, "\x01\xab"), ERROR_SUCCESS);
    RegCloseKey(key);
    key = Create("Snap\\a");
    RegCloseKey(key);
    key = Create("Snap");
    ASSERT_EQ(SetBytes(key, "top", REG_SZ, "hi"), ERROR_SUCCESS);
    RegCloseKey(key);
    // A key is a line with its path, and a value adds its name, the type number and the bytes in
    // hex: "hi" as REG_SZ is 1:6869, with no 00 at the end because SetBytes stored just two bytes.
    // "a" comes before "B", the order that ignores case.
    EXPECT_EQ(vyk::registry::Dump(HKEY_CURRENT_USER, "Snap"),
              (std::vector<std::string>{"Snap:top=1:6869", "Snap\\a", "Snap\\B", "Snap\\B:x=3:01ab"}));
}

// Another handle, and another connection to the file (as another process would), change the key
// between two calls of one walk: each index names what is at that place now.
TEST_F(Registry, EnumerationSeesChangesMadeMidway) {
    HKEY key = Create("Walk");
    for (const char* name : {"B", "D", "F"}) {
        HKEY sub = Create((std::string("Walk\\") + name).c_str());
        RegCloseKey(sub);
    }
    // Gives the name at an index or the error as text, so one comparison covers both outcomes.
    auto at = [&](DWORD i) {
        char name[64];
        DWORD size = sizeof name;
        LONG e = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        return e == ERROR_SUCCESS ? std::string(name) : "error " + std::to_string(e);
    };
    EXPECT_EQ(at(0), "B");
    EXPECT_EQ(at(1), "D");

    HKEY sub = Create("Walk\\A"); // through another handle: everything moves one place on
    RegCloseKey(sub);
    EXPECT_EQ(at(1), "B");
    EXPECT_EQ(at(2), "D");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
    // Inserted past the store, between its calls. The list is now A, B, D, e, F, so index 3 is the
    // new key and F moves to 4.
    ASSERT_EQ(sqlite3_exec(other,
                           "INSERT INTO keys(parent, name, fold) SELECT id, CAST('e' AS BLOB), CAST('E' AS BLOB) "
                           "FROM keys WHERE fold = CAST('WALK' AS BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(at(3), "e");
    EXPECT_EQ(at(4), "F");
    // B and D remain. Index 1 moves back to D, and index 2, valid a moment ago, is past the end.
    ASSERT_EQ(sqlite3_exec(other,
                           "DELETE FROM keys WHERE fold IN (CAST('A' AS BLOB), CAST('E' AS BLOB), CAST('F' AS BLOB))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(at(1), "D");
    EXPECT_EQ(at(2), "error " + std::to_string(ERROR_NO_MORE_ITEMS));

    // Values likewise, and a value replaced in place shows its new data at the same index.
    ASSERT_EQ(SetBytes(key, "one", REG_BINARY, "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "two", REG_BINARY, "2"), ERROR_SUCCESS);
    auto valueAt = [&](DWORD i) {
        char name[64];
        DWORD size = sizeof name;
        BYTE data[16];
        DWORD dataSize = sizeof data;
        LONG e = RegEnumValueA(key, i, name, &size, nullptr, nullptr, data, &dataSize);
        return e == ERROR_SUCCESS ? std::string(name) + "=" + std::string(reinterpret_cast<char*>(data), dataSize)
                                  : "error " + std::to_string(e);
    };
    EXPECT_EQ(valueAt(0), "one=1");
    HKEY second = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Walk", 0, KEY_ALL_ACCESS, &second), ERROR_SUCCESS);
    // A replacement through the second handle: index 0 keeps the name "one" and shows the new
    // data.
    ASSERT_EQ(SetBytes(second, "ONE", REG_BINARY, "uno"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(second, "two"), ERROR_SUCCESS);
    // "two" is gone and "three" is created last, so index 1, which was "two", now gives "three".
    ASSERT_EQ(SetBytes(second, "three", REG_BINARY, "3"), ERROR_SUCCESS);
    EXPECT_EQ(valueAt(0), "one=uno");
    EXPECT_EQ(valueAt(1), "three=3");

    // A key deleted between calls is reported as such, not as an empty list.
    for (const char* name : {"Walk\\B", "Walk\\D"})
        ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, name), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Walk"), ERROR_SUCCESS);
    EXPECT_EQ(at(0), "error " + std::to_string(ERROR_KEY_DELETED));
    EXPECT_EQ(valueAt(0), "error " + std::to_string(ERROR_KEY_DELETED));
    RegCloseKey(second);
    RegCloseKey(key);
}

// Opens and reads are answered from what was read while the store stays unchanged; a commit by
// another connection (as another process makes) is seen by the very next call.
TEST_F(Registry, KeptAnswersGiveWayToAnotherConnectionsCommit) {
    HKEY key = Create("Kept\\Inner");
    ASSERT_EQ(SetBytes(key, "v", REG_BINARY, "old"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(key, "w", REG_BINARY, "gone soon"), ERROR_SUCCESS);
    HKEY doomed = Create("Kept\\Doomed");
    RegCloseKey(doomed);
    DWORD type;
    std::string bytes;
    // Gives only the result code and closes what it opened, so no handle stays behind to influence
    // later calls.
    auto opens = [](const char* path) {
        HKEY h = nullptr;
        LONG e = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &h);
        if (e == ERROR_SUCCESS) RegCloseKey(h);
        return e;
    };
    // Read everything twice, so that the second answers come from what the first ones read.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
        EXPECT_EQ(bytes, "old");
        EXPECT_EQ(opens("Kept\\Doomed"), ERROR_SUCCESS);
        // A failed lookup is an answer that can be kept too. It is asked for here so that the key
        // another connection adds below must displace it.
        EXPECT_EQ(opens("kept\\LATER"), ERROR_FILE_NOT_FOUND);
    }

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
    // Covers each kind of change to what was just read: a value replaced, a value removed, a key
    // added where none was found, and a key deleted that could be opened.
    ASSERT_EQ(sqlite3_exec(other,
                           "UPDATE vals SET data = CAST('new' AS BLOB) WHERE fold = CAST('V' AS BLOB);"
                           "DELETE FROM vals WHERE fold = CAST('W' AS BLOB);"
                           "INSERT INTO keys(parent, name, fold) SELECT id, CAST('Later' AS BLOB), CAST('LATER' AS BLOB) "
                           "FROM keys WHERE fold = CAST('KEPT' AS BLOB);"
                           "DELETE FROM keys WHERE fold = CAST('DOOMED' AS BLOB);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(Read(key, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(Read(key, "w", type, bytes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(opens("Kept\\Later"), ERROR_SUCCESS);
    EXPECT_EQ(opens("Kept\\Doomed"), ERROR_FILE_NOT_FOUND);

    // A key the other connection deletes is reported deleted through a handle that was read from.
    ASSERT_EQ(sqlite3_exec(other,
                           "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE fold = CAST('INNER' AS BLOB));"
                           "DELETE FROM keys WHERE fold = CAST('INNER' AS BLOB);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    // The two ways of asking differ: the handle still refers to the deleted key and says so, while
    // the path simply finds nothing.
    EXPECT_EQ(Read(key, "v", type, bytes), ERROR_KEY_DELETED);
    EXPECT_EQ(opens("Kept\\Inner"), ERROR_FILE_NOT_FOUND);

    // This connection's own writes are seen at once too.
    HKEY later = Create("Kept\\Later");
    ASSERT_EQ(SetBytes(later, "x", REG_BINARY, "1"), ERROR_SUCCESS);
    ASSERT_EQ(Read(later, "x", type, bytes), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(later, "X", REG_BINARY, "2"), ERROR_SUCCESS);
    ASSERT_EQ(Read(later, "x", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "2");
    ASSERT_EQ(RegDeleteValueA(later, "x"), ERROR_SUCCESS);
    EXPECT_EQ(Read(later, "x", type, bytes), ERROR_FILE_NOT_FOUND);
    RegCloseKey(later);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Kept\\Later"), ERROR_SUCCESS);
    EXPECT_EQ(opens("Kept\\Later"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

// What this connection's reads answer about one small tree, as lines: opens by path (from the root
// and from a handle), a write open, a key's values by name and by index, and its subkeys.
struct KeptTree {
    std::string root; // "Own<n>\\K"
    // All four handles stay open for the whole case: k is the key at root, s1 and keeper lie below
    // it, and other is a key beside it that the writes under test leave alone or touch only in one
    // value.
    HKEY k = nullptr, s1 = nullptr, keeper = nullptr, other = nullptr;
};

// Lists the key's entries and closes with the code that ended the walk: "a=1,b=2,end 259" for a
// list that ran out, "end 1018" for a key that was deleted. Data over 64 bytes would not fit and
// would end the list early, so the tests keep values short.
std::string ListAt(HKEY key, bool subKeys) {
    std::string out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        BYTE data[64];
        DWORD dataSize = sizeof data;
        LONG e = subKeys ? RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumValueA(key, i, name, &size, nullptr, nullptr, data, &dataSize);
        if (e != ERROR_SUCCESS)
            return out + "end " + std::to_string(e);
        out += name;
        if (!subKeys)
            out += "=" + std::string(reinterpret_cast<char*>(data), dataSize);
        out += ",";
    }
}

// Puts each answer into one line of text, failures included, so two states of the store can be
// compared as vectors and a single expected answer can be looked up as a string. It changes
// nothing in the store.
std::vector<std::string> Observe(const KeptTree& t) {
    std::vector<std::string> lines;
    auto open = [&](HKEY from, const std::string& path, REGSAM sam) {
        HKEY h = nullptr;
        LONG e = RegOpenKeyExA(from, path.c_str(), 0, sam, &h);
        if (e == ERROR_SUCCESS)
            RegCloseKey(h);
        // Replaces the case's own root by "K", so "Own3\K\S1" is reported as "K\S1" and the
        // expected lines are the same for each case. Paths relative to a handle do not start with
        // the root and stay as they are.
        const std::string label = path.rfind(t.root, 0) == 0 ? "K" + path.substr(t.root.size()) : path;
        lines.push_back("open " + label + (sam == KEY_READ ? "" : " to write") + ": " + std::to_string(e));
    };
    // Includes names that do not exist at first, so that "not found" is among the kept answers
    // which a later write has to correct.
    for (const char* sub : {"", "\\S1", "\\s2", "\\S3", "\\Keeper", "\\New", "\\New\\Deep", "\\Fine", "\\Theirs"})
        open(HKEY_CURRENT_USER, t.root + sub, KEY_READ);
    open(t.k, "S1", KEY_READ);
    open(t.k, "new\\deep", KEY_READ);
    // There is no such key, so this gives 2 while S1 exists and 1018 once it has been deleted.
    open(t.s1, "X", KEY_READ);
    open(HKEY_CURRENT_USER, t.root + "\\S1", KEY_SET_VALUE);
    for (auto [name, h] : {std::pair{"K", t.k}, {"S1", t.s1}, {"Keeper", t.keeper}}) {
        for (const char* value : {"a", "B", "c", "v"}) {
            char data[64];
            DWORD size = sizeof data;
            LONG e = RegQueryValueExA(h, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
            lines.push_back(std::string(name) + "." + value + " " + std::to_string(e) + " " +
                            (e == ERROR_SUCCESS ? std::string(data, size) : ""));
        }
        lines.push_back(std::string(name) + " values " + ListAt(h, false));
        lines.push_back(std::string(name) + " subkeys " + ListAt(h, true));
        // Starts from a number no case can reach, so a count left unset by the call is visible in
        // the line.
        DWORD subKeys = 12345;
        const LONG e = RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
        lines.push_back(std::string(name) + " subkey count " + std::to_string(e) + " " + std::to_string(subKeys));
    }
    return lines;
}

// A write of this connection is seen by its very next reads while the answers kept before it stay in
// use; another connection's commit made before that write or straight after its commit is seen too,
// and a write that fails, or is rolled back part way, leaves no answer stale. Each case compares what
// the kept answers give against a fresh connection's reading of the same store.
TEST_F(Registry, OwnWritesKeepKeptAnswersTrue) {
    RegCloseKey(Create("Own")); // the store, with its tables
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 15000);
    // Runs SQL on the other connection with $K standing for the id of the case's key K. Each case
    // has a key of that name, so the id is found through the parent: root "Own12\K" gives the
    // parent "OWN12".
    auto theirs = [&](const std::string& root, const std::string& sql) {
        // root is "Own<n>\\K": the key's id is found from its parent's name.
        const std::string parent = "OWN" + root.substr(3, root.find('\\') - 3);
        std::string id = "(SELECT k.id FROM keys k JOIN keys p ON k.parent = p.id WHERE p.fold = CAST('" + parent +
                         "' AS BLOB) AND k.fold = CAST('K' AS BLOB))";
        std::string text = sql;
        // Replaces one occurrence per round. The loop ends because the inserted text contains no
        // "$K" itself.
        for (size_t at; (at = text.find("$K")) != std::string::npos;)
            text.replace(at, 2, id);
        EXPECT_EQ(sqlite3_exec(other, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    };
    // One changed value and one new subkey, so both value answers and subkey answers go stale.
    const std::string kTheirs = "UPDATE vals SET data = CAST('theirs' AS BLOB) WHERE fold = CAST('A' AS BLOB) AND "
                                "key = $K; INSERT INTO keys(parent, name, fold) SELECT $K, CAST('Theirs' AS BLOB), "
                                "CAST('THEIRS' AS BLOB);";
    // Parts of a write that fail inside its transaction, after an earlier part changed a row.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.fold = CAST('BAD' AS BLOB) "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER keep BEFORE DELETE ON keys WHEN OLD.fold = CAST('KEEPER' AS BLOB) "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    // One write and what must hold after it. The listed lines prove that the change arrived; an
    // empty list together with a failing result means that no answer may differ from before.
    struct Case {
        const char* name;
        std::function<void(const KeptTree&)> prepare; // before the answers are read
        std::function<LONG(const KeptTree&)> write;
        LONG result;
        std::vector<std::string> seen; // lines the reads after the write must give
        // Set when the write is known to be the only change, so answers about other keys need not
        // be read again. It is false where another connection commits or the write is rolled back.
        bool keptStay;                  // the unrelated key's answers are still kept
    };
    auto none = [](const KeptTree&) {};
    auto create = [](const std::string& path) {
        HKEY h = nullptr;
        LONG e = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        if (e == ERROR_SUCCESS)
            RegCloseKey(h);
        return e;
    };
    const std::vector<Case> cases = {
        {"new value", none, [](const KeptTree& t) { return SetBytes(t.k, "c", REG_BINARY, "3"); }, ERROR_SUCCESS,
         {"K.c 0 3", "K values a=1,b=2,c=3,end 259"}, true},
        {"value replaced under another case", none, [](const KeptTree& t) { return SetBytes(t.k, "A", REG_SZ, "uno"); },
         ERROR_SUCCESS, {"K.a 0 uno", "K values a=uno,b=2,end 259"}, true},
        {"value deleted", none, [](const KeptTree& t) { return RegDeleteValueA(t.k, "b"); }, ERROR_SUCCESS,
         {"K.B 2 ", "K values a=1,end 259"}, true},
        {"key created", none, [&](const KeptTree& t) { return create(t.root + "\\S2"); }, ERROR_SUCCESS,
         {"open K\\s2: 0", "K subkeys Keeper,S1,S2,S3,end 259", "K subkey count 0 4"}, true},
        {"keys created along a path", none, [&](const KeptTree& t) { return create(t.root + "\\New\\Deep"); },
         ERROR_SUCCESS, {"open K\\New\\Deep: 0", "open new\\deep: 0", "K subkeys Keeper,New,S1,S3,end 259"}, true},
        {"key deleted", none,
         [](const KeptTree& t) { return RegDeleteKeyA(HKEY_CURRENT_USER, (t.root + "\\S1").c_str()); }, ERROR_SUCCESS,
         {"open S1: 2", "open X: 1018", "S1.v 1018 ", "S1 values end 1018", "K subkeys Keeper,S3,end 259",
          "K subkey count 0 2"},
         true},
        {"key made read-only", none,
         [](const KeptTree& t) {
             // SetKeyReadOnly returns a bool, which is turned into a code so that the case can be
             // checked like the others.
             return vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, t.root + "\\S1", true) ? ERROR_SUCCESS
                                                                                            : ERROR_INVALID_FUNCTION;
         },
         ERROR_SUCCESS, {"open K\\S1 to write: 5"}, true},
        {"another connection commits before the write", none,
         [&](const KeptTree& t) {
             // The other commit comes first. The store's own write follows at once, and must not
             // let that earlier change pass for part of its own.
             theirs(t.root, kTheirs);
             return SetBytes(t.other, "o1", REG_BINARY, "mine");
         },
         ERROR_SUCCESS, {"K.a 0 theirs", "K subkeys Keeper,S1,S3,Theirs,end 259", "K subkey count 0 4"}, false},
        {"another connection commits straight after the write's commit", none,
         [&](const KeptTree& t) {
             // Before any read of ours: the store looks at what the write left only at its next call.
             LONG e = SetBytes(t.other, "o1", REG_BINARY, "mine");
             // Commits before the store has made another call. If the store took the file's
             // present state for the one its write left, this change would go unnoticed.
             theirs(t.root, kTheirs);
             return e;
         },
         ERROR_SUCCESS, {"K.a 0 theirs", "K subkeys Keeper,S1,S3,Theirs,end 259", "K subkey count 0 4"}, false},
        {"key created under a read-only key",
         [](const KeptTree& t) { vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, t.root + "\\S3", true); },
         [&](const KeptTree& t) { return create(t.root + "\\S3\\Child"); }, ERROR_ACCESS_DENIED, {}, true},
        {"write refused while another connection writes, which then commits", none,
         [&](const KeptTree& t) {
             // The other connection holds the write lock while it changes rows, so the store's
             // write gives up after 50 ms. Only then does COMMIT make the changes visible, and the
             // failed write must not hide them.
             EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
             theirs(t.root, kTheirs);
             vyk::registry::SetBusyTimeout(50);
             LONG e = SetBytes(t.k, "b", REG_BINARY, "lost");
             vyk::registry::SetBusyTimeout(15000);
             EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
             return e;
         },
         ERROR_BUSY, {"K.a 0 theirs", "K.B 0 2"}, false},
        {"keys made along a path, rolled back part way", none,
         [&](const KeptTree& t) { return create(t.root + "\\Fine\\Bad"); }, ERROR_REGISTRY_IO_FAILED,
         {"open K\\Fine: 2"}, false},
        {"key deletion rolled back after its values went", none,
         [](const KeptTree& t) { return RegDeleteKeyA(HKEY_CURRENT_USER, (t.root + "\\Keeper").c_str()); },
         ERROR_REGISTRY_IO_FAILED, {"Keeper.v 0 kept", "Keeper values v=kept,end 259"}, false},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        KeptTree t;
        // Each case gets a tree of its own because they share one store; leftovers of one would
        // otherwise change the lists of the next.
        t.root = "Own" + std::to_string(n) + "\\K";
        t.k = Create(t.root.c_str());
        t.s1 = Create((t.root + "\\S1").c_str());
        t.keeper = Create((t.root + "\\Keeper").c_str());
        RegCloseKey(Create((t.root + "\\S3").c_str()));
        t.other = Create(("Own" + std::to_string(n) + "\\Other").c_str());
        ASSERT_EQ(SetBytes(t.k, "a", REG_BINARY, "1"), ERROR_SUCCESS);
        ASSERT_EQ(SetBytes(t.k, "b", REG_BINARY, "2"), ERROR_SUCCESS);
        ASSERT_EQ(SetBytes(t.s1, "v", REG_BINARY, "s1"), ERROR_SUCCESS);
        ASSERT_EQ(SetBytes(t.keeper, "v", REG_BINARY, "kept"), ERROR_SUCCESS);
        // Thirty values give the step count below something to measure: reading them again from
        // the store would take at least one step each.
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(SetBytes(t.other, ("o" + std::to_string(i)).c_str(), REG_BINARY, "x"), ERROR_SUCCESS);
        // Runs before the answers are read, so its own change is already part of them.
        c.prepare(t);
        auto readOther = [&] {
            const std::string listed = ListAt(t.other, false);
            DWORD type;
            std::string bytes;
            for (int i = 0; i < 30; ++i)
                EXPECT_EQ(Read(t.other, ("o" + std::to_string(i)).c_str(), type, bytes), ERROR_SUCCESS);
            return listed;
        };
        // The first round fills the kept answers and the second one is served from them, which is
        // the state the write then meets.
        Observe(t);
        readOther();
        const std::vector<std::string> before = Observe(t);

        EXPECT_EQ(c.write(t), c.result);
        // Taken after the write, so the count covers the reads of the unrelated key and not the
        // write's own work.
        const std::uint64_t steps = vyk::registry::VmSteps();
        readOther();
        if (c.keptStay) {
            EXPECT_LT(vyk::registry::VmSteps() - steps, 30u) << "the unrelated key's answers were read again";
        }
        const std::vector<std::string> seen = Observe(t);
        for (const std::string& line : c.seen)
            EXPECT_TRUE(std::find(seen.begin(), seen.end(), line) != seen.end()) << "missing: " << line;
        // Drops the connection and with it the kept answers. The handles in t go on working with
        // the store that the next call opens, so the same questions are now answered from the
        // file.
        vyk::registry::CloseStore(); // what a connection without kept answers reads
        EXPECT_EQ(seen, Observe(t));
        // A write refused without side effects must leave the answers exactly as they were before
        // it.
        if (c.result != ERROR_SUCCESS && c.seen.empty()) {
            EXPECT_EQ(seen, before);
        }
        for (HKEY h : {t.k, t.s1, t.keeper, t.other})
            RegCloseKey(h);
    }
    sqlite3_close(other);
}

// Walking n subkeys must cost O(n): the store's own work count (SQLite VM steps, exact and
// independent of machine load) for ten times the entries stays near ten times, where per-index
// seeking would make it about a hundred.
TEST_F(Registry, EnumeratingManySubkeysIsLinear) {
    // The children are made before the counter is read, so only the walk is measured. The count in
    // the name keeps the two parents apart, which the lookup by fold in CreateWithChildren needs.
    auto walkSteps = [&](int count) -> std::uint64_t {
        HKEY key = CreateWithChildren("Many" + std::to_string(count), count);
        const std::uint64_t before = vyk::registry::VmSteps();
        const size_t listed = SubKeys(key).size();
        const std::uint64_t steps = vyk::registry::VmSteps() - before;
        EXPECT_EQ(listed, static_cast<size_t>(count));
        RegCloseKey(key);
        return steps;
    };
    const std::uint64_t small = walkSteps(2000);
    const std::uint64_t large = walkSteps(20000);
    // A counter that stood still would make the comparison below meaningless.
    ASSERT_GT(small, 0u);
    // Ten times the entries may cost up to 20 times the steps: twice the linear growth as margin,
    // yet far from the hundredfold growth of a quadratic walk.
    EXPECT_LT(large, 20 * small) << "2,000 entries: " << small << " steps, 20,000: " << large;
}

// A parent whose children are too many to keep in one listing is read one step at a time, and its
// listing is not tried again for every open: once a run of opens long enough to list a large parent
// has found it too large, opening 300 more of its keys costs a few steps each.
TEST_F(Registry, OpeningKeysOfAVeryLargeParentStaysCheap) {
    constexpr int kChildren = 9000;
    HKEY key = CreateWithChildren("Large", kChildren);
    // The run of opens in which the store may try to list the parent and find it too large; its
    // cost is left out of the measurement.
    OpenSteps(key, 0, 40);
    const std::uint64_t more = OpenSteps(key, 40, 340);
    // Fewer than 30 steps for each of the 300 opens. A single further pass over all 9,000 children
    // would already break the limit.
    EXPECT_LT(more, static_cast<std::uint64_t>(kChildren)) << more << " steps for 300 opens";
    HKEY missing = nullptr;
    // The names start at k1, so this one is missing. A parent that could not be listed whole still
    // has to give a definite answer.
    EXPECT_EQ(RegOpenKeyExA(key, "k0", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // Too many children to keep them all: the number is counted in the store.
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, static_cast<DWORD>(kChildren));
    RegCloseKey(key);
}

// A reader of one key at a time among thousands of siblings, writing between (a run list reading
// its next favourite after each report's history entry), reads those keys, not the siblings, which
// it would keep for the rest of the process. One that opens many of them in a row (a tree's load)
// gets them all in one listing, after which a name the parent lacks is answered without asking the
// store.
TEST_F(Registry, AManyChildParentIsListedForARunOfOpensOnly) {
    constexpr int kChildren = 5000;
    HKEY key = CreateWithChildren("Siblings", kChildren);
    HKEY own = Create("Own");
    std::uint64_t between = 0;
    for (int i = 0; i < 100; ++i) {
        between += OpenSteps(key, i, i + 1);
        // Names from k5001 on do not exist, so each round has one open that succeeds and one that
        // fails.
        between += OpenSteps(key, kChildren + i, kChildren + i + 1, ERROR_FILE_NOT_FOUND);
        // The number changes each round because setting a value to what it holds writes nothing,
        // and then no write would interrupt the opens.
        ASSERT_EQ(SetBytes(own, "n", REG_BINARY, std::to_string(i)), ERROR_SUCCESS);
    }
    // Below 25 steps for each of the 200 opens. Listing the 5,000 siblings even once would exceed
    // the limit.
    EXPECT_LT(between, static_cast<std::uint64_t>(kChildren)) << between << " steps for 200 opens between writes";

    // One hundred opens with no write between them, the run that makes the store read the parent
    // whole.
    OpenSteps(key, 100, 200);
    // Looks for k10001 to k10100, names not asked for before, so the zero steps cannot come from
    // remembering each failed lookup.
    EXPECT_EQ(OpenSteps(key, 2 * kChildren, 2 * kChildren + 100, ERROR_FILE_NOT_FOUND), 0u)
        << "a parent read whole answers a name it lacks from what it read";
    RegCloseKey(own);
    RegCloseKey(key);
}

// What another connection (standing for another process) sees of the store, and how many commits
// its log holds.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& folder) : file_(folder / "registry.sqlite") {
        EXPECT_EQ(sqlite3_open(file_.c_str(), &db_), SQLITE_OK);
        // With no waiting time a locked store is reported at once, which CanWrite depends on.
        sqlite3_busy_timeout(db_, 0);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    // The destructor closes db_, so a copy would close the same connection twice.
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // Every key below the roots and every value, as "key" and "key:value=data" lines.
    std::vector<std::string> Seen() {
        std::vector<std::string> lines;
        sqlite3_stmt* st = nullptr;
        // Ids up to 3 are the roots and are left out. The left join keeps keys that have no
        // values, and ordering by id gives creation order. Keys appear by their own name, not
        // their path: "Old:v=old" for the value in Group\Old.
        sqlite3_prepare_v2(db_,
                           "SELECT CAST(k.name AS TEXT), CAST(v.name AS TEXT), CAST(v.data AS TEXT) FROM keys k "
                           "LEFT JOIN vals v ON v.key = k.id WHERE k.id > 3 ORDER BY k.id, v.id",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The value's name is null when the join found none; the line is then the key's name
            // alone.
            if (sqlite3_column_type(st, 1) != SQLITE_NULL)
                line += std::string(":") + reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + "=" +
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            lines.push_back(std::move(line));
        }
        sqlite3_finalize(st);
        return lines;
    }
    // Whether it could take the store's write lock now (it gives it back at once).
    bool CanWrite() {
        // Fails at once while another connection writes, because BEGIN IMMEDIATE asks for the lock
        // itself.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return true;
    }
    // The commits in the log: its valid frames (of the header's salt) that end a transaction.
    int Commits() const {
        std::ifstream in(file_.string() + "-wal", std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // SQLite's log starts with a header of 32 bytes. A missing or empty file has none and
        // counts as no commits.
        if (log.size() < 32)
            return 0;
        // Reads four bytes as a big-endian number, as the log stores them: 00 00 10 00 is 4096.
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended.
        auto word = [&](size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(log[at])) << 24 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(log[at + 1])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(log[at + 2])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(log[at + 3]));
        };
        // A frame is a 24-byte header and one page, whose size is at offset 8: 4096 gives 4120
        // bytes per frame.
        const size_t frame = 24 + word(8);
        int commits = 0;
        for (size_t at = 32; at + frame <= log.size(); at += frame) {
            // The log is reused from its start with new salts, so a frame whose salts differ from
            // the header's is a remainder of an earlier round and ends the valid part.
            if (word(at + 8) != word(16) || word(at + 12) != word(20))
                break;
            // This field holds the database's size in pages in the last frame of a transaction and
            // 0 in the others, so counting the non-zero ones counts commits.
            if (word(at + 4) != 0)
                ++commits;
        }
        return commits;
    }

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

TEST_F(Registry, WriteGroupIsSeenWholeWhenItEndsAndNotBefore) {
    HKEY old = Create("Group\\Old");
    ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "old"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(old, "w", REG_BINARY, "doomed"), ERROR_SUCCESS);
    OtherConnection other(machine_.Path());
    const std::vector<std::string> before = other.Seen();
    ASSERT_EQ(before, (std::vector<std::string>{"Group", "Old:v=old", "Old:w=doomed"}));
    const int commits = other.Commits();
    ASSERT_GT(commits, 0);
    DWORD type;
    std::string bytes;
    HKEY made = nullptr;
    {
        vyk::registry::WriteGroup group;
        ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "old"), ERROR_SUCCESS);
        // The write lock is taken by the first write that changes something, not when the group
        // begins.
        EXPECT_TRUE(other.CanWrite()) << "a value set to what it holds writes nothing, in a group too";
        ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "new"), ERROR_SUCCESS);
        made = Create("Group\\Made");
        ASSERT_EQ(SetBytes(made, "x", REG_BINARY, "1"), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueA(old, "w"), ERROR_SUCCESS);
        {
            // An inner group joins the outer one. Its End reports success but commits nothing, as
            // the other connection's unchanged view below shows.
            vyk::registry::WriteGroup inner;
            ASSERT_EQ(SetBytes(made, "y", REG_BINARY, "2"), ERROR_SUCCESS);
            EXPECT_EQ(inner.End(), ERROR_SUCCESS);
        }
        // This process reads what it wrote; the other sees none of it and waits to write.
        ASSERT_EQ(Read(old, "v", type, bytes), ERROR_SUCCESS);
        EXPECT_EQ(bytes, "new");
        EXPECT_EQ(Read(old, "w", type, bytes), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ValueNames(made), (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(other.Seen(), before);
        EXPECT_FALSE(other.CanWrite());
        // Nothing has reached the log as a commit yet, although five changes were made.
        EXPECT_EQ(other.Commits(), commits);
        EXPECT_EQ(group.End(), ERROR_SUCCESS);
        EXPECT_EQ(group.End(), ERROR_SUCCESS) << "a second end changes nothing";
    }
    EXPECT_EQ(other.Seen(), (std::vector<std::string>{"Group", "Old:v=new", "Made:x=1", "Made:y=2"}));
    // The two new or changed values in the outer group, the new key, the deletion and the inner
    // group's value arrive as one commit.
    EXPECT_EQ(other.Commits(), commits + 1);
    EXPECT_TRUE(other.CanWrite());
    // Writes outside a group are each seen at once.
    ASSERT_EQ(SetBytes(made, "x", REG_BINARY, "3"), ERROR_SUCCESS);
    EXPECT_EQ(other.Commits(), commits + 2);
    EXPECT_EQ(other.Seen(), (std::vector<std::string>{"Group", "Old:v=new", "Made:x=3", "Made:y=2"}));
    ASSERT_EQ(Read(old, "v", type, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "new");
    RegCloseKey(made);
    RegCloseKey(old);
}

TEST_F(Registry, FailureInsideAWriteGroupUndoesAllOfIt) {
    HKEY old = Create("Group\\Old");
    ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "old"), ERROR_SUCCESS);
    // Also makes the key, which nothing else here creates; it appears as "Locked" in the final
    // listing.
    ASSERT_TRUE(vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, "Group\\Locked", true));
    HKEY reading = nullptr;
    // A handle without write rights to the very key the group changes, used below to make one call
    // of the group fail.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Group\\Old", 0, KEY_READ, &reading), ERROR_SUCCESS);
    OtherConnection other(machine_.Path());
    const std::vector<std::string> before = other.Seen();
    struct Exception {};
    const struct {
        const char* name;
        std::function<LONG()> fail;
        LONG code; // ERROR_SUCCESS: the failure is an exception leaving the group
    } cases[] = {
        {"injected disk failure",
         [&] {
             // The failure is lifted again before returning, so the refusals that follow come from
             // the group's own memory of it and not from the setting.
             vyk::registry::SetWriteFailure(ERROR_DISK_FULL);
             const LONG e = SetBytes(old, "v", REG_BINARY, "third");
             vyk::registry::SetWriteFailure(0);
             return e;
         },
         ERROR_DISK_FULL},
        {"handle without the right", [&] { return SetBytes(reading, "v", REG_BINARY, "third"); }, ERROR_ACCESS_DENIED},
        {"key under a read-only key",
         [&] {
             HKEY h = nullptr;
             return RegCreateKeyExA(HKEY_CURRENT_USER, "Group\\Locked\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &h, nullptr);
         },
         ERROR_ACCESS_DENIED},
        {"exception", [&]() -> LONG { throw Exception{}; }, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            vyk::registry::WriteGroup group;
            ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "changed"), ERROR_SUCCESS);
            HKEY made = Create("Group\\Made");
            ASSERT_EQ(SetBytes(made, "x", REG_BINARY, "1"), ERROR_SUCCESS);
            RegCloseKey(made);
            // For the exception case control leaves here and the checks in the rest of the block
            // are skipped; those after the catch apply to each case.
            EXPECT_EQ(c.fail(), c.code);
            // Nothing asked for after the failure is done, not even a write that would change nothing.
            EXPECT_EQ(SetBytes(old, "later", REG_BINARY, "x"), c.code);
            // Sets the value to what the group already gave it. Outside a failed group this would
            // succeed without writing, so the failure must be checked before that shortcut.
            EXPECT_EQ(SetBytes(old, "v", REG_BINARY, "changed"), c.code);
            EXPECT_EQ(RegDeleteValueA(old, "v"), c.code);
            // End reports the failure that spoiled the group and not the outcome of the last call.
            EXPECT_EQ(group.End(), c.code);
        } catch (const Exception&) {
        }
        EXPECT_EQ(other.Seen(), before);
        // The undo must also release the write lock, or other processes would stay blocked.
        EXPECT_TRUE(other.CanWrite());
        // Nor does this process answer from what it kept of the undone writes.
        DWORD type;
        std::string bytes;
        // The group read and wrote "changed" on this connection, so answers kept meanwhile must go
        // with the rollback.
        ASSERT_EQ(Read(old, "v", type, bytes), ERROR_SUCCESS);
        EXPECT_EQ(bytes, "old");
        EXPECT_EQ(Read(old, "later", type, bytes), ERROR_FILE_NOT_FOUND);
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Group\\Made", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    }
    // The next write, alone, is made as ever.
    ASSERT_EQ(SetBytes(old, "v", REG_BINARY, "after"), ERROR_SUCCESS);
    EXPECT_EQ(other.Seen(), (std::vector<std::string>{"Group", "Old:v=after", "Locked"}));
    RegCloseKey(reading);
    RegCloseKey(old);
}

// Another thread's calls wait for the group instead of joining it, so they are not undone with it.
TEST_F(Registry, AnotherThreadsWriteWaitsForAWriteGroupAndIsNotPartOfIt) {
    HKEY key = Create("Group\\Threads");
    HKEY reading = nullptr;
    // A null path opens the same key again, here with read rights only.
    ASSERT_EQ(RegOpenKeyExA(key, nullptr, 0, KEY_READ, &reading), ERROR_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<LONG> theirs{-1};
    // Declared outside the block so that it can be joined after the group is gone. Joining inside
    // would not return, as the thread waits for the group to end.
    std::thread thread;
    {
        vyk::registry::WriteGroup group;
        ASSERT_EQ(SetBytes(key, "mine", REG_BINARY, "1"), ERROR_SUCCESS);
        thread = std::thread([&] {
            theirs = SetBytes(key, "theirs", REG_BINARY, "2");
            done = true;
        });
        // Gives the other thread time to reach its call. It must still be waiting then: neither
        // finished within the group nor refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done.load());
        // Spoils the group on purpose, so that it is undone while the other thread's call is still
        // outstanding.
        EXPECT_EQ(SetBytes(reading, "mine", REG_BINARY, "3"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(group.End(), ERROR_ACCESS_DENIED);
    }
    thread.join();
    EXPECT_EQ(theirs.load(), ERROR_SUCCESS);
    OtherConnection other(machine_.Path());
    // "mine" went with the group and "theirs" stayed, which shows that the waiting call ran as a
    // write of its own afterwards.
    EXPECT_EQ(other.Seen(), (std::vector<std::string>{"Group", "Threads:theirs=2"}));
    RegCloseKey(reading);
    RegCloseKey(key);
}

} // namespace
