// Tests of the catalogue object collection and the switch of tree nodes between names and comments.
#include "vykbv/core/c_CollVykObjects.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TreeView.h"

namespace vykbv {
namespace {

// Exercises a collection that is read by one-based position or by key, and the functions that
// switch tree nodes between an object's name and its comment. The first test uses a collection
// alone. The second builds a tree under a scripted host, gives nodes and objects the same keys,
// and reads back both the node text and the object's displayed flag. A node whose key has no
// object keeps its text, but the walk still goes on to its children and siblings.
TEST(c_CollVykObjects, AddReplacesAKeyAtTheEndAndLookupsMissQuietly) {
    c_CollVykObjects objects;
    objects.Add("S1:Q.A", "A", "first", false);
    objects.Add("S1:Q.B", "B", "", false);
    objects.Add("", "loose", "", false);
    c_VykObjects& again = objects.Add("s1:q.a", "A2", "second", true);
    EXPECT_EQ(objects.Count(), 3);
    EXPECT_EQ(objects.Item(3), &again);
    EXPECT_EQ(objects.Item("S1:Q.A")->sName(), "A2");
    EXPECT_TRUE(objects.Item("S1:Q.A")->bCommentDisplayed());
    EXPECT_EQ(objects.Item(2)->sName(), "loose");
    EXPECT_EQ(objects.Item(""), nullptr) << "an item added without a key has none";
    EXPECT_EQ(objects.Item("missing"), nullptr);
    EXPECT_EQ(objects.Item(4), nullptr);
    EXPECT_TRUE(objects.Remove("S1:Q.B"));
    EXPECT_FALSE(objects.Remove("S1:Q.B"));
    std::vector<std::string> names;
    for (c_VykObjects* o : objects.NewEnum()) names.push_back(o->sName());
    EXPECT_EQ(names, (std::vector<std::string>{"loose", "A2"}));
}

class TreeWindow : public forms::Form {
public:
    TreeWindow() : forms::Form("TreeWindow") {
        Images.Add(-1, "Folder");
        Tree.SetImageList(&Images);
    }
    forms::ImageList Images{*this, "Images"};
    forms::TreeView Tree{*this, "Tree"};
};

TEST(c_CollVykObjects, SwitchWalksChildrenAndSiblingsAndPassesOverUnknownNodes) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    TreeWindow w;
    forms::NodeCollection& nodes = w.Tree.Nodes();
    forms::Node& folder = nodes.Add(nullptr, tvwLast, "F", "folder", "Folder"); // not in the collection
    forms::Node& a = nodes.Add(&folder, tvwChild, "A", "A", "Folder");
    forms::Node& b = nodes.Add(&folder, tvwChild, "B", "B", "Folder");
    forms::Node& next = nodes.Add(nullptr, tvwLast, "N", "N", "Folder");
    c_CollVykObjects objects;
    objects.Add("A", "A", "about A", false);
    objects.Add("B", "B", "", false);
    objects.Add("N", "N", "about N", false);

    // The first flag picks comments (true) or names (false). The second, when true, limits the
    // switch to this node and its children: the second call changes A and B but leaves N alone.
    ShowNodeComments(objects, &folder, true, false, false);
    EXPECT_EQ(folder.Text(), "folder");
    EXPECT_EQ(a.Text(), "about A");
    EXPECT_EQ(b.Text(), "B") << "without a comment the name stays";
    EXPECT_TRUE(objects.Item("B")->bCommentDisplayed());
    EXPECT_EQ(next.Text(), "about N") << "the following sibling is switched too";

    ShowNodeComments(objects, &folder, false, true, false);
    EXPECT_EQ(a.Text(), "A");
    EXPECT_FALSE(objects.Item("B")->bCommentDisplayed());
    EXPECT_EQ(next.Text(), "about N") << "this node only: the sibling stays";
    ShowObjectComment(objects, a);
    ShowObjectComment(objects, a); // already showing: nothing changes
    EXPECT_EQ(a.Text(), "about A");
    // The text is overwritten first so that the next call proves where the name comes from: the
    // stored object gives A, whatever the node held before.
    a.SetText("renamed");
    ShowObjectName(objects, a);
    EXPECT_EQ(a.Text(), "A");
}

} // namespace
} // namespace vykbv
