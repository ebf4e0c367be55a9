// Mutex objects: recursive ownership by one thread, shared across the processes of a machine folder.
//
// Stands in for the kernel's mutant objects. Within a process, one MutexState per object holds the
// owning thread and its recursion count; across processes, the owning process holds the exclusive
// lock on the object file's state byte, and the byte at the data offset says "owned" ('1') while a
// holder has it. A holder that dies leaves '1' behind with its lock gone: the next waiter takes the
// lock, sees '1' and reports WAIT_ABANDONED, then owns the mutex as usual. A thread that ends while
// it owns a mutex abandons it the same way. Safe across threads and processes.
#include "platform/win32/kernel_objects.h"
#include "platform/win32/machine.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vyk::kernel {

class MutexState;

namespace {

// The mutexes the current thread took, so that its end abandons those it still owns, as Windows
// abandons a mutex whose owning thread exits.
struct OwnedByThisThread {
    std::vector<std::weak_ptr<MutexState>> mutexes;
    ~OwnedByThisThread();
};

thread_local OwnedByThisThread tOwned;

} // namespace

class MutexState : public std::enable_shared_from_this<MutexState> {
public:
    explicit MutexState(std::shared_ptr<LockFile> file) : file_(std::move(file)) {}

    // Called at the end of a thread: gives up the ownership without clearing the "owned" mark, so the
    // next waiter in any process gets WAIT_ABANDONED.
    void AbandonIfOwnedByThisThread() {
        std::lock_guard lock(mutex_);
        if (!busy_ || owner_ != std::this_thread::get_id() || recursion_ == 0)
            return;
        file_->Unlock(LockFile::kStateByte);
        owner_ = std::thread::id();
        recursion_ = 0;
        busy_ = false;
        changed_.notify_one();
    }

    DWORD Acquire(DWORD milliseconds) {
        const auto self = std::this_thread::get_id();
        Deadline deadline(milliseconds);
        std::unique_lock lock(mutex_);
        if (owner_ == self && recursion_ > 0) {
            ++recursion_;
            return WAIT_OBJECT_0;
        }
        // First the other threads of this process, then the other processes.
        while (busy_) {
            if (milliseconds == INFINITE) {
                changed_.wait(lock);
            } else if (deadline.Expired()) {
                return WAIT_TIMEOUT;
            } else {
                changed_.wait_for(lock, std::chrono::milliseconds(2));
            }
        }
        busy_ = true;
        lock.unlock();
        bool got = false;
        for (;;) {
            if (file_->TryLock(LockFile::kStateByte, true)) {
                got = true;
                break;
            }
            if (deadline.Expired())
                break;
            deadline.Pause();
        }
        lock.lock();
        if (!got) {
            busy_ = false;
            changed_.notify_one();
            return WAIT_TIMEOUT;
        }
        char flag = '0';
        file_->ReadAt(LockFile::kDataOffset, &flag, 1);
        const bool abandoned = flag == '1';
        const char owned = '1';
        if (!file_->WriteAt(LockFile::kDataOffset, &owned, 1)) {
            file_->Unlock(LockFile::kStateByte);
            busy_ = false;
            changed_.notify_one();
            SetLastError(ERROR_WRITE_FAULT);
            return WAIT_FAILED;
        }
        owner_ = self;
        recursion_ = 1;
        auto& mine = tOwned.mutexes;
        std::erase_if(mine, [](const std::weak_ptr<MutexState>& w) { return w.expired(); });
        mine.push_back(weak_from_this());
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    DWORD Release() {
        std::lock_guard lock(mutex_);
        if (!busy_ || owner_ != std::this_thread::get_id() || recursion_ == 0)
            return ERROR_NOT_OWNER;
        if (--recursion_ > 0)
            return ERROR_SUCCESS;
        const char free = '0';
        file_->WriteAt(LockFile::kDataOffset, &free, 1);
        file_->Unlock(LockFile::kStateByte);
        owner_ = std::thread::id();
        busy_ = false;
        changed_.notify_one();
        return ERROR_SUCCESS;
    }

private:
    std::shared_ptr<LockFile> file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false; // a thread of this process owns it or is acquiring the file lock
    std::thread::id owner_;
    unsigned recursion_ = 0;
};

namespace {

OwnedByThisThread::~OwnedByThisThread() {
    for (auto& w : mutexes)
        if (auto state = w.lock())
            state->AbandonIfOwnedByThisThread();
}

} // namespace

std::shared_ptr<MutexObject> MutexObject::Make(const char* name, bool initialOwner, bool mustExist, bool& existed,
                                               DWORD& error) {
    existed = false;
    auto object = std::make_shared<MutexObject>();
    auto init = [](LockFile& file) {
        const char free = '0';
        file.WriteAt(LockFile::kDataOffset, &free, 1);
    };
    auto state = ShareState("mutex", name, mustExist, existed, error, init, [](std::shared_ptr<LockFile> file) {
        // The mark is read and written at every wait and release; a mutex's file never shrinks.
        file->MapHead(LockFile::kDataOffset + 1);
        return std::shared_ptr<void>(std::make_shared<MutexState>(std::move(file)));
    });
    if (!state)
        return nullptr;
    object->state_ = std::static_pointer_cast<MutexState>(state);
    // Windows ignores the initial owner when the mutex already existed.
    if (initialOwner && !existed) {
        DWORD r = object->state_->Acquire(INFINITE);
        if (r == WAIT_FAILED) {
            error = GetLastError();
            return nullptr;
        }
    }
    return object;
}

DWORD MutexObject::Wait(DWORD milliseconds) { return state_->Acquire(milliseconds); }

DWORD MutexObject::Release() { return state_->Release(); }

} // namespace vyk::kernel
