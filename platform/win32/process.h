// Starting, waiting for and ending processes, and the Windows command-line rules.
//
// Stands in for the Windows process API. A started process is a real child process; its handle lives
// in this process's handle table (WaitForSingleObject waits for it to end, CloseHandle frees it).
// Safe across threads. The child gets its arguments split from the command line as the Windows C
// runtime splits them, and the whole line in $VYK_COMMAND_LINE (read back by GetCommandLineA), so a
// program of this system sees what it would see on Windows. Deliberate differences: there are no
// consoles or windows to hide (the show state is passed to the child in $VYK_SHOW_WINDOW); of handle
// inheritance only the standard handles are modelled (STARTF_USESTDHANDLES with bInheritHandles:
// file and pipe handles become the child's standard input, output and error, a null one its null
// device); the child inherits no other handle of this table; a program named without a
// folder is looked up on $PATH; a trailing ".exe" that does not exist is tried without it.
#pragma once

#include "platform/win32/sync.h" // CloseHandle, WaitForSingleObject
#include "platform/win32/types.h"

#include <string>
#include <string_view>
#include <vector>

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// lpApplicationName (optional) names the program; otherwise it is the first argument of
// lpCommandLine. lpEnvironment, when given, is an ANSI block "A=B\0C=D\0\0" that replaces the
// environment. On success lpProcessInformation gets a process handle and a thread handle (both to be
// closed); FALSE with ERROR_FILE_NOT_FOUND when the program cannot be found or run.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
// STILL_ACTIVE while it runs; a process killed by a signal reports 128 + the signal number, unless it
// was ended by TerminateProcess, which reports the code given there.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
DWORD GetProcessId(HANDLE Process);
// A handle of a running process of this machine (close it with CloseHandle); NULL with
// ERROR_INVALID_PARAMETER when no process has that id. Only querying is modelled: the handle serves
// QueryFullProcessImageNameA and GetProcessId, not waits or TerminateProcess.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// The full path of the process's program. *lpdwSize: the buffer's size in, the characters copied
// (without the NUL) out; FALSE with ERROR_INSUFFICIENT_BUFFER when it does not fit, ERROR_ACCESS_DENIED
// when the system does not tell (the process ended or belongs to another user).
BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, LPDWORD lpdwSize);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// This program's command line as it was given (see above), else its arguments quoted back together.
LPSTR GetCommandLineA();
// Ends this process with the code (atexit handlers run, as the C runtime's would).
[[noreturn]] void ExitProcess(UINT uExitCode);

namespace vyk::cmdline {

// Splits a command line into arguments as the Windows C runtime does: blanks and tabs separate;
// double quotes group and are removed; 2n backslashes before a quote give n and the quote toggles,
// 2n+1 give n and a literal quote; "" inside a quoted run gives a literal quote; other backslashes
// are literal. The first argument (the program name) ends at the first blank or tab outside quotes
// and takes backslashes literally, as Windows reads the program name.
std::vector<std::string> Split(std::string_view commandLine);
// Quotes one argument so that Split gives it back unchanged (no quotes when none are needed).
std::string Quote(std::string_view argument);
// The arguments quoted and joined with blanks.
std::string Build(const std::vector<std::string>& arguments);

} // namespace vyk::cmdline
