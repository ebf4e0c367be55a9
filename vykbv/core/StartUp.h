// Start-up of VykBv: the command line read into the start flags, run list and start switches, the
// cancel server's registration kept current, and the main window's handle stored for other copies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vykbv/core/Globals.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {

// Reads g.CommandLine into the start flags, RunList and StartSwitches (steps 1 to 6 of Main); no
// registry, window or product is touched, so it can run before anything else exists.
void ParseCommandLine(Globals& g);

// The program entry: parses the command line, repairs the cancel server's registration and loads
// the main window, which it hands to the caller (main runs the message loop while it is loaded).
// A start that ends during the load throws forms::ProgramEnd.
std::unique_ptr<FrmSelectQry> Main(Globals& g);

// Splits `text` (the process command line when empty) at "/" into parts 1..n of `parts`, at most
// `maxParts` of them; entry 0 stays empty, runs of "/" make no empty parts, blanks stay.
void SplitCommandSwitches(Globals& g, std::vector<std::string>& parts, int maxParts = 10,
                          const std::string& text = std::string());

// Fills g.RunList from the non-empty lines of the file; any read error ends the reading silently.
void ReadRunListFile(Globals& g, const std::string& path);

// Stores the window handle as the "Hwnd" value under UserInfo, except in unattended, shortcut and
// run-list starts.
void SaveMainWindowHandle(Globals& g, long hWnd);

// The cancel server program this copy registers: the program folder, the brand's prefix and
// "bvcan.exe" (the copy in the program's own folder; an existing file whose name matches without
// regard to case, with or without ".exe", gives its own spelling).
std::string CancelServerProgramPath(const Globals& g);

// Removes the cancel server's class registration when it names another program than this copy's.
void RepairCancelServerRegistration(Globals& g);

} // namespace vykbv
