// Tests of the variables a run hands on beyond one typed value: a stored calculated date reaching
// the query of an interactive run, a stack member's and a scheduled job's; a stack that asks once
// for what its members share; and a stack that contains itself.
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Constants.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/CalculatedDate.h"
#include "vykbv/variables/FrmVariables.h"
#include "vykbv/variables/frmDate.h"
#include "vykbv/variables/GatherRunVariables.h"

namespace vykbv {
namespace {

using testing::AddFavourite;
using testing::PutValue;
using testing::PutVariable;
using testing::ReadFile;

// The first day of the previous month, "yyyymmdd" with "-".
constexpr const char* kFirstOfLastMonth = "7||-||0||0||1||2||0||0||0";

// Follows variable values from the stored records to the output of a run, started from the window
// or as a separate process. Tests store favourites and variables first, then start the run, and
// judge it by its output files, the run history and the dialogs shown. The echo query selects its
// own variable, so the value passed can be read in the output. Expected dates come from the engine
// itself, so these tests show that a rule arrives, not that its arithmetic is right; the rule
// given must parse.
std::string ExpectedDate(const std::string& rule) {
    return EvaluateCalculatedDate(*ParseCalculatedDateRule(rule), WorkstationToday());
}

// Holds the scripted host, the program's globals and the window for one test. Favourites are
// stored by the test itself before it calls OpenWindow, because the window is given its tree when
// it loads.
class VariableRunTest : public vyktest::MachineFolderTest {
protected:
    // A skip or a failed assertion here leaves the test body out, but TearDown still runs, which
    // is why it checks for a window first.
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        ASSERT_TRUE(testing::LogToFolder(g, machine_.Path()));
        echo = (machine_.Path() / "echo.QRY").string();
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // and closed before a run reads it.
        std::ofstream(echo, std::ios::binary) << "SELECT &WHEN AS PASSED_VALUE FROM CITIES WHERE ID = 0\r\n"
                                                 "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    }
    void TearDown() override {
        if (window) window->Unload();
    }
    // Assertions that return need a void function, and they leave this helper, not the test that
    // called it.
    void OpenWindow(const std::string& select) {
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->Loaded());
        forms::Node* node = window->TreeView1.Nodes().Find(select);
        ASSERT_NE(node, nullptr);
        window->TreeView1.SetSelectedItem(node);
        window->MenuSetUP();
    }
    std::string Out(const std::string& name) { return (machine_.Path() / name).string(); }
    // An echo report whose variable is a stored calculated date.
    std::string DateReport(const std::string& name, bool shown) {
        // The output file carries the report's name, so Out(name + ".txt") finds it again in the
        // tests.
        const std::string key = AddFavourite(g, name, echo, Out(name + ".txt"));
        // EXPECT is used because this function returns a value, which the ASSERT macros do not
        // allow.
        EXPECT_TRUE(PutVariable(g, key, 1, "&WHEN", kCalculatedDateMarker, shown));
        // The 1 in VarX1 is the number of the variable's record, which ties the rule to &WHEN.
        EXPECT_TRUE(PutValue(g, key, "VarX1", kFirstOfLastMonth));
        return key;
    }
    // Members are built in this order and destroyed in reverse: the runtime needs the host, and
    // the window, which works on g, goes before all three.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::string echo;
};

TEST_F(VariableRunTest, StoredCalculatedDateReachesTheQueryShownOrHidden) {
    const std::string date = ExpectedDate(kFirstOfLastMonth);
    const std::string shown = DateReport("shown", true);
    const std::string hidden = DateReport("hidden", false);
    OpenWindow(shown);
    std::string cell;
    // The handler is registered before the click because the prompt opens and closes inside
    // ReportRun_Click. The locals it captures by reference are still alive then.
    host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
        auto& prompt = dynamic_cast<FrmVariables&>(form);
        cell = prompt.MSFlexGrid1.TextMatrix(1, 2);
        prompt.FinishedButton.UserClick();
    });
    window->ReportRun_Click();
    // The prompt shows the date already worked out and in single quotes, as the query needs it for
    // a text literal, not the stored marker.
    EXPECT_EQ(cell, "'" + date + "'");
    const std::string output = ReadFile(Out("shown.txt"));
    EXPECT_NE(output.find(date), std::string::npos) << output;
    EXPECT_EQ(output.find(LoadResString(41064)), std::string::npos) << output;

    // A hidden one asks nobody and passes the date all the same.
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(hidden));
    // Without this the prompt of the first run would still be on record and the check for no
    // dialogs would fail.
    host.ClearRecord();
    window->ReportRun_Click();
    EXPECT_TRUE(host.ModalForms().empty());
    EXPECT_NE(ReadFile(Out("hidden.txt")).find(date), std::string::npos) << ReadFile(Out("hidden.txt"));
}

TEST_F(VariableRunTest, RulesAndListsFollowTheirVariablesWhateverTheRecordOrder) {
    // The query lists &WHEN first, the records were stored with &CITY first.
    const std::string two = (machine_.Path() / "two.QRY").string();
    std::ofstream(two, std::ios::binary) << "SELECT &WHEN AS PASSED_VALUE, &CITY AS PASSED_CITY FROM CITIES WHERE ID = 0\r\n"
                                            "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::string key = AddFavourite(g, "two", two, Out("two.txt"));
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", kListValueMarker, true));
    // The list belongs to record 1, the city. The 0 stored for chkUserAdd makes it a fixed list,
    // so its box is cmbVarListFixed.
    ASSERT_TRUE(PutValue(g, key, "0VarL1", "Nazareth||Acre"));
    ASSERT_TRUE(PutValue(g, key, "VarL1chkUserAdd", "0"));
    ASSERT_TRUE(PutVariable(g, key, 2, "&WHEN", kCalculatedDateMarker, true));
    // The rule is stored for record 2, although &WHEN stands in row 1 of the prompt. Matching by
    // position instead of by variable would give the date to the city.
    ASSERT_TRUE(PutValue(g, key, "VarX2", kFirstOfLastMonth));
    OpenWindow(key);
    std::string when, city;
    int choices = 0;
    host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
        auto& prompt = dynamic_cast<FrmVariables&>(form);
        // Rows follow the order of the query: row 1 is &WHEN from record 2, row 2 is &CITY from
        // record 1.
        when = prompt.MSFlexGrid1.TextMatrix(1, 2);
        city = prompt.MSFlexGrid1.TextMatrix(2, 2);
        choices = prompt.cmbVarListFixed(0).ListCount();
        prompt.FinishedButton.UserClick();
    });
    window->ReportRun_Click();
    const std::string date = ExpectedDate(kFirstOfLastMonth);
    EXPECT_EQ(when, "'" + date + "'");
    // A fixed list starts on its first entry, so accepting the prompt untouched passes Nazareth.
    EXPECT_EQ(city, "Nazareth");
    EXPECT_EQ(choices, 2);
    const std::string output = ReadFile(Out("two.txt"));
    EXPECT_NE(output.find(date), std::string::npos) << output;
    EXPECT_NE(output.find("Nazareth"), std::string::npos) << output;
}

TEST_F(VariableRunTest, StackPromptsOnceUpFrontAndEveryMemberRunsWithTheValue) {
    const auto members = testing::AddStack(
        g, "*??500", "Cities", {{"a", "Q.CUSTOMERS_IN_CITY"}, {"b", "Q.CUSTOMERS_IN_CITY"}, {"c", "Q.CUSTOMERS_IN_CITY"}},
        machine_.Path());
    for (const std::string& key : members) ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa", true));
    // A fourth member's date comes from its own rule without being asked.
    const std::string dated = DateReport("dated", false);
    // DateReport has put the report among the favourites. Its key is taken out of that list and
    // appended to the stack, so it is moved, not listed twice.
    std::vector<std::string> fav = ReadChildList(g, "FAV");
    fav.erase(std::remove(fav.begin(), fav.end(), dated), fav.end());
    ASSERT_TRUE(RewriteChildList(g, "FAV", fav));
    ASSERT_TRUE(AppendChildKey(g, "*??500", dated));
    // This setting makes the stack ask for its members' variables together before the first member
    // runs.
    ASSERT_TRUE(PutValue(g, "*??500", "bStackVariablePromptUpFront", "1"));
    OpenWindow("*??500");

    int prompts = 0;
    int rows = 0;
    host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
        ++prompts;
        auto& prompt = dynamic_cast<FrmVariables&>(form);
        // The heading row is not counted.
        rows = prompt.MSFlexGrid1.Rows() - 1;
        // A stack's prompt has one column more than a single report's: the member in column 1, the
        // variable in 2 and the value in 3.
        EXPECT_EQ(prompt.MSFlexGrid1.TextMatrix(1, 1), "a");
        EXPECT_EQ(prompt.MSFlexGrid1.TextMatrix(2, 1), "b");
        EXPECT_EQ(prompt.MSFlexGrid1.TextMatrix(3, 2), "CITY");
        prompt.MSFlexGrid1.UserClickCell(1, 3);
        ASSERT_TRUE(prompt.TxtInput.Visible());
        prompt.TxtInput.SetText("Eilat");
        // The value goes to every member that has the same variable.
        prompt.cmdPropigate.UserClick();
        prompt.FinishedButton.UserClick();
    });
    // The answer is queued before the click, since the whole run, message box included, takes
    // place inside ReportRun_Click.
    host.AnswerMessageBox(vbYes);
    window->ReportRun_Click();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(rows, 4); // the hidden date row is there, collapsed
    for (const char* member : {"a", "b", "c"}) {
        const std::string output = ReadFile(Out(std::string(member) + ".txt"));
        // Haifa is what the records hold, so 200 rows for Eilat and none for Haifa show that the
        // typed value replaced it in all three members.
        EXPECT_EQ(testing::CustomersOf(output, "Eilat"), 200) << member;
        EXPECT_EQ(testing::CustomersOf(output, "Haifa"), 0) << member;
    }
    EXPECT_NE(ReadFile(Out("dated.txt")).find(ExpectedDate(kFirstOfLastMonth)), std::string::npos);
    // One history entry for each member that ran: the three city reports and the dated one.
    EXPECT_EQ(testing::HistoryCount(g), 4);
}

// The two members share &CITY, but the list is stored for the first alone. The second keeps its
// plain value, as nothing is copied between the rows here.
TEST_F(VariableRunTest, UpFrontPromptOffersAMembersValueList) {
    const auto members = testing::AddStack(g, "*??505", "Listed", {{"l1", "Q.CUSTOMERS_IN_CITY"}, {"l2", "Q.CUSTOMERS_IN_CITY"}},
                                           machine_.Path());
    ASSERT_TRUE(PutVariable(g, members[0], 1, "&CITY", kListValueMarker, true));
    ASSERT_TRUE(PutValue(g, members[0], "0VarL1", "Nazareth||Netanya"));
    ASSERT_TRUE(PutValue(g, members[0], "VarL1chkUserAdd", "0"));
    ASSERT_TRUE(PutVariable(g, members[1], 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutValue(g, "*??505", "bStackVariablePromptUpFront", "1"));
    OpenWindow("*??505");
    int choices = 0;
    std::string first, second;
    host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
        auto& prompt = dynamic_cast<FrmVariables&>(form);
        first = prompt.MSFlexGrid1.TextMatrix(1, 3);
        second = prompt.MSFlexGrid1.TextMatrix(2, 3);
        forms::ComboBox& box = prompt.cmbVarListFixed(0);
        choices = box.ListCount();
        prompt.MSFlexGrid1.UserClickCell(1, 3);
        ASSERT_TRUE(box.Visible());
        // Entries count from 0, so this picks Netanya and not the Nazareth that was preset.
        box.UserSelect(1);
        prompt.FinishedButton.UserClick();
    });
    window->ReportRun_Click();
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(first, "Nazareth");
    EXPECT_EQ(second, "Haifa");
    EXPECT_EQ(testing::CustomersOf(ReadFile(Out("l1.txt")), "Netanya"), 200) << ReadFile(Out("l1.txt"));
    EXPECT_EQ(testing::CustomersOf(ReadFile(Out("l2.txt")), "Haifa"), 200);
}

TEST_F(VariableRunTest, CancelledUpFrontPromptRunsNoMember) {
    // The second member has no stored variable, yet it must not run either: cancelling the prompt
    // stops the whole stack.
    const auto members = testing::AddStack(g, "*??510", "Two", {{"x", "Q.CUSTOMERS_IN_CITY"}, {"y", "Q.NO_ORDERS"}},
                                           machine_.Path());
    ASSERT_TRUE(PutVariable(g, members[0], 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutValue(g, "*??510", "bStackVariablePromptUpFront", "1"));
    OpenWindow("*??510");
    host.WhenShownModally("FrmVariables", [](forms::Form& form) { dynamic_cast<FrmVariables&>(form).CancelButton.UserClick(); });
    window->ReportRun_Click();
    EXPECT_FALSE(std::filesystem::exists(Out("x.txt")));
    EXPECT_FALSE(std::filesystem::exists(Out("y.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 0);
}

TEST_F(VariableRunTest, StackThatContainsItselfIsRefusedAndNothingRuns) {
    const auto members = testing::AddStack(g, "*??520", "Loop", {{"once", "Q.NO_ORDERS"}}, machine_.Path());
    // The last argument places the inner stack inside the outer one, which makes the first half of
    // the loop.
    const auto inner = testing::AddStack(g, "*??521", "Inner", {{"inner", "Q.NO_ORDERS"}}, machine_.Path(), "*??520");
    // The inner stack names the outer one again, as a pasted or imported tree can.
    ASSERT_TRUE(AppendChildKey(g, "*??521", "*??520"));
    OpenWindow("*??520");
    // The refusal, the stack's stopped summary, and the refusal of the gather below.
    host.AnswerMessageBox(vbOK).AnswerMessageBox(vbOK).AnswerMessageBox(vbOK);
    window->ReportRun_Click();
    ASSERT_FALSE(host.MessageBoxes().empty());
    // The message names Inner, the stack whose list leads back to the outer one.
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find(InsertStrings({"Inner"}, LoadResString(41150))), std::string::npos)
        << host.MessageBoxes()[0].Prompt;
    // This member stands before the inner stack, so its missing output shows that the loop is
    // found before anything runs.
    EXPECT_FALSE(std::filesystem::exists(Out("once.txt")));
    EXPECT_FALSE(std::filesystem::exists(Out("inner.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 0);
    EXPECT_FALSE(window->bRunning);

    // The gather alone: refused, and the walk ends at the loop instead of following it.
    frmTabProp dialog(g);
    EXPECT_FALSE(GatherRunVariables(g, dialog, "*??520", false, true, ""));
    EXPECT_TRUE(g.StackRun.bStopStack);
    // The bound catches a walk that goes round the loop, which would add the same members again
    // and again.
    EXPECT_LE(g.RunReportList.size(), 4u);
    // The inner member is two levels down, reached through the inner stack.
    EXPECT_TRUE(IsStackDescendant(g, "*??520", inner[0]));
    // The inner stack names the outer one, which holds this member, but the link back does not
    // make it a descendant.
    EXPECT_FALSE(IsStackDescendant(g, "*??521", members[0]));
    // Even with the loop in place a stack does not count as its own descendant.
    EXPECT_FALSE(IsStackDescendant(g, "*??520", "*??520"));
}

TEST_F(VariableRunTest, DatabaseDateIsTheServersOwnAndSignsTheServerOnFirst) {
    const std::string key = AddFavourite(g, "Echo", echo, Out("echo.txt"));
    OpenWindow(key);
    // The test uses entry 1, so the list needs at least two entries.
    ASSERT_GE(g.ServerList.size(), 2u);
    // Marked as signed off, so that the check after the date query can show that asking for the
    // date signed the server on.
    g.ServerList[1].bConnected = false;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The server's date is compared in UTC, which can differ from the workstation's local date
    // around midnight.
    gmtime_r(&now, &utc);
    // The C library counts years from 1900 and months from 0, so 126 and 0 stand for January 2026,
    // while days already start at 1.
    const std::chrono::year_month_day serverToday{std::chrono::year{utc.tm_year + 1900},
                                                  std::chrono::month{static_cast<unsigned>(utc.tm_mon + 1)},
                                                  std::chrono::day{static_cast<unsigned>(utc.tm_mday)}};
    // The second argument is the rule's date source, with 1 for the database and 0 for the
    // workstation; the third is the index of the server.
    EXPECT_EQ(CalculatedDateBase(g, 1, 1), serverToday);
    EXPECT_TRUE(g.ServerList[1].bConnected);
    // No such server, or the workstation asked for: the workstation's date.
    EXPECT_EQ(CalculatedDateBase(g, 1, 99), WorkstationToday());
    EXPECT_EQ(CalculatedDateBase(g, 0, 1), WorkstationToday());
}

// The program started as the scheduler starts it, in the test's machine folder.
int RunProgram(const std::filesystem::path& folder, const std::string& argument, std::string& err) {
    const auto program = vyktest::BuildDir() / "bin" / "vykbv";
    const auto errPath = folder / "stderr.txt";
    // The single quotes keep an argument with blanks in one piece and stop the shell from
    // expanding the * and ? of a stack key, so no part may contain a single quote itself. The time
    // limit ends a program that hangs, for example on a dialog nobody answers, and the test then
    // fails on the exit code.
    const std::string command = "timeout 120 '" + program.string() + "' '" + argument + "' 2>'" + errPath.string() + "'";
    const int status = std::system(command.c_str());
    err = ReadFile(errPath);
    // The status from system() is packed and has to be unpacked first. -1 stands for an end
    // without an exit code, such as by a signal, and matches no expected result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VariableRunTest, RunListStacksThatRunNoMemberEndAsFailures) {
    // A stack that contains itself.
    testing::AddStack(g, "*??540", "Loop", {{"loop member", "Q.NO_ORDERS"}}, machine_.Path());
    testing::AddStack(g, "*??541", "Inner", {{"inner member", "Q.NO_ORDERS"}}, machine_.Path(), "*??540");
    ASSERT_TRUE(AppendChildKey(g, "*??541", "*??540"));
    // A stack whose up-front prompt is closed unanswered, as an unattended start closes it.
    const auto asked = testing::AddStack(g, "*??542", "Asked", {{"asked member", "Q.CUSTOMERS_IN_CITY"}}, machine_.Path());
    ASSERT_TRUE(PutVariable(g, asked[0], 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutValue(g, "*??542", "bStackVariablePromptUpFront", "1"));
    // For each stack: its name in the run list, the text its failure must leave on the error
    // output, and the output file that must not appear.
    const struct {
        const char* stack;
        std::string shown;
        const char* member;
    } rows[] = {
        {"Loop", InsertStrings({"Inner"}, LoadResString(41150)), "loop member.txt"},
        {"Asked", "modal form FrmVariables", "asked member.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stack);
        const std::string list = (machine_.Path() / "stack.VKS").string();
        // The same file is used for both rows; opening it empties it, so it holds one stack name
        // at a time.
        std::ofstream(list, std::ios::binary) << row.stack << "\r\n";
        std::string err;
        // Running no member has to be reported as a failure, as the exit code is how an unattended
        // start learns of it.
        EXPECT_EQ(RunProgram(machine_.Path(), list, err), kExitReportFailed) << err;
        EXPECT_NE(err.find(row.shown), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Out(row.member)));
    }
    // The table has one member for each stack, so the second member of the loop is checked here.
    EXPECT_FALSE(std::filesystem::exists(Out("inner member.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 0);
}

TEST_F(VariableRunTest, ScheduledJobsCalculatedDateReachesTheQueryUnattended) {
    const std::string key = AddFavourite(g, "Echo", echo, Out("job.txt"));
    // This is the report's own value. It must lose against the job's set, so the word must not
    // turn up in the output.
    ASSERT_TRUE(PutVariable(g, key, 1, "&WHEN", "fixed", true));
    // The job's own set: a calculated date, first day of the month in "ddmmyyyy" with ".".
    ASSERT_TRUE(PutVariable(g, key, 1, "&WHEN", kCalculatedDateMarker, false, "S1"));
    // Layout 10 is day, month and full year; kind 2 with value 0 stays in the current month and
    // month day 0 takes its first day. A run in March 2024 would pass 01.03.2024.
    const std::string rule = "10||.||0||0||0||2||0||0||0";
    // The job's set has a key of its own below the report's, so its VarX1 belongs to record 1 of
    // S1 and not to the report's record 1.
    ASSERT_TRUE(PutValue(g, key + "\\S1", "VarX1", rule));
    std::string err;
    // The argument names the report after /n and the job's set of values after /v.
    EXPECT_EQ(RunProgram(machine_.Path(), "SCH/n " + key + "/v S1", err), 0) << err;
    const std::string output = ReadFile(Out("job.txt"));
    EXPECT_NE(output.find(ExpectedDate(rule)), std::string::npos) << output << err;
    EXPECT_EQ(output.find("fixed"), std::string::npos) << output;
}

TEST_F(VariableRunTest, ScheduledStackGivesItsJobValuesToTheMembersTheyName) {
    const auto members = testing::AddStack(
        g, "*??530", "Job stack", {{"m1", "Q.CUSTOMERS_IN_CITY"}, {"m2", "Q.CUSTOMERS_IN_CITY"}, {"m3", echo}},
        machine_.Path());
    // Both city members start with the same stored value, so a difference in their output can come
    // only from the job.
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(PutVariable(g, members[i], 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutVariable(g, members[2], 1, "&WHEN", "fixed", true));
    // The job's set lives under the stack; each value names the member it is for, a calculated
    // date with its rule.
    ASSERT_TRUE(PutVariable(g, "*??530", 1, "&CITY", "Ashdod", false, "S2"));
    // VarK1 holds the key of the member that record 1 is meant for, here m2. Without it the name
    // &CITY alone would fit m1 as well.
    ASSERT_TRUE(PutValue(g, "*??530\\S2", "VarK1", members[1]));
    ASSERT_TRUE(PutVariable(g, "*??530", 2, "&WHEN", kCalculatedDateMarker, false, "S2"));
    ASSERT_TRUE(PutValue(g, "*??530\\S2", "VarK2", members[2]));
    const std::string rule = "10||.||0||0||0||2||0||0||0";
    // The rule takes the number of its record in the set, 2, although &WHEN is record 1 in the
    // member itself.
    ASSERT_TRUE(PutValue(g, "*??530\\S2", "VarX2", rule));
    std::string err;
    EXPECT_EQ(RunProgram(machine_.Path(), "SCH/n *??530/v S2", err), 0) << err;
    // No value of the job names m1, so it runs with its own stored city even though the job has a
    // value for a variable of that name.
    EXPECT_EQ(testing::CustomersOf(ReadFile(Out("m1.txt")), "Haifa"), 200) << err;
    EXPECT_EQ(testing::CustomersOf(ReadFile(Out("m2.txt")), "Ashdod"), 200) << err;
    const std::string dated = ReadFile(Out("m3.txt"));
    EXPECT_NE(dated.find(ExpectedDate(rule)), std::string::npos) << dated << err;
    EXPECT_EQ(dated.find("fixed"), std::string::npos) << dated;
}

} // namespace
} // namespace vykbv
