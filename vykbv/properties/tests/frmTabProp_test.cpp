// Tests of the report properties dialog: its variable records and message flags, the load of each
// kind of node into the controls, and the output checks before a run.
#include "vykbv/properties/frmTabProp.h"

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/shell.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/tests/PropertiesDialogFixture.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Works on a dialog that is built but not loaded, except where a test calls Load or Show itself.
// The tests pass data in through registry values under one favourite's key and through the Globals
// object that the dialog also writes to.
class frmTabPropTest : public vyktest::MachineFolderTest {
protected:
    frmTabPropTest() {
        // This body runs after the members below are constructed, so the dialog already exists
        // when the names are filled in. They must be set before the first Put or Get, because both
        // work out the key path from g on each call.
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    // A failed ASSERT_TRUE returns from this helper alone. The calling test carries on, so a
    // failed write is reported here and may then cause further failures in the test's own checks.
    void Put(const std::string& name, const std::string& value) {
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name, value));
    }
    // The tests read an empty result as "no such value", so this helper cannot tell a deleted
    // value from one stored as empty text.
    std::string Get(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name);
    }
    static constexpr const char* kKey = "*??77";
    // The order of these members matters. The runtime needs the host and the dialog needs g, and
    // destruction runs backwards, so the dialog goes first while the runtime, the host and g still
    // exist.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    frmTabProp dialog{g};
};

TEST_F(frmTabPropTest, DeleteVariableValuesRemovesRecordsUpToTheFirstGap) {
    // Records 1, 2 and 4 are complete and 3 has no name, so the sweep should clear 1 and 2, reach
    // the gap at 3 and leave 4 as it was.
    for (int n : {1, 2, 4}) {
        const std::string num = std::to_string(n);
        Put("VarName" + num, "&V" + num + "\n\nx");
        Put("VarHide" + num, "1");
        Put("VarX" + num, "0||/||0||0||1||0||0||0||0");
        Put("VarK" + num, "*??9");
        // The list values carry their part number in front of the name and the record number
        // behind it: for record 2 these are 0VarL2 and 1VarL2. The deletion has to cover the
        // numbered parts as well as the plain names.
        Put("0VarL" + num, "a||b");
        Put("1VarL" + num, "c");
        Put("VarL" + num + "chkUserAdd", "1");
    }
    Put("VarHide3", "1"); // the gap's own values go too: the first missing name ends the sweep
    dialog.DeleteVariableValues(kKey);
    for (int n : {1, 2, 3}) {
        const std::string num = std::to_string(n);
        for (const std::string name : {"VarName", "VarHide", "VarX", "VarK", "0VarL", "1VarL"})
            EXPECT_EQ(Get(name + num), "") << name << num;
        EXPECT_EQ(Get("VarL" + num + "chkUserAdd"), "");
    }
    // Record 4 lies behind the gap, so both its name and its list must survive. This also shows
    // that the sweep does not delete by name pattern.
    EXPECT_EQ(Get("VarName4"), "&V4\n\nx");
    EXPECT_EQ(Get("0VarL4"), "a||b");
}

// Three calls leave two rows: the second &CITY replaces Haifa with Acre in row 0 and does not move
// behind &N. The first call also has to mark the list as loaded.
TEST_F(frmTabPropTest, AddStoredVariableUpdatesAKnownNameInPlace) {
    dialog.AddStoredVariable("&CITY", "Haifa");
    dialog.AddStoredVariable("&N", "3");
    dialog.AddStoredVariable("&CITY", "Acre");
    EXPECT_TRUE(g.bStoredVariablesLoaded);
    ASSERT_EQ(g.StoredVariables.size(), 2u);
    EXPECT_EQ(g.StoredVariables[0], (StoredVariableRow{"&CITY", "Acre"}));
    EXPECT_EQ(g.StoredVariables[1], (StoredVariableRow{"&N", "3"}));
}

TEST_F(frmTabPropTest, MessageFlagsFollowTheBoxesOutsideAStack) {
    // The flag starts out opposite to its box, so the result shows that outside a stack a cleared
    // box switches the flag off again.
    dialog.bSurpressMessages = true;
    dialog.ChkNoMessages.SetValue(0);
    dialog.chkSurpressAllMsg.SetValue(1);
    dialog.SetMessageFlags();
    EXPECT_FALSE(dialog.bSurpressMessages);
    EXPECT_TRUE(dialog.bSurpressAllErrorMessages);
}

TEST_F(frmTabPropTest, MessageFlagsDuringAStackAreOnlySwitchedOn) {
    FrmSelectQry main(g);
    // A stack key in the main window is what tells SetMessageFlags that a stack is running. The
    // boxes are set as in the test above, but here the cleared box must leave the flag from the
    // stack's options on, while the ticked box still switches its own flag on.
    main.sStackKey = "*??5";
    g.MainWindow = &main;
    dialog.bSurpressMessages = true;       // set from the stack's options
    dialog.ChkNoMessages.SetValue(0);
    dialog.chkSurpressAllMsg.SetValue(1);
    dialog.SetMessageFlags();
    EXPECT_TRUE(dialog.bSurpressMessages);
    EXPECT_TRUE(dialog.bSurpressAllErrorMessages);
    // main is a local and is destroyed before the fixture's g and dialog, so the pointer is
    // cleared to keep them from reaching a window that is gone.
    g.MainWindow = nullptr;
}

TEST_F(frmTabPropTest, HiddenDialogNeverTakesTheFocus) {
    // Load creates the dialog without showing it, and the focus request for tab 0 must then be
    // ignored, not fail.
    dialog.Load();
    dialog.FocusFirstControlOfTab(0);
    EXPECT_EQ(dialog.ActiveControl(), nullptr);
    dialog.Unload();
}

TEST_F(frmTabPropTest, VisibleDialogFocusesTheFirstEnabledControlOfTheTab) {
    dialog.Show();
    // Each tab is on top when its controls are focused, as when the tab strip gets the focus.
    dialog.Tabstrip1.SetTab(5);
    dialog.FocusFirstControlOfTab(5);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    dialog.FocusFirstControlOfTab(2); // tabs without a first control leave the focus alone
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    // Tab 5 is still on top here and txtReportName is disabled, so the request for tab 0 must
    // leave the focus on the control that already has it.
    dialog.txtReportName.SetEnabled(false);
    dialog.FocusFirstControlOfTab(0);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    dialog.Tabstrip1.SetTab(4);
    dialog.FocusFirstControlOfTab(4);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.CmdResetVariableValues);
    dialog.Unload();
}


// The dialog loaded hidden for the node selected in a loaded main window, as a run loads it.
class frmTabPropLoadTest : public testing::PropertiesDialogTest {
protected:
    // Adds the node under FAV with the record's values, selects it and loads the dialog.
    frmTabProp& LoadFor(const std::string& key, const std::string& image,
                        const std::vector<std::pair<std::string, std::string>>& values, const char* parent = "FAV") {
        // The values go into the registry before Load, which reads them. EXPECT_TRUE lets the
        // helper go on after a failed write, since a function that returns a reference cannot use
        // ASSERT_TRUE.
        for (const auto& [name, value] : values) EXPECT_TRUE(testing::PutValue(g, key, name, value));
        forms::Node& node = window->TreeView1.Nodes().Add(parent, tvwChild, key, "report " + key, image);
        // The dialog gets no key as an argument. It finds its report through the tree's selected
        // node and its server through g.sCurrentServer, so both must be set before Load.
        window->TreeView1.SetSelectedItem(&node);
        g.sCurrentServer = "SAMPLE";
        // Load reports a failed set-up through this flag. Without the reset, a cancelled load
        // would still show in the next one made by the same test.
        g.bCancelled = false;
        // The new dialog is built first and the previous one is destroyed by the assignment, so a
        // reference from an earlier LoadFor call is dead afterwards. Callers also pass a new key
        // each time, because each call adds a node to the tree.
        dialog = std::make_unique<frmTabProp>(g);
        dialog->Load();
        return *dialog;
    }
};

// The members gathered for a dialog do not outlive it, except while a stack runs its members
// through dialogs of their own.
TEST_F(frmTabPropLoadTest, UnloadEmptiesTheGatheredMembersUnlessAStackMemberRuns) {
    for (const bool member : {false, true}) {
        SCOPED_TRACE(member ? "a stack member's dialog" : "a report's dialog");
        frmTabProp& d = LoadFor(member ? "*??2" : "*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}});
        ASSERT_TRUE(d.Loaded());
        // The flag is set after Load, so the two rounds differ in what Unload sees, not in how the
        // dialog was loaded.
        d.bRunningstack = member;
        RunReportEntry entry;
        entry.Key = "*??5";
        g.RunReportList = {entry, entry};
        g.bRunReportListStarted = true;
        d.Unload();
        EXPECT_FALSE(g.bRunReportListStarted);
        // Emptied means one blank entry, not a list of size 0: two entries become one with an
        // empty key. For a stack member both entries stay, though the started flag is cleared in
        // either case. The assertion also guards the access to entry 0 below.
        ASSERT_EQ(g.RunReportList.size(), member ? 2u : 1u);
        EXPECT_EQ(g.RunReportList[0].Key, member ? "*??5" : "");
    }
}

TEST_F(frmTabPropLoadTest, EachKindOfNodeLoadsItsTypeTabsAndServer) {
    {
        SCOPED_TRACE("table");
        frmTabProp& d = LoadFor("*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}});
        EXPECT_FALSE(g.bCancelled);
        // lblType holds a fixed English word for the kind of node, while LblObject holds the
        // translated caption that goes with it.
        EXPECT_EQ(d.lblType.Caption(), "Table:");
        EXPECT_EQ(d.LblObject.Caption(), "&טבלה:");
        // The dotted name is split and each part is quoted by itself, so Q.CUSTOMERS becomes
        // "Q"."CUSTOMERS" and not one quoted name with a dot in it.
        EXPECT_EQ(d.SQLQuery, "SELECT * FROM \"Q\".\"CUSTOMERS\"");
        // SAMPLE is found at index 1. Elsewhere in these tests 0 stands for a server that is not
        // in the list and -1 for a stack, which has no server of its own.
        EXPECT_EQ(d.iServerIndex, 1);
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(3));
        EXPECT_TRUE(d.OptUseForm(1).Value() || d.OptUseForm(2).Value());
    }
    {
        SCOPED_TRACE("table and procedure: a procedure");
        // Both flags are stored, and IsProc must win over IsTable. Otherwise the load would build
        // a SELECT for a procedure and leave its output tab disabled.
        frmTabProp& d = LoadFor("*??2", "Proc", {{"Query", "Q.MONTHLY_ORDERS"}, {"IsTable", "True"}, {"IsProc", "True"}});
        EXPECT_EQ(d.lblType.Caption(), "Procedure:");
        EXPECT_EQ(d.LblObject.Caption(), "&פרוצדורה:");
        EXPECT_TRUE(d.SQLQuery.empty());
        EXPECT_TRUE(d.Tabstrip1.TabEnabled(3));
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(1));
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(2));
        EXPECT_FALSE(d.txtRowLimit.Visible());
    }
    {
        SCOPED_TRACE("stack without reports");
        frmTabProp& d = LoadFor("*??3", "StackClosed", {{"Application", "Stack"}});
        // With no member reports there is nothing to run and no server to choose, so the server
        // list is empty and disabled, and the run button and the variables tab are disabled too.
        EXPECT_EQ(d.iServerIndex, -1);
        EXPECT_EQ(d.lblType.Caption(), "Stack:");
        EXPECT_EQ(d.LblObject.Caption(), "&תיקיה:");
        EXPECT_FALSE(d.cmbServer.Enabled());
        EXPECT_EQ(d.cmbServer.ListCount(), 0);
        EXPECT_FALSE(d.Cmd(0).Enabled());
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(4));
    }
    {
        SCOPED_TRACE("a table whose name is no identifier cannot be set up, so it is never run, and says why");
        host.ClearRecord();
        // The box comes up during Load, so its answer has to be queued before LoadFor is called.
        host.AnswerMessageBox(vbOK);
        frmTabProp& d = LoadFor("*??4", "NotePad", {{"Query", "X; DROP TABLE CUSTOMERS"}, {"IsTable", "True"}});
        // The load signals the refusal through g.bCancelled. The rejected name may appear in the
        // message but must not reach the SQL text, even in quotes.
        EXPECT_TRUE(g.bCancelled);
        EXPECT_EQ(d.SQLQuery.find("DROP"), std::string::npos);
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Prompt,
                  InsertStrings({"X; DROP TABLE CUSTOMERS", LoadResString(41142)}, LoadResString(41140)));
    }
}

TEST_F(frmTabPropLoadTest, StoredValuesFillTheControlsWithTheirDefaults) {
    // The record mixes usable values with a word where a number belongs, a blank flag and a path
    // with spaces around it, so one load covers conversion, trimming and defaults together.
    frmTabProp& d = LoadFor("*??1", "NotePad",
                            {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}, {"RowLimit", "abc"}, {"bUseSeperateMemory", "1"},
                             {"Form", "*data"}, {"bViewFile", " "}, {"FileLocation", " /tmp/x.txt "}, {"bUseFile", "1"},
                             {"Application", "Printer"}, {"gV1", "REGION\n\nNORTH"}, {"gV2", "YEAR\n\n2004"},
                             {"gV4", "SKIPPED\n\nX"}});
    // "abc" is no number, so the row limit stays empty instead of showing the text or 0.
    EXPECT_TRUE(d.txtRowLimit.Text().empty());
    EXPECT_EQ(d.ChkSeperateMemorySpace.Value(), 1);
    // The printer formats: the stored data-only choice shows as the default formatting.
    EXPECT_TRUE(d.OptUseForm(1).Value());
    EXPECT_EQ(d.OptUseForm(0).Tag(), "2");
    EXPECT_EQ(d.ChkViewFile.Value(), 1); // a blank is not a number: the default stays
    EXPECT_EQ(d.txtFileLocation(0).Text(), "/tmp/x.txt");
    EXPECT_TRUE(d.OptFile(1).Value());
    EXPECT_EQ(d.cmbAppend.ListIndex(), 0);
    EXPECT_EQ(d.CmbOutput.Text(), LoadResString(37));
    EXPECT_TRUE(d.CmdOptions.Enabled());
    // Three rows are row 0, which holds no variable, plus gV1 and gV2. Since gV3 is missing,
    // reading stops there and gV4 is not loaded, the same first-gap rule as for the variable
    // records.
    ASSERT_EQ(d.MSFlexGrid2.Rows(), 3);
    EXPECT_EQ(d.MSFlexGrid2.TextMatrix(2, 1), "YEAR");
    EXPECT_EQ(d.MSFlexGrid2.TextMatrix(2, 2), "2004");
    // Only the application the load's application change records is pending.
    for (std::size_t row = 0; row < d.aChangedValues.size(); ++row) {
        if (row == 7) continue;
        EXPECT_TRUE(d.aChangedValues[row].Name.empty()) << row;
    }
    EXPECT_EQ(d.aChangedValues[7].Name, "Application");
    EXPECT_EQ(d.aChangedValues[7].Value, "Printer");
}

TEST_F(frmTabPropLoadTest, RightButtonOffersTheViewMenuAndF1TheTabsHelp) {
    frmTabProp& d = LoadFor("*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}});
    d.Show();
    d.txtObject.SetText("/reports/sales.qry");
    bool editable = false, shownForThePopup = false;
    // The handler runs while the pop-up is open, which is the one moment when the temporary state
    // of the menu can be seen. It copies that state into locals for the checks after the call.
    host.WhenPopupMenu([&](forms::Form&, forms::Menu& menu) {
        EXPECT_EQ(&menu, &d.mr_View);
        editable = d.mr_EditLocalQuery.Enabled();
        shownForThePopup = d.mr_View.Visible();
    });
    d.UserMouseDown(1, 0, 100, 100); // the left button does nothing
    EXPECT_TRUE(host.PopupMenus().empty());
    // Button 2 is the right button. The object is a path to a .qry file at this point, so the
    // entry for editing a local query must be enabled.
    d.UserMouseDown(2, 0, 100, 100);
    ASSERT_EQ(host.PopupMenus().size(), 1u);
    EXPECT_TRUE(editable);
    // In a right-to-left window the menu entry is shown for the pop-up; the timer hides it again.
    EXPECT_TRUE(shownForThePopup);
    // The test clock is moved on first and the due timers are run after it. Without both steps the
    // menu entry would still be visible.
    forms::MessageLoop::Get().Advance(50);
    forms::MessageLoop::Get().RunPending();
    EXPECT_FALSE(d.mr_View.Visible());
    d.txtObject.SetText("Q.CUSTOMERS");
    d.SetViewMenuItems();
    EXPECT_FALSE(d.mr_EditLocalQuery.Enabled());

    // The recorder collects the shell calls made from here on, so the test can read which help
    // page was asked for.
    vyk::shell::Recorder shell;
    d.SetHelpContextID(2500);
    // 112 is the key code of F1. The page is taken from the dialog's current help context, set to
    // 2500 just above.
    d.UserKey(112);
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, HelpPagePath(g, 2500));
}

TEST_F(frmTabPropLoadTest, OnlyAVisibleDialogRenewsTheCancelServerWhenItCloses) {
    // Keeps the current object for comparison: after the hidden dialog closes g.Mm must still be
    // this one, and after the visible dialog closes it must be a different one that is not
    // Nothing.
    const vyk::com::Object before = g.Mm;
    ASSERT_FALSE(before.IsNothing());
    LoadFor("*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}}).Unload();
    EXPECT_TRUE(g.Mm == before);
    EXPECT_FALSE(window->bSetFocusOnFrmSelectQry);
    frmTabProp& d = LoadFor("*??2", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}});
    d.Show();
    d.Unload();
    EXPECT_FALSE(g.Mm.IsNothing());
    EXPECT_FALSE(g.Mm == before);
    EXPECT_TRUE(window->bSetFocusOnFrmSelectQry);
    EXPECT_FALSE(g.bFrmTabPropVisibile);
}

TEST_F(frmTabPropLoadTest, VortiqTabOnlyWithItsOptionAndTheButtonsOutOfTheTabOrder) {
    for (const bool vortiq : {false, true}) {
        SCOPED_TRACE(vortiq ? "Vortiq on" : "Vortiq off");
        // Load reads this option when it sets up the tabs, so it must be set before LoadFor.
        g.bVortiqEnabled = vortiq;
        frmTabProp& d = LoadFor(vortiq ? "*??2" : "*??1", "NotePad",
                                {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}, {"SevCode", " 12 "}});
        ASSERT_FALSE(g.bCancelled);
        EXPECT_EQ(d.Tabstrip1.TabVisible(9), vortiq);
        // The stored " 12 " is trimmed to "12" when the option is on. When it is off, the box
        // stays empty although the record holds a value.
        EXPECT_EQ(d.txtSeverity.Text(), vortiq ? "12" : "");
        EXPECT_EQ(d.Tabstrip1.TabCaption(0), LoadResString(50010));
        for (int i : {0, 2, 3}) EXPECT_FALSE(d.Cmd(i).TabStop()) << i;
        EXPECT_FALSE(d.cmdHelp.TabStop());
    }
}

TEST_F(frmTabPropLoadTest, FlagsThatAreNoNumbersKeepTheirDefaults) {
    // value is what gets stored for the flags and text names the case in a failure message.
    struct Case {
        const char* value;
        const char* text;
    };
    // "True" is the case to watch: it is the normal text for IsTable, but the flags below expect a
    // number and must treat it as unreadable. "1x" shows that a leading digit is not enough.
    const Case texts[] = {{"yes", "a word"}, {"True", "a Boolean text"}, {"1x", "a number with a tail"}, {" ", "a blank"}};
    int n = 0;
    for (const Case& c : texts) {
        SCOPED_TRACE(c.text);
        std::vector<std::pair<std::string, std::string>> values{{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}};
        for (const char* flag : {"bUseSeperateMemory", "bChkNoSuccessMessages", "bSurpressAllMsg", "bStackShowlastReport",
                                 "bNotStopOnError", "bViewFile", "OverWrite", "bLocalTempDir", "bCheckColumnHeaders",
                                 "bUseFile", "TempEnd", "RowLimit"})
            values.emplace_back(flag, c.value);
        frmTabProp& d = LoadFor("*??" + std::to_string(50 + ++n), "NotePad", values);
        ASSERT_FALSE(g.bCancelled);
        EXPECT_EQ(d.ChkSeperateMemorySpace.Value(), 0);
        EXPECT_EQ(d.ChkNoMessages.Value(), 0);
        EXPECT_EQ(d.chkSurpressAllMsg.Value(), 0);
        EXPECT_EQ(d.chkStackShowLast.Value(), 0);
        EXPECT_EQ(d.chkStopOnError.Value(), 0);
        // This box and chkColumnHeaders default to 1, the other boxes to 0. An unreadable text
        // that was simply turned into 0 would pass for the others but fail on these two.
        EXPECT_EQ(d.ChkViewFile.Value(), 1);
        EXPECT_EQ(d.chkOverWrite.Value(), 0);
        EXPECT_EQ(d.chkUseTempDirOnLocalMachine.Value(), 0);
        EXPECT_TRUE(d.OptFile(0).Value());
        EXPECT_EQ(d.cmbAppend.ListIndex(), 0);
        EXPECT_TRUE(d.txtRowLimit.Text().empty());
        EXPECT_EQ(d.chkColumnHeaders.Value(), 1);
        // The run settings follow the boxes: nothing is suppressed.
        d.SetMessageFlags();
        EXPECT_FALSE(d.bSurpressMessages);
        EXPECT_FALSE(d.bSurpressAllErrorMessages);
    }
}

TEST_F(frmTabPropLoadTest, OutputChecksReportEveryFaultBeforeARun) {
    frmTabProp& d = LoadFor("*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}});
    const std::string folder = machine_.Path().string() + "/";
    // messages lists the resource numbers of the expected boxes in the order they appear; an empty
    // list means the check must pass.
    struct Case {
        const char* what;
        bool specificFile;
        std::string path;
        bool withTemplate;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"empty temporary folder", false, "", false, {}},
        {"existing folder", false, folder, false, {}},
        {"file in an existing folder", true, folder + "out.txt", false, {}},
        {"name without a folder", true, "out.txt", false, {41002}},
        {"missing folder and template", true, folder + "gone/out.txt", true, {41002, 41114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearRecord();
        d.OptFile(c.specificFile ? 1 : 0).SetValue(true);
        (c.specificFile ? d.txtFileLocation(0) : d.txtTempDir(0)).SetText(c.path);
        d.chkTemplate.SetValue(c.withTemplate ? 1 : 0);
        // The missing template path is set in each round but counts only when chkTemplate is
        // ticked, so 41114 is expected in the last case alone.
        d.txtFileLocation(1).SetText(folder + "no-template.xls");
        // One answer is queued for each expected box. The last case needs two, because the check
        // goes on after the missing folder and reports the template as well.
        for (std::size_t i = 0; i < c.messages.size(); ++i) host.AnswerMessageBox(vbOK);
        EXPECT_EQ(d.CheckOutputPaths(), c.messages.empty());
        ASSERT_EQ(host.MessageBoxes().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            // The shown prompt has the path inserted into it, so it does not equal the resource
            // text. The first 12 bytes are enough to tell which message it was.
            const std::string head = LoadResString(c.messages[i]).substr(0, 12);
            EXPECT_NE(host.MessageBoxes()[i].Prompt.find(head), std::string::npos) << host.MessageBoxes()[i].Prompt;
        }
    }
    // A report that suppresses its error messages is stopped without a box.
    d.chkSurpressAllMsg.SetValue(1);
    host.ClearRecord();
    d.OptFile(1).SetValue(true);
    // The same bare name gave message 41002 in the cases above, so the false result here comes
    // from the same fault, now without a box.
    d.txtFileLocation(0).SetText("out.txt");
    EXPECT_FALSE(d.CheckOutputPaths());
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(frmTabPropLoadTest, ProcedureTemporaryFileIsCheckedInItsFolder) {
    frmTabProp& d = LoadFor("*??2", "Proc", {{"Query", "Q.MONTHLY_ORDERS"}, {"IsProc", "True"}});
    ASSERT_TRUE(d.Tabstrip1.TabEnabled(3));
    const std::string folder = machine_.Path().string();
    d.ChkProcHasOutput.SetValue(0);
    d.optProcOutput(0).SetValue(true);
    d.chkProcOutput(0).SetValue(true);
    d.chkProcUseTempLocalDir.SetValue(0);
    d.lblProcOutput.SetCaption(folder + "/gone/fixed.csv"); // the fixed file is not this run's
    struct Case {
        std::string tempDir;
        bool ok;
    };
    // The folder must be accepted with or without its closing slash; the third folder does not
    // exist.
    for (const Case& c : {Case{folder, true}, Case{folder + "/", true}, Case{folder + "/gone", false}}) {
        SCOPED_TRACE(c.tempDir);
        host.ClearRecord();
        if (!c.ok) host.AnswerMessageBox(vbOK);
        d.txtTempDir(1).SetText(c.tempDir);
        EXPECT_EQ(d.CheckOutputPaths(), c.ok);
        ASSERT_EQ(host.MessageBoxes().size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            // The message names the folder with a slash added, so a box text ending in /gone is
            // reported as /gone/.
            EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({folder + "/gone/"}, LoadResString(41002)));
        }
    }
    // The machine's temporary folder when the box says so, whatever the folder box holds.
    d.chkProcUseTempLocalDir.SetValue(1);
    // The folder box still holds the missing /gone folder from the last case, so a pass here
    // proves that it is not looked at.
    EXPECT_TRUE(d.CheckOutputPaths());
}

TEST_F(frmTabPropLoadTest, ReportOfAServerNotInTheListIsNotRunAndSaysSo) {
    // This first load adds the record and its node. The dialog is then built again for the same
    // selected node, with a server name that is not in the list.
    LoadFor("*??1", "NotePad", {{"Query", "Q.CUSTOMERS"}, {"IsTable", "True"}});
    g.sCurrentServer = "GONE";
    dialog = std::make_unique<frmTabProp>(g);
    dialog->Load();
    ASSERT_EQ(dialog->iServerIndex, 0);
    host.ClearRecord();
    host.AnswerMessageBox(vbOK);
    // Setting a button's value to true presses it; this is the run button.
    dialog->Cmd(0).SetValue(true);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({"GONE"}, LoadResString(41145)));
    // The run counter is still missing, so the run was stopped before anything was recorded for
    // it.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??1"), "TimesRun"), "");
}

TEST_F(frmTabPropLoadTest, APublicStackWithMembersNotYetRetrievedHasNoVariablesTab) {
    window->TreeView1.Nodes().Add("S1", tvwChild, "*??S1", "public reports", "FolderR").SetTag("YYYY");
    // Two sibling stacks are set up alike and differ in what hangs below them: the first gets a
    // folder with a placeholder, the second a member report with a stored query.
    for (const char* key : {"*??S1+7", "*??S1+8"}) {
        EXPECT_TRUE(testing::PutValue(g, key, "Application", "Stack"));
        window->TreeView1.Nodes().Add("*??S1", tvwChild, key, std::string("stack ") + key, "StackClosed").SetTag("YYYY");
    }
    // The first stack's member folder was never opened: it still holds its placeholder.
    window->TreeView1.Nodes().Add("*??S1+7", tvwChild, "*??S1+7+1", "folder", "ReportClosed").SetTag("YYYY");
    window->TreeView1.Nodes().Add("*??S1+7+1", tvwChild, "*??S1+7+1x", LoadResString(111), "ReportClosed");
    EXPECT_TRUE(testing::PutValue(g, "*??S1+8+1", "Query", "Q.CUSTOMER_LIST"));
    window->TreeView1.Nodes().Add("*??S1+8", tvwChild, "*??S1+8+1", "member", "NotePad").SetTag("YYYY");
    struct Case {
        const char* key;
        bool variables;
    } cases[] = {{"*??S1+7", false}, {"*??S1+8", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        window->TreeView1.SetSelectedItem(&window->TreeView1.Nodes()(c.key));
        g.sCurrentServer = "SAMPLE";
        // The dialog is built here and not through LoadFor, because the nodes are already in the
        // tree and only the selection changes between the cases.
        dialog = std::make_unique<frmTabProp>(g);
        dialog->Load();
        frmTabProp& d = *dialog;
        EXPECT_EQ(d.Tabstrip1.TabEnabled(4), c.variables);
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(6)) << "no jobs for a public report";
        // The global variables grid: no key column, the name and the value sharing the width.
        EXPECT_EQ(d.MSFlexGrid2.ColWidth(0), 0);
        // The tolerance of 1 allows for rounding when the width is halved.
        EXPECT_NEAR(d.MSFlexGrid2.ColWidth(1), d.MSFlexGrid2.Width() / 2, 1);
        EXPECT_GT(d.MSFlexGrid2.ColWidth(2), 0);
        EXPECT_LT(d.MSFlexGrid2.ColWidth(2), d.MSFlexGrid2.Width() / 2);
        dialog->Unload();
    }
}

TEST_F(frmTabPropLoadTest, TheChooseButtonTakesALocalQueryFileWithItsServer) {
    frmTabProp& d = LoadFor("*??1", "Excel", {{"Query", "Q.CUSTOMER_LIST"}});
    // The index is used below to reach into ServerList. A value of -1 would turn into a huge
    // number in the cast, so the test stops here if no server was found.
    ASSERT_GT(d.iServerIndex, 0);
    g.ServerList[static_cast<std::size_t>(d.iServerIndex)].iLimit53 = 1;
    const std::string path = (machine_.Path() / "mine.QRY").string();
    {
        std::ofstream file(path, std::ios::binary);
        file << "SELECT * FROM CUSTOMERS\r\n--%Warning=x\r\n--%Server=SAMPLE\r\n--%NumVars=0\r\n";
    }
    // Prepares one showing of the filter dialog: it picks type 3 and presses OK, after which the
    // file dialog asks for the path. It is called again before each press of the choose button.
    const auto chooseLocal = [this] {
        host.WhenShownModally("frmFilter", [](forms::Form& f) {
            auto& filter = static_cast<frmFilter&>(f);
            filter.ChkType(3).SetValue(true);
            filter.cmdOK.SetValue(true);
        });
    };
    // No file chosen: the dialog keeps its object.
    const std::string before = d.txtObject.Text();
    chooseLocal();
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    d.cmdAddForm(2).SetValue(true);
    EXPECT_EQ(d.txtObject.Text(), before);
    chooseLocal();
    host.AnswerDialog(forms::DialogAnswer::File(path));
    d.cmdAddForm(2).SetValue(true);
    // The chosen path replaces the object, and the server comes from the file's --%Server line.
    // The list stays enabled, so another server can still be picked.
    EXPECT_EQ(d.txtObject.Text(), path);
    EXPECT_EQ(d.lblType.Caption(), "Query:");
    EXPECT_EQ(d.cmbServer.Text(), "SAMPLE");
    EXPECT_TRUE(d.cmbServer.Enabled());
    EXPECT_TRUE(d.SQLQuery.empty());
    EXPECT_EQ(g.sCurrentObject, path);
    // All prepared answers must have been used. This shows that the first press really reached the
    // file dialog and was cancelled there, and did not stop earlier with the object unchanged.
    EXPECT_TRUE(host.AllUsed());
}

} // namespace
} // namespace vykbv
