// Tests of the subtree copy into the favourites: names, images and kinds by source, placement,
// order of copied children, the rights test and the values written.
#include "vykbv/favourites/FavouritesCopy.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The report tree facts that new favourites read, taken from a real tree view.
class TreeFacts : public ReportTree {
public:
    explicit TreeFacts(forms::TreeView& tree) : tree_(tree) {}
    // Copies the facts out of the live node, so the result does not follow later changes to the
    // tree. An unknown key gives nullopt, a root gets an empty ParentKey, and the last sibling
    // keeps the default sibling fields.
    std::optional<TreeNodeFacts> FindNode(const std::string& key) const override {
        const forms::Node* n = tree_.Nodes().Find(key);
        if (!n) return std::nullopt;
        TreeNodeFacts facts;
        facts.Key = n->Key();
        facts.Text = n->Text();
        facts.Image = n->Image();
        facts.ParentKey = n->Parent() ? n->Parent()->Key() : "";
        if (n->Next()) {
            facts.NextSiblingKey = n->Next()->Key();
            facts.NextSiblingImage = n->Next()->Image();
        }
        return facts;
    }
    // No node counts as selected here; the tests name source and parent by key instead.
    std::optional<TreeNodeFacts> SelectedNode() const override { return std::nullopt; }
    std::string GetLocalQuery(bool) override { return ""; }

private:
    forms::TreeView& tree_;
};

// Holds one tree with both the favourites root and a server's catalogue, so that a copy is a move
// of data between two branches of the same TreeView, with its values written to the test's machine
// folder.
class FavouritesCopyTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        g.Tree = &facts;
        // Entry 0 is a blank filler, so that SRV1 has index 1 and matches the node key S1.
        g.ServerList = {ServerEntry{}, ServerEntry{"SRV1"}};
        // The image keys must be in the list before the nodes below are added with them.
        for (const char* key : {"PublicServer", "Start", "Trash", "StackClosed", "StackOpen", "Excel", "NotePad",
                                "Server", "TableFolder", "TableClose", "Table", "QueryFolder", "QueryClose",
                                "Query", "ProcFolder", "ProcClose", "Proc", "VykFormFolder", "VykForm", "FolderR"})
            images.Add(-1, key);
        tree.SetImageList(&images);
        auto& n = tree.Nodes();
        n.Add({}, tvwLast, "PORTAL", LoadResString(100), "PublicServer");
        n.Add("PORTAL", tvwChild, "FAV", LoadResString(101), "Start");
        n.Add("PORTAL", tvwChild, "*WASTE", LoadResString(103), "Trash");
        n.Add("PORTAL", tvwChild, "PUBLIC", LoadResString(102), "PublicServer");
        n.Add("PUBLIC", tvwChild, "S1", LoadResString(109) + "SRV1", "Server");
        n.Add("S1", tvwChild, "S1:TABLE", LoadResString(108), "TableFolder").SetTag("q?");
        n.Add("S1:TABLE", tvwChild, "S1:TABLE;1", "ADM", "TableClose");
        // Catalogue objects carry "q?" and their qualified name in the tag. The expected Query
        // value is the part after the "q?", here ADM.SALES.
        n.Add("S1:TABLE;1", tvwChild, "S1:TABLE;2", "ADM.SALES", "Table").SetTag("q?ADM.SALES");
        n.Add("S1:TABLE;1", tvwChild, "S1:TABLE;3", "Monthly sales", "Table").SetTag("q?ADM.MONTH");
        // The shown text is a resource string and not the object's name, and the catalogue entry
        // added below has an empty comment. A copy therefore has to take its name from the object,
        // ADM.NONE.
        n.Add("S1:TABLE;1", tvwChild, "S1:TABLE;4", LoadResString(1250), "Table").SetTag("q?ADM.NONE");
        n.Add("S1", tvwChild, "S1:QUERY", LoadResString(107), "QueryFolder").SetTag("q?");
        n.Add("S1:QUERY", tvwChild, "S1:QUERY;1", "OWN", "QueryClose");
        for (const char* q : {"Q1", "Q2", "Q3"})
            n.Add("S1:QUERY;1", tvwChild, std::string("S1:QUERY;") + q, std::string("OWN.") + q, "Query")
                .SetTag(std::string("q?OWN.") + q);
        n.Add("S1", tvwChild, "S1:PROC", "procs", "ProcFolder").SetTag("q?");
        n.Add("S1:PROC", tvwChild, "S1:PROC;1", "OWN", "ProcClose");
        n.Add("S1:PROC;1", tvwChild, "S1:PROC;2", "OWN.P", "Proc").SetTag("q?OWN.P");
        n.Add("S1", tvwChild, "S1:VYKFORM", "forms", "VykFormFolder").SetTag("q?");
        n.Add("S1:VYKFORM", tvwChild, "S1:VYKFORM;1", "OWN", "QueryClose");
        n.Add("S1:VYKFORM;1", tvwChild, "S1:VYKFORM;2", "OWN.F", "VykForm").SetTag("q?OWN.F");
        g.CatalogObjects.Add("S1:TABLE;3", "ADM.MONTH", "Monthly sales", true);
        g.CatalogObjects.Add("S1:TABLE;4", "ADM.NONE", "", true);
    }

    // Forces bReturnTopNewKey whatever the caller's options say, because the tests find the copy
    // by the returned key. The options are taken by value, so the caller's own stay as they were.
    std::string Copy(const std::string& source, const std::string& parent, SubtreeCopyOptions o = {}) {
        o.bReturnTopNewKey = true;
        return copier.IterateAddRegKeyAndNodes(&tree.Nodes()(source), parent, o, true);
    }
    std::string Value(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    // Lists the direct children only, in sibling order, which lets a test compare order as well as
    // content.
    std::vector<std::string> Texts(const std::string& key) {
        std::vector<std::string> out;
        for (const forms::Node* c = tree.Nodes()(key).Child(); c; c = c->Next()) out.push_back(c->Text());
        return out;
    }

    // Members are built in this order and destroyed in reverse: the runtime needs the host, the
    // controls need the form, and facts and copier keep hold of the tree, so each must come after
    // what it uses.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    forms::Form form{"Tree"};
    forms::ImageList images{form, "ImageList1"};
    forms::TreeView tree{form, "TreeView1"};
    TreeFacts facts{tree};
    Globals g;
    FavouritesCopier copier{g, tree};
};

TEST_F(FavouritesCopyTest, NamesImagesAndKindsFollowTheSourceKind) {
    struct Row {
        const char* source;
        std::string name;
        const char* image;
        const char* isTable;
        const char* isProc;
        const char* query;
    };
    // One row for each kind of source. Tables and procedures set their own flag, while queries and
    // forms set neither. The last two rows are folders: they become stacks and have no Query
    // value. The S1:QUERY row builds its name from the folder's title and the server name, since
    // "Query folder" titles repeat from server to server.
    const Row rows[] = {
        {"S1:TABLE;2", LoadResString(1251) + " ADM.SALES", "Table", "True", "", "ADM.SALES"},
        {"S1:TABLE;3", "Monthly sales", "Table", "True", "", "ADM.MONTH"}, // the shown comment
        {"S1:TABLE;4", LoadResString(1251) + " ADM.NONE", "Table", "True", "", "ADM.NONE"},
        {"S1:QUERY;Q1", LoadResString(1253) + " OWN.Q1", "Query", "", "", "OWN.Q1"},
        {"S1:PROC;2", LoadResString(1257) + " OWN.P", "Proc", "", "True", "OWN.P"},
        {"S1:VYKFORM;2", LoadResString(1258) + " OWN.F", "VykForm", "", "", "OWN.F"},
        {"S1:TABLE;1", LoadResString(1252) + " ADM", "StackClosed", "", "", ""},
        {"S1:QUERY", InsertStrings({LoadResString(107), "SRV1"}, LoadResString(115)), "StackClosed", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        SubtreeCopyOptions o;
        o.strServer = "SRV1";
        // Each row copies into the same FAV, so later rows also run with earlier copies already in
        // place.
        const std::string key = Copy(row.source, "FAV", o);
        const forms::Node* node = tree.Nodes().Find(key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Parent()->Key(), "FAV");
        EXPECT_EQ(node->Text(), row.name);
        EXPECT_EQ(node->Image(), row.image);
        EXPECT_EQ(Value(key, "Description"), row.name);
        EXPECT_EQ(Value(key, "Server"), "SRV1");
        EXPECT_EQ(Value(key, "IsTable"), row.isTable);
        EXPECT_EQ(Value(key, "IsProc"), row.isProc);
        EXPECT_EQ(Value(key, "Query"), row.query);
        // A stack needs a second image for its open state; the other kinds are not checked for
        // one.
        if (std::string(row.image) == "StackClosed") {
            EXPECT_EQ(node->ExpandedImage(), "StackOpen");
        }
        EXPECT_TRUE(copier.TopWritten());
    }
}

TEST_F(FavouritesCopyTest, FoldersBecomeStacksInTheSourceOrderAndTheOrderIsStored) {
    Copy("S1:TABLE;2", "FAV"); // FAV already has a child: the next copies go first
    const std::string stack = Copy("S1:QUERY", "FAV");
    EXPECT_EQ(tree.Nodes()("FAV").Child()->Key(), stack);
    // The stored child list must agree with the tree, as the favourites are kept there between
    // sessions.
    ASSERT_EQ(ReadChildList(g, "FAV").front(), stack);
    const forms::Node* owner = tree.Nodes()(stack).Child();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Text(), LoadResString(1254) + " OWN");
    const std::vector<std::string> queries{LoadResString(1253) + " OWN.Q1", LoadResString(1253) + " OWN.Q2",
                                           LoadResString(1253) + " OWN.Q3"};
    // Three siblings are enough to expose a reversal: if each copied child were put first, Q1, Q2,
    // Q3 would come out as Q3, Q2, Q1.
    EXPECT_EQ(Texts(owner->Key()), queries);
    std::vector<std::string> stored;
    for (const std::string& k : ReadChildList(g, owner->Key())) stored.push_back(Value(k, "Description"));
    EXPECT_EQ(stored, queries);
    EXPECT_EQ(ReadChildList(g, stack), std::vector<std::string>{owner->Key()});
    // The stack itself, its owner folder and the three queries make 5.
    EXPECT_EQ(copier.CountSubtreeNodes(stack, true), 5);
}

TEST_F(FavouritesCopyTest, PlacementInStacksPublicRootsAndBesideReports) {
    auto& n = tree.Nodes();
    // These nodes are added to the tree alone, without any stored values or child lists.
    n.Add("FAV", tvwChild, "*??10", "stack", "StackClosed");
    n.Add("*??10", tvwChild, "*??11", "first", "Excel");
    n.Add("*??10", tvwChild, "*??12", "second", "Excel");
    n.Add("S1", tvwChild, "*??S1", "public", "FolderR");
    n.Add("*??S1", tvwChild, "*??S1+ROOT:1", "old", "Excel").SetTag("YYYY");

    const std::string inStack = Copy("S1:TABLE;2", "*??10"); // case A: first child
    EXPECT_EQ(n("*??10").Child()->Key(), inStack);
    const std::string beside = Copy("S1:TABLE;2", "*??11"); // case B: right after the report
    EXPECT_EQ(n("*??11").Next()->Key(), beside);
    // The first copy gives inStack, 11, 12 and the second goes in after 11. Since 11 and 12 were
    // never stored by the test, finding them here shows that a copy writes the whole order of its
    // siblings and not just its own key.
    EXPECT_EQ(ReadChildList(g, "*??10"), (std::vector<std::string>{inStack, "*??11", beside, "*??12"}));
    const std::string last = Copy("S1:TABLE;2", "*??S1"); // case C: a public root takes it last
    EXPECT_EQ(n("*??S1").Child()->LastSibling()->Key(), last);
}

TEST_F(FavouritesCopyTest, PublicCopyKeepsNamesAndValuesAndSkipsWhatMayNotBeRead) {
    auto& n = tree.Nodes();
    n.Add("S1", tvwChild, "*??S1", "public", "FolderR");
    n.Add("*??S1", tvwChild, "*??S1+ROOT:1", "shared", "StackClosed").SetTag("YNNN");
    // "secret" is tagged NNNN and is left out of the first copy. "inside secret" goes with it
    // despite its own YYYY, because a skipped folder takes its whole subtree along. The blank tag
    // of the last node does not stop that node from being copied.
    n.Add("*??S1+ROOT:1", tvwChild, "*??S1+ROOT:1:2", "secret", "StackClosed").SetTag("NNNN");
    n.Add("*??S1+ROOT:1:2", tvwChild, "*??S1+ROOT:1:2:3", "inside secret", "Excel").SetTag("YYYY");
    n.Add("*??S1+ROOT:1", tvwChild, "*??S1+ROOT:1:4", "blank tag", "Excel").SetTag(" ");
    // Stored directly under the source key, since a public copy has to carry over values that the
    // tree node does not hold.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??S1+ROOT:1:4"), "Query", "Q.X"));

    SubtreeCopyOptions o;
    o.bPublicReportBeingCopied = true;
    const std::string top = Copy("*??S1+ROOT:1", "FAV", o);
    EXPECT_EQ(Texts(top), std::vector<std::string>{"blank tag"});
    const std::string leaf = n(top).Child()->Key();
    EXPECT_EQ(Value(leaf, "Query"), "Q.X");
    // The copied top and "blank tag" make 2.
    EXPECT_EQ(copier.CountSubtreeNodes(top, true), 2);

    // Resets the options so that nothing from the first copy affects the second.
    o = {};
    o.bPublicReportBeingCopied = true;
    o.bPastingFavsToFAv = true; // pasted favourites are copied whatever their tags say
    const std::string all = Copy("*??S1+ROOT:1", "FAV", o);
    // Now "secret" and "inside secret" come along as well: 2 + 2 = 4.
    EXPECT_EQ(copier.CountSubtreeNodes(all, true), 4);
}

TEST_F(FavouritesCopyTest, LocalQueryReportWithoutSource) {
    SubtreeCopyOptions o;
    o.bLocalQuery = true;
    o.bReturnTopNewKey = true;
    o.strServer = "SRV1";
    o.sLocalQryDesc = "local q";
    // With no source node there is nothing to take a name or kind from, so the text comes from
    // sLocalQryDesc and the server from strServer.
    const std::string key = copier.IterateAddRegKeyAndNodes(nullptr, "FAV", o, true);
    const forms::Node* node = tree.Nodes().Find(key);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text(), "local q");
    EXPECT_EQ(node->Image(), "NotePad");
    EXPECT_EQ(Value(key, "Description"), "local q");
    EXPECT_EQ(Value(key, "Server"), "SRV1");
    // FAV starts without children here, so the stored list holds just the new key.
    EXPECT_EQ(ReadChildList(g, "FAV"), std::vector<std::string>{key});
}

} // namespace
} // namespace vykbv
