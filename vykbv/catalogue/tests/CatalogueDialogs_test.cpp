// Tests of the catalogue's small dialogs: what the object-list filter shows and stores, the copy
// options and their commit-scope field, and the delete confirmation's answers.
#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TreeView.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/catalogue/CommitScope.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmYesNoCancel.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives the real dialog classes without a person: each test loads a dialog on a scripted host,
// sets its controls as a user would, then reads the outcome from the shared Globals g and from the
// registry under g.SettingsRoot. SetUp gives g its application name, folder and brand settings
// first, since the registry helpers build on them. Store and UserInfo write and read the UserInfo
// key the filter uses, so a test can both prepare and check what the dialog remembers.
class CatalogueDialogsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        // The tests work with index 1, the sample server; entry 0 stays blank.
        g.ServerList.assign(2, ServerEntry{});
        g.ServerList[1].sServer = "SAMPLE";
    }
    std::string UserInfo(const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", name); }
    void Store(const char* name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", name, value);
    }
    // Renders the filter's boxes as one string, a digit for each of boxes 0 to 6 and then the
    // select-all sign. With only boxes 1 and 4 ticked it gives "0100100-".
    std::string Checks(frmFilter& f) {
        std::string marks;
        for (int i = 0; i <= 6; ++i) marks += f.chkObject(i).Value() == 1 ? '1' : '0';
        return marks + (f.chkSelectAll.Value() == 1 ? "+" : "-");
    }

    // The runtime is constructed on this host, so the host is declared first and destroyed last.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(CatalogueDialogsTest, FilterShowsTheStoredKindsOrEveryKindWhenNoneIsStored) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> stored;
        const char* marks; // boxes 0..6 and select-all
    };
    // Both "1" and "-1" count as a set flag. In the last row the only flag set is bShowOptions,
    // which names no kind, so the dialog treats the store as holding none and ticks everything,
    // the prompt box included.
    const Case cases[] = {
        {"nothing stored: all seven and select-all", {}, "1111111+"},
        {"only queries", {{"bQuery", "1"}}, "0100000-"},
        {"queries and the prompt", {{"bQuery", "-1"}, {"bShowOptions", "1"}}, "0100100-"},
        {"the prompt alone counts as no kind", {{"bShowOptions", "1"}, {"bTable", "0"}}, "1111111+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored values outlive a pass of the loop, so all seven are blanked first; otherwise
        // bQuery from the second case would still be set in the fourth.
        for (const char* flag : {"bTable", "bQuery", "bPublicReports", "bTarvForms", "bShowOptions", "bProc", "bForm"})
            Store(flag, "");
        for (const auto& [name, value] : c.stored) Store(name, value);
        frmFilter filter(g);
        filter.sWhoCalled = "Main";
        filter.bMenuCalledSoDoNotLImitChoices = true;
        filter.Load();
        EXPECT_EQ(Checks(filter), c.marks);
        EXPECT_EQ(filter.txtOwner.Text(), "%");
        EXPECT_EQ(filter.txtName.Text(), "%");
        filter.Unload();
    }
}

TEST_F(CatalogueDialogsTest, FilterOkStoresPatternsAndFlagsAndCancelStoresNothing) {
    frmFilter filter(g);
    filter.sWhoCalled = "Main";
    filter.iServerIndex = 1;
    filter.Load();
    EXPECT_TRUE(g.bDialogCancelled); // until a button answers
    // Clears the six kind boxes and leaves out box 4, the prompt. OK is enabled only while at
    // least one kind is ticked, which the next steps check with box 4 and then with box 1.
    for (int box : {0, 1, 2, 3, 5, 6}) filter.chkObject(box).SetValue(0);
    EXPECT_FALSE(filter.cmdOK.Enabled());
    filter.chkObject(4).SetValue(1);
    EXPECT_FALSE(filter.cmdOK.Enabled()); // the prompt box is not a kind
    filter.chkObject(1).SetValue(1);
    EXPECT_TRUE(filter.cmdOK.Enabled());
    filter.txtOwner.SetText("");
    filter.txtName.SetText("12");
    filter.cmdOK.SetValue(true);
    EXPECT_FALSE(g.bDialogCancelled);
    // OK normalises the patterns before storing them: the emptied owner becomes "%", which matches
    // everything, and the name 12 is stored inside double quotes.
    EXPECT_EQ(UserInfo("ObjectOwner"), "%");
    EXPECT_EQ(UserInfo("ObjectName"), "\"12\"");
    EXPECT_EQ(UserInfo("bQuery"), "1");
    EXPECT_EQ(UserInfo("bTable"), "0");
    EXPECT_EQ(UserInfo("bShowOptions"), "1");

    // A second dialog proves that the flags are read back from the registry, and that text typed
    // before Cancel is dropped: the name is still the quoted 12, not OTHER.
    frmFilter again(g);
    again.sWhoCalled = "Main";
    again.iServerIndex = 1;
    again.Load();
    EXPECT_EQ(Checks(again), "0100100-");
    again.txtName.SetText("OTHER");
    again.cmdCancel.SetValue(true);
    EXPECT_TRUE(g.bDialogCancelled);
    EXPECT_EQ(UserInfo("ObjectName"), "\"12\"");
}

TEST_F(CatalogueDialogsTest, FilterClosesAtOnceForASignedOnServerWithoutObjects) {
    g.ServerList[1].bConnected = true;
    g.ServerList[1].iLimit53 = false;
    frmFilter filter(g);
    filter.sWhoCalled = "Main";
    filter.iServerIndex = 1;
    filter.Load();
    // Load itself closes the dialog here, so no button is pressed, and bDialogCancelled has to
    // come back false for the caller to carry on as after OK.
    EXPECT_FALSE(filter.Loaded());
    EXPECT_FALSE(g.bDialogCancelled);
    // With the product's objects allowed the dialog is there to answer; its close box cancels.
    g.ServerList[1].iLimit53 = true;
    frmFilter shown(g);
    shown.sWhoCalled = "Main";
    shown.iServerIndex = 1;
    shown.Load();
    EXPECT_TRUE(shown.Loaded());
    shown.UserClose();
    EXPECT_TRUE(g.bDialogCancelled);
}

TEST_F(CatalogueDialogsTest, FilterInSelectModeHandsBackTheKindAndStoresNoFlags) {
    std::string filterType;
    frmFilter filter(g);
    filter.bSelectObject = true;
    // The dialog writes the kind through this pointer during Load and again whenever the choice
    // changes, before OK is pressed. The string is therefore declared ahead of the dialog and
    // outlives it.
    filter.pFilterType = &filterType;
    filter.Load();
    EXPECT_EQ(filterType, "Query");
    EXPECT_TRUE(filter.ChkType(1).Visible());
    EXPECT_FALSE(filter.chkObject(0).Visible());
    filter.ChkType(1).SetValue(true);
    EXPECT_EQ(filterType, "Table");
    filter.cmdOK.SetValue(true);
    // Only OK passes the kind on to the globals. The bTable flag stays unset in the registry, so
    // choosing an object type does not disturb the user's stored filter.
    EXPECT_EQ(g.sObjectChooserType, "Table");
    EXPECT_EQ(UserInfo("bTable"), "");
}

TEST_F(CatalogueDialogsTest, CopyOptionsStartFromDefaultsAndOkStoresThem) {
    forms::Form main{"Main"};
    forms::TreeView tree{main, "TreeView1"};
    tree.Nodes().Add({}, tvwLast, "S1", "server");
    tree.Nodes().Add("S1", tvwChild, "S1:QUERY", "queries");
    tree.Nodes().Add("S1:QUERY", tvwChild, "S1:QUERY;1", " sales ");
    tree.Nodes().Add("S1:QUERY", tvwChild, "S1:QUERY;2", "Q");
    // This node lies one level below the owners. The owner list must hold two entries, the direct
    // children " sales " and "Q" of the queries folder, and not this one.
    tree.Nodes().Add("S1:QUERY;1", tvwChild, "S1:QUERY;3", "X");
    tree.SetSelectedItem(&tree.Nodes()("S1:QUERY;1"));
    frmCopyOptions options(g, tree);
    options.Load();
    EXPECT_TRUE(options.optCopy(0).Value());
    EXPECT_TRUE(options.OptCopyOwner(0).Value());
    EXPECT_TRUE(options.optReplaceData(0).Value());
    EXPECT_EQ(options.cmbOwner.ListCount(), 2);
    // The selected owner's text is proposed with its blanks trimmed but its case kept; OK then
    // stores it in capitals, so " sales " becomes "sales" in the box and "SALES" in the registry.
    EXPECT_EQ(options.cmbOwner.Text(), "sales");
    options.Cmd(2).SetValue(true);
    EXPECT_FALSE(g.bDialogCancelled);
    const std::string key = g.SettingsRoot + "ObjectCopy";
    for (const char* name : {"General", "OverWrite", "SurpessErrorMessages", "Owner", "Table"})
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, key, name), "0") << name;
    // An empty commit scope is stored as a single blank, not as an empty value.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, key, "CommitScope"), " ");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, key, "UseThisOwner"), "SALES");
    EXPECT_EQ(g.CopySettings.sUseThisOwner, "SALES");
    EXPECT_TRUE(g.CopySettings.bKeepObjectOwner);
    EXPECT_TRUE(g.CopySettings.bCopyOptionsSet);

    // Stored values out of their range fall back to the defaults; a quoted owner keeps its case.
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "General", "7");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "OverWrite", "9");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "Owner", "1");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "UseThisOwner", "\"Ab\"");
    frmCopyOptions next(g, tree);
    next.Load();
    EXPECT_TRUE(next.optCopy(0).Value());
    EXPECT_EQ(next.chkOverWrite.Value(), 0);
    EXPECT_EQ(next.cmbOwner.Text(), "\"Ab\"");
    next.Cmd(2).SetValue(true);
    EXPECT_EQ(g.CopySettings.sUseThisOwner, "\"Ab\"");
    EXPECT_EQ(CopyOwnerText(" \"x\""), "\"X\""); // a blank before the quote counts as unquoted
}

TEST_F(CatalogueDialogsTest, CommitScopeKeepsWholeNumbersAndStepsByTen) {
    // Halves round to the even neighbour, so 12.5 gives 12 while 13.5 gives 14. Text that is not
    // wholly a number gives an empty field, and numbers beyond 32 bits are held at the nearest
    // limit, as 3000000000 becomes 2147483647.
    const std::pair<const char*, const char*> typed[] = {
        {"12.5", "12"}, {"12.6", "13"}, {"13.5", "14"}, {"12abc", ""}, {"", ""},
        {"3000000000", "2147483647"}, {"-5", "-5"}, {"-99999999999", "-2147483648"},
    };
    for (const auto& [in, out] : typed) EXPECT_EQ(CommitScopeText(in), out) << in;
    struct Step {
        const char* text;
        bool up;
        const char* result;
    };
    // An empty field counts as 0 going up but stays empty going down, and a step down stops at 0,
    // so 5 gives 0 and not -5. A step up has to end below the 32-bit maximum: 2147483636 moves to
    // 2147483646, while 2147483637 would land exactly on 2147483647 and stays put.
    const Step steps[] = {
        {"", true, "10"},      {"", false, ""},           {"5", false, "0"},
        {"25", false, "15"},   {"2147483637", true, "2147483637"}, {"2147483636", true, "2147483646"},
    };
    for (const Step& s : steps) EXPECT_EQ(CommitScopeStep(s.text, s.up), s.result) << s.text << (s.up ? " up" : " down");

    // The copy options' field and spinner keep the rule as a person types and clicks.
    forms::Form main{"Main"};
    forms::TreeView tree{main, "TreeView1"};
    frmCopyOptions options(g, tree);
    options.Load();
    options.txtCommit.SetText("12.6");
    EXPECT_EQ(options.txtCommit.Text(), "13");
    options.VScroll1.SetValue(99); // the upper arrow lowers the value, which steps the field up
    EXPECT_EQ(options.txtCommit.Text(), "23");
    // The spinner returns to 100 after each click, so it never runs into an end and the next click
    // again shows as a change up or down.
    EXPECT_EQ(options.VScroll1.Value(), 100);
    options.UserClose();
    EXPECT_TRUE(g.bDialogCancelled); // closing the window confirms nothing
}

TEST_F(CatalogueDialogsTest, DeleteConfirmationAnswers) {
    struct Case {
        int button;
        bool cancelled, stop;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Starts from true so that the Yes and No rows prove the flag is cleared, rather than
        // merely never set.
        g.bStopAllCopying = true;
        frmYesNoCancel question(g);
        // The caption is composed as a caller composes it, from resource text 1224 with the kind
        // and the full name inserted, so the check below also covers that resource's wording.
        question.sLabelText = InsertStrings({"query", "Q.X"}, LoadResString(1224));
        question.Load();
        EXPECT_EQ(question.lblMessage.Caption(), "אתם בטוחים שברצונכם למחוק את query Q.X ?");
        question.Cmd(c.button).SetValue(true);
        EXPECT_FALSE(question.Loaded());
        EXPECT_EQ(g.bDialogCancelled, c.cancelled);
        EXPECT_EQ(g.bStopAllCopying, c.stop);
    }
    frmYesNoCancel byEnter(g);
    byEnter.Load();
    EXPECT_TRUE(byEnter.Cmd(1).Default()); // Enter answers No
}

} // namespace
} // namespace vykbv
