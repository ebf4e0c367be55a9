// System facts and the per-thread last error: names, version, metrics, keys, clock, error texts.
//
// Stands in for the Windows system-information, error and module-name calls. The last error is per
// thread; the reported version, screen size, metrics and key states are per process and settable
// for tests through vyk::system (the defaults: Windows NT 5.1 "Service Pack 2", a 1024x768 screen,
// no key down). Safe across threads. Deliberate differences: the computer name is the host name
// upper-cased and cut to 15 characters (or $VYK_COMPUTERNAME); key states never change by themselves.
#pragma once

#include "platform/win32/types.h"

#include <cstdarg>
#include <string>

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_CMONITORS 80
#define SM_REMOTESESSION 0x1000

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_NUMLOCK 0x90

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// *nSize: on entry the buffer size, on success the length without the NUL; too small: FALSE,
// ERROR_BUFFER_OVERFLOW and the size needed.
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// *pcbBuffer: the size including the NUL on success; too small: FALSE, ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOA), else ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
int GetSystemMetrics(int nIndex);
// High bit set while the key is down; low bit the toggle state.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);
// FROM_SYSTEM: the text of a system error code ("The system cannot find the file specified.\r\n"),
// FROM_STRING: lpSource is the pattern. Inserts %1..%99 with an optional !printf-format!, %0 ends the
// text, %% %n %. %! %t %space as Windows; with ARGUMENT_ARRAY Arguments is a DWORD_PTR array (cast to
// va_list*), otherwise a va_list read in order. MAX_WIDTH_MASK: line breaks in the pattern become
// blanks (a width of 1..254 also breaks lines there). ALLOCATE_BUFFER: *(LPSTR*)lpBuffer gets a
// buffer to release with LocalFree. Returns the characters stored without the NUL, 0 on failure
// (ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER for a short buffer).
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);
HANDLE LocalFree(HANDLE hMem);
// hModule NULL: this program's real path. Returns the length copied (nSize when cut, with
// ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

#define ERROR_MR_MID_NOT_FOUND 317L

#define SPI_GETKEYBOARDDELAY 0x0016u
#define SPI_GETWORKAREA 0x0030u
#define KL_NAMELENGTH 9
using PVOID = void*;
// SPI_GETKEYBOARDDELAY (an int, 0 to 3) and SPI_GETWORKAREA (a RECT: the screen less the task
// bar at its bottom); FALSE with ERROR_INVALID_PARAMETER for other actions.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
WORD GetSystemDefaultLangID();
// The active keyboard layout's name, 8 hexadecimal digits ("00000409" for US English).
BOOL GetKeyboardLayoutNameA(LPSTR pwszKLID);

namespace vyk::system {

// What GetVersionExA reports from now on in this process.
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, const std::string& csd);
// Back to Windows NT 5.1.
void ResetReportedVersion();
// Screen size in pixels for SM_CXSCREEN/SM_CYSCREEN and the derived metrics.
void SetScreenSize(int width, int height);
// A metric's value from now on (overrides the default table).
void SetSystemMetric(int index, int value);
// Key state for GetKeyState/GetAsyncKeyState.
void SetKeyDown(int virtualKey, bool down);
void SetKeyToggled(int virtualKey, bool toggled);
// The keyboard delay setting (a negative value makes it unreadable), the system's default
// language (0x0409 by default), the keyboard layout's name and the work area (by default the
// screen less a 30-pixel task bar at its bottom).
void SetKeyboardDelay(int delay);
void SetSystemDefaultLangID(WORD langId);
void SetKeyboardLayoutName(const std::string& name);
void SetWorkArea(const RECT& area);
// Clears every override above.
void ResetAll();
// The text FormatMessageA gives for a system error code ("" when unknown), without the line end.
std::string SystemErrorText(DWORD code);
// The Win32 code for an errno value (ENOENT -> ERROR_FILE_NOT_FOUND...).
DWORD FromErrno(int error);

} // namespace vyk::system
