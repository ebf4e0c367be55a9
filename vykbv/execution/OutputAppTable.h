// The output application table (display text, type word and file extension of every output
// target) and the small services of the report execution built on it: the file-dialog texts of an
// application and the run time as text.
#pragma once

#include <string>

#include "platform/forms/ComboBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Fills g.OutputAppTable once: rows 0..7 from strings 30..37 with the type words Browser, NotePad,
// Word, Pennet, Excel, Sprelli, Access, Printer; rows 8..11 Proc, VykForm, NSQuery, Stack. Rows past
// `lastRow` are left out. A table already built is kept.
void BuildOutputAppTable(Globals& g, int lastRow = 11);

// The file-dialog filter, title and extension (with its dot) of the application whose display text
// is given; mode 3 asks for the template title of the spreadsheet and Access targets. For any other
// application the three results are left as they were.
void GetExtensionOfApp(Globals& g, std::string& filter, std::string& title, std::string& extension,
                       const std::string& displayText, int mode);

// Fills the combo with a list and selects an entry. "aOutputOptions": the output applications
// (rows 0..7, or all twelve with allRows); an empty selection becomes the text viewer's display
// text (the caller sees it), "NSQuery" without allRows and a text in no row select the text viewer.
// Any other list: the ending list (an empty first entry for "FurtherDataOptions", else message
// 7600, then the eight stamps); the selection is the index to select, nothing when it is none.
void FillOutputCombo(Globals& g, std::string& selection, forms::ComboBox& combo, const std::string& listName,
                     bool allRows);

// Makes sure an Excel, Sprelli or Access target exists before its options are set: true when the
// file exists or the extension needs none; false, with `path` emptied, when it could not be made.
bool CreateEmptyTargetFile(Globals& g, const std::string& extension, std::string& path);

// Up to 60 seconds the bare number; above, minutes, ":" and two-digit seconds.
std::string FormatRunSeconds(long seconds);

} // namespace vykbv
