// The window menu (the system menu) of a top-level window: GetSystemMenu and RemoveMenu.
//
// Stands in for user32's system menu, as far as a program takes commands off it. State: this
// process, one menu per window handle, made on first use with the standard commands; one thread
// (the user-interface thread). Deliberate difference: a menu changed by one process is not seen
// by another; the window system shows it through the window manager, whose window menu offers
// what the window's own process leaves on it (vyk::windows::SystemMenuOffers).
#pragma once

#include "platform/win32/types.h"

#include <vector>

struct HMENU__;
using HMENU = HMENU__*;

#ifndef MF_BYCOMMAND
#define MF_BYCOMMAND 0x0000u
#endif
#ifndef MF_BYPOSITION
#define MF_BYPOSITION 0x0400u
#endif
#define MF_SEPARATOR 0x0800u

#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

// The window's menu (Restore, Move, Size, Minimize, Maximize, a separator, Close); bRevert TRUE
// puts the standard menu back and returns null. Null with ERROR_INVALID_WINDOW_HANDLE when hWnd
// is not a window.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// Takes an item off: uPosition counts from 0 with MF_BYPOSITION, else it is the command id.
// FALSE with ERROR_INVALID_MENU_HANDLE or ERROR_MENU_ITEM_NOT_FOUND, the menu unchanged.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// The number of items, -1 with ERROR_INVALID_MENU_HANDLE.
int GetMenuItemCount(HMENU hMenu);
// The command id at a position: 0 for a separator, (UINT)-1 when there is none.
UINT GetMenuItemID(HMENU hMenu, int nPos);

namespace vyk::windows {
// Whether the window's menu still offers the command: a window whose menu this process never
// touched offers every standard one.
bool SystemMenuOffers(HWND hWnd, UINT command);
// The window is gone: its menu goes with it (its number may name another window later).
void ForgetSystemMenu(HWND hWnd);
} // namespace vyk::windows
