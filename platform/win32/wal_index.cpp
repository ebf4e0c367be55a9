#include "platform/win32/wal_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vyk::wal {

namespace {

// The index header's first word: the format version, set once the index is built.
constexpr std::uint32_t kIndexVersion = 3007000;

// Mapping the index of a connection that is not in WAL mode would make an index file beside it.
bool InWalMode(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        wal = mode && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(st);
    return wal;
}

int FoldHook(void* arg, sqlite3* db, const char* schema, int frames) {
    if (frames < static_cast<int>(reinterpret_cast<std::intptr_t>(arg)))
        return SQLITE_OK;
    // Emptying the log waits for readers through the busy handler: switched off for the fold, so a
    // commit never waits on another process here; the connection's own timeout is put back after.
    int timeout = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        timeout = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, timeout);
    // The commit has happened whatever the fold did; an error here would only make it look failed.
    return SQLITE_OK;
}

} // namespace

void FoldLogAt(sqlite3* db, int pages) {
    sqlite3_wal_hook(db, FoldHook, reinterpret_cast<void*>(static_cast<std::intptr_t>(pages)));
}

bool IndexView::Read(sqlite3* db, Header& out) {
    if (!words_) {
        if (refused_ || !InWalMode(db)) {
            refused_ = true;
            return false;
        }
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return false;
        void volatile* region = nullptr;
        constexpr int kIndexPage = 32768; // the size SQLite maps its index in
        if (file->pMethods->xShmMap(file, 0, kIndexPage, 0, &region) != SQLITE_OK || !region)
            return false;
        words_ = static_cast<const volatile std::uint32_t*>(region);
    }
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = words_[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    return out[0] == kIndexVersion && std::equal(out.begin(), out.begin() + 12, out.begin() + 12);
}

} // namespace vyk::wal
