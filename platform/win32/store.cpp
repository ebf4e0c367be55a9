#include "platform/win32/store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// SQLITE_OK when the store is sound, SQLITE_CORRUPT when the check finds a fault, or the error that
// kept it from running. The full form: the quick one does not match indexes against their tables,
// and a store with rows missing from an index passed it.
int CheckIntegrity(sqlite3* db) {
    std::string verdict;
    const int rc = ReadOne(db, "PRAGMA integrity_check(1)", verdict);
    if (rc != SQLITE_OK)
        return rc;
    return verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

int SchemaVersion(sqlite3* db) {
    std::string version;
    return ReadOne(db, "PRAGMA user_version", version) == SQLITE_OK ? std::atoi(version.c_str()) : -1;
}

// What the file system says of the main file (device, inode, size, modification and change times
// to the nanosecond), as one line; empty when it cannot be read. Any write to the file by anyone
// moves its change time, so a stamp equal to the one recorded after the last check or fold says the
// bytes are those that were checked, without reading them: a start costs the same however large the
// store has grown.
std::string FileStamp(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    char text[160];
    std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld\n",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return text;
}

std::string StampFile(const std::string& file) { return file + "-checked"; }

std::string ReadStamp(const std::string& file) {
    char text[160];
    const int fd = ::open(StampFile(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Records that the main file, as it is now, is sound. The file's times come from a clock that
// moves only at each timer tick, so a write by someone else within the same tick as ours would
// leave them as they were: the modification time is first set to the precise moment, which no
// later write's tick time matches. Not synced: a stamp lost or torn only makes the next start
// check the store again. A file whose times cannot be set (someone else's) is not stamped.
void Stamp(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct timespec now[2];
    clock_gettime(CLOCK_REALTIME, &now[1]);
    now[0].tv_sec = 0;
    now[0].tv_nsec = UTIME_OMIT;
    const bool set = ::futimens(fd, now) == 0;
    ::close(fd);
    const std::string stamp = set ? FileStamp(file) : std::string();
    if (stamp.empty()) {
        std::remove(StampFile(file).c_str());
        return;
    }
    const int out = ::open(StampFile(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    const bool whole = ::write(out, stamp.data(), stamp.size()) == static_cast<ssize_t>(stamp.size());
    ::close(out);
    if (!whole)
        std::remove(StampFile(file).c_str());
}

bool Stamped(const std::string& file) {
    const std::string stamp = FileStamp(file);
    return !stamp.empty() && stamp == ReadStamp(file);
}

// Checks the store unless its main file is as the last check or fold of this program left it; a
// store found sound is to be stamped so, which `sound` says.
int CheckUnlessStamped(sqlite3* db, const std::string& file, bool& sound) {
    sound = Stamped(file);
    if (sound)
        return SQLITE_OK;
    const std::string before = FileStamp(file);
    const int rc = CheckIntegrity(db);
    // Known sound only when nobody wrote to the file while it was checked: else the next start checks.
    sound = rc == SQLITE_OK && !before.empty() && FileStamp(file) == before;
    return rc;
}

// Empties the log into the main file, without waiting for another process (the busy handler is
// switched off for it and the connection's own timeout put back after). With a reader there it
// folds what it can. A main file that was known sound before is stamped again after: the fold
// wrote only pages that the log's checksums vouched for. One that anyone else changed since its
// stamp is left for the next opening to check.
void FoldLog(sqlite3* db, const char* schema) {
    const char* name = sqlite3_db_filename(db, schema);
    const std::string file = name ? name : "";
    const bool sound = !file.empty() && Stamped(file);
    std::string timeout;
    const bool known = ReadOne(db, "PRAGMA busy_timeout", timeout) == SQLITE_OK;
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, known ? std::atoi(timeout.c_str()) : 0);
    if (sound && !Stamped(file))
        Stamp(file);
}

// Folds the log once a commit leaves it holding `arg` pages or more, emptying the file when no other
// connection reads an older state: after SQLite's own fold the frames stay valid on disk until the
// next write, and a new process, not knowing they were copied, copies them again.
int FoldHook(void* arg, sqlite3* db, const char* schema, int frames) {
    if (frames >= static_cast<int>(reinterpret_cast<std::intptr_t>(arg)))
        FoldLog(db, schema);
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

bool Damaged(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

void Distrust(sqlite3* db) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (name && *name)
        std::remove(StampFile(name).c_str());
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
    bool sound = false;
    for (;;) {
        // Checked before anything is written: a damaged store gets no journal mode, schema or value.
        rc = CheckUnlessStamped(db, file, sound);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, setUp.journal, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && SchemaVersion(db) != setUp.version)
            rc = sqlite3_exec(db, tables.c_str(), nullptr, nullptr, nullptr);
        // Stamped once checked; the set-up's own writes (a new file's journal mode) leave it as sound.
        if (rc == SQLITE_OK && sound && !Stamped(file))
            Stamp(file);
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

void Close(sqlite3* db) {
    if (!db)
        return;
    // SQLite's own fold at the last connection's close would change the main file unstamped.
    std::string mode;
    if (ReadOne(db, "PRAGMA main.journal_mode", mode) == SQLITE_OK && mode == "wal")
        FoldLog(db, "main");
    sqlite3_close_v2(db);
}

} // namespace vyk::store
