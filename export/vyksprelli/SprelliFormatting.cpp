// The formatting dispatch of a Sprelli export: the chart options text read, and the report layout
// with break rows and totals that grouping kinds 1 and 2 select.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vyksprelli/SprelliFormatting.h"
#include "export/vyksprelli/SprelliSteps.h"
#include "platform/com/vberror.h"

namespace vyksprelli {
namespace {

using Object = vykexport::Late;
using vyk::com::Variant;
using vykexport::ColumnLetters;
using vykexport::InsertStrings;

Object Document() { return Object(Module().workbook).Get("application").Get("ActiveDocument"); }

// The aggregate words of the grouping record, in the order of its function number.
constexpr const char* kAggregateWords[] = {"Sum", "Count", "Max", "Min", "Avg"};

// Works on a block whose heading stands in row H. It sorts the block, walks down it and inserts a
// total row wherever a key changes, then adds the grand total. The object is filled by position,
// so the order of its fields must match the initializer in FormatSprelliResult.
struct Layout {
    std::string S;
    // All are 1-based sheet positions except W, the number of columns in the block; key2 is 0 when
    // there is one level. Column C + W, the first one right of the block, takes the captions of
    // the total rows.
    long H, C, W, key1, key2, value;
    int levels;
    // A is the aggregate word, which is also put into the formulas as a function name; T is the
    // label set into the captions.
    std::string A, T;

    // Row first, and both numbers 1-based: row 5, column 2 gives B5.
    std::string At(long row, long column) const { return S + ":" + ColumnLetters(int(column - 1)) + std::to_string(row); }
    Object Cell(long row, long column) const { return Document().Get("Ranges", At(row, column)); }
    Object Span(long r1, long c1, long r2, long c2) const {
        return Document().Get("Ranges", At(r1, c1) + ".." + ColumnLetters(int(c2 - 1)) + std::to_string(r2));
    }
    static void Colour(const Object& range, const char* name) { range.Get("Background").Get("BackColor").Let("ColorName", name); }

    // Decimals of the value column's numbers, the most any detail row shows, so that no total
    // rounds away what its rows carry (132.3 is not shown as 132).
    int DetailDecimals(long rows) const {
        int most = 0;
        // The row count includes the heading, so the last data row is H + rows - 1.
        for (long r = H + 1; r < H + rows; ++r) {
            const Variant v = Cell(r, value).Get("Contents").V();
            if (!v.IsNumberType()) continue;
            char text[400];
            // Without a precision this writes the shortest digits that read back as the same
            // number, so 132.3 counts one decimal and not its long binary tail. Fixed notation
            // keeps an exponent out of the count, and 400 characters hold even the smallest
            // double.
            const auto end = std::to_chars(text, text + sizeof text, ::CDbl(v), std::chars_format::fixed).ptr;
            const char* point = std::find(text, end, '.');
            if (point != end) most = std::max(most, int(end - point - 1));
        }
        return std::min(most, 15);
    }

    // An average of whole numbers is seldom whole: it shows two decimals at least.
    int TotalDecimals(int detail) const { return A == "Avg" ? std::max(detail, 2) : detail; }

    // Closes the group that ends above row r - 1. The start s is one more than the group's first
    // row, so that r - s is the number of its rows. For a group in rows 2 to 4, s = 3 and r = 6: n
    // is 3, the new row B is 5, and D covers rows 4 up to 2.
    void WriteSprelliBreakRow(int level, long L, long s, const Variant& previous, long r, int decimals) const {
        const long n = r - s;
        const long B = r - 1;
        // The insertion has to come first: it pushes the first row of the next group down to B +
        // 1, and everything below writes into the empty row B.
        Cell(B, L).Call("InsertRows", "$Full");
        Cell(B, L).Let("Contents", previous);
        Cell(B, L).Let("TextHorizontalAlign", "$AlignLeft");
        const std::string D = At(B - 1, value) + ".." + ColumnLetters(int(value - 1)) + std::to_string(B - n);
        // @GRANDTOTAL adds only those cells of its range that hold a @SUBTOTAL, so an outer total
        // over details and inner totals counts nothing twice. That is why the inner rows must use
        // @SUBTOTAL, and why a count is wrapped in one.
        std::string formula;
        const bool sumOrCount = A == "Sum" || A == "Count";
        if (levels == 2 && level == 1) formula = sumOrCount ? "@GRANDtotal(" + D + ")" : "@" + A + "(" + D + ")";
        else if (A == "Sum") formula = (levels == 1 ? "@SUBTOTAL(" : "@SUbtotal(") + D + ")";
        else if (A == "Count") formula = "@subtotal(@count(" + D + "))";
        else formula = "@" + A + "(" + D + ")";
        Cell(B, value).Let("Contents", formula);
        const bool inner = levels == 1 || level == 2;
        Cell(B, C + W).Let("Contents", InsertStrings({T}, SprelliText(inner ? 262 : 263)));
        // The inner total row repeats the outer key from the last row of its group. If the values
        // stand in the outer key's column, the copy would overwrite the total just written, so it
        // is left out.
        if (levels == 2 && level == 2 && value != key1) {
            Cell(B, key1).Let("Contents", Cell(B - 1, key1).Get("Contents").V());
            Cell(B, key1).Let("TextHorizontalAlign", "$AlignRIGHT");
        }
        if (levels == 2 && level == 1) {
            Object font = Span(B, C, B, C + W).Get("Font");
            font.Let("Bold", true);
            font.Let("Italic", true);
        }
        Object total = Cell(B, value);
        total.Let("FormatName", "Comma");
        total.Let("IsParenthesized", true);
        total.Let("FormatDecimals", TotalDecimals(decimals));
        Object detail = Span(s - 1, value, B - 1, value);
        // With two levels a detail row is demoted twice, once by its inner and once by its outer
        // group, and the inner total row once. This gives the nested outline.
        detail.Call("DemoteRow");
        // An outer group's range contains inner total rows, whose colour a second pass would paint
        // over.
        if (inner) Colour(detail, "crystal blue");
        Object row = Span(B, C, B, C + W);
        Colour(row, level == 2 ? "light yellow" : "light mauve");
        row.Get("BottomBorder").Let("Style", "$SolidBorder");
    }

    // False with the text set when the export was stopped; an automation error is raised.
    bool ScanSprelliReportBreaks(long& rows, std::string& error) const {
        // On entry rows counts the heading and the data rows; it grows with each inserted row, so
        // the end of the walk moves along with the insertions.
        Object doc = Document();
        Object block = Span(H, C, H + rows - 1, C + W - 1);
        // Groups are found by comparing neighbouring rows, so equal keys must be brought together
        // first. The header settings keep the heading row out of the sort.
        doc.Call("SortResetKeys");
        doc.Let("RangeHeaderInSort", true);
        doc.Let("RangeSortHeaderDepth", 1);
        doc.Call("RangeSortDefineKey", 0, Span(H, key1, H + rows - 1, key1).V(), "$Ascend");
        if (levels == 2) doc.Call("RangeSortDefineKey", 1, Span(H, key2, H + rows - 1, key2).V(), "$Ascend");
        block.Call("Sort");
        Object heading = Span(H, C, H, C + W - 1);
        heading.Get("Font").Let("Bold", true);
        heading.Get("Font").Let("Italic", true);
        heading.Get("Font").Let("DoubleUnderline", true);
        Colour(heading, "50% gray");
        // Measured before the walk, while the block still holds detail rows only.
        const int decimals = DetailDecimals(rows);
        // Both starts follow the convention of WriteSprelliBreakRow, one past the first row of the
        // group, which here is H + 1.
        long cur = H + 1, start1 = H + 2, start2 = H + 2;
        Variant prev1{std::string()}, prev2{std::string()};
        bool first = true;
        for (;;) {
            if (Module().cancel) return error = SprelliText(271), false;
            // The first data row has no predecessor to compare with; it only supplies the first
            // keys.
            if (!first) {
                // The inner key is tested first so that its total row lands above the outer one.
                // The step of cur then returns to the same data row, now one lower, and the outer
                // test reads that row and not the inserted one.
                if (levels == 2 && !vykexport::SameCellValue(Cell(cur, key2).Get("Contents"), prev2)) {
                    WriteSprelliBreakRow(2, key2, start1, prev2, cur + 1, decimals);
                    ++cur;
                    start1 = cur + 1;
                    ++rows;
                }
                if (!vykexport::SameCellValue(Cell(cur, key1).Get("Contents"), prev1)) {
                    WriteSprelliBreakRow(1, key1, start2, prev1, cur + 1, decimals);
                    ++cur;
                    start2 = cur + 1;
                    // A new outer group also starts a new inner one, below the outer total row.
                    if (levels == 2) start1 = cur + 1;
                    ++rows;
                }
            }
            prev1 = Cell(cur, key1).Get("Contents");
            if (levels == 2) prev2 = Cell(cur, key2).Get("Contents");
            first = false;
            ++cur;
            // The walk goes one row past the data, where the differing key closes the last group.
            // With H = 1 and keys a, a, b in rows 2 to 4, totals go into rows 4 and 6, and the
            // loop ends with cur = 8 and rows = 6.
            if (cur - H > rows) break;
        }
        // The row right below the last group total; in that example row 7, with E running from row
        // 6 up to row 2.
        const long G = cur - 1;
        const std::string E = At(G - 1, value) + ".." + ColumnLetters(int(value - 1)) + std::to_string(H + 1);
        Cell(G, value).Let("Contents", A == "Sum" || A == "Count" ? "@Grandtotal(" + E + ")" : "@" + A + "(" + E + ")");
        Object column = Span(H + 1, value, G, value);
        column.Let("FormatName", "Comma");
        column.Let("IsParenthesized", false);
        column.Let("FormatDecimals", decimals);
        // Must follow the setting for the whole column, which covers row G as well.
        Cell(G, value).Let("FormatDecimals", TotalDecimals(decimals));
        Cell(G, C + W).Let("Contents", InsertStrings({T}, SprelliText(261)));
        Object total = Span(G, C, G, C + W);
        total.Get("Font").Let("Bold", true);
        total.Get("Font").Let("Italic", true);
        Colour(total, "red");
        Span(H, C, G, C + W).Call("FitWidest");
        doc.Get("currentsheet").Call("OutlineRowsToLevel", 0);
        // Counts the heading, the details and the group totals but not the grand total, so a chart
        // drawn over this many rows stops above it.
        rows = G - H;
        return true;
    }
};

// The cross table of kind 3 on a new sheet: column 1's values down, column 2's across, column 3
// aggregated, with a total row and column.
struct Summary {
    std::string sheet;
    // First column and number of columns, then heading row and number of rows with the heading
    // included. Columns and rows are 1-based on the sheet.
    long sc, k, sr, n;
    // Positions within the block, from 1; sc + col - 2 turns one into the 0-based index that At
    // expects.
    int col1, col2, col3;
    std::string word;

    // Here the row is 1-based but the column a 0-based index, unlike in Layout: row 5, index 2
    // gives C5.
    std::string At(const std::string& s, long row, long index) const { return s + ":" + ColumnLetters(int(index)) + std::to_string(row); }
    Object Cell(const std::string& s, long row, long index) const { return Document().Get("Ranges", At(s, row, index)); }

    bool SortBlockByColumn(int j, std::string& error) const {
        if (Module().cancel) return error = SprelliText(271), false;
        Object doc = Document();
        doc.Call("SortResetKeys");
        doc.Let("RangeHeaderInSort", true);
        doc.Let("RangeSortHeaderDepth", 1);
        const long key = sc + j - 2;
        doc.Call("RangeSortDefineKey", 0, Document().Get("Ranges", At(sheet, sr, key) + ".." + ColumnLetters(int(key)) + std::to_string(sr + n - 1)).V(),
                 "$Ascend");
        // The whole block is sorted, not just the key column, so that the cells of a row stay
        // together.
        Document().Get("Ranges", At(sheet, sr, sc - 1) + ".." + ColumnLetters(int(sc + k - 2)) + std::to_string(sr + n - 1)).Call("Sort");
        return true;
    }

    // The distinct values of the data rows in their sorted order. Only the data rows count, so the
    // last group keeps its own slot whatever stands below the block.
    bool CollectColumnGroups(int j, std::vector<Variant>& keys, std::string& error) const {
        // Each value is compared with the last key only, which finds every group once only if the
        // block was just sorted by this same column.
        keys.clear();
        for (long i = 1; i < n; ++i) {
            Variant v = Cell(sheet, sr + i, sc + j - 2).Get("Contents");
            if (keys.empty() || !vykexport::SameCellValue(keys.back(), v)) keys.push_back(v);
            if (Module().cancel) return error = SprelliText(271), false;
        }
        return true;
    }

    // The summary the run before built stands right after the report's sheet, titled as this one
    // titles it: it goes, and its name is given to the one rebuilt. Any other sheet there is the
    // user's and stays. The name of the sheet that went, or the empty text.
    std::string DropStaleSummary() const {
        Object doc = Document();
        const long count = ::CLng(doc.Get("SheetCount").V());
        // Stops before the last sheet, which has no successor to examine.
        for (long i = 0; i + 1 < count; ++i) {
            if (vykexport::Upper(::CStr(doc.Get("Sheets", static_cast<std::int32_t>(i)).Get("SheetName").V())) != vykexport::Upper(sheet))
                continue;
            Object next = doc.Get("Sheets", static_cast<std::int32_t>(i + 1));
            const std::string name = ::CStr(next.Get("SheetName").V());
            std::string title = ::CStr(doc.Get("Ranges", name + ":A1").Get("Contents").V());
            // Contents can come with a label prefix in front, which would spoil the comparison of
            // the beginnings.
            if (!title.empty() && (title[0] == '\'' || title[0] == '"' || title[0] == '^')) title.erase(0, 1);
            const std::string pattern = SprelliText(270);
            // Only the part before the second placeholder is compared, so neither the column
            // heading nor the aggregate of the earlier run has to match this one.
            const std::string lead = pattern.substr(0, pattern.find("%2"));
            bool titled = false;
            for (const char* w : kAggregateWords) titled = titled || title.starts_with(InsertStrings({w}, lead));
            if (!titled) return std::string();
            next.Call("DeleteSheet");
            return name;
        }
        return std::string();
    }

    bool BuildSummarySheet(long& rowsOut, long& columnsOut, const std::string& heading1, const std::string& heading2, const std::string& heading3,
               std::string& error) const {
        std::vector<Variant> rowKeys, colKeys;
        // The block is sorted and read twice, by column 1 for the row keys and later by column 2
        // for the column keys. The report's own rows are reordered by this and stay in the order
        // of column 2.
        if (!SortBlockByColumn(col1, error) || !CollectColumnGroups(col1, rowKeys, error)) return false;
        const long nr = static_cast<long>(rowKeys.size());
        const std::string stale = Module().sheetReused ? DropStaleSummary() : std::string();
        Object added = Document().Call("NewSheet", "$After", 1, true);
        // The name is free again only because the old sheet has been deleted before.
        if (!stale.empty()) added.Let("SheetName", stale);
        const std::string S = ::CStr(added.Get("Name").V());
        // Row keys fill column A from row 3 and column keys row 2 from column B; the total labels
        // take the next place after the last key. CreateSummaryChart relies on these positions.
        for (long i = 0; i < nr; ++i) Cell(S, i + 3, 0).Let("Contents", rowKeys[size_t(i)]);
        Cell(S, nr + 3, 0).Let("Contents", SprelliText(269));
        if (!SortBlockByColumn(col2, error) || !CollectColumnGroups(col2, colKeys, error)) return false;
        const long nc = static_cast<long>(colKeys.size());
        for (long j = 0; j < nc; ++j) Cell(S, 2, j + 1).Let("Contents", colKeys[size_t(j)]);
        Cell(S, 2, nc + 1).Let("Contents", SprelliText(269));
        const std::string w = vykexport::Upper(word);
        // Sums in double: a rounding of each value first would lose every fraction.
        std::vector<std::vector<double>> acc(size_t(nr + 1), std::vector<double>(size_t(nc + 1), 0.0));
        std::vector<std::vector<long>> count(size_t(nr + 1), std::vector<long>(size_t(nc + 1), 0));
        for (long i = 1; i < n; ++i) {
            const Variant value = Cell(sheet, sr + i, sc + col3 - 2).Get("Contents");
            if (Module().cancel) return error = SprelliText(271), false;
            // Blank values are left out for all aggregates, so they are not counted either and do
            // not pull an average down.
            if (value.IsEmpty() || (value.IsString() && ::CStr(value).empty())) continue;
            const Variant v2 = Cell(sheet, sr + i, sc + col2 - 2).Get("Contents");
            const Variant v1 = Cell(sheet, sr + i, sc + col1 - 2).Get("Contents");
            long r = -1, c = -1;
            for (long x = 0; x < nr && r < 0; ++x)
                if (vykexport::SameCellValue(rowKeys[size_t(x)], v1)) r = x;
            for (long x = 0; x < nc && c < 0; ++x)
                if (vykexport::SameCellValue(colKeys[size_t(x)], v2)) c = x;
            if (r < 0 || c < 0) continue;
            const double v = ::CDbl(value);
            auto& cell = acc[size_t(r)][size_t(c)];
            long& seen = count[size_t(r)][size_t(c)];
            if (w == "COUNT") cell += 1;
            else if (w == "MAX") cell = seen == 0 || cell < v ? v : cell;
            else if (w == "MIN") cell = seen == 0 || cell > v ? v : cell;
            else if (w == "AVG") {
                // An average of averages would weigh the groups wrongly, so each value also goes
                // into its row, column and overall totals. With 2 and 4 in one cell and 12 in
                // another the overall average is 18 / 3 = 6, not (3 + 12) / 2 = 7.5.
                for (auto [rr, cc] : {std::pair{r, c}, {r, nc}, {nr, c}, {nr, nc}}) {
                    acc[size_t(rr)][size_t(cc)] += v;
                    ++count[size_t(rr)][size_t(cc)];
                }
                // The loop above has already counted the value; falling through would count it
                // twice in its cell.
                continue;
            } else cell += v;
            ++seen;
        }
        const bool avg = w == "AVG";
        // Averages write their own total row and column here; for the others those cells stay
        // empty for SmartSum.
        for (long r = 0; r < nr + (avg ? 1 : 0); ++r)
            for (long c = 0; c < nc + (avg ? 1 : 0); ++c) {
                const long seen = count[size_t(r)][size_t(c)];
                Variant out;
                // A combination without values stays blank instead of showing 0, which a minimum
                // or maximum over the row would take for a value.
                if (seen > 0) out = Variant(avg ? acc[size_t(r)][size_t(c)] / double(seen) : acc[size_t(r)][size_t(c)]);
                Cell(S, r + 3, c + 1).Let("Contents", out);
            }
        Object table = Document().Get("Ranges", At(S, 3, 1) + ".." + ColumnLetters(int(nc + 1)) + std::to_string(nr + 3));
        table.Call("Select");
        if (!avg) table.Call("SmartSum");
        table.Let("FormatName", "General");
        table.Let("FormatDecimals", 2);
        table.Let("FormatName", "Comma");
        table.Let("FormatDecimals", 0);
        if (w == "MAX" || w == "MIN") {
            // SmartSum leaves sum formulas, but these totals need the other function. The first
            // four characters, "@SUM", are exchanged: "@SUM(B3..B5)" becomes "@Max(B3..B5)".
            // Contents of four characters or fewer are left alone.
            auto rewrite = [&](long row, long index) {
                Object cell = Cell(S, row, index);
                const std::string text = ::CStr(cell.Get("Contents").V());
                if (text.size() > 4) cell.Let("Contents", "@" + word + text.substr(4));
            };
            for (long row = 3; row <= nr + 3; ++row) rewrite(row, nc + 1);
            // Ends before the corner cell, which the loop over the rows has already rewritten.
            for (long index = 1; index <= nc; ++index) rewrite(nr + 3, index);
        }
        Document().Get("Ranges", At(S, 3, 0) + "..A" + std::to_string(nr + 3)).Get("Font").Let("Bold", true);
        Document().Get("Ranges", At(S, 2, 1) + ".." + ColumnLetters(int(nc + 1)) + "2").Get("Font").Let("Bold", true);
        // DropStaleSummary recognises the sheet in a later run by the beginning of this text, so
        // both must go on using the same pattern.
        Cell(S, 1, 0).Let("Contents", InsertStrings({word, heading3}, SprelliText(270)));
        Cell(S, 2, 0).Let("Contents", heading1);
        Cell(S, 1, 1).Let("Contents", heading2);
        for (const char* a : {"A1", "A2", "B1"}) Document().Get("Ranges", S + ":" + a).Get("Font").Let("Bold", true);
        Object all = Document().Get("Ranges", At(S, 1, 0) + ".." + ColumnLetters(int(nc + 1)) + "8192");
        all.Call("Select");
        all.Call("FitWidest");
        Cell(S, 1, 0).Call("Select");
        // Key counts without heading or totals, which is what CreateSummaryChart expects in place
        // of the block's size.
        rowsOut = nr;
        columnsOut = nc;
        return true;
    }
};

} // namespace

// Reads up to eight comma-separated fields by position. The fifth is skipped unread, and fields
// missing at the end leave the defaults. "1,0,1,6,,0,2,3" gives kind 1, Sum, a chart, a flat
// horizontal bar and the columns 1, 3 and 4.
SprelliChartOptions ParseSprelliChartOptions(const std::string& charting) {
    SprelliChartOptions spec;
    std::size_t start = 0;
    for (int i = 0; i <= 7; ++i) {
        std::size_t comma = charting.find(',', start);
        const bool last = comma == std::string::npos;
        if (last) comma = charting.size();
        const std::string value = charting.substr(start, comma - start);
        start = comma + 1;
        if (i != 4) {
            const std::int16_t v = vykexport::ShortNumber(value, "VykSprelli");
            switch (i) {
            case 0: spec.kind = v; break;
            case 1: {
                // Runs parallel to kAggregateWords, so both tables must change together. A number
                // outside 0 to 4 falls back to the first entry, Sum.
                static const int kLabel[] = {264, 268, 266, 267, 265};
                const int a = v >= 0 && v <= 4 ? v : 0;
                spec.function = kAggregateWords[a];
                spec.label = SprelliText(kLabel[a]);
                break;
            }
            case 2: spec.chart = v != 0; break;
            case 3: {
                // The first five entries are drawn in 3D and the last five flat; of the two bars
                // in each half the first is horizontal. A number outside 0 to 9 keeps the default
                // type.
                static const char* const kType[] = {"$Area", "$Bar", "$Bar", "$Line", "$Pie", "$Area", "$Bar", "$Bar", "$Line", "$Pie"};
                if (v >= 0 && v <= 9) {
                    spec.chartType = kType[v];
                    spec.threeD = v <= 4 ? 1 : 0;
                    spec.horizontal = v == 1 || v == 6 ? 1 : 0;
                }
                break;
            }
            // The text counts columns from 0, the rest of the code from 1.
            case 5: spec.first = static_cast<std::int16_t>(v + 1); break;
            case 6: spec.second = static_cast<std::int16_t>(v + 1); break;
            case 7: spec.third = static_cast<std::int16_t>(v + 1); break;
            }
        }
        // Has to leave the loop here: start now lies past the end of the text, and another substr
        // from there would throw.
        if (last) break;
    }
    return spec;
}

bool FormatSprelliResult(const std::string& charting, const std::string& sheet, long rows, long columns, std::string& error) {
    // Holds the message pattern of the current stage, so that the catch block can name the stage
    // that failed.
    std::string step;
    try {
        const SprelliChartOptions spec = ParseSprelliChartOptions(charting);
        Object range(Module().importRange);
        const long H = ::CLng(range.Get("startrow").V()) + 1;
        const long C = ::CLng(range.Get("startcolumn").V()) + 1;
        if (spec.kind == 1 || spec.kind == 2) {
            step = SprelliText(259);
            const bool two = spec.kind == 2;
            // With one grouping column the second column holds the values, with two the third. For
            // C = 2, kind 2 and columns 1, 2 and 4 the keys are in sheet columns 2 and 3 and the
            // values in 5.
            const Layout layout{sheet, H, C, columns, C + spec.first - 1, two ? C + spec.second - 1 : 0,
                                C + (two ? spec.third : spec.second) - 1, two ? 2 : 1, spec.function, spec.label};
            if (!layout.ScanSprelliReportBreaks(rows, error)) return false;
        }
        // Reads from the named sheet's heading row, which the sorts leave in place, so it still
        // works once the summary sheet has been added.
        auto heading = [&](int column, bool dropFirst) {
            std::string t = ::CStr(Document().Get("Ranges", sheet + ":" + ColumnLetters(int(C + column - 2)) + std::to_string(H)).Get("Contents").V());
            // Only a label prefix is dropped: a heading stored without one keeps its first letter.
            const bool prefixed = !t.empty() && (t[0] == '\'' || t[0] == '"' || t[0] == '^');
            return dropFirst && prefixed ? t.substr(1) : t;
        };
        if (spec.kind == 3) {
            step = SprelliText(259);
            const Summary summary{sheet, C, columns, H, rows, spec.first, spec.second, spec.third, spec.function};
            // On success rows and columns are overwritten with the key counts; the object keeps
            // its own copies of the block's size. The first two headings go into cells unchanged,
            // while the third is set into the title text and must lose its prefix.
            if (!summary.BuildSummarySheet(rows, columns, heading(spec.first, false), heading(spec.second, false), heading(spec.third, true), error))
                return false;
        }
        if (Module().cancel) return error = SprelliText(271), false;
        if (spec.chart && spec.kind >= 0 && spec.kind <= 3) {
            step = SprelliText(273);
            // Goes in as the pattern and comes back as the finished message if drawing fails.
            std::string text = step;
            bool drawn = false;
            if (spec.kind == 3) {
                drawn = CreateSummaryChart(rows, columns, spec, heading(spec.first, true), heading(spec.second, true),
                                           heading(spec.third, true), text);
            } else {
                // A ticked chart box draws for the grouped layouts too, as the Excel export does:
                // the value column over the grouping column's labels, the break rows' totals among
                // them, right of the break captions.
                const int values = spec.kind == 0 ? spec.first : spec.kind == 1 ? spec.second : spec.third;
                const int labels = spec.kind == 0 ? spec.second : spec.first;
                // Grouped layouts have captions in the column after the block, so the chart moves
                // one further: with C = 1 and three columns it stands in E instead of D.
                const long right = spec.kind == 0 ? columns : columns + 1;
                drawn = CreateSprelliChart(sheet, C, H, rows, values, labels, right, heading(values, true), heading(labels, true),
                                           spec, text);
            }
            if (!drawn) return error = text, false;
        }
    } catch (const vyk::com::VbError& e) {
        // An error before any stage was set, for instance while the import range is read, is
        // reported with the formatting text.
        if (step.empty()) step = SprelliText(259);
        error = InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, step);
        return false;
    }
    return true;
}

} // namespace vyksprelli
