// Tests of the chart text sCharting: built for the export and put back into the chart options
// dialog with its column-count checks.
#include "vykbv/core/ChartOptions.h"

#include <gtest/gtest.h>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Host.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The controls the routine fills, as the chart options window has them.
class ChartDialog : public ChartOptionsDialog {
public:
    ChartDialog() : ChartOptionsDialog("frmExcelSprelliCharting") {
        for (int i = 0; i < 8; ++i) cmbChart.AddItem("chart " + std::to_string(i));
        // Option buttons in one container exclude each other. Without the frame, choosing
        // optCalcMethod(4) would clear optData(2), and the fill test expects both to be set.
        optCalcMethod.OnEach([this](forms::OptionButton& b) { b.SetContainer(&fraCalc); }); // its own group
        cmbCol1.OnEach([](forms::ComboBox& box) {
            // Eight entries, indexes 0 to 7, so that the stored columns 5 and 6 used below exist
            // in the list; a failed check then comes from the column count, not from a short list.
            for (int i = 0; i <= 7; ++i) box.AddItem("column " + std::to_string(i));
        });
    }
    // Only counts the calls, which lets a test tell a fallback to the defaults from a normal fill.
    void SetUpDefaultValues() override { ++defaultsApplied; }

    forms::ControlArray<forms::OptionButton> optData{*this, "optData", {0, 1, 2, 3}};
    forms::Frame fraCalc{*this, "fraCalc"};
    forms::ControlArray<forms::OptionButton> optCalcMethod{*this, "optCalcMethod", {0, 1, 2, 3, 4}};
    forms::CheckBox chkDisplayChart{*this, "chkDisplayChart"};
    forms::ComboBox cmbChart{*this, "cmbChart"};
    forms::ControlArray<forms::ComboBox> cmbCol1{*this, "cmbCol1", {0, 1, 2}};
    int defaultsApplied = 0;
};

class ChartOptionsTest : public vyktest::MachineFolderTest {
protected:
    ChartOptionsTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    // Writes only the named values, so those saved by an earlier call in the same test stay in
    // place.
    void Store(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [name, value] : values)
            SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*KEY"), name, value);
    }
    // Declared before the runtime that refers to it, so it is built first and destroyed last.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(ChartOptionsTest, ChartTextKeepsEveryFieldAsStored) {
    EXPECT_EQ(LoadChartOptions(g, nullptr, "*KEY", false, 5000), "") << "nothing stored";
    Store({{"ChartOptData", "1"}});
    // Eight fields: kind, calculation, chart switch, chart type, a fifth that is 0 although
    // nothing is stored for it, and three columns. Values that are not stored leave their fields
    // empty but keep the commas, so positions do not shift.
    EXPECT_EQ(LoadChartOptions(g, nullptr, "*KEY", false, 5000), "1,,,,0,,,");
    Store({{"ChartOptData", "2"}, {"ChartOptCalc", "4"}, {"ChartChkChart", "1"}, {"ChartCmbChart", "3"},
           {"ChartCmbCol11", "1"}, {"ChartCmbCol12", "2"}, {"ChartCmbCol13", "0"}});
    EXPECT_EQ(LoadChartOptions(g, nullptr, "*KEY", false, 5000), "2,4,1,3,0,1,2,0");
    // The other six values are still stored from the step before, so the kind alone empties the
    // whole text.
    Store({{"ChartOptData", "x"}});
    EXPECT_EQ(LoadChartOptions(g, nullptr, "*KEY", false, 5000), "") << "a grouping kind that is no number";
}

TEST_F(ChartOptionsTest, FillSetsTheControlsWhenTheColumnsFit) {
    Store({{"ChartOptData", "2"}, {"ChartOptCalc", "4"}, {"ChartChkChart", "1"}, {"ChartCmbChart", "3"},
           {"ChartCmbCol11", "1"}, {"ChartCmbCol12", "5"}, {"ChartCmbCol13", "0"}});
    ChartDialog dialog;
    // The highest stored column is 5 and the count is 5, the upper limit; the next test shows 6 of
    // 5 failing.
    LoadChartOptions(g, &dialog, "*KEY", true, 5); // a column equal to the count passes
    EXPECT_TRUE(dialog.optData(2).Value());
    EXPECT_TRUE(dialog.optCalcMethod(4).Value());
    EXPECT_EQ(dialog.chkDisplayChart.Value(), 1);
    EXPECT_EQ(dialog.cmbChart.ListIndex(), 3);
    EXPECT_EQ(dialog.cmbCol1(1).ListIndex(), 5);
    EXPECT_EQ(dialog.defaultsApplied, 0);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(ChartOptionsTest, FillFallsBackToTheDefaultsWhenTheColumnsChanged) {
    struct Case {
        const char* kind;
        const char* column2;
        std::int16_t columns;
    };
    // The first two cases store only zero columns and fail because the kind needs more columns
    // than there are: kind 2 with one, kind 1 with none. The third fails because column 6 lies
    // beyond a count of 5.
    for (const Case c : {Case{"2", "0", 1}, Case{"1", "0", 0}, Case{"0", "6", 5}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.column2 + " of " + std::to_string(c.columns));
        // The host is shared by all cases; without this the single message expected below would be
        // counted together with earlier ones.
        host.ClearRecord();
        Store({{"ChartOptData", c.kind}, {"ChartCmbCol11", "0"}, {"ChartCmbCol12", c.column2}, {"ChartCmbCol13", "0"}});
        ChartDialog dialog;
        LoadChartOptions(g, &dialog, "*KEY", true, c.columns);
        EXPECT_EQ(dialog.defaultsApplied, 1);
        // Stops the test here if no message came, since the lines below read the first entry.
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(41024));
        EXPECT_EQ(host.MessageBoxes()[0].Buttons & vbInformation, vbInformation);
        // A 0 is stored for this column, so -1 shows that its box was never reached.
        EXPECT_EQ(dialog.cmbCol1(2).ListIndex(), -1) << "the walk stopped";
    }
}

} // namespace
} // namespace vykbv
