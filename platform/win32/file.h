// Files, folders and temporary names, and the path text helpers that accept both separators.
//
// Stands in for the Windows file API ("A" calls). State is the native file system; file handles live
// in this process's handle table (closed by CloseHandle). Safe across threads. Deliberate differences:
// paths are native Linux paths, and a backslash in a path given to these calls is taken as a separator
// (it is never part of a name); names compare case-sensitively except in FindFirstFileA patterns,
// which match without regard to case as on Windows; there are no short (8.3) names, so
// GetLongPathNameA gives the path back; GetTempPathA names the machine folder's "temp" folder so that
// every machine folder has its own.
#pragma once

#include "platform/win32/sync.h" // CloseHandle, WaitForSingleObject
#include "platform/win32/types.h"

#include <string>
#include <string_view>

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct OVERLAPPED;

// Writes the temporary folder with a trailing separator; returns its length, or the size needed
// (with the NUL) when nBufferLength is too small, or 0 on failure.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// "<path>/<up to 3 chars of prefix><hex>.TMP". uUnique 0: a fresh name whose file is created empty;
// otherwise the name from uUnique, nothing created. Returns the unique number, 0 on failure.
// lpTempFileName needs MAX_PATH bytes.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// The path itself when it exists (length returned, or the size needed); 0 and ERROR_FILE_NOT_FOUND
// when it does not.
DWORD GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer);
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);

// The pattern's last component may hold * and ?; "*" also lists "." and ".." as Windows does.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND) when nothing matches.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Fails with ERROR_ALREADY_EXISTS when the target exists (files and folders).
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL DeleteFileA(LPCSTR lpFileName);
// bFailIfExists: ERROR_FILE_EXISTS when the target exists.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Fails with ERROR_DIR_NOT_EMPTY when the folder holds anything.
BOOL RemoveDirectoryA(LPCSTR lpPathName);

// READONLY is a file without write permission; HIDDEN a name starting with '.'; NORMAL alone when
// nothing else applies.
DWORD GetFileAttributesA(LPCSTR lpFileName);
// Only READONLY has an effect (it removes or restores the write permission bits).
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// Minimal file handles: GENERIC_READ / GENERIC_WRITE, the five dispositions, sharing ignored.
// CREATE_ALWAYS and OPEN_ALWAYS over an existing file leave ERROR_ALREADY_EXISTS as the last error.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// An anonymous pipe: ReadFile on the read end gives what was written, and 0 bytes once every
// write end is closed. The ends can be a started process's standard handles (CreateProcessA);
// the security attributes and the size are accepted and not used.
BOOL CreatePipe(LPHANDLE hReadPipe, LPHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize);
// lpOverlapped must be null.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               OVERLAPPED* lpOverlapped);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL FlushFileBuffers(HANDLE hFile);

namespace vyk::file {

// Whether GetTempFileNameA(lpPathName, lpPrefixString, 0, ...) would make its file there, found
// without a name ever appearing in the folder: TRUE, or FALSE with the last error that call would
// set. A name is taken to have four hex digits, the longest GetTempFileNameA makes.
BOOL CanMakeTempFile(LPCSTR lpPathName, LPCSTR lpPrefixString);

} // namespace vyk::file

namespace vyk::path {

// True for '/' and '\'.
bool IsSeparator(char c);
// The path with every '\' turned into '/'.
std::string ToNative(std::string_view path);
// The folder part, without a trailing separator ("" when there is none; "/" for a file at the root).
std::string Directory(std::string_view path);
// The last component ("" when the path ends with a separator).
std::string FileName(std::string_view path);
// The last component's extension with its dot (".txt"), "" when it has none.
std::string Extension(std::string_view path);
// a + native separator + b, without doubling a separator at the joint; either may be empty.
std::string Join(std::string_view a, std::string_view b);
// Removes separators at the end, keeping a root "/".
std::string StripTrailingSeparator(std::string_view path);

} // namespace vyk::path
