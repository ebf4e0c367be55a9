// The export hand-over: the stored switches' reader, the command line as the runner reads it, the
// values that cannot travel in it, and the runner's absence and answers.
#include "vykbv/output/OfficeTargets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/output/tests/OutputFakes.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using testing::ReadAsRunner;

// Each row gives a stored line, the application asked for, the switch letter and the value wanted.
// The head must match the application: "/+1" goes with Excel, "/+2" with Sprelli and "/+0" with
// Access, otherwise the result is empty. A value runs to the next "/" and loses its outer blanks,
// so "/B  Sales /C A1" gives "Sales" for B. An absent letter and an empty line both give an empty
// string.
TEST(GetSwitchValueTest, ReadsOneSwitchOfItsApplicationsLine) {
    const struct {
        const char* line;
        const char* app;
        const char* letter;
        const char* expected;
    } cases[] = {
        {"/+1/B  Sales /C A1", "Excel", "B", "Sales"},
        {"/+1/B  Sales /C A1", "Excel", "C", "A1"},
        {"/+2/B x", "Excel", "B", ""},          // another application's line
        {"/+1/B Sales", "Excel", "b", ""},      // the letter is compared with the upper-cased key
        {"/+1/b Sales", "Excel", "B", "Sales"}, // the key is upper-cased
        {"/+0/B Orders/C FALSE/E Monthly", "Access", "E", "Monthly"},
        {"/+2 /B Sheet1/C A1/IT", "Sprelli", "I", "T"},
        {" /+1/B Sales", "Excel", "B", ""}, // the head is compared as stored
        {"/+1/B Sales", "Excel", "E", ""},
        {"", "Excel", "B", ""},
        {"/+1/B Keep Case", "Other", "B", "Keep Case"}, // no head tested for another word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.app + " " + c.letter);
        EXPECT_EQ(GetSwitchValue(c.line, c.app, c.letter), c.expected);
    }
}

// Base settings for the composing tests: a fixed target file, headings on and no stored switches,
// so the application's defaults apply until a test sets sCreatedCommandLine on its own copy.
ExportSettings Plain() {
    ExportSettings s;
    s.bSpecificFile = true;
    s.sSpecificFile = "C:\\Out\\Sales.xls";
    s.bHeadingsTicked = true;
    return s;
}

TEST(ComposeExportCommandLineTest, DefaultAndStoredSwitchLinesAreComposedToTheLetter) {
    // With no stored switches the line is built from the arguments: data file after "/d", target
    // after "/a", the default name "Vyk" after "/b" and start cell A1. Then come 4 columns, 120
    // rows, the column list "1,3" and handle 0. The whole text is compared, blanks and letter case
    // included, so any change in spacing or order shows up here.
    const ComposedExport excel =
        ComposeExportCommandLine(Plain(), ".xls", "C:\\T\\R1.txt", 4, 120, false, "1,3", false, "", "Vyk", 0);
    EXPECT_EQ(excel.CommandLine, "/+1/dC:\\T\\R1.txt/aC:\\Out\\Sales.xls/b Vyk /c A1 /G true/m 4 /r 120/e1,3/IT/F 0/j");
    EXPECT_EQ(excel.OutFile, "C:\\Out\\Sales.xls");

    ExportSettings stored;
    stored.sCreatedCommandLine = "/+2 /B Sheet1/C A1/IT";
    stored.iAppStr = "0";
    stored.bTempFile = true;
    stored.bViewTicked = true;
    stored.bHeadingsTicked = true;
    const ComposedExport sprelli = ComposeExportCommandLine(stored, ".spr", "C:\\Tmp\\R5.csv", 2, 10, true, "", false,
                                                            "C:\\Tmp\\R5.spr", "Vyk", 0);
    // The stored switches stay at the front unchanged, and their "/IT" already covers the
    // headings, so no second "/I" follows. The target is the temporary path passed in, and "/B" is
    // repeated with the resolved name Sheet1. An empty column list still leaves a bare "/e", and
    // missing chart options a bare "/j".
    EXPECT_EQ(sprelli.CommandLine,
              "/+2 /B Sheet1/C A1/IT/dC:\\Tmp\\R5.csv/aC:\\Tmp\\R5.spr/v true/BSheet1/v True/m 2 /r 10/e/F 0/j");
    EXPECT_EQ(sprelli.OutFile, "C:\\Tmp\\R5.spr");
}

// One settings object is carried through all the steps, each changing a field or two, so the order
// of the steps matters: the Excel switches ignored for ".mdb" are used again once ".xls" is asked
// for.
TEST(ComposeExportCommandLineTest, TargetsHeadingsViewAndFormattedReports) {
    // Excel switches left over after the application became Access: the Access defaults apply.
    ExportSettings s = Plain();
    s.sCreatedCommandLine = "/+1/B Sheet/C B2/IT";
    s.bSpecificFile = false;
    s.bTempFile = true;
    ComposedExport access = ComposeExportCommandLine(s, ".mdb", "C:\\T\\A1.txt", 3, 5, false, "", false, "", "Vyk", 0);
    // A rfind from position 0 that returns 0 is a prefix test. No temporary path was passed, so
    // the target is the data file with its extension exchanged: A1.txt becomes A1.mdb.
    EXPECT_EQ(access.CommandLine.rfind("/+0/dC:\\T\\A1.txt/aC:\\T\\A1.mdb/bVyk  /c true /G true", 0), 0u)
        << access.CommandLine;
    EXPECT_EQ(access.CommandLine.find("/F"), std::string::npos);

    // The heading flag of the stored switches is turned in place; "/I" is not added again.
    s.bHeadingsTicked = false;
    ComposedExport excel = ComposeExportCommandLine(s, ".xls", "C:\\T\\A1.txt", 3, 5, false, "", false, "", "Vyk", 0);
    EXPECT_EQ(excel.CommandLine.rfind("/+1/B Sheet/C B2/IF/d", 0), 0u) << excel.CommandLine;
    EXPECT_EQ(excel.CommandLine.find("/IT"), std::string::npos);
    // Saved, not shown: both save switches; shown: both view switches.
    EXPECT_NE(excel.CommandLine.find("/G true /B"), std::string::npos) << excel.CommandLine;
    s.bViewTicked = true;
    excel = ComposeExportCommandLine(s, ".xls", "C:\\T\\A1.txt", 3, 5, true, "", false, "", "Vyk", 0);
    // The search is case-sensitive, which keeps the two view switches apart: "/v true" stands
    // before the sheet name, "/v True" directly before the column count.
    EXPECT_NE(excel.CommandLine.find("/v true /B"), std::string::npos) << excel.CommandLine;
    EXPECT_NE(excel.CommandLine.find("/v True/m 3"), std::string::npos) << excel.CommandLine;

    // A formatted report: no counts, headings or chart options.
    s.sCharting = "1,0,1,2,0,0,1,2";
    // The chart options are filled in and the formatted flag is on, so the missing "/j" comes from
    // the flag and not from an empty chart setting. Handle 7 must still travel.
    excel = ComposeExportCommandLine(s, ".xls", "C:\\T\\A1.txt", 0, 0, false, "", true, "", "Vyk", 7);
    EXPECT_NE(excel.CommandLine.find("/Q True"), std::string::npos);
    EXPECT_NE(excel.CommandLine.find("/F 7"), std::string::npos);
    // The letters are searched in lower case, as the composer writes these switches. The paths
    // here use backslashes, so they cannot produce a false match.
    for (const char* absent : {"/m", "/r", "/e", "/j"}) EXPECT_EQ(excel.CommandLine.find(absent), std::string::npos) << absent;
}

TEST(ComposeExportCommandLineTest, NamesTakeTheirEndingBeforeTheApplicationsCut) {
    ExportSettings s = Plain();
    const std::string forty(40, 'N');
    s.sCreatedCommandLine = "/+1/B " + forty + "/C A1/IT";
    s.iAppStr = "8"; // YYYYMMDDHHMMSS
    ComposedExport excel = ComposeExportCommandLine(s, ".xls", "C:\\T\\A1.txt", 1, 1, false, "", false, "", "Vyk", 0);
    // The ending is a blank or not plus 14 digits of date and time, put after the 40 letters;
    // cutting the result to Excel's 31 characters then leaves only letters. Were the cut made
    // first, the digits would show at the end of the name.
    EXPECT_EQ(excel.Name, std::string(31, 'N'));
    s.sCreatedCommandLine = "/+2 /B Short name/C A1/IT";
    ComposedExport sprelli = ComposeExportCommandLine(s, ".spr", "C:\\T\\A1.txt", 1, 1, false, "", false, "", "Vyk", 0);
    // Sprelli's cut is at 15 characters: "Short name" and a blank take 11, so just the four digits
    // of the year remain. Only "20" is compared, because the rest comes from the clock.
    EXPECT_EQ(sprelli.Name.size(), 15u);
    EXPECT_EQ(sprelli.Name.rfind("Short name 20", 0), 0u) << sprelli.Name;
    // "0", an empty text and a blank all mean that no ending is added.
    for (const char* none : {"0", "", " "}) {
        s.iAppStr = none;
        EXPECT_EQ(ComposeExportCommandLine(s, ".spr", "C:\\T\\A1.txt", 1, 1, false, "", false, "", "Vyk", 0).Name,
                  "Short name");
    }
}

TEST(ComposeExportCommandLineTest, ValuesThatWouldAddSwitchesAreRefusedAndPathsTravelWithBackslashes) {
    const struct {
        const char* stored;
        const char* refused;
    } cases[] = {
        {"/+1/B Q1/P x/C A1/IT", "/P x"},          // a template switch smuggled into the switches
        {"/+1/B Sales/C A1/IT/A /etc/x", "/A"},    // a target file
        {"/+0/B Orders/C TRUE/F 12", "/F 12"},     // a handle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ExportSettings s = Plain();
        s.sCreatedCommandLine = c.stored;
        // The third character of the stored line is the digit of its head. The extension has to
        // fit it, since switches of another application are dropped in favour of the defaults and
        // would then never be checked.
        const std::string ext = c.stored[2] == '0' ? ".mdb" : ".xls";
        const ComposedExport composed =
            ComposeExportCommandLine(s, ext, "/tmp/run/R1.txt", 2, 2, false, "", false, "", "Vyk", 0);
        // Refused names the offending piece as the cut at "/" leaves it, so "/A /etc/x" is
        // reported as "/A". The command line stays empty, which leaves the caller nothing to hand
        // over.
        EXPECT_EQ(composed.Refused, c.refused);
        EXPECT_TRUE(composed.CommandLine.empty());
    }
    // A sheet name holding "/" after its ending is applied.
    ExportSettings s = Plain();
    s.sCreatedCommandLine = "/+1/B Q1/C A1/IT";
    s.iAppStr = "";
    // The stored name Q1 takes precedence over the default name "Q2/2026", so the slash in the
    // default does no harm here. Once the stored switches are cleared below, the default is used
    // and refused.
    const ComposedExport fine = ComposeExportCommandLine(s, ".xls", "/tmp/run/R1.txt", 2, 2, false, "1", false,
                                                         "", "Q2/2026", 0);
    EXPECT_TRUE(fine.Refused.empty());
    s.sCreatedCommandLine.clear();
    const ComposedExport slashed = ComposeExportCommandLine(s, ".xls", "/tmp/run/R1.txt", 2, 2, false, "1", false,
                                                            "", "Q2/2026", 0);
    EXPECT_EQ(slashed.Refused, "Q2/2026");

    // Linux paths go with "\" so that the line still cuts into the same arguments.
    s.sSpecificFile = "/home/u/out/Sales.xls";
    // Left with "/", the path /tmp/run/R1.txt would be cut into three arguments and set the
    // properties T and R. The expected text is in capitals because ReadAsRunner upper-cases every
    // value.
    const auto view = ReadAsRunner(fine.CommandLine);
    EXPECT_EQ(view.Values.at('D'), "\\TMP\\RUN\\R1.TXT");
    const ComposedExport linux = ComposeExportCommandLine(s, ".xls", "/tmp/run/R1.txt", 2, 2, false, "1", false, "",
                                                          "Vyk", 0);
    EXPECT_EQ(ReadAsRunner(linux.CommandLine).Values.at('A'), "\\HOME\\U\\OUT\\SALES.XLS");
    // Only the command line gets backslashes; OutFile keeps the path in the form the file system
    // needs.
    EXPECT_EQ(linux.OutFile, "/home/u/out/Sales.xls");
}

// Runs the whole hand-over for a selected favourite, from the dialog's fields and the stored
// registry values. Without RegisterOutputFakes no runner is registered in the machine folder, and
// the first test relies on that.
class ExportToOfficeTargetTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        // Sends error messages to the log file that Log() reads. The tests look for their messages
        // there and expect no message box.
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1");
        tree.Add("FAV", "Favourites", "Fav");
        tree.Add(kKey, "Sales", "Excel", "FAV");
        tree.Select(kKey);
        g.Tree = &tree;
        dialog.OptFile.OnEach([](forms::OptionButton& b) { b.SetContainerTab(2); });
        dialog.OptFile(1).SetValue(true);
        out = machine_.Path() / "out";
        std::filesystem::create_directories(out);
        dialog.txtFileLocation(0).SetText((out / "Sales.xls").string());
        dialog.chkColumnHeaders.SetValue(1);
        dialog.ChkViewFile.SetValue(0);
    }
    // The log is stored in the ANSI code page, so it is converted before being compared with UTF-8
    // literals. Binary mode keeps the "\r\n" endings. A log that does not exist reads as empty
    // text.
    std::string Log() {
        std::ifstream in(ErrorLogPath(g), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return vyk::codepage::AnsiToUtf8(s.str());
    }
    // Writes under the registry key of the selected favourite, where the export looks up the chart
    // options.
    void Store(const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name, value);
    }
    // Only the path of R1.txt is handed over; the fixture never creates the file. The "2" is the
    // column list that arrives as E.
    bool Export(const std::string& ext = ".xls", long columns = 3, long rows = 120) {
        return ExportToOfficeTarget(g, dialog, vyk::com::Object(), ext, (out / "R1.txt").string(), columns, rows,
                                    false, location, true, "2", false, std::string());
    }

    static constexpr const char* kKey = "*XL1";
    // The order of these members matters: they are destroyed in reverse, so the dialog goes before
    // the globals it was built on, and the runtime before its host.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
    frmTabProp dialog{g};
    std::filesystem::path out;
    // A marker value: if it is still there after a failed export, no location was reported.
    std::string location = "before";
};

TEST_F(ExportToOfficeTargetTest, WithoutTheRunnerTheRunEndsWithItsMessage) {
    EXPECT_FALSE(Export());
    EXPECT_NE(Log().find(LoadResString(41013)), std::string::npos) << Log();
    EXPECT_EQ(location, "before");
    // Both running flags must be cleared on the failing path too.
    EXPECT_FALSE(g.bExportRunning);
    EXPECT_FALSE(g.bExcelExportRunning);
    EXPECT_TRUE(host.MessageBoxes().empty());

    // A run cancelled before the hand-over ends silently.
    std::filesystem::remove(ErrorLogPath(g));
    g.bCancelAll = true;
    EXPECT_FALSE(Export());
    // The log was deleted just before, so its absence shows that the cancelled run wrote no
    // message.
    EXPECT_FALSE(std::filesystem::exists(ErrorLogPath(g)));
    EXPECT_FALSE(g.bExportRunning);
}

TEST_F(ExportToOfficeTargetTest, ExcelReportWithStartCellSheetAndChartReachesTheRunner) {
    testing::OutputFakes fakes;
    ASSERT_TRUE(testing::RegisterOutputFakes(fakes));
    dialog.sCreatedCommandLine = "/+1/B Sales 2026/C B3:D9/IT";
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"ChartOptData", "1"}, {"ChartOptCalc", "0"}, {"ChartChkChart", "1"}, {"ChartCmbChart", "7"},
             {"ChartCmbCol11", "0"}, {"ChartCmbCol12", "2"}, {"ChartCmbCol13", "-1"}})
        Store(name, value);
    ASSERT_TRUE(Export()) << Log();
    EXPECT_EQ(location, (out / "Sales.xls").string());
    const auto lines = testing::Lines(fakes.CommandLines());
    ASSERT_EQ(lines.size(), 1u);
    const auto view = ReadAsRunner(lines[0]);
    EXPECT_EQ(view.Target, "1");
    EXPECT_EQ(view.Values.at('B'), "SALES 2026");
    EXPECT_EQ(view.Values.at('C'), "B3:D9");
    EXPECT_EQ(view.Values.at('I'), "T");
    // Seven chart values are stored but eight travel. Two zeros follow the 7, and only one of them
    // was stored, in ChartCmbCol11.
    EXPECT_EQ(view.Values.at('J'), "1,0,1,7,0,0,2,-1");
    EXPECT_EQ(view.Values.at('M'), "3");
    EXPECT_EQ(view.Values.at('R'), "120");
    EXPECT_EQ(view.Values.at('E'), "2");
    EXPECT_EQ(view.Values.at('F'), "0");
    EXPECT_EQ(view.Values.at('G'), "TRUE");
    EXPECT_EQ(view.Values.count('V'), 0u);
    EXPECT_EQ(view.Values.at('A'), testing::RunnerPath((out / "Sales.xls").string()));
    EXPECT_EQ(view.Values.at('D'), testing::RunnerPath((out / "R1.txt").string()));
    EXPECT_LE(view.Arguments, 30);
    EXPECT_FALSE(g.bExportRunning);

    // The application's mutex was given back: another export can take it at once.
    HANDLE mutex = nullptr;
    EXPECT_TRUE(WaitForNamedMutex(g, mutex, "VORP Excel"));
    // The test itself holds the mutex at this point and must let go before the exports further
    // down.
    ReleaseNamedMutex(mutex);

    // A stored chart column beyond the result's columns fails the export and says why; nothing
    // reaches the runner, which would make a workbook without the grouping and chart asked for.
    const std::size_t before = testing::Lines(fakes.CommandLines()).size();
    // The export has 3 columns and the stored columns 0 and 2 passed above, so 3 is the first
    // number out of range; -1 is accepted as well. Each of the three settings is tried alone.
    for (const auto& [column, stored] : std::vector<std::pair<const char*, const char*>>{
             {"ChartCmbCol11", "0"}, {"ChartCmbCol12", "2"}, {"ChartCmbCol13", "-1"}}) {
        Store(column, "3");
        EXPECT_FALSE(Export()) << column;
        // The log numbers its messages: first the general one, then the reason, which says in
        // Hebrew that the report's number of columns has changed since its options were last set.
        EXPECT_NE(Log().find("1. " + LoadResString(1217) + "\r\n2. מספר העמודות המקושר עם דו''ח זה השתנה מאז שהאפשרויות הוגדרו לאחרונה.\r\n"),
                  std::string::npos) << Log();
        EXPECT_EQ(testing::Lines(fakes.CommandLines()).size(), before) << column;
        // The valid number goes back and the log is deleted, so the next round has a single wrong
        // column and cannot match an old message.
        Store(column, stored);
        std::filesystem::remove(ErrorLogPath(g));
    }
    // With the valid columns back, the export succeeds again, so the failed runs left nothing
    // behind that blocks the next one.
    ASSERT_TRUE(Export());
    EXPECT_FALSE(g.bExportRunning);
}

TEST_F(ExportToOfficeTargetTest, RefusedValuesAndRunnerFailuresAreReported) {
    testing::OutputFakes fakes;
    ASSERT_TRUE(testing::RegisterOutputFakes(fakes));
    dialog.sCreatedCommandLine = "/+1/B Sales/P /etc/passwd/C A1/IT";
    EXPECT_FALSE(Export());
    // The value is cut at its first "/", so the message names only "/P". The refusal comes before
    // the runner is called, which is why it has recorded no line.
    EXPECT_NE(Log().find(InsertStrings({"/P"}, LoadResString(41200))), std::string::npos) << Log();
    EXPECT_TRUE(testing::Lines(fakes.CommandLines()).empty());

    dialog.sCreatedCommandLine = "/+1/B Sales/C A1/IT";
    // An answer of 0 means failure. A text given with it appears in the log; with an empty text,
    // as in the next step, the general message 1217 is written instead.
    fakes.RunnerAnswer(0, "Sheet cannot be written");
    EXPECT_FALSE(Export());
    EXPECT_NE(Log().find("Sheet cannot be written"), std::string::npos);
    fakes.RunnerAnswer(0, "");
    std::filesystem::remove(ErrorLogPath(g));
    EXPECT_FALSE(Export());
    EXPECT_NE(Log().find(LoadResString(1217)), std::string::npos);
    EXPECT_FALSE(g.bExportRunning);
}

// What happens to the semaphore depends on the sibling after the selected one. *XL1 is followed by
// another Excel member, so the handle is kept; *XL2 is followed by a NotePad member, so it is let
// go.
TEST_F(ExportToOfficeTargetTest, StackKeepsTheHandOverSemaphoreForTheNextMemberOfItsApplication) {
    testing::OutputFakes fakes;
    ASSERT_TRUE(testing::RegisterOutputFakes(fakes));
    tree.Add("*XL2", "Second", "Excel", "FAV");
    tree.Add("*TX3", "Third", "NotePad", "FAV");
    g.StackRun.StackKey = "FAV";
    ASSERT_TRUE(Export());
    ASSERT_NE(g.ExportSemaphoreHandle, nullptr);
    // The next member gets a handle of that semaphore.
    tree.Select("*XL2");
    ASSERT_TRUE(Export());
    const auto second = ReadAsRunner(testing::Lines(fakes.CommandLines()).back());
    // The same value is "0" for an export outside a stack, so anything else shows that a handle
    // was passed to the runner.
    EXPECT_NE(second.Values.at('F'), "0");
    // Its next sibling writes another application: the held handle goes.
    EXPECT_EQ(g.ExportSemaphoreHandle, nullptr);
}

} // namespace
} // namespace vykbv
