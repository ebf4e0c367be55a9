// The Windows base types and error codes the platform layer and its callers share.
//
// Stands in for the SDK's base type headers; sized as on 32-bit Windows where a caller stores
// them (DWORD and LONG are 32 bits), while handles are pointer-sized so they can carry ids.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using REGSAM = DWORD;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using SIZE_T = std::size_t;

using HANDLE = void*;
// Declared but not defined in this header, as are the two structs below: each gives its handle a
// pointer type of its own, so passing an HWND where an HKEY is expected does not compile. All of
// them still convert to HANDLE implicitly, because that is void*; the way back needs a cast.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct HWND__;
using HWND = HWND__*;
// HMODULE is an alias of HINSTANCE and not a separate type, so functions cannot be overloaded on
// the two.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using LPHANDLE = HANDLE*;

// Geometry shared by the window and drawing calls.
struct POINT {
    LONG x;
    LONG y;
    // Compares member by member, and the compiler derives != from it. A field added later joins
    // the comparison by itself.
    bool operator==(const POINT&) const = default;
};
// By Windows convention right and bottom lie just outside the area, so width is right - left: left
// 10 and right 30 cover 20 columns, 10 to 29.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
    bool operator==(const RECT&) const = default;
};
// Has no operator==, unlike the two structs above; compare cx and cy separately.
struct SIZE {
    LONG cx;
    LONG cy;
};

// One 64-bit count of 100-nanosecond steps, split in halves. Widen the high half before shifting
// it by 32: high 1 and low 5 make 4294967301. The struct needs only DWORD alignment, so join the
// halves by arithmetic instead of casting its address to ULONGLONG*.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;

struct SECURITY_ATTRIBUTES {
    // By Windows convention the caller sets this to sizeof(SECURITY_ATTRIBUTES). Use sizeof and
    // not a sum of the members, since 8-byte pointers bring padding.
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#ifndef TRUE
// BOOL is a plain integer in which any nonzero value means true, so test against FALSE; a result
// of 2 would fail a comparison with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// Counts the terminating NUL, which leaves 259 characters for the path itself.
#define MAX_PATH 260
// Shares its number with ERROR_NO_MORE_ITEMS; only the call that produced a 259 tells which is
// meant.
#define STILL_ACTIVE 259L

// Standard access rights shared by keys, kernel objects and files.
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
// The read, write and execute sets are the same single bit, so testing for it cannot tell these
// three apart.
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
// The five rights above together: 0x1F0000 is 0x10000 + 0x20000 + 0x40000 + 0x80000 + 0x100000.
// The REQUIRED set below leaves out SYNCHRONIZE.
#define STANDARD_RIGHTS_ALL 0x001F0000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
// Generic rights take the top four bits and overlap none of the standard ones; a test for a
// specific right does not see them until they are mapped.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

// All bits set, hence not equal to nullptr: a null check alone does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// System error codes (winerror.h values).
#define ERROR_SUCCESS 0L
// Same value as ERROR_SUCCESS, so one switch cannot have a case for both.
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
// Distinct from ERROR_NOT_ENOUGH_MEMORY; code that handles memory shortage has to test for both.
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
// The values no longer ascend from here on, so search for a number before adding a code.
#define ERROR_CANCELLED 1223L
#define ERROR_KEY_DELETED 1018L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_REGISTRY_IO_FAILED 1016L
#define ERROR_KEY_HAS_CHILDREN 1020L
#define ERROR_NO_ASSOCIATION 1155L
#define ERROR_GEN_FAILURE 31L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_BUFFER_OVERFLOW 111L
// A second disk-full code beside ERROR_HANDLE_DISK_FULL; a check for one misses the other.
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INVALID_LEVEL 124L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_DIRECTORY 267L
#define ERROR_ABANDONED_WAIT_0 735L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NOT_FOUND 1168L
#define ERROR_INVALID_USER_BUFFER 1784L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_THREAD_ID 1444L
