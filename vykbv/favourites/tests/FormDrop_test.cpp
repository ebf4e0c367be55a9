// A query-product form dragged in the report tree onto a table, a query or a report, or a table or
// query dragged onto a form: the drop opens the properties dialog with the form chosen, OK keeps
// it, and the report then runs with it. Against the product stand-in's sample server.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/favourites/frmSaveAs.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"

namespace vykbv {
namespace {

constexpr const char* kForm = "Q.CUSTOMER_REPORT";
constexpr const char* kFormTitle = "Customer list"; // the form's title line in a report made with it

class FormDropTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        // The object list shows forms, queries and tables, and is not asked for at the first open.
        const std::string userInfo = g.SettingsRoot + "UserInfo";
        for (const char* flag : {"bTarvForms", "bPublicReports", "bProc"})
            SaveRegValueText(g, HKEY_CURRENT_USER, userInfo, flag, "0");
        for (const char* flag : {"bForm", "bQuery", "bTable"}) SaveRegValueText(g, HKEY_CURRENT_USER, userInfo, flag, "1");
        SaveRegValueText(g, HKEY_CURRENT_USER, userInfo, "bShowOptions", "0");
        output = machine_.Path() / "customers.txt";
        report = testing::AddFavourite(g, "Customers", "Q.CUSTOMER_LIST", output.string());
        ASSERT_FALSE(report.empty());
        otherServerReport = testing::AddFavourite(g, "Elsewhere", "Q.CUSTOMER_LIST", output.string(), "OTHER");
        ASSERT_FALSE(otherServerReport.empty());
        // A statement that returns no rows: nothing of it is formatted.
        statement = testing::AddFavourite(g, "Add a note", "Q.ADD_NOTE", output.string());
        ASSERT_FALSE(statement.empty());
        ASSERT_TRUE(testing::PutValue(g, statement, "Application", "NSQuery"));
        ASSERT_TRUE(testing::PutValue(g, statement, "Form", "Q.OWN_FORM"));
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->Loaded());
        // As Main leaves a started copy: shown, tree events on.
        g.bSuppressTreeEvents = false;
        forms::MessageLoop::Get().Advance(200);
        window->TreeView1.SetHeight(40000);
        window->TreeView1.UserToggleNode(window->TreeView1.Nodes()("S1"));
        for (forms::Node* n : window->TreeView1.Nodes().All()) n->EnsureVisible();
        ASSERT_FALSE(ObjectKey(kForm).empty()) << window->TreeText();
        ASSERT_FALSE(ObjectKey("Q.CUSTOMER_LIST").empty()) << window->TreeText();
        ASSERT_FALSE(ObjectKey("MAIN.CUSTOMERS").empty()) << window->TreeText();
    }
    void TearDown() override {
        if (window) window->Unload();
    }
    // The key of the catalogue object node of that full name, empty when the tree has none.
    std::string ObjectKey(const std::string& fullName) {
        for (forms::Node* n : window->TreeView1.Nodes().All())
            if (n->Tag() == "q?" + fullName && n->Children() == 0) return n->Key();
        return std::string();
    }
    double RowY(const std::string& key) {
        forms::TreeView& tree = window->TreeView1;
        return tree.NodeTop(tree.Nodes()(key)) + 200; // inside the row and clear of the top band
    }
    // The left button pressed on the node and the mouse moved; then over the target.
    void DragOver(const std::string& source, const std::string& target) {
        forms::TreeView& tree = window->TreeView1;
        tree.UserClickNode(tree.Nodes()(source));
        tree.UserMouseDown(vbLeftButton, 0, 100, RowY(source));
        tree.UserMouseMove(vbLeftButton, 0, 100, RowY(source));
        ASSERT_TRUE(window->bInDrag);
        tree.UserDragOver(tree, 100, RowY(target));
        ASSERT_EQ(tree.DropHighlight(), &tree.Nodes()(target));
    }
    // Drops on the target; the dialog, when one opens, is handed to `inDialog` while it is up.
    bool DropAndOpen(const std::string& target, const std::function<void(frmTabProp&)>& inDialog) {
        bool shown = false;
        host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
            shown = true;
            inDialog(dynamic_cast<frmTabProp&>(form));
        });
        window->TreeView1.UserDragDrop(window->TreeView1, 100, RowY(target));
        // The main window's timer opens the dialog once the drop has returned.
        for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
        return shown;
    }
    void CancelDrag() {
        window->TreeView1.Drag(vbCancelDrag);
        window->TreeView1.UserMouseUp(vbLeftButton, 0, 100, 100);
    }
    std::string Stored(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    static void ExpectFormChosen(frmTabProp& d) {
        EXPECT_EQ(d.Tabstrip1.Tab(), 1);
        EXPECT_EQ(d.lblForm.Caption(), kForm);
        EXPECT_TRUE(d.OptUseForm(0).Value());
        EXPECT_TRUE(d.cmdAddForm(0).Enabled());
        EXPECT_FALSE(d.chkColumnHeaders.Enabled());
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::filesystem::path output;
    std::string report, otherServerReport, statement;
};

TEST_F(FormDropTest, WhereAFormMayBeDroppedAndWhereATableOrQueryMayTakeOne) {
    const std::string form = ObjectKey(kForm), query = ObjectKey("Q.CUSTOMER_LIST"), table = ObjectKey("MAIN.CUSTOMERS");
    forms::Node& stack = window->TreeView1.Nodes().Add("FAV", tvwChild, "*??90", "stack", "StackClosed");
    stack.EnsureVisible();
    struct Case {
        const char* name;
        std::string source, target;
        bool allowed;
    };
    const Case cases[] = {
        {"form onto a query", form, query, true},
        {"form onto a table", form, table, true},
        {"form onto a report of its server", form, report, true},
        {"form onto a report of another server", form, otherServerReport, false},
        {"form onto a stack", form, "*??90", false},
        {"form onto the favourites root", form, "FAV", false},
        // Nothing there to link it to, and a form is no favourite.
        {"form onto the recycle bin", form, "*WASTE", false},
        {"form onto the query folder", form, "S1:QUERY", false},
        {"query onto the form", query, form, true},
        {"table onto the form", table, form, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragOver(c.source, c.target);
        EXPECT_EQ(!window->bDropRefused, c.allowed);
        CancelDrag();
    }
}

TEST_F(FormDropTest, TheDropOpensTheTableOrQueryWithTheForm) {
    const std::string form = ObjectKey(kForm), query = ObjectKey("Q.CUSTOMER_LIST"), table = ObjectKey("MAIN.CUSTOMERS");
    struct Case {
        const char* name;
        std::string source, target;
        std::string opened; // the node whose dialog opens
        const char* object;
        const char* type;
    };
    const Case cases[] = {
        {"form onto a query", form, query, query, "Q.CUSTOMER_LIST", "Query:"},
        {"form onto a table", form, table, table, "MAIN.CUSTOMERS", "Table:"},
        {"query onto the form", query, form, query, "Q.CUSTOMER_LIST", "Query:"},
        {"table onto the form", table, form, table, "MAIN.CUSTOMERS", "Table:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragOver(c.source, c.target);
        ASSERT_FALSE(window->bDropRefused);
        const bool shown = DropAndOpen(c.target, [&](frmTabProp& d) {
            EXPECT_EQ(window->TreeView1.SelectedItem()->Key(), c.opened);
            EXPECT_EQ(d.txtObject.Text(), c.object);
            EXPECT_EQ(d.lblType.Caption(), c.type);
            ExpectFormChosen(d);
            d.Cmd(3).UserClick();
        });
        EXPECT_TRUE(shown);
        // The clipboard names the form, as a Copy of it would.
        EXPECT_EQ(window->Clipboard.sSourceKey, form);
        EXPECT_TRUE(window->Clipboard.bVykForm);
    }
    // The next properties command is no drop.
    window->TreeView1.UserClickNode(window->TreeView1.Nodes()(query));
    bool shown = false;
    host.WhenShownModally("frmTabProp", [&](forms::Form& f) {
        shown = true;
        auto& d = dynamic_cast<frmTabProp&>(f);
        EXPECT_EQ(d.Tabstrip1.Tab(), 0);
        EXPECT_TRUE(d.lblForm.Caption().empty()); // the form of the last dialog is not the query's
        EXPECT_TRUE(d.OptUseForm(1).Value());
        d.Cmd(3).UserClick();
    });
    window->ReportProperties.OnClick();
    for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
    EXPECT_TRUE(shown);
}

TEST_F(FormDropTest, OKKeepsTheQueryWithTheFormAsAFavourite) {
    const std::string query = ObjectKey("Q.CUSTOMER_LIST");
    DragOver(ObjectKey(kForm), query);
    host.WhenShownModally("frmSaveAs", [](forms::Form& form) {
        auto& offer = dynamic_cast<frmSaveAs&>(form);
        offer.optSaveAs(0).UserClick();
        offer.cmdButton(0).UserClick();
    });
    const bool shown = DropAndOpen(query, [&](frmTabProp& d) {
        ExpectFormChosen(d);
        d.txtReportName.SetText("customers on the form");
        d.Cmd(2).UserClick();
        EXPECT_FALSE(d.Loaded());
    });
    ASSERT_TRUE(shown);
    forms::Node* added = window->TreeView1.SelectedItem();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->Key(), query);
    EXPECT_EQ(added->Parent()->Key(), "FAV");
    EXPECT_EQ(added->Text(), "customers on the form");
    EXPECT_EQ(Stored(added->Key(), "Query"), "Q.CUSTOMER_LIST");
    EXPECT_EQ(Stored(added->Key(), "Form"), kForm);
    EXPECT_EQ(Stored(added->Key(), "UseForm"), "0");
}

TEST_F(FormDropTest, AFormDroppedOnAReportReplacesItsFormAndTheReportRunsWithIt) {
    // The report formats by default: no form until the drop.
    ASSERT_TRUE(testing::PutValue(g, report, "UseForm", "1"));
    DragOver(ObjectKey(kForm), report);
    ASSERT_FALSE(window->bDropRefused);
    const bool shown = DropAndOpen(report, [&](frmTabProp& d) {
        EXPECT_EQ(window->TreeView1.SelectedItem()->Key(), report);
        ExpectFormChosen(d);
        // Choosing the default and then the form again leaves the form chosen.
        d.OptUseForm(1).UserClick();
        d.OptUseForm(0).UserClick();
        // Run in the dialog: it saves first and runs with the dropped form.
        d.Cmd(0).UserClick();
        EXPECT_NE(testing::ReadFile(output).find(kFormTitle), std::string::npos) << testing::ReadFile(output);
        d.Cmd(2).UserClick();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Stored(report, "Form"), kForm);
    EXPECT_EQ(Stored(report, "UseForm"), "0");
    EXPECT_EQ(Stored(report, "Query"), "Q.CUSTOMER_LIST");

    // Run from the tree, from the stored values.
    std::filesystem::remove(output);
    window->TreeView1.UserClickNode(window->TreeView1.Nodes()(report));
    window->ReportRun_Click();
    const std::string text = testing::ReadFile(output);
    EXPECT_NE(text.find(kFormTitle), std::string::npos) << text;
    EXPECT_NE(text.find("Customer 0001"), std::string::npos) << text;
}

TEST_F(FormDropTest, AFormDroppedOnAStatementWithoutRowsLeavesItsValuesAlone) {
    ASSERT_EQ(window->TreeView1.Nodes()(statement).Image(), "NSQuery");
    const std::string useForm = Stored(statement, "UseForm");
    DragOver(ObjectKey(kForm), statement);
    ASSERT_FALSE(window->bDropRefused);
    const bool shown = DropAndOpen(statement, [&](frmTabProp& d) {
        EXPECT_EQ(d.Tabstrip1.Tab(), 0);
        EXPECT_FALSE(d.Tabstrip1.TabEnabled(1));
        d.Cmd(2).UserClick();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Stored(statement, "Form"), "Q.OWN_FORM");
    EXPECT_EQ(Stored(statement, "UseForm"), useForm);
}

TEST_F(FormDropTest, ADroppedFormWhoseServerCannotBeSignedOnOpensNothingAndLeavesNoLink) {
    const std::string query = ObjectKey("Q.CUSTOMER_LIST");
    DragOver(ObjectKey(kForm), query);
    g.ServerList[1].bConnected = false;
    vyk::vykwin::testing::ScriptFailure("*", {"InitializeServer", 1, 8, -30082, 1, "password expired"});
    EXPECT_FALSE(DropAndOpen(query, [](frmTabProp& d) { d.Cmd(3).UserClick(); }));
    vyk::vykwin::testing::ResetTestFacilities();
    EXPECT_FALSE(window->bDroppedFormPending);
}

} // namespace
} // namespace vykbv
