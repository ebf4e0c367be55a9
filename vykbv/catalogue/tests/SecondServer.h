// Test support for the copy between servers: a second server in the query product's list, an empty
// SQLite database in the machine folder, beside the sample server.
#pragma once

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"

namespace vykbv::testing {

// Makes the sample server (when the list is empty) and adds "SECOND" with its database at `database`.
// False, with the reason in `error`, when the product's settings cannot be written.
inline bool AddSecondServer(const std::filesystem::path& database, std::string& error) {
    if (!vyk::vykwin::EnsureSampleServer(&error)) return false;
    vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
    vyk::vykwin::ServerSettings second;
    second.name = "SECOND";
    second.database = database;
    settings.PutServer(second);
    if (settings.Save()) return true;
    error = "the product's settings cannot be written";
    return false;
}

// One value of a statement on a server's database file, as text ("" when no row).
inline std::string Scalar(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.string().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return "<no database>";
    }
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(handle);
    return out;
}

} // namespace vykbv::testing
