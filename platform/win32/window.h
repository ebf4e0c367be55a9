// The machine-wide window table: handles, class names, titles, visibility, show state, foreground.
//
// Stands in for the window-manager side of the Windows user API, without drawing. State lives in the
// machine folder ("windows.sqlite", shared by every process of that folder, one transaction per call),
// so a handle stored by one program ("Hwnd") means the same window to another; a process that keeps
// its windows private (KeepWindowsPrivate) holds those in memory instead. Every handle records
// its owner process; a window whose process has ended (checked by process id and start time) is no
// longer a window and its row is dropped when seen. Safe across threads and processes. The form
// runtime creates and updates handles through vyk::windows; programs use the Win32 calls. Messages:
// SendMessageA calls the handler registered in the owner process when that is this process. A window
// of another process that answers sent messages (vyk::windows::AnswerSentMessages) gets the message
// through its owner's ServeSentMessages, and the sender waits for the reply (or the window's end),
// answering the messages sent to its own process meanwhile; any other message to another process
// is queued for the owner's message loop (vyk::windows::TakeMessages) and answered 0. Only the
// numbers travel between processes: lParam is no pointer there.
// Deliberate differences: no window procedures, geometry or z-order beyond the foreground window.
#pragma once

#include "platform/win32/types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using UINT_PTR = std::uintptr_t;
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define WM_NULL 0x0000u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_COMMAND 0x0111u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// Top-level windows (no parent) whose class and title match; a NULL argument matches anything. Class
// and title compare without regard to case. NULL when none.
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
BOOL IsWindow(HWND hWnd);
// Calls lpEnumFunc for every top-level window, in creation order, until it returns FALSE.
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
// Copies up to nMaxCount - 1 characters; returns the characters copied, 0 on failure.
int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLengthA(HWND hWnd);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
// Visible when shown and every parent is shown.
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
// Returns whether the window was visible before. SW_HIDE hides; the others show, and SW_MINIMIZE,
// SW_MAXIMIZE, SW_RESTORE and the rest set the show state.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// The z-order part: HWND_TOPMOST and HWND_NOTOPMOST set and clear the window's topmost state
// (vyk::windows::IsTopmost), HWND_TOP and HWND_BOTTOM and a window leave it as it is; the
// SWP_SHOWWINDOW and SWP_HIDEWINDOW flags show and hide it. Deliberate differences: the table keeps
// no geometry (a form's place and size are its own), so a call that moves or sizes (without
// SWP_NOMOVE and SWP_NOSIZE) fails with ERROR_CALL_NOT_IMPLEMENTED; the topmost state is kept for
// this process's windows only, and a change of another process's fails with ERROR_ACCESS_DENIED.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
HWND GetParent(HWND hWnd);
// Makes hWndChild a child of hWndNewParent (NULL: top-level again); returns the previous parent, NULL
// with ERROR_INVALID_WINDOW_HANDLE when either handle is not a window.
HWND SetParent(HWND hWndChild, HWND hWndNewParent);
// Returns the owner's thread id (the process id here) and stores the process id.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// TRUE when the message being handled was sent from another process and no reply was given yet:
// the sender's call returns now with lResult, while the handler goes on.
BOOL ReplyMessage(LRESULT lResult);
// TRUE while handling a message sent from another process.
BOOL InSendMessage();
// The same number for the same name (without regard to case) in every process: 0xC000..0xFFFF.
UINT RegisterWindowMessageA(LPCSTR lpString);
BOOL DestroyWindow(HWND hWnd);
// One window of the machine folder at a time has its drawing locked: FALSE while another live window
// holds the lock (or hWndLock is not a window); NULL releases it.
BOOL LockWindowUpdate(HWND hWndLock);

namespace vyk::windows {

// From now on (until called with false) the windows this process makes are private: no other
// process finds, reads or messages them, and no call on them touches the machine's table, whose
// every write takes file locks. For a process nobody looks at, such as an unattended start. Its
// calls on other processes' windows, and FindWindowA and EnumWindows (which see both kinds), still
// read the table. A private window's foreground and drawing lock hold within this process only.
void KeepWindowsPrivate(bool keep = true);
bool WindowsKeptPrivate();

// Whether SetWindowPos last made the window topmost; false for a window this process did not make.
bool IsTopmost(HWND hWnd);

// Where a new handle lives: as the process chose (KeepWindowsPrivate), in the machine's table
// always, for a window other processes look for, or in this process always, for the window of a
// program that lives in this process (a stand-in application, which activates in its caller's
// process: another process would find a window whose program it can never reach).
enum class Sharing { AsProcess, Machine, Process };
// A new handle owned by this process, made visible or not in the same write; shown state
// SW_SHOWNORMAL. NULL on failure (the store cannot be used).
HWND CreateHandle(std::string_view className, std::string_view title, HWND parent = nullptr, bool visible = false,
                  Sharing sharing = Sharing::AsProcess);
// Drops the handle and its children; also drops any message handler registered for them.
void DestroyHandle(HWND hWnd);
bool SetTitle(HWND hWnd, std::string_view title);
bool SetClassName(HWND hWnd, std::string_view className);
bool SetVisible(HWND hWnd, bool visible);
bool SetParent(HWND hWnd, HWND parent);
// The show state: SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED (set by ShowWindow); 0 when
// the handle is not a window.
int ShowState(HWND hWnd);

// Messages sent to a window of this process run here, on the sender's thread.
using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
void SetMessageHandler(HWND hWnd, MessageHandler handler);

// Marks a window of this process as one that answers messages sent from other processes; its
// owner must then call ServeSentMessages often (a modal dialog from its timer, a program from
// its loop), since every sender waits for it. False when the window is not this process's.
bool AnswerSentMessages(HWND hWnd, bool answer = true);
// Runs the handlers of the messages other processes sent to this process's windows, oldest first,
// and replies with each handler's result (0 for a window without a handler) unless it replied
// early. Returns how many were served.
int ServeSentMessages();
// The process that sent the message being handled on this thread (this process for a send within
// it), 0 outside a handler. Windows does not say who sent a message; this platform does, so that a
// receiver can refuse a message from a process it does not talk to.
std::uint32_t SendingProcessId();

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Takes (removes) the queued messages for the windows of this process, oldest first.
std::vector<PostedMessage> TakeMessages();

// The window whose drawing is locked (NULL when none), for tests.
HWND LockedWindow();

// The handle as the 32-bit number stored in settings, and back.
std::uint32_t HandleToNumber(HWND hWnd);
HWND NumberToHandle(std::uint32_t n);

} // namespace vyk::windows
