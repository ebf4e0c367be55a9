// The output application table (display text, type word and file extension of every output
// target) and the small services of the report execution built on it: the file-dialog texts of an
// application and the run time as text.
#pragma once

#include <string>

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

// Up to 60 seconds the bare number; above, minutes, ":" and two-digit seconds.
std::string FormatRunSeconds(long seconds);

} // namespace vykbv
