// Tests of the report properties dialog's editing and saving: each kind of report loaded, changed,
// saved and loaded again, the pending rows against what the save writes, OK, Cancel, Run with
// changes and Save as, the tab navigation, the Output tab's application change, the dialog's
// browse, Options, mail, note and variable buttons, and the Security tab's entries until they are saved.
#include "vykbv/properties/frmTabProp.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/core/ServerList.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/favourites/frmSaveAs.h"
#include "vykbv/output/FrmChoosePath.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/tests/PropertiesDialogFixture.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"
#include "vykbv/variables/frmDate.h"
#include "vykbv/variables/frmVarList.h"

namespace vykbv {
namespace {

using Values = std::map<std::string, std::string>;

class frmTabPropSaveTest : public testing::PropertiesDialogTest {
protected:
    // A skip or a failed ASSERT in the base SetUp only returns from that function. Without the
    // check below, this one would go on to use a server list and a window that may not have been
    // set up.
    void SetUp() override {
        testing::PropertiesDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The tests work with entry 1 of the server list, so the list must hold at least two
        // entries before anything indexes it.
        ASSERT_GE(g.ServerList.size(), 2u);
        ASSERT_TRUE(EnsureServerObject(g, 1));
        // The catalogue is listed only from a signed-on server.
        ASSERT_TRUE(EnsureServerConnected(g, 1, false));
        g.sCurrentServer = g.ServerList[1].sServer;
    }
    // This adds only the tree node. The values of a report are written by Store under the same
    // key, and a test that opens a report usually needs both.
    forms::Node& AddNode(const std::string& parent, const std::string& key, const std::string& text,
                         const std::string& image, const std::string& tag = std::string()) {
        forms::Node& node = window->TreeView1.Nodes().Add(parent, tvwChild, key, text, image);
        node.SetTag(tag);
        return node;
    }
    // A query of the sample server in the catalogue, under its owner folder, as the server's fill adds it.
    void AddCatalogueQuery() {
        // Each parent has to be in the tree before its child: S1, then the folder, then the owner,
        // then the query. The loop and the line after it enter the same three keys in
        // CatalogObjects, so tree and catalogue agree.
        AddNode("S1", "S1:QUERY", "Queries", "QueryFolder");
        AddNode("S1:QUERY", "S1:QUERY;1", "Q", "QueryClose");
        AddNode("S1:QUERY;1", "S1:QUERY;2", "CUSTOMER_LIST", "NotePad", "q?Q.CUSTOMER_LIST");
        for (const char* key : {"S1:QUERY", "S1:QUERY;1"}) g.CatalogObjects.Add(key, key, "", false);
        g.CatalogObjects.Add("S1:QUERY;2", "CUSTOMER_LIST", "", false);
    }
    // Values are added to what the key already holds, so a test can call this twice and change
    // only a few values of a standard record. A failed ASSERT here returns from the helper, not
    // from the test.
    void Store(const std::string& key, const Values& values) {
        for (const auto& [name, value] : values) ASSERT_TRUE(testing::PutValue(g, key, name, value));
    }
    // Every value under the report's key.
    Values Stored(const std::string& key) {
        Values all;
        // A key that cannot be opened gives an empty map, so a test can count a value of a report
        // that has stored nothing. The enumeration below takes no path and therefore depends on
        // this call coming first.
        if (!OpenRegKey(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key))) return all;
        std::vector<std::string> names;
        EnumRegValueNames(g, names);
        // The unnamed default value is left out, since it is no value of the report.
        for (const std::string& name : names)
            if (!name.empty()) all[name] = GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
        return all;
    }
    frmTabProp& Open(const std::string& key) {
        // The dialog is made for the selected node, so the selection comes first. The cancel mark
        // is cleared so that the check after Load sees only what this dialog set.
        window->TreeView1.SetSelectedItem(&window->TreeView1.Nodes()(key));
        g.bCancelled = false;
        // The earlier dialog is destroyed before the new one is made. A reference returned by a
        // previous Open is dead from here on, so a test must not use it after opening again.
        dialog.reset();
        dialog = std::make_unique<frmTabProp>(g);
        dialog->Load();
        EXPECT_FALSE(g.bCancelled) << "the dialog could not be set up for " << key;
        return *dialog;
    }
    // The values a report of this fixture holds besides its own, so that the save's own values
    // find what they write already there.
    static Values Record(Values own) {
        // The report's own values are laid over these three defaults, so an own value wins: a
        // record that gives "eRSend" as "1" keeps the "1".
        Values all{{"eRSend", "0"}, {"eJSend", "0"}, {"eJAtt", "0"}};
        for (auto& [name, value] : own) all[name] = value;
        return all;
    }
    static Values TableRecord() {
        return Record({{"Query", "CUSTOMERS"}, {"IsTable", "True"}, {"IsProc", "False"}, {"IsQuery", "False"},
                       {"Application", "NotePad"}, {"Server", "SAMPLE"}});
    }
    // The trailing slash lets the tests build a path by adding a file name, and makes the folder
    // compare equal to the folders the dialog stores.
    std::string Folder() { return machine_.Path().string() + "/"; }
    // Choose on the General tab: the filter asks for procedures, and the person double-clicks
    // `name` in the chooser's list.
    void ChooseProcedure(frmTabProp& d, const std::string& name) {
        // Both answers are set up before the click at the end, because that click does not return
        // until the filter and then the chooser have been closed.
        host.WhenShownModally("frmFilter", [](forms::Form& f) {
            auto& filter = static_cast<frmFilter&>(f);
            filter.ChkType(2).UserClick();
            filter.cmdOK.UserClick();
        });
        host.WhenShownModally("frmForm", [name](forms::Form& f) {
            auto& chooser = static_cast<frmForm&>(f);
            // The list is filled here only when the chooser has not filled it itself.
            if (chooser.TreeView1.Nodes().Count() == 0) chooser.TreeSetup();
            // The levels are the procedure folder, its owner and the owner's procedures. Only the
            // first owner is searched, so a name under another owner is reported as not listed.
            forms::Node* owner = chooser.TreeView1.Nodes()("PROC").Child();
            ASSERT_NE(owner, nullptr);
            for (forms::Node* n = owner->Child(); n; n = n->Next())
                if (n->Text() == name) {
                    // The node is brought into view before the double-click, as its owner may
                    // still be closed.
                    n->EnsureVisible();
                    chooser.TreeView1.UserDblClickNode(*n);
                    return;
                }
            ADD_FAILURE() << "the chooser does not list " << name;
        });
        d.cmdAddForm(2).UserClick();
    }
};

void AddGlobalVariable(frmTabProp& d, const std::string& name, const std::string& value) {
    d.cmdAddVar_Click();
    // The added variable is in the last row. The cells are written directly and not through the
    // in-cell editor, so its rules on length and duplicate names play no part in these tests.
    const int row = d.MSFlexGrid2.Rows() - 1;
    d.MSFlexGrid2.SetTextMatrix(row, 1, name);
    d.MSFlexGrid2.SetTextMatrix(row, 2, value);
}

// For each kind the stored values are read, one change is made and saved, and the whole key is
// compared with the old values plus the expected ones. Comparing the whole key also catches values
// that the save should not have written.
TEST_F(frmTabPropSaveTest, EachKindOfReportSavesExactlyWhatChangedAndReloadsIt) {
    const std::string queryFile = Folder() + "top.QRY";
    {
        // The inner block closes the stream, so the file is complete on disk before a dialog reads
        // it.
        std::ofstream out(queryFile);
        out << "SELECT CUST_ID, NAME FROM CUSTOMERS\n--%Warning=Written by Vyk for Windows: edit only the SQL text "
               "above this line.\n--%Server=SAMPLE\n--%StaticSQL=0\n--%Verb=SELECT\n--%NumVars=0\n";
    }
    AddCatalogueQuery();
    Store("S1:QUERY;2", Record({}));
    // A stack with one member, and a public folder.
    Store("*??30", Record({{"Application", "Stack"}, {"IsTable", "False"}, {"IsProc", "False"}, {"IsQuery", "False"},
                           {"bNotStopOnError", "0"}}));
    // The stack and the public folder are added ahead of the loop because later entries name them
    // as parents.
    AddNode("FAV", "*??30", "stack", "StackClosed");
    AddNode("S1", "*??S1", "public reports", "FolderR", "YYYY");

    // An empty parent means that the record and the node exist already, as for the catalogue query
    // and the stack. The change callback acts on the open dialog, and the reloaded callback checks
    // a second dialog opened from the stored values.
    struct Kind {
        const char* what;
        std::string key;
        std::string parent;
        std::string image;
        Values record;
        std::function<void(frmTabProp&)> change;
        Values written;
        std::function<void(frmTabProp&)> reloaded;
    };
    const Kind kinds[] = {
        {"catalogue query: only the values a catalogue object keeps", "S1:QUERY;2", "", "", {},
         [](frmTabProp& d) {
             // The box is changed along with the variable, but only the variable is expected in
             // the registry, and the box is back at 0 after loading. Name and value are stored as
             // one text with an empty line between them.
             d.ChkNoMessages.SetValue(1);
             AddGlobalVariable(d, "REGION", "NORTH");
         },
         {{"gV1", "REGION\n\nNORTH"}},
         [](frmTabProp& d) {
             EXPECT_EQ(d.ChkNoMessages.Value(), 0);
             EXPECT_EQ(d.MSFlexGrid2.TextMatrix(1, 1), "REGION");
         }},
        {"procedure", "*??21", "FAV", "Proc",
         Record({{"Query", "Q.MONTHLY_ORDERS"}, {"IsTable", "False"}, {"IsProc", "True"}, {"IsQuery", "False"},
                 {"Application", "Proc"}, {"OptProcOutput", "0"}, {"bCheckProcOutput", "1"}, {"Server", "SAMPLE"}}),
         [](frmTabProp& d) { d.ChkProcHasOutput.SetValue(0); },
         {{"bCheckProcOutput", "0"}},
         [](frmTabProp& d) { EXPECT_EQ(d.ChkProcHasOutput.Value(), 0); }},
        {"table", "*??22", "FAV", "NotePad", TableRecord(), [](frmTabProp& d) { d.txtRowLimit.SetText("500"); },
         {{"RowLimit", "500"}}, [](frmTabProp& d) { EXPECT_EQ(d.txtRowLimit.Text(), "500"); }},
        {"table-editor form: no favourite values, global variables still", "*??23", "FAV", "Form", TableRecord(),
         [](frmTabProp& d) {
             // Here too the box is changed and expected to be lost, while the global variable of
             // the same save is kept.
             d.chkSurpressAllMsg.SetValue(1);
             AddGlobalVariable(d, "YEAR", "2004");
         },
         {{"gV1", "YEAR\n\n2004"}}, [](frmTabProp& d) { EXPECT_EQ(d.chkSurpressAllMsg.Value(), 0); }},
        {"local query file", "*??24", "FAV", "NotePad",
         Record({{"Query", queryFile}, {"LocalQuery", queryFile}, {"IsTable", "False"}, {"IsProc", "False"},
                 {"IsQuery", "True"}, {"Application", "NotePad"}, {"Server", "SAMPLE"}}),
         [](frmTabProp& d) { d.ChkViewFile.SetValue(0); }, {{"bViewFile", "0"}},
         [](frmTabProp& d) { EXPECT_EQ(d.ChkViewFile.Value(), 0); }},
        {"stack", "*??30", "", "", {}, [](frmTabProp& d) { d.chkStopOnError.SetValue(1); }, {{"bNotStopOnError", "1"}},
         [](frmTabProp& d) { EXPECT_EQ(d.chkStopOnError.Value(), 1); }},
        {"stack member", "*??31", "*??30", "NotePad", TableRecord(), [](frmTabProp& d) { d.ChkNoMessages.SetValue(1); },
         {{"bChkNoSuccessMessages", "1"}}, [](frmTabProp& d) { EXPECT_EQ(d.ChkNoMessages.Value(), 1); }},
        {"public report", "*??S1+77", "*??S1", "NotePad", TableRecord(), [](frmTabProp& d) { d.chkOverWrite.SetValue(1); },
         {{"OverWrite", "1"}}, [](frmTabProp& d) { EXPECT_EQ(d.chkOverWrite.Value(), 1); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        if (!k.parent.empty()) {
            Store(k.key, k.record);
            // A public report starts with the four-letter tag "YYYN"; the save adds a fifth
            // letter, which the last check of the test looks for.
            AddNode(k.parent, k.key, std::string("report ") + k.what, k.image, k.parent == "*??S1" ? "YYYN" : "");
        }
        // The snapshot is taken after the record is stored and before the dialog opens, so a value
        // written merely by loading the dialog would show up as a difference.
        const Values before = Stored(k.key);
        frmTabProp& d = Open(k.key);
        ASSERT_TRUE(d.Loaded());
        k.change(d);
        ASSERT_TRUE(d.SaveReportProperties(false));
        Values expected = before;
        for (const auto& [name, value] : k.written) expected[name] = value;
        EXPECT_EQ(Stored(k.key), expected);
        // Opening the report again destroys the dialog that d refers to, so the check runs on a
        // dialog that can only know what was stored.
        k.reloaded(Open(k.key));
    }
    // The public report is marked changed for the save of the public folders.
    EXPECT_EQ(window->TreeView1.Nodes()("*??S1+77").Tag(), "YYYNY");
    EXPECT_TRUE(g.ServerList[1].bPublicChanged);
}

TEST_F(frmTabPropSaveTest, PendingRowsAgainstWhatTheSaveWrites) {
    // A second server to move a report to; the dialog lists it and does not sign on to it.
    ServerEntry archive;
    archive.sServer = "ARCHIVE";
    // The entry is added before any dialog is opened, as the server list box of a dialog is filled
    // from this list.
    g.ServerList.push_back(archive);
    ASSERT_TRUE(testing::RegisterServerLibrary(EXCEL_SERVER_LIBRARY));
    const std::string folder = Folder();
    enum Report { Table, Procedure, Stack };
    struct Kind {
        std::string key, parent, text, image;
        Values record;
    };
    const std::map<Report, Kind> reports{
        {Table, {"*??22", "FAV", "sales", "NotePad", TableRecord()}},
        {Procedure,
         {"*??21", "FAV", "orders", "Proc",
          Record({{"Query", "Q.MONTHLY_ORDERS"}, {"IsTable", "False"}, {"IsProc", "True"}, {"IsQuery", "False"},
                  {"Application", "Proc"}, {"Server", "SAMPLE"}, {"bCheckProcOutput", "0"}, {"OptProcOutput", "0"},
                  {"chkProcOutput", "0"}, {"ProcTempDir", folder}, {"ProcFixedVarLocation", folder + "old.csv"}})}},
        {Stack,
         {"*??30", "FAV", "stack", "StackClosed",
          Record({{"Application", "Stack"}, {"IsTable", "False"}, {"IsProc", "False"}, {"IsQuery", "False"}})}},
    };
    // The nodes are added once and shared by the cases. A case may rename its node, so the loop
    // below restores the text each time.
    for (const auto& [report, k] : reports) AddNode(k.parent, k.key, k.text, k.image);
    // The Procedure tab's controls take a person's clicks only while that tab shows.
    auto onProcedureTab = [](frmTabProp& d) {
        // The dialog is shown first and the tab selected after it; the cases that only set values
        // from code do not need this.
        d.Show();
        d.Tabstrip1.SetTab(3);
    };
    auto excel = [](frmTabProp& d) { d.CmbOutput.SetListIndex(d.CmbOutput.FindExact(LoadResString(34))); };
    // The values in written must be stored with exactly this text, and the names in absent must
    // not be stored. Other values are not compared here. A case that names no report works on the
    // table.
    struct Case {
        const char* what;
        std::function<void(frmTabProp&)> act;
        Values written;
        std::vector<std::string> absent;
        Report report = Table;
    };
    // The cases pin down which controls drop a change that is undone and which still write it.
    // Undoing the name or the success-message box leaves nothing to save, while the stop-on-error
    // and separate-process boxes write "0" once touched. A limit of 4294967296, one more than 32
    // bits can hold, is dropped like "12a".
    const Case cases[] = {
        {"a new name", [](frmTabProp& d) { d.txtReportName.SetText("sales by city"); }, {{"Description", "sales by city"}}, {}},
        {"a name put back", [](frmTabProp& d) {
             // The node's text is "sales", so the second change brings the loaded name back and
             // the description must not be stored.
             d.txtReportName.SetText("other");
             d.txtReportName.SetText("sales");
         }, {}, {"Description"}},
        {"a box checked and cleared again", [](frmTabProp& d) {
             d.ChkNoMessages.SetValue(1);
             d.ChkNoMessages.SetValue(0);
         }, {}, {"bChkNoSuccessMessages"}},
        {"continue after an error, twice: written back as loaded", [](frmTabProp& d) {
             // Unlike the box of the case before, this one leaves a pending row after being set
             // back, and the save writes its "0".
             d.chkStopOnError.SetValue(1);
             d.chkStopOnError.SetValue(0);
         }, {{"bNotStopOnError", "0"}}, {}},
        {"separate process ticked and cleared: written", [](frmTabProp& d) {
             d.ChkSeperateMemorySpace.SetValue(1);
             d.ChkSeperateMemorySpace.SetValue(0);
         }, {{"bUseSeperateMemory", "0"}}, {}},
        {"no error messages", [](frmTabProp& d) { d.chkSurpressAllMsg.SetValue(1); }, {{"bSurpressAllMsg", "1"}}, {}},
        {"a start of file names", [](frmTabProp& d) { d.txtStartFileName.SetText("Sales"); }, {{"TempBegin", "Sales"}}, {}},
        {"an empty start is stored as a blank", [](frmTabProp& d) { d.txtStartFileName.SetText(""); }, {{"TempBegin", " "}}, {}},
        {"an ending of file names", [](frmTabProp& d) { d.cmbAppend.SetListIndex(3); }, {{"TempEnd", "3"}}, {}},
        {"replace without asking", [](frmTabProp& d) { d.chkOverWrite.SetValue(1); }, {{"OverWrite", "1"}}, {}},
        {"the output not opened", [](frmTabProp& d) { d.ChkViewFile.SetValue(0); }, {{"bViewFile", "0"}}, {}},
        {"letters in the row limit", [](frmTabProp& d) { d.txtRowLimit.SetText("12a"); }, {}, {"RowLimit"}},
        {"a row limit beyond 32 bits", [](frmTabProp& d) { d.txtRowLimit.SetText("4294967296"); }, {}, {"RowLimit"}},
        {"the spin bar from an empty limit", [](frmTabProp& d) { d.VScroll1.SetValue(99); }, {{"RowLimit", "100"}}, {}},
        {"the column headings cleared", [](frmTabProp& d) { d.chkColumnHeaders.SetValue(0); }, {{"bCheckColumnHeaders", "0"}}, {}},
        {"a specific file", [folder](frmTabProp& d) {
             // The path is filled in before the option is switched on, so the option has a file to
             // use. The blank for WarningChecked is written along with the two values.
             d.txtFileLocation(0).SetText(folder + "sales.txt");
             d.OptFile(1).SetValue(true);
         }, {{"bUseFile", "1"}, {"FileLocation", folder + "sales.txt"}, {"WarningChecked", " "}}, {}},
        {"another folder", [folder](frmTabProp& d) { d.txtTempDir(0).SetText(folder); }, {{"TempDir", folder}}, {}},
        {"the machine's own folder keeps the report's folder", [folder](frmTabProp& d) {
             // Both values are expected: switching to the machine's folder does not remove the
             // folder typed before it.
             d.txtTempDir(0).SetText(folder);
             d.chkUseTempDirOnLocalMachine.SetValue(1);
         }, {{"bLocalTempDir", "1"}, {"TempDir", folder}}, {}},
        {"another object", [](frmTabProp& d) { d.txtObject.SetText("Q.ORDERS"); }, {{"Query", "Q.ORDERS"}}, {}},
        {"mail after each run", [](frmTabProp& d) { d.chkSendEmailUI.SetValue(1); }, {{"eRSend", "1"}}, {}},
        {"another server", [](frmTabProp& d) { d.cmbServer.SetListIndex(d.cmbServer.FindExact("ARCHIVE")); },
         {{"Server", "ARCHIVE"}}, {}},
        {"another server and back", [](frmTabProp& d) {
             // Returning to the first server does not cancel the change; its name is written
             // although the record already holds it.
             d.cmbServer.SetListIndex(d.cmbServer.FindExact("ARCHIVE"));
             d.cmbServer.SetListIndex(d.cmbServer.FindExact("SAMPLE"));
         }, {{"Server", "SAMPLE"}}, {}},
        // The object chooser leaves the kind of the chosen object in the type label.
        {"a query chosen for the table", [](frmTabProp& d) { d.lblType.SetCaption("Query:"); },
         {{"ObjectType", "Query:"}, {"IsQuery", "True"}, {"IsTable", "False"}}, {}},
        {"a form chosen and used", [](frmTabProp& d) {
             d.lblForm.SetCaption("Q.CUSTOMER_FORM");
             d.OptUseForm(0).SetValue(true);
         }, {{"Form", "Q.CUSTOMER_FORM"}, {"UseForm", "0"}}, {}},
        {"data only", [](frmTabProp& d) { d.OptUseForm(2).SetValue(true); }, {{"UseForm", "2"}}, {"Form"}},
        {"data only and back to the default formatting", [](frmTabProp& d) {
             // Default formatting is the state the dialog was loaded with, so going back to it
             // leaves no UseForm value, whereas stopping at data only stores "2".
             d.OptUseForm(2).SetValue(true);
             d.OptUseForm(1).SetValue(true);
         }, {}, {"UseForm"}},
        {"the target options of a workbook", [this, excel](frmTabProp& d) {
             excel(d);
             d.Show();
             // The chooser's answer is registered before the button is clicked, since the click
             // waits for the chooser to close. The sheet name typed there returns in the stored
             // command line after "/B".
             host.WhenShownModally("FrmChoosePath", [](forms::Form& f) {
                 auto& chooser = static_cast<FrmChoosePath&>(f);
                 chooser.ComboSheet.SetText("Orders");
                 chooser.OKButton.UserClick();
             });
             d.Tabstrip1.SetTab(2);
             d.CmdOptions.UserClick();
         }, {{"Application", "Excel"}, {"CommandLine", "/+1/B Orders/C A1/IT"}}, {}},
        {"a template chosen for a workbook", [this, excel, folder](frmTabProp& d) {
             excel(d);
             // The temporary stream creates an empty file and closes it at the end of the
             // statement, so the template exists when it is chosen.
             std::ofstream(folder + "layout.xls") << "";
             d.chkTemplate.SetValue(1);
             host.AnswerDialog(forms::DialogAnswer::File(folder + "layout.xls"));
             d.CmdExplorer_Click(3);
         }, {{"ChkTemplate", "1"}, {"TempPlateFileLocation", folder + "layout.xls"}}, {}},
        {"a template ticked and cleared: written", [excel](frmTabProp& d) {
             excel(d);
             d.chkTemplate.SetValue(1);
             d.chkTemplate.SetValue(0);
         }, {{"ChkTemplate", "0"}}, {}},
        {"prompt for the members' values up front", [](frmTabProp& d) { d.chkPromptUpFront.SetValue(1); },
         {{"bStackVariablePromptUpFront", "1"}}, {}, Stack},
        {"prompting up front ticked and cleared", [](frmTabProp& d) {
             // A box ticked and cleared again leaves nothing here, unlike the template box two
             // cases above, which stores "0".
             d.chkPromptUpFront.SetValue(1);
             d.chkPromptUpFront.SetValue(0);
         }, {}, {"bStackVariablePromptUpFront"}, Stack},
        {"no member's output shown", [](frmTabProp& d) { d.chkStackShowLast.SetValue(1); },
         {{"bStackShowlastReport", "1"}}, {}, Stack},
        {"post-processing of the procedure's output", [](frmTabProp& d) { d.ChkProcPostProcesssing.SetValue(1); },
         {{"bCheckProcPostProcessing", "1"}}, {}, Procedure},
        {"the procedure's own file, chosen when the option is clicked", [this, onProcedureTab, folder](frmTabProp& d) {
             onProcedureTab(d);
             // Clicking the option asks for the file at once, so the answer has to be queued
             // before the click.
             host.AnswerDialog(forms::DialogAnswer::File(folder + "orders.csv"));
             d.optProcOutput(1).UserClick();
         }, {{"OptProcOutput", "1"}, {"ProcFileLocation", folder + "orders.csv"}}, {}, Procedure},
        {"the procedure's own file cancelled: back to the temporary file", [this, onProcedureTab](frmTabProp& d) {
             onProcedureTab(d);
             // With no file chosen the option falls back to 0, the temporary file. No file
             // location may be left behind.
             host.AnswerDialog(forms::DialogAnswer::Cancel());
             d.optProcOutput(1).UserClick();
         }, {{"OptProcOutput", "0"}}, {"ProcFileLocation"}, Procedure},
        {"another specific file for the procedure's variable", [this, onProcedureTab, folder](frmTabProp& d) {
             onProcedureTab(d);
             d.chkProcOutput(1).UserClick();
             // The answer is queued only after the option has been clicked, so it serves the
             // browse button. The record already names "old.csv", which is why the option itself
             // has no need to ask.
             host.AnswerDialog(forms::DialogAnswer::File(folder + "by-month.csv"));
             d.cmdProcOutput(1).UserClick();
         }, {{"chkProcOutput", "1"}, {"ProcFixedVarLocation", folder + "by-month.csv"}}, {}, Procedure},
        {"the variable's specific file emptied", [](frmTabProp& d) { d.txtVarProcOutput.SetText(""); },
         {{"ProcFixedVarLocation", " "}}, {}, Procedure},
        {"another folder for the procedure", [folder](frmTabProp& d) { d.txtTempDir(1).SetText(folder + "proc/"); },
         {{"ProcTempDir", folder + "proc/"}}, {}, Procedure},
        {"a start of the procedure's file names", [](frmTabProp& d) { d.TxtProcStartFilename.SetText("Orders"); },
         {{"ProcTempBegin", "Orders"}}, {}, Procedure},
        {"an ending of the procedure's file names", [](frmTabProp& d) { d.CmbProcEndFileName.SetListIndex(2); },
         {{"ProcTempEnd", "2"}}, {}, Procedure},
        {"an extension from the list", [](frmTabProp& d) { d.cmbExtension.SetListIndex(1); }, {{"sExten", "1"}}, {},
         Procedure},
        {"a typed extension, on leaving the box", [onProcedureTab](frmTabProp& d) {
             onProcedureTab(d);
             d.cmbExtension.SetFocus();
             d.cmbExtension.UserType("*.xml");
             // A typed extension is taken over when the box loses the focus, so the focus is moved
             // to another control before the save.
             d.TxtProcStartFilename.SetFocus();
         }, {{"sExten", "*.xml"}}, {}, Procedure},
        {"the machine's own folder for the procedure keeps its folder", [](frmTabProp& d) {
             d.chkProcUseTempLocalDir.SetValue(1);
         }, {{"bProcUseTempLocalDir", "1"}, {"ProcTempDir", folder}}, {}, Procedure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kind& k = reports.at(c.report);
        // Every case starts from the stored record alone.
        for (const auto& [name, value] : Stored(k.key)) DeleteRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, k.key), name);
        Store(k.key, k.record);
        // A case that changes the report's name also changes the node, so the text is put back.
        // Otherwise the next case would load with the changed name as its starting point.
        window->TreeView1.Nodes()(k.key).SetText(k.text);
        host.ClearRecord();
        frmTabProp& d = Open(k.key);
        c.act(d);
        // The dialog is saved without closing it, so that its pending rows can still be read
        // below.
        ASSERT_TRUE(d.SaveReportProperties(false));
        const Values after = Stored(k.key);
        for (const auto& [name, value] : c.written) {
            if (!after.count(name)) ADD_FAILURE() << name << " is not written";
            else EXPECT_EQ(after.at(name), value) << name;
        }
        for (const std::string& name : c.absent) EXPECT_EQ(after.count(name), 0u) << name;
        // A row with an empty name holds no pending change. These three rows must stay empty in
        // every case, whichever control was touched.
        for (const int row : {4, 15, 29}) EXPECT_TRUE(d.aChangedValues[row].Name.empty()) << row;
        // An answer that is left over means that a question expected by the case was never asked.
        EXPECT_TRUE(host.AllUsed());
        if (d.Loaded()) d.Unload();
    }
}

TEST_F(frmTabPropSaveTest, OkSavesAndClosesCancelDropsEverything) {
    Store("*??22", TableRecord());
    AddNode("FAV", "*??22", "sales", "NotePad");
    {
        frmTabProp& d = Open("*??22");
        d.Show();
        d.chkOverWrite.SetValue(1);
        // Cancel is tried first on the same report. Its change must leave no trace, so the OK part
        // below starts from the same stored values.
        d.Cmd(3).UserClick();
        EXPECT_FALSE(d.Loaded());
        EXPECT_EQ(Stored("*??22").count("OverWrite"), 0u);
    }
    {
        frmTabProp& d = Open("*??22");
        d.Show();
        d.chkOverWrite.SetValue(1);
        d.txtReportName.SetText("sales 2004");
        d.Cmd(2).UserClick();
        EXPECT_FALSE(d.Loaded());
        EXPECT_EQ(Stored("*??22").at("OverWrite"), "1");
        // A new name has to reach the tree as well as the registry, without the tree being loaded
        // again.
        EXPECT_EQ(window->TreeView1.Nodes()("*??22").Text(), "sales 2004");
    }
}

TEST_F(frmTabPropSaveTest, RunWithChangesSavesFirstThenRuns) {
    const std::string output = Folder() + "customers.txt";
    Store("*??22", TableRecord());
    // The second call adds to the table record: a fixed output file, replaced without asking and
    // not opened afterwards. The run therefore needs no answers from the host, and the test knows
    // where to find the result.
    Store("*??22", {{"bUseFile", "1"}, {"FileLocation", output}, {"OverWrite", "1"}, {"bViewFile", "0"}});
    AddNode("FAV", "*??22", "customers", "NotePad");
    frmTabProp& d = Open("*??22");
    d.Show();
    // The limit is typed but not saved by the test. Seven customers in the output can only come
    // from Run having saved it first.
    d.txtRowLimit.SetText("7");
    d.Cmd(0).UserClick();
    EXPECT_EQ(Stored("*??22").at("RowLimit"), "7");
    ASSERT_TRUE(std::filesystem::exists(output)) << "the report did not run";
    // The saved limit is the one that ran: seven customers.
    std::ifstream in(output);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Customer 0007"), std::string::npos) << all;
    EXPECT_EQ(all.find("Customer 0008"), std::string::npos) << all;
    EXPECT_TRUE(d.Loaded()); // Run leaves the dialog open
    d.Unload();
}

TEST_F(frmTabPropSaveTest, ChoosingAProcedureForAQueryTurnsTheDialogIntoAProcedureReport) {
    Store("*??23", Record({{"Query", "Q.CUSTOMER_LIST"}, {"IsTable", "False"}, {"IsProc", "False"}, {"IsQuery", "True"},
                           {"Application", "Excel"}, {"Server", "SAMPLE"}}));
    AddNode("FAV", "*??23", "customers", "Excel");
    frmTabProp& d = Open("*??23");
    d.Show();
    g.ServerList[1].iLimit53 = 1;
    // The report starts as a query, with formatting allowed and the procedure tab off, so the
    // checks after the choice prove a change and not the starting state.
    ASSERT_TRUE(d.Tabstrip1.TabEnabled(1));
    ASSERT_FALSE(d.Tabstrip1.TabEnabled(3));
    // The person visits the Variables and Scheduling tabs first, so that they were filled.
    d.Tabstrip1.UserClickTab(4);
    d.Tabstrip1.UserClickTab(0);
    // Choose: the filter asks for a procedure, the chooser lists them and the person double-clicks one.
    ChooseProcedure(d, "MONTHLY_ORDERS");
    EXPECT_EQ(d.txtObject.Text(), "Q.MONTHLY_ORDERS");
    EXPECT_EQ(d.lblType.Caption(), "Procedure:");
    EXPECT_FALSE(d.Tabstrip1.TabEnabled(1)) << "no formatting for a procedure";
    EXPECT_FALSE(d.Tabstrip1.TabEnabled(2)) << "no output tab for a procedure";
    EXPECT_TRUE(d.Tabstrip1.TabEnabled(3)) << "the procedure tab";
    EXPECT_TRUE(d.Tabstrip1.TabEnabled(4));
    EXPECT_NE(d.CmbOutput.Text(), "Excel");
    // What the visited tabs held belongs to the old query. Both flags are cleared so that the tabs
    // are filled again for the procedure, and the variables grid is down to its heading row.
    EXPECT_FALSE(d.bVariablesSetUp);
    EXPECT_FALSE(d.bScheduleSetUp);
    EXPECT_EQ(d.MSFlexGrid1.Rows(), 1);
    d.Cmd(2).UserClick();
    EXPECT_FALSE(d.Loaded());
    // The report keeps its key. The object, the application and the kind must all change together,
    // or the next load would find a query and a procedure mixed.
    const Values stored = Stored("*??23");
    EXPECT_EQ(stored.at("Query"), "Q.MONTHLY_ORDERS");
    EXPECT_EQ(stored.at("Application"), "Proc");
    EXPECT_EQ(stored.at("IsProc"), "True");
    EXPECT_TRUE(host.AllUsed());
}

TEST_F(frmTabPropSaveTest, SaveAsKeepsACatalogueQueryAsAPersonalFavourite) {
    AddCatalogueQuery();
    frmTabProp& d = Open("S1:QUERY;2");
    d.Show();
    d.txtReportName.SetText("all customers");
    d.ChkNoMessages.SetValue(1);
    host.WhenShownModally("frmSaveAs", [](forms::Form& form) {
        auto& offer = dynamic_cast<frmSaveAs&>(form);
        EXPECT_FALSE(offer.optSaveAs(1).Enabled()); // the server has no public folder root here
        offer.optSaveAs(0).UserClick();
        offer.cmdButton(0).UserClick();
    });
    // OK first saves under the catalogue key and then offers to keep the query as a favourite, so
    // the form's answer is set up before the click.
    d.Cmd(2).UserClick();
    EXPECT_FALSE(d.Loaded());
    EXPECT_EQ(host.ModalForms(), std::vector<std::string>{"frmSaveAs"});
    forms::Node* added = window->TreeView1.SelectedItem();
    ASSERT_NE(added, nullptr);
    // The new favourite has become the selected node. If the selection were still the catalogue
    // query, the checks below would read the wrong report and could pass by mistake.
    ASSERT_NE(added->Key(), "S1:QUERY;2");
    EXPECT_EQ(added->Parent()->Key(), "FAV");
    EXPECT_EQ(added->Text(), "all customers");
    EXPECT_EQ(window->TreeView1.Nodes()("S1:QUERY;2").Text(), "CUSTOMER_LIST");
    // The new record has to stand on its own away from the catalogue, so it carries the server,
    // the object and the kind as well as the changes made in the dialog.
    const Values kept = Stored(added->Key());
    EXPECT_EQ(kept.at("Server"), "SAMPLE");
    EXPECT_EQ(kept.at("Query"), "Q.CUSTOMER_LIST");
    EXPECT_EQ(kept.at("Description"), "all customers");
    EXPECT_EQ(kept.at("bChkNoSuccessMessages"), "1");
    EXPECT_EQ(kept.at("IsQuery"), "True");
    // The tree and the stored list of children are separate, so a new node in the tree does not
    // prove that the favourite was entered in the list.
    const std::vector<std::string> favourites = ReadChildList(g, "FAV");
    EXPECT_NE(std::find(favourites.begin(), favourites.end(), added->Key()), favourites.end());
    // The catalogue object keeps what the save wrote under its own key.
    EXPECT_EQ(Stored("S1:QUERY;2").at("bChkNoSuccessMessages"), "1");
}

TEST_F(frmTabPropSaveTest, SaveAsNotAskedAgainOnceTheUserSaidSo) {
    AddCatalogueQuery();
    // The number of nodes shows that no favourite was added, wherever in the tree it might have
    // gone.
    const std::size_t nodes = window->TreeView1.Nodes().Count();
    // Only one answer is registered for two dialogs. The record is not cleared between them, so
    // the count of one at the end covers both.
    host.WhenShownModally("frmSaveAs", [](forms::Form& form) {
        auto& offer = dynamic_cast<frmSaveAs&>(form);
        offer.chkDontAskAgain.SetValue(1);
        offer.cmdButton(0).UserClick(); // "do not save" stays chosen
    });
    frmTabProp& first = Open("S1:QUERY;2");
    first.Show();
    first.Cmd(2).UserClick();
    EXPECT_EQ(static_cast<std::size_t>(window->TreeView1.Nodes().Count()), nodes);
    frmTabProp& second = Open("S1:QUERY;2");
    second.Show();
    second.Cmd(2).UserClick();
    EXPECT_EQ(host.ModalForms().size(), 1u);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bDontShowSaveAsForm"), "1");
}

TEST_F(frmTabPropSaveTest, ACatalogueQueryRunInANewApplicationGivesTheQueryFoldersItsIcon) {
    AddCatalogueQuery();
    // A second query beside the first is needed to show that the icon changes for the whole folder
    // and not only for the query that ran.
    AddNode("S1:QUERY;1", "S1:QUERY;3", "ORDERS_LIST", "NotePad", "q?Q.ORDERS_LIST");
    g.CatalogObjects.Add("S1:QUERY;3", "ORDERS_LIST", "", false);
    ASSERT_NE(window->TreeView1.Nodes()("S1").Parent(), nullptr);
    frmTabProp& d = Open("S1:QUERY;2");
    d.Show();
    d.Tabstrip1.UserClickTab(2);
    int browser = -1;
    // The list shows translated names, so the entry is found by the application each name stands
    // for. If none matches, the index stays -1 and the ASSERT stops the test before the selection.
    for (int i = 0; i < d.CmbOutput.ListCount(); ++i)
        if (GetOutputApplication(g, d.CmbOutput.List(i), true) == "Browser") browser = i;
    ASSERT_GE(browser, 0);
    d.CmbOutput.UserSelect(browser);
    // Viewing is switched off so that the run does not open its output in a browser.
    d.ChkViewFile.SetValue(0);
    d.Cmd(0).UserClick();
    // The chosen application is also remembered as the user's own setting, outside the key of the
    // query.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Report"), "Browser");
    EXPECT_EQ(window->TreeView1.Nodes()("S1:QUERY;2").Image(), "Browser");
    EXPECT_EQ(window->TreeView1.Nodes()("S1:QUERY;3").Image(), "Browser") << "every query of the folder";
    if (d.Loaded()) d.Unload();
}

TEST_F(frmTabPropSaveTest, PublicReportWithoutASignedOnUserIsNotSaved) {
    AddNode("S1", "*??S1", "public reports", "FolderR", "YYYY");
    Store("*??S1+5", TableRecord());
    AddNode("*??S1", "*??S1+5", "shared", "NotePad", "YYYY");
    frmTabProp& d = Open("*??S1+5");
    d.Show();
    d.chkOverWrite.SetValue(1);
    host.AnswerMessageBox(vbYes); // take the ownership
    // The Security tab is switched off without a signed-on user: the handler runs from code.
    d.cmdOwnship_Click();
    // Answers are used in the order they are queued: the Yes went to the ownership question, and
    // this OK is for the message that refuses the save.
    host.AnswerMessageBox(vbOK);
    d.Cmd(2).UserClick();
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_NE(host.MessageBoxes()[1].Prompt.find("shared"), std::string::npos);
    EXPECT_TRUE(d.Loaded()); // nothing lost: the dialog stays open
    // Neither the changed box nor the new owner may be stored: the save is refused as a whole and
    // not carried out in part.
    EXPECT_EQ(Stored("*??S1+5").count("OverWrite"), 0u);
    EXPECT_EQ(Stored("*??S1+5").count("sOwner"), 0u);
    d.Unload();
}

TEST_F(frmTabPropSaveTest, TabsChangeTheHelpIdAndTheFocusNeverLoops) {
    Store("*??22", TableRecord());
    AddNode("FAV", "*??22", "sales", "NotePad");
    frmTabProp& d = Open("*??22");
    d.Show();
    // The expected help id is 2000 plus 100 for each tab, so tab 5 gives 2500. Tab 0 comes last,
    // so that it is reached by a real change of tab.
    for (const auto& [tab, help] : std::vector<std::pair<int, int>>{{1, 2100}, {2, 2200}, {5, 2500}, {8, 2800}, {0, 2000}}) {
        d.Tabstrip1.SetTab(tab);
        EXPECT_EQ(d.HelpContextID(), help) << tab;
    }
    // Focus on a disabled tab moves forward to the next enabled one, wrapping after tab 8.
    d.Tabstrip1.SetTab(5);
    // Tab 8 is made current first and disabled afterwards, which leaves the strip on a disabled
    // tab. The search goes on from the last tab to the first, so it ends on 0.
    d.Tabstrip1.SetTab(8);
    d.Tabstrip1.SetTabEnabled(8, false);
    d.Tabstrip1_GotFocus();
    EXPECT_EQ(d.Tabstrip1.Tab(), 0);
    // With no tab enabled the focus rule gives up at once.
    for (int tab = 0; tab < d.Tabstrip1.Tabs(); ++tab) d.Tabstrip1.SetTabEnabled(tab, false);
    d.Tabstrip1_GotFocus();
    EXPECT_EQ(d.Tabstrip1.Tab(), 0);
    d.Unload();
}

TEST_F(frmTabPropSaveTest, PrinterTurnsDataOnlyIntoDefaultFormattingWithoutStoringIt) {
    Store("*??22", TableRecord());
    // The report is stored as data only, a choice the printer does not offer.
    Store("*??22", {{"UseForm", "2"}});
    AddNode("FAV", "*??22", "sales", "NotePad");
    frmTabProp& d = Open("*??22");
    ASSERT_TRUE(d.OptUseForm(2).Value());
    d.CmbOutput.SetListIndex(d.CmbOutput.FindExact(LoadResString(37)));
    // The option moves to default formatting on screen, yet the stored value is still "2" after
    // the save: the forced change is not recorded as a change the person made.
    EXPECT_TRUE(d.OptUseForm(1).Value());
    EXPECT_FALSE(d.OptUseForm(2).Enabled());
    EXPECT_FALSE(d.frmOutPut.Enabled());
    EXPECT_TRUE(d.CmdOptions.Enabled());
    ASSERT_TRUE(d.SaveReportProperties(false));
    EXPECT_EQ(Stored("*??22").at("UseForm"), "2");
    EXPECT_EQ(Stored("*??22").at("Application"), "Printer");
}

TEST_F(frmTabPropSaveTest, ApplicationThatNoLongerFitsTheFileAsksForAnotherFile) {
    const std::string page = Folder() + "sales.htm";
    Store("*??22", TableRecord());
    Store("*??22", {{"Application", "Browser"}, {"bUseFile", "1"}, {"FileLocation", page}});
    AddNode("FAV", "*??22", "sales", "Browser");
    frmTabProp& d = Open("*??22");
    d.Show();
    d.Tabstrip1.UserClickTab(2);
    // The file ends in .htm and does not suit a workbook, so choosing the other application opens
    // a file dialog. The cancel is queued before the selection is made.
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    d.CmbOutput.UserSelect(d.CmbOutput.FindExact(LoadResString(34)));
    ASSERT_EQ(host.Dialogs().size(), 1u);
    // Cancelled: the application that fits the file comes back.
    EXPECT_EQ(d.CmbOutput.Text(), LoadResString(30));
    // The pending row must go back together with the list box. If it kept the refused application,
    // the save would store one that does not fit the file.
    EXPECT_EQ(d.aChangedValues[7].Value, "Browser");
    d.Unload();
}

TEST_F(frmTabPropSaveTest, ProcedureWritingATemporaryFileIsCheckedByItsFolder) {
    // The report uses the temporary file, option 0, but also holds a fixed file whose folder
    // exists. Only the missing "gone" folder matters, and the message has to name it.
    Store("*??21", Record({{"Query", "Q.MONTHLY_ORDERS"}, {"IsProc", "True"}, {"bCheckProcOutput", "0"},
                           {"OptProcOutput", "0"}, {"chkProcOutput", "0"}, {"ProcTempDir", Folder() + "gone/"},
                           {"ProcFileLocation", Folder() + "fixed.csv"}}));
    AddNode("FAV", "*??21", "orders", "Proc");
    frmTabProp& d = Open("*??21");
    ASSERT_TRUE(d.Tabstrip1.TabEnabled(3));
    host.AnswerMessageBox(vbOK);
    EXPECT_FALSE(d.CheckOutputPaths()); // the fixed file's folder exists, the run's folder does not
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find("gone"), std::string::npos);
    d.chkProcUseTempLocalDir.SetValue(1); // the machine's own folder is there
    EXPECT_TRUE(d.CheckOutputPaths());
}

TEST_F(frmTabPropSaveTest, VariablesTabFilledOnceAndSavedWithoutStaleRecords) {
    Store("*??25", Record({{"Query", "Q.CUSTOMERS_IN_CITY"}, {"IsQuery", "True"}, {"IsTable", "False"},
                           {"IsProc", "False"}, {"Application", "NotePad"}, {"VarName1", "&CITY\n\nAcre"},
                           {"VarHide1", "0"}, {"VarName2", "&REGION\n\nNorth"}, {"VarName3", "&YEAR\n\n2004"}}));
    AddNode("FAV", "*??25", "customers in a city", "NotePad");
    frmTabProp& d = Open("*??25");
    // Selecting the tab is what fills the grid. The record holds three variables, but the query
    // uses only CITY, so the grid has the heading and one row.
    d.Tabstrip1.SetTab(4);
    EXPECT_EQ(d.HelpContextID(), 2400);
    ASSERT_TRUE(d.bVariablesSetUp);
    ASSERT_TRUE(d.MSFlexGrid1.Enabled());
    ASSERT_EQ(d.MSFlexGrid1.Rows(), 2);
    EXPECT_EQ(d.MSFlexGrid1.TextMatrix(1, 1), "CITY");
    EXPECT_EQ(d.MSFlexGrid1.TextMatrix(1, 2), "Acre");
    d.MSFlexGrid1.SetTextMatrix(1, 2, "Haifa");
    // Coming back to the tab keeps what was typed: the grid is not filled again.
    d.Tabstrip1.SetTab(0);
    d.Tabstrip1.SetTab(4);
    EXPECT_EQ(d.MSFlexGrid1.TextMatrix(1, 2), "Haifa");
    ASSERT_TRUE(d.SaveReportProperties(false));
    const Values after = Stored("*??25");
    EXPECT_EQ(after.at("VarName1"), "&CITY\n\nHaifa");
    // The values left over for REGION and YEAR are removed by the save. If they stayed, the report
    // would keep variables that its query no longer has.
    EXPECT_EQ(after.count("VarName2"), 0u);
    EXPECT_EQ(after.count("VarName3"), 0u);
    frmTabProp& again = Open("*??25");
    again.Tabstrip1.SetTab(4);
    EXPECT_EQ(again.MSFlexGrid1.TextMatrix(1, 2), "Haifa");
}

TEST_F(frmTabPropSaveTest, ASecurityTabWhoseRightsCannotBeReadStepsBack) {
    AddNode("S1", "*??S1", "public reports", "FolderR", "YYYY");
    Store("*??S1", TableRecord());
    frmTabProp& d = Open("*??S1");
    d.Show();
    ASSERT_TRUE(d.Tabstrip1.TabEnabled(7));
    // A tab other than 0 is selected first, so that stepping back to the previous tab can be told
    // apart from jumping to the first one.
    d.Tabstrip1.SetTab(5);
    // No server of the list holds the node: its users and rights cannot be read.
    d.Tabstrip1.SetTab(7);
    EXPECT_FALSE(d.Tabstrip1.TabEnabled(7));
    EXPECT_EQ(d.Tabstrip1.Tab(), 5);
    d.Unload();
}

TEST_F(frmTabPropSaveTest, AnotherKindOfObjectSwitchesTheOutputAndProcedureTabs) {
    Store("*??22", TableRecord());
    AddNode("FAV", "*??22", "sales", "NotePad");
    frmTabProp& d = Open("*??22");
    d.Show();
    g.ServerList[1].iLimit53 = 1;
    ASSERT_FALSE(d.Tabstrip1.TabEnabled(3));
    // The choice is made but not saved. The checks below read the open dialog, where the switch of
    // tabs and application must already have happened.
    ChooseProcedure(d, "MONTHLY_ORDERS");
    EXPECT_EQ(d.lblType.Caption(), "Procedure:");
    EXPECT_FALSE(d.Tabstrip1.TabEnabled(1));
    EXPECT_FALSE(d.Tabstrip1.TabEnabled(2));
    EXPECT_TRUE(d.Tabstrip1.TabEnabled(3));
    EXPECT_TRUE(d.bProctabSetUp);
    EXPECT_EQ(d.CmbOutput.Text(), "Proc");
    // Nothing stored: the procedure produces no output, and every output way is off.
    EXPECT_EQ(d.ChkProcHasOutput.Value(), 1);
    EXPECT_FALSE(d.optProcOutput(0).Enabled());
    EXPECT_EQ(d.aChangedValues[2].Value, "Procedure:");
    EXPECT_TRUE(host.AllUsed());
    d.Unload();
}

TEST_F(frmTabPropSaveTest, SaveAsPublicFavouriteTwiceGivesTwoReportsAndOneChangedMark) {
    AddCatalogueQuery();
    AddNode("S1", "*??S1", "public reports", "FolderR", "YYYN");
    g.ServerList[1].iLimit54 = true;
    // Each round opens the dialog again and registers its own answer for the form.
    for (int round = 0; round < 2; ++round) {
        host.WhenShownModally("frmSaveAs", [](forms::Form& form) {
            auto& offer = dynamic_cast<frmSaveAs&>(form);
            ASSERT_TRUE(offer.optSaveAs(1).Enabled());
            offer.optSaveAs(1).UserClick();
            offer.cmdButton(0).UserClick();
        });
        frmTabProp& d = Open("S1:QUERY;2");
        d.Show();
        d.Cmd(2).UserClick();
        EXPECT_FALSE(d.Loaded());
    }
    // The two rounds must not share a key, or the second report would replace the first. The
    // folder's tag gains one letter in all, "YYYN" to "YYYNY", and not one for each report.
    forms::Node& root = window->TreeView1.Nodes()("*??S1");
    ASSERT_EQ(root.Children(), 2);
    EXPECT_EQ(root.Tag(), "YYYNY");
    EXPECT_TRUE(g.ServerList[1].bPublicChanged);
    EXPECT_EQ(window->TreeView1.SelectedItem()->Key(), "S1:QUERY;2"); // the selection stays on the catalogue
    for (forms::Node* added = root.Child(); added; added = added->Next())
        EXPECT_EQ(Stored(added->Key()).at("Query"), "Q.CUSTOMER_LIST") << added->Key();
}

TEST_F(frmTabPropSaveTest, StackMemberNamesMustDifferWhileVortiqIsOn) {
    Store("*??30", Record({{"Application", "Stack"}}));
    AddNode("FAV", "*??30", "stack", "StackClosed");
    for (const char* key : {"*??31", "*??32"}) {
        Store(key, TableRecord());
        AddNode("*??30", key, std::string("member ") + key, "NotePad");
    }
    // The round with the check on comes first. Its name is refused and never stored, so the second
    // round starts from the same report and the same name is then accepted.
    for (const bool vortiq : {true, false}) {
        SCOPED_TRACE(vortiq ? "Vortiq on" : "Vortiq off");
        g.bVortiqEnabled = vortiq;
        host.ClearRecord();
        frmTabProp& d = Open("*??31");
        d.txtReportName.SetText("member *??32");
        // The answer is queued only when a message is expected, as with the check off no message
        // may appear.
        if (vortiq) host.AnswerMessageBox(vbOK);
        d.txtReportName_LostFocus();
        EXPECT_EQ(host.MessageBoxes().size(), vortiq ? 1u : 0u);
        // A refused name is withdrawn from the pending changes, so no save writes it.
        EXPECT_EQ(d.aChangedValues[0].Name.empty(), vortiq);
        ASSERT_TRUE(d.SaveReportProperties(false));
        // The count is tested first, because reading a description that is not stored would throw.
        // The whole expression is true exactly when the name was accepted.
        EXPECT_EQ(Stored("*??31").count("Description") && Stored("*??31").at("Description") == "member *??32", !vortiq);
    }
}

TEST_F(frmTabPropSaveTest, StackVariablesAreSavedUnderEachMember) {
    Store("*??30", Record({{"Application", "Stack"}, {"IsTable", "False"}, {"IsProc", "False"}, {"IsQuery", "False"}}));
    AddNode("FAV", "*??30", "stack", "StackClosed");
    // The stack and its members are entered in the stored child lists as well as in the tree, so
    // both describe the same stack.
    ASSERT_TRUE(AppendChildKey(g, "FAV", "*??30"));
    for (const char* key : {"*??31", "*??32"}) {
        Store(key, Record({{"Query", "Q.CUSTOMERS_IN_CITY"}, {"IsQuery", "True"}, {"IsTable", "False"},
                           {"IsProc", "False"}, {"Application", "NotePad"}, {"Server", "SAMPLE"},
                           {"Description", std::string("member ") + key}, {"VarName1", "&CITY\n\nAcre"},
                           {"VarHide1", "0"}}));
        AddNode("*??30", key, std::string("member ") + key, "NotePad");
        ASSERT_TRUE(AppendChildKey(g, "*??30", key));
    }
    frmTabProp& d = Open("*??30");
    d.Tabstrip1.SetTab(4);
    EXPECT_EQ(d.HelpContextID(), 2450);
    ASSERT_TRUE(d.MSFlexGrid1.Enabled());
    EXPECT_TRUE(d.cmdPropigate.Visible());
    ASSERT_EQ(d.MSFlexGrid1.Cols(), 5);
    // The whole grid is put into one text with a line for each row, so that a wrong number of rows
    // can be understood from the failure message.
    std::string shown;
    for (int r = 0; r < d.MSFlexGrid1.Rows(); ++r)
        for (int c = 0; c < 5; ++c) shown += d.MSFlexGrid1.TextMatrix(r, c) + (c == 4 ? "\n" : "|");
    ASSERT_EQ(d.MSFlexGrid1.Rows(), 3) << shown;
    // A stack's grid has five columns, so the value is in column 3 and not in 2 as for a single
    // report. The two rows get different towns for the same variable, which shows that each row is
    // saved under its own member.
    d.MSFlexGrid1.SetTextMatrix(1, 3, "Haifa");
    d.MSFlexGrid1.SetTextMatrix(2, 3, "Eilat");
    ASSERT_TRUE(d.SaveReportProperties(false));
    EXPECT_EQ(Stored("*??31").at("VarName1"), "&CITY\n\nHaifa");
    EXPECT_EQ(Stored("*??32").at("VarName1"), "&CITY\n\nEilat");
}



TEST_F(frmTabPropSaveTest, BrowseButtonsFillTheirBoxesAndRememberTheFolder) {
    const std::string folder = Folder();
    ASSERT_TRUE(testing::RegisterServerLibrary(EXCEL_SERVER_LIBRARY));
    Store("*??22", TableRecord());
    AddNode("FAV", "*??22", "sales", "NotePad");
    Store("*??21", Record({{"Query", "Q.MONTHLY_ORDERS"}, {"IsProc", "True"}, {"IsTable", "False"}, {"IsQuery", "False"},
                           {"Application", "Proc"}, {"bCheckProcOutput", "0"}, {"OptProcOutput", "0"},
                           {"chkProcOutput", "0"}, {"ProcTempDir", folder}}));
    AddNode("FAV", "*??21", "orders", "Proc");
    // The before callback brings the dialog into the state the button needs. The box callback
    // tells which text box to read, and is called once before the click and once after it.
    struct Case {
        const char* what;
        const char* key;
        int tab;
        std::function<void(frmTabProp&)> before;
        int button;
        forms::DialogAnswer answer;
        std::function<forms::TextBox&(frmTabProp&)> box;
        std::string shown;   // the box afterwards; empty: as before
        int row;             // the pending row the box's handler fills, or -1
        int message;         // the message shown, or 0
    };
    // These two files exist from the start. "book.xls" does not, so its presence at the end shows
    // that the browse button made it.
    std::ofstream(folder + "old.xls") << "";
    std::ofstream(folder + "layout.xls") << "";
    auto workbookFile = [folder](frmTabProp& d) {
        d.CmbOutput.UserSelect(d.CmbOutput.FindExact(LoadResString(34)));
        // The path is set before the option is clicked, so that the click has a file and does not
        // ask for one. Otherwise it would need an answer, and none is queued here.
        d.txtFileLocation(0).SetText(folder + "old.xls");
        d.OptFile(1).UserClick();
    };
    const Case cases[] = {
        {"a folder for the temporary files", "*??22", 2, nullptr, 1, forms::DialogAnswer::File(folder + "runs"),
         [](frmTabProp& d) -> forms::TextBox& { return d.txtTempDir(0); }, folder + "runs/", 9, 0},
        {"the folder browse cancelled", "*??22", 2, nullptr, 1, forms::DialogAnswer::Cancel(),
         [](frmTabProp& d) -> forms::TextBox& { return d.txtTempDir(0); }, "", -1, 0},
        {"a folder for the procedure's files", "*??21", 3, nullptr, 2, forms::DialogAnswer::File(folder + "proc"),
         [](frmTabProp& d) -> forms::TextBox& { return d.txtTempDir(1); }, folder + "proc/", 25, 0},
        {"a new workbook as the output file", "*??22", 2, workbookFile, 0, forms::DialogAnswer::File(folder + "book.xls"),
         [](frmTabProp& d) -> forms::TextBox& { return d.txtFileLocation(0); }, folder + "book.xls", 12, 0},
        {"the output file as its own template: warned, kept", "*??22", 2,
         [&](frmTabProp& d) {
             workbookFile(d);
             // The output file is changed to the workbook that is about to be chosen as the
             // template, which sets up the clash the warning is about.
             d.txtFileLocation(0).SetText(folder + "book.xls");
             // Ticking the template asks for one at once.
             host.AnswerDialog(forms::DialogAnswer::File(folder + "layout.xls"));
             d.chkTemplate.UserClick();
             EXPECT_EQ(d.txtFileLocation(1).Text(), folder + "layout.xls");
         },
         3, forms::DialogAnswer::File(folder + "book.xls"),
         [](frmTabProp& d) -> forms::TextBox& { return d.txtFileLocation(1); }, folder + "book.xls", 38, 41113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearRecord();
        frmTabProp& d = Open(c.key);
        d.Show();
        d.Tabstrip1.SetTab(c.tab);
        if (c.before) c.before(d);
        // The text is read after the preparation, as that may have changed the box. A cancelled
        // browse must leave exactly this text.
        const std::string before = c.box(d).Text();
        // The preparation may have opened a dialog of its own, as the template case does. The
        // click is therefore checked to add exactly one to this count.
        const std::size_t dialogs = host.Dialogs().size();
        host.AnswerDialog(c.answer);
        if (c.message) host.AnswerMessageBox(vbOK);
        ASSERT_TRUE(d.CmdExplorer(c.button).Enabled());
        d.CmdExplorer(c.button).UserClick();
        EXPECT_TRUE(host.AllUsed());
        ASSERT_EQ(host.Dialogs().size(), dialogs + 1);
        EXPECT_EQ(c.box(d).Text(), c.shown.empty() ? before : c.shown);
        if (c.row >= 0) {
            EXPECT_EQ(d.aChangedValues[static_cast<std::size_t>(c.row)].Value, c.shown);
        }
        if (c.message) {
            ASSERT_EQ(host.MessageBoxes().size(), 1u);
            EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(c.message));
        } else {
            EXPECT_TRUE(host.MessageBoxes().empty());
        }
        if (!c.shown.empty()) {
            // For a chosen folder the remembered path is the folder itself, such as "runs/"; for a
            // chosen file it is the folder that holds it, so "book.xls" leaves the test folder.
            EXPECT_EQ(GetLastFilePath(g), c.button == 1 || c.button == 2 ? c.shown : folder);
        }
        d.Unload();
    }
    // The chosen workbook was made at once, so that its options can be read.
    EXPECT_TRUE(std::filesystem::exists(folder + "book.xls"));
}

TEST_F(frmTabPropSaveTest, OptionsAskForAMissingFileAndRecordTheSwitches) {
    const std::string folder = Folder();
    ASSERT_TRUE(testing::RegisterServerLibrary(EXCEL_SERVER_LIBRARY));
    Store("*??22", TableRecord());
    Store("*??22", {{"Application", "Excel"}, {"bUseFile", "1"}, {"FileLocation", folder + "missing.xls"},
                    {"CommandLine", "/+1/B Orders/C A1/IT"}});
    AddNode("FAV", "*??22", "sales", "Excel");
    {
        SCOPED_TRACE("no new file: the specific file is dropped, nothing recorded");
        frmTabProp& d = Open("*??22");
        d.Show();
        d.Tabstrip1.SetTab(2);
        // Answering No to making the missing file empties the box and stops before the options are
        // shown. The dialog is then unloaded without saving, so the next part finds the same
        // stored report.
        host.AnswerMessageBox(vbNo);
        d.CmdOptions.UserClick();
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({folder + "missing.xls"}, LoadResString(30122)));
        EXPECT_EQ(d.txtFileLocation(0).Text(), "");
        EXPECT_TRUE(d.aChangedValues[17].Name.empty());
        EXPECT_TRUE(host.ModalForms().empty());
        EXPECT_FALSE(std::filesystem::exists(folder + "missing.xls"));
        d.Unload();
    }
    {
        SCOPED_TRACE("a new file: made, its options shown, the switches recorded as they are");
        host.ClearRecord();
        frmTabProp& d = Open("*??22");
        d.Show();
        d.Tabstrip1.SetTab(2);
        host.AnswerMessageBox(vbYes);
        // The chooser is cancelled, yet the command line is recorded with the switches the report
        // already had.
        host.WhenShownModally("FrmChoosePath", [](forms::Form& f) { static_cast<FrmChoosePath&>(f).CancelButton.UserClick(); });
        d.CmdOptions.UserClick();
        EXPECT_TRUE(std::filesystem::exists(folder + "missing.xls"));
        EXPECT_EQ(host.ModalForms(), std::vector<std::string>{"FrmChoosePath"});
        ASSERT_TRUE(d.SaveReportProperties(false));
        EXPECT_EQ(Stored("*??22").at("CommandLine"), "/+1/B Orders/C A1/IT");
        EXPECT_EQ(d.aChangedValues[17].Name, "CommandLine");
        d.Unload();
    }
}

TEST_F(frmTabPropSaveTest, MailButtonWithoutTheMailComponentTurnsTheMailOff) {
    Store("*??22", TableRecord());
    // Both mail switches start at "1", so the "0" values at the end show that they were really
    // turned off and stored.
    Store("*??22", {{"eRSend", "1"}, {"eJSend", "1"}});
    AddNode("FAV", "*??22", "sales", "NotePad");
    frmTabProp& d = Open("*??22");
    d.Show();
    d.Tabstrip1.SetTab(5);
    ASSERT_EQ(d.chkSendEmailUI.Value(), 1);
    host.AnswerMessageBox(vbOK);
    d.cmdEmail.UserClick();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    // The mask keeps only the bits of the icon. Comparing them as a whole matters because the
    // exclamation icon, 48, also contains the bit 16 of the critical one.
    EXPECT_EQ(host.MessageBoxes()[0].Buttons & 0x70, vbCritical);
    for (forms::CheckBox* box : {&d.chkSendEmailUI, &d.chkSendEmailJob, &d.chkAttachreport}) {
        EXPECT_FALSE(box->Enabled());
        EXPECT_EQ(box->Value(), 0);
    }
    EXPECT_FALSE(d.cmdEmail.Enabled());
    // The boxes were cleared by the dialog and not by a person, but OK must store the change all
    // the same.
    d.Cmd(2).UserClick();
    EXPECT_EQ(Stored("*??22").at("eRSend"), "0");
    EXPECT_EQ(Stored("*??22").at("eJSend"), "0");
}

TEST_F(frmTabPropSaveTest, RightClickOnTheTabsOpensTheReportNote) {
    Store("*??22", TableRecord());
    Store("*??22", {{"ReportNote0", "ask Dana first"}});
    AddNode("FAV", "*??22", "sales", "NotePad");
    window->mReportNotes.SetEnabled(true);
    frmTabProp& d = Open("*??22");
    d.Show();
    // Button 1 is the left one and must open nothing; button 2 further down is the right one.
    d.Tabstrip1.UserMouseDown(1, 0, 100, 100);
    EXPECT_TRUE(host.PopupMenus().empty());
    std::string note;
    forms::Form* owner = nullptr;
    // The right click runs everything in one go: the menu opens, its entry is chosen and the note
    // window is shown and closed. Both callbacks are therefore registered before it and pass their
    // findings out through the captured variables.
    host.WhenPopupMenu([&](forms::Form&, forms::Menu& menu) {
        EXPECT_EQ(&menu, &d.mr_View);
        EXPECT_TRUE(d.mr_ReportNotes.Enabled());
        d.mr_ReportNotes.UserChoose();
    });
    host.WhenShownModally("frmVykText", [&](forms::Form& w) {
        auto& text = dynamic_cast<frmVykText&>(w);
        note = text.txtVykText.Text();
        owner = w.Owner();
        text.cmdOK.UserClick();
    });
    d.Tabstrip1.UserMouseDown(2, 0, 100, 100);
    EXPECT_EQ(host.PopupMenus().size(), 1u);
    EXPECT_EQ(note, "ask Dana first");
    // The note must belong to the dialog and not to the main window, since the dialog is the form
    // it was opened from.
    EXPECT_EQ(owner, &d);
    d.Unload();
}

TEST_F(frmTabPropSaveTest, CalculatedDateAndValueListFromTheVariablesTabAreSaved) {
    struct Case {
        const char* what;
        bool date;
        std::function<void(forms::Form&)> act;
        int shownText;
        std::string stored;
    };
    const Case cases[] = {
        {"a calculated date", true, [](forms::Form& f) { dynamic_cast<frmDate&>(f).cmdOK.UserClick(); }, 41064,
         "<Calculated Date>"},
        {"a list of values", false,
         [](forms::Form& f) {
             auto& list = dynamic_cast<frmVarList&>(f);
             list.txtAddText.UserType("Haifa");
             list.cmdAdd.UserClick();
             list.cmdOK.UserClick();
         },
         41096, "<List Value>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is set back to "Acre" for each case, so the value list does not start from
        // the calculated date stored by the case before.
        Store("*??25", Record({{"Query", "Q.CUSTOMERS_IN_CITY"}, {"IsQuery", "True"}, {"IsTable", "False"},
                               {"IsProc", "False"}, {"Application", "NotePad"}, {"VarName1", "&CITY\n\nAcre"},
                               {"VarHide1", "0"}}));
        if (!window->TreeView1.Nodes().Exists("*??25")) AddNode("FAV", "*??25", "customers in a city", "NotePad");
        host.ClearRecord();
        frmTabProp& d = Open("*??25");
        d.Show();
        d.Tabstrip1.SetTab(4);
        ASSERT_TRUE(d.MSFlexGrid1.Enabled());
        d.MSFlexGrid1.UserClickCell(1, 1); // the name: neither dialog
        EXPECT_FALSE(d.cmdDate.Enabled());
        EXPECT_FALSE(d.cmdVarList.Enabled());
        // The two buttons follow the current cell: they are off on the name in column 1 and on for
        // the value in column 2.
        d.MSFlexGrid1.UserClickCell(1, 2);
        forms::CommandButton& button = c.date ? d.cmdDate : d.cmdVarList;
        ASSERT_TRUE(button.Enabled());
        host.WhenShownModally(c.date ? "frmDate" : "frmVarList", c.act);
        button.UserClick();
        EXPECT_TRUE(host.AllUsed());
        // The grid shows a translated text, while the registry gets the fixed marker checked
        // below, so the stored report does not depend on the language.
        EXPECT_EQ(d.MSFlexGrid1.TextMatrix(1, 2), LoadResString(c.shownText));
        // The focus does not return during the click but in a later step of the message loop, so
        // time is moved on and the waiting work is run before it is checked.
        forms::MessageLoop::Get().Advance(50);
        forms::MessageLoop::Get().RunPending();
        EXPECT_EQ(d.ActiveControl(), &d.MSFlexGrid1) << "the focus is back on the grid";
        d.Cmd(2).UserClick();
        EXPECT_EQ(Stored("*??25").at("VarName1"), "&CITY\n\n" + c.stored);
        // The marker alone does not say which date or which values are meant; these are stored
        // beside it and checked separately.
        if (c.date) EXPECT_EQ(Stored("*??25").at("VarX1"), "0||-||0||0||0||0||0||0||0");
        else EXPECT_EQ(ReadVarListValues(g, "*??25", 1), "Haifa");
    }
}

// The Security tab's entries as shown: user, rights digits and rights text.
std::vector<std::string> Entries(frmTabProp& d) {
    std::vector<std::string> out;
    for (int i = 1; i <= d.lvUsers.ListItems().Count(); ++i) {
        const forms::ListItem& item = d.lvUsers.ListItems()(i);
        // An entry reads like "DANA 110 read,write *", where the star marks a selected one. An
        // entry without rights ends in a blank after "000", because the text of its rights is
        // empty.
        out.push_back(item.Text() + " " + item.Tag() + " " + item.SubItems(1) + (item.Selected() ? " *" : ""));
    }
    return out;
}

forms::ListItem& Entry(frmTabProp& d, const std::string& user) {
    forms::ListItem* item = d.lvUsers.ListItems().FindItem(user);
    // The function returns a reference and has nothing to return for a missing user, so it throws,
    // which fails the test at once.
    if (!item) throw std::logic_error("no entry " + user);
    return *item;
}

// Typing into the user box: the key release of the last key runs its handler.
void TypeUser(frmTabProp& d, const std::string& text) {
    d.cmbUsers.SetText("");
    d.cmbUsers.UserType(text);
    // The text is already complete here. The key release is what makes the dialog look at it, and
    // which key is released makes no difference to these tests.
    d.cmbUsers.UserKeyUp('A');
}

class SecurityTabTest : public frmTabPropSaveTest {
protected:
    void SetUp() override {
        frmTabPropSaveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddNode("S1", "*??S1", "public reports", "FolderR", "YYYY");
        // The names of the rights come from the string table, so the expected entries are right in
        // whatever language the strings are loaded.
        read = LoadResString(7763), write = LoadResString(7764), manage = LoadResString(7765), owner = LoadResString(7766);
    }
    // The dialog of a report placed in the public folder, on its Security tab.
    frmTabProp& OpenSecurity(const std::string& key) {
        frmTabProp& d = Open(key);
        d.Show();
        d.Tabstrip1.SetTab(7);
        // When the rights cannot be read the dialog leaves tab 7 again, so the helper checks that
        // it stayed there before a test works with the list.
        EXPECT_EQ(d.Tabstrip1.Tab(), 7);
        EXPECT_TRUE(d.lvUsers.Enabled());
        return d;
    }
    std::vector<std::string> PendingEntries(const std::string& key) {
        std::vector<std::string> out;
        const Values stored = Stored(key);
        // Entries are numbered from 1 without gaps, and reading stops at the first missing number.
        // The separate value "S_" without a number is not part of the list.
        for (int n = 1; stored.count("S_" + std::to_string(n)); ++n) out.push_back(stored.at("S_" + std::to_string(n)));
        return out;
    }
    std::string read, write, manage, owner;
};

TEST_F(SecurityTabTest, UsersAddedAndGivenRightsStayPendingUntilTheFoldersAreSaved) {
    Store("*??40", TableRecord());
    AddNode("*??S1", "*??40", "shared", "NotePad", "YYYN");
    frmTabProp& d = OpenSecurity("*??40");
    // Placed here and not yet on the server: the signed-on user owns it with every right.
    const std::string all = read + "," + write + "," + manage;
    EXPECT_EQ(Entries(d), std::vector<std::string>{"ROOT 111 " + all + "," + owner + " *"});
    EXPECT_FALSE(d.cmdAddRemove(1).Enabled()) << "the owner cannot be removed";

    // A typed id is cut at eight characters, trimmed and upper-cased; it takes the rights the boxes show.
    TypeUser(d, "  danielle99");
    EXPECT_EQ(d.cmbUsers.Text(), "  daniel");
    TypeUser(d, " danielle99");
    EXPECT_EQ(d.cmbUsers.Text(), " daniell");
    EXPECT_TRUE(d.cmdAddRemove(0).Enabled());
    d.cmdAddRemove(0).UserClick();
    EXPECT_FALSE(d.cmdAddRemove(0).Enabled());
    EXPECT_TRUE(d.cmdAddRemove(1).Enabled());
    ASSERT_EQ(Entries(d).size(), 2u);
    EXPECT_EQ(Entries(d)[1], "DANIELL 111 " + all + " *");
    // Clearing a right clears the ones above it; ticking one ticks the ones below.
    d.chkPermissions(1).UserClick();
    EXPECT_EQ(Entries(d)[1], "DANIELL 100 " + read + " *");
    TypeUser(d, "daniell");
    EXPECT_FALSE(d.cmdAddRemove(0).Enabled()) << "listed already, in any case";
    TypeUser(d, "dana");
    d.cmdAddRemove(0).UserClick();
    // Clearing read takes all three rights away, and ticking manage then brings them all back, so
    // the entry goes from 111 to 000 and to 111 again.
    d.chkPermissions(0).UserClick(); // no rights
    d.chkPermissions(2).UserClick();
    EXPECT_EQ(Entries(d)[2], "DANA 111 " + all + " *");
    // Two entries selected: one click gives both the same rights.
    d.lvUsers.UserClickItem(Entry(d, "DANIELL"), vbLeftButton, vbCtrlMask);
    EXPECT_EQ(d.chkPermissions(2).Value(), 0);
    d.chkPermissions(1).UserClick();
    EXPECT_EQ(Entries(d)[1], "DANIELL 110 " + read + "," + write + " *");
    EXPECT_EQ(Entries(d)[2], "DANA 110 " + read + "," + write + " *");
    // Removed: the box still names the user, who can be added again at once.
    d.lvUsers.UserClickItem(Entry(d, "DANA"));
    d.cmdAddRemove(1).UserClick();
    EXPECT_EQ(d.lvUsers.ListItems().FindItem("DANA"), nullptr);
    EXPECT_TRUE(d.cmdAddRemove(0).Enabled());
    // The owner's entry, selected with another, keeps the others from being removed with it.
    d.lvUsers.UserClickItem(Entry(d, "ROOT"));
    d.lvUsers.UserClickItem(Entry(d, "DANIELL"), vbLeftButton, vbCtrlMask);
    EXPECT_FALSE(d.cmdAddRemove(1).Enabled());

    // Nothing is written before the dialog is saved.
    EXPECT_TRUE(PendingEntries("*??40").empty());
    EXPECT_EQ(Stored("*??40").count("sOwner"), 0u);
    d.Cmd(2).UserClick();
    EXPECT_FALSE(d.Loaded());
    // The stored form adds a fourth digit for the owner to the three rights: 111 of the owner
    // becomes "1111", and 110 of the other user becomes "1100".
    EXPECT_EQ(PendingEntries("*??40"), (std::vector<std::string>{"1111?ROOT", "1100?DANIELL"}));
    EXPECT_EQ(Stored("*??40").at("S_"), "Y");
    EXPECT_EQ(Stored("*??40").at("sOwner"), "ROOT");
    EXPECT_EQ(window->TreeView1.Nodes()("*??40").Tag(), "YYYNY");
    EXPECT_TRUE(g.ServerList[1].bPublicChanged);
    // Opened again before the folders are saved, the tab shows the pending entries.
    frmTabProp& again = OpenSecurity("*??40");
    // The rights come back as they were saved, but the selection does not: only the owner is
    // selected in the new dialog.
    EXPECT_EQ(Entries(again), (std::vector<std::string>{"ROOT 111 " + all + "," + owner + " *", "DANIELL 110 " + read + "," + write}));
    again.Cmd(3).UserClick();
}

TEST_F(SecurityTabTest, AddAllListsEveryUserWithoutRights) {
    Store("*??40", TableRecord());
    AddNode("*??S1", "*??40", "shared", "NotePad", "YYYN");
    frmTabProp& d = OpenSecurity("*??40");
    const std::string all = read + "," + write + "," + manage;
    d.cmdAddRemove(2).UserClick();
    // The all-users entry is added; the owner, still the one selected, keeps its rights.
    EXPECT_EQ(Entries(d), (std::vector<std::string>{"ROOT 111 " + all + "," + owner + " *",
                                                    text::UCase(LoadResString(40022)) + " 000 "}));
    EXPECT_FALSE(d.cmdAddRemove(0).Enabled());
    d.Cmd(2).UserClick();
    // The list shows the entry in capitals, but it is stored as the string table spells it, with 0
    // for every right and for the owner.
    EXPECT_EQ(PendingEntries("*??40"), (std::vector<std::string>{"1111?ROOT", "0000?" + LoadResString(40022)}));
}

TEST_F(SecurityTabTest, CascadeGivesEveryNodeBelowTheFolderExactlyTheList) {
    // A folder of the server whose entries were changed and saved before (the tab shows them without
    // asking the server), with reports that held pending entries of their own, one in a folder of its own.
    for (const auto& [key, parent, image, entries] : std::vector<std::tuple<std::string, std::string, std::string, int>>{
             {"*??S1+50", "*??S1", "FolderR", 1}, {"*??S1+50:51", "*??S1+50", "NotePad", 3},
             {"*??S1+50:52", "*??S1+50", "FolderR", 0}, {"*??S1+50:52:53", "*??S1+50:52", "NotePad", 1}}) {
        Store(key, TableRecord());
        // The first entry is the owner and the others are old users. The report with three entries
        // is the telling one: the new list has two, so its third must be deleted and not just left
        // behind the new ones.
        for (int n = 1; n <= entries; ++n)
            Store(key, {{"S_" + std::to_string(n), n == 1 ? "1111?ROOT" : "1000?OLD" + std::to_string(n)}});
        AddNode(parent, key, "node " + key, image, "YYYN");
    }
    frmTabProp& d = OpenSecurity("*??S1+50");
    EXPECT_TRUE(d.chkCascadeDown.Enabled());
    TypeUser(d, "dana");
    d.cmdAddRemove(0).UserClick();
    // A new user starts with every right, so clearing manage alone leaves 110, stored as "1100".
    d.chkPermissions(2).UserClick(); // read and write are left
    d.chkCascadeDown.UserClick();
    EXPECT_TRUE(host.MessageBoxes().empty()) << "the whole folder is read already";
    d.Cmd(2).UserClick();
    EXPECT_FALSE(d.Loaded());
    // The folder, its reports, the inner folder and the report inside that must all end with the
    // same list, the same owner and the changed mark, whether they had entries before or none.
    for (const char* key : {"*??S1+50", "*??S1+50:51", "*??S1+50:52", "*??S1+50:52:53"}) {
        EXPECT_EQ(PendingEntries(key), (std::vector<std::string>{"1111?ROOT", "1100?DANA"})) << key;
        EXPECT_EQ(Stored(key).at("sOwner"), "ROOT") << key;
        EXPECT_EQ(window->TreeView1.Nodes()(key).Tag(), "YYYNY") << key;
    }
}

TEST_F(SecurityTabTest, CascadeRefusedOverAFolderNotReadAndOnAReport) {
    Store("*??S1+50", TableRecord());
    Store("*??S1+50", {{"S_1", "1111?ROOT"}});
    AddNode("*??S1", "*??S1+50", "team", "FolderR", "YYYN");
    // A folder whose reports were never read from the server shows the placeholder.
    AddNode("*??S1+50", "*??59", LoadResString(111), "");
    frmTabProp& d = OpenSecurity("*??S1+50");
    TypeUser(d, "dana");
    d.cmdAddRemove(0).UserClick();
    // The question comes up as soon as the box is ticked, so the answer is queued first. No clears
    // the box again.
    host.AnswerMessageBox(vbNo);
    d.chkCascadeDown.UserClick();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(30007));
    EXPECT_EQ(d.chkCascadeDown.Value(), 0);
    d.Cmd(2).UserClick();
    // Refusing the cascade does not undo the edit of the folder itself: the new user is stored
    // there with all three rights and without ownership.
    EXPECT_EQ(PendingEntries("*??S1+50"), (std::vector<std::string>{"1111?ROOT", "1110?DANA"}));
    EXPECT_TRUE(PendingEntries("*??59").empty()) << "the placeholder stands for reports, it is none";

    Store("*??40", TableRecord());
    AddNode("*??S1", "*??40", "shared", "NotePad", "YYYN");
    frmTabProp& report = OpenSecurity("*??40");
    // A report has nothing below it, so the cascade box is off.
    EXPECT_FALSE(report.chkCascadeDown.Enabled());
    report.Cmd(3).UserClick();
}

} // namespace
} // namespace vykbv
