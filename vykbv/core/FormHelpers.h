// The form helpers the program core uses now: the hourglass pointer (which does nothing in
// unattended and scheduled runs), the look-ups of the output application table, and the creation
// of the cancel server object.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Set the screen's mouse pointer to the hourglass or the default (g.bHourglass follows it); both
// leave the pointer alone in unattended and scheduled runs, where nobody watches it.
void HourglassOn(Globals& g);
void HourglassOff(Globals& g);

// With lookUp: the type word of the OutputAppTable row whose display text equals the text, both
// without surrounding blanks, or the empty text. Without: the text itself, or "NotePad" when blank.
std::string GetOutputApplication(Globals& g, const std::string& text, bool lookUp);
// The display text of the first row with that type word; string 31 when none or it is empty.
std::string GetOutputApplicationText(Globals& g, const std::string& typeWord);

// The command that registers this copy's cancel server program: its path in quotes (the program
// folder may hold blanks) followed by "/regserver".
std::string CancelServerRegisterCommandLine(const Globals& g);

// Creates the cancel server object; when that fails, runs the program's registration once and
// tries again. Nothing (an empty object) when it still cannot be created.
vyk::com::Object CreateCancelServer(Globals& g);

// The same, set up for use: unattended mode in unattended starts other than shortcut runs, the
// owner window, the system flag, the button caption (string 41010), the title " ", Initialise.
vyk::com::Object CreateCancelServer(Globals& g, HWND ownerWindow);

// Makes the child window a child of the parent and remembers the parent as the cancel window's
// owner.
void SetParentWindow(Globals& g, HWND child, HWND parent);

// Shows or hides the main window's cancel window (g.Mm) with ShowCancel's first six arguments and
// zeros for the rest; a non-zero owner becomes the cancel window's owner. When the program had the
// foreground, the owner is brought forward again (not in unattended runs). Errors are ignored.
void SetCancelWindow(Globals& g, bool show, const std::string& text, long number, bool flag1, bool flag2,
                     long number2, HWND owner);

// Whether the foreground window is that window or the main window's cancel window.
bool IsOwnWindowForeground(Globals& g, HWND window);

// Whether the main window's cancel window is showing; false without one or when it fails.
bool CancelWindowShowing(Globals& g);

// The main window's cancel window handle, or null.
HWND CancelWindowHandle(Globals& g);

} // namespace vykbv
