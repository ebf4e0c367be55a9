// The grouping and charting options: what the column count offers, the stored values and the
// defaults, the unique-column rule, Sprelli mode, and what OK and Cancel write.
#include "vykbv/output/frmExcelSprelliCharting.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class ChartingTest : public vyktest::MachineFolderTest {
protected:
    ChartingTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        tree.Add("FAV", "Favourites", "Fav");
        tree.Add(kKey, "Sales", "Excel", "FAV");
        tree.Select(kKey);
        g.Tree = &tree;
    }
    std::string Stored(const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name); }
    void Store(const char* name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name, value);
    }
    // The dialog set up for `columns` result columns and shown; `act` runs while it is up.
    void Show(frmExcelSprelliCharting& dialog, int columns, std::function<void()> act,
              const std::string& target = "Excel") {
        dialog.Load();
        dialog.iColumnCount = static_cast<std::int16_t>(columns - 1);
        for (int i = 0; i < columns; ++i) dialog.vColumnNames.push_back("COL" + std::to_string(i + 1));
        dialog.strIcon = target;
        dialog.SetUp();
        host.WhenShownModally("frmExcelSprelliCharting", [&](forms::Form&) { act(); });
        dialog.Show(vbModal);
    }

    static constexpr const char* kKey = "*CH1";
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
};

TEST_F(ChartingTest, ColumnCountDecidesTheOptionsAndTheDefaults) {
    const struct {
        int columns;
        bool enabled[4];
        int combos[3];
    } cases[] = {{1, {true, false, false, false}, {-1, -1, -1}},
                 {2, {true, true, false, false}, {0, 1, -1}},
                 {5, {true, true, true, true}, {0, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        DeleteRegKey(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey)); // no options set yet
        frmExcelSprelliCharting dialog(g);
        Show(dialog, c.columns, [&] {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.optData(i).Enabled(), c.enabled[i]) << i;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(dialog.cmbCol1(i).ListIndex(), c.combos[i]) << i;
                EXPECT_EQ(dialog.cmbCol1(i).ListCount(), c.columns);
            }
            EXPECT_TRUE(dialog.optData(0).Value());
            EXPECT_TRUE(dialog.chkDisplayChart.Enabled()); // the plain import offers a chart
            EXPECT_EQ(dialog.cmbChart.ListCount(), 10);
            dialog.cmdOK.UserClick();
        });
        // OK with nothing touched writes all seven values.
        EXPECT_EQ(Stored("ChartOptData"), "0");
        EXPECT_EQ(Stored("ChartChkChart"), "0");
        EXPECT_EQ(Stored("ChartCmbChart"), "0");
        EXPECT_EQ(Stored("ChartCmbCol13"), std::to_string(c.combos[2]));
    }
}

TEST_F(ChartingTest, StoredValuesLoadAndValuesThatNoLongerFitGiveTheDefaults) {
    const struct {
        const char* data;
        const char* col3;
        int columns;
        bool misfit;
    } cases[] = {
        {"2", "2", 3, false}, {"2", "2", 2, true},  // two columns left for a two-column grouping
        {"3", "5", 5, true},  {"3", "5", 6, false}, // a column beyond the result
        {"7", "1", 5, true},                        // an option that does not exist
        {"abc", "1", 5, false},                     // not a number: the plain import
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.data) + " " + c.col3 + " " + std::to_string(c.columns));
        host.ClearRecord();
        Store("ChartOptData", c.data);
        Store("ChartOptCalc", "3");
        Store("ChartChkChart", "1");
        Store("ChartCmbChart", "4");
        Store("ChartCmbCol11", "1");
        Store("ChartCmbCol12", "0");
        Store("ChartCmbCol13", c.col3);
        frmExcelSprelliCharting dialog(g);
        Show(dialog, c.columns, [&] { dialog.cmdCancel.UserClick(); });
        EXPECT_EQ(host.MessageBoxes().size(), c.misfit ? 1u : 0u);
        if (c.misfit) {
            EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(41024));
            EXPECT_TRUE(dialog.optData(0).Value());
            EXPECT_TRUE(dialog.optCalcMethod(0).Value());
            EXPECT_EQ(dialog.cmbChart.ListIndex(), 0);
        } else {
            EXPECT_TRUE(dialog.optCalcMethod(3).Value());
            EXPECT_EQ(dialog.cmbChart.ListIndex(), 4);
            EXPECT_EQ(dialog.cmbCol1(0).ListIndex(), 1);
        }
        // Cancel wrote nothing.
        EXPECT_EQ(Stored("ChartOptData"), c.data);
    }
}

TEST_F(ChartingTest, RepeatedColumnsDisableOkWithTheNoticeUntilTheyDiffer) {
    frmExcelSprelliCharting dialog(g);
    Show(dialog, 4, [&] {
        dialog.optData(2).UserClick();
        EXPECT_TRUE(dialog.cmbCol1(2).Visible());
        EXPECT_EQ(dialog.lblCol1(1).Caption(), LoadResString(41018));
        host.WhenShownModally("frmYes", [](forms::Form& notice) { notice.UserClose(); });
        dialog.cmbCol1(2).UserSelect(0); // the same column as the first
        EXPECT_FALSE(dialog.cmdOK.Enabled());
        dialog.cmbCol1(2).UserSelect(3);
        EXPECT_TRUE(dialog.cmdOK.Enabled());
        // The one-column grouping compares only the first two, whatever the hidden third holds.
        dialog.optData(1).UserClick();
        EXPECT_FALSE(dialog.cmbCol1(2).Visible());
        dialog.cmbCol1(2).SetListIndex(0);
        EXPECT_TRUE(dialog.cmdOK.Enabled());
        // The plain import with a chart lets both axes name one column.
        dialog.optData(0).UserClick();
        dialog.chkDisplayChart.UserClick();
        EXPECT_EQ(dialog.lblCol1(0).Caption(), LoadResString(41022));
        dialog.cmbCol1(1).UserSelect(0);
        EXPECT_TRUE(dialog.cmdOK.Enabled());
        dialog.cmdOK.UserClick();
    });
    EXPECT_EQ(host.ModalForms().size(), 2u); // the options and one notice
    EXPECT_EQ(Stored("ChartOptData"), "0");
    EXPECT_EQ(Stored("ChartChkChart"), "1");
    EXPECT_EQ(Stored("ChartCmbCol12"), "0");
}

TEST_F(ChartingTest, SprelliModeOffersFewerMethodsAndNoChartForGroupings) {
    Store("ChartOptData", "3");
    Store("ChartOptCalc", "7");
    Store("ChartCmbCol11", "0");
    Store("ChartCmbCol12", "1");
    Store("ChartCmbCol13", "2");
    frmExcelSprelliCharting dialog(g);
    Show(dialog, 4, [&] {
        EXPECT_EQ(dialog.Caption(), LoadResString(41042));
        EXPECT_EQ(dialog.HelpContextID(), 23100);
        EXPECT_EQ(dialog.optData(3).Caption(), LoadResString(41041));
        EXPECT_EQ(dialog.lblCol1(0).Caption(), LoadResString(41043));
        EXPECT_TRUE(dialog.optCalcMethod(0).Value()); // a hidden method shows as the sum
        for (int i = 5; i <= 10; ++i) EXPECT_FALSE(dialog.optCalcMethod(i).Visible()) << i;
        EXPECT_TRUE(dialog.chkDisplayChart.Enabled());
        dialog.optData(1).UserClick();
        EXPECT_FALSE(dialog.chkDisplayChart.Enabled());
        dialog.cmdOK.UserClick();
    }, "SPRELLI");
    EXPECT_EQ(Stored("ChartOptCalc"), "0");
    EXPECT_EQ(Stored("ChartOptData"), "1");
}

} // namespace
} // namespace vykbv
