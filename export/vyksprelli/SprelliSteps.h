// The steps of a Sprelli export: the hand-over, the document and sheet preparation, the import of
// the result file, its report layout, saving and showing. Each returns the empty text on success,
// else the whole failure text; all work on the component's one Sprelli object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace vyksprelli {

struct SprelliModule {
    vyk::com::Object workbook; // "Sprelli.Workbook"; the application is its "application"
    bool cancel = false, documentWasOpen = false, started = false;
    // Whether this run saved the document, so that its file shows what the run made.
    bool saved = false;
    vyk::com::Object importRange;
    // The document this run opened or created: the only one a clean-up may close.
    vyk::com::Object ownDocument;
};
SprelliModule& Module();

std::string SprelliText(int number);

std::string CheckExportArguments(const std::string& document, const std::string& results, const std::string& sheet,
                                 const std::string& range);
std::string AttachOrStartSprelli(bool doNotUseWmUser, std::int32_t& semaphoreHandle);
bool ReleaseHandOverSemaphore(std::int32_t handle, bool closing);
std::string OpenSprelliDocument(const std::string& path, bool saveFile);
std::string NewSprelliDocument(const std::string& path);
std::string SelectOrAddSprelliSheet(const std::string& sheet);
// The sheets of the active document by name, in order.
std::vector<std::string> ActiveDocumentSheetNames();
// Deletes those of the named sheets of the active document that nothing was written to, but
// `keep`: a document this run made holds only the sheets its export filled.
void DropUntouchedSheets(const std::vector<std::string>& names, const std::string& keep);
std::string FindSprelliImportRange(const std::string& sheet, const std::string& range);

struct ImportRequest {
    std::string queryResults, sheet, charting;
    bool includeHeadings = true, report = false;
    std::int16_t columnDelimiter = 0, columnCount = 0;
    std::int32_t rowCount = 0;
};
std::string ImportResultsIntoSprelli(const ImportRequest& request);

std::string SaveDocument(const std::string& document, const std::string& templatePath);
void ShowSprelli(bool minimise);

bool FormatSprelliResult(const std::string& charting, const std::string& sheet, long rows, long columns, std::string& error);

} // namespace vyksprelli
