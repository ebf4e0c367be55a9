// Tests of the tree clipboard: how Cut and Copy classify their source, and the ancestor walk.
#include "vykbv/favourites/TreeClipboard.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"

namespace vykbv {
namespace {

// Checks SetCutCopySource and IsNodeUnder on a small tree built by hand, without the main window.
// The fixture gives the tree a favourites branch under FAV and a server branch under PUBLIC, both
// below PORTAL. Take selects a node and returns the clipboard filled from it, and the tests
// compare its flags with the node's place, key and tag.
class TreeClipboardTest : public testing::Test {
protected:
    // Images are registered and attached before nodes name them, and a parent is added before its
    // children, since Add finds the parent by key.
    void SetUp() override {
        for (const char* key : {"PublicServer", "Start", "StackClosed", "Excel", "Server", "TableFolder", "TableClose", "NotePad", "VykFormFolder", "FolderR"}) images.Add(-1, key);
        tree.SetImageList(&images);
        auto& n = tree.Nodes();
        n.Add({}, tvwLast, "PORTAL", "Brevona", "PublicServer");
        n.Add("PORTAL", tvwChild, "FAV", "fav", "Start");
        n.Add("FAV", tvwChild, "*??1", "folder", "StackClosed");
        n.Add("*??1", tvwChild, "*??2", "report", "Excel");
        n.Add("PORTAL", tvwChild, "PUBLIC", "servers", "PublicServer");
        n.Add("PUBLIC", tvwChild, "S1", "server", "Server");
        n.Add("S1", tvwChild, "S1:TABLE", "tables", "TableFolder").SetTag("q?");
        n.Add("S1:TABLE", tvwChild, "S1:TABLE;1", "OWNER", "TableClose");
        n.Add("S1:TABLE;1", tvwChild, "S1:TABLE;2", "OWNER.T", "NotePad").SetTag("xxOWNER.T");
        n.Add("S1", tvwChild, "S1:VYKFORM", "forms", "VykFormFolder").SetTag("q?");
        n.Add("S1", tvwChild, "*??S1", "public", "FolderR").SetTag("N?");
        n.Add("*??S1", tvwChild, "*??S1+ROOT:1", "public report", "Excel").SetTag("YYYY");
    }
    // The key starts as "stale" so that a fill which leaves it untouched shows up. Each call uses
    // a new clipboard, so no flag carries over from an earlier source, but the selection stays on
    // the tree.
    TreeClipboard Take(const std::string& key, const std::string& mode = "Copy") {
        tree.SetSelectedItem(&tree.Nodes()(key));
        TreeClipboard c;
        c.sSourceKey = "stale";
        SetCutCopySource(c, tree, mode);
        return c;
    }
    // Declaration order matters: runtime takes host by reference, and the image list and tree take
    // form, so each must be built after what it uses and destroyed before it.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    forms::Form form{"Tree"};
    forms::ImageList images{form, "ImageList1"};
    forms::TreeView tree{form, "TreeView1"};
};

TEST_F(TreeClipboardTest, SourcesAreClassifiedByKind) {
    TreeClipboard c = Take("*??1", "Cut");
    EXPECT_TRUE(c.bCut);
    EXPECT_EQ(c.sSourceKey, "*??1");
    EXPECT_TRUE(c.bFavorite);
    EXPECT_TRUE(c.bContainer);
    EXPECT_FALSE(c.bPublicReport);

    c = Take("*??2");
    EXPECT_FALSE(c.bCut);
    EXPECT_TRUE(c.bFavorite);
    EXPECT_FALSE(c.bContainer);

    c = Take("S1:TABLE;2"); // a leaf object: the kind of its parent's parent
    EXPECT_TRUE(c.bTable);
    EXPECT_TRUE(c.bLeafObject);
    EXPECT_FALSE(c.bFavorite);
    // The server is the 1 of "S1", not the 2 that ends the key.
    EXPECT_EQ(c.iSourceServer, 1);

    c = Take("S1:TABLE;1"); // an owner folder: the kind of its parent
    EXPECT_TRUE(c.bTable);
    EXPECT_TRUE(c.bContainer);
    EXPECT_FALSE(c.bKindFolder);

    c = Take("S1:TABLE"); // a kind folder directly under its server is no container
    EXPECT_TRUE(c.bTable);
    EXPECT_TRUE(c.bKindFolder);
    EXPECT_FALSE(c.bContainer);

    c = Take("S1:VYKFORM");
    EXPECT_TRUE(c.bVykForm);

    c = Take("*??S1+ROOT:1");
    EXPECT_TRUE(c.bPublicReport);
    EXPECT_FALSE(c.bFavorite);
    // Sitting below S1 does not make a public report one of the server's object kinds.
    EXPECT_FALSE(c.bTable || c.bQuery || c.bProcedure || c.bVykForm || c.bTableEditorForm);

    // Take always selects a node, so the case without a selection calls SetCutCopySource directly.
    tree.SetSelectedItem(nullptr);
    c.sSourceKey = "stale";
    SetCutCopySource(c, tree, "Copy");
    EXPECT_EQ(c.sSourceKey, ""); // cleared before each fill
}

TEST_F(TreeClipboardTest, OwnerAndRightsFlagsAndNoServerForFavourites) {
    auto& n = tree.Nodes();
    n.Add("FAV", tvwChild, "*??31", "digits in a favourite key", "Excel");
    n.Add("S1:TABLE", tvwChild, "S1:TABLE;7", " ", "TableClose");
    n.Add("S1:TABLE;7", tvwChild, "S1:TABLE;8", "T", "NotePad").SetTag("q?T");
    // These two tags differ only in their last letter: YNNN must block writing, YNNY must not.
    n.Add("*??S1", tvwChild, "*??S1+ROOT:2", "read only", "Excel").SetTag("YNNN");
    n.Add("*??S1", tvwChild, "*??S1+ROOT:3", "owned", "Excel").SetTag("YNNY");

    EXPECT_EQ(Take("*??31").iSourceServer, 0);
    EXPECT_TRUE(Take("S1:TABLE;8").bBlankOwner);   // a leaf under a blank owner
    EXPECT_TRUE(Take("S1:TABLE;7").bBlankOwner);   // the blank owner itself
    EXPECT_FALSE(Take("S1:TABLE;2").bBlankOwner);
    EXPECT_TRUE(Take("*??S1+ROOT:2").bPublicNoWrite);
    EXPECT_FALSE(Take("*??S1+ROOT:3").bPublicNoWrite); // the owner may write
    EXPECT_FALSE(Take("*??S1+ROOT:1").bPublicNoWrite);
}

TEST_F(TreeClipboardTest, IsNodeUnderWalksUpToThePortal) {
    const forms::Node* first = &tree.Nodes()("*??2");
    EXPECT_TRUE(IsNodeUnder(first, tree.Nodes()("*??1")));
    EXPECT_EQ(first, &tree.Nodes()("*??1"));
    // A node counts as being under itself.
    first = &tree.Nodes()("*??1");
    EXPECT_TRUE(IsNodeUnder(first, tree.Nodes()("*??1")));
    first = &tree.Nodes()("*??1");
    EXPECT_FALSE(IsNodeUnder(first, tree.Nodes()("*??2")));
    // The ancestors here run through S1 and PUBLIC to PORTAL, so FAV, a sibling of PUBLIC, is not
    // met.
    first = &tree.Nodes()("S1:TABLE;2");
    EXPECT_FALSE(IsNodeUnder(first, tree.Nodes()("FAV")));
}

} // namespace
} // namespace vykbv
