// Where the large objects of a remote query's rows wait until the row is read: an unnamed
// temporary file the bytes go into as they come off the connection, so a value of any size costs
// the process a buffer, not its length in memory.
//
// Part of the query product stand-in's remote back end. One spool belongs to one cursor and is
// used by that cursor's thread. The file is made on the first write and vanishes when the spool
// is destroyed or the process ends, however it ends (it has no name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyk::vykwin::remote {

// One value's bytes in the spool.
struct SpooledLob {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
};

class LobSpool {
public:
    LobSpool() = default;
    ~LobSpool();
    LobSpool(const LobSpool&) = delete;
    LobSpool& operator=(const LobSpool&) = delete;

    // Adds bytes at the end; false with errno set when the file cannot be made or written.
    bool Append(const void* data, size_t n);
    std::uint64_t End() const { return end_; }
    // Reads `n` bytes from `at` into `out` (resized to n); false when they are not all there.
    bool Read(std::uint64_t at, size_t n, std::string& out) const;
    // Drops every value: the file is emptied, its disk space given back.
    void Clear();

private:
    int fd_ = -1;
    std::uint64_t end_ = 0;
};

// The piece size in which spooled values are copied and written.
inline constexpr size_t kLobPiece = 256 * 1024;

} // namespace vyk::vykwin::remote
