// The Excel add-in's command VykWin: it obtains a query result from the desktop program through
// the connection dialog, lets the person choose where it goes in Excel's own dialog, and writes
// it into the cells.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace kvexcel {

// The command; 1 when it ran through (or was cancelled), 0 after an error or without Excel's window.
int RunRetrieval();

// Shows a message of the resources with its help reference (the error display).
void ShowError(UINT id);

// The drawing of cells from the transfer file (exposed for the data placement's tests).
struct CellTarget {
    DWORD sheetId = 0;
    WORD firstRow = 0, lastRow = 0; // from 0
    BYTE firstCol = 0, lastCol = 0;
};
// Writes the file's data into the target (a single cell grows to what the data needs, and the
// target is then that area) and
// deletes the file; the first error's id, 0 for none.
UINT WriteCells(const std::string& path, CellTarget& target, bool headings, bool rowNumbers, int excelVersion);

} // namespace kvexcel
