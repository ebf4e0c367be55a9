// Opening a favourite's report note in the text window, and whether Shift is held down.
#pragma once

#include "vykbv/core/Globals.h"

namespace forms {
class Form;
}

namespace vykbv {

// Opens the note of the main window's selected node: from the main window a modeless window kept
// in g.ReportNoteWindows (the favourite's open note window gets the focus instead), from any other
// window a new modal one owned by it.
void ShowReportNote(Globals& g, forms::Form& callingWindow);

// True while the Shift key is down.
bool IsShiftDown();

} // namespace vykbv
