// The charts of a Sprelli export: one of two result columns (no grouping) and one of the summary
// sheet, each drawn by the current sheet's chart command, formatted, and cut and pasted beside its
// data.
#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vyksprelli/SprelliFormatting.h"
#include "export/vyksprelli/SprelliSteps.h"
#include "platform/com/vberror.h"

namespace vyksprelli {
namespace {

using Object = vykexport::Late;
using vykexport::ColumnLetters;
using vykexport::InsertStrings;

Object Document() { return Object(Module().workbook).Get("application").Get("ActiveDocument"); }

// "S:B3" for a 0-based column index and a 1-based row; a block joins two with "..".
std::string At(const std::string& sheet, long index, long row) { return sheet + ":" + ColumnLetters(int(index)) + std::to_string(row); }
// The sheet prefix stands on the first corner only: Block("S", 1, 3, 4, 7) gives "S:B3..E7". The
// column comes before the row in each pair, unlike in the helpers of the report layout.
std::string Block(const std::string& sheet, long index1, long row1, long index2, long row2) {
    return At(sheet, index1, row1) + ".." + ColumnLetters(int(index2)) + std::to_string(row2);
}

// The chart just added: the last of the document's charts, counted from 0.
Object NewChart(const std::string& data, const SprelliChartOptions& spec, const std::string& type) {
    Object doc = Document();
    doc.Get("currentsheet").Call("NewChart", 200, 2000, 10200, 7200, doc.Get("Ranges", data).V());
    const long count = ::CLng(doc.Get("Charts").Get("Count").V());
    Object chart = doc.Get("Charts", static_cast<std::int32_t>(count - 1));
    chart.Let("Type", type);
    chart.Let("Is3D", spec.threeD);
    chart.Get("Series", 1).Let("Visible", 1);
    return chart;
}

// The source is an address as At or Block builds it. Bold is only switched on here; false leaves
// the font as it stands.
void Link(const Object& part, const std::string& source, bool bold) {
    part.Get("DataLink").Let("Source", source);
    if (bold) part.Get("Font").Let("Bold", 1);
}

void Look(const Object& chart, const SprelliChartOptions& spec) {
    chart.Let("IsDepthEffect", 0);
    chart.Let("IsHorizontal", spec.horizontal);
    chart.Call("Select");
    chart.Get("Background").Get("BackColor").Let("ColorName", "parchment");
    chart.Let("EdgeLineWidth", "$ModeratelyThin");
}

void Title(const Object& chart, const std::string& text) {
    Object line = chart.Get("Title").Get("Lines", 1);
    line.Call("Select");
    line.Let("text", text);
    line.Get("Font").Let("Size", 50);
}

// Cutting takes the chart from the spot where NewChart placed it, so the position given there is
// provisional. Both chart functions do this last, since the chart object they hold is the one that
// was cut.
void MoveTo(const Object& chart, const std::string& cell) {
    chart.Call("Select");
    chart.Call("cut");
    Object target = Document().Get("Ranges", cell);
    target.Call("Select");
    target.Call("Paste");
}

// On entry the error text holds the message pattern, on return the finished message. A caller must
// therefore hand in the pattern before drawing starts. The fixed false lets a catch block return
// the result directly.
bool Failed(const vyk::com::VbError& e, std::string& error) {
    error = InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, error);
    return false;
}

} // namespace

// The block's heading row is sr and its first column sc, both 1-based on the sheet, while column1
// (values) and column2 (labels) are 1-based within the block. The row count n includes the
// heading, and k is how many columns the chart has to clear.
bool CreateSprelliChart(const std::string& sheet, long sc, long sr, long n, int column1, int column2, long k,
                        const std::string& heading1, const std::string& heading2, const SprelliChartOptions& spec,
                        std::string& error) {
    try {
        // Adding two 1-based numbers to get one 0-based index takes off 2: sc = 3 and column1 = 2
        // give 3, which is column D.
        const long values = sc + column1 - 2, labels = sc + column2 - 2;
        const std::string title = InsertStrings({heading1, heading2}, SprelliText(272));
        // The heading cell belongs to the charted range, but the tick labels start one row lower:
        // sr = 1 and n = 5 chart rows 1 to 5 and label from rows 2 to 5.
        Object chart = NewChart(Block(sheet, values, sr, values, sr + n - 1), spec, spec.chartType);
        Object yTitle = chart.Get("YAxis").Get("Title");
        yTitle.Call("Select");
        Link(yTitle, Block(sheet, values, sr, values, sr), true);
        Link(chart.Get("XAxis").Get("TickLabels"), Block(sheet, labels, sr + 1, labels, sr + n - 1), false);
        Link(chart.Get("XAxis").Get("Title"), Block(sheet, labels, sr, labels, sr), true);
        const bool pie = vykexport::Upper(spec.chartType) == "$PIE";
        Object legend = chart.Get("Legend");
        legend.Call("Select");
        // Only a pie needs the legend, to tell its slices apart; otherwise the Y axis title
        // already names the single series.
        if (pie) {
            legend.Get("Font").Let("Size", 42);
            legend.Let("Visible", 1);
        } else {
            legend.Let("Visible", 0);
        }
        Look(chart, spec);
        chart.Get("XAxis").Get("TickLabels", 3).Call("Select");
        Object tickFont = chart.Get("XAxis").Get("TickLabels").Get("Font");
        tickFont.Let("Size", 42);
        tickFont.Let("Italic", 1);
        Title(chart, title);
        chart.Call("Select");
        if (pie) chart.Let("Is3D", spec.threeD);
        // With sc = 1 and k = 3 the index is 3, so the chart lands in column D, just past columns
        // A to C.
        MoveTo(chart, At(sheet, sc + k - 1, sr));
    } catch (const vyk::com::VbError& e) {
        return Failed(e, error);
    }
    return true;
}

// The summary sheet must be the current one, because both the addresses and the new chart are
// taken from it. The counts nr and nc are the distinct row and column keys, without the totals.
bool CreateSummaryChart(long nr, long nc, const SprelliChartOptions& spec, const std::string& heading1,
                        const std::string& heading2, const std::string& heading3, std::string& error) {
    try {
        const std::string S = ::CStr(Document().Get("currentsheet").Get("Name").V());
        const bool pies = vykexport::Upper(spec.chartType) == "$PIE";
        const std::string title = InsertStrings({heading1, spec.function, heading3, heading2}, SprelliText(274));
        // The totals stay out of the data: nr = 4 and nc = 2 chart B3..C6, while the total row is
        // 7 and the total column D.
        Object chart = NewChart(Block(S, 1, 3, nc, nr + 2), spec, pies ? "$MultiplePie" : spec.chartType);
        Object yTitle = chart.Get("YAxis").Get("Title");
        yTitle.Call("Select");
        Link(yTitle, At(S, 0, 1), true);
        const std::string rowLabels = Block(S, 0, 3, 0, nr + 2), columnLabels = Block(S, 1, 2, nc, 2);
        // The longer side runs along the X axis, the shorter one names the series.
        if (nc < nr) {
            // Five row keys against three column keys come here; a square table takes the other
            // branch.
            Link(chart.Get("XAxis").Get("TickLabels"), rowLabels, false);
            Link(chart.Get("XAxis").Get("Title"), At(S, 0, 2), true);
            // In a multiple pie the column keys become the titles of the single pies, in the other
            // types the legend entries.
            Link(pies ? chart.Get("Pies").Get("Titles") : chart.Get("Legend"), columnLabels, false);
        } else {
            Link(chart.Get("Legend"), rowLabels, false);
            if (pies) Link(chart.Get("Pies").Get("Titles"), rowLabels, false);
            Link(chart.Get("XAxis").Get("TickLabels"), columnLabels, false);
            Link(chart.Get("XAxis").Get("Title"), At(S, 1, 1), true);
        }
        Object legend = chart.Get("Legend");
        legend.Call("Select");
        legend.Let("Visible", 1);
        legend.Get("Font").Let("Size", 42);
        Look(chart, spec);
        chart.Get("XAxis").Get("TickLabels", 1).Call("Select");
        for (const char* axis : {"XAxis", "YAxis"}) {
            Object font = chart.Get(axis).Get("TickLabels").Get("Font");
            font.Let("Size", 42);
            font.Let("Italic", 1);
        }
        Title(chart, title);
        chart.Let("Is3D", spec.threeD);
        // Index nc + 1 is the total column, so nc + 2 is the first free one: nc = 2 puts the chart
        // at E1.
        MoveTo(chart, At(S, nc + 2, 1));
    } catch (const vyk::com::VbError& e) {
        return Failed(e, error);
    }
    return true;
}

} // namespace vyksprelli
