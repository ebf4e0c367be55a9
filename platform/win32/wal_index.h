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

} // namespace vyk::wal
