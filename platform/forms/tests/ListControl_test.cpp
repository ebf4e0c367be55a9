// Text boxes, list boxes and combo boxes: their lists, selection, typing and errors.
#include <string>
#include <vector>

#include "platform/forms/ComboBox.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/forms/winproc.h"

namespace {

using formstest::ErrorNumberOf;

// The text box and the combo box share changes; the combo box and the list box share clicks. A
// test that needs an exact share takes the difference from an earlier value. The counters are
// declared before the controls whose handlers use them.
class ListForm : public forms::Form {
public:
    ListForm() : Form("frmLists") {
        Text1.OnChange = [this] { ++changes; };
        Combo1.OnChange = [this] { ++changes; };
        Combo1.OnClick = [this] { ++clicks; };
        List1.OnClick = [this] { ++clicks; };
    }
    int changes = 0;
    int clicks = 0;
    forms::TextBox Text1{*this, "Text1"};
    forms::ComboBox Combo1{*this, "Combo1"};
    forms::ListBox List1{*this, "List1"};
};

class ListControlTest : public formstest::FormsTest {
protected:
    ListForm f;
};

TEST_F(ListControlTest, SortedListsOrderWithoutCaseAndKeepTheCurrentItem) {
    f.List1.SetSorted(true);
    f.List1.AddItem("delta");
    f.List1.AddItem("Bravo");
    f.List1.SetListIndex(1); // "delta"
    // Sorts in at 0 and pushes the current "delta" from 1 to 2; "Charlie" then pushes it to 3. The
    // current index follows its item, and these moves raise no Click.
    f.List1.AddItem("alpha");
    EXPECT_EQ(f.List1.NewIndex(), 0);
    f.List1.AddItem("Charlie");
    std::vector<std::string> items;
    for (int i = 0; i < f.List1.ListCount(); ++i) items.push_back(f.List1.List(i));
    EXPECT_EQ(items, (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
    EXPECT_EQ(f.List1.Text(), "delta");
    EXPECT_EQ(f.List1.ListIndex(), 3);
    EXPECT_EQ(f.clicks, 1); // only the SetListIndex
}

TEST_F(ListControlTest, ItemDataAndRemovalKeepTheirItem) {
    for (const char* s : {"a", "b", "c"}) f.List1.AddItem(s);
    f.List1.SetItemData(2, 42);
    f.List1.SetListIndex(2);
    // Removing "a" moves "c" from 2 to 1, with its data 42 and the current selection. Inserting
    // "first" at 0 moves it back to 2.
    f.List1.RemoveItem(0);
    EXPECT_EQ(f.List1.ListIndex(), 1);
    EXPECT_EQ(f.List1.ItemData(1), 42);
    f.List1.AddItem("first", 0);
    EXPECT_EQ(f.List1.ListIndex(), 2);
    EXPECT_EQ(f.List1.List(7), ""); // outside the list: empty, no error
    // Unlike List, ItemData raises an error for an index outside the list.
    EXPECT_EQ(ErrorNumberOf([&] { f.List1.ItemData(7); }), 381);
    EXPECT_EQ(ErrorNumberOf([&] { f.List1.AddItem("x", 9); }), 5);
    // The search ignores case but compares whole items: the list is now first, b, c, so "B" is
    // found at 1.
    EXPECT_EQ(f.List1.FindExact("B"), 1);
    EXPECT_EQ(f.List1.FindExact("zz"), -1);
}

TEST_F(ListControlTest, DropDownListRefusesAnUnlistedText) {
    f.Combo1.SetStyle(vbComboDropdownList);
    f.Combo1.AddItem("Excel");
    f.Combo1.AddItem("Word");
    // Matches without case, takes the spelling of the listed item and raises one Click. The
    // refused "Pennet" leaves text and index as they were.
    f.Combo1.SetText("word");
    EXPECT_EQ(f.Combo1.ListIndex(), 1);
    EXPECT_EQ(f.Combo1.Text(), "Word");
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(ErrorNumberOf([&] { f.Combo1.SetText("Pennet"); }), 383);
    EXPECT_EQ(f.Combo1.Text(), "Word");
    EXPECT_EQ(f.Combo1.ListIndex(), 1);
    f.Combo1.SetHeight(5000);
    EXPECT_NE(f.Combo1.Height(), 5000); // a drop-down's height is its own
}

TEST_F(ListControlTest, EditableComboFollowsTypingAndCode) {
    f.Show();
    f.Combo1.AddItem("2024");
    f.Combo1.AddItem("2025");
    f.Combo1.UserType("202");
    EXPECT_EQ(f.Combo1.Text(), "202");
    // The beginning of an item is not a match; the index stays -1 until the whole text equals an
    // item.
    EXPECT_EQ(f.Combo1.ListIndex(), -1);
    f.Combo1.UserType("5");
    EXPECT_EQ(f.Combo1.ListIndex(), 1); // the text now equals an item
    // One Change for each character typed: "202" gives three and "5" the fourth.
    EXPECT_EQ(f.changes, 4);
    f.Combo1.UserSelect(0);
    EXPECT_EQ(f.Combo1.Text(), "2024");
    // Just the choice from the list raised Click; completing "2025" by typing did not.
    EXPECT_EQ(f.clicks, 1);
    f.Combo1.Clear();
    EXPECT_EQ(f.Combo1.ListCount(), 0);
    EXPECT_EQ(f.Combo1.ListIndex(), -1);
    f.Combo1.SetText("");
    // Read after the text is emptied, so that a Change from that step stays out of the difference.
    int before = f.changes;
    // The "1" is a separate literal because a hex escape would otherwise take it in as a further
    // digit. The text has five bytes but three characters, hence SelStart 3 and three Changes.
    f.Combo1.UserType("\xD7\xA9\xD7\x9D" "1"); // two Hebrew letters and a digit
    EXPECT_EQ(f.Combo1.Text(), "\xD7\xA9\xD7\x9D" "1");
    EXPECT_EQ(f.Combo1.SelStart(), 3);
    EXPECT_EQ(f.changes - before, 3);
}

TEST_F(ListControlTest, MultiSelectListCountsSelections) {
    f.List1.SetMultiSelect(2);
    for (const char* s : {"a", "b", "c"}) f.List1.AddItem(s);
    f.List1.SetSelected(0, true);
    f.List1.SetSelected(2, true);
    // Selecting an item that is already selected changes nothing and raises no Click, so both
    // counts stay at 2.
    f.List1.SetSelected(2, true);
    EXPECT_EQ(f.List1.SelCount(), 2);
    EXPECT_EQ(f.clicks, 2);
    EXPECT_EQ(ErrorNumberOf([&] { f.List1.SetSelected(3, true); }), 381);
}

TEST_F(ListControlTest, TextBoxSelectionTypingAndLimits) {
    f.Show();
    f.Text1.SetText("abcdef");
    f.Text1.SetSelStart(2);
    f.Text1.SetSelLength(10);
    EXPECT_EQ(f.Text1.SelLength(), 4); // clamped to the end
    EXPECT_EQ(f.Text1.SelText(), "cdef");
    // Typing replaces the selected "cdef", which leaves "abX".
    f.Text1.UserType("X");
    EXPECT_EQ(f.Text1.Text(), "abX");
    f.Text1.SetMaxLength(4);
    // Three characters under a limit of 4 leave room for one: Y goes in and Z is dropped.
    f.Text1.UserType("YZ");
    EXPECT_EQ(f.Text1.Text(), "abXY"); // the person cannot pass MaxLength
    f.Text1.SetText("code may set longer text");
    EXPECT_EQ(f.Text1.Text(), "code may set longer text");
    f.Text1.SetLocked(true);
    int before = f.changes;
    f.Text1.UserType("nope");
    EXPECT_EQ(f.changes, before);
    EXPECT_EQ(ErrorNumberOf([&] { f.Text1.SetSelStart(-1); }), 380);
}

TEST_F(ListControlTest, KeyPressCanChangeOrSwallowTheCharacter) {
    f.Show();
    f.Text1.OnKeyPress = [](int& ascii) {
        // Setting the character to 0 swallows it, so Enter adds nothing to the text. Subtracting
        // 32 turns an ASCII small letter into its capital: 'a' is 97 and 'A' is 65.
        if (ascii == vbKeyReturn) ascii = 0;
        else if (ascii >= 'a' && ascii <= 'z') ascii -= 32;
    };
    f.Text1.UserType("ab\r");
    EXPECT_EQ(f.Text1.Text(), "AB");
}

TEST_F(ListControlTest, HebrewTextCountsCharactersAndLineCountComesFromTheHandle) {
    f.Show();
    f.Text1.SetMultiLine(true);
    f.Text1.SetText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r\nline two\r\nthree");
    // Two line breaks make three lines. An empty text still counts as one line, as checked below.
    EXPECT_EQ(SendMessageA(f.Text1.hWnd(), EM_GETLINECOUNT, 0, 0), 3);
    // Positions count characters, not bytes: each Hebrew letter takes two bytes in UTF-8, so start
    // 1 and length 2 cover bytes 2 to 5.
    f.Text1.SetSelStart(1);
    f.Text1.SetSelLength(2);
    EXPECT_EQ(f.Text1.SelText(), "\xD7\x9C\xD7\x95");
    f.Text1.SetText("");
    EXPECT_EQ(SendMessageA(f.Text1.hWnd(), EM_GETLINECOUNT, 0, 0), 1);
}

} // namespace
