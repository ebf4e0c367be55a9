#include "platform/win32/store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The main file's size and a hash of its bytes, as "<size> <hash>"; empty when it cannot be read.
// Reading and hashing the file costs a small part of checking its pages, which is why a store whose
// bytes are what the last check (or this program's own fold) left is not checked again. Pages still
// in the log are not covered: SQLite's own checksums there end the log at a damaged frame.
std::string ContentStamp(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Four lanes over 32-byte blocks, so the multiplies overlap; a page is a whole number of blocks.
    std::uint64_t lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
    std::uint64_t size = 0;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        std::size_t i = 0;
        for (; i + 32 <= static_cast<std::size_t>(n); i += 32) {
            for (int k = 0; k < 4; ++k) {
                std::uint64_t word;
                std::memcpy(&word, buffer + i + 8 * k, 8);
                lane[k] = (lane[k] ^ word) * 0xFF51AFD7ED558CCDull;
                lane[k] ^= lane[k] >> 29;
            }
        }
        for (; i < static_cast<std::size_t>(n); ++i)
            lane[0] = (lane[0] ^ static_cast<unsigned char>(buffer[i])) * 0x100000001B3ull;
        size += static_cast<std::uint64_t>(n);
    }
    const std::uint64_t hash = (lane[0] ^ (lane[1] << 1)) * 0x9E3779B97F4A7C15ull ^ (lane[2] << 2) ^ (lane[3] << 3);
    ::close(fd);
    char text[48];
    std::snprintf(text, sizeof text, "%llu %016llx\n", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

std::string StampFile(const std::string& file) { return file + "-checked"; }

std::string ReadStamp(const std::string& file) {
    char text[48];
    const int fd = ::open(StampFile(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Not synced: a stamp lost or torn only makes the next start check the store again.
void WriteStamp(const std::string& file, const std::string& stamp) {
    if (stamp.empty())
        return;
    const int fd = ::open(StampFile(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const bool whole = ::write(fd, stamp.data(), stamp.size()) == static_cast<ssize_t>(stamp.size());
    ::close(fd);
    if (!whole)
        std::remove(StampFile(file).c_str());
}

// Checks the store unless its main file holds the bytes the last check passed; a store found sound
// is stamped so.
int CheckUnlessStamped(sqlite3* db, const std::string& file) {
    const std::string stamp = ContentStamp(file);
    if (!stamp.empty() && stamp == ReadStamp(file))
        return SQLITE_OK;
    const int rc = CheckIntegrity(db);
    // Stamped only when the bytes checked are the bytes hashed: a change meanwhile is checked next time.
    if (rc == SQLITE_OK && ContentStamp(file) == stamp)
        WriteStamp(file, stamp);
    return rc;
}

// Folds the log once a commit leaves it holding `arg` pages or more, emptying the file when no other
// connection reads an older state: after SQLite's own fold the frames stay valid on disk until the
// next write, and a new process, not knowing they were copied, copies them again. With a reader
// there it folds what it can. A store whose main file was stamped sound just before the fold is
// stamped again after it, since the fold wrote only pages SQLite had logged; one that anyone else
// changed since its stamp is left for the next opening to check.
int FoldHook(void* arg, sqlite3* db, const char* schema, int frames) {
    if (frames < static_cast<int>(reinterpret_cast<std::intptr_t>(arg)))
        return SQLITE_OK;
    const char* name = sqlite3_db_filename(db, schema);
    const std::string file = name ? name : "";
    const std::string before = file.empty() ? std::string() : ContentStamp(file);
    const bool stamped = !before.empty() && before == ReadStamp(file);
    // Emptying the log waits for readers through the busy handler: switched off for the fold, so a
    // commit never waits on another process here; the connection's own timeout is put back after.
    std::string timeout;
    const bool known = ReadOne(db, "PRAGMA busy_timeout", timeout) == SQLITE_OK;
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, known ? std::atoi(timeout.c_str()) : 0);
    if (stamped)
        WriteStamp(file, ContentStamp(file));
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
        rc = CheckUnlessStamped(db, file);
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
