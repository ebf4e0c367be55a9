// The hand-over of a run's result to the Office targets (the unattended export runner for Excel,
// Sprelli and Access, and the Word conversion) and the empty target files. The runner's hand-over,
// the converter and the attachment to a running spreadsheet are not part of this build yet: they
// report that their component cannot be had and answer false.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// Hands the data file to the export runner. A run cancelled before it resets every server object
// and answers false silently; otherwise, as the runner cannot be created, message 41013 is
// reported (suppressible) and the answer is false. `location` is left as it was.
bool ExportToOfficeTarget(Globals& g, frmTabProp& dialog, const vyk::com::Object& product,
                          const std::string& outputExtension, const std::string& dataFile, long columns, long rows,
                          bool showFile, std::string& location, bool suppress, const std::string& textColumns,
                          bool formattedReport, const std::string& outputFile);

// Converts the text data file into a Word document. As the converter cannot be had, message 30131
// with message 30162 is reported (suppressible) and the answer is false, `location` unchanged.
bool SaveAsWordDocument(Globals& g, frmTabProp& dialog, const std::string& dataFile, bool showFile,
                        std::string& location, bool suppress);

// Creates an empty Access database at the path through "Access.application"; on a failure
// message 30130 with the error's number, source and description, and false.
bool CreateAccessDatabase(Globals& g, const std::string& path);

// An empty Excel workbook or Sprelli document needs the running or started application, which
// this build cannot attach to: message 30155 or 30156 (the application was not found), false.
bool CreateExcelWorkbook(Globals& g, const std::string& path);
bool CreateSprelliDocument(Globals& g, const std::string& path);

} // namespace vykbv
