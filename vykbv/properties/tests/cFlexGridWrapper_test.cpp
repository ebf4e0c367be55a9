// Tests of the in-cell grid editor: starting, committing and cancelling an edit, the row keys, the
// global-variable rules (name and value lengths, unique names) and the Variables grid's columns.
#include "vykbv/properties/cFlexGridWrapper.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/Globals.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The parts of the properties dialog the editor reads by name, with one grid and its editor.
class GridForm : public forms::Form {
public:
    GridForm() : forms::Form("frmTabProp") {
        Tabstrip1.SetTabs(10);
        // The check cells hold pictures, not text, so the tests tell checked from unchecked by
        // comparing a cell with these two keyed images.
        Image_checkBox.Add(-1, "check");
        Image_checkBox.Add(-1, "uncheck");
        // The grid stands away from the form's corner so that the editor's position check means
        // something: a grid at 0, 0 would hide an editor placed by CellLeft and CellTop alone,
        // without the grid's own offset.
        Grid.Move(300, 600, 6000, 3000);
    }
    forms::TabbedDialog Tabstrip1{*this, "Tabstrip1"};
    forms::ImageList Image_checkBox{*this, "Image_checkBox"};
    forms::FlexGrid Grid{*this, "Grid"};
    forms::TextBox Editor{*this, "Editor"};
    forms::CommandButton Other{*this, "Other"};
};

class cFlexGridWrapperTest : public vyktest::MachineFolderTest {
protected:
    cFlexGridWrapperTest() {
        g.AppTitle = "VykBv";
        // The constructor body runs after the member initializers, so the wrapper is already
        // attached to the grid and the editor when the form is shown.
        form.Show();
    }
    // The form is unloaded before the members are destroyed, while the wrapper, the runtime and
    // the host still exist.
    ~cFlexGridWrapperTest() override { form.Unload(); }

    // The Global variables grid: name and value of three variables.
    void GlobalGrid() {
        form.Tabstrip1.SetTab(8);
        forms::FlexGrid& grid = form.Grid;
        grid.SetCols(3);
        grid.SetRows(4);
        // Row 0 is the heading, so the empty first entry makes the index equal the grid row: row 2
        // is "DAY" with the value "v2".
        const char* names[] = {"", "CITY", "DAY", "YEAR"};
        for (int r = 1; r < 4; ++r) {
            grid.SetTextMatrix(r, 1, names[r]);
            grid.SetTextMatrix(r, 2, std::string("v") + std::to_string(r));
        }
    }
    // The Variables grid of a report (4 columns) or a stack (5), each check cell unchecked.
    void VariablesGrid(int cols) {
        form.Tabstrip1.SetTab(4);
        forms::FlexGrid& grid = form.Grid;
        grid.SetCols(cols);
        grid.SetRows(3);
        for (int r = 1; r < 3; ++r) {
            // The check cell sits in the last column and the texts stop before it: with 4 columns
            // the texts go to 1 and 2 and the picture to 3, with 5 columns to 1 to 3 and 4.
            // SetCellPicture acts on the current cell, so the row and column are set first.
            for (int c = 1; c < cols - 1; ++c) grid.SetTextMatrix(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
            grid.SetRow(r);
            grid.SetCol(cols - 1);
            grid.SetCellPicture(Pic("uncheck"));
        }
        // Filling the pictures moved the current cell, so it is put back on the first data cell
        // and the tests start from a known place.
        grid.SetRow(1);
        grid.SetCol(1);
    }
    forms::Picture Pic(const char* key) const { return form.Image_checkBox.ListImages(key).Picture; }
    // Reading a picture moves the current cell to the one asked for and leaves it there. The check
    // column test relies on this: its key presses go to the cell PictureAt looked at last.
    forms::Picture PictureAt(int row, int col) {
        form.Grid.SetRow(row);
        form.Grid.SetCol(col);
        return form.Grid.CellPicture();
    }
    bool Editing() const { return form.Editor.Visible(); }

    // The order of these members matters: the runtime needs the host, the form is built under the
    // runtime, and the wrapper holds on to the grid and editor of the form. They are destroyed in
    // reverse, so the wrapper goes before the controls it works on.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    GridForm form;
    // The last argument turns on the rules of the dialog's tabs; OutsideTheDialogEveryColumnEdits
    // builds the wrapper again with false.
    std::unique_ptr<cFlexGridWrapper> wrapper = std::make_unique<cFlexGridWrapper>(g, form.Grid, form.Editor, true);
};

TEST_F(cFlexGridWrapperTest, ClickEditsTheCellTextAndATypedLetterStartsAfresh) {
    GlobalGrid();
    form.Grid.UserClickCell(2, 2);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(form.Editor.Text(), "v2");
    EXPECT_EQ(form.Editor.SelStart(), 2); // the caret at the end
    EXPECT_EQ(form.ActiveControl(), &form.Editor);
    EXPECT_EQ(form.Editor.Left(), form.Grid.Left() + form.Grid.CellLeft());
    EXPECT_EQ(form.Editor.Top(), form.Grid.Top() + form.Grid.CellTop());
    EXPECT_EQ(form.Editor.Width(), form.Grid.CellWidth());
    form.Editor.UserKey(vbKeyEscape);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(form.Grid.TextMatrix(2, 2), "v2");

    // Escape left the current cell at row 2, column 2, so a letter typed on the grid opens that
    // same cell. The letter replaces the old text instead of following it, which is why the result
    // is "qrs" and not "v2qrs".
    form.Grid.SetFocus();
    form.Grid.UserKeyPress('q');
    ASSERT_TRUE(Editing());
    EXPECT_EQ(form.Editor.Text(), "q");
    EXPECT_EQ(form.Editor.SelStart(), 1);
    form.Editor.UserType("rs");
    form.Editor.UserKey(vbKeyReturn);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(form.Grid.TextMatrix(2, 2), "qrs");
    EXPECT_EQ(form.ActiveControl(), &form.Grid);
}

TEST_F(cFlexGridWrapperTest, GlobalNamesStopAt17CharactersAndValuesAt55) {
    GlobalGrid();
    // Sixty characters are more than either limit, so both columns must cut the text. The old text
    // is cleared before typing, otherwise "YEAR" would use up four of the 17 places.
    const std::string longText(60, 'x');
    form.Grid.UserClickCell(3, 1);
    form.Editor.SetText("");
    form.Editor.UserType(longText);
    EXPECT_EQ(form.Editor.Text(), std::string(17, 'x'));
    form.Grid.UserClickCell(3, 2);
    EXPECT_EQ(form.Grid.TextMatrix(3, 1), std::string(17, 'x'));
    form.Editor.SetText("");
    form.Editor.UserType(longText);
    EXPECT_EQ(form.Editor.Text(), std::string(55, 'x'));
}

TEST_F(cFlexGridWrapperTest, VariablesGridValuesAreNotLimited) {
    GlobalGrid(); // a limit the editor had on the other tab does not stay
    form.Grid.UserClickCell(1, 1);
    form.Editor.UserKey(vbKeyEscape);
    // The editor last worked under the limit of 17 for a global name. The 4 characters of "r1c2"
    // and 80 typed ones make 84, far beyond it, so a limit left behind would show here.
    VariablesGrid(4);
    form.Grid.UserClickCell(1, 2);
    form.Editor.UserType(std::string(80, 'y'));
    EXPECT_EQ(form.Editor.Text(), "r1c2" + std::string(80, 'y'));
}

TEST_F(cFlexGridWrapperTest, DuplicateGlobalNameIsRefusedInAnyLetterCase) {
    GlobalGrid();
    // Each way of ending the edit: clicking elsewhere, Enter, Down, Tab to another control.
    const std::vector<std::function<void()>> endings = {
        [&] { form.Grid.UserClickCell(1, 2); },
        [&] { form.Editor.UserKey(vbKeyReturn); },
        [&] { form.Editor.UserKey(vbKeyDown); },
        [&] { form.Editor.UserKey(vbKeyTab); },
    };
    for (std::size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(i);
        // The record is cleared for each ending, so the count of one message below belongs to this
        // ending alone. The answer is queued before the edit ends, because the message appears
        // while the ending is still running.
        host.ClearRecord();
        host.AnswerMessageBox(vbOK);
        form.Grid.UserClickCell(3, 1);
        form.Editor.SetText("");
        form.Editor.UserType("city");
        endings[i]();
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(41105));
        EXPECT_EQ(host.MessageBoxes()[0].Buttons & vbCritical, vbCritical);
        // "city" clashes with "CITY" in row 1, so row 3 keeps its stored name. The reopened editor
        // shows that name too, not the refused text.
        EXPECT_EQ(form.Grid.TextMatrix(3, 1), "YEAR");
        // The name cell of the edited row is open again, with its old name.
        EXPECT_TRUE(Editing());
        EXPECT_EQ(form.ActiveControl(), &form.Editor);
        EXPECT_EQ(form.Grid.Row(), 3);
        EXPECT_EQ(form.Grid.Col(), 1);
        EXPECT_EQ(form.Editor.Text(), "YEAR");
        // The refusal leaves the editor open; Escape closes it so that the next ending starts from
        // "YEAR" again.
        form.Editor.UserKey(vbKeyEscape);
    }
}

TEST_F(cFlexGridWrapperTest, OwnNameAndNewNamesAreAccepted) {
    GlobalGrid();
    form.Grid.UserClickCell(2, 1);
    // "day" equals the row's own old name "DAY" when case is ignored. The check for duplicates has
    // to leave out the edited row, or changing only the case of a name would be refused.
    form.Editor.SetText("day");
    form.Editor.UserKey(vbKeyReturn);
    EXPECT_EQ(form.Grid.TextMatrix(2, 1), "day");
    form.Grid.UserClickCell(2, 1);
    form.Editor.SetText("MONTH");
    form.Editor.UserKey(vbKeyReturn);
    EXPECT_EQ(form.Grid.TextMatrix(2, 1), "MONTH");
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(cFlexGridWrapperTest, ScrollingOrClickingAnotherCellCommits) {
    GlobalGrid();
    // With four rows there is no row 5 to scroll to, so the grid is made longer first.
    form.Grid.SetRows(30);
    form.Grid.UserClickCell(1, 2);
    form.Editor.SetText("scrolled");
    form.Grid.SetTopRow(5);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(form.Grid.TextMatrix(1, 2), "scrolled");

    // The top row goes back to 1 so that rows 2 and 3 are in view for the clicks.
    form.Grid.SetTopRow(1);
    form.Grid.UserClickCell(2, 2);
    form.Editor.SetText("clicked");
    form.Grid.UserClickCell(3, 2);
    EXPECT_EQ(form.Grid.TextMatrix(2, 2), "clicked");
    EXPECT_TRUE(Editing()); // now over the clicked cell
    EXPECT_EQ(form.Editor.Text(), "v3");
}

TEST_F(cFlexGridWrapperTest, ArrowKeysMoveWithinTheDataRowsAndCommit) {
    GlobalGrid();
    struct Case {
        int startRow;
        int key;
        int endRow;
    };
    // The first two cases move freely from the middle row; the last two press against the edges,
    // where row 3 stays 3 and row 1 stays 1, so the heading in row 0 never becomes current. The
    // edit is committed in either case.
    for (const Case c : {Case{2, vbKeyDown, 3}, Case{2, vbKeyUp, 1}, Case{3, vbKeyDown, 3}, Case{1, vbKeyUp, 1}}) {
        SCOPED_TRACE(c.startRow * 100 + c.key);
        form.Grid.UserClickCell(c.startRow, 2);
        form.Editor.SetText("k" + std::to_string(c.key));
        form.Editor.UserKey(c.key);
        EXPECT_FALSE(Editing());
        EXPECT_EQ(form.Grid.TextMatrix(c.startRow, 2), "k" + std::to_string(c.key));
        EXPECT_EQ(form.Grid.Row(), c.endRow);
        EXPECT_EQ(form.ActiveControl(), &form.Grid);
    }
}

TEST_F(cFlexGridWrapperTest, VariablesGridEditsOnlyItsValueColumns) {
    struct Case {
        int cols;
        int col;
        bool edits;
    };
    // The value column is the one before the check column: 2 of 4 columns, 3 of 5. The columns
    // before it name the variable and do not open the editor.
    for (const Case c : {Case{4, 1, false}, Case{4, 2, true}, Case{5, 1, false}, Case{5, 2, false}, Case{5, 3, true}}) {
        SCOPED_TRACE(c.cols * 10 + c.col);
        VariablesGrid(c.cols);
        form.Grid.UserClickCell(1, c.col);
        EXPECT_EQ(Editing(), c.edits);
        // An editor left open would make the next case's Editing() true whatever its click did.
        if (Editing()) form.Editor.UserKey(vbKeyEscape);
    }
}

TEST_F(cFlexGridWrapperTest, CheckColumnTogglesOnBlankOnlyAndNeverChecksAListValue) {
    VariablesGrid(4);
    form.Grid.UserClickCell(1, 3);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(PictureAt(1, 3), Pic("check"));
    form.Grid.SetFocus();
    // Only the blank toggles by key: the click has checked the cell, the letter leaves it checked
    // and the blank clears it again.
    form.Grid.UserKeyPress('a');
    EXPECT_EQ(PictureAt(1, 3), Pic("check"));
    form.Grid.UserKeyPress(vbKeySpace);
    EXPECT_EQ(PictureAt(1, 3), Pic("uncheck"));

    form.Grid.SetTextMatrix(2, 3, LoadResString(41096));
    form.Grid.UserClickCell(2, 3);
    EXPECT_EQ(PictureAt(2, 3), Pic("uncheck"));
}

TEST_F(cFlexGridWrapperTest, OutsideTheDialogEveryColumnEdits) {
    // The new wrapper is built on the same grid and editor before the assignment destroys the old
    // one. Column 1 of tab 4 is then a fair test, since the wrapper with the dialog's rules
    // refuses it.
    wrapper = std::make_unique<cFlexGridWrapper>(g, form.Grid, form.Editor, false);
    VariablesGrid(4);
    form.Grid.UserClickCell(1, 1);
    EXPECT_TRUE(Editing());
    form.Editor.UserType(std::string(30, 'z')); // no length rule either
    EXPECT_EQ(form.Editor.Text(), "r1c1" + std::string(30, 'z'));
}

// The dialog edits both of its grids through its own editors, each by its tab's rules.
TEST(cFlexGridWrapperInDialog, BothGridsOfThePropertiesDialogEdit) {
    vyktest::FreshMachineFolder machine;
    forms::ScriptedHost host(false);
    forms::ScopedRuntime runtime{host};
    Globals g;
    g.AppEXEName = "VykBv";
    SetBrandSettings(g);
    frmTabProp dialog{g};
    dialog.Show();
    ASSERT_TRUE(dialog.FlexGrid1Editor && dialog.FlexGrid2Editor);

    // Tab 8 pairs MSFlexGrid2 with Textx1 and tab 4 pairs MSFlexGrid1 with TxtInput. The tab is
    // selected before the grid is clicked, because the rules depend on it.
    dialog.Tabstrip1.SetTab(8);
    dialog.MSFlexGrid2.SetCols(3);
    dialog.MSFlexGrid2.SetRows(3);
    dialog.MSFlexGrid2.SetTextMatrix(1, 1, "REGION");
    dialog.MSFlexGrid2.UserClickCell(2, 1);
    ASSERT_TRUE(dialog.Textx1.Visible());
    EXPECT_EQ(dialog.Textx1.MaxLength(), 17);
    dialog.Textx1.UserType("YEAR");
    dialog.Textx1.UserKey(vbKeyReturn);
    EXPECT_EQ(dialog.MSFlexGrid2.TextMatrix(2, 1), "YEAR");

    dialog.Tabstrip1.SetTab(4);
    dialog.MSFlexGrid1.SetCols(4);
    dialog.MSFlexGrid1.SetRows(2);
    dialog.MSFlexGrid1.SetTextMatrix(1, 1, "CITY");
    dialog.MSFlexGrid1.UserClickCell(1, 1); // the name column of a report's grid is not edited
    EXPECT_FALSE(dialog.TxtInput.Visible());
    dialog.MSFlexGrid1.UserClickCell(1, 3);
    // CellPicture reads the current cell, so the row and column are set before the comparison.
    dialog.MSFlexGrid1.SetRow(1);
    dialog.MSFlexGrid1.SetCol(3);
    EXPECT_EQ(dialog.MSFlexGrid1.CellPicture(), dialog.Image_checkBox.ListImages("check").Picture);
    dialog.MSFlexGrid1.UserClickCell(1, 2);
    ASSERT_TRUE(dialog.TxtInput.Visible());
    dialog.TxtInput.UserType("Haifa");
    dialog.TxtInput.UserKey(vbKeyReturn);
    EXPECT_EQ(dialog.MSFlexGrid1.TextMatrix(1, 2), "Haifa");
    dialog.Unload();
}

} // namespace
} // namespace vykbv
