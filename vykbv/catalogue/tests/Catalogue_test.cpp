// Tests of the server catalogue's kind folders: which folders a fill adds for the object-list
// filter, the server's resource limits and type, and what becomes of the server's placeholder.
#include "vykbv/catalogue/Catalogue.h"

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

class FillServerFoldersTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        for (const char* key : {"PublicServer", "Server", "FormFolder", "FolderR", "VykFormFolder", "ProcFolder", "QueryFolder", "TableFolder"}) images.Add(-1, key);
        tree.SetImageList(&images);
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        g.ServerList.assign(3, ServerEntry{});
        g.ServerList[2].sServer = "TWO";
        g.ServerList[2].iLimit53 = true;
        g.ServerList[2].bLimit45Restricted = true;
        MakeServer();
    }
    // The servers root with server 2 unfilled: its placeholder child only.
    void MakeServer() {
        tree.Nodes().Clear();
        tree.Nodes().Add({}, tvwLast, "PUBLIC", "servers", "PublicServer");
        forms::Node& server = tree.Nodes().Add("PUBLIC", tvwChild, "S2", LoadResString(109) + "TWO", "Server");
        server.SetSorted(true);
        tree.Nodes().Add(&server, tvwChild, "X2", LoadResString(112));
    }
    void Filter(const std::set<std::string>& on) {
        for (const char* flag : {"bTarvForms", "bPublicReports", "bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, on.count(flag) ? "1" : "0");
    }
    std::set<std::string> Children() {
        std::set<std::string> keys;
        for (const forms::Node* c = tree.Nodes()("S2").Child(); c; c = c->Next()) keys.insert(c->Key());
        return keys;
    }
    bool Fill(const std::string& kind = "", const std::string& owner = "") {
        std::string key = "S2";
        return FillServerFolders(g, key, tree, kind, owner);
    }

    Globals g;
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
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
        MakeServer();
        Filter(c.filter);
        g.ServerList[2].iLimit53 = c.limit53;
        g.ServerList[2].bLimit45Restricted = c.limit45;
        g.ServerList[2].bOdbcServer = c.odbc;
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
    const forms::Node& root = tree.Nodes()("*??S2");
    EXPECT_EQ(root.Text(), "מועדפים ציבוריים");
    EXPECT_EQ(root.Image(), "FolderR");
    EXPECT_EQ(root.Tag(), "N?");
    EXPECT_EQ(tree.Nodes()("S2:QUERY").Image(), "QueryFolder");
    EXPECT_EQ(tree.Nodes()("S2:QUERY").Tag(), "q?");
    EXPECT_TRUE(tree.Nodes()("S2").Sorted());
}

TEST_F(FillServerFoldersTest, AFolderRefreshAddsThatFolderAloneAndSelectsIt) {
    Filter({"bQuery", "bTable"});
    ASSERT_TRUE(Fill());
    tree.Nodes().Remove("S2:TABLE");
    ASSERT_TRUE(Fill("TableFolder"));
    EXPECT_EQ(Children(), (std::set<std::string>{"S2:QUERY", "S2:TABLE"}));
    EXPECT_EQ(tree.SelectedItem(), &tree.Nodes()("S2:TABLE"));
    // A refresh of one owner adds no folder and leaves the server selected.
    ASSERT_TRUE(Fill("QueryFolder", "OWNER"));
    EXPECT_EQ(Children(), (std::set<std::string>{"S2:QUERY", "S2:TABLE"}));
    EXPECT_EQ(tree.SelectedItem(), &tree.Nodes()("S2"));
    EXPECT_EQ(CatalogNodeKey("s2", "VykForm"), "S2:VYKFORM");
}

} // namespace
} // namespace vykbv
