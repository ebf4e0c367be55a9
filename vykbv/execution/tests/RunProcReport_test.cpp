// Tests of the procedure report run against the sample server's procedure, which exports the
// orders of one status to the file it is given in VRXQW_PROC_OUTPUT.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vykwin/test_facility.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;

// A star is dropped only when a dot follows it: "*.csv" gives ".csv", but "*csv" keeps its star
// and gives ".*csv". Empty input still gets the dot.
TEST(NormalizeExtension, OneLeadingDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"txt", ".txt"}, {"*.csv", ".csv"}, {".htm", ".htm"}, {"", "."}, {"*csv", ".*csv"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeExtension(in), out) << in;
}

using testing::CountCalls;
using testing::ReadWholeFile;

// Fixture for procedure runs. Reset puts the dialog into a known state, a test changes the choices
// it is about, and RunProcReport is then judged by the exported file, the run history and the
// server's call log.
class RunProcReportTest : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        Reset();
    }
    // A fresh output folder and the procedure's settings: the open orders to a unique ".csv" file.
    void Reset() {
        // Tests call Reset between cases, so the folder is emptied to keep one case's file from
        // being taken for the next one's.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        dialog.sChkProc = "Q.MONTHLY_ORDERS";
        // A successful run clears this flag, so it has to be set again before each run.
        dialog.bProcVariables = true;
        g.PromptedVariables = {{"&STATUS", "OPEN", ""}};
        // At 0 the procedure is given an output path; at 1 it gets none, as
        // ProcedureWithoutOutputNamesNoFile shows.
        dialog.ChkProcHasOutput.SetValue(0);
        dialog.optProcOutput(0).SetValue(true);
        dialog.chkProcOutput(0).SetValue(true);
        // The slash is needed because the file name is appended directly to this text.
        dialog.txtTempDir(1).SetText(out.string() + "/");
        dialog.TxtProcStartFilename.SetText("Prc");
        dialog.CmbProcEndFileName.Clear();
        dialog.CmbProcEndFileName.AddItem(LoadResString(7600));
        // Position in the list matters, not the id: index 5 is string 7601, and the path test
        // expects the name that GetDateTimeStamp gives for style 5.
        for (int id : {7602, 7608, 7606, 7604, 7601, 7607, 7605, 7603}) dialog.CmbProcEndFileName.AddItem(LoadResString(id));
        dialog.CmbProcEndFileName.SetListIndex(0);
        dialog.cmbExtension.SetText("*.csv");
    }
    // The lines the procedure's export of the open orders holds: headings, then one per order.
    std::vector<std::string> OpenOrderIds(const std::string& file) {
        // getline removes the line feed only, so the heading is compared with its carriage return.
        // The order number is the text before the first comma.
        std::istringstream lines(ReadWholeFile(file));
        std::string line;
        std::vector<std::string> ids;
        std::getline(lines, line);
        EXPECT_EQ(line, "\"ORDER_ID\",\"CUSTOMER\",\"PRODUCT\",\"QUANTITY\",\"ORDER_DATE\"\r");
        while (std::getline(lines, line)) ids.push_back(line.substr(0, line.find(',')));
        return ids;
    }
    // Counts the history entries and returns the location of the last one read, so the result is
    // clear-cut only when entries comes back as 1. With no history it returns an empty string and
    // 0.
    std::string HistoryLocation(std::size_t& entries) {
        entries = 0;
        std::string location;
        if (!EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", "")) return location;
        for (const auto& row : std::vector<RegEnumRow>(g.RegEnumArray)) {
            if (row[1].empty()) continue;
            ++entries;
            const std::string path = g.SettingsRoot + "ReportsRun\\" + row[1];
            location = GetRegValue(g, HKEY_CURRENT_USER, path, "Location");
            EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path, "Application"), LoadResString(1257));
        }
        return location;
    }
};

TEST_F(RunProcReportTest, ProcedureWritesItsOutputToThePathItIsGiven) {
    // Logging has to be on before the run, or the calls checked below would not be recorded.
    product_testing::EnableCallLog(true);
    ASSERT_TRUE(RunProcReport(g, dialog, product)) << Log();
    std::size_t entries = 0;
    const std::string path = HistoryLocation(entries);
    ASSERT_EQ(entries, 1u);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), out);
    EXPECT_EQ(std::filesystem::path(path).extension(), ".csv");
    // Every tenth order is open; the procedure lists them in order.
    const auto ids = OpenOrderIds(path);
    ASSERT_EQ(ids.size(), 500u);
    EXPECT_EQ(ids.front(), "10");
    EXPECT_EQ(ids.back(), "5000");
    const auto log = product_testing::CallLog("SAMPLE");
    // The path is passed with quotes of its own, so it appears in the log between doubled quotes.
    bool passed = false;
    for (const auto& call : log)
        passed = passed || call == "SetGlobalVariable(\"VRXQW_PROC_OUTPUT\", \"\"" + path + "\"\")";
    EXPECT_TRUE(passed);
    // Even a successful run frees the procedure once and ends in a rollback, never a commit.
    EXPECT_EQ(CountCalls(log, "FreeProc"), 1);
    EXPECT_GE(CountCalls(log, "rollback"), 1);
    EXPECT_EQ(CountCalls(log, "commit"), 0);
    EXPECT_FALSE(dialog.bProcVariables);
    // The prompted value is kept after the run, with OPEN as the value of the stored variable.
    ASSERT_EQ(g.StoredVariables.size(), 1u);
    EXPECT_EQ(g.StoredVariables[0][1], "OPEN");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, testing::kRunReportKey), "TimesRun"), "1");
}

TEST_F(RunProcReportTest, OutputPathFollowsTheProcedureOutputChoices) {
    struct Case {
        std::function<void()> set;
        std::string expected;
    };
    std::string stamp;
    // Three ways to name the file: a fixed name from the text box, the caption of the label, or
    // the folder, prefix and stamp joined with the extension. "csv" without a dot still yields
    // ".csv".
    const Case cases[] = {
        {[&] { dialog.chkProcOutput(1).SetValue(true), dialog.txtVarProcOutput.SetText((out / "fixed.csv").string()); },
         (out / "fixed.csv").string()},
        {[&] { dialog.optProcOutput(1).SetValue(true), dialog.lblProcOutput.SetCaption((out / "own.csv").string()); },
         (out / "own.csv").string()},
        {[&] { dialog.CmbProcEndFileName.SetListIndex(5), dialog.cmbExtension.SetText("csv"); },
         out.string() + "/" + GetDateTimeStamp(5, "Prc", stamp) + ".csv"},
    };
    for (const Case& c : cases) {
        // Reset comes before the case's own choices, because it would overwrite them otherwise.
        Reset();
        c.set();
        ASSERT_TRUE(RunProcReport(g, dialog, product)) << Log();
        EXPECT_EQ(OpenOrderIds(c.expected).size(), 500u) << c.expected;
    }
}

TEST_F(RunProcReportTest, UniqueNameKeepsTheWholeExtension) {
    // ".json" has four letters after the dot, so an extension cut to three would show. "json" and
    // "tab" also check that a missing dot is added.
    for (const char* extension : {"*.json", "json", ".csv", "tab"}) {
        SCOPED_TRACE(extension);
        Reset();
        dialog.cmbExtension.SetText(extension);
        ASSERT_TRUE(RunProcReport(g, dialog, product)) << Log();
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().filename() != "Schema.ini") files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension().string(), NormalizeExtension(extension));
        EXPECT_EQ(OpenOrderIds(files[0].string()).size(), 500u);
    }
}

TEST_F(RunProcReportTest, ProcedureWithoutOutputNamesNoFile) {
    dialog.ChkProcHasOutput.SetValue(1);
    product_testing::EnableCallLog(true);
    // Without an output path the procedure's export has nowhere to go and the run fails.
    EXPECT_FALSE(RunProcReport(g, dialog, product));
    // The variable must not be set at all, not even to an empty path.
    for (const auto& call : product_testing::CallLog("SAMPLE"))
        EXPECT_EQ(call.find("VRXQW_PROC_OUTPUT"), std::string::npos) << call;
    EXPECT_NE(Log().find(LoadResString(19010)), std::string::npos);
}

TEST_F(RunProcReportTest, RefusedVariableFreesRollsBackAndRecordsNothing) {
    // The run is made to fail at a different server call in each pass; clean-up and records must
    // come out the same for all three.
    for (const char* member : {"SetProcVariable", "RunProc", "InitializeProc"}) {
        SCOPED_TRACE(member);
        Reset();
        product_testing::ResetTestFacilities();
        // With the old log gone, the scripted text found below must come from this pass.
        std::filesystem::remove(ErrorLogPath(g));
        dialog.bSurpressAllErrorMessages = true;
        product_testing::EnableCallLog(true);
        product_testing::ScriptFailure("SAMPLE", {member, 1, -1, 1099, 1, std::string("scripted ") + member});
        EXPECT_FALSE(RunProcReport(g, dialog, product));
        const auto log = product_testing::CallLog("SAMPLE");
        // FreeProc is called once even when InitializeProc is the call that failed.
        EXPECT_EQ(CountCalls(log, "FreeProc"), 1);
        EXPECT_GE(CountCalls(log, "rollback"), 1);
        std::size_t entries = 0;
        HistoryLocation(entries);
        EXPECT_EQ(entries, 0u);
        EXPECT_NE(Log().find(std::string("scripted ") + member), std::string::npos);
        // An empty value means that the failed run was not counted.
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, testing::kRunReportKey), "TimesRun"), "");
    }
}

} // namespace
} // namespace vykbv
