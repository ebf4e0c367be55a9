// The helpers the program's windows share: the hourglass pointer (which does nothing in unattended
// and scheduled runs), the look-ups of the output application table, the cancel server object and
// its window, the operating-system test, the standard appearance of a window, tab captions, the
// variables grids, list-view column widths kept in the registry and the progress bar.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace forms {
class Control;
class FlexGrid;
class Form;
class ListView;
class Node;
class ProgressBar;
class TabbedDialog;
} // namespace forms

namespace vykbv {

// Set the screen's mouse pointer to the hourglass or the default (g.bHourglass follows it); both
// leave the pointer alone in unattended and scheduled runs, where nobody watches it.
void HourglassOn(Globals& g);
void HourglassOff(Globals& g);

// Tells the user that the command with this caption belongs to a part of the program not built
// yet (an information box naming the command without its access-key marks).
void ShowCommandNotAvailable(Globals& g, const std::string& caption);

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
// A set-up call that fails is skipped, unless the object needed a new registration first: then
// nothing is returned.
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

// The system text ("Windows NT ", "Windows 95 " or "Windows 32s ") and flag, asked of the system
// once and kept in g; the flag keeps the caller's value unless the system sets it. False (nothing
// kept) when the system refuses.
bool GetOSVersion(Globals& g, std::string& systemText, bool& systemFlag);

// True in the built program; window subclassing is installed only then.
bool IsCompiledBuild();

// Icon resource 103, key preview on, and the system font on the window and its controls; every
// failure is ignored.
void InitFormAppearance(Globals& g, forms::Form& window);

// Tabs 1 to 4 of "SSTAB1" take strings 50000 to 50003, tabs 0 to 8 of any other strings 50010 to
// 50018; a failure ends it quietly.
void SetTabCaptions(forms::TabbedDialog& tabs);

// Titles and widths of a variables grid by the requested number of columns (5: report name,
// variable name and value, hide; 4: the last three; else name and value). A request of 5 on a grid
// without 5 columns becomes 4. A negative row count cuts the grid to its title row.
void SetUpVariableGrid(Globals& g, std::int16_t rowCount, forms::FlexGrid& grid, std::int16_t& columns);

// While the main window reads right to left, an Arial control takes the font "Rod" in size 10.
void ApplyRightToLeftFont(Globals& g, forms::Control& control);

// Whether the control (the window's active control when null) is named "cmdHelp" or "cmd".
bool IsHelpOrCommandButton(forms::Control* control, forms::Form* window);

// The list view's column widths and its window's size under Columns\<window name>, and back (the
// report properties dialog keeps its own size).
void SaveColumnWidths(Globals& g, const std::string& windowName, forms::ListView& list);
void RestoreColumnWidths(Globals& g, const std::string& windowName, forms::ListView& list);

// Sets the bar to a non-zero value below its maximum, or with 0 adds one while below it; then
// repaints the window.
void StepProgressBar(forms::ProgressBar& bar, forms::Form& window, long value);

// Whether the catalogue owner folder the node belongs to is the one whose text is one blank.
bool IsBlankOwnerFolder(const forms::Node* node);

// Whether the window belongs to a running copy of this program: a live form window whose process
// runs the same program file as this one.
bool IsRunningCopyWindow(HWND window);

} // namespace vykbv
