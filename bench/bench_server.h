// The benchmarks' server: a database "bench.db" in the machine folder with the 1,000,000-row,
// 8-column table T, listed as server "BENCH" in the query product's settings; and the set-up
// helpers the benchmark programs share.
#pragma once

#include <dlfcn.h>
#include <errno.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"

namespace vykbench {

// Ends the program with a message when a step of its set-up fails.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, what);
    std::exit(1);
}

// Loads a server library and registers its classes in the current machine folder.
inline void RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    Check(library != nullptr, "loading a server library");
    auto registerServer = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
    Check(registerServer && registerServer() == 0, "registering a server library");
}

// The query every export benchmark runs over T.
inline constexpr const char* kBenchQuery = "SELECT ID, A, B, C, D, E, F, G FROM T";

// Makes the table and the server entry in the current machine folder; false when either fails.
inline bool MakeBenchServer(const std::filesystem::path& folder, std::filesystem::path& database) {
    database = folder / "bench.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    std::string error;
    const bool made = vyk::vykwin::ExecScript(
        db,
        "CREATE TABLE T(ID INTEGER NOT NULL, A INTEGER, B DOUBLE, C VARCHAR(40), D VARCHAR(20), "
        "E INTEGER, F DOUBLE, G VARCHAR(10));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO T SELECT i, i * 7 % 100000, i / 8.0, 'Customer name ' || i, "
        "date('2020-01-01', '+' || (i % 2000) || ' days'), i % 97, (i % 1000) * 1.25, "
        "CASE i % 3 WHEN 0 THEN 'OPEN' WHEN 1 THEN 'SHIPPED' ELSE 'CLOSED' END FROM n;",
        &error);
    sqlite3_close(db);
    if (!made) return false;
    vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
    vyk::vykwin::ServerSettings server;
    server.name = "BENCH";
    server.database = database;
    settings.PutServer(server);
    return settings.Save();
}

} // namespace vykbench
