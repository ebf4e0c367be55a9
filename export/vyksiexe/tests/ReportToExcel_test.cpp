// A report of the sample server run by the program to Excel through the real export runner, the
// Excel export object and the spreadsheet stand-in; the saved workbook read by python3-openpyxl.
#include <dlfcn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "platform/cancelserver/cancel_window.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/xlsx_file.h"
#include "platform/sprelli/sprelli_document.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class ReportToExcel : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        for (const char* library : {EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY, SPRELLI_SERVER_LIBRARY,
                                    VYKSPRELLI_SERVER_LIBRARY, CANCELSERVER_LIBRARY}) {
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
    // The script's standard output; empty with a test failure when it did not end well.
    std::string Python(const std::string& script, const std::string& arg) {
        const auto file = machine_.Path() / "reader.py";
        std::ofstream(file) << script;
        FILE* p = popen(("timeout 120 /usr/bin/python3 '" + file.string() + "' '" + arg + "' 2>&1").c_str(), "r");
        if (!p) return ADD_FAILURE() << "python3 did not start", std::string();
        std::string out;
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        const int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        return out;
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

} // namespace
} // namespace vykbv
