// kvbytstr's system helpers: bidirectional-text support, the default dialog font, the clipboard.
//
// Stands in for the maker's helpers over the system. IsBIDIWindows is true on this machine (its
// ANSI code page is Hebrew) unless a test sets otherwise; the font is the form runtime's default;
// the clipboard is the form runtime's (this process's own). User-interface thread only.
#pragma once

#include "platform/forms/Control.h"
#include "platform/win32/types.h"

// Whether the system supports bidirectional text.
bool IsBIDIWindows();
// The default dialog font (the second argument is reserved; callers pass 0).
void GetDefaultGUIFont(forms::StdFont* pFont, int nReserved);
// Puts nLength UTF-16 units of lpszText (-1: up to the terminator) on the clipboard as text
// (format 1); FALSE for a null text or a format other than 1.
BOOL CopyStringToClipboard(HWND hWnd, int nFormat, LPCWSTR lpszText, int nLength);

namespace vyk::kvbytstr {
// For tests: what IsBIDIWindows reports from now on (the default is restored by ResetBidiSystem).
void SetBidiSystem(bool bSupported);
void ResetBidiSystem();
} // namespace vyk::kvbytstr
