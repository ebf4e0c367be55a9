// The tree view: Visual Basic's errors, subtree removal, full paths and indexes after moves and
// removals, selection, expansion by the person, hit testing and label editing.
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/TreeView.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/forms/winproc.h"

namespace {

using formstest::ErrorNumberOf;

// Checks the tree view and its node collection from both sides: program code calling the
// collection, and a person clicking, typing and editing labels. TreeForm joins a tree to an image
// list, and the fixture's Build fills the tree with a small fixed hierarchy on which most expected
// indexes, paths and row numbers depend. Nodes are reached by key, by index in the collection or
// by walking their links, and the tests check that these views agree after adds, moves and
// removals. Event tests append names to a list and compare the whole list, so order and missing
// events count as much as content. Refused calls are judged by error number and by what they left
// unchanged.
class TreeForm : public forms::Form {
public:
    TreeForm() : Form("frmTree") {
        // The keys take indexes 1 to 4 in this order, which the image list test relies on. The
        // constructor's body runs after both members are built, so the list and the tree are ready
        // here.
        for (const char* key : {"Server", "ServerOpen", "FolderR", "Start"}) ImageList1.Add(-1, key);
        TreeView1.SetImageList(&ImageList1);
    }
    forms::ImageList ImageList1{*this, "ImageList1"};
    forms::TreeView TreeView1{*this, "TreeView1"};
};

class TreeViewTest : public formstest::FormsTest {
protected:
    TreeForm form;
    // Refers into form, so form must be declared first.
    forms::NodeCollection& nodes = form.TreeView1.Nodes();
    // Parents come before their children because a relative must already exist. The indexes follow
    // the order of adding: PORTAL 1, FAV 2, PUBLIC 3, S1 4, X1 5, S2 6. An empty relative makes a
    // root.
    void Build() {
        nodes.Add({}, tvwLast, "PORTAL", "Brevona", "Start");
        nodes.Add("PORTAL", tvwChild, "FAV", "Favourites");
        nodes.Add("PORTAL", tvwChild, "PUBLIC", "Servers");
        nodes.Add("PUBLIC", tvwChild, "S1", "First", "Server");
        nodes.Add("S1", tvwChild, "X1", "placeholder");
        nodes.Add("PUBLIC", tvwChild, "S2", "Second", "Server");
    }
};

TEST_F(TreeViewTest, AddErrorsCarryVisualBasicNumbersAndAddNothing) {
    Build();
    struct Case {
        const char* what;
        std::function<void()> add;
        long number;
    };
    // Each case has a single thing wrong with it and all run on the same tree, which works only
    // because a refused call changes nothing. Keys that read as a number are refused even with
    // blanks, a sign or an exponent, as an index and a key could not be told apart.
    const std::vector<Case> cases = {
        {"duplicate key", [&] { nodes.Add("PORTAL", tvwChild, "FAV", "again"); }, 35602},
        {"missing relative", [&] { nodes.Add("NOPE", tvwChild, "N1", "orphan"); }, 35601},
        {"relative index out of range", [&] { nodes.Add(99, tvwChild, "N2", "orphan"); }, 35600},
        {"unknown image key", [&] { nodes.Add("PORTAL", tvwChild, "N3", "x", "NoSuchImage"); }, 35601},
        {"unknown selected image key", [&] { nodes.Add("PORTAL", tvwChild, "N4", "x", "Server", "Nope"); }, 35601},
        {"numeric key", [&] { nodes.Add("PORTAL", tvwChild, "42", "x"); }, 35603},
        {"decimal key with blanks", [&] { nodes.Add("PORTAL", tvwChild, " -1.5e3 ", "x"); }, 35603},
        {"bad relationship", [&] { nodes.Add("PORTAL", 7, "N5", "x"); }, 380},
        {"image on a node later", [&] { nodes("S1").SetImage("Missing"); }, 35601},
        {"renaming to a used key", [&] { nodes("S2").SetKey("S1"); }, 35602},
        {"unknown key lookup", [&] { nodes("ZZ"); }, 35601},
        {"index lookup out of range", [&] { nodes(0); }, 35600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorNumberOf(c.add), c.number) << c.what;
        // Checked after each case, so a node left behind is blamed on the call that made it.
        EXPECT_EQ(nodes.Count(), 6) << c.what;
    }
    // The refused image and the refused rename must leave the old values in place, not cleared
    // ones.
    EXPECT_EQ(nodes("S1").Image(), "Server");
    EXPECT_EQ(nodes("S2").Key(), "S2");
    // Keys that only begin like numbers, or are words a number parser knows, are fine.
    for (const char* key : {"1a", "inf", "nan", "-", ".", "1e", "*42", "S1:FORMS;3"})
        EXPECT_EQ(ErrorNumberOf([&] { nodes.Add("PORTAL", tvwChild, key, key); }), 0) << key;
}

TEST_F(TreeViewTest, ImageKeysNeedAnImageList) {
    form.TreeView1.SetImageList(nullptr);
    // Naming an image with no list set has its own number, 35613, distinct from the 35601 of a key
    // the list lacks. A node without an image needs no list.
    EXPECT_EQ(ErrorNumberOf([&] { nodes.Add({}, tvwLast, "A", "a", "Server"); }), 35613);
    EXPECT_EQ(ErrorNumberOf([&] { nodes.Add({}, tvwLast, "B", "b"); }), 0);
}

TEST_F(TreeViewTest, RelationshipsPlaceTheNode) {
    Build();
    // The relative is a sibling here, not the parent. S1 S2 becomes S1 S15 S2, then S0 goes to the
    // front, S3 right after S2 and S4 to the end, whichever sibling was named.
    nodes.Add("S2", tvwPrevious, "S15", "Between");
    nodes.Add("S1", tvwFirst, "S0", "Zeroth");
    nodes.Add("S2", tvwNext, "S3", "Third");
    nodes.Add("S2", tvwLast, "S4", "Fourth");
    std::vector<std::string> order;
    for (forms::Node* n = nodes("PUBLIC").Child(); n; n = n->Next()) order.push_back(n->Key());
    EXPECT_EQ(order, (std::vector<std::string>{"S0", "S1", "S15", "S2", "S3", "S4"}));
    // Only direct children count: X1 lies below S1 and is left out.
    EXPECT_EQ(nodes("PUBLIC").Children(), 6);
    EXPECT_EQ(nodes("S3").FirstSibling()->Key(), "S0");
    EXPECT_EQ(nodes("S3").LastSibling()->Key(), "S4");
    EXPECT_EQ(nodes("S3").Previous()->Key(), "S2");
    EXPECT_EQ(nodes("X1").Root()->Key(), "PORTAL");
    EXPECT_EQ(nodes("PORTAL").Parent(), nullptr);
    // With no relative, first means first among the roots, so PORTAL now has a sibling before it.
    nodes.Add({}, tvwFirst, "TOP", "first root");
    EXPECT_EQ(nodes("PORTAL").Previous()->Key(), "TOP");
}

TEST_F(TreeViewTest, RemovingANodeRemovesItsSubtreeAndRenumbers) {
    Build();
    // The selection is on a child of the node to be removed and the drop highlight on the node
    // itself, so both must be let go when the subtree is deleted; otherwise the tree would keep
    // pointers to nodes that are gone.
    form.TreeView1.SetSelectedItem(&nodes("X1"));
    form.TreeView1.SetDropHighlight(&nodes("S1"));
    EXPECT_EQ(nodes("S2").Index(), 6);
    nodes.Remove("S1");
    EXPECT_EQ(nodes.Count(), 4);
    EXPECT_FALSE(nodes.Exists("S1"));
    EXPECT_FALSE(nodes.Exists("X1"));
    EXPECT_EQ(form.TreeView1.SelectedItem(), nullptr);
    EXPECT_EQ(form.TreeView1.DropHighlight(), nullptr);
    EXPECT_EQ(nodes("PUBLIC").Children(), 1);
    // S1 and X1 held indexes 4 and 5, so S2 moves from 6 to 4, and looking up 4 must find it.
    EXPECT_EQ(nodes("S2").Index(), 4);
    EXPECT_EQ(nodes(4).Key(), "S2");
    // The removed keys are free again.
    nodes.Add("S2", tvwChild, "X1", "placeholder again");
    EXPECT_EQ(nodes("X1").Index(), 5);
    // The path joins the texts, not the keys, from the root down, with a backslash unless another
    // separator is set.
    EXPECT_EQ(nodes("X1").FullPath(), "Brevona\\Servers\\Second\\placeholder again");
}

TEST_F(TreeViewTest, FullPathAndIndexFollowMoves) {
    Build();
    forms::Node& s1 = nodes("S1");
    int indexBefore = s1.Index();
    // The children move along with the node: X1 is not touched here, yet its path changes.
    s1.SetParent(&nodes("FAV"));
    EXPECT_EQ(nodes("X1").FullPath(), "Brevona\\Favourites\\First\\placeholder");
    EXPECT_EQ(s1.Index(), indexBefore); // a move keeps the collection order
    EXPECT_EQ(nodes("FAV").Children(), 1);
    EXPECT_EQ(nodes("PUBLIC").Children(), 1);
    form.TreeView1.SetPathSeparator("/");
    EXPECT_EQ(nodes("X1").FullPath(), "Brevona/Favourites/First/placeholder");
    // X1 is by now a descendant of PORTAL through S1 and FAV, so this move would close a loop and
    // is refused with 35614.
    EXPECT_EQ(ErrorNumberOf([&] { nodes("PORTAL").SetParent(&nodes("X1")); }), 35614);
    // A null parent turns the node into a root, and the paths below it start from there.
    s1.SetParent(nullptr);
    EXPECT_EQ(s1.Parent(), nullptr);
    EXPECT_EQ(nodes("X1").FullPath(), "First/placeholder");
}

TEST_F(TreeViewTest, SortedSortsChildrenIgnoringCase) {
    Build();
    nodes.Add("FAV", tvwChild, "b", "beta");
    nodes.Add("FAV", tvwChild, "A", "Alpha");
    nodes.Add("FAV", tvwChild, "c", "Gamma");
    // Sorting is switched on after the children exist and must order those too. Comparing by
    // character code would put Gamma before beta, as capitals come first.
    nodes("FAV").SetSorted(true);
    std::vector<std::string> texts;
    for (forms::Node* n = nodes("FAV").Child(); n; n = n->Next()) texts.push_back(n->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

TEST_F(TreeViewTest, EnsureVisibleExpandsAndScrollsAndHitTestFindsTheRow) {
    Build();
    // Only two rows fit, so showing X1 takes both expanding its parents and scrolling.
    form.TreeView1.SetHeight(2 * form.TreeView1.RowHeight());
    EXPECT_FALSE(nodes("X1").Visible());
    EXPECT_TRUE(nodes("X1").EnsureVisible());
    EXPECT_TRUE(nodes("X1").Visible());
    EXPECT_TRUE(nodes("PUBLIC").Expanded());
    // Rows: Brevona, Favourites, Servers, First, placeholder, Second; two rows shown.
    EXPECT_EQ(form.TreeView1.TopRow(), 3);
    double row = form.TreeView1.RowHeight();
    // Positions are measured from the top of the control, so the scroll offset is added: 1.5 rows
    // down is row 3 + 1, placeholder. At 3.5 it would be row 6, and the last one is 5.
    EXPECT_EQ(form.TreeView1.HitTest(10, row * 1.5), &nodes("X1"));
    EXPECT_EQ(form.TreeView1.HitTest(10, row * 0.2), &nodes("S1"));
    EXPECT_EQ(form.TreeView1.HitTest(10, row * 3.5), nullptr);
    // The result tells whether anything had to be expanded or scrolled; the second call finds the
    // node already showing.
    EXPECT_FALSE(nodes("X1").EnsureVisible());
}

LRESULT CALLBACK_LockingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A window procedure is a plain function with no room for a test's own data, so the previous
// procedure and the tree's handle are kept at file level.
WNDPROC g_prev = nullptr;
HWND g_tree = nullptr;
// Takes the form's place as receiver of its messages and locks the tree's window when the tree
// announces that a node is about to expand or collapse. That lock is the trace the test looks for
// in the later event.
LRESULT CALLBACK_LockingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(lParam);
        // The notification code is an unsigned field while the constant is negative, hence the
        // cast. The sender and code are tested before action is read, because other notifications
        // carry other structures behind the same header.
        if (nm->hdr.hwndFrom == g_tree && static_cast<int>(nm->hdr.code) == TVN_ITEMEXPANDINGA &&
            (nm->action == TVE_COLLAPSE || nm->action == TVE_EXPAND))
            LockWindowUpdate(g_tree);
    }
    // All messages go on to the previous procedure, including the ones acted on here; otherwise
    // the form would stop handling its own.
    return CallWindowProcA(g_prev, hWnd, msg, wParam, lParam);
}

TEST_F(TreeViewTest, PersonsExpansionReachesTheSubclassedFormBeforeTheExpandEvent) {
    Build();
    form.Show();
    g_tree = form.TreeView1.hWnd();
    // The form is subclassed and not the tree, because a control sends its notifications to its
    // parent. The call returns the procedure it replaces, which the new one needs for passing
    // messages on.
    g_prev = reinterpret_cast<WNDPROC>(
        SetWindowLongA(form.hWnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CALLBACK_LockingProc)));
    std::vector<std::string> seen;
    form.TreeView1.OnExpand = [&](forms::Node& n) {
        // The lock is read at the moment of the event: "locked" means the notification had already
        // gone through the form's procedure.
        seen.push_back("Expand " + n.Key() + (forms::LockedWindow() == g_tree ? " locked" : " unlocked"));
        // Unlocks again so that the next event does not see the lock left by this one.
        LockWindowUpdate(nullptr);
    };
    form.TreeView1.OnCollapse = [&](forms::Node& n) {
        seen.push_back("Collapse " + n.Key() + (forms::LockedWindow() == g_tree ? " locked" : " unlocked"));
        LockWindowUpdate(nullptr);
    };
    nodes("PORTAL").SetExpanded(true); // from code: no notification
    form.TreeView1.UserToggleNode(nodes("PUBLIC"));
    // Puts the selection below PUBLIC, so the collapse that follows would hide the selected node.
    form.TreeView1.SetSelectedItem(&nodes("S1"));
    form.TreeView1.UserToggleNode(nodes("PUBLIC"));
    // Expanding from code raises the event but sends no notification, so the first entry alone is
    // unlocked.
    EXPECT_EQ(seen, (std::vector<std::string>{"Expand PORTAL unlocked", "Expand PUBLIC locked", "Collapse PUBLIC locked"}));
    EXPECT_EQ(form.TreeView1.SelectedItem(), &nodes("PUBLIC")); // the person's collapse moved the selection up
    EXPECT_EQ(forms::LockedWindow(), nullptr);
}

TEST_F(TreeViewTest, PersonsClickOrderAndKeyboardMoves) {
    Build();
    form.Show();
    // Opens the root so that FAV and PUBLIC have rows that can be clicked and stepped through.
    nodes("PORTAL").SetExpanded(true);
    std::vector<std::string> seen;
    form.TreeView1.OnMouseDown = [&](int button, int, double, double y) {
        // Looks up the node from the event's own position, which proves that the reported y lies
        // in the clicked node's row.
        forms::Node* hit = form.TreeView1.HitTest(0, y);
        seen.push_back("MouseDown " + std::to_string(button) + " " + (hit ? hit->Key() : "-"));
    };
    form.TreeView1.OnNodeClick = [&](forms::Node& n) { seen.push_back("NodeClick " + n.Key()); };
    form.TreeView1.OnMouseUp = [&](int, int, double, double) { seen.push_back("MouseUp"); };
    form.TreeView1.OnClick = [&] { seen.push_back("Click"); };
    form.TreeView1.OnKeyUp = [&](int& code, int) { seen.push_back("KeyUp " + std::to_string(code)); };
    form.TreeView1.UserClickNode(nodes("FAV"), vbRightButton);
    // The selection and NodeClick come between press and release, and Click is last. The 2 is the
    // right button.
    EXPECT_EQ(seen, (std::vector<std::string>{"MouseDown 2 FAV", "NodeClick FAV", "MouseUp", "Click"}));
    seen.clear();
    form.TreeView1.UserKeyOnTree(vbKeyDown);
    // The click left FAV selected, and the next row down is PUBLIC.
    EXPECT_EQ(form.TreeView1.SelectedItem(), &nodes("PUBLIC"));
    EXPECT_EQ(seen, (std::vector<std::string>{"KeyUp 40"})); // keyboard moves raise no NodeClick
}

// A command run from the press of a click (a right-button menu) that selects another node and
// starts editing its name keeps both: the click's own selection and NodeClick do not follow.
TEST_F(TreeViewTest, ClickWhosePressSelectedAnotherNodeLeavesThatNodeSelectedAndEditing) {
    Build();
    form.Show();
    nodes("PORTAL").SetExpanded(true);
    std::vector<std::string> seen;
    form.TreeView1.OnMouseDown = [&](int button, int, double, double) {
        if (button != vbRightButton) return;
        forms::Node& added = nodes.Add("FAV", tvwChild, "N1", "New folder");
        // The new node lies under the collapsed FAV, so its parent is opened before the label is
        // edited.
        added.EnsureVisible();
        // Selected before editing starts, because StartLabelEdit takes no node and works on the
        // selection.
        form.TreeView1.SetSelectedItem(&added);
        form.TreeView1.StartLabelEdit();
    };
    form.TreeView1.OnNodeClick = [&](forms::Node& n) { seen.push_back("NodeClick " + n.Key()); };
    form.TreeView1.OnMouseUp = [&](int, int, double, double) { seen.push_back("MouseUp"); };
    std::string renamed;
    form.TreeView1.OnAfterLabelEdit = [&](int&, std::string&) { renamed = form.TreeView1.SelectedItem()->Key(); };
    form.TreeView1.SetSelectedItem(&nodes("FAV"));
    form.TreeView1.UserClickNode(nodes("FAV"), vbRightButton);
    EXPECT_EQ(form.TreeView1.SelectedItem(), &nodes("N1"));
    EXPECT_TRUE(form.TreeView1.IsEditingLabel());
    // No NodeClick for FAV: the tree must notice after the press that the selection has moved to
    // another node, and then skip its own selecting. The release is still reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"MouseUp"}));
    form.TreeView1.EndLabelEdit("Quarterly");
    // The edit ended on the new node, while FAV, the node under the mouse, keeps its text.
    EXPECT_EQ(renamed, "N1");
    EXPECT_EQ(nodes("N1").Text(), "Quarterly");
    EXPECT_EQ(nodes("FAV").Text(), "Favourites");
    // A press that leaves the selection alone, or selects the clicked node, is an ordinary click.
    seen.clear();
    // The handler returns at once for the left button, so this press changes nothing and the click
    // selects PUBLIC as usual.
    form.TreeView1.UserClickNode(nodes("PUBLIC"), vbLeftButton);
    EXPECT_EQ(form.TreeView1.SelectedItem(), &nodes("PUBLIC"));
    EXPECT_EQ(seen, (std::vector<std::string>{"NodeClick PUBLIC", "MouseUp"}));
}

TEST_F(TreeViewTest, LabelEditingCanBeCancelledOrChanged) {
    Build();
    form.Show();
    int before = 0;
    // A nonzero cancel stops the edit before it begins. The node is not passed in, so the handler
    // finds it through the selection.
    form.TreeView1.OnBeforeLabelEdit = [&](int& cancel) {
        ++before;
        if (form.TreeView1.SelectedItem()->Key() == "PORTAL") cancel = 1;
    };
    // Runs with the typed text before it is stored. The text is passed by reference, so the
    // handler can refuse it through cancel or rewrite it.
    form.TreeView1.OnAfterLabelEdit = [&](int& cancel, std::string& text) {
        if (text.empty()) cancel = 1;
        else text += "!";
    };
    form.TreeView1.UserEditLabel(nodes("PORTAL"), "renamed");
    EXPECT_EQ(nodes("PORTAL").Text(), "Brevona");
    form.TreeView1.UserEditLabel(nodes("FAV"), "");
    EXPECT_EQ(nodes("FAV").Text(), "Favourites");
    // The node takes the handler's version of the text, "Mine!", not the typed one.
    form.TreeView1.UserEditLabel(nodes("FAV"), "Mine");
    EXPECT_EQ(nodes("FAV").Text(), "Mine!");
    // The edit of PORTAL that was cancelled counts too, since the question is asked each time.
    EXPECT_EQ(before, 3);
}

TEST_F(TreeViewTest, ImageListKeysAndIndexes) {
    auto& images = form.ImageList1;
    EXPECT_EQ(ErrorNumberOf([&] { images.Add(-1, "Server"); }), 35602);
    EXPECT_EQ(ErrorNumberOf([&] { images.ListImages("Nope"); }), 35601);
    EXPECT_EQ(ErrorNumberOf([&] { images.ListImages(5); }), 35600);
    // A position to insert at must lie within the list; 9 is far past four images. -1 adds at the
    // end.
    EXPECT_EQ(ErrorNumberOf([&] { images.Add(9, "Far"); }), 35600);
    // Inserting at 1 pushes the others back, so Server goes from 1 to 2, and removing the new
    // image brings it forward again.
    images.Add(1, "First");
    EXPECT_EQ(images.ListImages("Server").Index, 2);
    EXPECT_EQ(images.ListImages(1).Key, "First");
    EXPECT_NE(images.ListImages("Server").Picture, images.ListImages("ServerOpen").Picture);
    images.Remove("First");
    EXPECT_EQ(images.ListImages("Server").Index, 1);
    // Back at the four images of the constructor: the refused adds left nothing behind.
    EXPECT_EQ(images.Count(), 4);
}

// A key the tree has found in its image list before is looked for again once the list, or the list
// the tree uses, has changed: a key no longer there is refused, one put back is taken again.
TEST_F(TreeViewTest, ImageKeysAreCheckedAgainstTheImageListAsItIsNow) {
    Build();
    auto& images = form.ImageList1;
    forms::TreeView& tree = form.TreeView1;
    TreeForm other; // a second list holding the same keys, and one holding none of them
    forms::ImageList empty{other, "Empty"};
    int n = 0;
    // Gives the error number, or 0 when the node was added. The key number goes up on failure too,
    // so a refusal can come only from the image and not from a repeated key.
    auto add = [&](const char* image) {
        return ErrorNumberOf([&] { nodes.Add("PORTAL", tvwChild, "N" + std::to_string(++n), "x", image); });
    };
    // The steps build on one another and must stay in this order: each change starts from the list
    // the step before has left.
    const struct {
        const char* what;
        std::function<void()> change;
        long serverNumber; // what a node with image "Server" gives after the change
    } steps[] = {
        {"found before", [] {}, 0},
        {"removed from the list", [&] { images.Remove("Server"); }, 35601},
        {"added back", [&] { images.Add(-1, "Server"); }, 0},
        {"list cleared", [&] { images.Clear(); }, 35601},
        {"added back after the clear", [&] { images.Add(-1, "Server"); }, 0},
        {"another list without it", [&] { tree.SetImageList(&empty); }, 35601},
        {"another list with it", [&] { tree.SetImageList(&other.ImageList1); }, 0},
        {"no list", [&] { tree.SetImageList(nullptr); }, 35613},
        {"the first list again", [&] { tree.SetImageList(&images); }, 0},
    };
    for (const auto& step : steps) {
        step.change();
        const int before = nodes.Count();
        EXPECT_EQ(add("Server"), step.serverNumber) << step.what;
        // A refused image must not leave a node behind, so the count grows by one only where the
        // number is 0.
        EXPECT_EQ(nodes.Count(), before + (step.serverNumber == 0 ? 1 : 0)) << step.what;
        // Asked twice, the answer is the same.
        EXPECT_EQ(add("Server"), step.serverNumber) << step.what;
    }
    // The first list is in use again and holds Server, yet a key it lacks is still refused:
    // finding one key says nothing about another.
    EXPECT_EQ(add("NoSuchImage"), 35601);
    // Nodes made before a key left the list keep their image.
    EXPECT_EQ(nodes("S1").Image(), "Server");
}

TEST_F(TreeViewTest, ANodeWithoutChildrenHasNoPlusSignToClick) {
    Build();
    form.Show();
    int expands = 0;
    form.TreeView1.OnExpand = [&](forms::Node&) { ++expands; };
    // X1 is a leaf, so toggling it neither marks it expanded nor raises the event; the one event
    // counted comes from S1.
    form.TreeView1.UserToggleNode(nodes("X1"));
    EXPECT_FALSE(nodes("X1").Expanded());
    form.TreeView1.UserToggleNode(nodes("S1"));
    EXPECT_TRUE(nodes("S1").Expanded());
    EXPECT_EQ(expands, 1);
}

TEST_F(TreeViewTest, ClearEmptiesTheTree) {
    Build();
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_TRUE(nodes.All().empty());
    // Clearing frees the keys as well, and numbering starts again at 1.
    nodes.Add({}, tvwLast, "PORTAL", "again");
    EXPECT_EQ(nodes("PORTAL").Index(), 1);
}

TEST_F(TreeViewTest, KeysStayFoundThroughManyAddsRemovalsAndRenames) {
    // Enough keys that they share and wrap around slots of the key index; removals and renames in a
    // scattered order must leave every other key reachable.
    std::set<std::string> model;
    // The set mirrors the keys the tree should hold. ROOT is in it too, so the sizes can be
    // compared directly at the end.
    nodes.Add({}, tvwLast, "ROOT", "root");
    model.insert("ROOT");
    for (int i = 0; i < 3000; ++i) {
        // Both numbers are prime and i stays below 10007, so no key comes up twice, while
        // neighbouring keys lie far apart: i = 1 gives K7919 and i = 2 gives K5831.
        const std::string key = "K" + std::to_string(i * 7919 % 10007);
        nodes.Add("ROOT", tvwChild, key, key);
        model.insert(key);
    }
    unsigned step = 1;
    for (int round = 0; round < 2500; ++round) {
        // A fixed start makes the scattered order the same on each run, so a failure can be
        // repeated. Unsigned arithmetic wraps around by definition.
        step = step * 1103515245u + 12345u;
        auto it = std::next(model.begin(), static_cast<long>(step % model.size()));
        // Removing ROOT would take all the other nodes with it. As it stays, the set is never
        // empty and the remainder above is always defined.
        if (*it == "ROOT") continue;
        // A copy, because erasing the set's element would leave a reference to it dangling.
        const std::string key = *it;
        if (round % 3 == 0) {
            // Every third round renames instead of removing. Each R in front makes a key that was
            // not in use, so a rename is never refused as a duplicate.
            const std::string renamed = "R" + key;
            nodes(key).SetKey(renamed);
            model.erase(it);
            model.insert(renamed);
        } else {
            nodes.Remove(key);
            model.erase(it);
        }
    }
    for (const std::string& key : model) ASSERT_TRUE(nodes.Exists(key)) << key;
    // Covers all remainders the key formula can give, so it also asks for keys that were removed,
    // renamed away or never added, and finds wrongly present keys as well as lost ones.
    for (int i = 0; i < 10007; ++i) {
        const std::string key = "K" + std::to_string(i);
        EXPECT_EQ(nodes.Exists(key), model.count(key) == 1) << key;
        EXPECT_EQ(nodes.Exists("R" + key), model.count("R" + key) == 1) << key;
    }
    EXPECT_EQ(nodes.Count(), static_cast<int>(model.size()));
    // After all the removals and renames, a key still in use must also be recognised as a
    // duplicate when adding, not just found by a lookup.
    EXPECT_EQ(ErrorNumberOf([&] { nodes.Add("ROOT", tvwChild, *std::next(model.begin()), "again"); }), 35602);
}

} // namespace
