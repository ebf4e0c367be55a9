// A connection's view of its write-ahead log index header in shared memory: the machine folder's
// stores use it to tell, without a transaction and its file locks, that nobody has committed since an
// earlier look.
//
// Internal to platform_win32; one per connection, used under the connection's own mutex.
#pragma once

#include <array>
#include <cstdint>

struct sqlite3;

namespace vyk::wal {

// The two copies of the index header. Every commit by any process rewrites them (frame count, salts,
// checksums), so bytes equal to an earlier reading mean nothing was committed since: SQLite judges its
// own page cache this way.
using Header = std::array<std::uint32_t, 24>;

class IndexView {
public:
    // Reads the header through the connection's own mapping of the shared memory (the one its
    // transactions use). False when there is none (the connection is not in WAL mode, or its index
    // is not built yet) or when the two copies differ because a commit is writing them.
    bool Read(sqlite3* db, Header& out);
    // The mapping goes with the connection: call before closing it.
    void Forget() {
        words_ = nullptr;
        refused_ = false;
    }

private:
    const volatile std::uint32_t* words_ = nullptr;
    bool refused_ = false;
};

// Folds the connection's log into its database once a commit leaves it holding `pages` pages or more,
// in place of SQLite's own fold at 1,000. The fold empties the log file when no other connection is
// reading an older state, so the next process that opens the store has no log to rebuild its index
// from (after SQLite's fold the frames stay valid on disk until the next write, and a new process,
// not knowing they were copied, copies them again); when a reader is there it folds what it can and
// waits for nobody, as SQLite's does.
void FoldLogAt(sqlite3* db, int pages);

} // namespace vyk::wal
