// Named shared memory: page-file-backed file mappings and their views.
//
// Stands in for the Windows file-mapping calls as programs use them to hand small blocks of data to
// another process by name. A named mapping is an object file in the machine folder's "kernel" folder
// (see sync.h), shared by every process of that folder; it exists while a handle or a view of it is
// open anywhere and vanishes with the last one, also when its holders die. Safe across threads and
// processes. Deliberate differences: only mappings backed by the page file (hFile
// INVALID_HANDLE_VALUE) are modelled; protection and access flags are accepted, and a view for
// reading can be written; views start at offset 0 of the mapping.
#pragma once

#include "platform/win32/types.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// hFile must be INVALID_HANDLE_VALUE (else ERROR_INVALID_PARAMETER). The size (high and low parts)
// must not be 0 and fit in 32 bits. An existing name is opened with its own size and
// ERROR_ALREADY_EXISTS as the last error; NULL on failure.
HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
// NULL with ERROR_FILE_NOT_FOUND when no mapping of that name exists.
HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// A view of the whole mapping (dwNumberOfBytesToMap 0) or of its first bytes; the offset must be 0
// (else ERROR_INVALID_PARAMETER) and the length at most the mapping's size (else
// ERROR_ACCESS_DENIED). The view keeps the mapping alive until UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// FALSE with ERROR_INVALID_ADDRESS for an address MapViewOfFile did not return.
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

namespace vyk::mapping {

// The size of the mapping behind a view (0 for an address that is not a view), so that a reader can
// bound what it takes from a block another process wrote.
SIZE_T ViewSize(LPCVOID lpBaseAddress);

} // namespace vyk::mapping
