// Tests of remembered variables, global variable pairs, the Vortiq tab and frame enabling.
#include "vykbv/core/StoredVariables.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Host.h"
#include "platform/forms/Label.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"

namespace vykbv {
namespace {

// Checks how remembered variables and the Vortiq tab move between the registry, the favourites
// tree and the controls. The constructor sets the brand, hangs a fake tree on the shared Globals
// and wires real controls into VortiqTabControls, so a test only has to put values, add nodes and
// call. SetTabVisible loads the severity code into its box when the tab is shown and stores it
// when the tab is hidden. With Vortiq off it only reports the tab as hidden. An empty text is kept
// as one blank, which loading trims away again.
class StoredVariablesTest : public vyktest::MachineFolderTest {
protected:
    StoredVariablesTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        g.Tree = &tree;
        // The callback records each call instead of changing a real tab, so a test can compare
        // both the number and the order of requests.
        controls.SetTabVisible = [this](int tab, bool visible) { tabs.emplace_back(tab, visible); };
        controls.txtSeverity = &txtSeverity;
        controls.lblSeverity = &lblSeverity;
        controls.txtName = &txtName;
    }
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value);
    }
    forms::ScriptedHost host;
    // The runtime comes before the form and the form before its controls, because each is built on
    // the one above it.
    forms::ScopedRuntime runtime{host};
    testing::FakeTree tree;
    Globals g;
    forms::Form form{"frmTabProp"};
    forms::TextBox txtSeverity{form, "txtSeverity"};
    forms::Label lblSeverity{form, "lblSeverity"};
    forms::TextBox txtName{form, "txtName"};
    VortiqTabControls controls;
    std::vector<std::pair<int, bool>> tabs;
};

TEST_F(StoredVariablesTest, LoadsTheRememberedValuesOnce) {
    LoadStoredVariables(g);
    EXPECT_FALSE(g.bStoredVariablesLoaded);
    // Storing below a subkey creates the Variables key without giving it values. That counts as
    // nothing to load, so the flag stays false.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables\\Sub", "x", "1"); // key, no values
    LoadStoredVariables(g);
    EXPECT_FALSE(g.bStoredVariablesLoaded);
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", "Region", "North");
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", "Year", "");
    LoadStoredVariables(g);
    EXPECT_TRUE(g.bStoredVariablesLoaded);
    // The value stored as empty comes back as a single blank; the other is returned unchanged.
    EXPECT_EQ(g.StoredVariables, (std::vector<StoredVariableRow>{{"Region", "North"}, {"Year", " "}}));
}

TEST_F(StoredVariablesTest, GlobalVariablePairs) {
    // The first double line feed separates name from value, and blanks around both are trimmed. In
    // gV2 a second double line feed therefore stays in the value: "2026\n\nx".
    Put("*??1", "gV1", "  Region\n\nNorth  ");
    Put("*??1", "gV2", "Year\n\n2026\n\nx");
    Put("*??1", "gV3", "NoSeparator");
    std::string name = "n", value = "v";
    ASSERT_TRUE(GetGlobalVarPair(g, 1, "*??1", name, value));
    EXPECT_EQ(name, "Region");
    EXPECT_EQ(value, "North");
    ASSERT_TRUE(GetGlobalVarPair(g, 2, "*??1", name, value));
    EXPECT_EQ(value, "2026\n\nx");
    ASSERT_TRUE(GetGlobalVarPair(g, 3, "*??1", name, value));
    EXPECT_EQ(name, "NoSeparator");
    EXPECT_EQ(value, "");
    // A pair that does not exist returns false and leaves the caller's name as it was.
    name = "kept";
    EXPECT_FALSE(GetGlobalVarPair(g, 4, "*??1", name, value));
    EXPECT_EQ(name, "kept");
}

TEST_F(StoredVariablesTest, VortiqTabHiddenReadsAndWritesNothing) {
    // Registry and box hold different codes, A1 and B2, so a transfer in either direction would
    // show.
    Put("*??1", "SevCode", "A1");
    tree.Add("*??1", "r", "Excel", "FAV");
    txtSeverity.SetText("B2");
    SetTabVisible(g, true, false, controls, 9, "*??1");
    SetTabVisible(g, false, false, controls, 9, "*??1");
    EXPECT_EQ(tabs, (std::vector<std::pair<int, bool>>{{9, false}, {9, false}}));
    EXPECT_EQ(txtSeverity.Text(), "B2");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??1"), "SevCode"), "A1");
}

TEST_F(StoredVariablesTest, VortiqTabForReportsStacksAndPublicNodes) {
    g.bVortiqEnabled = true;
    tree.Add("*??1", "report", "Excel", "FAV");
    txtSeverity.SetText("");
    SetTabVisible(g, false, false, controls, 9, "*??1"); // an empty code is stored as a blank
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??1"), "SevCode"), " ");
    // The blank stored by the previous call is trimmed on loading, so the box is empty again.
    SetTabVisible(g, true, false, controls, 9, "*??1");
    EXPECT_EQ(txtSeverity.Text(), "");
    EXPECT_TRUE(txtSeverity.Enabled());
    // A private node shows its whole key, struck through and locked. The public node further down
    // shows only what follows the plus sign, "2:5", and can be edited.
    EXPECT_EQ(txtName.Text(), "*??1");
    EXPECT_FALSE(txtName.Enabled());
    EXPECT_TRUE(txtName.Font().Strikethrough);

    tree.Add("*??2", "stack", "StackClosed", "FAV");
    Put("*??2", "SevCode", "S1");
    // The stack has a stored code, S1, so the box keeping this text shows that nothing is loaded
    // for a stack.
    txtSeverity.SetText("unchanged");
    LoadVortiqTab(g, "*??2", controls);
    EXPECT_FALSE(txtSeverity.Enabled());
    EXPECT_FALSE(lblSeverity.Enabled());
    EXPECT_EQ(txtSeverity.Text(), "unchanged");

    tree.Add("*??S3+1:2", "public folder", "FolderR");
    tree.Add("*??S3+2:5", "public report", "Excel", "*??S3+1:2");
    Put("*??S3+2:5", "SevCode", " X9 ");
    LoadVortiqTab(g, "*??S3+2:5", controls);
    EXPECT_EQ(txtSeverity.Text(), "X9");
    EXPECT_EQ(txtName.Text(), "2:5");
    EXPECT_TRUE(txtName.Enabled());
    EXPECT_FALSE(txtName.Font().Strikethrough);
}

TEST_F(StoredVariablesTest, EnableFrameControlsReachesOnlyControlsDirectlyOnTheFrame) {
    forms::Frame outer(form, "fraOuter");
    forms::Frame inner(form, "fraInner");
    forms::TextBox onOuter(form, "txtA");
    forms::TextBox onInner(form, "txtB");
    forms::TextBox elsewhere(form, "txtC");
    // The containers form two levels: the inner frame and txtA sit on the outer frame, and txtB on
    // the inner one.
    inner.SetContainer(&outer);
    onOuter.SetContainer(&outer);
    onInner.SetContainer(&inner);
    EnableFrameControls(outer, false);
    EXPECT_FALSE(outer.Enabled());
    EXPECT_FALSE(inner.Enabled());
    EXPECT_FALSE(onOuter.Enabled());
    EXPECT_TRUE(onInner.Enabled()); // follows only through the inner frame's own state
    EXPECT_TRUE(elsewhere.Enabled());
    EnableFrameControls(outer, true);
    EXPECT_TRUE(onOuter.Enabled());
}

} // namespace
} // namespace vykbv
