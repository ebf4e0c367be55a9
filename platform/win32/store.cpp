#include "platform/win32/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace vyk::store {

namespace {

constexpr int kLogPages = 128;

// SQLITE_OK when the store's pages and records are sound, SQLITE_CORRUPT when the check finds a
// fault, or the error that kept it from running. The quick form skips matching indexes against
// their tables, so the cost stays linear in the store's size; it still reads every page.
int CheckIntegrity(sqlite3* db) {
    std::string verdict;
    const int rc = ReadOne(db, "PRAGMA quick_check(1)", verdict);
    if (rc != SQLITE_OK)
        return rc;
    return verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

int SchemaVersion(sqlite3* db) {
    std::string version;
    return ReadOne(db, "PRAGMA user_version", version) == SQLITE_OK ? std::atoi(version.c_str()) : -1;
}

// Folds the log once a commit leaves it holding `arg` pages or more, emptying the file when no other
// connection reads an older state: after SQLite's own fold the frames stay valid on disk until the
// next write, and a new process, not knowing they were copied, copies them again. With a reader
// there it folds what it can.
int FoldHook(void* arg, sqlite3* db, const char* schema, int frames) {
    if (frames < static_cast<int>(reinterpret_cast<std::intptr_t>(arg)))
        return SQLITE_OK;
    // Emptying the log waits for readers through the busy handler: switched off for the fold, so a
    // commit never waits on another process here; the connection's own timeout is put back after.
    std::string timeout;
    const bool known = ReadOne(db, "PRAGMA busy_timeout", timeout) == SQLITE_OK;
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, known ? std::atoi(timeout.c_str()) : 0);
    // The commit has happened whatever the fold did; an error here would only make it look failed.
    return SQLITE_OK;
}

bool Busy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

} // namespace

int ReadOne(sqlite3* db, const char* sql, std::string& value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc;
}

int Open(const std::string& file, const SetUp& setUp, sqlite3*& out) {
    out = nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return rc;
    }
    sqlite3_busy_timeout(db, setUp.busyMs);
    const std::string tables = "BEGIN IMMEDIATE;" + setUp.tables + "PRAGMA user_version=" +
                               std::to_string(setUp.version) + ";COMMIT;";
    // Switching a new file to WAL mode takes a lock the busy handler does not wait for: retried a while.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(setUp.busyMs);
    for (;;) {
        // Checked before anything is written: a damaged store gets no journal mode, schema or value.
        rc = CheckIntegrity(db);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, setUp.journal, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && SchemaVersion(db) != setUp.version)
            rc = sqlite3_exec(db, tables.c_str(), nullptr, nullptr, nullptr);
        if (!Busy(rc) || std::chrono::steady_clock::now() >= end)
            break;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (rc != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return rc;
    }
    sqlite3_wal_hook(db, FoldHook, reinterpret_cast<void*>(static_cast<std::intptr_t>(kLogPages)));
    out = db;
    return SQLITE_OK;
}

} // namespace vyk::store
