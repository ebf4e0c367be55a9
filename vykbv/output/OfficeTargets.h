// The hand-over of a run's result to the unattended export runner for the Excel, Sprelli and
// Access targets: the export command line composed from the report's settings, the serialisation
// of exports per application, the hand-over semaphore kept across a stack, and the reader of the
// report's stored export switches.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

struct ReportDialogView;

// The value of one switch of a stored switch string: the trimmed text after "/" and the letter
// (compared with the upper-cased character after each "/") up to the next "/". Empty when the
// string is empty, when it does not begin with the application's head ("/+1" Excel, "/+0" Access,
// "/+2" Sprelli; any other application word tests no head) or when the switch is missing.
std::string GetSwitchValue(const std::string& sCreatedCommandLine, const std::string& sTargetApp,
                           const std::string& sSwitchLetter);

// What the composition reads of the report's settings.
struct ExportSettings {
    std::string sCreatedCommandLine; // the stored switches of the target options dialog
    bool bTempFile = false;          // OptFile(0)
    bool bSpecificFile = false;      // OptFile(1)
    std::string sSpecificFile;       // txtFileLocation(0)
    std::string sTemplateFile;       // txtFileLocation(1)
    bool bViewTicked = false;        // ChkViewFile
    bool bHeadingsTicked = false;    // chkColumnHeaders
    bool bTemplateTicked = false;    // chkTemplate
    bool bOverWriteTicked = false;   // chkOverWrite
    std::string iAppStr;             // the favourite's date-time ending layout
    std::string sCharting;           // the favourite's chart options text, empty when none
    bool bChartingMisfit = false;    // a stored column of the options lies beyond the result's
    bool bUnattended = false;
};

// The composed line and what it decided. `Refused` names a value that cannot travel in the
// "/"-separated line (a name holding "/", or stored switches with keys the dialog never writes).
struct ComposedExport {
    std::string CommandLine;
    std::string OutFile;   // the target file the runner writes
    std::string Name;      // the sheet or table name, after its ending and its cut
    std::string Refused;
};

// Composes the export command line (everything but the hand-over semaphore handle, which the
// caller passes in `semaphoreHandle`, and nothing for other extensions). Paths are written with
// "\" separators, because the runner cuts its line at every "/". `sTarget` is the target name the
// caller prepared; `productName` the default sheet or table name.
ComposedExport ComposeExportCommandLine(const ExportSettings& settings, const std::string& sExt,
                                        const std::string& sDataFile, long iColumns, long lRows, bool bView,
                                        const std::string& sTextColumns, bool bFormattedReport,
                                        const std::string& sTarget, const std::string& productName,
                                        std::uint32_t semaphoreHandle);

// The report's settings as the properties dialog holds them, with the favourite's ending layout and
// chart options text (dropped when a stored column lies beyond the result's `columns`).
ExportSettings ReadExportSettings(Globals& g, ReportDialogView& dialog, long columns);

// The outputs handed to an application through the export runner: a workbook (".xls"), a Sprelli
// document (".spr") or a database (".mdb").
bool IsOfficeTargetExtension(const std::string& ext);

// Hands the data file to the export runner "VykSIexe.VykExeRun" ("ZuvSIexe.VykExeRun" in the second
// brand) and waits for it. A run cancelled before resets every server object and answers false
// silently. When the runner cannot be created: message 41013 (suppressible), false. A refused value
// (message 41200), a failed wait for the application's mutex or a failing runner (its text, or
// message 1217) report and answer false. On success `location` is the target file.
bool ExportToOfficeTarget(Globals& g, ReportDialogView& dialog, const vyk::com::Object& product,
                          const std::string& outputExtension, const std::string& dataFile, long columns, long rows,
                          bool showFile, std::string& location, bool suppress, const std::string& textColumns,
                          bool formattedReport, const std::string& outputFile);

// Creates an empty Access database at the path through "Access.application"; on a failure
// message 30130 with the error's number, source and description, and false.
bool CreateAccessDatabase(Globals& g, const std::string& path);

} // namespace vykbv
