// Finding a running copy of the query product's desktop program by its main window class and
// bringing it forward, and bringing any window of this program to the front.
#pragma once

#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Brings every visible top-level window of g.ProductWindowClass forward, restored, and sets
// bDoNotLaunchVyk (the main window's flag) when it found one.
void ActivateRunningProduct(Globals& g, bool& bDoNotLaunchVyk);

// What the enumeration does with one window; lParam carries the enumeration's state. Always 1.
BOOL ProductWindowEnumProc(HWND hwnd, LPARAM lParam);

// Foreground, then shown with the show state (SW_RESTORE when 0); nothing during a scheduled run.
void BringWindowToFront(Globals& g, HWND hwnd, int showState = 0);

} // namespace vykbv
