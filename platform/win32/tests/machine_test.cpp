#include "platform/win32/machine.h"
#include "platform/win32/registry.h"
#include "platform/win32/store.h"
#include "platform/win32/window_table.h"
#include "platform/testing/machine_folder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class MachineFolder : public vyktest::MachineFolderTest {};

TEST_F(MachineFolder, FollowsVykHomeAndMakesSubfolders) {
    EXPECT_EQ(vyk::machine::Folder(), machine_.Path());
    auto kernel = vyk::machine::Subfolder("kernel");
    EXPECT_EQ(kernel, machine_.Path() / "kernel");
    EXPECT_TRUE(std::filesystem::is_directory(kernel));
}

TEST_F(MachineFolder, MissingFolderIsCreated) {
    auto nested = machine_.Path() / "a" / "b";
    setenv("VYK_HOME", nested.c_str(), 1);
    EXPECT_EQ(vyk::machine::Folder(), nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}

// Registry and window connections ask at every call whether the environment still names their
// folder; every way of changing it must be seen at the next call, in any thread.
TEST_F(MachineFolder, FolderKeyFollowsEveryChangeToTheEnvironment) {
    using vyk::machine::FolderKey;
    using vyk::machine::IsFolderKey;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string a = (machine_.Path() / "a").string(), b = (machine_.Path() / "b").string();
    static char putBuffer[512];
    const std::string put = "VYK_HOME=" + (machine_.Path() / "p").string();
    ASSERT_LT(put.size(), sizeof putBuffer);
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"setenv replaces", [&] { setenv("VYK_HOME", a.c_str(), 1); }},
        {"putenv replaces", [&] { std::snprintf(putBuffer, sizeof putBuffer, "%s", put.c_str()); putenv(putBuffer); }},
        {"the putenv text edited in place", [&] { putBuffer[std::strlen(putBuffer) - 1] = 'q'; }},
        {"the putenv text shortened in place", [&] { putBuffer[std::strlen(putBuffer) - 2] = '\0'; }},
        {"unsetenv falls back to HOME", [&] { unsetenv("VYK_HOME"); }},
        {"HOME changes while VYK_HOME is unset", [&] { setenv("HOME", b.c_str(), 1); }},
        {"another variable goes and VYK_HOME comes", [&] { unsetenv("VYK_TEST_FILLER"); setenv("VYK_HOME", a.c_str(), 1); }},
        {"an empty VYK_HOME counts as unset", [&] { setenv("VYK_HOME", "", 1); }},
    };
    setenv("VYK_TEST_FILLER", "1", 1);
    for (const Step& step : steps) {
        const std::string before = FolderKey();
        ASSERT_TRUE(IsFolderKey(before)) << step.what;
        step.change();
        const std::string after = FolderKey();
        EXPECT_NE(before, after) << step.what;
        EXPECT_FALSE(IsFolderKey(before)) << step.what;
        EXPECT_TRUE(IsFolderKey(after)) << step.what;
        bool otherThread = false;
        std::thread([&] { otherThread = IsFolderKey(after) && !IsFolderKey(before); }).join();
        EXPECT_TRUE(otherThread) << step.what;
    }
    // The C library changes the array in place when its allocator lets it: an entry removed moves the
    // later ones down a slot, one added fills the old end. Done by hand here, as the sanitizer's
    // allocator always moves the array.
    {
        unsetenv("VYK_HOME");
        std::vector<char*> own;
        for (char** e = environ; *e; ++e) own.push_back(*e);
        static char filler[] = "VYK_TEST_FILLER=1";
        own.push_back(filler);
        own.push_back(nullptr);
        char** const saved = environ;
        environ = own.data();
        const std::string before = FolderKey();
        EXPECT_TRUE(IsFolderKey(before)); // no early return: the real environment must be put back
        const std::string entry = "VYK_HOME=" + a;
        own[own.size() - 2] = const_cast<char*>(entry.c_str()); // the filler unset, VYK_HOME set
        EXPECT_FALSE(IsFolderKey(before));
        EXPECT_TRUE(IsFolderKey(FolderKey()));
        environ = saved;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("VYK_HOME", machine_.Path().c_str(), 1);
    EXPECT_TRUE(IsFolderKey(FolderKey()));
}

// Every process's first connection reads a store's whole log, so the stores fold it into themselves
// long before SQLite's own 1,000 pages (4 MB), and empty it when they can.
TEST_F(MachineFolder, StoresKeepTheirLogsShort) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vyk\\Log", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    for (int i = 0; i < 600; ++i) {
        const std::string name = "v" + std::to_string(i), data(200, 'x');
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
        const std::uint32_t window = vyk::windows::table::Insert("Log", name, 0);
        ASSERT_NE(window, 0u);
        vyk::windows::table::Remove(window);
    }
    // 600 commits of a page or more each; folded once past 128 pages, a log ends within a commit of that.
    constexpr std::uintmax_t kFrame = 4096 + 24;
    for (const char* store : {"registry.sqlite-wal", "windows.sqlite-wal"}) {
        const auto size = std::filesystem::file_size(machine_.Path() / store);
        EXPECT_LT(size, 140 * kFrame + 32) << store;
    }

    // Another process reading an older state keeps the log from being emptied; the fold must not wait
    // for it, and once the reader is gone the next fold empties the log. The store's busy time-out is
    // an hour here, so writes whose folds waited for the reader could not end within the test's guard.
    struct PatientStore {
        PatientStore() { vyk::registry::SetBusyTimeout(3600 * 1000); }
        ~PatientStore() { vyk::registry::SetBusyTimeout(15000); }
    } patient;
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM vals;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "w" + std::to_string(i), data(200, 'y');
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
    }
    EXPECT_GT(std::filesystem::file_size(machine_.Path() / "registry.sqlite-wal"), 140 * kFrame);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    ASSERT_EQ(RegSetValueExA(key, "last", 0, REG_SZ, reinterpret_cast<const BYTE*>("z"), 2), ERROR_SUCCESS);
    EXPECT_LT(std::filesystem::file_size(machine_.Path() / "registry.sqlite-wal"), 8 * kFrame);
    RegCloseKey(key);
}

// A start finds its stores' tables through their schema version: it neither waits for another
// process's write to end nor fails when one is under way, and a store made before the version was
// kept gets whatever its tables lack, once.
TEST_F(MachineFolder, StoresOpenWhileAnotherProcessWritesAndMendOldSchemas) {
    const auto elsewhere = machine_.Path() / "elsewhere";
    auto reopen = [&](const std::filesystem::path& folder) {
        // Each store keeps one connection per machine folder: a look at another folder closes it.
        setenv("VYK_HOME", elsewhere.c_str(), 1);
        HKEY root = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &root), ERROR_SUCCESS);
        RegCloseKey(root);
        vyk::windows::table::List(false);
        setenv("VYK_HOME", folder.c_str(), 1);
    };
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vyk\\Schema", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::uint32_t window = vyk::windows::table::Insert("SchemaClass", "Schema window", 0);
    ASSERT_NE(window, 0u);

    auto kept = [] {
        HKEY k = nullptr;
        char data[8] = {};
        DWORD size = sizeof data;
        const bool read = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vyk\\Schema", 0, KEY_READ, &k) == ERROR_SUCCESS &&
                          RegQueryValueExA(k, "kept", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
                              ERROR_SUCCESS;
        if (k) RegCloseKey(k);
        return read ? std::string(data) : std::string("(not read)");
    };
    std::vector<sqlite3*> writers;
    for (const char* store : {"registry.sqlite", "windows.sqlite"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((machine_.Path() / store).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << store;
        writers.push_back(db);
    }
    // The writers hold their stores to the end: a start that waited for them would time out and fail.
    reopen(machine_.Path());
    EXPECT_EQ(kept(), "yes");
    const auto row = vyk::windows::table::Get(window);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->title, "Schema window");
    for (sqlite3* db : writers) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // An older store: no schema version, and an index it would have had is missing.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old, "DROP INDEX vals_order; PRAGMA user_version=0;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(old);
    reopen(machine_.Path());
    EXPECT_EQ(kept(), "yes");
    ASSERT_EQ(sqlite3_open((machine_.Path() / "registry.sqlite").c_str(), &old), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(old, "SELECT count(*) FROM sqlite_schema WHERE name = 'vals_order'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    std::string version;
    EXPECT_EQ(vyk::store::ReadOne(old, "PRAGMA user_version", version), SQLITE_OK);
    EXPECT_NE(version, "0");
    sqlite3_close(old);
    vyk::windows::table::Remove(window);
}
