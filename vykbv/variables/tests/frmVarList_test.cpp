// Tests of the value list editor: adding (no duplicates in any letter case, no value that would
// split the list), moving and removing, and what OK stores in report and row-record mode.
#include "vykbv/variables/frmVarList.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/forms/Constants.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"
#include "vykbv/variables/tests/VariableDialogFixture.h"

namespace vykbv {
namespace {

// Plays a person at the value list editor and checks the buttons, the list and what reaches
// storage. Each test gives the dialog the opener's grid, loads it and then acts inside Show,
// ending with OK or Cancel. The grid's current row selects the variable, number 2 here. Its list
// comes from the registry, or from PromptRowInfo when bPlaceDataInArray is set.
class frmVarListTest : public testing::VariableDialogTest {
protected:
    // The action is registered before the modal Show, since the host runs it while the dialog is
    // open and Show returns afterwards.
    void Show(frmVarList& dialog, std::function<void(frmVarList&)> act) {
        host.WhenShownModally("frmVarList", [&dialog, act](forms::Form&) { act(dialog); });
        dialog.Show(vbModal, nullptr);
    }
    std::vector<std::string> Items(const frmVarList& d) {
        std::vector<std::string> items;
        for (int i = 0; i < d.lstVarValues.ListCount(); ++i) items.push_back(d.lstVarValues.List(i));
        return items;
    }
};

TEST_F(frmVarListTest, AddRefusesDuplicatesInAnyCaseAndValuesThatWouldSplitTheList) {
    frmVarList dialog(g);
    // The grid is handed over before Load, because Load already needs the row to find the stored
    // list.
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.Load();
    // With no stored list there is nothing to save yet, so OK is off.
    EXPECT_FALSE(dialog.cmdOK.Enabled());
    Show(dialog, [&](frmVarList& d) {
        d.txtAddText.UserType("Haifa");
        ASSERT_TRUE(d.cmdAdd.Enabled());
        d.cmdAdd.UserClick();
        EXPECT_FALSE(d.cmdAdd.Enabled()); // the same text cannot go in twice in a row
        // Values are joined with "||", so a bar at either end is refused too: "a|" followed by "x"
        // would be stored as "a|||x" and split into "a" and "|x".
        for (const char* refused : {"HAIFA", "a||b", "a|", "|b"}) {
            d.txtAddText.SetText(refused);
            EXPECT_FALSE(d.cmdAdd.Enabled()) << refused;
        }
        // A single bar inside a value cannot be mistaken for the separator.
        d.txtAddText.SetText("a|b");
        EXPECT_TRUE(d.cmdAdd.Enabled());
        d.cmdAdd.UserClick();
        EXPECT_EQ(Items(d), (std::vector<std::string>{"Haifa", "a|b"}));
        d.cmdCancel.UserClick();
    });
    // Cancel leaves the registry without a list although two values were added.
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), "");
}

TEST_F(frmVarListTest, MoveAndRemoveKeepTheSelectionWhereThePersonExpectsIt) {
    // Written directly as piece 0, which is enough for a short list.
    ASSERT_TRUE(Put("0VarL2", "one||two||three"));
    frmVarList dialog(g);
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.Load();
    EXPECT_TRUE(dialog.cmdOK.Enabled());
    Show(dialog, [&](frmVarList& d) {
        d.lstVarValues.UserSelect(1);
        // Move 0 is up and 1 is down. The selection goes along with "two" to the top, where only
        // down remains possible.
        d.cmdMove(0).UserClick();
        EXPECT_EQ(Items(d), (std::vector<std::string>{"two", "one", "three"}));
        EXPECT_EQ(d.lstVarValues.ListIndex(), 0);
        EXPECT_FALSE(d.cmdMove(0).Enabled());
        EXPECT_TRUE(d.cmdMove(1).Enabled());
        // "three" is last; after its removal index 2 no longer exists, so the selection falls back
        // to 1.
        d.lstVarValues.UserSelect(2);
        d.cmdRemove.UserClick();
        EXPECT_EQ(d.lstVarValues.ListIndex(), 1); // the new last entry
        // Removing "two" from the top keeps index 0 selected, which is now "one", and a single
        // entry cannot move either way.
        d.lstVarValues.UserSelect(0);
        d.cmdRemove.UserClick();
        EXPECT_EQ(Items(d), std::vector<std::string>{"one"});
        EXPECT_EQ(d.lstVarValues.ListIndex(), 0);
        EXPECT_FALSE(d.cmdMove(0).Enabled());
        EXPECT_FALSE(d.cmdMove(1).Enabled());
        d.cmdCancel.UserClick();
    });
}

TEST_F(frmVarListTest, OKReplacesTheStoredListMarksTheCellAndUnhidesTheVariable) {
    // A long list stored earlier: its later pieces must not survive the shorter one.
    const std::string longList = std::string(250, 'x');
    SaveVarListValues(g, 2, kKey, longList);
    // The blanks around the flag must not keep the box from being ticked.
    ASSERT_TRUE(Put("VarL2chkUserAdd", " 1 "));
    // The hide picture sits in column 3 and can only be set on the current cell; column 2 is
    // restored so the dialog opens on the value cell.
    opener.MSFlexGrid1.SetCol(3);
    opener.MSFlexGrid1.SetCellPicture(opener.Image_checkBox.ListImages("check").Picture);
    opener.MSFlexGrid1.SetCol(2);
    frmVarList dialog(g);
    // The image list gives the dialog the "uncheck" picture it puts into the hide column on OK.
    dialog.setMSflex(opener.MSFlexGrid1, &opener.Image_checkBox);
    dialog.Load();
    EXPECT_EQ(dialog.chkUserAdd.Value(), 1);
    Show(dialog, [&](frmVarList& d) {
        // The 250 characters contain no separator, so they form one entry and one removal empties
        // the list.
        d.lstVarValues.UserSelect(0);
        d.cmdRemove.UserClick();
        d.txtAddText.UserType("Eilat");
        d.cmdAdd.UserClick();
        d.txtAddText.SetText("Acre");
        d.cmdAdd.UserClick();
        d.chkUserAdd.UserClick();
        d.cmdOK.UserClick();
    });
    // The new list fits in piece 0. Had the old piece 1 stayed, its 50 characters would follow
    // "Acre".
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), "Eilat||Acre");
    EXPECT_EQ(Read("VarL2chkUserAdd"), "0");
    EXPECT_EQ(opener.MSFlexGrid1.TextMatrix(2, 2), LoadResString(41096));
    EXPECT_EQ(opener.TxtInput.Text(), LoadResString(41096));
    // Changing the picture needs column 3, so the dialog has to put the column back.
    EXPECT_EQ(opener.MSFlexGrid1.Col(), 2);
    opener.MSFlexGrid1.SetCol(3);
    EXPECT_EQ(opener.MSFlexGrid1.CellPicture(), opener.Image_checkBox.ListImages("uncheck").Picture);
}

TEST_F(frmVarListTest, RowRecordModeWritesTheRowsRecordAndNoRegistry) {
    opener.MSFlexGrid1.SetCols(5);
    // One record per grid row, heading included, so that index 2 belongs to current row 2.
    g.PromptRowInfo.assign(4, PromptRowRecord{});
    g.PromptRowInfo[2].ValueList = "red||green";
    // Only "1" ticks the box; another number leaves it clear.
    g.PromptRowInfo[2].UserAdd = "7";
    frmVarList dialog(g);
    dialog.setMSflex(opener.MSFlexGrid1);
    // The mode is set before Load, which must take the list from the row's record.
    dialog.bPlaceDataInArray = true;
    dialog.Load();
    EXPECT_EQ(dialog.chkUserAdd.Value(), 0);
    Show(dialog, [](frmVarList& d) {
        d.lstVarValues.UserSelect(1);
        d.cmdMove(0).UserClick();
        d.chkUserAdd.UserClick();
        d.cmdOK.UserClick();
    });
    EXPECT_EQ(g.PromptRowInfo[2].ValueList, "green||red");
    EXPECT_EQ(g.PromptRowInfo[2].UserAdd, "1");
    // The registry list stays absent, as the row's record takes the result.
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), "");
    // The value column is 3 in the five-column grid, and the dialog leaves the current cell there.
    EXPECT_EQ(opener.MSFlexGrid1.Col(), 3);
}

} // namespace
} // namespace vykbv
