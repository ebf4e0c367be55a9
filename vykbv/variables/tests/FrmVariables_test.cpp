// Tests of the variable prompt on the run path: an interactive run from the tree whose prompt the
// person answers (from a fixed list, an open list, a typed value), a prompt cancelled, and runs
// whose values are all stored and hidden, so that nobody is asked.
#include "vykbv/variables/FrmVariables.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

using testing::AddFavourite;
using testing::PutValue;
using testing::PutVariable;
using testing::ReadFile;

class PromptRunTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        output = (machine_.Path() / "city.txt").string();
        key = AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", output);
        ASSERT_FALSE(key.empty());
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->Loaded());
        forms::Node* node = window->TreeView1.Nodes().Find(key);
        ASSERT_NE(node, nullptr);
        window->TreeView1.SetSelectedItem(node);
        // The menus follow the selection as a click would set them; the busy lock leaves them so.
        window->MenuSetUP();
    }
    void TearDown() override {
        if (window) window->Unload();
    }
    // A list variable: the stored value is the list marker, the list its entries.
    void PutList(const std::string& list, const std::string& open) {
        ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", kListValueMarker, true));
        ASSERT_TRUE(PutValue(g, key, "0VarL1", list));
        ASSERT_TRUE(PutValue(g, key, "VarL1chkUserAdd", open));
    }
    // Runs the selected favourite; `answer` acts on the prompt when it is shown.
    void RunWithPrompt(std::function<void(FrmVariables&)> answer) {
        host.WhenShownModally("FrmVariables", [answer](forms::Form& form) { answer(dynamic_cast<FrmVariables&>(form)); });
        window->ReportRun_Click();
    }
    int CustomersOf(const std::string& city) { return testing::CustomersOf(ReadFile(output), city); }
    // Nothing of the run is left holding the window or a prompt.
    void ExpectIdle() {
        EXPECT_FALSE(window->bRunning);
        EXPECT_TRUE(window->ReportRun.Enabled());
        EXPECT_FALSE(g.bVariablePromptOpen);
        EXPECT_FALSE(g.bRunFromMainWindow);
        for (forms::Form* form : forms::MessageLoop::Get().Forms()) {
            EXPECT_NE(form->Name(), "frmTabProp");
            EXPECT_NE(form->Name(), "FrmVariables");
        }
    }
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::string key;
    std::string output;
};

TEST_F(PromptRunTest, FixedListAnswerReachesTheQuery) {
    PutList("Haifa||Eilat||Ashdod", "0");
    bool shown = false;
    RunWithPrompt([&](FrmVariables& prompt) {
        shown = true;
        EXPECT_EQ(prompt.MSFlexGrid1.TextMatrix(1, 1), "CITY");
        forms::ComboBox& box = prompt.cmbVarListFixed(0);
        ASSERT_EQ(box.ListCount(), 3);
        EXPECT_EQ(prompt.MSFlexGrid1.TextMatrix(1, 2), "Haifa");
        EXPECT_EQ(prompt.FinishedButton.Caption(), LoadResString(8));
        // The buttons sit at the foot of the window as it is shown.
        EXPECT_EQ(prompt.FinishedButton.Top(), prompt.Height() - 950);
        EXPECT_EQ(prompt.MSFlexGrid1.Width(), prompt.Width() - 350);
        // The person clicks the value cell: its list box opens over it.
        prompt.MSFlexGrid1.UserClickCell(1, 2);
        ASSERT_TRUE(box.Visible());
        box.UserSelect(1);
        prompt.FinishedButton.UserClick();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(CustomersOf("Eilat"), 200);
    EXPECT_EQ(CustomersOf("Haifa"), 0);
    EXPECT_EQ(testing::HistoryCount(g), 1);
    ExpectIdle();
}

TEST_F(PromptRunTest, OpenListTakesATypedValueAndTheTextBoxAQuotedOne) {
    PutList("Haifa||Eilat", "1");
    RunWithPrompt([](FrmVariables& prompt) {
        prompt.MSFlexGrid1.UserClickCell(1, 2);
        prompt.cmbVarListOpen(0).UserType("Tiberias");
        prompt.FinishedButton.UserClick();
    });
    EXPECT_EQ(CustomersOf("Tiberias"), 200);

    // A plain variable is typed in the cell's text box; quotes stay part of the value.
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa", true));
    DeleteVarListValues(g, 1, key);
    RunWithPrompt([](FrmVariables& prompt) {
        prompt.MSFlexGrid1.UserClickCell(1, 2);
        ASSERT_TRUE(prompt.TxtInput.Visible());
        EXPECT_EQ(prompt.TxtInput.Text(), "Haifa");
        // A single report's names are unique: there is nothing to copy the value to.
        EXPECT_FALSE(prompt.cmdPropigate.Enabled());
        prompt.TxtInput.SetText("Haifa' OR 'x'='x");
        prompt.FinishedButton.UserClick();
    });
    EXPECT_EQ(ReadFile(output).find("Customer "), std::string::npos);
    EXPECT_EQ(testing::HistoryCount(g), 2);
    ExpectIdle();
}

TEST_F(PromptRunTest, CancelledPromptRunsNothingAndLeavesNothingLocked) {
    PutList("Haifa||Eilat", "0");
    RunWithPrompt([](FrmVariables& prompt) { prompt.CancelButton.UserClick(); });
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(testing::HistoryCount(g), 0);
    EXPECT_TRUE(g.bCancelled);
    ExpectIdle();
    // The next run is not hindered by the cancelled one.
    RunWithPrompt([](FrmVariables& prompt) { prompt.FinishedButton.UserClick(); });
    EXPECT_EQ(CustomersOf("Haifa"), 200);
}

TEST_F(PromptRunTest, StoredHiddenValuesRunWithoutAsking) {
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Ashdod", false));
    window->ReportRun_Click();
    EXPECT_TRUE(host.ModalForms().empty());
    EXPECT_EQ(CustomersOf("Ashdod"), 200);
    ExpectIdle();
}

// Values asked only to learn a query's column names: a notice comes first unless turned off, its
// Cancel asks nothing, and the prompt's OK runs nothing.
TEST_F(PromptRunTest, ColumnNamesAskForValuesAfterTheNoticeUnlessItIsOff) {
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(EnsureServerConnected(g, 1, true));
    struct Case {
        const char* what;
        bool noticeOff;
        bool cancelNotice;
        bool cancelPrompt;
        bool result;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"notice cancelled", false, true, false, false, {"frmYes"}},
        {"notice accepted", false, false, false, true, {"frmYes", "FrmVariables"}},
        {"notice accepted, prompt cancelled", false, false, true, false, {"frmYes", "FrmVariables"}},
        {"notice turned off", true, false, false, true, {"FrmVariables"}},
        {"notice turned off, prompt cancelled", true, false, true, false, {"FrmVariables"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bChart_NeedtoSetVarValues",
                                     c.noticeOff ? "1" : "0"));
        host.ClearRecord();
        if (!c.noticeOff)
            host.WhenShownModally("frmYes", [&](forms::Form& form) {
                auto& notice = dynamic_cast<frmYes&>(form);
                (c.cancelNotice ? notice.Command1 : notice.cmdOK).UserClick();
            });
        if (!c.cancelNotice)
            host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
                auto& prompt = dynamic_cast<FrmVariables&>(form);
                (c.cancelPrompt ? prompt.CancelButton : prompt.FinishedButton).UserClick();
            });
        g.sCurrentServer = "SAMPLE";
        g.bCancelled = false;
        frmTabProp dialog(g);
        dialog.Load();
        ASSERT_FALSE(g.bCancelled);
        vyk::com::Object product = g.ServerList[1].oProduct;
        bool hasVars = false;
        EXPECT_EQ(dialog.QuerySetUp(product, false, true, hasVars, window.get(), ""), c.result);
        EXPECT_EQ(hasVars, c.result || c.cancelPrompt);
        EXPECT_EQ(host.ModalForms(), c.shown);
        EXPECT_TRUE(host.AllUsed());
        EXPECT_EQ(g.bCancelled, c.cancelPrompt);
        dialog.Unload();
    }
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(testing::HistoryCount(g), 0);
}

TEST_F(PromptRunTest, ProcedureAsksForItsVariableButNeverForItsOutputPath) {
    window->Unload();
    const std::string csv = (machine_.Path() / "orders.csv").string();
    const std::string proc = AddFavourite(g, "Monthly orders", "Q.MONTHLY_ORDERS", output);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"IsProc", "True"}, {"Application", "Proc"}, {"bCheckProcOutput", "0"}, {"OptProcOutput", "0"},
             {"chkProcOutput", "1"}, {"ProcFixedVarLocation", csv}})
        ASSERT_TRUE(PutValue(g, proc, name, value));
    ASSERT_TRUE(PutVariable(g, proc, 1, "&STATUS", "OPEN", true));
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(proc));
    window->MenuSetUP();
    std::vector<std::string> asked;
    RunWithPrompt([&](FrmVariables& prompt) {
        for (int r = 1; r < prompt.MSFlexGrid1.Rows(); ++r) asked.push_back(prompt.MSFlexGrid1.TextMatrix(r, 1));
        prompt.MSFlexGrid1.UserClickCell(1, 2);
        prompt.TxtInput.SetText("CANCELED");
        prompt.FinishedButton.UserClick();
    });
    EXPECT_EQ(asked, std::vector<std::string>{"STATUS"});
    const std::string rows = ReadFile(csv);
    EXPECT_NE(rows.find("ORDER_ID"), std::string::npos) << rows;
    // Orders 1, 11, 21, ... are the canceled ones: 500 rows after the heading.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 501) << rows.substr(0, 200);
    ExpectIdle();
}

// Tab from a row's editor opens the editor of the next row shown, Shift+Tab that of the row above;
// at either end the editor of the same row opens again, and the window's buttons are not reached.
TEST_F(PromptRunTest, TabAndShiftTabMoveTheEditorBetweenRows) {
    window->Unload();
    const std::string orders = AddFavourite(g, "Orders of a status", "Q.ORDERS_BY_STATUS", output);
    ASSERT_TRUE(PutVariable(g, orders, 1, "&STATUS", "OPEN", true));
    ASSERT_TRUE(PutVariable(g, orders, 2, "&MINQTY", "5", true));
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(orders));
    window->MenuSetUP();
    struct Step {
        int shift;
        int row;  // the row whose editor is open after the key
    };
    std::vector<std::pair<int, int>> seen;
    RunWithPrompt([&](FrmVariables& prompt) {
        forms::FlexGrid& grid = prompt.MSFlexGrid1;
        ASSERT_EQ(grid.Rows(), 3);
        grid.UserClickCell(1, 2);
        ASSERT_TRUE(prompt.TxtInput.Visible());
        for (const Step& step : {Step{0, 2}, Step{0, 2}, Step{vbShiftMask, 1}, Step{vbShiftMask, 1}, Step{0, 2}}) {
            prompt.UserKey(vbKeyTab, step.shift);
            EXPECT_TRUE(prompt.TxtInput.Visible()) << "after the key to row " << step.row;
            EXPECT_EQ(prompt.ActiveControl(), &prompt.TxtInput);
            seen.emplace_back(step.row, grid.Row());
            // The editor stands over the value cell of that row.
            EXPECT_DOUBLE_EQ(prompt.TxtInput.Top(), grid.Top() + grid.RowPos(step.row));
            EXPECT_DOUBLE_EQ(prompt.TxtInput.Left(), grid.Left() + grid.ColPos(2));
        }
        prompt.TxtInput.SetText("12");
        prompt.FinishedButton.UserClick();
    });
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& [expected, row] : seen) EXPECT_EQ(row, expected);
    ExpectIdle();
}

} // namespace
} // namespace vykbv
