// The Win32 entry points for mutexes, semaphores, waits and CloseHandle.
//
// Stands in for the Windows synchronization calls: argument checks, last error and return values;
// the objects themselves are in mutex_object.cpp and semaphore_object.cpp. Never throws. Safe across
// threads and processes (see sync.h).
#include "platform/win32/sync.h"
#include "platform/win32/call_helpers.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/system.h"

#include <cstring>
#include <memory>
#include <unistd.h>

using vyk::win32::HandleFor;
using vyk::win32::NameToOpen;
using vyk::win32::NormaliseName;
using vyk::win32::Guarded;

// The literals handed to Make and HandleFor separate this call from OpenMutexA: false and true
// here, true and false there. A change to one of the pair must be weighed against the other.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            std::string name;
            if (!NormaliseName(lpName, name)) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return nullptr;
            }
            bool existed = false;
            DWORD error = 0;
            auto object = vyk::kernel::MutexObject::Make(name.c_str(), bInitialOwner != FALSE, false, existed, error);
            // Make fills `existed` and `error` by reference, so HandleFor can read them only after
            // it has returned. The object is moved into HandleFor and must not be used here
            // afterwards.
            return HandleFor(std::move(object), error, existed, true);
        },
        nullptr);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            std::string name;
            // No error is set on this path, so the caller sees whatever last error stands after
            // NameToOpen.
            if (!NameToOpen(lpName, name))
                return nullptr;
            bool existed = false;
            DWORD error = 0;
            auto object = vyk::kernel::MutexObject::Make(name.c_str(), false, true, existed, error);
            return HandleFor(std::move(object), error, existed, false);
        },
        nullptr);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    return Guarded(
        [&]() -> BOOL {
            auto m = vyk::kernel::LookupAs<vyk::kernel::MutexObject>(hMutex);
            // An empty result of the typed look-up gives one answer, ERROR_INVALID_HANDLE,
            // whatever the reason for it.
            if (!m) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // Release hands its outcome back as an error code; it becomes the last error only
            // here, and success leaves the last error as it was.
            DWORD r = m->Release();
            if (r != ERROR_SUCCESS) {
                SetLastError(r);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            // Runs before the name is looked at, so bad counts fail even if a semaphore of that
            // name exists. 0 of 1 and 1 of 1 pass; 2 of 1 and 0 of 0 are refused.
            if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            std::string name;
            if (!NormaliseName(lpName, name)) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return nullptr;
            }
            bool existed = false;
            DWORD error = 0;
            auto object = vyk::kernel::SemaphoreObject::Make(name.c_str(), lInitialCount, lMaximumCount, false,
                                                             existed, error);
            return HandleFor(std::move(object), error, existed, true);
        },
        nullptr);
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
    return Guarded(
        [&]() -> HANDLE {
            std::string name;
            if (!NameToOpen(lpName, name))
                return nullptr;
            bool existed = false;
            DWORD error = 0;
            // Opening has no counts of its own; 0 of 1 merely fills the parameters with a pair
            // that CreateSemaphoreA would accept too.
            auto object = vyk::kernel::SemaphoreObject::Make(name.c_str(), 0, 1, true, existed, error);
            return HandleFor(std::move(object), error, existed, false);
        },
        nullptr);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount) {
    return Guarded(
        [&]() -> BOOL {
            auto s = vyk::kernel::LookupAs<vyk::kernel::SemaphoreObject>(hSemaphore);
            if (!s) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            // Tested after the handle, so a bad handle with a count of 0 reports
            // ERROR_INVALID_HANDLE.
            if (lReleaseCount <= 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // Kept in a local so that the caller's variable is written only when the release
            // succeeded.
            LONG previous = 0;
            DWORD r = s->Release(lReleaseCount, previous);
            if (r != ERROR_SUCCESS) {
                SetLastError(r);
                return FALSE;
            }
            if (lpPreviousCount)
                *lpPreviousCount = previous;
            return TRUE;
        },
        FALSE);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return Guarded(
        [&]() -> DWORD {
            // The untyped look-up is used because any waitable kind of object is accepted here.
            auto object = vyk::kernel::Lookup(hHandle);
            if (!object) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            // The result goes back unchanged. WAIT_FAILED and INFINITE are the same number, but
            // one is a result and the other a timeout, so they never meet.
            return object->Wait(dwMilliseconds);
        },
        WAIT_FAILED);
}

BOOL CloseHandle(HANDLE hObject) {
    return Guarded(
        [&]() -> BOOL {
            if (!vyk::kernel::Remove(hObject)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

namespace vyk::sync {

// Keeps the low 32 bits, which loses nothing as long as handles are small numbers. The step
// through uintptr_t is needed because a pointer may not be cast straight to a narrower integer.
std::uint32_t HandleToNumber(HANDLE h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

// Widens without sign extension, so HandleToNumber gives the same number back; 0 becomes NULL.
HANDLE NumberToHandle(std::uint32_t n) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(n)); }

// A process id is not reused while its process lives, and the objects of one that ended went with
// its handles, so the id alone keeps the names apart.
std::string ProcessScopedName(std::string_view name) { return std::string(name) + "@" + std::to_string(getpid()); }

} // namespace vyk::sync
