// Files replaced whole through a temporary beside them (see replace_file.h).
#include "platform/win32/replace_file.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyk::file {
namespace {

namespace fs = std::filesystem;

std::mutex gHookMutex;
std::function<void(const fs::path&, const fs::path&)> gBeforeReplace;

std::string RandomSuffix() {
    unsigned char bytes[6] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Without randomness the process id and a counter still make the name this process's own;
    // O_EXCL below settles any clash.
    static std::atomic<unsigned> counter{0};
    unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + counter.fetch_add(1);
    static const char* digits = "0123456789abcdefghijklmnopqrstuv";
    std::string out;
    for (size_t i = 0; i < sizeof bytes; ++i)
        out += digits[(bytes[i] ^ (mix >> (i * 5))) & 31];
    return out;
}

// Closes descriptors on a thread of its own. The last reference to a replaced file frees its blocks,
// which on some mounts (online discard) waits for the disk; nothing a writer does next depends on
// that. The state is never destroyed, so the thread may wait through the process's exit. A forked
// child has no such thread and closes at once.
class Releaser {
public:
    static void Release(int fd) {
        static Releaser* const releaser = new Releaser;
        if (releaser->owner_ != ::getpid()) {
            ::close(fd);
            return;
        }
        {
            std::lock_guard lock(releaser->mutex_);
            releaser->pending_.push_back(fd);
        }
        releaser->wake_.notify_one();
    }

private:
    Releaser() {
        std::thread([this] {
            for (;;) {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !pending_.empty(); });
                const int fd = pending_.front();
                pending_.pop_front();
                lock.unlock();
                ::close(fd);
            }
        }).detach();
    }

    const pid_t owner_ = ::getpid();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int> pending_;
};

} // namespace

ReplacingFile::ReplacingFile(const fs::path& target) : target_(target) {
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        fs::path resolved = fs::canonical(target_, ec);
        if (!ec)
            target_ = std::move(resolved);
    }
    struct stat st {};
    mode_t keep = 0;
    bool existed = false;
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail(EISDIR);
            return;
        }
        if (::access(target_.c_str(), W_OK) != 0) {
            Fail(errno);
            return;
        }
        keep = st.st_mode & 07777;
        existed = true;
    }
    std::string name = target_.filename().string();
    if (name.empty()) {
        Fail(EISDIR);
        return;
    }
    // Room for the dot, the suffix and the tilde inside a 255-byte name.
    if (name.size() > 240)
        name.resize(240);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = target_.parent_path() / ("." + name + "." + RandomSuffix() + "~");
        // 0666 less the umask: what a new file written in place would have had.
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            // Held until the descriptor closes: the mark of a writer that still lives.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            temp_ = std::move(temp);
            if (existed && ::fchmod(fd_, keep) != 0)
                Fail(errno);
            return;
        }
        if (errno != EEXIST) {
            Fail(errno);
            return;
        }
    }
    Fail(EEXIST);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

bool ReplacingFile::Fail(int error) {
    if (error_ == 0)
        error_ = error ? error : EIO;
    errno = error_;
    return false;
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (error_ != 0 || fd_ < 0)
        return Fail(error_ ? error_ : EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(errno);
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (error_ != 0 || fd_ < 0)
        return Fail(error_ ? error_ : EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (error_ != 0 || fd_ < 0 || committed_)
        return Fail(error_ ? error_ : EBADF);
    const int fd = fd_;
    fd_ = -1;
    // The new bytes are on the disk before the name can point at them, so after a power cut the
    // target holds the old content or the new, never an empty or torn file. A killed process needs
    // no flush at all (the kernel keeps what was written).
    if (::fdatasync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return Fail(e);
    }
    if (::close(fd) != 0)
        return Fail(errno);
    {
        std::lock_guard lock(gHookMutex);
        if (gBeforeReplace)
            gBeforeReplace(target_, temp_);
    }
    // Held over the rename, so that the old file is let go of on the releasing thread rather than
    // inside the rename.
    const int replaced = ::open(target_.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        if (replaced >= 0)
            ::close(replaced);
        return Fail(e);
    }
    committed_ = true;
    if (replaced >= 0) {
        try {
            Releaser::Release(replaced);
        } catch (...) {
            // No thread or no memory: let go of it here.
            ::close(replaced);
        }
    }
    // The rename reaches the disk with its folder: without it a power cut could take back a new
    // file the run reported as written. A failure here is no failure of the write.
    fs::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileWhole(const fs::path& target, std::string_view bytes) {
    ReplacingFile file(target);
    return file.Write(bytes) && file.Commit();
}

namespace {

// ".<name>.<6 of the suffix's digits>~", as the constructor names a temporary.
bool IsTemporaryName(const std::string& name) {
    constexpr std::size_t kSuffix = 6;
    if (name.size() < 1 + 1 + 1 + kSuffix + 1 || name.front() != '.' || name.back() != '~') return false;
    const std::size_t dot = name.size() - 1 - kSuffix - 1;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < name.size() - 1; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'))) return false;
    }
    return true;
}

} // namespace

int RemoveStaleTemporaries(const fs::path& folder) {
    // A writer locks its temporary just after making it; the age covers that moment, and the one
    // between its last write and the rename, when the descriptor is already closed.
    constexpr time_t kQuietSeconds = 60;
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryName(name)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::time(nullptr) - st.st_mtime > kQuietSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

void SetBeforeReplaceHookForTest(std::function<void(const fs::path&, const fs::path&)> hook) {
    std::lock_guard lock(gHookMutex);
    gBeforeReplace = std::move(hook);
}

} // namespace vyk::file
