// GetWindowsDirectoryA: the Windows folder of the machine the system believes it runs on.
//
// Stands in for the system's Windows folder as a folder "windows" inside the machine folder
// ($VYK_HOME), created on first use, so files that installers leave there (list files, INI files)
// live with the rest of the machine's state. Safe across threads and processes.
#pragma once

#include "platform/win32/types.h"

// The folder's path without a final separator; the length copied (without the NUL), or the size
// needed (with the NUL) when uSize is too small, or 0 with the last error set when it cannot be made.
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
