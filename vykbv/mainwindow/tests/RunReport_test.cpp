// Tests of the main window's run path: the hand-over to a second copy, the runs that stop before
// the properties dialog because the report's server is unknown, and the command line's switches.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/shell.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/sync.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives the main window through a scripted forms host and judges each run by its traces: recorded
// shell calls, message boxes, run history, output files and the flags left in Globals. The fixture
// gives a test one Globals and one loaded window; the test stores settings, selects a tree node
// and calls ReportRun_Click, or enters through RunFromCommandLine or Timer1. Tests that look up
// stored favourites in the tree unload that window, write the favourites, then load a new window
// on the same Globals. Answers to boxes and modal forms must be scripted on the host before the
// run starts, because the run shows them while the call is still in progress.
class RunPathTest : public vyktest::MachineFolderTest {
protected:
    // The program name and path go into Globals before the window is built; the hand-over test
    // expects them joined as "/opt/vyk/bin/vykbv". Without the two registered libraries the test
    // is skipped before a window exists.
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        g.AppPath = "/opt/vyk/bin";
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->Loaded());
    }
    // GoogleTest calls this even after SetUp has skipped, when the window pointer is still null,
    // hence the check. It may also meet a window that a test has already unloaded itself.
    void TearDown() override {
        if (window) window->Unload();
    }
    // Adds a fresh top-level node on every call, so a test that calls it repeatedly has to pass a
    // new key each time. Nothing is stored for the node; settings for its key come from Put.
    void Select(const std::string& key, const std::string& image) {
        forms::Node& node = window->TreeView1.Nodes().Add(forms::KeyOrIndex{}, tvwLast, key, "report", image);
        window->TreeView1.SetSelectedItem(&node);
    }
    // The ASSERT leaves only this helper when a write fails: the failure is recorded, but the
    // calling test goes on.
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value));
    }
    // Members are destroyed in reverse order of declaration, so the window goes before the Globals
    // it was built on, and the runtime before the host it was given. Keep this order when adding
    // members.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    vyk::shell::Recorder shell;
};

// Each case stores the flag, selects a node of the given image and compares the number of shell
// calls before and after the run.
TEST_F(RunPathTest, SeparateMemoryFavouriteGoesToASecondCopy) {
    struct Case {
        const char* image;
        const char* value;
        bool unattended;
        bool handedOver;
    };
    // Blanks around the number do not matter: " 1 " hands over just as "1" does, for a report and
    // for a stack. An unattended run stays in this copy even with "1".
    const Case cases[] = {
        {"NotePad", "1", false, true},    {"NotePad", " 1 ", false, true}, {"StackClosed", "1", false, true},
        {"NotePad", "0", false, false},   {"NotePad", "1", true, false},   {"StackClosed", "1", true, false},
        // A flag that is no number is no "1": the report stays in this copy.
        {"NotePad", "yes", false, false}, {"NotePad", "True", false, false},
    };
    int key = 0;
    // The recorder is not cleared between cases, so this holds the total so far: a hand-over must
    // raise it by exactly one, and any other case must leave it alone.
    std::size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " '" + c.value + "' unattended=" + std::to_string(c.unattended));
        const std::string k = "*??" + std::to_string(++key);
        Put(k, "bUseSeperateMemory", c.value);
        Select(k, c.image);
        g.bUnattended = c.unattended;
        window->ReportRun_Click();
        const auto recorded = shell.Calls();
        if (c.handedOver) {
            // Must be an ASSERT: back() on an empty list would be undefined if no call had been
            // recorded.
            ASSERT_EQ(recorded.size(), calls + 1);
            EXPECT_EQ(recorded.back().file, "/opt/vyk/bin/vykbv");
            EXPECT_EQ(recorded.back().parameters, "\"SEPMEM /N " + k + "\"");
        } else {
            EXPECT_EQ(recorded.size(), calls);
        }
        calls = recorded.size();
        EXPECT_TRUE(window->sStackKey.empty());
    }
}

// The stored server name is in no server list, and with bUnattended set nobody can be asked for
// another. The run must therefore end without a shell call, a box or an unscripted form, and with
// the running and cancel flags down so that a later run can start.
TEST_F(RunPathTest, FavouriteOfAnUnknownServerStopsQuietlyAndReleasesTheLock) {
    g.bUnattended = true;
    Put("*??9", "Server", "GONE");
    Select("*??9", "NotePad");
    window->ReportRun_Click();
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.Unscripted().empty());
    EXPECT_FALSE(window->bRunning);
    EXPECT_FALSE(g.bCancelAll);
}

// Starts from a deliberately dirty state, with a held semaphore and both stop flags set, and
// expects the failed run to tidy all of it.
TEST_F(RunPathTest, FailedRunLeavesTheRunStateIdleAndTheExportSemaphoreReleased) {
    g.bUnattended = true;
    Put("*??9", "Server", "GONE");
    Select("*??9", "NotePad");
    HANDLE semaphore = nullptr;
    std::string application = "Excel";
    // This first handle stays with the test, so the semaphore outlives the release of the second
    // one and its count can still be read at the end.
    ASSERT_TRUE(CreateNamedSemaphore(g, semaphore, "Want VORP Excel", application, false));
    HANDLE kept = nullptr;
    ASSERT_TRUE(OpenNamedSemaphore(kept, "Want VORP Excel"));
    // Hands the second handle over to the run, which must release it and null the field; the test
    // itself closes only the first handle.
    g.ExportSemaphoreHandle = kept;
    // Set beforehand so that the checks after the run prove the flags were reset, not merely that
    // they had never been raised.
    g.bCancelAll = true;
    g.StackRun.bStopStack = true;
    window->ReportRun_Click();
    EXPECT_EQ(g.ExportSemaphoreHandle, nullptr);
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_FALSE(g.StackRun.bStopStack);
    EXPECT_TRUE(window->sStackKey.empty());
    EXPECT_FALSE(window->bRunning);
    // The kept handle gave its count back when it was released.
    LONG previous = -1;
    // ReleaseSemaphore reports the count as it stood before this call adds one. Starting from -1
    // makes sure that a value the call never wrote cannot pass for a count.
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 5001);
    CloseHandle(semaphore);
}

// The form's name is taken from the tag after "F?", here Q.ORDER_ENTRY, not from the node key,
// which says F.ORDER_ENTRY. The key's "S1:" goes with entry 1 of the server list, whose name is
// expected in the parameters.
TEST_F(RunPathTest, TableEditorFormStartsTheEditorWithoutTheDialog) {
    g.bUnattended = true;
    Select("S1:F.ORDER_ENTRY", "Form");
    window->TreeView1.SelectedItem()->SetTag("F?Q.ORDER_ENTRY");
    window->ReportRun_Click();
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "gredouser.exe");
    EXPECT_EQ(calls[0].parameters, "/IServer:" + g.ServerList[1].sServer + " /IFormName:Q.ORDER_ENTRY");
    for (forms::Form* form : forms::MessageLoop::Get().Forms()) EXPECT_NE(form->Name(), "frmTabProp");
    EXPECT_FALSE(window->bRunning);
}

// A specific output file that exists and may not be overwritten: the person is asked first; in a
// scheduled run nobody is there, so the report's own settings stand and nobody is asked.
TEST_F(RunPathTest, ExistingOutputFileIsReplacedOnlyWhenAllowed) {
    window->Unload();
    const auto file = machine_.Path() / "kept.txt";
    // Written while no window is loaded; the window loaded below must find this key in its tree.
    const std::string key = testing::AddFavourite(g, "Kept", "Q.CUSTOMER_LIST", file.string());
    ASSERT_FALSE(key.empty());
    // AddFavourite stores "1" here, which would let the run replace the file without asking, so
    // the refusal has to be written after it.
    Put(key, "OverWrite", "0");
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    // The error log in the machine folder, not beside the program.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                                 machine_.Path().string()));
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));
    // Reads the log afresh on each call and turns it into UTF-8, so that it can be compared with
    // resource texts. A log that does not exist yet reads as empty.
    const auto ErrorLogText = [this] { return vyk::codepage::AnsiToUtf8(testing::ReadFile(ErrorLogPath(g))); };
    enum Warning { kNone, kNo, kYes, kYesAndDoNotAskAgain };
    struct Case {
        const char* what;
        bool scheduled;
        bool noMessages;
        bool noErrors;
        Warning warning; // the replace warning's answer; kNone: it may not be shown
        int box;         // a message box that must be shown instead (0: none)
        bool replaced;
        const char* overWrite; // the report's OverWrite afterwards
    };
    // Accepting once replaces the file but leaves OverWrite at "0"; only the ticked "do not ask
    // again" turns it into "1".
    const Case cases[] = {
        {"declined", false, false, false, kNo, 0, false, "0"},
        {"accepted", false, false, false, kYes, 0, true, "0"},
        // Nobody can answer in a scheduled run: the report's "do not replace" stands.
        {"scheduled", true, false, false, kNone, 0, false, "0"},
        // Without success messages a person is still there to answer.
        {"no success messages", false, true, false, kYes, 0, true, "0"},
        {"no success messages, declined", false, true, false, kNo, 0, false, "0"},
        // With errors suppressed nothing may be shown: the refusal goes to the error log alone.
        {"errors suppressed", false, false, true, kNone, 0, false, "0"},
        // "Do not ask again" stores the report's permission to replace.
        {"accepted for good", false, false, false, kYesAndDoNotAskAgain, 0, true, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the run opens it. Every case starts from "old" again, whatever the case before
        // left there.
        std::ofstream(file, std::ios::binary) << "old";
        // Both settings are written in each case, also when off, so that a "1" from an earlier
        // case does not linger.
        Put(key, "bChkNoSuccessMessages", c.noMessages ? "1" : "0");
        Put(key, "bSurpressAllMsg", c.noErrors ? "1" : "0");
        // Remembers where the log ended before this run. The later search starts there, so a
        // refusal logged by an earlier case cannot satisfy this one.
        const std::size_t logged = ErrorLogText().size();
        g.bScheduledRun = g.bUnattended = c.scheduled;
        host.ClearRecord();
        if (c.box) host.AnswerMessageBox(vbOK);
        int warnings = 0;
        // Without a handler the counter stays at 0 even if a warning does appear; for those cases
        // the check on unscripted forms further down is the one that counts.
        if (c.warning != kNone)
            host.WhenShownModally("frmWarning", [&](forms::Form& form) {
                auto& warning = static_cast<frmWarning&>(form);
                ++warnings;
                EXPECT_EQ(warning.sMessage, InsertStrings({file.string()}, LoadResString(30153)));
                EXPECT_EQ(warning.lHelpContextID, 30153);
                // The box has to be ticked before a button is pressed, since the button ends the
                // dialog.
                if (c.warning == kYesAndDoNotAskAgain) warning.ChkHide.UserClick();
                (c.warning == kNo ? warning.CancelButton : warning.OKButton).UserClick();
            });
        window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(key));
        window->ReportRun_Click();
        const std::string content = testing::ReadFile(file);
        // Any change counts as replaced here, even an emptied file; the next check therefore also
        // looks for real report lines.
        EXPECT_EQ(content != "old", c.replaced) << content.substr(0, 80);
        if (c.replaced) {
            EXPECT_NE(content.find("Customer "), std::string::npos);
        }
        EXPECT_EQ(warnings, c.warning != kNone ? 1 : 0);
        ASSERT_EQ(host.MessageBoxes().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({file.string()}, LoadResString(c.box)));
        }
        if (c.noErrors) {
            const std::string log = ErrorLogText();
            // The lower of the two lengths keeps the start of the search inside the text, should
            // the log have become shorter than it was.
            EXPECT_NE(log.find(InsertStrings({file.string()}, LoadResString(30154)), std::min(logged, log.size())),
                      std::string::npos)
                << "the refusal is logged";
        }
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "OverWrite"), c.overWrite);
        EXPECT_TRUE(host.Unscripted().empty());
        EXPECT_FALSE(window->bRunning);
        // The last kind of answer stores "1"; putting "0" back keeps the cases independent of
        // their order.
        Put(key, "OverWrite", "0");
    }
}

// Key prefix "S1:" stands for entry 1 of the server list, so the list must hold at least two
// entries. The sign-on happens during the run; the properties dialog must be gone from the loaded
// forms afterwards, although nobody was there to close it.
TEST_F(RunPathTest, CatalogueReportSignsOnAndLeavesNoDialogLoaded) {
    g.bUnattended = true;
    ASSERT_GE(g.ServerList.size(), 2u);
    Select("S1:Q.CUSTOMER_LIST", "QueryClose");
    window->TreeView1.SelectedItem()->SetTag("Q?Q.CUSTOMER_LIST");
    window->ReportRun_Click();
    EXPECT_TRUE(g.ServerList[1].bConnected);
    for (forms::Form* form : forms::MessageLoop::Get().Forms()) EXPECT_NE(form->Name(), "frmTabProp");
    EXPECT_FALSE(window->bRunning);
    EXPECT_TRUE(window->sStackKey.empty());
    EXPECT_TRUE(host.Unscripted().empty()) << (host.Unscripted().empty() ? std::string() : host.Unscripted()[0]);
}

// A catalogue table runs as data only; with the printer as the data application it prints the
// default report rather than exporting to a file that has no name.
TEST_F(RunPathTest, CatalogueTableToThePrinterPrintsItsDefaultReport) {
    g.bUnattended = true;
    forms::SetPrinters({{"Laser One", "drv", "LPT1"}}, 0);
    // The list of printed documents is not tied to this fixture, so the test counts from its
    // present size rather than from zero.
    const std::size_t printedBefore = forms::PrintedDocuments().size();
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Data", "Printer"));
    // The folder node has to exist first: the table is added as a child of the key "S1:TABLES".
    window->TreeView1.Nodes().Add(forms::KeyOrIndex{}, tvwLast, "S1:TABLES", "Tables", "TableFolder");
    forms::Node& table = window->TreeView1.Nodes().Add("S1:TABLES", tvwChild, "S1:MAIN.PRODUCTS", "PRODUCTS", "Printer");
    table.SetTag("T?MAIN.PRODUCTS");
    window->TreeView1.SetSelectedItem(&table);
    window->ReportRun_Click();
    EXPECT_EQ(testing::HistoryCount(g), 1);
    const auto printed = forms::PrintedDocuments();
    ASSERT_EQ(printed.size(), printedBefore + 1);
    EXPECT_EQ(printed.back().DeviceName, "Laser One");
    // Other boxes would be tolerated; only the one with this text would mean that the table went
    // down the export path.
    for (const auto& box : host.MessageBoxes()) EXPECT_EQ(box.Prompt.find(LoadResString(19007)), std::string::npos);
}

// A catalogue statement that is a CALL cannot be run from here: the dialog's set-up fails, Run is
// never pressed, Cancel still unloads the dialog, and the failure flag is cleared again.
TEST_F(RunPathTest, CatalogueCallStatementIsNeverRun) {
    // The run is left attended, because the refusal is expected as a message box. The tag carries
    // the statement itself after "Q?", so the CALL is recognised from there and not from the key.
    Select("S1:Q.CALLER", "QueryClose");
    window->TreeView1.SelectedItem()->SetTag("Q?CALL Q.ADD_NOTE()");
    window->ReportRun_Click();
    bool told = false;
    for (const auto& box : host.MessageBoxes())
        if (box.Prompt.find(LoadResString(41001)) != std::string::npos) told = true;
    EXPECT_TRUE(told);
    EXPECT_FALSE(g.bCancelled);
    EXPECT_EQ(testing::HistoryCount(g), 0);
    for (forms::Form* form : forms::MessageLoop::Get().Forms()) EXPECT_NE(form->Name(), "frmTabProp");
    EXPECT_FALSE(window->bRunning);
}

// Setting the button's value to true fires its click, as in Visual Basic. The dialog is a local
// object, so unloading does not destroy it and Loaded() can still be asked.
TEST_F(RunPathTest, DialogCancelUnloadsIt) {
    frmTabProp dialog(g);
    dialog.Load();
    ASSERT_TRUE(dialog.Loaded());
    dialog.Cmd(3).SetValue(true);
    EXPECT_FALSE(dialog.Loaded());
}

TEST_F(RunPathTest, CommandLineSwitchesChooseTheNodeOrTheTextAndCheckTheServers) {
    window->Unload();
    const std::string output = (machine_.Path() / "lost.txt").string();
    const std::string key = testing::AddFavourite(g, "Lost Orders", "Q.NO_ORDERS", output);
    ASSERT_FALSE(key.empty());
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    g.bUnattended = true;
    // A box number of -1 means that a box must appear but its text is not compared.
    struct Case {
        std::string switches; // the command after "SEPMEM"
        int runs;             // history entries added
        std::vector<int> boxes;
    };
    // The key may follow /n or /N with or without a blank, and /x finds a description whatever its
    // case: "LOST orders" runs "Lost Orders". In "/xLost Orders/SGONE" the second slash starts a
    // new switch, and the unknown server stops the run with two boxes.
    const Case cases[] = {
        {" /n " + key, 1, {}},
        {" /N" + key + " ", 1, {}},
        {" /xLOST orders", 1, {}},
        {" /n *??404", 0, {30119}},
        {" /xNo such text", 0, {30118}},
        {" /xLost Orders/SGONE", 0, {1270, 1209}},
        {" ", 0, {-1}},
    };
    // History entries add up over the cases: the total goes 1, 2, 3 and must then stay at 3 for
    // the switches that fail.
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("SEPMEM" + c.switches);
        host.ClearRecord();
        // One answer is queued per expected box, so each box the case expects finds its OK.
        for (std::size_t i = 0; i < c.boxes.size(); ++i) host.AnswerMessageBox(vbOK);
        // Closes the server chooser without a choice, so the unknown server stays unmapped and the
        // report cannot run.
        host.WhenShownModally("frmServer", [](forms::Form& form) { form.Unload(); });
        SplitCommandSwitches(g, g.StartSwitches, 10, c.switches);
        window->RunFromCommandLine();
        runs += c.runs;
        EXPECT_EQ(testing::HistoryCount(g), runs);
        ASSERT_EQ(host.MessageBoxes().size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            if (c.boxes[i] < 0) continue; // a failure of the switches themselves: its description only
            // Only the first ten characters of the text are compared, so names filled in further
            // along do not matter.
            const std::string head = LoadResString(c.boxes[i]).substr(0, 10);
            EXPECT_NE(host.MessageBoxes()[i].Prompt.find(head), std::string::npos) << host.MessageBoxes()[i].Prompt;
        }
        EXPECT_FALSE(window->bRunning);
    }
}

// The middle of three members names a query that cannot be run. The first file must exist either
// way, while the third shows whether the stack went on.
TEST_F(RunPathTest, StackStopsAtAFailingMemberUnlessToldToGoOn) {
    window->Unload();
    const auto folder = machine_.Path();
    const auto members = testing::AddStack(g, "*??100", "Nightly", {{"first", "Q.NO_ORDERS"}, {"broken", "Q.GONE"}, {"third", "Q.NO_ORDERS"}},
                                  folder);
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "bNotStopOnError" : "stops");
        // Clears the file that decides the outcome, so that its presence can only come from this
        // pass; removing a file that is not there is no error.
        std::filesystem::remove(folder / "third.txt");
        Put("*??100", "bNotStopOnError", goOn ? "1" : "0");
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find("*??100"));
        host.ClearRecord();
        window->ReportRun_Click();
        EXPECT_TRUE(std::filesystem::exists(folder / "first.txt"));
        EXPECT_EQ(std::filesystem::exists(folder / "third.txt"), goOn);
        bool stoppedText = false;
        const std::string& text41077 = LoadResString(41077);
        // The message names the report in front of "> ", so only the fixed words after that mark
        // are searched for; the 2 skips the mark itself.
        const std::string stopped = text41077.substr(text41077.find("> ") + 2); // the words after the report
        for (const auto& box : host.MessageBoxes())
            if (box.Prompt.find(stopped) != std::string::npos) stoppedText = true;
        EXPECT_EQ(stoppedText, !goOn) << (host.MessageBoxes().empty() ? std::string() : host.MessageBoxes().back().Prompt);
        EXPECT_FALSE(window->bRunning);
        EXPECT_TRUE(window->sStackKey.empty());
        EXPECT_TRUE(g.StackRun.StackKey.empty());
        // Globals is shared by both passes, so a size of 1 in the second pass shows that the log
        // starts anew with each run.
        ASSERT_EQ(g.StackRunLog.size(), 1u);
        // A default time point means that no end was recorded; the entry must be closed even when
        // the stack stopped early.
        EXPECT_NE(g.StackRunLog[0].EndTime, std::chrono::system_clock::time_point{});
        window->Unload();
    }
}

TEST_F(RunPathTest, StatementInAStackWithoutMessagesIsCommittedWithoutTheConfirmation) {
    window->Unload();
    const auto members = testing::AddStack(g, "*??110", "Notes", {{"note", "Q.ADD_NOTE"}}, machine_.Path());
    // Stored as "&CUST", two line feeds and "7", and marked hidden because the last arguments are
    // left out. Both variables need a value, as the test expects no box at all.
    ASSERT_TRUE(testing::PutVariable(g, members[0], 1, "&CUST", "7"));
    ASSERT_TRUE(testing::PutVariable(g, members[0], 2, "&TEXT", "called back"));
    Put("*??110", "bChkNoSuccessMessages", "1");
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find("*??110"));
    host.ClearRecord();
    // Reset first and switch the log on last, just before the run, so that the log starts with
    // this run's calls.
    vyk::vykwin::testing::ResetTestFacilities();
    vyk::vykwin::testing::EnableCallLog(true);
    window->ReportRun_Click();
    const auto log = vyk::vykwin::testing::CallLog("SAMPLE");
    const auto executed = std::find_if(log.begin(), log.end(), [](const std::string& c) { return c.rfind("Execute(", 0) == 0; });
    // Guards the iterator: the offset and the searches below are meaningless if nothing was
    // executed.
    ASSERT_NE(executed, log.end());
    EXPECT_EQ(testing::CountCalls(log, "Execute"), 1);
    // Committed right after the statement ran: no rollback between them.
    EXPECT_EQ(testing::CountCalls(log, "commit", static_cast<std::size_t>(executed - log.begin())), 1);
    // Searching onward from the Execute entry gives the first commit after it; the stretch between
    // the two must hold no rollback.
    const auto committed = std::find_if(executed, log.end(), [](const std::string& c) { return c.rfind("commit(", 0) == 0; });
    EXPECT_EQ(std::count_if(executed, committed, [](const std::string& c) { return c.rfind("rollback(", 0) == 0; }), 0);
    // The text after the check is evaluated only when it fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes().front().Prompt;
    EXPECT_FALSE(window->bRunning);
    vyk::vykwin::testing::ResetTestFacilities();
}

TEST_F(RunPathTest, NestedStackMemberFeedsTheMailOfEveryStackThatAttaches) {
    window->Unload();
    const auto folder = machine_.Path();
    // The outer stack gets its report first and the inner stack second, since the inner one is
    // appended to it afterwards. That order decides both the run log and the attachment list.
    const auto outer = testing::AddStack(g, "*??200", "Outer", {{"top member", "Q.CUSTOMER_LIST"}}, folder);
    const auto inner = testing::AddStack(g, "*??201", "Inner", {{"inner member", "Q.CUSTOMER_LIST"}}, folder, "*??200");
    for (const char* stack : {"*??200", "*??201"}) {
        Put(stack, "eRSend", "1");
        Put(stack, "eJAtt", "1");
    }
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find("*??200"));
    host.ClearRecord();
    window->ReportRun_Click();
    ASSERT_EQ(g.StackRunLog.size(), 2u);
    // The position in this log is the index passed to CollectUniqueAttachments below: 0 for the
    // outer stack, 1 for the nested one.
    EXPECT_EQ(g.StackRunLog[0].Key, "*??200");
    EXPECT_EQ(g.StackRunLog[1].Key, "*??201");
    const std::string innerFile = (folder / "inner member.txt").string();
    const std::string topFile = (folder / "top member.txt").string();
    // The inner member's file reaches the outer stack twice (from the inner loop and as the file of
    // the outer loop's nested member); its mail lists it once.
    std::vector<std::string> outerMail, innerMail;
    ASSERT_TRUE(window->CollectUniqueAttachments(outerMail, 0));
    ASSERT_TRUE(window->CollectUniqueAttachments(innerMail, 1));
    EXPECT_EQ(outerMail, (std::vector<std::string>{topFile, innerFile}));
    EXPECT_EQ(innerMail, (std::vector<std::string>{innerFile}));
    // The mail object cannot be made in this build: one box says so, once for the whole run.
    int mailBoxes = 0;
    for (const auto& box : host.MessageBoxes())
        if (box.Prompt.find(LoadResString(40005)) != std::string::npos) ++mailBoxes;
    EXPECT_EQ(mailBoxes, 1);
    EXPECT_FALSE(window->bFolderNeedsReportsAttached);
}

// Runs the same situation twice: a single report whose server is chosen by the person and
// remembered, then a stack member that must be left as it is.
TEST_F(RunPathTest, UnlistedServerIsMappedByThePersonButNeverForAStackMember) {
    window->Unload();
    const auto folder = machine_.Path();
    const std::string single = testing::AddFavourite(g, "Elsewhere", "Q.CUSTOMER_LIST", (folder / "single.txt").string(), "GONE");
    const auto members = testing::AddStack(g, "*??400", "Moved", {{"moved member", "Q.CUSTOMER_LIST"}}, folder);
    // AddStack writes its members for SAMPLE, so the unknown name has to be stored afterwards and
    // before the window loads.
    Put(members[0], "Server", "GONE2");
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();

    host.AnswerMessageBox(vbOK);
    // Picks SAMPLE by its text, not by a fixed position, so the order of the list does not matter.
    host.WhenShownModally("frmServer", [](forms::Form& form) {
        auto& chooser = dynamic_cast<frmServer&>(form);
        for (int i = 0; i < chooser.lstServers.ListCount(); ++i)
            if (chooser.lstServers.List(i) == "SAMPLE") chooser.lstServers.UserSelect(i);
        chooser.cmdOK.UserClick();
    });
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(single));
    window->ReportRun_Click();
    // Proves that the box and the chooser were both really shown; the checks after it then show
    // that the choice was stored and the report ran on it.
    EXPECT_TRUE(host.AllUsed());
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, single), "Server"), "SAMPLE");
    EXPECT_NE(testing::ReadFile(folder / "single.txt").find("Customer "), std::string::npos);

    // The member's unknown server is reported, not offered for mapping, and the member does not run.
    host.ClearRecord();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find("*??400"));
    window->ReportRun_Click();
    for (const std::string& name : host.ModalForms()) EXPECT_NE(name, "frmServer");
    bool reported = false;
    for (const auto& box : host.MessageBoxes())
        if (box.Prompt == InsertStrings({"GONE2"}, LoadResString(1270))) reported = true;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(std::filesystem::exists(folder / "moved member.txt"));
    // The stored name must survive unchanged: the refusal may not rewrite the member's settings.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, members[0]), "Server"), "GONE2");
    EXPECT_FALSE(window->bRunning);
}

// Three favourites share one window and go through the same timer path: a report that is
// cancelled, a stack that is run, and a report whose server is unknown.
TEST_F(RunPathTest, PendingPropertiesOpenTheDialogAndRunAStackAfterItCloses) {
    window->Unload();
    const auto folder = machine_.Path();
    const std::string report = testing::AddFavourite(g, "A report", "Q.NO_ORDERS", (folder / "report.txt").string());
    testing::AddStack(g, "*??300", "Evening", {{"evening member", "Q.NO_ORDERS"}}, folder);
    const std::string gone = testing::AddFavourite(g, "Elsewhere", "Q.NO_ORDERS", (folder / "gone.txt").string(), "GONE");
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    // The properties command signs the report's server on before it leaves the rest to Timer1.
    ASSERT_TRUE(EnsureServerConnected(g, 1, true));
    // Imitates what the properties command leaves behind, a selected node, the pending flag and an
    // enabled Timer1, then lets the message loop deliver the tick. The tick must clear the flag
    // even when no dialog is opened.
    auto tick = [&](const std::string& key) {
        window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(key));
        window->bShowPropertiesPending = true;
        window->Timer1.SetEnabled(true);
        forms::MessageLoop::Get().Advance(200);
        forms::MessageLoop::Get().RunPending();
        EXPECT_FALSE(window->bShowPropertiesPending);
    };

    // The dialog is inspected while it is open, since the visible flag has to be down again once
    // tick returns. Button 3 cancels, so the report's output file must not appear.
    host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
        auto& dialog = dynamic_cast<frmTabProp&>(form);
        EXPECT_TRUE(g.bFrmTabPropVisibile);
        EXPECT_EQ(dialog.txtReportName.Text(), "A report");
        EXPECT_EQ(dialog.iServerIndex, 1);
        dialog.Cmd(3).UserClick();
    });
    tick(report);
    EXPECT_FALSE(g.bFrmTabPropVisibile);
    // Every tick that opens no collapse or paste also makes sure the window is subclassed.
    EXPECT_TRUE(IsWindowHooked(window->hWnd()));
    EXPECT_FALSE(std::filesystem::exists(folder / "report.txt"));

    // Run on a stack closes the dialog; the main window then runs the stack.
    host.WhenShownModally("frmTabProp", [](forms::Form& form) { dynamic_cast<frmTabProp&>(form).Cmd(0).UserClick(); });
    tick("*??300");
    EXPECT_TRUE(std::filesystem::exists(folder / "evening member.txt"));
    EXPECT_FALSE(window->bRunStackCalledFromTabProp);
    EXPECT_FALSE(window->bRunning);

    // A favourite whose server is not listed is not mapped here: the dialog is not opened.
    host.ClearRecord();
    tick(gone);
    for (const std::string& name : host.ModalForms()) EXPECT_NE(name, "frmTabProp");
    EXPECT_TRUE(host.AllUsed());
}

} // namespace
} // namespace vykbv
