// Workbooks of the spreadsheet stand-in read and written by another program: Debian's
// python3-openpyxl, and a spreadsheet program's converter when one is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/office/tests/excel_fixture.h"
#include "platform/office/tests/python_reader.h"

namespace vyk::office {
namespace {

using vyk::com::Named;
using vyk::com::Variant;

namespace fs = std::filesystem;

bool HaveOpenpyxl() { return HavePythonModule("openpyxl"); }

class ExcelPeer : public ExcelTest {
protected:
    // The base runs first because it registers the server and installs the scripted host. A skip
    // raised here keeps the test body from running, while TearDown still restores the previous
    // host. It covers all tests of this fixture, the converter one included.
    void SetUp() override {
        ExcelTest::SetUp();
        if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    fs::path Script(const std::string& name, const std::string& text) { return Write(name, text); }
};

// The report the export builds for a grouping by region with a chart: imported, sorted,
// subtotalled, charted beside the data; and a pivot table of the same rows on a sheet of its own.
void BuildReport(const Ref& app, const fs::path& result, const fs::path& target) {
    Ref book = app.Get("Workbooks").Call("Add");
    // The name is settled before the import, because ImportResult notes the active workbook's name
    // and uses it to come back from the scratch workbook. It also gives the later Save its path.
    book.Call("SaveAs", Named("FileName", target.string()));
    ImportResult(app, result, "Sheet1");
    app.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", 8, 4)).Call("Select");
    // Subtotal starts a new group wherever column 1 changes, so equal regions must be adjacent
    // first. Unsorted, the seven records would make seven groups instead of three.
    app.Get("Selection").Call("Sort", Named("Key1", app.Get("Cells", 1, 1)), Named("Order1", 1), Named("Header", 1));
    // This takes one row more than the data: the headings and seven records fill rows 1 to 8, and
    // row 9 is blank. The expected rows show no group for it.
    app.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", 9, 4)).Call("Select");
    app.Get("Selection").Call("Subtotal", Named("GroupBy", 1), Named("Function", -4157),
                              Named("TotalList", Variant(vyk::com::SafeArray::FromValues({Variant(4)}, 1))),
                              Named("Replace", true), Named("PageBreaks", false), Named("SummaryBelowData", true));
    // Level 2 leaves the grand total and the region totals visible and hides the records. In the
    // saved file these have outline levels 0, 1 and 2, counted from zero.
    app.Get("ActiveSheet").Get("Outline").Call("ShowLevels", Named("RowLevels", 2));

    // Chart of the group totals: from the heading down to the last filled cell, less the grand total.
    app.Get("Range", app.Get("Cells", 1, 4), app.Get("Cells", 1, 4).Call("End", -4121)).Call("Select");
    // With three totals and the grand total added, the column is filled from row 1 to row 12. The
    // count of 12 less one gives m = 11, so the source is A1:A11 with D1:D11.
    const long m = CLng(app.Get("Selection").Get("Rows").Get("Count")) - 1;
    Ref source = app.Call("Union", app.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", m, 1)),
                          app.Get("Range", app.Get("Cells", 1, 4), app.Get("Cells", m, 4)));
    // Column 5 is the first one to the right of the data. The helper deletes its temporary chart
    // sheet, which is why the reader finds only the three worksheets.
    ChartBesideData(app, source, "Sheet1", 1, 5, "Amount by Region");

    // The pivot table of the original rows on a second sheet.
    app.Get("Worksheets", "Sheet2").Call("Activate");
    Ref data = app.Get("Worksheets", "Sheet2");
    data.Get("Range", "A1").Let("Value", "Region");
    data.Get("Range", "B1").Let("Value", "Product");
    data.Get("Range", "C1").Let("Value", "Amount");
    // These are the first four records of SalesResult without their code.
    const char* rows[][3] = {{"West", "Pens", "30"}, {"East", "Ink", "10"}, {"North", "Pads", "5"}, {"East", "Pens", "20"}};
    // Cells count from 1 and row 1 has the headings, so index 0 goes to row 2 and the block ends
    // at C5, matching the pivot's source range.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) data.Get("Cells", i + 2, j + 1).Let("Value", rows[i][j]);
    Ref pivot = data.Call("PivotTableWizard", Named("SourceType", 1), Named("SourceData", data.Get("Range", "A1:C5")),
                          Named("TableDestination", data.Get("Cells", 1, 5)), Named("TableName", "Vyk1"));
    pivot.Call("AddFields", Named("RowFields", "Region"), Named("ColumnFields", "Product"));
    Ref field = pivot.Call("PivotFields", "Amount");
    // The field has to become a data field before its function and number format have a summary to
    // apply to. The reader then sees it on no axis, but as 'Sum of Amount'.
    field.Let("Orientation", 4);
    field.Let("Function", -4157);
    field.Let("NumberFormat", "#,##0");

    app.Get("Worksheets", "Sheet1").Call("Activate");
    // Alerts are off around the save so that no question reaches the scripted host, which has no
    // answer prepared.
    app.Let("DisplayAlerts", false);
    app.Get("ActiveWorkbook").Call("Save");
    app.Let("DisplayAlerts", true);
}

// The workbook is loaded twice because openpyxl calculates nothing: the plain load gives formula
// text, and data_only gives the results stored by whoever saved the file.
const char* kReadReport = R"PY(
import sys, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
vals = openpyxl.load_workbook(path, data_only=True)
ws, wv = wb["Sheet1"], vals["Sheet1"]
print("sheets", wb.sheetnames)
for r in range(1, 13):
    print("row", r, [ws.cell(r, c).value for c in range(1, 5)], wv.cell(r, 4).value,
          ws.row_dimensions[r].outlineLevel, bool(ws.row_dimensions[r].hidden))
print("bold", ws["A1"].font.b, ws["A2"].font.b)
for ch in ws._charts:
    s = ch.series[0]
    print("chart", ch.tagname, getattr(ch, "type", None), s.val.numRef.f, s.cat.strRef.f if s.cat.strRef else s.cat.numRef.f)
p = wb["Sheet2"]
for pt in p._pivots:
    print("pivot", pt.name, pt.location.ref, [f.axis for f in pt.pivotFields],
          [(d.name, d.subtotal) for d in pt.dataFields])
    c = pt.cache
    print("cache", c.cacheSource.worksheetSource.sheet, c.cacheSource.worksheetSource.ref,
          [f.name for f in c.cacheFields], c.recordCount)
    print("records", len(c.records.r))
)PY";

TEST_F(ExcelPeer, ReportReadByAnotherProgram) {
    Ref app = Start();
    const fs::path target = File("Report.xls");
    BuildReport(app, Write("R1.txt", SalesResult()), target);
    // The ".xls" name holds Open XML; the reader wants its own extension.
    fs::copy_file(target, File("Report.xlsx"));
    const ScriptRun run = RunPythonFile(Script("read.py", kReadReport), {File("Report.xlsx").string()});
    ASSERT_TRUE(run.ok) << run.out;
    const std::string& o = run.out;
    // A missing line does not stop the test, so one run reports all mismatches, each with the full
    // output.
    auto has = [&](const std::string& line) { EXPECT_NE(o.find(line), std::string::npos) << line << "\n--- in ---\n" << o; };
    has("sheets ['Sheet1', 'Sheet2', 'Sheet3']");
    has("row 1 ['Region', 'Code', 'Product', 'Amount'] Amount 0 False");
    // The code is still '012' because the import reads column 2 as text; as a number it would have
    // lost its zero.
    has("row 2 ['East', '012', 'Ink', 10] 10 2 True");
    has("row 5 ['East Total', None, None, '=SUBTOTAL(9,D2:D4)'] 70 1 False");
    has("row 8 ['North Total', None, None, '=SUBTOTAL(9,D6:D7)'] 30 1 False");
    has("row 11 ['West Total', None, None, '=SUBTOTAL(9,D9:D10)'] 45 1 False");
    // SUBTOTAL skips other SUBTOTAL cells in its range, so D2:D11 gives 70 + 30 + 45 = 145 and
    // counts no record twice.
    has("row 12 ['Grand Total', None, None, '=SUBTOTAL(9,D2:D11)'] 145 0 False");
    has("bold True False");
    // The series starts at row 2 because row 1 supplies its label.
    has("chart barChart col Sheet1!$D$2:$D$11 Sheet1!$A$2:$A$11");
    // E1:I6 is two heading rows, three regions and a total row, by one label column, three
    // products and a total column.
    has("pivot Vyk1 E1:I6 ['axisRow', 'axisCol', None] [('Sum of Amount', 'sum')]");
    has("cache Sheet2 A1:C5 ['Region', 'Product', 'Amount'] 4");
    has("records 4");
}

const char* kWriteOwn = R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Alignment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Budget"
ws["A1"] = "Item"; ws["B1"] = "Cost"; ws["A1"].font = Font(bold=True)
ws["A2"] = "Paper"; ws["B2"] = 12.5; ws["B2"].number_format = "#,##0.00"
ws["A3"] = "Ink"; ws["B3"] = 7
ws["B4"] = "=SUM(B2:B3)"
ws["A2"].fill = PatternFill("solid", fgColor="FFFF99")
ws.column_dimensions["A"].width = 30
ws["C1"] = "Title"; ws["C1"].font = Font(name="Arial", size=14, italic=True, underline="single", color="FF0000")
ws["C2"] = datetime.datetime(2026, 3, 4); ws["C2"].number_format = "yyyy-mm-dd"
ws["C3"] = "top"; ws["C3"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True)
ws["C4"] = "boxed"
ws["C4"].border = Border(left=Side("thin"), right=Side("medium", color="0000FF"), top=Side("dashed"), bottom=Side("double"))
ws.merge_cells("A6:C6"); ws["A6"] = "merged"
ws.row_dimensions[3].height = 40
ws.column_dimensions["E"].hidden = True
ws["D2"] = "=Notes!A2*2"
ws.freeze_panes = "B2"
ws["A8"] = "detail"; ws["A9"] = "detail"
ws.row_dimensions.group(8, 9, outline_level=1, hidden=True)
n = wb.create_sheet("Notes"); n["A1"] = "keep me"; n["A2"] = 21
from openpyxl.workbook.defined_name import DefinedName
wb.defined_names.append(DefinedName("Total", attr_text="Notes!$A$2"))
wb.save(sys.argv[1])
)PY";

// The last lines accept defined names either as a mapping or as an object with a definedName list,
// since openpyxl has offered both.
const char* kReadOwn = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
v = openpyxl.load_workbook(sys.argv[1], data_only=True)
ws = wb["Budget"]
print("sheets", wb.sheetnames)
print("cells", [[ws.cell(r, c).value for c in (1, 2)] for r in range(1, 6)])
print("value", v["Budget"]["B4"].value, v["Budget"]["B5"].value, v["Budget"]["D2"].value)
print("format", ws["A1"].font.b, ws["B2"].number_format, ws["A2"].fill.fgColor.rgb, round(ws.column_dimensions["A"].width))
f = ws["C1"].font
print("font", f.name, f.sz, f.i, f.u, f.color.rgb if f.color else None)
print("date", ws["C2"].value, ws["C2"].number_format)
a = ws["C3"].alignment
print("align", a.horizontal, a.vertical, a.wrap_text)
b = ws["C4"].border
print("border", b.left.style, b.right.style, b.right.color.rgb if b.right.color else None, b.top.style, b.bottom.style)
print("merged", [str(r) for r in ws.merged_cells.ranges], ws["A6"].value)
print("height", ws.row_dimensions[3].height, "hidden", ws.column_dimensions["E"].hidden)
print("notes", wb["Notes"]["A1"].value)
print("frozen", ws.freeze_panes)
print("outline", [(ws.row_dimensions[r].outlineLevel, bool(ws.row_dimensions[r].hidden)) for r in (7, 8, 9)])
names = wb.defined_names
print("names", [(d.name, d.attr_text) for d in (names.values() if hasattr(names, "values") else names.definedName)])
)PY";

TEST_F(ExcelPeer, WorkbookOfAnotherProgramKeepsWhatItHad) {
    const fs::path own = File("own.xlsx");
    const ScriptRun made = RunPythonFile(Script("write.py", kWriteOwn), {own.string()});
    ASSERT_TRUE(made.ok) << made.out;
    Ref app = Start();
    Ref book = app.Get("Workbooks").Call("Open", Named("FileName", own.string()));
    EXPECT_EQ(CDbl(app.Get("Worksheets", "Budget").Get("Range", "B4").Get("Value")), 19.5);
    // One small edit forces a real rewrite of the file. B5 becomes 19.5 * 2 = 39, while D2 takes
    // 21 from Notes and gives 42.
    app.Get("Worksheets", "Budget").Get("Range", "B5").Let("Value", "=B4*2");
    book.Call("Save");
    // False discards changes on closing; the Save above has already written them, and the file is
    // released before Python opens it.
    book.Call("Close", false);
    const ScriptRun run = RunPythonFile(Script("read.py", kReadOwn), {own.string()});
    ASSERT_TRUE(run.ok) << run.out;
    auto has = [&](const std::string& line) { EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n--- in ---\n" << run.out; };
    has("sheets ['Budget', 'Notes']");
    has("cells [['Item', 'Cost'], ['Paper', 12.5], ['Ink', 7], [None, '=SUM(B2:B3)'], [None, '=B4*2']]");
    has("value 19.5 39 42");
    has("format True #,##0.00 FFFFFF99 30");
    has("font Arial 14.0 True single FFFF0000");
    has("date 2026-03-04 00:00:00 yyyy-mm-dd");
    has("align center top True");
    has("border thin medium FF0000FF dashed double");
    has("merged ['A6:C6'] merged");
    has("height 40.0 hidden True");
    has("notes keep me");
    has("frozen B2");
    // Row 7 lies just outside the group and shows that the outline has not spread.
    has("outline [(0, False), (1, True), (1, True)]");
    has("names [('Total', 'Notes!$A$2')]");
}

TEST_F(ExcelPeer, SpreadsheetProgramConvertsTheReport) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no spreadsheet program installed";
    Ref app = Start();
    BuildReport(app, Write("R1.txt", SalesResult()), File("Report.xlsx"));
    // Changing directory makes the CSV land in the machine folder, and HOME keeps the converter's
    // profile there too. The timeout turns a hang into a nonzero status, which fails the assertion
    // below.
    const std::string cmd = "cd '" + machine_.Path().string() +
                            "' && HOME='" + machine_.Path().string() +
                            "' timeout 180 soffice --headless --convert-to csv Report.xlsx >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(File("Report.csv"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Grand Total"), std::string::npos) << text.str();
    // 145 is the sum of all seven amounts, and no other cell of the report's first sheet contains
    // these digits.
    EXPECT_NE(text.str().find("145"), std::string::npos) << text.str();
}

} // namespace
} // namespace vyk::office
