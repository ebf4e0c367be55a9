// The Windows folder inside the machine folder (see folders.h).
#include "platform/win32/folders.h"

#include "platform/win32/machine.h"
#include "platform/win32/system.h"

#include <cstring>
#include <exception>
#include <string>

// Looks the path up on each call and turns a standard exception into a 0 return with
// ERROR_PATH_NOT_FOUND.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    std::string path;
    try {
        path = vyk::machine::Subfolder("windows").string();
    } catch (const std::exception&) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // A 10-character path needs uSize 11; with less, 11 is returned and the buffer stays
    // untouched.
    if (!lpBuffer || path.size() + 1 > uSize) return static_cast<UINT>(path.size() + 1);
    std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}
