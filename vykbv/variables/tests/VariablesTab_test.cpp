// Tests of the variables tabs' grid work: a single report's grid filled and read back, the record
// save (no stale numbered values, rules and lists staying with their variables), the stack save,
// remembered values, global variable pairs and the stack grid's copy to all.
#include "vykbv/variables/VariablesTab.h"

#include <gtest/gtest.h>

#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"
#include "vykbv/variables/tests/VariableDialogFixture.h"

namespace vykbv {
namespace {

// Runs the grid and save functions against real registry values and a real grid, then checks both
// sides. Records go in through Record or Put, the function under test moves them between registry,
// grid and Globals, and Read, ReadAt or Picture fetch the outcome. The grid's current cell is
// shared state: picture calls act on it, so tests set row and column before them.
class VariablesTabTest : public testing::VariableDialogTest {
protected:
    // CellPicture works on the current cell, so this moves the grid's row and column and leaves
    // them there. A test that depends on the current row must set it again afterwards.
    std::string Picture(int row, int col) {
        forms::FlexGrid& grid = opener.MSFlexGrid1;
        grid.SetRow(row);
        grid.SetCol(col);
        return grid.CellPicture().Id;
    }
    // Writes one record in its stored form, name and value parted by two line feeds: 2, "&CITY",
    // "Haifa", true gives VarName2 "&CITY\n\nHaifa" and VarHide2 "1". VarHide is not written when
    // VarName fails.
    bool Record(const std::string& key, int n, const std::string& name, const std::string& value, bool hidden) {
        const std::string path = FavoriteKeyPath(g, key), num = std::to_string(n);
        return SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarName" + num, name + "\n\n" + value) &&
               SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarHide" + num, hidden ? "1" : "0");
    }
    // Takes the key as an argument because the stack test reads several members, while the
    // fixture's Read is tied to kKey.
    std::string ReadAt(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
};

TEST_F(VariablesTabTest, SingleReportGridFillsFromRecordsAndReadsBack) {
    // The prompted order is CITY, MY_DAY, NEW, while the records hold MY_DAY as 1 and CITY as 2.
    // Rows must therefore be matched to records by name, not by number.
    g.PromptedVariables = {{"&CITY", "", ""}, {"&MY_DAY", "", ""}, {"&NEW", "", ""}};
    ASSERT_TRUE(Record(kKey, 1, "&MY_DAY", kCalculatedDateMarker, false));
    ASSERT_TRUE(Record(kKey, 2, "&CITY", "Haifa", true));
    FillReportVariableGrid(g, opener.MSFlexGrid1, kKey, opener.Image_checkBox);
    forms::FlexGrid& grid = opener.MSFlexGrid1;
    // One heading row plus three variables.
    ASSERT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.TextMatrix(1, 1), "CITY");
    EXPECT_EQ(grid.TextMatrix(1, 2), "Haifa");
    EXPECT_EQ(Picture(1, 3), "check");
    // The shown name drops the "&" and turns the underscore into a blank.
    EXPECT_EQ(grid.TextMatrix(2, 1), "MY DAY");
    // The stored marker is shown as the resource text, not as the raw marker.
    EXPECT_EQ(grid.TextMatrix(2, 2), LoadResString(41064));
    EXPECT_EQ(Picture(2, 3), "uncheck");
    // &NEW has no record, so its row stays without a value and counts as not hidden.
    EXPECT_EQ(grid.TextMatrix(3, 2), "");
    EXPECT_EQ(Picture(3, 3), "uncheck");

    const auto rows = ReadReportVariableGrid(g, grid, opener.Image_checkBox);
    ASSERT_EQ(rows.size(), 3u);
    // Grid row 1 becomes rows[0], and the name comes back in its "&" form although the cell shows
    // "CITY".
    EXPECT_EQ(rows[0].Name, "&CITY");
    EXPECT_TRUE(rows[0].Hidden);
    // Reading back keeps the displayed text; the change to the stored marker belongs to the save.
    EXPECT_EQ(rows[1].Value, LoadResString(41064));
    EXPECT_FALSE(rows[1].Hidden);
    EXPECT_FALSE(rows[2].Hidden);
}

TEST_F(VariablesTabTest, SaveRemovesOldRecordsAndKeepsRulesAndListsWithTheirVariables) {
    // The query's variables were reordered and one was dropped since the last save.
    ASSERT_TRUE(Record(kKey, 1, "&A", kCalculatedDateMarker, false));
    ASSERT_TRUE(Put("VarX1", "rule of A"));
    ASSERT_TRUE(Record(kKey, 2, "&B", kListValueMarker, false));
    // 230 characters take two pieces, 0VarL2 with 200 and 1VarL2 with 30, so moving the list to
    // another number must carry both.
    SaveVarListValues(g, 2, kKey, std::string(230, 'b'));
    ASSERT_TRUE(Put("VarL2chkUserAdd", "1"));
    ASSERT_TRUE(Record(kKey, 3, "&GONE", "z", true));
    ASSERT_TRUE(Put("VarX3", "rule of GONE"));
    // The report-wide hide flag has to go once each variable has its own VarHide, otherwise it
    // would still hide variables saved as visible.
    ASSERT_TRUE(Put("HideVariables", "1"));
    // &B moves from number 2 to 1 and &A from 1 to 2, so each one's rule or list must be picked up
    // before the other overwrites its number.
    const std::vector<VariableGridRow> rows = {{"&B", LoadResString(41096), false}, {"&A", LoadResString(41064), true}};
    ASSERT_TRUE(SaveReportVariableRecords(g, kKey, rows));

    EXPECT_EQ(Read("VarName1"), "&B\n\n<List Value>");
    EXPECT_EQ(ReadVarListValues(g, kKey, 1), std::string(230, 'b'));
    EXPECT_EQ(Read("VarL1chkUserAdd"), "1");
    // Number 1 belonged to &A, whose rule must not stay behind for &B.
    EXPECT_EQ(Read("VarX1"), "");
    EXPECT_EQ(Read("VarName2"), "&A\n\n<Calculated Date>");
    EXPECT_EQ(Read("VarHide2"), "1");
    EXPECT_EQ(Read("VarX2"), "rule of A");
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), "");
    for (const char* gone : {"VarName3", "VarHide3", "VarX3", "1VarL2", "HideVariables"}) EXPECT_EQ(Read(gone), "") << gone;
    // The save also refreshes the remembered values, one row per saved variable in the same order.
    ASSERT_EQ(g.StoredVariables.size(), 2u);
    EXPECT_EQ(g.StoredVariables[0][0], "&B");

    // The date dialog just stored a rule under row 2 while another variable's record stood there:
    // the row showing the marker keeps the rule it was given.
    ASSERT_TRUE(Put("VarX2", "rule of C"));
    // Row 2 is now &C while the stored record 2 is still &A, so looking up a rule by the old name
    // would find none for &C.
    ASSERT_TRUE(SaveReportVariableRecords(g, kKey, {{"&B", "plain", false}, {"&C", LoadResString(41064), false}}));
    EXPECT_EQ(Read("VarX2"), "rule of C");
    // A row that no longer shows the list keeps its list for the next time the dialog opens.
    EXPECT_EQ(ReadVarListValues(g, kKey, 1), std::string(230, 'b'));
    EXPECT_EQ(Read("VarName1"), "&B\n\nplain");
}

TEST_F(VariablesTabTest, RememberedValueOfANameIsUpdatedNotAppended) {
    g.StoredVariables = {{"&X", "old"}, {"&Y", "y"}};
    // &X is changed in its place and keeps its position; &Z is unknown and goes to the end.
    AddStoredVariable(g, "&X", "new");
    AddStoredVariable(g, "&Z", "z");
    EXPECT_EQ(g.StoredVariables, (std::vector<StoredVariableRow>{{"&X", "new"}, {"&Y", "y"}, {"&Z", "z"}}));
    EXPECT_TRUE(g.bStoredVariablesLoaded);
}

TEST_F(VariablesTabTest, GlobalPairsAreStoredWithoutGapsAndLeftoversRemoved) {
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(Put("gV" + std::to_string(k), "old\n\nvalue"));
    forms::FlexGrid& grid = opener.MSFlexGrid1;
    grid.SetRows(5);
    grid.SetTextMatrix(1, 1, "A");
    grid.SetTextMatrix(1, 2, "1");
    // A value without a name is still returned by the grid reader; the save leaves it out.
    grid.SetTextMatrix(2, 2, "no name");
    grid.SetTextMatrix(3, 1, "B");
    grid.SetTextMatrix(4, 1, "placeholder");
    // A row of height 0 is not read, which is why four filled rows give three entries.
    grid.SetRowHeight(4, 0);
    const auto rows = ReadGlobalVariableGrid(grid);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(SaveGlobalVariablePairs(g, kKey, rows));
    EXPECT_EQ(Read("gV1"), "A\n\n1");
    // B stood in row 3 but becomes pair 2, as the unnamed row takes no number. Its empty value
    // still leaves the two line feeds.
    EXPECT_EQ(Read("gV2"), "B\n\n");
    EXPECT_EQ(Read("gV3"), "");
    EXPECT_EQ(Read("gV4"), "");
}

TEST_F(VariablesTabTest, StackSaveRenumbersEachMemberAndTakesItsRowsRuleOrList) {
    forms::FlexGrid& grid = opener.MSFlexGrid1;
    grid.SetCols(5);
    grid.SetRows(4);
    // Index 0 stands for the heading row, so entry r describes grid row r here and in the records
    // below.
    g.PromptedVariables = {{}, {"&D", "", ""}, {"&L", "", ""}, {"&D", "", ""}};
    std::vector<PromptRowRecord> rows(4);
    rows[1] = {"rule", "", "", "*??M1", 0, "", "&D"};
    rows[2] = {"", "p||q", "1", "*??M1", 0, "", "&L"};
    rows[3] = {"rule 2", "", "", "*??M2", 0, "", "&D"};
    // The stack grid has its value in column 3 and its hide picture in column 4, one further right
    // than a single report's grid.
    grid.SetTextMatrix(1, 3, LoadResString(41064));
    grid.SetTextMatrix(2, 3, LoadResString(41096));
    grid.SetTextMatrix(3, 3, "typed");
    for (int r = 1; r <= 3; ++r) {
        grid.SetRow(r);
        grid.SetCol(4);
        grid.SetCellPicture(opener.Image_checkBox.ListImages(r == 3 ? "check" : "uncheck").Picture);
    }
    ASSERT_TRUE(Record("*??M2", 2, "&OLD", "x", false)); // beyond the new numbering: removed
    ASSERT_TRUE(Record("*??M2", 1, "&OLD0", "x", false));
    ASSERT_TRUE(SaveStackVariableRecords(g, "*??S", grid, rows, opener.Image_checkBox));
    EXPECT_EQ(ReadAt("*??M1", "VarName1"), "&D\n\n<Calculated Date>");
    EXPECT_EQ(ReadAt("*??M1", "VarX1"), "rule");
    EXPECT_EQ(ReadAt("*??M1", "VarName2"), "&L\n\n<List Value>");
    EXPECT_EQ(ReadVarListValues(g, "*??M1", 2), "p||q");
    EXPECT_EQ(ReadAt("*??M1", "VarL2chkUserAdd"), "1");
    EXPECT_EQ(ReadAt("*??M2", "VarName1"), "&D\n\ntyped");
    EXPECT_EQ(ReadAt("*??M2", "VarHide1"), "1");
    EXPECT_EQ(ReadAt("*??M2", "VarX1"), ""); // a typed value drops the rule
    EXPECT_EQ(ReadAt("*??M2", "VarName2"), "");
}

TEST_F(VariablesTabTest, CopyToAllGivesTheValueAndItsRuleToTheSameNamedRows) {
    forms::FlexGrid& grid = opener.MSFlexGrid1;
    grid.SetCols(5);
    grid.SetRows(4);
    // Names stand in column 2: rows 1 and 3 are both "DAY", row 2 differs.
    for (int r = 1; r <= 3; ++r) grid.SetTextMatrix(r, 2, r == 2 ? "OTHER" : "DAY");
    g.PromptRowInfo.assign(4, PromptRowRecord{});
    g.PromptRowInfo[1].Rule = "7||-||0||0||1||2||0||0||0";
    grid.SetRow(1);
    grid.SetCol(4);
    grid.SetCellPicture(opener.Image_checkBox.ListImages("check").Picture);
    // The picture needed column 4; the current cell goes back to the value column of row 1, the
    // row to copy from.
    grid.SetCol(3);
    EXPECT_TRUE(CurrentRowHasTwin(grid));
    CopyValueToSameNamedRows(g, grid, LoadResString(41064), opener.Image_checkBox);
    EXPECT_EQ(grid.TextMatrix(3, 3), LoadResString(41064));
    EXPECT_EQ(g.PromptRowInfo[3].Rule, g.PromptRowInfo[1].Rule);
    // The hide mark travels with the value and the rule.
    EXPECT_EQ(Picture(3, 4), "check");
    EXPECT_EQ(grid.TextMatrix(2, 3), "");
    EXPECT_EQ(g.PromptRowInfo[2].Rule, "");
    // Picture left the grid on row 3, so the row is set again. "OTHER" occurs once and has no
    // twin.
    grid.SetRow(2);
    EXPECT_FALSE(CurrentRowHasTwin(grid));
    ClearVariableValues(grid);
    EXPECT_EQ(grid.TextMatrix(1, 3), "");
    EXPECT_EQ(grid.TextMatrix(3, 3), "");
    // Clearing empties the value column only; the hide marks stay.
    EXPECT_EQ(Picture(3, 4), "check");
}

} // namespace
} // namespace vykbv
