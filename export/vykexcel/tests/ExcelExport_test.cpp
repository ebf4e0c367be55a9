// Tests of the Excel export object against the spreadsheet stand-in: the run sequence and its
// failures, the hand-over, and each grouping kind and chart type read back from the saved
// workbook by python3-openpyxl.
#include <sstream>

#include "platform/forms/MessageLoop.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

// Sales by category, product and region: three categories in mixed order.
const std::string kSales =
    "Category,Product,Region,Amount\r\n"
    "TOOLS,Hammer,East,12\r\n"
    "GARDEN,Hose,West,30\r\n"
    "TOOLS,Saw,West,8\r\n"
    "KITCHEN,Pan,East,25\r\n"
    "GARDEN,Rake,East,5\r\n"
    "TOOLS,Drill,East,40\r\n";

// What the saved workbook holds, one fact a line: sheet names, cells with formulas and cached
// values, outline levels, charts and pivot tables.
constexpr const char* kDump = R"(import sys, openpyxl
path = sys.argv[1]
f = openpyxl.load_workbook(open(path, 'rb'))
v = openpyxl.load_workbook(open(path, 'rb'), data_only=True)
print('sheets', ','.join(f.sheetnames))
for ws in f.worksheets:
    wv = v[ws.title]
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print('cell', ws.title, c.coordinate, repr(c.value), repr(wv[c.coordinate].value))
    for r, d in sorted(ws.row_dimensions.items()):
        if d.outline_level:
            print('outline', ws.title, r, d.outline_level, 'hidden' if d.hidden else 'shown')
    for ch in ws._charts:
        refs = [s.val.numRef.f for s in ch.series if s.val and s.val.numRef]
        cats = [(s.cat.strRef or s.cat.numRef).f for s in ch.series if s.cat and (s.cat.strRef or s.cat.numRef)]
        print('chart', ws.title, ch.tagname, getattr(ch, 'barDir', '-'), '|'.join(refs), '|'.join(cats))
    for p in ws._pivots:
        names = [cf.name for cf in p.cache.cacheFields]
        rows = [names[x.x] for x in p.rowFields]
        cols = [names[x.x] for x in p.colFields if x.x >= 0]
        data = [(d.name, d.subtotal, names[d.fld]) for d in p.dataFields]
        print('pivot', ws.title, p.name, rows, cols, data)
)";

class ExcelExport : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        Register(EXCEL_SERVER_LIBRARY);
        Register(VYKEXCEL_SERVER_LIBRARY);
        results = Write("sales.txt", kSales);
        workbook = File("out.xls");
    }
    Ref NewExport() {
        Ref x = vyk::com::CreateObject("VykExcel.TarvExcel");
        x.Let("Workbook", workbook.string());
        x.Let("WorkSheetName", "SALES");
        x.Let("ImportRange", "A1");
        x.Let("QueryResults", results.string());
        x.Let("SaveFile", true);
        return x;
    }
    std::string Run(const Ref& x) { return RunExport(x, "VykExcelExecute"); }
    std::string Dump() {
        if (!HavePythonModule("openpyxl")) return ADD_FAILURE() << "python3-openpyxl is missing", std::string();
        auto r = Python(kDump, {workbook.string()});
        EXPECT_TRUE(r.ok) << r.out;
        return r.out;
    }
    fs::path results, workbook;
};

TEST_F(ExcelExport, RowsLandAtTheStartCellWithBoldHeadingsAndExcelIsQuit) {
    Ref x = NewExport();
    x.Let("ImportRange", "B3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    EXPECT_TRUE(Has(d, "cell SALES B3 'Category' 'Category'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E3 'Amount' 'Amount'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES B9 'TOOLS' 'TOOLS'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E9 40 40")) << d;
    EXPECT_EQ(d.find("cell SALES B10"), std::string::npos) << d;
    // The export started Excel for itself and nobody holds the hand-over: it is gone.
    EXPECT_EQ(FindWindowA("XLMain", nullptr), nullptr);
    EXPECT_EQ(CLng(x.Get("iColumnCount")), 4);
}

TEST_F(ExcelExport, MissingRequestsAndArgumentsAreRefusedWithTheirTexts) {
    Ref x = vyk::com::CreateObject("VykExcel.TarvExcel");
    EXPECT_NE(Run(x).find("הביצוע הופסק"), std::string::npos);
    x.Let("SaveFile", true);
    const std::string all = Run(x);
    EXPECT_EQ(all, "מיקום חוברת העבודה חסר.\r מיקום הקובץ לפלט השאילתה חסר. \r שם גליון העבודה חסר.\r טווח היבוא חסר. ");
    Ref y = NewExport();
    y.Let("QueryResults", File("none.txt").string());
    EXPECT_EQ(Run(y), "קובץ הפלט <" + File("none.txt").string() + "> המכיל את תוצאות הפלט לא נמצא. ");
    EXPECT_FALSE(fs::exists(workbook));
}

TEST_F(ExcelExport, FailureClosesOnlyItsOwnWorkbookAndLeavesTheUsersOpen) {
    // The user's Excel with an unsaved workbook of their own.
    Ref excel = Start("Excel.APPLICATION");
    excel.Let("Visible", true);
    Ref mine = excel.Get("Workbooks").Call("Add");
    mine.Get("Worksheets").Call("Item", 1).Get("Range", "A1").Let("Value", "keep me");
    Ref x = NewExport();
    x.Let("ImportRange", "NOT A RANGE");
    const std::string text = Run(x);
    EXPECT_NE(text.find("NOT A RANGE"), std::string::npos) << text;
    // The run's new workbook is closed; the user's stays open, unchanged, and Excel visible.
    EXPECT_EQ(CLng(excel.Get("Workbooks").Get("Count")), 1);
    EXPECT_EQ(CStr(excel.Get("Workbooks").Call("Item", 1).Get("Worksheets").Call("Item", 1).Get("Range", "A1").Get("Value")), "keep me");
    EXPECT_TRUE(CBool(excel.Get("Visible")));
}

TEST_F(ExcelExport, AnOpenTargetIsActivatedSoTheImportGoesIntoIt) {
    Ref excel = Start("Excel.APPLICATION");
    excel.Let("Visible", true);
    Ref target = excel.Get("Workbooks").Call("Add");
    target.Call("SaveAs", workbook.string());
    Ref other = excel.Get("Workbooks").Call("Add");
    other.Get("Worksheets").Call("Item", 1).Get("Range", "A1").Let("Value", "other");
    other.Call("Activate");
    Ref x = NewExport();
    x.Let("ViewExcel", true);
    ASSERT_EQ(Run(x), "");
    EXPECT_EQ(CStr(other.Get("Worksheets").Call("Item", 1).Get("Range", "A1").Get("Value")), "other");
    EXPECT_EQ(CStr(target.Get("Worksheets").Call("Item", "SALES").Get("Range", "A1").Get("Value")), "Category");
    // Shown: both workbooks stay open in the visible Excel.
    EXPECT_EQ(CLng(excel.Get("Workbooks").Get("Count")), 2);
}

// The show step on this desktop: Excel's window maximised and no longer topmost, and the workbook
// as the run left it handed to the desktop's opener; a workbook with changes not saved goes as a
// copy, and the file on disk keeps what it held.
TEST_F(ExcelExport, AShownResultGoesToTheDesktopsOpenerAndExcelsWindowIsNotTopmost) {
    vyk::shell::Recorder shell;
    Ref excel = Start("Excel.APPLICATION");
    const HWND window = FindWindowA("XLMain", nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    ASSERT_TRUE(vyk::windows::IsTopmost(window));
    Ref x = NewExport();
    x.Let("ViewExcel", true);
    ASSERT_EQ(Run(x), "");
    EXPECT_FALSE(vyk::windows::IsTopmost(window));
    EXPECT_TRUE(IsZoomed(window));
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(fs::path(calls[0].file), fs::absolute(workbook).lexically_normal());
    EXPECT_EQ(calls[0].showCommand, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Has(Dump(), "cell SALES A1 'Category' 'Category'"));

    // Into the workbook again, now open, shown without saving: a copy with the second import.
    const std::string before = Dump();
    Ref again = NewExport();
    again.Let("SaveFile", false);
    again.Let("ViewExcel", true);
    again.Let("bMinimiseExcel", true);
    again.Let("ImportRange", "G1");
    ASSERT_EQ(Run(again), "");
    calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].showCommand, SW_SHOWMINNOACTIVE);
    const fs::path copy = calls[1].file;
    EXPECT_NE(copy, fs::absolute(workbook).lexically_normal());
    EXPECT_TRUE(copy.string().ends_with(".xls")) << copy;
    EXPECT_EQ(Dump(), before);
    const fs::path kept = workbook;
    workbook = copy;
    EXPECT_TRUE(Has(Dump(), "cell SALES G1 'Category' 'Category'"));
    workbook = kept;
    // The copy left the workbook as it was in Excel: its own name, its changes still unsaved.
    Ref book = excel.Get("ActiveWorkbook");
    EXPECT_EQ(fs::path(CStr(book.Get("FullName"))), fs::absolute(workbook).lexically_normal());
    EXPECT_FALSE(CBool(book.Get("Saved")));
    vyk::com::ResumeNext([&] { excel.Let("DisplayAlerts", false); });
}

TEST_F(ExcelExport, SubtotalsByCategoryWithTheirValuesAndOutline) {
    Ref x = NewExport();
    x.Let("sCharting", "1,0,0,7,0,0,3,-1");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // Sorted by category; Excel's own subtotal rows below each group and a grand total.
    EXPECT_TRUE(Has(d, "cell SALES A2 'GARDEN' 'GARDEN'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D4 '=SUBTOTAL(9,D2:D3)' 35")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6 '=SUBTOTAL(9,D5:D5)' 25")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D10 '=SUBTOTAL(9,D7:D9)' 60")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D11 '=SUBTOTAL(9,D2:D10)' 120")) << d;
    EXPECT_NE(d.find("outline SALES 2 2 hidden"), std::string::npos) << d;
    EXPECT_NE(d.find("outline SALES 4 1 shown"), std::string::npos) << d;
}

// Run again into the workbook it does not replace, once with fewer rows: the report's sheet is
// written afresh, with no stale row, subtotal, outline level or chart of the run before, and the
// workbook's other sheets stay as they were.
TEST_F(ExcelExport, ARerunIntoTheSameWorkbookWritesItsSheetAfresh) {
    Ref x = NewExport();
    x.Let("sCharting", "1,0,1,7,0,0,3,-1");
    ASSERT_EQ(Run(x), "");
    const std::string first = Dump();
    ASSERT_TRUE(Has(first, "cell SALES D11 '=SUBTOTAL(9,D2:D10)' 120")) << first;
    Ref again = NewExport();
    again.Let("sCharting", "1,0,1,7,0,0,3,-1");
    ASSERT_EQ(Run(again), "");
    const std::string second = Dump();
    EXPECT_EQ(second, first);

    results = Write("fewer.txt", "Category,Product,Region,Amount\r\nTOOLS,Hammer,East,12\r\nGARDEN,Hose,West,30\r\n");
    Ref fewer = NewExport();
    fewer.Let("sCharting", "1,0,1,7,0,0,3,-1");
    ASSERT_EQ(Run(fewer), "");
    const std::string d = Dump();
    EXPECT_TRUE(Has(d, "cell SALES D5 '=SUBTOTAL(9,D4:D4)' 12")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6 '=SUBTOTAL(9,D2:D5)' 42")) << d;
    for (const char* stale : {"cell SALES A7 ", "cell SALES D11 ", "outline SALES 6 ", "outline SALES 10 "})
        EXPECT_EQ(d.find(stale), std::string::npos) << stale << "\n" << d;
    std::size_t charts = 0;
    for (std::size_t at = d.find("chart SALES"); at != std::string::npos; at = d.find("chart SALES", at + 1)) ++charts;
    EXPECT_EQ(charts, 1u) << d;
}

TEST_F(ExcelExport, ReportBreaksCarryTheirFormulasCaptionsAndGrandTotal) {
    Ref x = NewExport();
    // Breaks on category and region, totals of the amount, sum.
    x.Let("sCharting", "2,0,0,0,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    EXPECT_TRUE(Has(d, "cell SALES A2 'GARDEN' 'GARDEN'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES C2 'East' 'East'")) << d;
    // GARDEN East (Rake 5), its inner break, GARDEN West (Hose 30), inner break, outer break.
    EXPECT_TRUE(Has(d, "cell SALES D3 '=SUbtotal(9,D2:D2)' 5")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E3 'סיכום בינויים של סכום' 'סיכום בינויים של סכום'")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D5 '=SUbtotal(9,D4:D4)' 30")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6 '=subtotal(9,D2:D5)' 35")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E6 'סיכום הקבצה סכום' 'סיכום הקבצה סכום'")) << d;
    // KITCHEN and TOOLS share the region East across their border: no inner break there.
    EXPECT_TRUE(Has(d, "cell SALES D8 '=subtotal(9,D7:D7)' 25")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D16 '=SUbtotal(9,D2:D15)' 120")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E16 'סיכום כולל של סכום ' 'סיכום כולל של סכום '")) << d;
    EXPECT_NE(d.find("outline SALES 2 2 hidden"), std::string::npos) << d;
}

TEST_F(ExcelExport, PivotTableOfAmountsByCategoryAndRegion) {
    Ref x = NewExport();
    x.Let("sCharting", "3,0,0,7,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    EXPECT_NE(d.find("pivot SALES ציר Vyk1 ['Category'] ['Region'] [('סכום מתוך Amount ', 'sum', 'Amount')]"), std::string::npos) << d;
    // The result keeps its headings beside the pivot, whose cells hold its totals: GARDEN 35,
    // KITCHEN 25, TOOLS 60, 120 in all. The workbook made for the export holds its one sheet.
    for (const char* cell : {"cell SALES A1 'Category'", "cell SALES D1 'Amount'", "cell SALES F2 'Category'", "cell SALES F3 'GARDEN'",
                             "cell SALES I3 35 ", "cell SALES I4 25 ", "cell SALES I5 60 ", "cell SALES I6 120 "})
        EXPECT_NE(d.find(cell), std::string::npos) << cell << "\n" << d;
    EXPECT_NE(d.find("sheets SALES\n"), std::string::npos) << d;
}

TEST_F(ExcelExport, ChartOfEachTypeOverTheBlock) {
    struct Case {
        int type;
        const char* tag;
    };
    // The spreadsheet stand-in writes the 3-D types in their flat forms.
    const Case cases[] = {{0, "areaChart -"}, {1, "barChart bar"}, {2, "barChart col"}, {3, "lineChart -"}, {4, "pieChart -"},
                          {5, "areaChart -"}, {6, "barChart bar"}, {7, "barChart col"}, {8, "lineChart -"}, {9, "pieChart -"}};
    for (const auto& c : cases) {
        fs::remove(workbook);
        Ref x = NewExport();
        x.Let("sCharting", "0,0,1," + std::to_string(c.type) + ",0,1,3,-1");
        ASSERT_EQ(Run(x), "") << c.type;
        const std::string d = Dump();
        // Amounts by product: the value series over D2:D7, the categories from B2:B7.
        EXPECT_NE(d.find(std::string("chart SALES ") + c.tag + " "), std::string::npos) << c.type << "\n" << d;
        EXPECT_NE(d.find(" SALES!$D$2:$D$7 SALES!$B$2:$B$7\n"), std::string::npos) << c.type << "\n" << d;
        EXPECT_EQ(d.find("sheets SALES,Chart"), std::string::npos) << d;
    }
}

TEST_F(ExcelExport, ChartsFollowTheGroupingKinds) {
    struct Case {
        const char* spec;
        const char* values;
    };
    // Kind 1 stops above the grand total; kind 2 charts the third column; kind 3 the pivot table.
    const Case cases[] = {{"1,0,1,7,0,0,3,-1", "$D$2:$D$10"}, {"2,0,1,7,0,0,2,3", "$D$2:$D"}, {"3,0,1,7,0,0,2,3", "chart SALES barChart col"}};
    for (const auto& c : cases) {
        fs::remove(workbook);
        Ref x = NewExport();
        x.Let("sCharting", c.spec);
        ASSERT_EQ(Run(x), "") << c.spec;
        const std::string d = Dump();
        EXPECT_NE(d.find("chart SALES"), std::string::npos) << c.spec << "\n" << d;
        EXPECT_NE(d.find(c.values), std::string::npos) << c.spec << "\n" << d;
    }
}

TEST_F(ExcelExport, FailedBreakRowFailsTheExportWithTheGroupingText) {
    // The second break row cannot be inserted: the export reports it instead of a short report.
    testing::ScriptFailure({"Range.Insert", 2, 1004, "Microsoft Excel", "Insert method of Range class failed"});
    Ref x = NewExport();
    x.Let("sCharting", "2,0,0,0,0,0,2,3");
    EXPECT_EQ(Run(x), "הקבצת תוצאות השאילתה נכשלה. השגיאה  1004 נוצרה על ידי Microsoft Excel , הודעת שגיאה: Insert method of Range class failed");
}

TEST_F(ExcelExport, PivotChartOnAVersionTenExcel) {
    testing::SetApplicationVersion("10.0");
    Ref x = NewExport();
    x.Let("sCharting", "3,0,1,8,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    EXPECT_NE(Dump().find("chart SALES lineChart"), std::string::npos);
}

TEST_F(ExcelExport, EndOfSheetOnVersionSevenGivesItsOwnText) {
    testing::SetApplicationVersion("7.0");
    testing::ScriptFailure({"Workbooks.OpenText", 1, 1004, "Microsoft Excel", "end of sheet"});
    Ref x = NewExport();
    EXPECT_EQ(Run(x), "יבוא תוצאות השאילתה נכשל. סוף גליון העבודה הגיע. ");
}

TEST_F(ExcelExport, MalformedChartOptionsFailBeforeAnyFormatting) {
    Ref x = NewExport();
    x.Let("sCharting", "X,0,0,0,0,0,3,-1");
    const std::string text = Run(x);
    EXPECT_EQ(text, "הקבצת תוצאות השאילתה נכשלה. השגיאה  13 נוצרה על ידי VykExcel , הודעת שגיאה: Type mismatch");
    EXPECT_FALSE(fs::exists(workbook) && Dump().find("outline") != std::string::npos);
}

TEST_F(ExcelExport, StackKeepsOneExcelThroughTheHandOverAndLeavesThreeSheets) {
    // The stack runner's own semaphore: Excel was not running, so it was started for the stack.
    const std::string name = vyk::sync::ProcessScopedName("Want VORP Excel");
    HANDLE stack = CreateSemaphoreA(nullptr, 5000, 10000, name.c_str());
    ASSERT_NE(stack, nullptr);
    // A semaphore of the protocol's plain name, as another process held it before each process had
    // its own, keeps nothing of ours.
    HANDLE others = CreateSemaphoreA(nullptr, 5000, 10000, "Want VORP Excel");
    ASSERT_NE(others, nullptr);
    for (int i = 1; i <= 3; ++i) {
        HANDLE passed = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, name.c_str());
        ASSERT_NE(passed, nullptr);
        // Before the last member the stack lets its own handle go, after opening the member's.
        if (i == 3) {
            ReleaseSemaphore(stack, 1, nullptr);
            CloseHandle(stack);
        }
        Ref x = NewExport();
        x.Let("WorkSheetName", "R" + std::to_string(i));
        x.Let("lSemPhoreHandle", static_cast<std::int32_t>(vyk::sync::HandleToNumber(passed)));
        ASSERT_EQ(Run(x), "") << i;
        // Kept running for the next member; quit after the last.
        EXPECT_EQ(FindWindowA("XLMain", nullptr) != nullptr, i < 3) << i;
    }
    const std::string d = Dump();
    for (const char* s : {"R1", "R2", "R3"}) EXPECT_NE(d.find(std::string("cell ") + s + " A1 'Category'"), std::string::npos) << d;
    CloseHandle(others);
}

TEST_F(ExcelExport, StopDuringTheImportLeavesExcelShownAndTheWorkbookUnsaved) {
    Ref x = NewExport();
    // The stop call arrives while the import lets window messages run.
    forms::MessageLoop::Get().Post([x] { x.Call("ExcelStop"); });
    const bool ok = CBool(x.Call("VykExcelExecute"));
    EXPECT_FALSE(ok);
    EXPECT_NE(CStr(x.Get("ErrorMessage")).find("בוטל"), std::string::npos);
    HWND excel = FindWindowA("XLMain", nullptr);
    ASSERT_NE(excel, nullptr);
    // The new workbook was saved empty when it was created; the import reached it unsaved.
    const std::string d = Dump();
    EXPECT_EQ(d.find("'Category'"), std::string::npos) << d;
    Ref app = vyk::com::GetObject("", "Excel.APPLICATION");
    started_.push_back(app);
    EXPECT_TRUE(CBool(app.Get("Visible")));
}

} // namespace
} // namespace vyk::office
