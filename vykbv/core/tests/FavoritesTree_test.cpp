// Tests of loading stored favourites into the report tree.
#include "vykbv/core/FavoritesTree.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The image list holds the keys that the tests give their nodes, and it lacks "NoSuchImage" on
// purpose: a node that asks for an unlisted key cannot be added, which is how the tests bring
// about a failure. Adding a key here that a test counts on as unknown would make that test pass
// through the wrong path.
class TreeForm : public forms::Form {
public:
    TreeForm() : forms::Form("TreeForm") {
        for (const char* key : {"Favorites", "StackClosed", "StackOpen", "Excel", "NotePad", "Form", "ReportClosed"}) Images.Add(-1, key);
        Tree.SetImageList(&Images);
    }
    forms::ImageList Images{*this, "Images"};
    // Declared after Images because the tree keeps a pointer to that list: members are destroyed
    // in reverse order, so the tree goes first.
    forms::TreeView Tree{*this, "Tree"};
};

class FavoritesTreeTest : public vyktest::MachineFolderTest {
protected:
    // The program name and folder are set before SetBrandSettings is called with them in g. The
    // root node "FAV" is added by hand because the loading functions hang the stored entries below
    // a node that is already in the tree.
    FavoritesTreeTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        form.Tree.Nodes().Add(nullptr, tvwLast, "FAV", "Favourites", "Favorites");
    }
    // Writes one stored favourite under Favorites\key. An empty description is not written at all,
    // which differs from storing an empty text; the test of the dropped entry needs the value to
    // be absent. The query is derived from the key, so a tag that contains "Q.K2" can come from
    // entry K2 alone.
    void Entry(const std::string& key, const std::string& description, const std::string& application,
               const std::vector<std::string>& children = {}) {
        const std::string path = g.SettingsRoot + "Favorites\\" + key;
        if (!description.empty()) SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", description);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", application);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Query", "Q." + key);
        // The values are numbered from 1 in list order: {"K1", "K2"} is stored as Open1 = K1 and
        // Open2 = K2.
        for (std::size_t i = 0; i < children.size(); ++i)
            SaveRegValueText(g, HKEY_CURRENT_USER, path, "Open" + std::to_string(i + 1), children[i]);
    }
    // The order of these members matters: the runtime is built on the host and the form is built
    // while the runtime is in place. Destruction runs the other way, so the form is gone before
    // either of them.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    TreeForm form;
};

TEST_F(FavoritesTreeTest, NestedFoldersAndReportsLoadWithTheirTags) {
    Entry("FAV", "Favourites", "Stack", {"K1", "K2"});
    // K3 is listed by K1 and not by FAV, so it can get into the tree only if the load goes down
    // into K1.
    Entry("K1", "Monthly", "Stack", {"K3"});
    Entry("K2", "Sales", "Excel");
    Entry("K3", "Orders", "Excel");
    LoadFavoritesTree(g, "FAV", form.Tree, false, true, false, false);
    ASSERT_TRUE(form.Tree.Nodes().Exists("K3"));
    EXPECT_EQ(form.Tree.Nodes().Find("K3")->Parent()->Key(), "K1");
    EXPECT_EQ(form.Tree.Nodes().Find("K1")->ExpandedImage(), "StackOpen");
    // With the escapes resolved, the tag is the query, three slashes, three backslashes and the
    // application, without blanks between them.
    EXPECT_EQ(form.Tree.Nodes().Find("K2")->Tag(), "Q.K2///\\\\\\Excel");
    // The root that the fixture added plus K1, K2 and K3; loading FAV adds no second root.
    EXPECT_EQ(form.Tree.Nodes().Count(), 4);
}

TEST_F(FavoritesTreeTest, CyclicListsEndAndFailedChildrenAreNotEntered) {
    // K1 lists itself and its parent; K2's node cannot be added (its image is unknown), so its
    // own child K4 must not be attached anywhere.
    Entry("FAV", "Favourites", "Stack", {"K1", "K2"});
    // K5 stands behind the two keys that fail, so finding it in the tree proves that a failed
    // child does not end the loop over its siblings.
    Entry("K1", "Loop", "Stack", {"K1", "FAV", "K5"});
    Entry("K2", "Broken", "NoSuchImage", {"K4"});
    Entry("K4", "Orphan", "Excel");
    Entry("K5", "Inner", "Excel");
    LoadFavoritesTree(g, "FAV", form.Tree, false, true, false, false);
    EXPECT_TRUE(form.Tree.Nodes().Exists("K5"));
    EXPECT_FALSE(form.Tree.Nodes().Exists("K2"));
    EXPECT_FALSE(form.Tree.Nodes().Exists("K4"));
    // The failures (K1 and FAV already in the tree, K2's image) were each shown once.
    EXPECT_EQ(host.MessageBoxes().size(), 3u);
}

// Loading can change the store as well as the tree. K1 has no description, so it gets no node, and
// its place in the parent's list, Open1, reads as empty afterwards. The first flag is true here
// and false in the two tests above.
TEST_F(FavoritesTreeTest, PublicEntryWithoutDescriptionIsDroppedFromItsParent) {
    Entry("FAV", "Favourites", "Stack", {"K1", "K2"});
    Entry("K1", "", "Excel");
    Entry("K2", "Shared", "Stack");
    LoadFavoritesTree(g, "FAV", form.Tree, true, false, false, false);
    EXPECT_FALSE(form.Tree.Nodes().Exists("K1"));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\FAV", "Open1"), "");
    const forms::Node* shared = form.Tree.Nodes().Find("K2");
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->Children(), 1); // the placeholder that a later expansion replaces
}

TEST_F(FavoritesTreeTest, DroppedEntriesKeepTheirOwnImagesAndTags) {
    // AddChildNodes works below a node that exists, so the dropped entry itself is put into the
    // tree first. The entry stored under the same key then supplies the children.
    form.Tree.Nodes().Add("FAV", tvwChild, "DROP", "Dropped", "StackClosed");
    // B1 stands last because its unknown image ends the call with an exception; a child listed
    // after it would not be reached.
    Entry("DROP", "Dropped", "Stack", {"R1", "R2", "S1", "F1", "B1"});
    Entry("R1", "Closed report", "ReportClosed");
    Entry("R2", "Viewer", " ");
    // The application is stored as an empty text, and S1 is still treated as a stack: it gets the
    // open image and its own child R3 is added below it.
    Entry("S1", "Inner stack", "", {"R3"});
    Entry("R3", "Inner report", "Excel");
    Entry("F1", "A form", "Form");
    Entry("B1", "Unknown", "NoSuchImage");
    // The last child's image is unknown: the error reaches the caller, after the others were added.
    EXPECT_THROW(AddChildNodes(g, "DROP", form.Tree, true, false), vyk::com::VbError);
    const forms::NodeCollection& nodes = form.Tree.Nodes();
    EXPECT_EQ(nodes.Find("R1")->Image(), "ReportClosed") << "a report, not a folder, when dropped";
    // There is a blank between the slashes and the backslashes here, unlike the tag that
    // LoadFavoritesTree builds for K2 in the first test. Code that splits tags has to cope with
    // both forms.
    EXPECT_EQ(nodes.Find("R1")->Tag(), "Q.R1/// \\\\\\ReportClosed");
    EXPECT_EQ(nodes.Find("R2")->Image(), "StackClosed") << "a blank application is a stack";
    EXPECT_EQ(nodes.Find("S1")->ExpandedImage(), "StackOpen");
    EXPECT_EQ(nodes.Find("R3")->Parent()->Key(), "S1") << "stacks are descended into";
    EXPECT_EQ(nodes.Find("F1")->Image(), "Form");

    // With the stored tag: the entry's own tag, which is then removed from the store.
    form.Tree.Nodes().Add("FAV", tvwChild, "DROP2", "Dropped", "StackClosed");
    Entry("DROP2", "Dropped", "Stack", {"T1"});
    Entry("T1", "Tagged", "Excel");
    // The stored sTag takes the place of the tag built from query and application: T1 would
    // otherwise carry its query "Q.T1". It is used once, since the value reads as empty after the
    // call.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\T1", "sTag", "saved tag");
    AddChildNodes(g, "DROP2", form.Tree, false, true);
    EXPECT_EQ(nodes.Find("T1")->Tag(), "saved tag");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\T1", "sTag"), "");
}

// The rows fix how the image name is matched. "PROCFOLDER" shows that letter case does not matter,
// "Folderr" that a longer name still counts as a folder, and "Tab" that a mere beginning of
// "Table" is not enough. "FormFolder" and "FormsOpen" give different texts although both begin
// with "Form". An unknown or empty name gives an empty text.
TEST(FolderTypeText, NamesTheKindOfAFolder) {
    // The texts themselves: the delete questions and messages name the kind with them.
    const std::pair<const char*, const char*> rows[] = {
        {"TableFolder", "טבלה"}, {"PROCFOLDER", "פרוצדורה"}, {"QueryFolder", "שאילתה"}, {"VykFormFolder", "טופס"},
        {"FormFolder", "טופס Tarv"}, {"Folderr", "דו''ח(ות)"}, {"TableClose", "טבלה"}, {"ProcOpen", "פרוצדורה"},
        {"QueryClose", "שאילתה"}, {"VykFormClose", "טופס"}, {"FormsOpen", "טופס"}, {"FolderClosed", "דו''ח(ות)"},
        {"ServerOpen", ""}, {"", ""}, {"Tab", ""},
    };
    for (const auto& [image, text] : rows) EXPECT_EQ(GetFolderTypeText(image), text) << image;
}

TEST_F(FavoritesTreeTest, StackMemberNamesAndReportsInStacks) {
    forms::NodeCollection& nodes = form.Tree.Nodes();
    nodes.Add("FAV", tvwChild, "*??1", "Stack", "StackClosed");
    nodes.Add("*??1", tvwChild, "*??2", "Sales", "Excel");
    nodes.Add("*??1", tvwChild, "*??3", "Orders", "Excel");
    nodes.Add("FAV", tvwChild, "*??4", "Top", "Excel");
    nodes.Add("FAV", tvwChild, "*??5", "Orders", "Excel");
    form.Tree.SetSelectedItem(&nodes("*??2"));
    EXPECT_TRUE(IsStackMemberNameUnique(form.Tree, "Sales")) << "the selected node itself does not count";
    EXPECT_FALSE(IsStackMemberNameUnique(form.Tree, "Orders"));
    EXPECT_TRUE(IsStackMemberNameUnique(form.Tree, "orders")) << "letter case counts";
    form.Tree.SetSelectedItem(&nodes("*??4"));
    EXPECT_TRUE(IsStackMemberNameUnique(form.Tree, "Orders")) << "directly under the favourites root";

    // A stack whose only member is an empty stack holds no report.
    nodes.Add("FAV", tvwChild, "*??6", "Outer", "StackClosed");
    nodes.Add("*??6", tvwChild, "*??7", "Inner", "StackClosed");
    bool found = false;
    // The search starts at the first child of the stack, not at the stack itself.
    EXPECT_FALSE(ContainsReportNode(nodes("*??6").Child(), found));
    EXPECT_FALSE(found);
    // A report two stacks down is found; the answer is the flag.
    nodes.Add("*??7", tvwChild, "*??8", "Deep", "Excel");
    // Cleared before the call so that the flag read afterwards can only come from this search. The
    // return value speaks for the level passed in: it is false for a report two stacks down and
    // true for one on the first level, while the flag is true in both cases. A caller that wants
    // to know about any depth must read the flag.
    found = false;
    EXPECT_FALSE(ContainsReportNode(nodes("*??6").Child(), found));
    EXPECT_TRUE(found);
    // A report on the first level.
    found = false;
    EXPECT_TRUE(ContainsReportNode(nodes("*??1").Child(), found));
    EXPECT_TRUE(found);
}

} // namespace
} // namespace vykbv
