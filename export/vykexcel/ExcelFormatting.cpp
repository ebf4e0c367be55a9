// The formatting dispatch of an Excel export: the chart options text read, and the grouping kinds
// it selects run on the imported block (sort with built-in subtotals, report breaks).
#include "export/vykexcel/ExcelFormatting.h"

#include <cmath>
#include <cstdlib>

#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vykexcel/ExcelSteps.h"
#include "platform/com/vberror.h"

namespace vykexcel {
namespace {

using vyk::com::Named;
using Object = vykexport::Late;
using vyk::com::Variant;

// Reads the comma-separated chart options and runs the steps they select on the imported block.
// FormatExcelResult is the entry: it parses the options, groups the rows for kinds 1 and 2 or
// builds a pivot table for kind 3, and then draws a chart if one was asked for. Kind 1 leaves the
// grouping to Excel's own Subtotal, while kind 2 sorts the block and has Break walk it row by row,
// inserting formula rows. Automation errors end up in FormatExcelResult, which words them with the
// text of the step that was running.
Object App() { return Object(Module().app); }

std::int32_t I(long v) { return static_cast<std::int32_t>(v); }

Object Cell(const Object& sheet, long row, long column) { return sheet.Get("Cells", I(row), I(column)); }
Object Span(const Object& sheet, long r1, long c1, long r2, long c2) {
    return sheet.Get("Range", Cell(sheet, r1, c1), Cell(sheet, r2, c2));
}

// The pattern colour is touched only on request; otherwise the range keeps the one it has.
void SetInterior(const Object& range, long color, bool automaticPattern) {
    Object interior = range.Get("Interior");
    interior.Let("ColorIndex", I(color));
    interior.Let("Pattern", I(1));
    if (automaticPattern) interior.Let("PatternColorIndex", I(-4105));
}

// One pass over a sorted block. H and C are the row and column of the heading's first cell, W is
// the block's width, and key1, key2 and value are sheet columns, not positions in the block. The
// sheet is held by reference, so it must outlive the object.
struct Break {
    const Object& sheet;
    long H, C, W, key1, key2, value;
    int F;
    std::string T;

    // Inserts the break row above row r - 1 for the group that began at row s - 1.
    void Write(int level, long L, long s, const Variant& previous, long r) const {
        // Callers pass positions one past the real ones. With s = 3 and r = 5 the group is rows 2
        // and 3, n is 2, and the break row goes in at row 4.
        const long n = r - s;
        const long B = r - 1;
        // The insert pushes the first row of the next group down by one, which is why Scan moves
        // its position on after each call.
        Cell(sheet, B, L).Call("Select");
        App().Get("Selection").Get("EntireRow").Call("Insert");
        Cell(sheet, B, L).Let("Value", previous);
        Cell(sheet, B, L).Let("HorizontalAlignment", I(-4131));
        // The range is relative to the break row: n = 2 gives R[-2]C:R[-1]C, the two rows directly
        // above it.
        const std::string range = ",R[-" + std::to_string(n) + "]C:R[-1]C)";
        if (level == 2) {
            Cell(sheet, B, value).Let("Value", "=SUbtotal(" + std::to_string(F) + range);
            Cell(sheet, B, C + W).Let("Value", vykexport::InsertStrings({T}, ExcelText(181)));
            // When the value column is also the first key, copying the key would overwrite the
            // formula just written.
            if (value != key1) {
                Cell(sheet, B, key1).Let("Value", Cell(sheet, B - 1, key1).Get("Value"));
                Cell(sheet, B, key1).Let("HorizontalAlignment", I(-4152));
            }
        } else {
            Cell(sheet, B, value).Let("Value", "=subtotal(" + std::to_string(F) + range);
            Cell(sheet, B, C + W).Let("Value", vykexport::InsertStrings({T}, ExcelText(182)));
            Object font = Span(sheet, B, C, B, C + W).Get("Font");
            font.Let("Bold", true);
            font.Let("Italic", true);
        }
        Cell(sheet, B, value).Let("NumberFormat", "#,##0.00");
        // For level 1 this span also takes in the level 2 break rows inside the group, so the
        // outline nests.
        Object detail = Span(sheet, s - 1, value, B - 1, value);
        detail.Call("Select");
        detail.Get("Rows").Call("Group");
        detail.Let("NumberFormat", "#,##0.00");
        if (level == 2) SetInterior(detail, 37, false);
        Object row = Span(sheet, B, C, B, C + W);
        row.Call("Select");
        SetInterior(row, level == 2 ? 36 : 38, level == 2);
        row.Get("Borders", I(-4131)).Let("LineStyle", I(-4142));
        row.Get("Borders", I(-4152)).Let("LineStyle", I(-4142));
        row.Get("Borders", I(-4160)).Let("Weight", I(2));
        row.Get("Borders", I(-4160)).Let("ColorIndex", I(-4105));
        row.Get("Borders", I(-4107)).Let("Weight", I(2));
        row.Get("Borders", I(-4107)).Let("ColorIndex", I(-4105));
        row.Call("BorderAround", Named("LineStyle", I(-4142)));
        // Collapsed last, once the rows have been grouped and formatted.
        detail.Get("Rows").Let("ShowDetail", false);
    }

    // The rows below the heading, a break row wherever a key changes, and the grand total.
    // False only when the export was stopped; an automation error reaches the dispatch.
    bool Scan(long R) const {
        SetInterior(Span(sheet, H, C, H, C + W - 1), 48, true);
        // Both starts are one past the first data row, H + 1, to suit the way Write counts. The
        // variable rows is the limit of the walk and grows with each inserted row.
        long cur = H + 1, start1 = H + 2, start2 = H + 2, rows = R;
        Variant prev1{std::string()}, prev2{std::string()};
        bool first = true;
        for (;;) {
            // A stop between two rows leaves the break rows written so far in the sheet.
            if (Module().cancel) return false;
            if (!first) {
                // The second key is tested before the first, so where both change the inner
                // subtotal stands above the outer one.
                if (!vykexport::SameCellValue(Cell(sheet, cur, key2).Get("Value"), prev2)) {
                    Write(2, key2, start1, prev2, cur + 1);
                    ++cur;
                    start1 = cur + 1;
                    // The insert moved the end of the block down too; without this the walk would
                    // stop one row early for each break.
                    ++rows;
                }
                if (!vykexport::SameCellValue(Cell(sheet, cur, key1).Get("Value"), prev1)) {
                    Write(1, key1, start2, prev1, cur + 1);
                    ++cur;
                    // A new outer group also starts a new inner one, so the next inner range
                    // cannot reach back across this break row.
                    start2 = start1 = cur + 1;
                    ++rows;
                }
            }
            // The position is now on the row that was pushed down, the first of the new group if a
            // break was written, so the keys remembered are that group's.
            prev1 = Cell(sheet, cur, key1).Get("Value");
            prev2 = Cell(sheet, cur, key2).Get("Value");
            first = false;
            ++cur;
            if (cur - H > rows) break;
        }
        // With the heading in row 1, R = 4 and no breaks, the walk covers rows 2 to 5 and G is 5.
        const long G = cur - 1;
        // The range runs from the first data row to the row above the total. SUBTOTAL skips cells
        // that hold SUBTOTAL themselves, so the break rows inside the range are not counted twice.
        Cell(sheet, G, value).Let("Value", "=SUbtotal(" + std::to_string(F) + ",R[-" + std::to_string(G - H - 1) + "]C:R[-1]C)");
        Cell(sheet, G, value).Let("NumberFormat", "#,##0.00");
        Cell(sheet, G, C + W).Let("Value", vykexport::InsertStrings({T}, ExcelText(180)));
        Object total = Span(sheet, G, C, G, C + W);
        total.Call("Select");
        SetInterior(total, 3, true);
        total.Get("Font").Let("Bold", true);
        total.Get("Font").Let("Italic", true);
        Cell(sheet, H, C).Call("Select");
        Span(sheet, H, C, H, C + W).Get("EntireColumn").Call("AutoFit");
        return true;
    }
};

} // namespace

ExcelChartOptions ParseChartOptions(const std::string& charting) {
    ExcelChartOptions spec;
    std::size_t start = 0;
    // Fields count from 0, and those after position 7 are ignored. The text 2,0,1,5,x,0,1,2 gives
    // kind 2, function 9, a chart with gallery 1 and format 2, and the columns 0, 1 and 2.
    // Positions that are absent keep the defaults of the structure.
    for (int i = 0; start <= charting.size(); ++i) {
        std::size_t comma = charting.find(',', start);
        if (comma == std::string::npos) comma = charting.size();
        const std::string value = charting.substr(start, comma - start);
        start = comma + 1;
        if (i > 7) break;
        // Position 4 is passed over before the conversion, so text there raises no error.
        if (i == 4) continue;
        const std::int16_t v = vykexport::ShortNumber(value, "VykExcel");
        switch (i) {
        case 0: spec.kind = v; break;
        case 1: {
            // The three lists run in parallel, one entry per choice. Kind 2 needs the number that
            // goes into a SUBTOTAL formula, the others the code Excel's methods take: choice 0 is
            // 9 or -4157, with label text 162 either way. The kind has already been read, being
            // field 0.
            static const std::int16_t kSubtotal[] = {9, 3, 4, 5, 1, 6, 2, 7, 8, 10, 11};
            static const std::int16_t kConsolidate[] = {-4157, -4112, -4136, -4139, -4106, -4149, -4113, -4155, -4156, -4164, -4165};
            static const int kLabel[] = {162, 165, 163, 164, 166, 172, 173, 174, 175, 176, 177};
            // A choice outside the lists leaves the function at 0 and the label empty.
            if (v >= 0 && v <= 10) {
                spec.function = spec.kind == 2 ? kSubtotal[v] : kConsolidate[v];
                spec.label = ExcelText(kLabel[v]);
            }
            break;
        }
        case 2: spec.chart = v != 0; break;
        case 3: {
            static const std::int16_t kGallery[] = {-4098, -4099, -4100, -4101, -4102, 1, 2, 3, 4, 5};
            static const std::int16_t kFormat[] = {3, 1, 4, 1, 1, 2, 2, 1, 1, 1};
            if (v >= 0 && v <= 9) {
                spec.gallery = kGallery[v];
                spec.format = kFormat[v];
            }
            break;
        }
        case 5: spec.first = v; break;
        case 6: spec.second = v; break;
        case 7: spec.third = v; break;
        }
        if (comma == charting.size()) break;
    }
    return spec;
}

// K1 and K2 are positions in the block counted from 1: the column to group by and the column to
// total.
bool ApplyExcelSubtotalOutline(int K1, int K2, const std::string& sheetName, long H, long C, long R, long W, int A) {
    Object sheet = App().Get("Sheets").Call("Item", sheetName);
    Object sortRange = Span(sheet, H, C, H + R - 1, C + W - 1);
    sortRange.Call("Select");
    // Subtotal starts a group wherever the value changes, so equal keys have to be brought
    // together first.
    App().Get("Selection").Call("Sort", Named("Key1", Cell(sheet, H, C + K1 - 1)), Named("Order1", I(1)), Named("Header", I(1)));
    Span(sheet, H, C, H + R, C + W - 1).Call("Select");
    // TotalList is a list of columns, so even a single one is passed as an array.
    vyk::com::SafeArray totals = vyk::com::SafeArray::FromValues({Variant(I(K2))}, 1);
    App().Get("Selection").Call("Subtotal", Named("GroupBy", I(K1)), Named("Function", I(A)), Named("TotalList", Variant(std::move(totals))),
                                Named("Replace", true), Named("PageBreaks", false), Named("SummaryBelowData", true));
    App().Get("ActiveSheet").Get("Outline").Call("ShowLevels", Named("RowLevels", I(2)));
    Span(sheet, H, C, H, C + W).Get("EntireColumn").Call("AutoFit");
    Cell(sheet, H, C).Call("Select");
    return true;
}

bool SortAndBreakExcelReport(int K1, int K2, int V, const std::string& sheetName, long H, long C, long R, long W, int F,
                             const std::string& T) {
    Object sheet = App().Get("Sheets").Call("Item", sheetName);
    Span(sheet, H, C, H + R - 1, C + W - 1).Call("Select");
    App().Get("Selection").Call("Sort", Named("Key1", Cell(sheet, H, C + K1 - 1)), Named("Order1", I(1)),
                                Named("Key2", Cell(sheet, H, C + K2 - 1)), Named("Order2", I(1)), Named("Header", I(1)));
    // Positions counted from 1 become sheet columns: with C = 3 and K1 = 2 the first key is column
    // 4.
    const Break scan{sheet, H, C, W, C + K1 - 1, C + K2 - 1, C + V - 1, F, T};
    return scan.Scan(R) && !Module().cancel;
}

bool FormatExcelResult(const std::string& charting, const std::string& address, const std::string& sheetName, long rows,
                       long columns, std::string& error) {
    std::string step;
    try {
        const ExcelChartOptions spec = ParseChartOptions(charting);
        Object sheet = App().Get("Sheets").Call("Item", sheetName);
        Object corner = sheet.Get("Range", address);
        // The address may cover many cells; Row and Column give its top left one, the heading of
        // the block's first column.
        const long H = ::CLng(corner.Get("Row"));
        const long C = ::CLng(corner.Get("Column"));
        if (spec.kind == 1) {
            step = ExcelText(160);
            if (!ApplyExcelSubtotalOutline(spec.first + 1, spec.second + 1, sheetName, H, C, rows + 1, columns, spec.function))
                return false;
        }
        // The headings are read from row H, which the grouping of kind 1 leaves in place as it
        // adds rows below it.
        Variant heading1 = Cell(sheet, H, C + spec.first).Get("Value");
        Variant heading2 = Cell(sheet, H, C + spec.second).Get("Value");
        Variant heading3;
        // A negative third position means there is no third column, and its heading then stays
        // empty.
        if (spec.third >= 0) heading3 = Cell(sheet, H, C + spec.third).Get("Value");
        if (spec.kind == 2) {
            step = ExcelText(160);
            // One row more than the block is passed. The blank row below the data differs from the
            // last keys, and that is what makes the scan close the last groups.
            if (!SortAndBreakExcelReport(spec.first + 1, spec.second + 1, spec.third + 1, sheetName, H, C, rows + 1, columns,
                                         spec.function, spec.label)) {
                if (Module().cancel) error = ExcelText(179);
                return false;
            }
        }
        if (spec.kind == 3) {
            step = ExcelText(161);
            CreatePivotTable(H, C, rows, columns, ::CStr(heading1), ::CStr(heading2), ::CStr(heading3), spec.function, spec.label,
                             sheetName);
        }
        if (spec.chart) {
            step = ExcelText(159);
            CreateExcelChart(spec, H, C, rows, columns, ::CStr(heading1), ::CStr(heading2), ::CStr(heading3), sheetName);
        }
    } catch (const vyk::com::VbError& e) {
        // A failure before any step (malformed chart options) would otherwise leave an empty
        // text, and the export would count as done: it is reported as a failed grouping.
        if (step.empty()) step = ExcelText(160);
        error = vykexport::InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, step);
        return false;
    }
    return true;
}

} // namespace vykexcel
