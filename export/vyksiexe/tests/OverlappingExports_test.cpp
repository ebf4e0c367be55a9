// Two copies of the program exporting into one workbook at the same time: the second copy's
// export waits for the spreadsheet's export mutex, which the first holds for its whole export, and
// the workbook keeps both results whole.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/office/excel_test_facility.h"
#include "platform/office/tests/python_reader.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;

class OverlappingExports : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        // The second copy's run summary goes to the machine folder's log, not beside the program.
        ASSERT_TRUE(testing::LogToFolder(g, machine_.Path()));
        for (const char* library : {CANCELSERVER_LIBRARY, EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY})
            ASSERT_TRUE(testing::RegisterServerLibrary(library)) << library;
        vyk::office::testing::ResetTestFacilities();
    }
    void TearDown() override {
        vyk::office::testing::ResetTestFacilities();
        SampleServerTest::TearDown();
    }
};

// A result file of the other copy in the folder: a data file other than this copy's, written.
bool OtherDataFileWritten(const fs::path& folder, const fs::path& own) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".txt" && e.path() != own && fs::file_size(e.path(), ec) > 0) return true;
    }
    return false;
}

TEST_F(OverlappingExports, SecondCopyWaitsForTheFirstAndTheWorkbookKeepsBothSheetsWhole) {
    const fs::path workbook = out / "Shared.xls";
    // The second copy's report: every customer into the same workbook, on its own sheet.
    const std::string key = testing::AddFavourite(g, "customers", "Q.CUSTOMER_LIST", workbook.string());
    ASSERT_FALSE(key.empty());
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"Application", "Excel"}, {"UseForm", "2"},
                                      {"CommandLine", "/+1/B SECOND/C A1/IT"}, {"OverWrite", "0"}})
        ASSERT_TRUE(testing::PutValue(g, key, name, value));

    // This copy's report: the sales by category onto the first sheet.
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.bSurpressAllErrorMessages = true;
    dialog.CmbOutput.SetText(LoadResString(34));
    dialog.OptFile(1).SetValue(true);
    dialog.txtFileLocation(0).SetText(workbook.string());
    dialog.sCreatedCommandLine = "/+1/B FIRST/C A1/IT";
    // Both add their sheet to the workbook: a report that replaces its workbook starts it afresh.
    dialog.chkOverWrite.SetValue(0);

    const std::string command = "timeout 240 '" + (vyktest::BuildDir() / "bin" / "vykbv").string() + "' 'SEPMEM /N " + key +
                                "' >/dev/null 2>&1";
    std::atomic<bool> secondDone{false};
    int secondStatus = -1;
    std::thread second;
    bool secondReachedItsExport = false, secondWaited = false, workbookUntouched = false;
    // While this copy's export is under way (it holds the mutex), the second copy runs up to its own.
    vyk::office::testing::BeforeCallDo("Workbooks.OpenText", 1, [&] {
        std::error_code ec;
        const auto before = fs::last_write_time(workbook, ec);
        second = std::thread([&] {
            secondStatus = std::system(command.c_str());
            secondDone = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!secondDone && std::chrono::steady_clock::now() < deadline &&
               !(secondReachedItsExport = OtherDataFileWritten(out, g.sDataFilePath)))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        secondWaited = !secondDone;
        workbookUntouched = fs::last_write_time(workbook, ec) == before;
    });
    RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    ASSERT_TRUE(second.joinable()) << Log();
    second.join();
    EXPECT_TRUE(secondReachedItsExport);
    EXPECT_TRUE(secondWaited);
    EXPECT_TRUE(workbookUntouched);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
    EXPECT_EQ(testing::HistoryCount(g), 2) << Log();

    // Each sheet: its headings, its number of rows and the key of its last row.
    const auto read = vyk::office::RunPython(machine_.Path(), R"(import sys, openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
for ws in wb.worksheets:
    rows = list(ws.iter_rows(values_only=True))
    if rows:
        print(ws.title, len(rows), '|'.join(str(v) for v in rows[0] if v is not None), rows[-1][0])
)",
                                             {workbook.string()});
    ASSERT_TRUE(read.ok) << read.out;
    EXPECT_NE(read.out.find("FIRST 5 CATEGORY|UNITS|VALUE TOOLS\n"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("SECOND 2001 CUST_ID|NAME|CITY|CREDIT_LIMIT|JOINED 2000\n"), std::string::npos) << read.out;
}

} // namespace
} // namespace vykbv
