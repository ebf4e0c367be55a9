#include "platform/win32/wal_index.h"
#include "platform/win32/store.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>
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
    // One copy of the whole header, as SQLite reads it: word by word through the volatile view cost
    // more than the rest of a registry call's check.
    std::memcpy(out.data(), const_cast<const std::uint32_t*>(words_), sizeof(Header));
    std::atomic_thread_fence(std::memory_order_acquire);
    return out[0] == kIndexVersion && std::memcmp(out.data(), out.data() + 12, 12 * sizeof(std::uint32_t)) == 0;
}

} // namespace vyk::wal
