// Named and unnamed mutexes and semaphores, waits and handle closing.
//
// Stands in for the Windows synchronization API. Named objects live in the machine folder's "kernel"
// folder and are shared by every process of that folder; each object is a file whose byte-range
// locks (open-file-description locks) carry ownership and liveness, so the kernel releases what a
// process held when it dies: a mutex whose holder ended is abandoned and the next waiter gets it
// with WAIT_ABANDONED; an object whose last handle closed or whose last holder ended no longer
// exists. Safe across threads and processes. Handles are small numbers in this process's handle
// table (also used for processes and files), so a handle can travel as decimal text within the
// process; a thread that ends while it owns a mutex abandons it too. Deliberate differences: waits poll
// every millisecond or so instead of being woken; closing a process's last handle to a mutex it owns
// abandons it at once;
// security attributes are accepted and ignored; names are case-sensitive as on Windows, the session
// prefixes "Global\" and "Local\" are accepted and dropped, and a mutex and a semaphore may share a
// name (Windows refuses the second with ERROR_INVALID_HANDLE).
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>
#include <string_view>

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define MUTANT_QUERY_STATE 0x0001u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTANT_QUERY_STATE)
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x0003u)

// Creates a mutex or opens the existing one of that name (then GetLastError() is
// ERROR_ALREADY_EXISTS and bInitialOwner is ignored, as on Windows). Returns NULL on failure.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Opens an existing named mutex; NULL with ERROR_FILE_NOT_FOUND when none exists.
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// FALSE with ERROR_NOT_OWNER unless the calling thread owns the mutex. Ownership is recursive.
BOOL ReleaseMutex(HANDLE hMutex);

// lInitialCount must be 0..lMaximumCount and lMaximumCount above 0, else ERROR_INVALID_PARAMETER.
// An existing name is opened (counts ignored) with ERROR_ALREADY_EXISTS as the last error.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName);
HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Adds lReleaseCount; FALSE with ERROR_TOO_MANY_POSTS (count unchanged) past the maximum.
// lpPreviousCount (optional) receives the count before the release.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount);

// Works on mutexes, semaphores and process handles. WAIT_FAILED (last error set) for a bad handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Closes any handle of the process handle table (kernel objects, processes, files).
BOOL CloseHandle(HANDLE hObject);

namespace vyk::sync {

// A handle as the decimal text that travels between components, and back (NULL when not a number).
std::uint32_t HandleToNumber(HANDLE h);
HANDLE NumberToHandle(std::uint32_t n);

// The name under which a named object is shared by this process alone: for a marker that speaks
// of something living in the process, such as the Office stand-ins' applications, which activate
// in their caller's process where on Windows one application serves the whole machine. Objects of
// the plain name, and those other processes make from it, are other objects.
std::string ProcessScopedName(std::string_view name);

} // namespace vyk::sync
