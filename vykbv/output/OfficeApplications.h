// The routines that drive Excel, Sprelli and Access directly through automation, apart from the
// export runner: attaching to or starting the spreadsheet application and finding its window,
// selecting or adding a sheet, the empty target files, and letting the application go.
//
// The application and the workbook or document this program opened or added live in Globals
// (oExcelApp, oSprelliDoc, oOwnWorkbook, bExcelStarted, bSprelliStarted, bWorkbookWasOpen). Release
// closes only that workbook or document, never whatever happens to be active: the user may have
// switched the application to a workbook of their own in the meantime.
#pragma once

#include <cstdint>
#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// Finds a top-level window of the class and sends it message 1042; its handle, or 0.
std::int32_t FindSpreadsheetWindow(const std::string& className);

// Attaches to a running Excel, else starts one (bExcelStarted). When neither works: message 30155
// in a critical box with help context 30155, false. `lExcelhwnd` receives the main window.
bool GetExcelApplication(Globals& g, std::int32_t& lExcelhwnd);
// Attaches to a running Sprelli, else creates one (bStarted only when no main window was found
// first). When neither works: message 30156 through ShowErrorMessage with help context 30156, false.
bool GetSprelliApplication(Globals& g, bool& bStarted, std::int32_t& lExcelhwnd);

// Selects the worksheet of that name (compared without regard to case) in the active workbook, or
// adds one and names it. A refused name shows 30130 and removes the added sheet; false.
bool SelectExcelSheet(Globals& g, const std::string& name);
bool SelectSprelliSheet(Globals& g, const std::string& name);

// Brings the window (the Sprelli main window when 0) to the foreground, maximised.
void ShowApplicationWindow(std::int32_t hWnd);

// The column letters of a 0-based column number: "A".."Z", "AA".."ZZ", "AAA"...
std::string ColumnLetters(int n);

// Empty target files. The application is let go afterwards; a workbook or document that could not
// be added leaves the user's own untouched.
bool CreateExcelWorkbook(Globals& g, const std::string& path);
bool CreateSprelliDocument(Globals& g, const std::string& path);

// Lets the spreadsheet application go: the workbook or document this program opened or added is
// closed unsaved unless it was open before; an application started here is quit.
void ReleaseExcel(Globals& g, const std::string& workbookName);
void ReleaseSprelli(Globals& g, bool& released);

} // namespace vykbv
