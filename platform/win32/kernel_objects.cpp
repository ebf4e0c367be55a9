// The handle table of this process and the object files of named kernel objects.
//
// Stands in for the kernel's object manager. An object file lives in the machine folder's "kernel"
// folder, named after the object's kind and name; its bytes are never trusted unless a live holder
// shows the object exists. Lock bytes (open-file-description locks, released by the kernel when the
// last descriptor closes or the process dies):
//   byte 0 guard   exclusive while a process creates, opens or closes the object, so the "does it
//                  exist" test and taking the liveness lock are one step;
//   byte 1 ref     shared by every process that has a handle: no holder means the object is gone,
//                  and the next creator initialises the file afresh;
//   byte 2 state   the mutex's ownership, or the semaphore's count guard.
// Data start at byte 16. Files are never deleted: deleting one while another process is about to
// lock it would split the object in two. The kernel folder's path is kept while the environment
// names the same machine folder, and a file's descriptor, with its locks given up, while it may be
// opened again: a kept descriptor whose file was removed with its folder is dropped at its next use.
// Safe across threads and processes.
#include "platform/win32/kernel_objects.h"
#include "platform/win32/machine.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vyk::kernel {

DWORD Object::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    std::uintptr_t next = 0x100;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable; // outlives static destructors that close handles
    return *table;
}

// A file name for the object: hex of the name's bytes, or a hash of them when that would be long.
std::string FileNameFor(const char* kind, const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out = std::string(kind) + "-";
    if (name.size() <= 100) {
        for (unsigned char c : name) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    } else {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ull;
        out += "h";
        for (int i = 60; i >= 0; i -= 4)
            out += hex[(h >> i) & 15];
        out += '-';
        out += std::to_string(name.size());
    }
    return out;
}

// len 0 reaches to the end of the file.
bool Fcntl(int fd, int cmd, short type, off_t byte, off_t len = 1) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = len;
    fl.l_pid = 0;
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

HANDLE Insert(std::shared_ptr<Object> object) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    std::uintptr_t h = t.next;
    t.next += 4;
    if (t.next > 0xFFFFFFF0u)
        return nullptr; // handles must stay 32-bit numbers
    t.objects.emplace(h, std::move(object));
    return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<Object> Lookup(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE handle) {
    std::shared_ptr<Object> doomed; // released outside the table's lock: closing may take file locks
    HandleTable& t = Table();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == t.objects.end())
            return false;
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

namespace {

// The kernel folder of the machine folder the environment named at the last look, and the files of
// that folder this process has closed, most recently closed last.
struct IdleFiles {
    static constexpr size_t kKept = 16;
    std::mutex mutex;
    std::string folderKey;
    std::string kernelFolder;
    std::vector<std::unique_ptr<LockFile>> files;
};

IdleFiles& Idle() {
    static IdleFiles* idle = new IdleFiles;
    return *idle;
}

// The kernel folder of the current machine folder; throws as machine::Subfolder does. A change of
// machine folder drops the files kept for the last one.
std::string KernelFolder() {
    IdleFiles& idle = Idle();
    std::lock_guard lock(idle.mutex);
    if (!vyk::machine::IsFolderKey(idle.folderKey)) {
        std::string key = vyk::machine::FolderKey();
        std::string folder = vyk::machine::Subfolder("kernel").string();
        idle.files.clear();
        idle.folderKey = std::move(key);
        idle.kernelFolder = std::move(folder);
    }
    return idle.kernelFolder;
}

} // namespace

std::shared_ptr<LockFile> LockFile::OpenImpl(const char* kind, const std::string& name, bool mustExist,
                                             bool& created, DWORD& error, void (*init)(LockFile&, void*),
                                             void* context) {
    created = false;
    std::string path;
    try {
        path = KernelFolder() + '/' + FileNameFor(kind, name);
    } catch (...) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    std::unique_ptr<LockFile> kept;
    {
        IdleFiles& idle = Idle();
        std::lock_guard lock(idle.mutex);
        auto it = std::find_if(idle.files.begin(), idle.files.end(),
                               [&path](const std::unique_ptr<LockFile>& f) { return f->path_ == path; });
        if (it != idle.files.end()) {
            kept = std::move(*it);
            idle.files.erase(it);
            kept->parked_ = false;
        }
    }
    std::shared_ptr<LockFile> file;
    bool fresh = false;
    for (;;) {
        const bool reused = kept != nullptr;
        if (reused) {
            file.reset(kept.release(), Retire);
        } else {
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 && errno == ENOENT) {
                // The folder went away under the kept path: made again, as a first call would.
                try {
                    vyk::machine::Subfolder("kernel");
                } catch (...) {
                    error = ERROR_PATH_NOT_FOUND;
                    return nullptr;
                }
                fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            }
            if (fd < 0) {
                error = vyk::system::FromErrno(errno);
                return nullptr;
            }
            file.reset(new LockFile(fd, path), Retire);
        }
        if (!Fcntl(file->fd_, F_OFD_SETLKW, F_WRLCK, kGuardByte)) {
            error = vyk::system::FromErrno(errno);
            return nullptr;
        }
        fresh = Fcntl(file->fd_, F_OFD_SETLK, F_WRLCK, kRefByte);
        if (!fresh || !reused)
            break; // a holder shares this very file, or it was opened by its path just now
        // No holder of the kept file: unless it was removed, nobody has the object. A removed one
        // may have a successor at the path that others hold.
        struct stat st = {};
        if (::fstat(file->fd_, &st) == 0 && st.st_nlink > 0)
            break;
        file->path_.clear(); // closed, not kept
        file.reset();
    }
    const int fd = file->fd_;
    if (fresh && mustExist) {
        error = ERROR_FILE_NOT_FOUND; // the deleter gives both locks up
        return nullptr;
    }
    if (fresh)
        init(*file, context);
    // From exclusive to shared, or a new shared lock beside the other holders'.
    if (!Fcntl(fd, F_OFD_SETLK, F_RDLCK, kRefByte)) {
        error = vyk::system::FromErrno(errno);
        return nullptr;
    }
    file->Unlock(kGuardByte);
    created = fresh;
    return file;
}

std::shared_ptr<LockFile> LockFile::Anonymous(DWORD& error) {
    int fd = memfd_create("vyk-kernel-object", MFD_CLOEXEC);
    if (fd < 0) {
        error = vyk::system::FromErrno(errno);
        return nullptr;
    }
    return std::shared_ptr<LockFile>(new LockFile(fd, std::string()), Retire);
}

namespace {

// The states of this process's named objects, by kind, machine folder and name; an entry outlives
// its state only as an expired weak pointer.
struct NamedStates {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<void>> byKey;
};

NamedStates& Named() {
    static NamedStates* states = new NamedStates;
    return *states;
}

} // namespace

std::shared_ptr<void> ShareState(const char* kind, const char* name, bool mustExist, bool& existed, DWORD& error,
                                 const std::function<void(LockFile&)>& init,
                                 const std::function<std::shared_ptr<void>(std::shared_ptr<LockFile>)>& make) {
    if (!name || !*name) {
        auto file = LockFile::Anonymous(error);
        if (!file)
            return nullptr;
        init(*file);
        return make(std::move(file));
    }
    std::string key;
    try {
        key = std::string(kind) + '\n' + KernelFolder() + '\n' + name;
    } catch (...) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    NamedStates& r = Named();
    std::lock_guard lock(r.mutex);
    if (auto it = r.byKey.find(key); it != r.byKey.end()) {
        if (auto state = it->second.lock()) {
            existed = true;
            return state;
        }
    }
    bool created = false;
    auto initFresh = [&init](LockFile& fresh) { init(fresh); };
    auto file = LockFile::Open(kind, name, mustExist, created, error, initFresh);
    if (!file)
        return nullptr;
    auto state = make(std::move(file));
    if (!state)
        return nullptr;
    existed = !created;
    r.byKey[key] = state;
    return state;
}

LockFile::~LockFile() {
    if (head_)
        ::munmap(head_, headSize_);
    // Closing under the guard keeps a creator from judging the object alive or gone half-way.
    if (!parked_)
        Fcntl(fd_, F_OFD_SETLKW, F_WRLCK, kGuardByte);
    ::close(fd_);
}

void LockFile::Retire(LockFile* file) {
    std::unique_ptr<LockFile> owned(file);
    if (file->path_.empty())
        return;
    // Given up at once under the guard, as closing gives them up.
    if (!Fcntl(file->fd_, F_OFD_SETLKW, F_WRLCK, kGuardByte) || !Fcntl(file->fd_, F_OFD_SETLK, F_UNLCK, 0, 0))
        return;
    file->parked_ = true;
    IdleFiles& idle = Idle();
    std::lock_guard lock(idle.mutex);
    const std::string& folder = idle.kernelFolder;
    if (file->path_.size() <= folder.size() || file->path_.compare(0, folder.size(), folder) != 0 ||
        file->path_[folder.size()] != '/')
        return; // of a machine folder no longer current
    std::erase_if(idle.files, [file](const std::unique_ptr<LockFile>& f) { return f->path_ == file->path_; });
    if (idle.files.size() >= IdleFiles::kKept)
        idle.files.erase(idle.files.begin());
    idle.files.push_back(std::move(owned));
}

bool LockFile::TryLock(off_t byte, bool exclusive) {
    return Fcntl(fd_, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, byte);
}

bool LockFile::LockWait(off_t byte) { return Fcntl(fd_, F_OFD_SETLKW, F_WRLCK, byte); }

void LockFile::Unlock(off_t byte) { Fcntl(fd_, F_OFD_SETLK, F_UNLCK, byte); }

bool LockFile::ReadAt(off_t offset, void* data, size_t size) {
    if (offset >= 0 && static_cast<size_t>(offset) + size <= headSize_) {
        std::memcpy(data, static_cast<const char*>(head_) + offset, size);
        return true;
    }
    ssize_t n = ::pread(fd_, data, size, offset);
    return n == static_cast<ssize_t>(size);
}

bool LockFile::WriteAt(off_t offset, const void* data, size_t size) {
    if (offset >= 0 && static_cast<size_t>(offset) + size <= headSize_) {
        std::memcpy(static_cast<char*>(head_) + offset, data, size);
        return true;
    }
    ssize_t n = ::pwrite(fd_, data, size, offset);
    return n == static_cast<ssize_t>(size);
}

bool LockFile::MapHead(size_t size) {
    if (headSize_ >= size)
        return true;
    if (head_)
        return false;
    struct stat st = {};
    if (::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(size))
        return false;
    void* head = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (head == MAP_FAILED)
        return false;
    head_ = head;
    headSize_ = size;
    return true;
}

Deadline::Deadline(DWORD milliseconds)
    : infinite_(milliseconds == INFINITE),
      end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite_ ? 0 : milliseconds)) {}

bool Deadline::Expired() const { return !infinite_ && std::chrono::steady_clock::now() >= end_; }

void Deadline::Pause() {
    // Short steps first, so a wait that is about to succeed ends quickly; longer once it lasts.
    auto step = std::chrono::microseconds(step_ < 20 ? 1000 : 5000);
    ++step_;
    if (!infinite_) {
        auto left = end_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        if (left < step)
            step = std::chrono::duration_cast<std::chrono::microseconds>(left) + std::chrono::microseconds(1);
    }
    std::this_thread::sleep_for(step);
}

} // namespace vyk::kernel
