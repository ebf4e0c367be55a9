// The formatting dispatch of a Sprelli export: the chart specification read, and the report layout
// with break rows and totals that grouping kinds 1 and 2 select.
#include <cmath>
#include <cstdlib>

#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vyksprelli/SprelliSteps.h"
#include "platform/com/vberror.h"

namespace vyksprelli {
namespace {

using Object = vykexport::Late;
using vyk::com::Variant;
using vykexport::ColumnLetters;
using vykexport::InsertStrings;

Object Document() { return Object(Module().workbook).Get("application").Get("ActiveDocument"); }

struct SprelliChartSpec {
    std::int16_t kind = 0, first = 0, second = 0, third = 0;
    std::string label, function;
    bool chart = false;
    std::string chartType;
    std::int16_t horizontal = 0, threeD = 0;
};

SprelliChartSpec ParseSprelliChartingSpec(const std::string& charting) {
    SprelliChartSpec spec;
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
                static const char* const kWord[] = {"Sum", "Count", "Max", "Min", "Avg"};
                static const int kLabel[] = {264, 268, 266, 267, 265};
                const int a = v >= 0 && v <= 4 ? v : 0;
                spec.function = kWord[a];
                spec.label = SprelliText(kLabel[a]);
                break;
            }
            case 2: spec.chart = v != 0; break;
            case 3: {
                static const char* const kType[] = {"$Area", "$Bar", "$Bar", "$Line", "$Pie", "$Area", "$Bar", "$Bar", "$Line", "$Pie"};
                if (v >= 0 && v <= 9) {
                    spec.chartType = kType[v];
                    spec.threeD = v <= 4 ? 1 : 0;
                    spec.horizontal = v == 1 || v == 6 ? 1 : 0;
                }
                break;
            }
            case 5: spec.first = static_cast<std::int16_t>(v + 1); break;
            case 6: spec.second = static_cast<std::int16_t>(v + 1); break;
            case 7: spec.third = static_cast<std::int16_t>(v + 1); break;
            }
        }
        if (last) break;
    }
    return spec;
}

struct Layout {
    std::string S;
    long H, C, W, key1, key2, value;
    int levels;
    std::string A, T;

    std::string At(long row, long column) const { return S + ":" + ColumnLetters(int(column - 1)) + std::to_string(row); }
    Object Cell(long row, long column) const { return Document().Get("Ranges", At(row, column)); }
    Object Span(long r1, long c1, long r2, long c2) const {
        return Document().Get("Ranges", At(r1, c1) + ".." + ColumnLetters(int(c2 - 1)) + std::to_string(r2));
    }
    static void Colour(const Object& range, const char* name) { range.Get("Background").Get("BackColor").Let("ColorName", name); }

    void WriteBreak(int level, long L, long s, const Variant& previous, long r) const {
        const long n = r - s;
        const long B = r - 1;
        Cell(B, L).Call("InsertRows", "$Full");
        Cell(B, L).Let("Contents", previous);
        Cell(B, L).Let("TextHorizontalAlign", "$AlignLeft");
        const std::string D = At(B - 1, value) + ".." + ColumnLetters(int(value - 1)) + std::to_string(B - n);
        std::string formula;
        const bool sumOrCount = A == "Sum" || A == "Count";
        if (levels == 2 && level == 1) formula = sumOrCount ? "@GRANDtotal(" + D + ")" : "@" + A + "(" + D + ")";
        else if (A == "Sum") formula = (levels == 1 ? "@SUBTOTAL(" : "@SUbtotal(") + D + ")";
        else if (A == "Count") formula = "@subtotal(@count(" + D + "))";
        else formula = "@" + A + "(" + D + ")";
        Cell(B, value).Let("Contents", formula);
        const bool inner = levels == 1 || level == 2;
        Cell(B, C + W).Let("Contents", InsertStrings({T}, SprelliText(inner ? 262 : 263)));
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
        total.Let("FormatDecimals", 0);
        Object detail = Span(s - 1, value, B - 1, value);
        detail.Call("DemoteRow");
        if (inner) Colour(detail, "crystal blue");
        Object row = Span(B, C, B, C + W);
        Colour(row, level == 2 ? "light yellow" : "light mauve");
        row.Get("BottomBorder").Let("Style", "$SolidBorder");
    }

    // False with the text set when the export was stopped; an automation error is raised.
    bool Run(long& rows, std::string& error) const {
        Object doc = Document();
        Object block = Span(H, C, H + rows - 1, C + W - 1);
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
        long cur = H + 1, start1 = H + 2, start2 = H + 2;
        Variant prev1{std::string()}, prev2{std::string()};
        bool first = true;
        for (;;) {
            if (Module().cancel) return error = SprelliText(271), false;
            if (!first) {
                if (levels == 2 && !vykexport::SameCellValue(Cell(cur, key2).Get("Contents"), prev2)) {
                    WriteBreak(2, key2, start1, prev2, cur + 1);
                    ++cur;
                    start1 = cur + 1;
                    ++rows;
                }
                if (!vykexport::SameCellValue(Cell(cur, key1).Get("Contents"), prev1)) {
                    WriteBreak(1, key1, start2, prev1, cur + 1);
                    ++cur;
                    start2 = cur + 1;
                    if (levels == 2) start1 = cur + 1;
                    ++rows;
                }
            }
            prev1 = Cell(cur, key1).Get("Contents");
            if (levels == 2) prev2 = Cell(cur, key2).Get("Contents");
            first = false;
            ++cur;
            if (cur - H > rows) break;
        }
        const long G = cur - 1;
        const std::string E = At(G - 1, value) + ".." + ColumnLetters(int(value - 1)) + std::to_string(H + 1);
        Cell(G, value).Let("Contents", A == "Sum" || A == "Count" ? "@Grandtotal(" + E + ")" : "@" + A + "(" + E + ")");
        Object column = Span(H + 1, value, G, value);
        column.Let("FormatName", "Comma");
        column.Let("IsParenthesized", false);
        column.Let("FormatDecimals", 0);
        Cell(G, C + W).Let("Contents", InsertStrings({T}, SprelliText(261)));
        Object total = Span(G, C, G, C + W);
        total.Get("Font").Let("Bold", true);
        total.Get("Font").Let("Italic", true);
        Colour(total, "red");
        Span(H, C, G, C + W).Call("FitWidest");
        doc.Get("currentsheet").Call("OutlineRowsToLevel", 0);
        rows = G - H;
        return true;
    }
};

} // namespace

bool FormatSprelliResult(const std::string& charting, const std::string& sheet, long rows, long columns, std::string& error) {
    std::string step;
    try {
        const SprelliChartSpec spec = ParseSprelliChartingSpec(charting);
        Object range(Module().importRange);
        const long H = ::CLng(range.Get("startrow").V()) + 1;
        const long C = ::CLng(range.Get("startcolumn").V()) + 1;
        if (spec.kind == 1 || spec.kind == 2) {
            step = SprelliText(259);
            const bool two = spec.kind == 2;
            const Layout layout{sheet, H, C, columns, C + spec.first - 1, two ? C + spec.second - 1 : 0,
                                C + (two ? spec.third : spec.second) - 1, two ? 2 : 1, spec.function, spec.label};
            if (!layout.Run(rows, error)) return false;
        }
        if (spec.kind == 3 || (spec.chart && spec.kind == 0)) {
            error = SprelliText(41220);
            return false;
        }
        if (Module().cancel) return error = SprelliText(271), false;
    } catch (const vyk::com::VbError& e) {
        if (step.empty()) step = SprelliText(259);
        error = InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, step);
        return false;
    }
    return true;
}

} // namespace vyksprelli
