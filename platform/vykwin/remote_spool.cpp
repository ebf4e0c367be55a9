// The unnamed temporary file of a cursor's large objects (see remote_spool.h).
#include "platform/vykwin/remote_spool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace vyk::vykwin::remote {
namespace {

// An unnamed file in the temporary folder: O_TMPFILE where the file system has it, else a named
// one unlinked at once.
int MakeUnnamedFile() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = folder + "/vykwin-lob-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

} // namespace

LobSpool::~LobSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool LobSpool::Append(const void* data, size_t n) {
    if (n == 0) return true;
    if (fd_ < 0 && (fd_ = MakeUnnamedFile()) < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(end_));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        end_ += static_cast<std::uint64_t>(w);
    }
    return true;
}

bool LobSpool::Read(std::uint64_t at, size_t n, std::string& out) const {
    out.resize(n);
    if (n == 0) return true;
    if (fd_ < 0 || at + n > end_) return false;
    for (size_t done = 0; done < n;) {
        const ssize_t r = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

void LobSpool::Clear() {
    if (fd_ >= 0 && end_ > 0 && ::ftruncate(fd_, 0) != 0) {
        // A file that cannot be emptied is left behind for a fresh one.
        ::close(fd_);
        fd_ = -1;
    }
    end_ = 0;
}

} // namespace vyk::vykwin::remote
