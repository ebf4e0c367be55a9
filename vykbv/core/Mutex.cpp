// Named mutexes and semaphores over the Win32 synchronization calls.
#include "vykbv/core/Mutex.h"

#include <cstring>

#include "platform/forms/MessageLoop.h"
#include "platform/win32/codepage.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// Security as the program passes it: on NT no descriptor and an inheritable handle, else none.
LPSECURITY_ATTRIBUTES Security(SECURITY_ATTRIBUTES& attributes) {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    // GetVersionExA fails unless the structure's size is set beforehand. Platform id 2 is the NT
    // family.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwPlatformId != 2) return nullptr;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
    // The result points into the caller's structure, which must therefore outlive the create call.
    return &attributes;
}

} // namespace

bool WaitForNamedMutex(Globals&, HANDLE& handle, const std::string& name) {
    SECURITY_ATTRIBUTES attributes{};
    // FALSE asks for no ownership at creation, so a new and an already existing mutex are both
    // acquired by the wait below.
    handle = CreateMutexA(Security(attributes), FALSE, vyk::codepage::Utf8ToAnsi(name).c_str());
    if (handle == nullptr) return false;
    for (;;) {
        const DWORD result = WaitForSingleObject(handle, 500);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
        if (result != WAIT_TIMEOUT) {
            CloseHandle(handle);
            handle = nullptr;
            return false;
        }
        // Event handlers can run here, so the caller's state may have changed by the time the wait
        // ends.
        DoEvents();
    }
}

void ReleaseNamedMutex(HANDLE& handle) {
    if (handle == nullptr) return;
    // Windows lets only the owning thread release a mutex, so this must run on the thread that
    // waited. It comes before the close, which does not give up ownership.
    ReleaseMutex(handle);
    CloseHandle(handle);
    handle = nullptr;
}

bool OpenNamedSemaphore(HANDLE& handle, const std::string& name) {
    handle = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, vyk::codepage::Utf8ToAnsi(name).c_str());
    return handle != nullptr;
}

bool CreateNamedSemaphore(Globals&, HANDLE& handle, const std::string& name, std::string& application,
                          bool singleForm) {
    // With 0 of 1 a waiter blocks until ReleaseNamedSemaphore raises the count.
    LONG initial = 0;
    LONG maximum = 1;
    if (!singleForm) {
        if (text::UCase(application) == "EXCEL") application = "XLMain";
        initial = IsWindowClassPresent(application) ? 1000 : 5000;
        maximum = 10000;
    }
    SECURITY_ATTRIBUTES attributes{};
    // When the name is taken, CreateSemaphoreA still returns a valid handle and only the last
    // error, ERROR_ALREADY_EXISTS, tells. It is cleared first so that an older error is not
    // mistaken for that.
    SetLastError(0);
    HANDLE created = CreateSemaphoreA(Security(attributes), initial, maximum,
                                      vyk::codepage::Utf8ToAnsi(name).c_str());
    if (GetLastError() != 0 || created == nullptr) {
        // An object that already existed was opened: its handle is closed, not leaked.
        if (created != nullptr) CloseHandle(created);
        handle = nullptr;
        return false;
    }
    handle = created;
    return true;
}

void ReleaseNamedSemaphore(HANDLE& handle) {
    if (handle == nullptr) return;
    // The count goes up before the handle is closed, since the call needs the handle.
    ReleaseSemaphore(handle, 1, nullptr);
    CloseHandle(handle);
    handle = nullptr;
}

bool IsWindowClassPresent(const std::string& className) {
    // The null title matches a window with any caption.
    return FindWindowA(vyk::codepage::Utf8ToAnsi(className).c_str(), nullptr) != nullptr;
}

} // namespace vykbv
