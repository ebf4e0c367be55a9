// The steps of an Excel export: the hand-over, the workbook and sheet preparation, the import of
// the result file, saving and showing. Each returns the empty text on success, else the whole
// failure text; all work on the component's one application reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace vykexcel {

// The component's state, one for the process: shared by every export object.
struct ExcelModule {
    vyk::com::Object app;
    bool cancel = false;
    bool workbookWasOpen = false;
    // The workbook this run opened or created: the only one a clean-up may close.
    vyk::com::Object ownBook;
};
ExcelModule& Module();

// The component's texts by number.
std::string ExcelText(int number);

std::string CheckExportArguments(const std::string& workbook, const std::string& results, const std::string& sheet,
                                 const std::string& range);
std::string AttachOrStartExcel(std::int32_t& semaphoreHandle);
bool ReleaseHandOverSemaphore(std::int32_t handle, bool closing);
// "Failed" when the workbook cannot be opened and a new one is to be made.
std::string OpenExcelWorkbook(const std::string& path, bool saveFile);
std::string NewExcelWorkbook(const std::string& path);
std::string SelectOrAddExcelSheet(const std::string& sheet);
// The worksheets of the active workbook by name, in tab order.
std::vector<std::string> ActiveWorkbookSheetNames();
// Deletes those of the named worksheets of the active workbook that nothing was written to, but
// `keep`: a workbook this run made holds only the sheets its export filled.
void DropUntouchedSheets(const std::vector<std::string>& names, const std::string& keep);
// A sheet of the report's name that the workbook already had (a rerun into a workbook the report
// does not replace) is written afresh: it is replaced by an empty sheet of its name at its place,
// so that no row, total, outline or chart of the run before stays among the new ones. Text 153
// when that fails.
std::string EmptyReusedExcelSheet(const std::string& sheet);
std::string SelectExcelImportRange(const std::string& sheet, const std::string& range);

struct ImportRequest {
    std::string queryResults, importRange, sheet, columnsWithText, charting;
    bool includeHeadings = true, report = false;
    std::int16_t columnCount = 0; // written back when 0
};
std::string ImportResultsIntoExcel(ImportRequest& request);

std::string SaveWorkbook(const std::string& workbook, const std::string& templatePath);
void ShowExcel(bool minimise);
// The text after the last backslash (trimmed) and the folder up to it; both unchanged when none.
void SplitPath(const std::string& path, std::string& fileName, std::string& folder);

// The formatting that the chart options text selects; false with the text set when it failed.
bool FormatExcelResult(const std::string& charting, const std::string& address, const std::string& sheet, long rows,
                       long columns, std::string& error);

} // namespace vykexcel
