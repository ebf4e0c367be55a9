// Opening a favourite's report note in the text window, and two window helpers: whether a window
// shows a scroll bar, and whether Shift is held down.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"

namespace forms {
class Form;
}

namespace vykbv {

// Opens the note of the main window's selected node: from the main window a modeless window kept
// in g.ReportNoteWindows (the favourite's open note window gets the focus instead), from any other
// window a new modal one owned by it.
void ShowReportNote(Globals& g, forms::Form& callingWindow);

// Whether the window's horizontal (bar 0) or vertical (bar 1) scroll bar is in use by its scroll
// information; with wantWidth, width takes the system's scroll-bar width in twips either way.
bool HasScrollBar(std::int16_t bar, HWND window, bool wantWidth, std::int32_t& width);

// True while the Shift key is down.
bool IsShiftDown();

} // namespace vykbv
