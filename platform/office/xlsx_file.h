// Workbook files: the model written as an Office Open XML workbook, and workbooks read back.
//
// Stateless; safe across threads for different books. Writing goes to a temporary name in the
// target's folder and is renamed over the target only when the whole file was written, so a
// failed save leaves any earlier file as it was. Reading takes Open XML workbooks and
// OpenDocument spreadsheets; formulas are computed on reading. A book without merged areas is
// written a row at a time (texts inline), so a large sheet is not held a second time. Deliberate
// differences from the spreadsheet program: 3-D chart types are written as their flat forms; a
// name ending in ".xls" gets the same Open XML content (no binary format is written); of a file
// read, what the model does not hold is not written back: comments, hyperlinks, pictures,
// conditional formats, data validation and sheet-level names.
#pragma once

#include <memory>
#include <string>

#include "platform/office/workbook_model.h"

namespace vyk::office {

// Raises ModelError 1004 with the spreadsheet's text when the file cannot be written (read-only
// file or folder, missing folder, disk full).
void SaveWorkbookFile(Book& book, const std::string& path);

// A file that is not to be changed: one this process may not write, or one without any write
// permission bit (the read-only attribute of a Windows file, honoured by every user alike).
bool IsReadOnlyFile(const std::string& path);

// Raises ModelError 1004 when the file is missing or not a workbook of a known format.
std::unique_ptr<Book> LoadWorkbookFile(const std::string& path);

// The palette colour (0xRRGGBB) of a colour index 1..56, -1 for none.
long PaletteColor(int colorIndex);

} // namespace vyk::office
