// The list view and the flex grid: items and sub-items, sorting, selection, hit testing, the
// extended style message; grid cells, sizes, hidden rows, geometry under scrolling.
#include <string>
#include <vector>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/ListView.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/forms/winproc.h"

namespace {

using formstest::ErrorNumberOf;

// Drives the list view, the flex grid and several smaller controls against one form, without a
// real person at the screen. GridForm owns the controls, and both fixtures hold a GridForm as a
// member, so a test starts with new controls and leaves no state to the next. Plain setters stand
// for program code and the User... calls for a person's input; several tests rest on that
// difference, since it decides which events are raised. Refused calls are checked by error number
// through ErrorNumberOf, often followed by a check that the control kept its state. FlexGridTest
// also hosts the progress bar, scroll bar and tab tests, because those controls sit on the same
// form.
class GridForm : public forms::Form {
public:
    GridForm() : Form("frmGrid") {}
    forms::ListView lvJobs{*this, "lvJobs"};
    forms::FlexGrid MSFlexGrid1{*this, "MSFlexGrid1"};
    forms::ImageList Image_checkBox{*this, "Image_checkBox"};
    forms::ProgressBar ProgressBar1{*this, "ProgressBar1"};
    forms::TabbedDialog Tabstrip1{*this, "Tabstrip1"};
    forms::VScrollBar VScroll1{*this, "VScroll1"};
    forms::StatusBar StatusBar1{*this, "StatusBar1"};
};

class ListViewTest : public formstest::FormsTest {
protected:
    GridForm f;
    // Leaves the rows in the order beta, Alpha, gamma, which is sorted by neither column 1 nor
    // column 2, so a sort has something to move. Tests that don't sort rely on this order: item 1
    // is beta and item 3 is gamma.
    void Fill() {
        auto& lv = f.lvJobs;
        lv.SetView(lvwReport);
        lv.ColumnHeaders().Add(-1, "", "Report", 2000);
        lv.ColumnHeaders().Add(-1, "", "When", 1500);
        lv.ColumnHeaders().Add(-1, "", "Where", 1000);
        // The dates are written year first, so comparing them as text gives the same order as
        // comparing them as dates.
        const char* rows[][3] = {{"beta", "2026-01-02", "x"}, {"Alpha", "2026-03-01", "y"}, {"gamma", "2025-12-31", "z"}};
        for (auto& r : rows) {
            forms::ListItem& item = lv.ListItems().Add(-1, std::string("k") + r[0], r[0]);
            // Sub-item 1 belongs to the second column: the first column shows the item's own text,
            // so three columns leave room for sub-items 1 and 2.
            item.SetSubItems(1, r[1]);
            item.SetSubItems(2, r[2]);
        }
    }
    // Reads the items by position, counting from 1, so the result shows the order the collection
    // has now and not the order of adding.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (int i = 1; i <= f.lvJobs.ListItems().Count(); ++i) out.push_back(f.lvJobs.ListItems()(i).Text());
        return out;
    }
};

TEST_F(ListViewTest, SortsByTheChosenColumnEitherWay) {
    Fill();
    // Sort key 0 is the item's own text; key n from 1 up is sub-item n.
    f.lvJobs.SetSortKey(0);
    f.lvJobs.SetSorted(true);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // Sorting is already on, so a new key alone must reorder the rows. By date, gamma (2025-12-31)
    // comes first and Alpha (2026-03-01) last.
    f.lvJobs.SetSortKey(1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    f.lvJobs.SetSortOrder(lvwDescending);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(f.lvJobs.ListItems()("kgamma").Index(), 3);
    // The item is added before it has a date, so the list must place it again when the sub-item is
    // set. Descending, 2026-02-01 falls between Alpha's 2026-03-01 and beta's 2026-01-02.
    f.lvJobs.ListItems().Add(-1, "kdelta", "delta").SetSubItems(1, "2026-02-01");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha", "delta", "beta", "gamma"}));
}

TEST_F(ListViewTest, ErrorsForKeysIndexesAndSubItems) {
    Fill();
    auto& items = f.lvJobs.ListItems();
    // A key already in use gives 35602, an unknown key 35601 and an index outside 1 to Count
    // 35600. The column headers give the same number for a bad index.
    EXPECT_EQ(ErrorNumberOf([&] { items.Add(-1, "kbeta", "again"); }), 35602);
    EXPECT_EQ(ErrorNumberOf([&] { items("nope"); }), 35601);
    EXPECT_EQ(ErrorNumberOf([&] { items(4); }), 35600);
    // With three columns the highest sub-item is 2, so 3 is an invalid property value, error 380.
    EXPECT_EQ(ErrorNumberOf([&] { items(1).SetSubItems(3, "past the columns"); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { f.lvJobs.ColumnHeaders()(9); }), 35600);
    // The refused add must leave no half-made item behind.
    EXPECT_EQ(items.Count(), 3);
}

TEST_F(ListViewTest, SelectionClicksAndHitTest) {
    Fill();
    f.Show();
    std::vector<std::string> seen;
    f.lvJobs.OnItemClick = [&](forms::ListItem& item) { seen.push_back("ItemClick " + item.Text()); };
    f.lvJobs.OnColumnClick = [&](forms::ColumnHeader& h) { seen.push_back("ColumnClick " + std::to_string(h.Index())); };
    f.lvJobs.ListItems()(2).SetSelected(true); // from code: no event
    // Compares addresses: the selection is the very object the collection hands out, not a copy of
    // it.
    EXPECT_EQ(f.lvJobs.SelectedItem(), &f.lvJobs.ListItems()(2));
    f.lvJobs.SetMultiSelect(true);
    // With Ctrl held the click adds gamma to the selection and leaves item 2 selected.
    f.lvJobs.UserClickItem(f.lvJobs.ListItems()(3), vbLeftButton, vbCtrlMask);
    EXPECT_TRUE(f.lvJobs.ListItems()(2).Selected());
    EXPECT_TRUE(f.lvJobs.ListItems()(3).Selected());
    // Without Ctrl the click replaces the whole selection, even though multiple selection is on.
    f.lvJobs.UserClickItem(f.lvJobs.ListItems()(1));
    EXPECT_FALSE(f.lvJobs.ListItems()(2).Selected());
    f.lvJobs.UserClickColumn(f.lvJobs.ColumnHeaders()(2));
    // The list starts with the person's first click, because selecting item 2 from code added
    // nothing. Column indexes count from 1, like items.
    EXPECT_EQ(seen, (std::vector<std::string>{"ItemClick gamma", "ItemClick beta", "ColumnClick 2"}));
    double row = f.lvJobs.RowHeight();
    EXPECT_EQ(f.lvJobs.HitTest(0, row * 0.5), nullptr); // the header row
    // The header takes the first row's height, so item n covers n to n + 1 row heights: 2.5 lies
    // in item 2.
    EXPECT_EQ(f.lvJobs.HitTest(0, row * 2.5), &f.lvJobs.ListItems()(2));
    // Item 1 is the selected one. Its removal leaves no selection; the item that moves up into its
    // place does not inherit it.
    f.lvJobs.ListItems().Remove(1);
    EXPECT_EQ(f.lvJobs.SelectedItem(), nullptr);
}

TEST_F(ListViewTest, CheckBoxesRaiseItemCheckOnlyForThePersonsChange) {
    Fill();
    f.Show();
    std::vector<std::string> checked;
    f.lvJobs.OnItemCheck = [&](forms::ListItem& item) { checked.push_back(item.Text()); };
    f.lvJobs.UserCheckItem(f.lvJobs.ListItems()(1), true); // no check boxes yet
    f.lvJobs.SetCheckboxes(true);
    f.lvJobs.ListItems()(2).SetChecked(true); // from code: no event
    f.lvJobs.UserCheckItem(f.lvJobs.ListItems()(1), true);
    f.lvJobs.UserCheckItem(f.lvJobs.ListItems()(1), true); // already checked
    // The calls for item 1 yield a single event between them, and the check made from code on item
    // 2 yields none.
    EXPECT_EQ(checked, (std::vector<std::string>{"beta"}));
    EXPECT_TRUE(f.lvJobs.ListItems()(2).Checked());
    // Without the second argument the whole text must match, ignoring case. Passing true accepts a
    // beginning, so "gam" finds gamma only in that form.
    EXPECT_NE(f.lvJobs.ListItems().FindItem("ALPHA"), nullptr);
    EXPECT_EQ(f.lvJobs.ListItems().FindItem("gam", true)->Text(), "gamma");
    EXPECT_EQ(f.lvJobs.ListItems().FindItem("gam"), nullptr);
}

TEST_F(ListViewTest, FullRowSelectThroughTheExtendedStyleMessage) {
    f.Show();
    HWND h = f.lvJobs.hWnd();
    // The first parameter is a mask of the styles to change and the second holds their new values.
    // With every value bit set, only the full-row bit named in the mask may be switched on.
    SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, static_cast<LPARAM>(0xFFFFFFFF));
    EXPECT_TRUE(f.lvJobs.FullRowSelect());
    // Reading back exactly this one style shows that the bits outside the mask were ignored.
    EXPECT_EQ(SendMessageA(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), static_cast<LRESULT>(LVS_EX_FULLROWSELECT));
    f.lvJobs.ColumnHeaders().Add(-1, "", "A", 700);
    f.lvJobs.ColumnHeaders()(1).SetWidth(1234);
    EXPECT_EQ(f.lvJobs.ColumnHeaders()(1).Width(), 1234);
}

class FlexGridTest : public formstest::FormsTest {
protected:
    GridForm f;
    // Bound to a control inside f, so f has to be declared before it.
    forms::FlexGrid& g = f.MSFlexGrid1;
};

TEST_F(FlexGridTest, FormatStringSetsColumnsCaptionsAndAlignment) {
    // Bars separate the columns. The leading bar makes an empty column 0, which gives four in all;
    // <, ^ and > set left, centre and right alignment and are dropped from the caption, while the
    // trailing blank in "Name " is kept.
    g.SetFormatString("|<Name |^Value |>Hide");
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(g.TextMatrix(0, 1), "Name ");
    EXPECT_EQ(g.TextMatrix(0, 3), "Hide");
    EXPECT_EQ(g.ColAlignment(1), flexAlignLeftCenter);
    EXPECT_EQ(g.ColAlignment(2), flexAlignCenterCenter);
    EXPECT_EQ(g.ColAlignment(3), flexAlignRightCenter);
}

TEST_F(FlexGridTest, CellGeometryHonoursHiddenRowsAndScrolling) {
    g.SetRows(10);
    g.SetCols(3);
    g.SetColWidth(0, 300);
    g.SetColWidth(1, 2000);
    g.SetRowHeight(2, 0); // hidden
    g.SetRow(3);
    g.SetCol(2);
    double row = forms::FlexGrid::DefaultRowHeight;
    // Column 2 starts after the two columns before it: 300 + 2000.
    EXPECT_DOUBLE_EQ(g.CellLeft(), 2300);
    EXPECT_DOUBLE_EQ(g.CellTop(), 2 * row); // rows 0 and 1 shown, row 2 takes no room
    EXPECT_DOUBLE_EQ(g.CellWidth(), forms::FlexGrid::DefaultColWidth);
    EXPECT_FALSE(g.RowIsVisible(2));
    int scrolls = 0;
    g.OnScroll = [&] { ++scrolls; };
    // Scrolling counts in rows, not in distance: row 3 becomes the first row below the fixed one.
    g.SetTopRow(3);
    EXPECT_DOUBLE_EQ(g.CellTop(), row); // right under the fixed row
    EXPECT_DOUBLE_EQ(g.RowPos(1), 0); // scrolled away: behind the fixed row
    // Setting the top row it already has is no scroll, so the counter stays at 1.
    g.SetTopRow(3);
    EXPECT_EQ(scrolls, 1);
    // Ten rows less the hidden one need nine row heights, and only five fit.
    g.SetHeight(5 * row);
    EXPECT_TRUE(g.VerticalScrollBarShown());
    // Of three rows, row 2 is still hidden, so two row heights are enough and the bar goes away.
    g.SetRows(3);
    EXPECT_FALSE(g.VerticalScrollBarShown());
}

TEST_F(FlexGridTest, RightToLeftColumnsAreMeasuredFromTheRightEdge) {
    g.SetCols(3);
    // The width is fixed because right-to-left positions are counted back from it. The columns add
    // up to 3800, so all of them fit.
    g.SetWidth(6000);
    g.SetColWidth(0, 300);
    g.SetColWidth(1, 2000);
    g.SetColWidth(2, 1500);
    g.SetRow(1);
    g.SetCol(2);
    // Left to right column 2 starts after the fixed column and column 1.
    EXPECT_DOUBLE_EQ(g.CellLeft(), 2300);
    // Its form read right to left, the fixed column is the rightmost: column 2 ends where column
    // 1 begins, 300 + 2000 from the right edge.
    f.SetRightToLeft(true);
    EXPECT_TRUE(g.ShownRightToLeft());
    // The left edge is the total width less the columns before it and its own width: 6000 - 2300 -
    // 1500 = 2200.
    EXPECT_DOUBLE_EQ(g.CellLeft(), 6000 - 2300 - 1500);
    EXPECT_DOUBLE_EQ(g.ColPos(0), 6000 - 300);
    EXPECT_DOUBLE_EQ(g.ColPos(1), 6000 - 300 - 2000);
    EXPECT_TRUE(g.ColIsVisible(2));
    // The mouse position a click reports lies inside the clicked column as it is shown.
    double clickedX = -1;
    g.OnMouseDown = [&](int, int, double x, double) { clickedX = x; };
    f.Show();
    g.UserClickCell(1, 1);
    // Column 1 now runs from 3700 to 5700.
    EXPECT_GT(clickedX, 6000 - 300 - 2000);
    EXPECT_LT(clickedX, 6000 - 300);
    // The grid's own setting does the same on a form read left to right.
    f.SetRightToLeft(false);
    g.SetRightToLeft(true);
    EXPECT_DOUBLE_EQ(g.ColPos(2), 6000 - 2300 - 1500);
    g.SetRightToLeft(false);
    EXPECT_DOUBLE_EQ(g.ColPos(2), 2300);
}

TEST_F(FlexGridTest, CellPicturesBoldAndClicksOnFixedCells) {
    f.Show();
    f.Image_checkBox.Add(-1, "check");
    f.Image_checkBox.Add(-1, "uncheck");
    g.SetRows(4);
    g.SetCols(3);
    g.SetRow(2);
    g.SetCol(2);
    // Cell properties act on the current cell, the one set by Row and Col, so the picture and the
    // bold font go to row 2, column 2 alone.
    g.SetCellPicture(f.Image_checkBox.ListImages("check").Picture);
    g.SetCellFontBold(true);
    // Moves the current cell up one row to see that the neighbour got no picture, then returns to
    // find the stored one.
    g.SetRow(1);
    EXPECT_FALSE(g.CellPicture());
    g.SetRow(2);
    EXPECT_EQ(g.CellPicture(), f.Image_checkBox.ListImages("check").Picture);
    EXPECT_NE(g.CellPicture(), f.Image_checkBox.ListImages("uncheck").Picture);
    EXPECT_TRUE(g.CellFontBold());
    g.UserClickCell(0, 1); // a fixed cell
    // A click on a fixed cell is still reported through MouseRow but does not move the current
    // cell.
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.MouseRow(), 0);
    g.UserClickCell(3, 1);
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.Col(), 1);
}

TEST_F(FlexGridTest, OutOfRangeCellsAndCountsRaise) {
    g.SetRows(3);
    // A bad cell given to TextMatrix raises 381, while setting the current row or column out of
    // range raises 30009 or 30010.
    EXPECT_EQ(ErrorNumberOf([&] { g.TextMatrix(3, 0); }), 381);
    EXPECT_EQ(ErrorNumberOf([&] { g.SetRow(5); }), 30009);
    EXPECT_EQ(ErrorNumberOf([&] { g.SetCol(-1); }), 30010);
    EXPECT_EQ(ErrorNumberOf([&] { g.SetRows(0); }), 30009); // fewer than the fixed row
    // The tab separates the cells of the new row, which goes to the end as row 3. The count of 4
    // also shows that the refused SetRows(0) changed nothing.
    g.AddItem("a\tb");
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.TextMatrix(3, 1), "b");
    // Removing a row moves the later ones up, so the added row is now row 2.
    g.RemoveItem(1);
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.TextMatrix(2, 1), "b");
}

TEST_F(FlexGridTest, ProgressBarRefusesValuesOutsideItsRangeAndKeepsItsState) {
    auto& bar = f.ProgressBar1;
    bar.SetMax(10);
    bar.SetValue(7);
    EXPECT_EQ(ErrorNumberOf([&] { bar.SetValue(11); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { bar.SetMax(0); }), 380);
    // Min must stay strictly below Max: 10 against a Max of 10 is already refused.
    EXPECT_EQ(ErrorNumberOf([&] { bar.SetMin(10); }), 380);
    EXPECT_EQ(bar.Max(), 10);
    EXPECT_EQ(bar.Value(), 7);
    // Lowering Max below the value is allowed and pulls the value down with it, from 7 to 5,
    // whereas setting a value above Max is an error.
    bar.SetMax(5);
    EXPECT_EQ(bar.Value(), 5);
}

TEST_F(FlexGridTest, SpinScrollBarRaisesChangeFromCodeAndClicksAndStopsAtItsEnds) {
    f.Show();
    auto& spin = f.VScroll1;
    spin.SetMin(0);
    spin.SetMax(200);
    spin.SetValue(100);
    int changes = 0;
    spin.OnChange = [&] { ++changes; };
    spin.SetValue(100);
    spin.SetValue(60);
    spin.SetLargeChange(30);
    // The second argument asks for a large step: 60 + 30 = 90.
    spin.UserStep(true, true);
    EXPECT_EQ(spin.Value(), 90);
    spin.SetValue(199);
    spin.UserStep(true);
    spin.UserStep(true); // at the end: no change
    EXPECT_EQ(spin.Value(), 200);
    // The four changes are 60, 90, 199 and 200. Setting 100 again and stepping at the end add
    // none.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(ErrorNumberOf([&] { spin.SetValue(201); }), 380);
    f.StatusBar1.Panels(1).Text = "ready";
    EXPECT_EQ(f.StatusBar1.Panels(1).Text, "ready");
    // Panels count from 1 and the bar has one to begin with, so 2 is out of range.
    EXPECT_EQ(ErrorNumberOf([&] { f.StatusBar1.Panels(2); }), 35600);
}

TEST_F(FlexGridTest, TabbedDialogTabsAndTheControlsOnThem) {
    auto& tabs = f.Tabstrip1;
    tabs.SetTabs(10);
    tabs.SetTabCaption(9, "Security");
    tabs.SetTabVisible(9, false);
    // A hidden tab cannot be made current, not even from code. Tabs count from 0, so with ten of
    // them 10 is past the end.
    EXPECT_EQ(ErrorNumberOf([&] { tabs.SetTab(9); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { tabs.TabCaption(10); }), 380);
    f.MSFlexGrid1.SetContainer(&tabs);
    f.MSFlexGrid1.SetContainerTab(3);
    f.Show();
    // The grid sits on tab 3 while tab 0 is current, so it does not show although its form does.
    EXPECT_FALSE(f.MSFlexGrid1.EffectivelyVisible());
    std::vector<int> previous;
    tabs.OnTabClick = [&](int p) { previous.push_back(p); };
    tabs.SetTabEnabled(3, false);
    tabs.UserClickTab(3); // the person cannot choose a disabled tab
    EXPECT_EQ(tabs.Tab(), 0);
    tabs.SetTab(3); // code can
    EXPECT_TRUE(f.MSFlexGrid1.EffectivelyVisible());
    tabs.SetTabEnabled(3, true);
    tabs.UserClickTab(1);
    // The handler receives the tab being left: 0 when code selects tab 3, then 3 when the person
    // picks tab 1. The click on the disabled tab left no entry.
    EXPECT_EQ(previous, (std::vector<int>{0, 3}));
    EXPECT_EQ(tabs.Caption(), tabs.TabCaption(1));
}

} // namespace
