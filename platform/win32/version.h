// File version resources: GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA.
//
// Stands in for the version API over this system's programs, which are ELF files: a program's
// version block is the content of its ELF section ".vyk_version" (64-bit little-endian files).
// The block is a sequence of NUL-terminated texts: "StringFileInfo", then key and value pairs.
// Nothing is cached; each call reads the file, so the calls are safe from any thread.
// Deliberate differences from Windows: the block is not a VS_VERSIONINFO tree, and VerQueryValueA
// finds a string value by the last name of the sub-block path only, and the pairs end at the first
// name that is empty or begins with a control character; "\" gives the whole block.
#pragma once

#include "platform/win32/types.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

// The size of the file's version block, 0 (last error ERROR_FILE_NOT_FOUND or
// ERROR_RESOURCE_TYPE_NOT_FOUND) when the file cannot be read or has none. *lpdwHandle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);

// Copies up to dwLen bytes of the version block into lpData; FALSE when there is none.
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);

// A string value of a block copied by GetFileVersionInfoA: *lplpBuffer points at the value inside
// the block and *puLen is its length in characters with its NUL. FALSE when there is no such name.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
