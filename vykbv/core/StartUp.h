// Start-up of VykBv: the command line read into the start flags, run list and start switches, the
// cancel server's registration kept current, and the main window's handle stored for other copies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vykbv/core/Globals.h"
#include "vykbv/core/MainWindowHost.h"

namespace vykbv {

// The program's exit statuses: what a scheduler or a script that starts it can tell apart.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitStartFailed = 1,          // the program could not start, or ended on an untrapped error
    kExitReportFailed = 2,         // a report of an unattended start failed
    kExitBadCommandLine = 3,       // an unattended start whose switches cannot be read
    kExitSettingsStoreDamaged = 4, // the registry store cannot be read
};

// A start without a person choosing the reports: a run list, a separate-process or a scheduled start.
bool IsUnattendedStart(const Globals& g);
// A separate-process start ("SEPMEM"): unattended, but started from a person's window.
bool IsSeparateProcessStart(const Globals& g);

// Why a separate-process or scheduled start cannot run (message 41121 with the command line): a
// command too short to carry its switches, one without the node to run (and, scheduled, without
// its job's variable set), or one that also names a favourites file to import, which needs a
// person. Empty when it can, and for every other start.
std::string StartSwitchesError(const Globals& g);

// True when the registry calls fail because the settings store is damaged (ERROR_BADDB).
bool SettingsStoreDamaged();

// Ends a start that cannot run, before anything is changed: a machine folder that cannot be made
// (message 41124, kExitStartFailed), a damaged settings store (message 41122 naming its file,
// kExitSettingsStoreDamaged), one that cannot be written or grown (message 41125 naming it and the
// reason, kExitSettingsStoreDamaged), a run-list file that is missing, unreadable or empty (message
// 41121 naming it and the reason, kExitBadCommandLine), a favourites file to import that is not
// there (message 1209 naming it, exit status 5) or StartSwitchesError (kExitBadCommandLine).
// The message goes to a critical box (none in a scheduled run) and always to the error log; then
// forms::ProgramEnd is thrown. Returns when the start can go on.
void EndStartThatCannotRun(Globals& g);

// The exit status of a start that ended with `exitCode`: an unattended start that ended well but
// listed failed reports (g.FailedReports) gives kExitReportFailed, after one error-log entry that
// names them, written whatever the log option says; a start whose favourites file was not imported
// (the import left its failure in FailedReports) gives exit status 5; a start that ended well after
// a call found the settings store damaged gives message 41122 and kExitSettingsStoreDamaged; any
// other end keeps its code.
int EndOfStartStatus(Globals& g, int exitCode);

// Reads g.CommandLine into the start flags, RunList and StartSwitches (steps 1 to 6 of Main); no
// registry, window or product is touched, so it can run before anything else exists. A command
// that begins with "SEPMEM" or "SCH" but is too short to carry switches still sets the flags of its
// start (with no switches), so that the start ends on its check instead of waiting for a person.
void ParseCommandLine(Globals& g);

// The program entry: parses the command line, ends a start that cannot run
// (EndStartThatCannotRun), repairs the cancel server's registration and loads the main window,
// which it hands to the caller (main runs the message loop while it is loaded). A start that ends
// here or during the load throws forms::ProgramEnd. The window comes from `makeMainWindow`, the
// main window's own maker, so that this room never names the window.
using MainWindowMaker = std::unique_ptr<MainWindowHost> (*)(Globals& g);
std::unique_ptr<MainWindowHost> Main(Globals& g, MainWindowMaker makeMainWindow);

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
