// This process's handle table and the file-lock machinery behind named kernel objects.
//
// Internal to platform_win32. The handle table (this process, safe across threads) maps handle
// numbers to objects: mutexes, semaphores, processes, files, find searches. A named object is a file
// in the machine folder's "kernel" folder; the layout of its lock bytes is described in
// kernel_objects.cpp. One LockFile per object and process is shared by all that process's handles;
// after the last of them closes, its descriptor (with no lock) is kept for the next open of the object.
#pragma once

#include "platform/win32/types.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vyk::kernel {

// Something a handle can refer to. Wait gives a WAIT_ code (WAIT_FAILED for what cannot be waited on).
class Object {
public:
    virtual ~Object() = default;
    virtual DWORD Wait(DWORD milliseconds);
};

// Adds the object; returns its new handle (never reused within the process), NULL on failure.
HANDLE Insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HANDLE handle);
template <class T> std::shared_ptr<T> LookupAs(HANDLE handle) { return std::dynamic_pointer_cast<T>(Lookup(handle)); }
// False when the handle is not in the table.
bool Remove(HANDLE handle);
// The descriptor behind a file or pipe handle, -1 for any other handle (file.cpp).
int FileDescriptorOf(HANDLE handle);

// The object file of one named (or unnamed) object, with its liveness lock held while it lives.
class LockFile {
public:
    // Opens or creates the object `kind`/`name` of the current machine folder. created tells whether
    // this call made it (no live holder was left). With mustExist, a missing object gives NULL and
    // error ERROR_FILE_NOT_FOUND. init runs (on the fresh file) only when created.
    template <class Init>
    static std::shared_ptr<LockFile> Open(const char* kind, const std::string& name, bool mustExist, bool& created,
                                          DWORD& error, Init&& init);
    // An object no other process can see.
    static std::shared_ptr<LockFile> Anonymous(DWORD& error);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    int Fd() const { return fd_; }
    // Byte-range locks on this file's own open description.
    bool TryLock(off_t byte, bool exclusive);
    bool LockWait(off_t byte);
    void Unlock(off_t byte);
    // Through the mapped head (see MapHead) when the range lies in it, else pread/pwrite.
    bool ReadAt(off_t offset, void* data, size_t size);
    bool WriteAt(off_t offset, const void* data, size_t size);
    // Maps the file's first `size` bytes shared, once they exist, so that ReadAt/WriteAt there make no
    // system call; false (reads and writes stay calls) when the file is shorter or cannot be mapped.
    // Only for kinds whose files never shrink: a shrunk file would lose the writes made through it.
    bool MapHead(size_t size);

    static constexpr off_t kGuardByte = 0;
    static constexpr off_t kRefByte = 1;
    static constexpr off_t kStateByte = 2;
    static constexpr off_t kDataOffset = 16;

private:
    LockFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    static std::shared_ptr<LockFile> OpenImpl(const char* kind, const std::string& name, bool mustExist,
                                              bool& created, DWORD& error, void (*init)(LockFile&, void*),
                                              void* context);
    // The deleter of a named file: gives up its locks as closing would, then keeps the descriptor for
    // the next open of the same object in this process.
    static void Retire(LockFile* file);
    int fd_;
    std::string path_; // empty for an anonymous object
    void* head_ = nullptr;
    size_t headSize_ = 0;
    bool parked_ = false; // kept for reuse, holding no lock
};

template <class Init>
std::shared_ptr<LockFile> LockFile::Open(const char* kind, const std::string& name, bool mustExist, bool& created,
                                         DWORD& error, Init&& init) {
    return OpenImpl(
        kind, name, mustExist, created, error,
        [](LockFile& file, void* context) { (*static_cast<std::remove_reference_t<Init>*>(context))(file); },
        &init);
}

class MutexState;
class SemaphoreState;

// A mutex handle's object: one MutexState per object and process, shared by its handles.
class MutexObject : public Object {
public:
    // NULL with error set on failure; existed tells whether the name was already in use.
    static std::shared_ptr<MutexObject> Make(const char* name, bool initialOwner, bool mustExist, bool& existed,
                                             DWORD& error);
    DWORD Wait(DWORD milliseconds) override;
    // ERROR_SUCCESS or ERROR_NOT_OWNER.
    DWORD Release();

private:
    std::shared_ptr<MutexState> state_;
};

class SemaphoreObject : public Object {
public:
    static std::shared_ptr<SemaphoreObject> Make(const char* name, LONG initial, LONG maximum, bool mustExist,
                                                 bool& existed, DWORD& error);
    DWORD Wait(DWORD milliseconds) override;
    // ERROR_SUCCESS or ERROR_TOO_MANY_POSTS (count unchanged).
    DWORD Release(LONG count, LONG& previous);

private:
    std::shared_ptr<SemaphoreState> state_;
};

// The state all of this process's handles of one named object share: found by kind and name in this
// process's table, or made by `make` from the object file, opened or created (init runs on a file
// this call created). An unnamed object always gets a fresh private file. make may refuse a file by
// returning NULL with error set. NULL with error set on failure; existed tells whether the name was
// already in use.
std::shared_ptr<void> ShareState(const char* kind, const char* name, bool mustExist, bool& existed, DWORD& error,
                                 const std::function<void(LockFile&)>& init,
                                 const std::function<std::shared_ptr<void>(std::shared_ptr<LockFile>)>& make);

// A wait's end, on the monotonic clock at full precision (INFINITE never ends).
class Deadline {
public:
    explicit Deadline(DWORD milliseconds);
    bool Expired() const;
    // Sleeps a short poll step (never past the deadline).
    void Pause();

private:
    bool infinite_;
    std::chrono::steady_clock::time_point end_;
    unsigned step_ = 0;
};

} // namespace vyk::kernel
