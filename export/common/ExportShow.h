// Showing an export's result on the desktop, for the Excel and Sprelli export components.
#pragma once

#include <string>

namespace vykexport {

// Hands the workbook file to the shell's opener, as the desktop shows a document: the spreadsheet
// stand-ins draw no cells, so the person sees the result where their spreadsheet program shows
// it. Minimised asks for it minimised and not activated. Where no desktop or opener is there to
// take it, nothing opens; like the show step it belongs to, this reports nothing.
void OpenOnTheDesktop(const std::string& path, bool minimised);

// Where a copy of a workbook with unsaved changes is written to be shown: a file of its own in
// the machine's temporary folder, with the workbook's extension; empty when none can be made.
std::string ShownCopyPath(const std::string& workbookName);

} // namespace vykexport
