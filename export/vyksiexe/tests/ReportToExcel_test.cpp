// A report of the sample server run by the program to Excel through the real export runner, the
// Excel export object and the spreadsheet stand-in; the saved workbook read by python3-openpyxl.
#include <dlfcn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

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
        for (const char* library : {EXCEL_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY}) {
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

} // namespace
} // namespace vykbv
