// The pivot table and the chart of a formatted Excel export.
#include <cstdlib>

#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vykexcel/ExcelFormatting.h"
#include "export/vykexcel/ExcelSteps.h"

namespace vykexcel {
namespace {

using Object = vykexport::Late;
using vyk::com::Named;
using vyk::com::Variant;
using vykexport::InsertStrings;

// Builds the pivot table beside an imported block and the chart drawn from that block or from the
// pivot table, through late-bound calls to Excel. For kind 3 CreatePivotTable has to run before
// CreateExcelChart, which finds the table by selecting the cell where it was placed. A chart
// starts on a chart sheet of its own, is coloured there, and is then pasted onto the result sheet.
// Much of the work goes through Excel's active sheet, selection and active chart, so the order of
// the calls matters. Automation errors are not caught here and reach the caller.
Object App() { return Object(Module().app); }
std::int32_t I(long v) { return static_cast<std::int32_t>(v); }
Object Cell(const Object& sheet, long row, long column) { return sheet.Get("Cells", I(row), I(column)); }
Object Span(const Object& sheet, long r1, long c1, long r2, long c2) {
    return sheet.Get("Range", Cell(sheet, r1, c1), Cell(sheet, r2, c2));
}

// The application's major version: "10.0" is 10, where its first character alone would read 1.
long MajorVersion() { return std::strtol(::CStr(App().Get("Version").V()).c_str(), nullptr, 10); }

// Pies are told apart because they have no axes to title and get their labels from PieLabels.
bool IsPie(int gallery) { return gallery == -4102 || gallery == 5; }

// Works on an area the caller has just selected. The line style is the one thing that differs
// between the chart area and the plot area.
void FormatArea(const Object& selection, long lineStyle) {
    selection.Get("Border").Let("Weight", I(2));
    selection.Get("Border").Let("LineStyle", I(lineStyle));
    selection.Get("Interior").Let("ColorIndex", I(36));
    selection.Get("Interior").Let("PatternColorIndex", I(1));
    selection.Get("Interior").Let("Pattern", I(1));
}

void PieLabels(const Object& chart) {
    if (MajorVersion() == 7)
        chart.Call("ChartWizard", Named("SeriesLabels", I(1)), Named("CategoryLabels", I(1)), Named("Format", I(5)));
    else
        chart.Call("ApplyDataLabels", Named("HasLeaderLines", true), Named("LegendKey", false), Named("Type", I(2)));
}

// The chart sheet's chart area copied onto the result sheet at the cell, and the chart sheet gone.
void PasteAndDropChartSheet(const std::string& sheetName, long row, long column) {
    // The new chart sheet has to be the active sheet on entry: both the chart and the name of the
    // sheet to delete are read from what is active.
    Object chart = App().Get("ActiveChart");
    chart.Get("ChartArea").Call("Select");
    chart.Get("ChartArea").Call("Copy");
    // The name is noted before the result sheet is activated, since ActiveSheet then no longer
    // means the chart sheet.
    const std::string chartSheet = ::CStr(App().Get("ActiveSheet").Get("Name").V());
    App().Get("Worksheets").Call("Item", sheetName).Call("Activate");
    Cell(App().Get("ActiveSheet"), row, column).Call("Select");
    App().Get("ActiveSheet").Call("Paste");
    // Excel asks for confirmation before it deletes a sheet; with alerts off the deletion goes
    // through without a dialog.
    App().Let("DisplayAlerts", false);
    // The deletion takes whatever sheets the window has selected, so the chart sheet is selected
    // first.
    App().Get("Sheets").Call("Item", chartSheet).Call("Select");
    App().Get("ActiveWindow").Get("SelectedSheets").Call("Delete");
    App().Let("DisplayAlerts", true);
}

std::string UniquePivotName() {
    // Numbers are tried from 1 upwards against the pivot tables of each worksheet in the active
    // workbook. If 1 and 2 are in use, the result ends in 3.
    for (int n = 1; n < 32767; ++n) {
        const std::string candidate = ExcelText(167) + std::to_string(n);
        bool taken = false;
        App().Get("ActiveWorkbook").Get("Worksheets").ForEach([&](const Variant& ws) {
            Object(ws).Call("PivotTables").ForEach([&](const Variant& pt) {
                // Once a match is found the flag stays set, and returning false from both
                // callbacks ends the two loops early.
                taken = taken || ::CStr(Object(pt).Get("Name").V()) == candidate;
                return !taken;
            });
            return !taken;
        });
        if (!taken) return candidate;
    }
    throw vyk::com::VbError(6, "Overflow", "VykExcel");
}

} // namespace

void CreatePivotTable(long fr, long fc, long n, long k, const std::string& heading1, const std::string& heading2,
                      const std::string& heading3, int function, const std::string& label, const std::string& sheetName) {
    Object sheet = App().Get("ActiveWorkbook").Get("Sheets").Call("Item", sheetName);
    // One column stays free between the block and the table: with fc = 1 and k = 3 the block fills
    // columns 1 to 3 and the table starts in column 5. CreateExcelChart computes the same cell, so
    // the two must change together.
    Object destination = Cell(sheet, fr, fc + k + 1);
    const std::string name = UniquePivotName();
    // The count n includes the heading row, as the pivot fields are addressed by their headings:
    // fr = 1 and n = 10 give rows 1 to 10.
    Object source = Span(sheet, fr, fc, fr + n - 1, fc + k - 1);
    Object pivot = sheet.Call("PivotTableWizard", Named("SourceType", I(1)), Named("SourceData", source.V()),
                              Named("TableDestination", destination.V()), Named("TableName", name));
    pivot.Call("AddFields", Named("RowFields", heading1), Named("ColumnFields", heading2));
    Object field = pivot.Call("PivotFields", heading3);
    field.Let("Orientation", I(4));
    // The field is a data field now and answers to its new name only.
    const std::string dataName = InsertStrings({label, heading3}, ExcelText(168));
    field.Let("Name", dataName);
    // For a pivot table ParseChartOptions supplies a code from its second list, not the worksheet
    // function numbers that kind 2 uses.
    field.Let("Function", I(function));
    field.Let("NumberFormat", "#,##0");
}

void CreateExcelChart(const ExcelChartOptions& spec, long fr, long fc, long n, long k, const std::string& heading1,
                      const std::string& heading2, const std::string& heading3, const std::string& sheetName) {
    Object sheet = App().Get("Sheets").Call("Item", sheetName);
    // The positions in the options count from 0, so they are added to the first column without a
    // correction.
    const long c1 = fc + spec.first, c2 = fc + spec.second, c3 = fc + spec.third;
    const std::string& aggregate = spec.label;
    if (spec.kind == 3) {
        // This cell lies in the table that CreatePivotTable has just made, which is what lets
        // ActiveCell lead to it.
        Object corner = Cell(sheet, fr, fc + k + 1);
        corner.Call("Select");
        App().Get("ActiveCell").Get("PivotTable").Get("DataBodyRange").Call("Select");
        Object body = App().Get("Selection");
        const long bodyRows = ::CLng(body.Get("Rows").Get("Count").V());
        const long bodyColumns = ::CLng(body.Get("Columns").Get("Count").V());
        const long R = ::CLng(body.Get("Row").V()), C = ::CLng(body.Get("Column").V());
        // The distance from the block's first row to the chart, so that it lands below the table:
        // with 6 body rows and fr = 1 the chart goes to row 11.
        const long h = bodyRows + 4;
        // The body moved up and left by one cell, which takes in the row and column labels and
        // leaves out the body's last row and column. A body in rows 3 to 8 and columns 6 to 9
        // gives rows 2 to 7 and columns 5 to 8.
        Span(App().Get("ActiveSheet"), R - 1, C - 1, R + bodyRows - 2, C + bodyColumns - 2).Call("Select");
        const std::string title = InsertStrings({heading1, aggregate, heading3, heading2}, ExcelText(171));
        const long version = MajorVersion();
        if (version == 7 || version == 8) {
            App().Get("Charts").Call("Add");
            Object chart = App().Get("ActiveChart");
            chart.Call("ChartWizard");
            chart.Call("ChartWizard", Named("Gallery", I(spec.gallery)), Named("Format", I(spec.format)), Named("SeriesLabels", I(1)),
                       Named("CategoryLabels", I(1)), Named("PlotBy", I(2)));
            chart.Call("ChartWizard", Named("ValueTitle", InsertStrings({aggregate, heading3}, ExcelText(168))),
                       Named("CategoryTitle", heading1));
            chart.Call("ChartWizard", Named("SeriesLabels", I(1)), Named("CategoryLabels", I(1)), Named("PlotBy", I(2)));
            chart.Let("HasTitle", true);
            chart.Get("ChartTitle").Get("Characters").Let("Text", title);
            if (version != 7 && !IsPie(spec.gallery)) {
                chart.Call("Axes", I(1), I(1)).Let("HasTitle", true);
                chart.Call("Axes", I(2), I(1)).Let("HasTitle", true);
            }
        } else if (version >= 9) {
            App().Get("Charts").Call("Add");
            Object chart = App().Get("ActiveChart");
            chart.Call("SetSourceData", Named("Source", corner.V()));
            chart.Call("Location", Named("Where", I(1)));
            // Location can move the chart, so the reference is fetched again before anything more
            // is set on it.
            chart = App().Get("ActiveChart");
            chart.Let("Type", I(spec.gallery));
            chart.Let("HasTitle", true);
            chart.Get("ChartTitle").Get("Characters").Let("Text", title);
            if (!IsPie(spec.gallery)) {
                chart.Call("Axes", I(1), I(1)).Let("HasTitle", false);
                chart.Call("Axes", I(2), I(1)).Let("HasTitle", false);
            }
        }
        Object chart = App().Get("ActiveChart");
        // Gallery 2 keeps the subtype it already has.
        if (spec.gallery != 2) chart.Call("ChartGroups", I(1)).Let("SubType", I(spec.format));
        chart.Get("ChartArea").Call("Select");
        FormatArea(App().Get("Selection"), -1);
        chart.Get("PlotArea").Call("Select");
        FormatArea(App().Get("Selection"), -4142);
        if (IsPie(spec.gallery)) PieLabels(chart);
        PasteAndDropChartSheet(sheetName, fr + h, fc + k + 1);
        return;
    }
    // Kinds 1 and 2 replace this count, because their grouping has added rows to the block since n
    // was taken.
    long m = n;
    std::string title;
    if (spec.kind == 0) {
        title = InsertStrings({heading1, heading2}, ExcelText(170));
    } else if (spec.kind == 1) {
        Object active = App().Get("ActiveSheet");
        active.Get("Range", Cell(active, fr, c2), Cell(active, fr, c2).Call("End", I(-4121))).Call("Select");
        // The last row of the measured column is the grand total that Subtotal puts below the
        // data; one is taken off so that it is not plotted as a category.
        m = ::CLng(App().Get("Selection").Get("Rows").Get("Count").V()) - 1;
        title = InsertStrings({heading1, aggregate, heading2}, ExcelText(169));
    } else {
        sheet.Get("Range", Cell(sheet, fr, c3), Cell(sheet, fr, c3).Call("End", I(-4121))).Call("Select");
        // Nothing is taken off here: the scan leaves a blank row between the last break row and
        // its grand total, so the measured run ends before the total.
        m = ::CLng(App().Get("Selection").Get("Rows").Get("Count").V());
        title = InsertStrings({heading1, aggregate, heading3}, ExcelText(169));
    }
    const long valueColumn = spec.kind == 2 ? c3 : c2;
    // Both ranges start at the heading row and have the same height, so categories and values stay
    // paired.
    Object first = Span(sheet, fr, c1, fr + m - 1, c1);
    Object second = Span(sheet, fr, valueColumn, fr + m - 1, valueColumn);
    Object source = App().Call("Union", first.V(), second.V());
    source.Call("Select");
    App().Get("Charts").Call("Add");
    Object chart = App().Get("ActiveChart");
    chart.Call("ChartWizard");
    chart.Call("ChartWizard", Named("Gallery", I(spec.gallery)), Named("Format", I(spec.format)), Named("SeriesLabels", I(1)),
               Named("CategoryLabels", I(1)), Named("PlotBy", I(2)));
    // Column 1 holds the categories for every kind (the source's first range): its heading names
    // the category axis, the value column's the value axis.
    chart.Call("ChartWizard", Named("ValueTitle", heading2), Named("CategoryTitle", heading1));
    // Kind 2 plots the third column, so the value title just set from heading2 is replaced.
    if (spec.kind == 2) chart.Call("ChartWizard", Named("ValueTitle", heading3));
    chart.Call("ChartWizard", Named("SeriesLabels", I(1)), Named("CategoryLabels", I(1)), Named("PlotBy", I(2)));
    chart.Get("ChartArea").Call("Select");
    FormatArea(App().Get("Selection"), -1);
    if (IsPie(spec.gallery)) PieLabels(chart);
    // For kind 2 the column after the block holds the labels of the break rows, so the chart moves
    // one further: with fc = 1 and k = 3 it starts in column 5 instead of 4.
    PasteAndDropChartSheet(sheetName, fr, fc + k + (spec.kind == 2 ? 1 : 0));
    // The chart sheet is gone by now, so the chart is looked up again before the subtype and title
    // are set.
    chart = App().Get("ActiveChart");
    chart.Call("ChartGroups", I(1)).Let("SubType", I(spec.format));
    chart.Call("ChartWizard", Named("Title", title), Named("SeriesLabels", I(1)), Named("CategoryLabels", I(1)), Named("PlotBy", I(2)));
    App().Get("Worksheets").Call("Item", sheetName).Call("Select");
    App().Get("Worksheets").Call("Item", sheetName).Call("Activate");
    Cell(App().Get("ActiveSheet"), fr, fc + k).Call("Select");
}

} // namespace vykexcel
