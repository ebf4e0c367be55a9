// Sprelli's documents over the shared workbook model: its range addresses ("A:B3..A:D7", 0-based
// rows and columns in its object model, 1-based row numbers in address text), its "@" formulas
// (kept verbatim in the cells, computed through the model's formula engine), and its files, saved
// as OpenDocument spreadsheets under the document's name (".spr") with the formulas translated,
// and read back.
//
// Stateless apart from the Book given; one thread at a time per Book. Saving goes through a
// temporary beside the target that replaces it only once complete. Errors raise ModelError with
// Sprelli's number and text (numbers from 9000, the stand-in's own). Deliberate differences from
// the spreadsheet product: a chart is written as an embedded OpenDocument chart of its type,
// title, legend and ranges (its fonts, colours and line widths stay in the open document only) and
// is not read back; formulas that
// reference another sheet keep the value last computed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/office/workbook_model.h"

namespace vyk::office::sprelli {

inline constexpr long kBadAddress = 9001;
inline constexpr long kBadSheet = 9002;
inline constexpr long kCannotOpen = 9003;
inline constexpr long kCannotSave = 9004;
inline constexpr long kReadOnly = 9005;
inline constexpr long kNoDocument = 9006;
inline constexpr long kBadArgument = 9007;

// Sheet names are at most 15 characters; a longer name is cut when it is set.
inline constexpr size_t kMaxSheetName = 15;

struct Address {
    std::shared_ptr<Sheet> sheet;
    Area area;  // 1-based, as the model counts
};

// Parses "B3", "A:B3", "A:B3..D7", "A:B3..A:D7" or "B3..D7" on the book; a part without a sheet
// is on `current`. Raises kBadAddress for text that does not parse, a sheet that does not exist,
// or corners on two sheets.
Address ParseAddress(const Book& book, const std::shared_ptr<Sheet>& current, std::string_view text);
// "A:B3" for one cell, "A:B3..D7" otherwise.
std::string AddressName(const Sheet& sheet, const Area& area);

// "@SUM(B3..D3)" as the model's formula "SUM(B3:D3)", and as OpenDocument's "of:=SUM([.B3:.D3])".
std::string ToModelFormula(std::string_view sprelli);
std::string ToOdfFormula(std::string_view sprelli);
// As ToModelFormula, for a formula that stands on the sheet named `home`: its references to that
// sheet lose their sheet part, so the model computes them.
std::string ModelFormulaOn(std::string_view sprelli, const std::string& home);
// Sprelli's totals as the numbered subtotal both formula engines know: "@SUBTOTAL(C6..C2)" sums
// ("@SUBTOTAL(9,C6..C2)"), "@SUBTOTAL(@COUNT(r))" counts (3), and "@GRANDTOTAL(r)" totals the
// detail rows of its range as the subtotals there do (the subtotal rows themselves left out). The
// sheet is the one the formula stands on; other formulas come back as they are.
std::string CanonicalTotals(std::string_view sprelli, const Sheet* sheet);
// The model's "SUM(B3:D3)" (as read from a file) as "@SUM(B3..D3)".
std::string FromModelFormula(std::string_view model);

// The formula with its references to rows of `sheet` at or below row moved by delta rows.
std::string ShiftSprelliRows(std::string_view formula, const std::string& sheet, int row, int delta);

// Computes every "@" formula of the book again, until the values settle.
void Recalculate(Book& book);

// The colour names Sprelli knows, as 0xRRGGBB; nullopt for a name it does not know.
std::optional<long> ColorOfName(std::string_view name);

// A chart as the file keeps it. Position in twips from the sheet's top-left corner.
struct ChartInFile {
    std::string sheet;            // the sheet it stands on
    Area source;                  // the charted cells, heading first
    std::string categories;       // the range of the category labels ("A:B3..B7"), may be empty
    std::string seriesNames;      // the range naming the series (the legend's or pie titles' link)
    std::string type = "$Bar";    // Sprelli's type word
    bool is3D = false, horizontal = false, legend = true;
    std::string title;
    std::string xTitle, yTitle;   // the axes' titles as shown, empty for none
    long left = 0, top = 0, right = 0, bottom = 0;
    // The cell a paste put the chart at (its top-left corner there, its size kept); 0 when it
    // stands where left and top say.
    int anchorRow = 0, anchorColumn = 0;
};

void SaveSprelliFile(const Book& book, const std::string& path, const std::vector<ChartInFile>& charts = {});
std::unique_ptr<Book> LoadSprelliFile(const std::string& path);

} // namespace vyk::office::sprelli
