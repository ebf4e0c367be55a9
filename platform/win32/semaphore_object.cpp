// Semaphore objects: a count and a maximum shared across the processes of a machine folder.
//
// Stands in for the kernel's semaphore objects. The count and maximum live in the object file (two
// 32-bit numbers at the data offset) and change only under the exclusive lock on its state byte, held
// for a read and a write at a time, so a process that dies never leaves it held. A wait polls for a
// count above zero. Counts taken by a process that ends are not given back, as on Windows. Safe
// across threads and processes.
#include "platform/win32/kernel_objects.h"
#include "platform/win32/machine.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

#include <mutex>

namespace vyk::kernel {

class SemaphoreState {
public:
    explicit SemaphoreState(std::shared_ptr<LockFile> file) : file_(std::move(file)) {}

    // 1 taken, 0 none free, -1 failed (last error set).
    int TryTake() {
        std::lock_guard lock(mutex_);
        if (!file_->LockWait(LockFile::kStateByte)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return -1;
        }
        LONG v[2] = {0, 0};
        int result = -1;
        if (!file_->ReadAt(LockFile::kDataOffset, v, sizeof v)) {
            SetLastError(ERROR_READ_FAULT);
        } else if (v[0] <= 0) {
            result = 0;
        } else {
            --v[0];
            if (file_->WriteAt(LockFile::kDataOffset, v, sizeof v[0]))
                result = 1;
            else
                SetLastError(ERROR_WRITE_FAULT);
        }
        file_->Unlock(LockFile::kStateByte);
        return result;
    }

    DWORD Release(LONG count, LONG& previous) {
        std::lock_guard lock(mutex_);
        if (!file_->LockWait(LockFile::kStateByte))
            return ERROR_INVALID_HANDLE;
        LONG v[2] = {0, 0};
        DWORD result = ERROR_SUCCESS;
        if (!file_->ReadAt(LockFile::kDataOffset, v, sizeof v)) {
            result = ERROR_READ_FAULT;
        } else if (count > v[1] - v[0]) {
            result = ERROR_TOO_MANY_POSTS;
        } else {
            previous = v[0];
            v[0] += count;
            if (!file_->WriteAt(LockFile::kDataOffset, v, sizeof v[0]))
                result = ERROR_WRITE_FAULT;
        }
        file_->Unlock(LockFile::kStateByte);
        return result;
    }

private:
    std::shared_ptr<LockFile> file_;
    std::mutex mutex_; // the state byte's lock belongs to the open file, shared by this process's threads
};

std::shared_ptr<SemaphoreObject> SemaphoreObject::Make(const char* name, LONG initial, LONG maximum, bool mustExist,
                                                       bool& existed, DWORD& error) {
    existed = false;
    auto object = std::make_shared<SemaphoreObject>();
    const LONG values[2] = {initial, maximum};
    bool initFailed = false;
    auto init = [&](LockFile& file) {
        if (!file.WriteAt(LockFile::kDataOffset, values, sizeof values))
            initFailed = true;
    };
    auto state = ShareState("semaphore", name, mustExist, existed, error, init,
                            [&](std::shared_ptr<LockFile> file) -> std::shared_ptr<void> {
                                if (initFailed) {
                                    error = ERROR_WRITE_FAULT;
                                    return nullptr;
                                }
                                return std::make_shared<SemaphoreState>(std::move(file));
                            });
    if (!state)
        return nullptr;
    object->state_ = std::static_pointer_cast<SemaphoreState>(state);
    return object;
}

DWORD SemaphoreObject::Wait(DWORD milliseconds) {
    Deadline deadline(milliseconds);
    for (;;) {
        int r = state_->TryTake();
        if (r < 0)
            return WAIT_FAILED;
        if (r > 0)
            return WAIT_OBJECT_0;
        if (deadline.Expired())
            return WAIT_TIMEOUT;
        deadline.Pause();
    }
}

DWORD SemaphoreObject::Release(LONG count, LONG& previous) { return state_->Release(count, previous); }

} // namespace vyk::kernel
