// INI ("profile") files: sections of key=value lines, read and written by name.
//
// Stands in for the Windows private-profile API. State is the named file itself; a name without a
// folder lives in the machine folder's "windows" folder, as Windows keeps such files in its own folder.
// Sections and keys match without regard to case and keep their case. Writes go through a temporary
// file and a rename under a lock in the machine folder, so they are safe across threads and
// processes and a crash never leaves half a file. Texts are bytes (the ANSI code page), untouched.
// Deliberate difference: no mapping of profile names into the registry.
#pragma once

#include "platform/win32/types.h"

// Copies the value (or lpDefault, trailing blanks removed) into lpReturnedString, NUL-terminated and
// cut to nSize - 1 characters; returns the characters copied. lpAppName NULL lists every section name
// and lpKeyName NULL every key of the section, each NUL-terminated with one more NUL at the end (cut
// to nSize - 2 when too long). Missing file: the default, last error ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
// The value's leading decimal digits (optionally negative), else nDefault.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// lpKeyName NULL deletes the section; lpString NULL deletes the key. Creates the file when missing.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// Every section name, as GetPrivateProfileStringA with lpAppName NULL.
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
