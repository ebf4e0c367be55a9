#include "platform/win32/wal_index.h"
#include "platform/win32/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace vyk::wal {

namespace {

// The index header's first word: the format version, set once the index is built.
constexpr std::uint32_t kIndexVersion = 3007000;

// Mapping the index of a connection that is not in WAL mode would make an index file beside it.
bool InWalMode(sqlite3* db) {
    std::string mode;
    return vyk::store::ReadOne(db, "PRAGMA main.journal_mode", mode) == SQLITE_OK && mode == "wal";
}

} // namespace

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
