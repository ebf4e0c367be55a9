// Tests of the server catalogue: which folders a fill adds for the object-list filter, the
// server's resource limits and type, what becomes of the server's placeholder, and the owner and
// object nodes listed from the sample server's catalogue.
#include "vykbv/catalogue/Catalogue.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/com/conversions.h"
#include "platform/vykwin/test_facility.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/tests/ProductRegistration.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Runs the catalogue fill against the registered product library and a tree holding one server
// node, S2, and judges it by the nodes it leaves behind. SetUp registers the library, creates the
// product object and builds the node; after that a test stores its choice of kinds with Filter,
// calls Fill and reads the tree back through Children or Listed. The choice travels through the
// registry, so Filter has to come before Fill. Tests that fill repeatedly rebuild the node with
// MakeServer or remove a folder in between, and TearDown withdraws scripted failures.
class FillServerFoldersTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        // Nodes name their pictures by these keys. The list has "Excel" but no "Sprelli", and the
        // fallback check in FilterPatternsChooseTheListedObjects depends on that absence.
        for (const char* key : {"PublicServer", "Server", "FormFolder", "FolderR", "VykFormFolder", "ProcFolder",
                                "QueryFolder", "TableFolder", "QueryClose", "QueryOpen", "ProcClose", "ProcOpen",
                                "VykFormClose", "VykFormOpen", "TableClose", "TableOpen", "VykForm", "Proc", "NotePad",
                                "Excel", "FormsClose", "FormsOpen", "Form"})
            images.Add(-1, key);
        tree.SetImageList(&images);
        ASSERT_TRUE(testing::RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        std::string noKey;
        ASSERT_TRUE(CreateProductObject(g, noKey, false));
        // Server 2 is the sample server, whose catalogue the object folders list.
        g.ServerList.assign(3, ServerEntry{});
        // The list index is also the number in the node keys: entry 2 belongs to "S2" and its
        // placeholder "X2". Both limits start out true, so that every kind can be offered until a
        // test takes one away.
        g.ServerList[2].sServer = "SAMPLE";
        g.ServerList[2].iLimit53 = true;
        g.ServerList[2].bLimit45Restricted = true;
        MakeServer();
    }
    // The servers root with server 2 unfilled: its placeholder child only.
    void MakeServer() {
        tree.Nodes().Clear();
        tree.Nodes().Add({}, tvwLast, "PUBLIC", "servers", "PublicServer");
        forms::Node& server = tree.Nodes().Add("PUBLIC", tvwChild, "S2", LoadResString(109) + "SAMPLE", "Server");
        server.SetSorted(true);
        tree.Nodes().Add(&server, tvwChild, "X2", LoadResString(112));
    }
    // Writes all six flags on each call, "0" for those not named, so nothing chosen by an earlier
    // case carries over.
    void Filter(const std::set<std::string>& on) {
        for (const char* flag : {"bTarvForms", "bPublicReports", "bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, on.count(flag) ? "1" : "0");
    }
    // Collects keys into a set, so the checks do not depend on the order in which the sorted
    // server node shows its folders.
    std::set<std::string> Children() {
        std::set<std::string> keys;
        for (const forms::Node* c = tree.Nodes()("S2").Child(); c; c = c->Next()) keys.insert(c->Key());
        return keys;
    }
    // An empty kind asks for every folder the filter chose. A kind such as "TableFolder" limits
    // the fill to that folder, and an owner as well limits it to that owner inside a folder
    // already there.
    bool Fill(const std::string& kind = "", const std::string& owner = "") {
        std::string key = "S2";
        return FillServerFolders(g, key, tree, kind, owner);
    }

    // Runs even when an ASSERT has left a test early, so a failure scripted for one test cannot
    // strike the next.
    void TearDown() override { vyk::vykwin::testing::ResetTestFacilities(); }
    // The texts of a folder's owner nodes and, below each, its objects' texts.
    std::map<std::string, std::set<std::string>> Listed(const std::string& folderKey) {
        // An owner gets an entry only when the inner loop finds an object below it, so an owner
        // node without children would not show up in the result.
        std::map<std::string, std::set<std::string>> owners;
        for (const forms::Node* o = tree.Nodes()(folderKey).Child(); o; o = o->Next())
            for (const forms::Node* c = o->Child(); c; c = c->Next()) owners[o->Text()].insert(c->Text());
        return owners;
    }

    Globals g;
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    // The image list and the tree are constructed on this form, so it has to be declared before
    // them.
    forms::Form form{"Catalogue"};
    forms::ImageList images{form, "ImageList1"};
    forms::TreeView tree{form, "TreeView1"};
};

TEST_F(FillServerFoldersTest, FolderChoiceByFilterLimitsAndServerType) {
    const std::set<std::string> all = {"bTarvForms", "bPublicReports", "bForm", "bProc", "bQuery", "bTable"};
    struct Case {
        const char* name;
        std::set<std::string> filter;
        bool limit53, limit45, odbc;
        std::set<std::string> folders;
    };
    // A folder appears only if the filter, the limits and the server type all admit it. In the
    // sixth row the ODBC server leaves tables only and the missing limit 45 takes tables away, so
    // nothing remains and the placeholder stays.
    const Case cases[] = {
        {"everything", all, true, true, false,
         {"S2:FORMS", "*??S2", "S2:VYKFORM", "S2:PROC", "S2:QUERY", "S2:TABLE"}},
        {"queries and public folders", {"bQuery", "bPublicReports"}, true, true, false, {"S2:QUERY", "*??S2"}},
        {"no limit 53: the public root only", all, false, true, false, {"*??S2"}},
        {"no limit 45: no tables", all, true, false, false, {"S2:FORMS", "*??S2", "S2:VYKFORM", "S2:PROC", "S2:QUERY"}},
        {"an ODBC server without catalogue server: tables only", all, true, true, true, {"S2:TABLE"}},
        {"ODBC without limit 45: nothing", all, true, false, true, {"X2"}},
        {"nothing chosen: the placeholder stays", {}, true, true, false, {"X2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an unfilled node; folders left by the case before would otherwise
        // be counted by Children.
        MakeServer();
        Filter(c.filter);
        g.ServerList[2].iLimit53 = c.limit53;
        g.ServerList[2].bLimit45Restricted = c.limit45;
        g.ServerList[2].bOdbcServer = c.odbc;
        // A fill that adds no folder still succeeds, so true does not mean that the placeholder is
        // gone.
        EXPECT_TRUE(Fill());
        EXPECT_EQ(Children(), c.folders);
        if (c.folders.count("X2")) {
            EXPECT_EQ(tree.Nodes()("X2").Text(), LoadResString(112)); // unfilled: the next expansion tries again
        }
        EXPECT_EQ(tree.SelectedItem(), &tree.Nodes()("S2"));
    }
}

TEST_F(FillServerFoldersTest, FoldersCarryTheirKeysTextsImagesAndTags) {
    Filter({"bTarvForms", "bPublicReports", "bQuery"});
    ASSERT_TRUE(Fill());
    const forms::Node& forms = tree.Nodes()("S2:FORMS");
    EXPECT_EQ(forms.Text(), LoadResString(104));
    EXPECT_EQ(forms.Image(), "FormFolder");
    EXPECT_EQ(forms.Tag(), "");
    // The public root's key ends with the server's key instead of starting with it, so a search
    // for keys beginning "S2:" does not find this folder.
    const forms::Node& root = tree.Nodes()("*??S2");
    EXPECT_EQ(root.Text(), "מועדפים ציבוריים");
    EXPECT_EQ(root.Image(), "FolderR");
    EXPECT_EQ(root.Tag(), "N?");
    EXPECT_EQ(tree.Nodes()("S2:QUERY").Image(), "QueryFolder");
    EXPECT_EQ(tree.Nodes()("S2:QUERY").Tag(), "q?");
    EXPECT_TRUE(tree.Nodes()("S2").Sorted());
}

// The public root filled marks the server's public folders loaded (so that hiding it cleans their
// entries); rights that cannot be read end the fill, unless the server offers public folders by its
// limit 54, which fills the root without them.
TEST_F(FillServerFoldersTest, ThePublicRootMarksItsServerLoadedAndItsRightsFailingEndTheFill) {
    struct Case {
        const char* what;
        bool failRights, limit54;
        bool completed, root, queries, loaded;
    };
    // The server's public root, as the first save of a public folder writes it.
    Filter({"bPublicReports"});
    // This first fill also signs on to the server, which provides the oProduct that the save and
    // the commit below work through.
    ASSERT_TRUE(Fill());
    ASSERT_TRUE(RunSlot(g, 3, 2, {vyk::com::Variant(std::string(" ROOT")), vyk::com::Variant(std::string("TOP")),
                                  vyk::com::Variant(std::string()), vyk::com::Variant(std::int32_t(0)),
                                  vyk::com::Variant(std::string("2026-12-18-06.00.00.000000"))}));
    // A result of 0 means success. The commit makes the root's row lasting before the cases
    // connect and fill again.
    ASSERT_EQ(::CLng(g.ServerList[2].oProduct.Call("commit")), 0);
    // The last four columns are the outcome. The queries folder shows whether the fill went on
    // beyond the public root, and the first row shows that a root in the tree is not yet a loaded
    // one: it is added, but the server is not marked.
    const Case cases[] = {
        {"no rights below the root: the root alone", false, false, true, true, true, false},
        {"no rights below the root, limit 54: filled", false, true, true, true, true, true},
        {"rights refused", true, false, false, false, false, false},
        {"rights refused, limit 54: filled without them", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the failure scripted by the previous case and comes before the connect, which must
        // not run into it.
        vyk::vykwin::testing::ResetTestFacilities();
        MakeServer();
        Filter({"bPublicReports", "bQuery"});
        ServerEntry& entry = g.ServerList[2];
        // The flag may be true from the previous case, so it is cleared to show what this fill
        // alone does.
        entry.bPublicFoldersLoaded = false;
        entry.iLimit54 = c.limit54;
        std::string name = entry.sServer, errorText;
        // Signs on before the failure is scripted, because the case that is cut short leaves the
        // server signed off. With the sign-on already done, the count to the second Open covers
        // the fill's own statements.
        ASSERT_TRUE(ConnectServer(g, name, 2, false, errorText, false, false)) << errorText;
        if (c.failRights) {
            // The second statement the fill opens is the rights of the root's children.
            vyk::vykwin::testing::ScriptedFailure failure;
            failure.member = "Open";
            failure.call = 2;
            failure.text = "rights withheld";
            vyk::vykwin::testing::ScriptFailure("SAMPLE", failure);
            host.AnswerMessageBox(vbOK); // the failed statement says why
        }
        EXPECT_EQ(Fill(), c.completed);
        // The queued OK must have been taken, which proves that the refused statement really
        // showed its message box, also in the limit 54 case where the fill goes on.
        EXPECT_TRUE(host.AllUsed());
        EXPECT_EQ(tree.Nodes().Exists("*??S2"), c.root);
        EXPECT_EQ(tree.Nodes().Exists("S2:QUERY"), c.queries);
        EXPECT_EQ(entry.bPublicFoldersLoaded, c.loaded);
        EXPECT_EQ(entry.bConnected, c.completed) << "a fill cut short signs the server off";
    }
}

TEST_F(FillServerFoldersTest, AFolderRefreshAddsThatFolderAloneAndSelectsIt) {
    Filter({"bQuery", "bTable"});
    ASSERT_TRUE(Fill());
    // Only the tables folder is taken away, so the refresh has to bring it back beside the
    // untouched queries folder and without adding the other kinds.
    tree.Nodes().Remove("S2:TABLE");
    ASSERT_TRUE(Fill("TableFolder"));
    EXPECT_EQ(Children(), (std::set<std::string>{"S2:QUERY", "S2:TABLE"}));
    EXPECT_EQ(tree.SelectedItem(), &tree.Nodes()("S2:TABLE"));
    // A refresh of one owner adds no folder and leaves the server selected.
    ASSERT_TRUE(Fill("QueryFolder", "OWNER"));
    EXPECT_EQ(Children(), (std::set<std::string>{"S2:QUERY", "S2:TABLE"}));
    EXPECT_EQ(tree.SelectedItem(), &tree.Nodes()("S2"));
    // The key is put together in capitals from both parts, whatever their case in the call.
    EXPECT_EQ(CatalogNodeKey("s2", "VykForm"), "S2:VYKFORM");
}

TEST_F(FillServerFoldersTest, SampleQueriesAreListedUnderTheirOwnerWithNamesAndComments) {
    Filter({"bQuery", "bProc"});
    // The report application decides the picture of listed queries, hence "Excel" below;
    // procedures keep "Proc" regardless of this setting.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Report", "Excel");
    ASSERT_TRUE(Fill());
    const std::map<std::string, std::set<std::string>> queries = {
        {"Q", {"ADD_NOTE", "CUSTOMERS_ABOVE_CREDIT", "CUSTOMERS_IN_CITY", "CUSTOMER_LIST", "NO_ORDERS",
               "ORDERS_BY_STATUS", "REGIONAL_SALES", "SALES_BY_CATEGORY"}}};
    EXPECT_EQ(Listed("S2:QUERY"), queries);
    EXPECT_EQ(Listed("S2:PROC"), (std::map<std::string, std::set<std::string>>{{"Q", {"MONTHLY_ORDERS"}}}));
    const forms::Node& owner = *tree.Nodes()("S2:QUERY").Child();
    EXPECT_EQ(owner.Image(), "QueryClose");
    EXPECT_EQ(owner.ExpandedImage(), "QueryOpen");
    EXPECT_EQ(owner.Tag(), "");
    const forms::Node* list = owner.Child();
    while (list && list->Text() != "CUSTOMER_LIST") list = list->Next();
    // The loop ends on null when the query is missing, so the test has to stop here before the
    // node is used.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Tag(), "q?Q.CUSTOMER_LIST");
    EXPECT_EQ(list->Image(), "Excel"); // the report application's type word
    EXPECT_EQ(tree.Nodes()("S2:PROC").Child()->Child()->Image(), "Proc");

    // Every listed node is in the catalogue collection: objects with their names and comments,
    // owners and the queries folder with their keys as names; the procedures folder is not.
    const c_VykObjects* object = g.CatalogObjects.Item(list->Key());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->sName(), "CUSTOMER_LIST");
    EXPECT_EQ(object->sComment(), "Every customer with city and credit limit");
    // The comment is fetched along with the name, but is not marked as displayed until something
    // shows it.
    EXPECT_FALSE(object->bCommentDisplayed());
    ASSERT_NE(g.CatalogObjects.Item(owner.Key()), nullptr);
    EXPECT_EQ(g.CatalogObjects.Item(owner.Key())->sName(), owner.Key());
    ASSERT_NE(g.CatalogObjects.Item("S2:QUERY"), nullptr);
    EXPECT_EQ(g.CatalogObjects.Item("S2:PROC"), nullptr);

    // Refilling the folder gives its nodes new keys.
    const std::string ownerKey = owner.Key();
    // The references owner and list point to nodes inside this folder and must not be used after
    // the removal; that is why the owner's key was copied first.
    tree.Nodes().Remove("S2:QUERY");
    ASSERT_TRUE(Fill("QueryFolder"));
    EXPECT_EQ(Listed("S2:QUERY"), queries);
    EXPECT_NE(tree.Nodes()("S2:QUERY").Child()->Key(), ownerKey);
    // An owner refresh lists only matching owners into the folder that is there.
    tree.Nodes().Remove(*tree.Nodes()("S2:QUERY").Child());
    // An owner that matches nothing is no error: the fill returns true and the folder simply stays
    // empty.
    ASSERT_TRUE(Fill("QueryFolder", "NOBODY"));
    EXPECT_TRUE(Listed("S2:QUERY").empty());
    ASSERT_TRUE(Fill("QueryFolder", "Q"));
    EXPECT_EQ(Listed("S2:QUERY"), queries);
}

TEST_F(FillServerFoldersTest, AListTheProductRefusesIsAskedOnceMoreThenReported) {
    struct Case {
        const char* name;
        int failures; // of the list calls, from the first
        bool filled;
    };
    // The list call is tried twice. One failure is hidden by the second try, which lists the
    // queries without any message; two failures use up both tries, so the fill returns false and
    // shows one box.
    const Case cases[] = {
        {"the second call lists", 1, true},
        {"both calls fail", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeServer();
        Filter({"bQuery"});
        for (int call = 1; call <= c.failures; ++call)
            vyk::vykwin::testing::ScriptFailure("*", {"GetVykObjectList", call, -1, -1, 1, "list refused"});
        // The host keeps its record of boxes across the cases, so each case compares against the
        // count at its own start.
        const std::size_t boxes = host.MessageBoxes().size();
        if (!c.filled) host.AnswerMessageBox(vbOK);
        EXPECT_EQ(Fill(), c.filled);
        EXPECT_EQ(!Listed("S2:QUERY").empty(), c.filled);
        // Has to be an ASSERT, since the prompt check below reads the last box and needs one to
        // exist.
        ASSERT_EQ(host.MessageBoxes().size() - boxes, c.filled ? 0u : 1u);
        if (!c.filled) {
            EXPECT_EQ(host.MessageBoxes().back().Prompt, "list refused");
        }
        // Clears what was scripted, so the next case counts its list calls from the first again.
        vyk::vykwin::testing::ResetTestFacilities();
    }
}

TEST_F(FillServerFoldersTest, OwnersSplitFromNamesAndGroupTheirObjects) {
    // The owner is the part before the first dot, so "A.B.C" gives "A". Double quotes or backticks
    // shield dots within them, as in `A.B`.C.D, which gives `A.B`. A name with no dot, or with
    // nothing before it, belongs to the owner written as one blank.
    const std::pair<const char*, const char*> owners[] = {
        {"ADMIN.SALES", "ADMIN"}, {"SALES", " "}, {"", " "}, {"\"MY.OWNER\".SALES", "\"MY.OWNER\""},
        {"`A.B`.C.D", "`A.B`"}, {".SALES", " "}, {"A.B.C", "A"},
    };
    for (const auto& [name, owner] : owners) EXPECT_EQ(GetObjectOwner(name), owner) << name;

    // The folder is added by hand because AddObjectNodes is given the key of an existing folder
    // and the objects themselves, so this test needs no listing from the server.
    tree.Nodes().Add("S2", tvwChild, "S2:QUERY", "queries", "QueryFolder");
    // Sorted by full name without regard to case: owners that differ in case are adjacent but
    // still two owners; objects without owner keep their full names.
    AddObjectNodes(g, {{"LONE", "c1"}, {"a.X", ""}, {"A.Y", ""}, {"\"MY.OWNER\".T", ""}}, "Query", "S2:QUERY", tree,
                   "NotePad");
    // A list of pairs and not the map that Listed returns: were one owner split over two nodes, a
    // map would merge them and hide it.
    std::vector<std::pair<std::string, std::vector<std::string>>> built;
    for (const forms::Node* o = tree.Nodes()("S2:QUERY").Child(); o; o = o->Next()) {
        built.push_back({o->Text(), {}});
        for (const forms::Node* c = o->Child(); c; c = c->Next()) built.back().second.push_back(c->Text());
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {" ", {"LONE"}}, {"a", {"X"}}, {"A", {"Y"}}, {"\"MY.OWNER\"", {"T"}}};
    // The folder sorts its owners for display; which owners hold which objects is the point here.
    std::sort(built.begin(), built.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
}

TEST_F(FillServerFoldersTest, FilterPatternsChooseTheListedObjects) {
    std::string name = "SAMPLE", error;
    ASSERT_TRUE(ConnectServer(g, name, 2, false, error, false, false)) << error;
    using Listing = std::map<std::string, std::set<std::string>>;
    struct Case {
        const char* kind;   // the one flag set
        const char* folder;
        const char* owner;
        const char* name;
        Listing listed;
    };
    // Patterns match without regard to case, so "q" and "cust%" list the same queries as "Q" and
    // "CUST%". They must cover the whole value: "o'b%" finds O'BRIEN, while "O'" without a
    // wildcard finds nobody.
    const Case cases[] = {
        {"bQuery", "S2:QUERY", "Q", "CUST%", {{"Q", {"CUSTOMERS_ABOVE_CREDIT", "CUSTOMERS_IN_CITY", "CUSTOMER_LIST"}}}},
        {"bQuery", "S2:QUERY", "q", "cust%", {{"Q", {"CUSTOMERS_ABOVE_CREDIT", "CUSTOMERS_IN_CITY", "CUSTOMER_LIST"}}}},
        {"bQuery", "S2:QUERY", "%", "NO_ORDERS", {{"Q", {"NO_ORDERS"}}}},
        {"bQuery", "S2:QUERY", "NOBODY", "%", {}},
        {"bProc", "S2:PROC", "%", "MONTHLY%", {{"Q", {"MONTHLY_ORDERS"}}}},
        {"bForm", "S2:VYKFORM", "%", "%", {{"Q", {"CUSTOMER_REPORT"}}}},
        {"bTable", "S2:TABLE", "MAIN", "C%", {{"MAIN", {"CITIES", "CUSTOMERS"}}}},
        {"bTable", "S2:TABLE", "OTHER", "%", {}},
        // The table editor's forms: an owner holding a dot is quoted, apostrophes match as typed.
        {"bTarvForms", "S2:FORMS", "%", "%",
         {{"Q", {"CUSTOMER_EDIT", "ORDER_ENTRY"}}, {"\"SALES.EAST\"", {"REGION_FORM"}}, {"O'BRIEN", {"STAFF_CARD"}}}},
        {"bTarvForms", "S2:FORMS", "o'b%", "staff%", {{"O'BRIEN", {"STAFF_CARD"}}}},
        {"bTarvForms", "S2:FORMS", "O'", "%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.owner + " " + c.name);
        MakeServer();
        Filter({c.kind});
        // The patterns reach the fill through the same two registry values that the filter dialog
        // stores on OK.
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectOwner", c.owner);
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectName", c.name);
        EXPECT_TRUE(Fill());
        // The folder must exist even where the expected listing is empty, because a chosen kind
        // gets its folder before anything is known to match.
        ASSERT_TRUE(tree.Nodes().Exists(c.folder));
        EXPECT_EQ(Listed(c.folder), c.listed);
    }
    // A report application without an image of its own still lists its queries.
    MakeServer();
    Filter({"bQuery"});
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Report", "Sprelli");
    // The last case left "O'" as the owner pattern, which would hide every query. The name pattern
    // needs no reset, as that case left it at "%".
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectOwner", "%");
    ASSERT_TRUE(Fill());
    ASSERT_NE(tree.Nodes()("S2:QUERY").Child(), nullptr);
    // With no picture named after the application, the query falls back to the one its owner
    // folder uses.
    EXPECT_EQ(tree.Nodes()("S2:QUERY").Child()->Child()->Image(), "QueryClose");
    // The pattern is put in capitals and its apostrophe doubled, so o'b becomes 'O''B' and cannot
    // end the SQL literal early.
    EXPECT_EQ(ObjectViewQuery("o'b", "%"),
              "SELECT A.OWNER, A.NAME FROM \"Gredo.OBJECT_VIEW\" A WHERE A.OWNER LIKE 'O''B' AND A.NAME LIKE '%' "
              "AND A.SEQ = 1 ORDER BY A.OWNER, A.NAME");
}

} // namespace
} // namespace vykbv
