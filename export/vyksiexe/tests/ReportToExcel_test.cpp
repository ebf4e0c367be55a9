// A report of the sample server run by the program to Excel through the real export runner, the
// Excel export object and the spreadsheet stand-in; the saved workbook read by python3-openpyxl.
#include <dlfcn.h>

#include <algorithm>

#include "platform/cancelserver/cancel_window.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/tests/python_reader.h"
#include "platform/office/xlsx_file.h"
#include "platform/sprelli/sprelli_document.h"
#include "platform/win32/window.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class ReportToExcel : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        for (const char* library : {EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY, SPRELLI_SERVER_LIBRARY,
                                    VYKSPRELLI_SERVER_LIBRARY, VYKACCESS_SERVER_LIBRARY, CANCELSERVER_LIBRARY}) {
            void* handle = dlopen(library, RTLD_NOW);
            ASSERT_NE(handle, nullptr) << dlerror();
            auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
            ASSERT_NE(reg, nullptr);
            ASSERT_EQ(reg(), S_OK);
        }
        g.sCurrentObject = "Q.SALES_BY_CATEGORY";
        dialog.bSurpressAllErrorMessages = true;
    }
    std::vector<std::string> History() {
        std::vector<std::string> locations;
        const std::string root = g.SettingsRoot + "ReportsRun";
        if (!EnumUserRegSubKeys(g, root, "")) return locations;
        const auto keys = g.RegEnumArray;
        for (const auto& row : keys)
            if (!row[1].empty()) locations.push_back(GetRegValue(g, HKEY_CURRENT_USER, root + "\\" + row[1], "Location"));
        return locations;
    }
    void Run() { RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text()); }
    // The script's standard output; a test failure when it did not end well.
    std::string Python(const std::string& script, const std::string& arg) {
        const auto run = vyk::office::RunPython(machine_.Path(), script, {arg});
        EXPECT_TRUE(run.ok) << run.out;
        return run.out;
    }
};

bool HoldsText(const vyk::office::Book& book, const std::string& text) {
    for (int i = 0; i < book.Count(); ++i) {
        const auto& sheet = *book.SheetAt(i);
        for (int r = 1; r <= sheet.StoredRows(); ++r)
            for (int c = 1; c <= sheet.StoredColumns(r); ++c)
                if (vyk::office::ValueText(sheet.GetValue(r, c)) == text) return true;
    }
    return false;
}

// The workbook as rows of cell values, one line per row, cells separated by "|".
constexpr const char* kReadRows = R"(import sys, openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
print(','.join(wb.sheetnames))
ws = wb[wb.sheetnames[-1]] if 'VYK' not in wb.sheetnames else wb['VYK']
for row in ws.iter_rows(values_only=True):
    print('|'.join('' if v is None else str(v) for v in row))
print('bold', ws['A1'].font.b)
)";

TEST_F(ReportToExcel, WorkbookHoldsTheRowsAtTheStartCellAndTheHistoryNamesIt) {
    dialog.CmbOutput.SetText(LoadResString(34));
    RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path workbook = history[0];
    ASSERT_TRUE(std::filesystem::is_regular_file(workbook)) << workbook << "\n" << Log();
    const std::string rows = Python(kReadRows, workbook.string());
    EXPECT_NE(rows.find("VYK"), std::string::npos) << rows;
    // The headings in row 1 from column A, then one row per category, sorted as the query sorts.
    const std::string sheet = rows.substr(rows.find('\n') + 1);
    EXPECT_EQ(sheet.rfind("CATEGORY|UNITS|VALUE\nGARDEN|", 0), 0u) << rows;
    for (const char* category : {"KITCHEN", "OFFICE", "TOOLS"})
        EXPECT_NE(sheet.find("\n" + std::string(category) + "|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("bold True"), std::string::npos) << rows;
}

// The non-empty cells of the workbook or document, one "sheet cell value" a line, in row order.
constexpr const char* kReadXlsxCells = R"(import sys, openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(ws.title, c.coordinate, c.value)
)";
constexpr const char* kReadOdsCells = R"(import sys
from odf.opendocument import load
from odf import table
from odf.namespaces import TABLENS, OFFICENS
d = load(sys.argv[1])
for t in d.spreadsheet.getElementsByType(table.Table):
    r = 0
    for row in t.getElementsByType(table.TableRow):
        n = int(row.getAttrNS(TABLENS, 'number-rows-repeated') or 1)
        c = 0
        for cell in row.getElementsByType(table.TableCell):
            m = int(cell.getAttrNS(TABLENS, 'number-columns-repeated') or 1)
            if cell.getAttrNS(OFFICENS, 'value-type'):
                value = cell.getAttrNS(OFFICENS, 'value') if cell.getAttrNS(OFFICENS, 'value-type') == 'float' else str(cell)
                print(t.getAttrNS(TABLENS, 'name'), '%s%d' % (chr(65 + c), r + 1), value)
            c += m
        r += n
)";

// The sheet and start cell that the target options dialog stores, in the form of each
// application, read back from the saved file by another program.
TEST_F(ReportToExcel, RowsLandOnTheChosenSheetAtTheChosenStartCell) {
    const struct {
        int app;
        const char* switches;
        const char* reader;
    } cases[] = {{34, "/+1/B Sales/C B3/IT", kReadXlsxCells}, {35, "/+2 /B Sales/C B3..B3/IT", kReadOdsCells}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        dialog.CmbOutput.SetText(LoadResString(c.app));
        dialog.sCreatedCommandLine = c.switches;
        const std::size_t before = History().size();
        Run();
        const auto history = History();
        ASSERT_EQ(history.size(), before + 1) << Log();
        const std::string cells = Python(c.reader, history.back());
        // Headings from B3, the first category under them, nothing above or left of the block.
        for (const char* cell : {"SALES B3 CATEGORY\n", "SALES C3 UNITS\n", "SALES D3 VALUE\n", "SALES B4 GARDEN\n", "SALES B7 TOOLS\n"})
            EXPECT_NE(cells.find(cell), std::string::npos) << cell << "\n" << cells;
        for (const char* cell : {"SALES A", "SALES B1 ", "SALES B2 ", "SALES B8 "})
            EXPECT_EQ(cells.find(cell), std::string::npos) << cell << "\n" << cells;
    }
}

// The table that the report names in the database, which the Access stand-in keeps as SQLite.
TEST_F(ReportToExcel, AccessReportWritesItsRowsIntoTheNamedTable) {
    dialog.CmbOutput.SetText(LoadResString(36));
    dialog.sCreatedCommandLine = "/+0/B Sales/C TRUE";
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    EXPECT_EQ(std::filesystem::path(history[0]).extension(), ".mdb");
    const std::string rows = Python(R"(import sys, sqlite3
db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
cur = db.execute('SELECT * FROM SALES ORDER BY 1')
print('|'.join(d[0] for d in cur.description))
for row in cur:
    print('|'.join(str(v) for v in row))
)",
                                    history[0]);
    EXPECT_EQ(rows.rfind("CATEGORY|UNITS|VALUE\nGARDEN|", 0), 0u) << rows;
    std::size_t lines = 0;
    for (char ch : rows) lines += ch == '\n';
    EXPECT_EQ(lines, 5u) << rows;
    for (const char* category : {"\nKITCHEN|", "\nOFFICE|", "\nTOOLS|"}) EXPECT_NE(rows.find(category), std::string::npos) << rows;
}

// A failure inside the export closes only what the export opened: the workbook or document the
// user has open in the running application stays open with its unsaved value, and the run ends
// without a history entry.
TEST_F(ReportToExcel, UsersOwnWorkbookSurvivesAFailedRun) {
    const struct {
        int app;
        const char* failing;  // the stand-in's call that fails during the export
    } cases[] = {{34, "Workbooks.OpenText"}, {35, "RangeCombineText"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        vyk::office::testing::ResetTestFacilities();
        using vyk::com::Object;
        const bool excel = c.app == 34;
        Object running = vyk::com::CreateObject(excel ? "Excel.APPLICATION" : "Sprelli.Workbook");
        Object application = excel ? running : Object::FromVariant(running.Get("application"));
        application.Let("Visible", true);
        Object mine = excel ? Object::FromVariant(Object::FromVariant(application.Get("Workbooks")).Call("Add"))
                            : Object::FromVariant(application.Call("NewDocument"));
        const std::string myName = ::CStr(mine.Get("Name"));
        const auto myCell = [&] {
            return excel ? Object::FromVariant(Object::FromVariant(Object::FromVariant(mine.Get("Worksheets")).Get("Item", 1)).Get("Range", "A1"))
                         : Object::FromVariant(mine.Get("Ranges", "A:A1"));
        };
        myCell().Let(excel ? "Value" : "Contents", "mine");
        vyk::office::testing::ScriptFailure({c.failing});
        dialog.CmbOutput.SetText(LoadResString(c.app));
        Run();
        EXPECT_TRUE(History().empty()) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find("1004"), std::string::npos) << log;
        Object documents = Object::FromVariant(application.Get(excel ? "Workbooks" : "Documents"));
        EXPECT_EQ(::CLng(documents.Get("Count")), 1);
        EXPECT_EQ(::CStr(Object::FromVariant(application.Get(excel ? "ActiveWorkbook" : "ActiveDocument")).Get("Name")), myName);
        EXPECT_EQ(::CStr(myCell().Get(excel ? "Value" : "Contents")), "mine");
        EXPECT_TRUE(::CBool(application.Get("Visible")));
        running.Let("DisplayAlerts", false);
        application.Call("Quit");
        std::filesystem::remove(ErrorLogPath(g));
    }
}

// The cancel server's button pressed while the export runs (the stand-in's call stands for the
// moment a message pump delivers the press): the export stops, the run ends without a history
// entry, the target holds no rows, and the product's requests are left alone.
TEST_F(ReportToExcel, CancelDuringAnExportStopsItAndLeavesTheTargetWithoutRows) {
    CancelServer mm;
    ASSERT_TRUE(mm.Create(g, nullptr, [this](std::int32_t n) { MainCancelServerComplete(g, n); }));
    g.Mm = mm.Object();
    const struct {
        int app;
        const char* member;      // the stand-in's call during which the press arrives
        const char* running;     // the running application, to quit afterwards
        const char* extension;
    } cases[] = {{34, "Workbooks.OpenText", "Excel.APPLICATION", ".xls"}, {35, "RangeCombineText", "Sprelli.Workbook", ".spr"}};
    for (const auto& c : cases) {
        int presses = 0;
        vyk::office::testing::BeforeCallDo(c.member, 1, [&] { presses += vyk::cancelserver::PressCancelButton(); });
        dialog.CmbOutput.SetText(LoadResString(c.app));
        RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
        EXPECT_EQ(presses, 1) << c.member << "\n" << Log();
        EXPECT_TRUE(History().empty()) << c.member;
        EXPECT_NE(Log().find("בוטל"), std::string::npos) << c.member << "\n" << Log();
        EXPECT_FALSE(g.bCancelAll) << c.member;
        EXPECT_FALSE(g.bExportRunning || g.bExcelExportRunning || g.bSprelliExportRunning) << c.member;
        // A stopped export shows its application with the unsaved work; the file holds no rows.
        vyk::com::Object running = vyk::com::GetObject("", c.running);
        ASSERT_FALSE(running.IsNothing()) << c.member;
        int targets = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_.Path())) {
            if (entry.path().extension() != c.extension) continue;
            // The unsaved work shown on the desktop goes as a copy in the machine's temp folder;
            // only the target is the run's file.
            if (entry.path().parent_path() == machine_.Path() / "temp") continue;
            ++targets;
            const std::string path = entry.path().string();
            const auto book = c.app == 34 ? vyk::office::LoadWorkbookFile(path) : vyk::office::sprelli::LoadSprelliFile(path);
            EXPECT_FALSE(HoldsText(*book, "GARDEN")) << path;
        }
        EXPECT_LE(targets, 1) << c.member;
        if (std::string(c.extension) == ".xls") {
            running.Let("DisplayAlerts", false);
            running.Call("Quit");
        } else {
            running.Let("DisplayAlerts", false);
            vyk::com::Object::FromVariant(running.Get("application")).Call("Quit");
        }
        vyk::office::testing::ResetTestFacilities();
        std::filesystem::remove(ErrorLogPath(g));
    }
    g.Mm = vyk::com::Object();
}

// A stack of three Excel reports into one workbook run from the main window: the hand-over keeps
// the one Excel started for the first member until the last, and each member leaves its sheet.
class StackToExcel : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

TEST_F(StackToExcel, ThreeMembersShareOneExcelAndLeaveThreeSheets) {
    for (const char* library : {VYKWIN_SERVER_LIBRARY, CANCELSERVER_LIBRARY, EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY,
                                VYKSIEXE_SERVER_LIBRARY})
        ASSERT_TRUE(testing::RegisterServerLibrary(library)) << library;
    Globals g;
    g.AppEXEName = "vykbv";
    g.AppPath = machine_.Path().string();
    SetBrandSettings(g);
    const std::filesystem::path workbook = machine_.Path() / "Stack.xls";
    const auto members = testing::AddStack(
        g, "*??300", "Workbook", {{"R1", "Q.SALES_BY_CATEGORY"}, {"R2", "Q.SALES_BY_CATEGORY"}, {"R3", "Q.SALES_BY_CATEGORY"}},
        machine_.Path());
    for (std::size_t i = 0; i < members.size(); ++i) {
        ASSERT_TRUE(testing::PutValue(g, members[i], "Application", "Excel"));
        ASSERT_TRUE(testing::PutValue(g, members[i], "UseForm", "2"));
        ASSERT_TRUE(testing::PutValue(g, members[i], "FileLocation", workbook.string()));
        ASSERT_TRUE(testing::PutValue(g, members[i], "CommandLine", "/+1/B R" + std::to_string(i + 1) + "/C A1/IT"));
    }
    vyk::office::testing::ResetTestFacilities();
    vyk::office::testing::EnableCallLog(true);
    {
        FrmSelectQry window(g);
        window.Load();
        ASSERT_TRUE(window.Loaded());
        window.TreeView1.SetSelectedItem(window.TreeView1.Nodes().Find("*??300"));
        window.ReportRun_Click();
        window.Unload();
    }
    EXPECT_EQ(testing::HistoryCount(g), 3);
    const auto calls = vyk::office::testing::CallLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Application.CreateObject"), 1);
    EXPECT_EQ(FindWindowA("XLMain", nullptr), nullptr);
    vyk::office::testing::ResetTestFacilities();
    const auto read = vyk::office::RunPython(machine_.Path(), kReadXlsxCells, {workbook.string()});
    ASSERT_TRUE(read.ok) << read.out;
    for (const char* sheet : {"R1", "R2", "R3"})
        for (const char* cell : {" A1 CATEGORY\n", " A2 GARDEN\n", " A5 TOOLS\n"})
            EXPECT_NE(read.out.find(sheet + std::string(cell)), std::string::npos) << sheet << cell << read.out;
}

} // namespace
} // namespace vykbv
