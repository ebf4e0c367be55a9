// Tests of the object copy between two servers: the sample server and a second SQLite server made
// for the test. Copies are made through the main window's Copy and Paste; saved objects and table
// rows are checked in the target's own database file, the copied objects in the target's tree; and
// a copy or a fill cancelled through the cancel server.
#include "vykbv/catalogue/ObjectCopy.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/cancelserver/cancel_window.h"
#include "platform/com/pump.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/test_facility.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/FrmSaveObject.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/catalogue/tests/SecondServer.h"
#include "vykbv/core/tests/ProductRegistration.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using testing::Scalar;

// The catalogue's own fills and the object chooser, over a tree built as the main window builds it.
class ObjectCopyTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        ASSERT_TRUE(testing::RegisterLibrary(CANCELSERVER_LIBRARY));
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        std::string error;
        secondDb = machine_.Path() / "second.db";
        ASSERT_TRUE(testing::AddSecondServer(secondDb, error)) << error;
        sampleDb = vyk::vykwin::SettingsFile::Load().Server("SAMPLE")->database;

        ASSERT_TRUE(mm.Create(g, nullptr, [this](std::int32_t n) { MainCancelServerComplete(g, n); }));
        g.Mm = mm.Object();
        std::string noKey;
        ASSERT_TRUE(CreateProductObject(g, noKey, false));
        g.ServerList = {ServerEntry{}, ServerEntry{"SAMPLE"}, ServerEntry{"SECOND"}};
        for (const char* key : {"PublicServer", "Server", "FormFolder", "FolderR", "VykFormFolder", "ProcFolder",
                                "QueryFolder", "TableFolder", "QueryClose", "QueryOpen", "ProcClose", "ProcOpen",
                                "VykFormClose", "VykFormOpen", "FormsClose", "FormsOpen", "TableClose", "TableOpen",
                                "VykForm", "Proc", "Form", "NotePad"})
            images.Add(-1, key);
        tree.SetImageList(&images);
        for (const char* flag : {"bPublicReports", "bTarvForms"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, "0");
        for (const char* flag : {"bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, "1");
        tree.Nodes().Add({}, tvwLast, "PUBLIC", "servers", "PublicServer");
        for (std::int16_t n : {1, 2}) {
            const std::string key = "S" + std::to_string(n);
            tree.Nodes().Add("PUBLIC", tvwChild, key, g.ServerList[static_cast<std::size_t>(n)].sServer, "Server");
            tree.Nodes().Add(key, tvwChild, "X" + std::to_string(n), LoadResString(112));
            std::string name = g.ServerList[static_cast<std::size_t>(n)].sServer, errorText;
            ASSERT_TRUE(ConnectServer(g, name, n, false, errorText, false, false)) << errorText;
            std::string serverKey = key;
            ASSERT_TRUE(FillServerFolders(g, serverKey, tree, "", ""));
        }
    }
    void TearDown() override {
        vyk::com::SetPumpHook(nullptr);
        vyk::vykwin::testing::ResetTestFacilities();
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    CancelServer mm;
    forms::Form form{"Main"};
    forms::ImageList images{form, "ImageList1"};
    forms::TreeView tree{form, "TreeView1"};
    std::filesystem::path sampleDb, secondDb;
};

// The object copy as a person makes it: the main window started on the two servers, the source
// selected and taken with the Edit menu's Copy, the target selected and the menu's Paste pressed;
// the copy batch then runs from the main window's timer, as it does once the menu has closed.
class ObjectPasteTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        ASSERT_TRUE(testing::RegisterLibrary(CANCELSERVER_LIBRARY));
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        std::string error;
        secondDb = machine_.Path() / "second.db";
        ASSERT_TRUE(testing::AddSecondServer(secondDb, error)) << error;
        sampleDb = vyk::vykwin::SettingsFile::Load().Server("SAMPLE")->database;
        // The object lists as a user left them who asked not to be shown the filter again.
        for (const char* flag : {"bPublicReports", "bTarvForms", "bShowOptions"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, "0");
        for (const char* flag : {"bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, "1");
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        g.bSuppressTreeEvents = false;
        forms::MessageLoop::Get().Advance(200);
        ASSERT_EQ(g.ServerList.size(), 3u);
        ASSERT_EQ(g.ServerList[2].sServer, "SECOND");
        for (const char* server : {"S1", "S2"}) Expand(server);
    }
    void TearDown() override {
        vyk::com::SetPumpHook(nullptr);
        if (window && window->Loaded()) window->Unload();
        vyk::vykwin::testing::ResetTestFacilities();
    }
    forms::NodeCollection& Nodes() { return window->TreeView1.Nodes(); }
    void Expand(const std::string& key) {
        forms::Node& node = Nodes()(key);
        if (!node.Expanded()) window->TreeView1.UserToggleNode(node);
    }
    void Click(const forms::Node& node) {
        const_cast<forms::Node&>(node).EnsureVisible();
        window->TreeView1.UserClickNode(const_cast<forms::Node&>(node));
    }
    // The object of that name under the owner of the kind folder, its folders opened as a person
    // opens them to see it; nullptr when it is not there.
    forms::Node* Object(const std::string& folderKey, const std::string& owner, const std::string& name) {
        Expand(folderKey);
        for (forms::Node* o = Nodes()(folderKey).Child(); o; o = o->Next())
            if (o->Text() == owner) {
                Expand(o->Key());
                for (forms::Node* c = o->Child(); c; c = c->Next())
                    if (c->Text() == name) return c;
            }
        return nullptr;
    }
    // Copy on the source, Paste on the target and the main window's timer: whether the copy
    // batch ran (the copy options closed, it does not).
    bool Paste(const forms::Node& source, const std::string& target) {
        Click(source);
        window->mCopy.UserClick();
        Click(Nodes()(target));
        EXPECT_TRUE(window->mPaste.Enabled()) << source.Key() << " onto " << target;
        const auto batches = [&] {
            const auto& shown = host.ModalForms();
            return std::count(shown.begin(), shown.end(), std::string("frmProgress"));
        };
        const auto before = batches();
        window->mPaste.UserClick();
        forms::MessageLoop::Get().Advance(10);
        return batches() > before;
    }
    // Copies one object with the copy window shown, in which the user sets the owner (and the
    // commit scope) and presses Save.
    bool CopyOne(const forms::Node& source, const std::string& target, const std::string& owner,
                 const std::string& commit = "") {
        host.WhenShownModally("FrmSaveObject", [owner, commit](forms::Form& f) {
            auto& window = static_cast<FrmSaveObject&>(f);
            window.cmbOwner.SetText(owner);
            window.txtCommit.SetText(commit);
            window.cmdSave.SetValue(true);
        });
        return Paste(source, target);
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::filesystem::path sampleDb, secondDb;
};

TEST_F(ObjectPasteTest, AQueryAProcedureAndATableWithItsRowsReachTheSecondServer) {
    struct Case {
        const char* sourceFolder;
        const char* owner;
        const char* name;
        const char* targetFolder;
        const char* targetOwner;
    };
    const Case cases[] = {
        {"S1:QUERY", "Q", "CUSTOMER_LIST", "S2:QUERY", "Q"},
        {"S1:PROC", "Q", "MONTHLY_ORDERS", "S2:PROC", "Q"},
        {"S1:VYKFORM", "Q", "CUSTOMER_REPORT", "S2:VYKFORM", "Q"},
        {"S1:TABLE", "MAIN", "CUSTOMERS", "S2:TABLE", "MAIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const forms::Node* source = Object(c.sourceFolder, c.owner, c.name);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(CopyOne(*source, c.targetFolder, c.targetOwner, "300"));
        // The target's tree shows the new owner and the object, without a new fill.
        const forms::Node* copied = Object(c.targetFolder, c.targetOwner, c.name);
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->Tag(), std::string("q?") + c.targetOwner + "." + c.name);
        EXPECT_EQ(copied->Image(), source->Image());
        EXPECT_EQ(copied->Parent()->Key(), std::string(c.targetFolder) + ":" + c.targetOwner);
        // The new owner folder looks and acts as the one a fill of its folder makes.
        EXPECT_EQ(copied->Parent()->Image(), source->Parent()->Image());
        EXPECT_EQ(copied->Parent()->ExpandedImage(), source->Parent()->ExpandedImage());
    }
    // So the owner folder made for the form takes another form of the clipboard, and offers no
    // favourite of a product form.
    const forms::Node* form = Object("S1:VYKFORM", "Q", "CUSTOMER_REPORT");
    ASSERT_NE(form, nullptr);
    Click(*form);
    window->mCopy.UserClick();
    Click(Nodes()("S2:VYKFORM:Q"));
    EXPECT_TRUE(window->mPaste.Enabled());
    EXPECT_FALSE(window->AddFavorites.Enabled());
    const std::string text =
        "SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = ";
    EXPECT_EQ(Scalar(secondDb, text + "'CUSTOMER_LIST' AND TYPE = 2048"), Scalar(sampleDb, text + "'CUSTOMER_LIST'"));
    EXPECT_EQ(Scalar(secondDb, text + "'MONTHLY_ORDERS' AND TYPE = 512"), Scalar(sampleDb, text + "'MONTHLY_ORDERS'"));
    EXPECT_EQ(Scalar(secondDb, text + "'CUSTOMER_REPORT' AND TYPE = 1024"), Scalar(sampleDb, text + "'CUSTOMER_REPORT'"));
    const std::string rows = "SELECT COUNT(*) || ':' || TOTAL(ID) || ':' || GROUP_CONCAT(NAME, '|') FROM CUSTOMERS";
    EXPECT_EQ(Scalar(secondDb, rows), Scalar(sampleDb, rows));
    EXPECT_EQ(Scalar(secondDb, "SELECT COUNT(*) FROM CUSTOMERS"), "2000");
    // Each copy is on record in the error log, although the error-file option is off.
    std::ifstream log(ErrorLogPath(g));
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    for (const char* name : {"Q.CUSTOMER_LIST", "Q.MONTHLY_ORDERS", "Q.CUSTOMER_REPORT", "MAIN.CUSTOMERS", "SECOND"})
        EXPECT_NE(logged.find(name), std::string::npos) << name;
}

// One object pasted onto a kind folder ("tables", "queries"): the window proposes the object's
// own owner, and the table's rows are saved as a table on the same server or on the other one.
TEST_F(ObjectPasteTest, AnObjectPastedOnAKindFolderKeepsItsOwnerAndATableIsSavedWithinAndAcrossServers) {
    struct Case {
        const char* what;
        const char* folder;
        const char* owner;
        const char* name;
        bool table;
        const char* target;
        const char* newName;
        bool replace;
        std::filesystem::path* db;
    };
    const Case cases[] = {
        {"table within one server", "S1:TABLE", "MAIN", "CUSTOMERS", true, "S1:TABLE", "CUSTOMERS_COPY", false, &sampleDb},
        {"the same again, replacing its rows", "S1:TABLE", "MAIN", "CUSTOMERS", true, "S1:TABLE", "CUSTOMERS_COPY", true, &sampleDb},
        {"table to the other server", "S1:TABLE", "MAIN", "CUSTOMERS", true, "S2:TABLE", "CUSTOMERS_FROM_SAMPLE", false, &secondDb},
        {"query to the other server", "S1:QUERY", "Q", "CUSTOMER_LIST", false, "S2:QUERY", "CUSTOMER_LIST", false, &secondDb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const forms::Node* source = Object(c.folder, c.owner, c.name);
        ASSERT_NE(source, nullptr);
        std::string proposed;
        host.WhenShownModally("FrmSaveObject", [&](forms::Form& f) {
            auto& window = static_cast<FrmSaveObject&>(f);
            proposed = window.cmbOwner.Text();
            window.txtName.SetText(c.newName);
            if (c.table) window.optReplaceData(c.replace ? 0 : 1).SetValue(true);
            window.cmdSave.UserClick();
        });
        host.ClearRecord();
        ASSERT_TRUE(Paste(*source, c.target));
        EXPECT_EQ(proposed, c.owner) << "the folder's caption is no owner";
        for (const auto& box : host.MessageBoxes()) ADD_FAILURE() << box.Prompt;
        EXPECT_NE(Object(c.target, c.owner, c.newName), nullptr);
    }
    const std::string rows = "SELECT COUNT(*) || ':' || TOTAL(ID) || ':' || GROUP_CONCAT(NAME, '|') FROM ";
    EXPECT_EQ(Scalar(sampleDb, rows + "CUSTOMERS_COPY"), Scalar(sampleDb, rows + "CUSTOMERS"));
    EXPECT_EQ(Scalar(sampleDb, "SELECT COUNT(*) FROM CUSTOMERS_COPY"), "2000") << "the second save replaced the rows";
    EXPECT_EQ(Scalar(secondDb, rows + "CUSTOMERS_FROM_SAMPLE"), Scalar(sampleDb, rows + "CUSTOMERS"));
    EXPECT_EQ(Scalar(secondDb, "SELECT COUNT(*) FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = 'CUSTOMER_LIST'"), "1");
}

TEST_F(ObjectPasteTest, AnOwnerFolderIsCopiedWithTheConfirmedOptionsAndAConflictFailsSilently) {
    Expand("S1:QUERY");
    forms::Node* owner = Nodes()("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr);
    Expand(owner->Key());
    const auto paste = [&](bool overwrite) {
        host.WhenShownModally("frmCopyOptions", [overwrite](forms::Form& f) {
            auto& options = static_cast<frmCopyOptions&>(f);
            options.optCopy(2).SetValue(true); // prompt only on a conflict: every copy runs hidden
            options.chkSurpessErrorMessages.SetValue(1);
            options.chkOverWrite.SetValue(overwrite ? 1 : 0);
            options.OptCopyOwner(0).SetValue(true);
            options.Cmd(2).SetValue(true);
        });
        return Paste(*owner, "S2:QUERY");
    };
    ASSERT_TRUE(paste(false));
    const std::string count = "SELECT COUNT(*) FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND TYPE = 2048";
    EXPECT_EQ(Scalar(secondDb, count), Scalar(sampleDb, count));
    EXPECT_EQ(Scalar(secondDb, count), std::to_string(owner->Children()));
    forms::Node& target = Nodes()("S2:QUERY");
    ASSERT_EQ(target.Children(), 1);
    EXPECT_EQ(target.Child()->Children(), owner->Children());
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ObjectCopy", "General"), "2");

    // Again without overwriting: every object exists, each copy fails without a box.
    const std::size_t boxes = host.MessageBoxes().size();
    ASSERT_TRUE(paste(false));
    EXPECT_EQ(host.MessageBoxes().size(), boxes);
    EXPECT_EQ(target.Child()->Children(), owner->Children());
    // With overwriting the same paste succeeds and adds no second node of a name.
    ASSERT_TRUE(paste(true));
    EXPECT_EQ(target.Child()->Children(), owner->Children());
    EXPECT_EQ(Scalar(secondDb, count), std::to_string(owner->Children()));
}

TEST_F(ObjectPasteTest, ClosingTheCopyOptionsStopsThePaste) {
    Expand("S1:QUERY");
    host.WhenShownModally("frmCopyOptions", [](forms::Form& f) { f.UserClose(); });
    EXPECT_FALSE(Paste(*Nodes()("S1:QUERY").Child(), "S2:QUERY"));
    EXPECT_EQ(g.CopyKeyList.size(), 1u); // nothing listed to copy
    EXPECT_EQ(Nodes()("S2:QUERY").Children(), 0);
    EXPECT_EQ(Scalar(secondDb, "SELECT COUNT(*) FROM VYKWIN_OBJECTS"), "0");
}

TEST_F(ObjectPasteTest, ACopyCancelledThroughTheCancelServerLeavesBothServersConsistent) {
    const forms::Node* source = Object("S1:TABLE", "MAIN", "ORDERS");
    ASSERT_NE(source, nullptr);
    const std::string before = Scalar(sampleDb, "SELECT COUNT(*) FROM ORDERS");
    int presses = 0;
    vyk::com::SetPumpHook([&] {
        if (presses == 0 && CancelWindowShowing(g)) presses += vyk::cancelserver::PressCancelButton();
    });
    ASSERT_TRUE(CopyOne(*source, "S2:TABLE", "MAIN", "1000"));
    vyk::com::SetPumpHook(nullptr);
    EXPECT_EQ(presses, 1);
    // The failure is reported with the product's text, the tree is unchanged, and the batch has
    // reset every server.
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt.rfind(InsertStrings({"MAIN.ORDERS"}, LoadResString(40014)), 0), 0u);
    EXPECT_EQ(Object("S2:TABLE", "MAIN", "ORDERS"), nullptr);
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_FALSE(CancelWindowShowing(g));
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 0); // the batch closed its cancel window
    // Only whole commit scopes reached the target; the source is untouched.
    const std::string copied = Scalar(secondDb, "SELECT COUNT(*) FROM ORDERS");
    const long rows = copied.empty() || copied == "<no database>" ? 0 : std::stol(copied);
    EXPECT_EQ(rows % 1000, 0) << copied;
    EXPECT_LT(rows, std::stol(before));
    EXPECT_EQ(Scalar(sampleDb, "SELECT COUNT(*) FROM ORDERS"), before);
    // The servers work again afterwards: the same copy now runs to its end.
    ASSERT_TRUE(CopyOne(*source, "S2:TABLE", "MAIN", "1000"));
    EXPECT_EQ(Scalar(secondDb, "SELECT COUNT(*) FROM ORDERS"), before);
    EXPECT_NE(Object("S2:TABLE", "MAIN", "ORDERS"), nullptr);
}

TEST_F(ObjectCopyTest, AFillCancelledThroughTheCancelServerMarksTheServerSignedOff) {
    tree.Nodes().Remove("S1:QUERY");
    int presses = 0;
    vyk::com::SetPumpHook([&] {
        if (presses == 0 && CancelWindowShowing(g)) presses += vyk::cancelserver::PressCancelButton();
    });
    std::string key = "S1";
    EXPECT_FALSE(FillServerFolders(g, key, tree, "QueryFolder", ""));
    vyk::com::SetPumpHook(nullptr);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_FALSE(CancelWindowShowing(g));
    EXPECT_FALSE(g.ServerList[1].bConnected);
    EXPECT_TRUE(g.ServerList[1].oProduct.IsNothing());
    // The folder made before the cancel stays, empty; the next fill signs on again and lists.
    ASSERT_TRUE(tree.Nodes().Exists("S1:QUERY"));
    EXPECT_EQ(tree.Nodes()("S1:QUERY").Children(), 0);
    tree.Nodes().Remove("S1:QUERY");
    EXPECT_TRUE(FillServerFolders(g, key, tree, "QueryFolder", ""));
    EXPECT_GT(tree.Nodes()("S1:QUERY").Children(), 0);
}

TEST_F(ObjectCopyTest, TheObjectChooserHandsBackWhatTheDialogNeedsOfEachKind) {
    struct Case {
        const char* type;
        const char* owner;
        const char* name;
        const char* pick; // the node the user double-clicks; empty: the filter names one object
        ObjectChooserChoice choice;
    };
    const Case cases[] = {
        {"Query", "q", "customer_list", "", {true, "Q.CUSTOMER_LIST", "Excel", "", "Query:", false}},
        {"Query", "Q", "%", "ADD_NOTE", {true, "Q.ADD_NOTE", "NSQuery", "", "Query:", true}},
        {"Table", "MAIN", "CUST%", "CUSTOMERS",
         {true, "MAIN.CUSTOMERS", "Excel", "SELECT * FROM MAIN.CUSTOMERS", "Table:", false}},
        {"Proc", "%", "%", "MONTHLY_ORDERS", {true, "Q.MONTHLY_ORDERS", "Proc", "", "Procedure:", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectOwner", c.owner);
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectName", c.name);
        ObjectChooserContext context;
        context.iServerIndex = 1;
        context.sOutputText = "Excel";
        frmForm chooser(g, context);
        chooser.sType = c.type;
        std::string pick = c.pick;
        // No main window here: the test builds the tree as the main window's Timer2 would.
        host.WhenShownModally("frmForm", [pick](forms::Form& f) {
                auto& window = static_cast<frmForm&>(f);
                window.TreeSetup();
                if (pick.empty()) return;
                const std::string root = window.sType == "Table" ? "TABLE" : window.sType == "Proc" ? "PROC" : "QUERY";
                forms::Node* owner = window.TreeView1.Nodes()(root).Child();
                ASSERT_NE(owner, nullptr);
                for (forms::Node* n = owner->Child(); n; n = n->Next())
                    if (n->Text() == pick) {
                        n->EnsureVisible();
                        window.TreeView1.UserDblClickNode(*n);
                        break;
                    }
            });
        chooser.Load();
        chooser.Show(vbModal, &form);
        EXPECT_FALSE(chooser.Loaded());
        const ObjectChooserChoice& got = chooser.Choice;
        EXPECT_EQ(got.bChosen, c.choice.bChosen);
        EXPECT_EQ(got.sFullName, c.choice.sFullName);
        EXPECT_EQ(got.sApp, c.choice.sApp);
        EXPECT_EQ(got.SQLQuery, c.choice.SQLQuery);
        EXPECT_EQ(got.sTypeCaption, c.choice.sTypeCaption);
        EXPECT_EQ(got.bNSQuery, c.choice.bNSQuery);
    }
}

} // namespace
} // namespace vykbv
