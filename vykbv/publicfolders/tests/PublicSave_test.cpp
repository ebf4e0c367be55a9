// Tests of public folders end to end: two copies of the program (two workstations, one for each
// brand's settings) signed on as two users of the sample server, retrieving, editing and saving
// one public folder; and a restart that finds what was saved.
#include "vykbv/publicfolders/PublicSave.h"

#include <dlfcn.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/settings.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

bool RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    if (!library) return false;
    auto fn = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
    return fn && fn() == 0;
}

class PublicFoldersTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY)
        ASSERT_TRUE(RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        ASSERT_TRUE(RegisterLibrary(CANCELSERVER_LIBRARY));
#else
        GTEST_SKIP() << "the product stand-in or the cancel server is not built";
#endif
        // The sample server asks for a sign-on and knows two users.
        ASSERT_FALSE(vyk::vykwin::Session().ServerList().empty());
        vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
        vyk::vykwin::ServerSettings sample = *settings.Server("SAMPLE");
        sample.signOnRequired = true;
        sample.userId = "ANNA";
        sample.passwordHash = vyk::vykwin::HashPassword("anna-pw");
        sample.accounts["BEN"] = vyk::vykwin::HashPassword("ben-pw");
        settings.PutServer(sample);
        ASSERT_TRUE(settings.Save());
    }

    // One workstation's copy of the program: the first brand's settings, or the second's.
    struct Copy {
        Globals g;
        std::unique_ptr<FrmSelectQry> window;
        forms::TreeView& Tree() { return window->TreeView1; }
        forms::Node* Node(const std::string& key) { return Tree().Nodes().Find(key); }
    };
    std::unique_ptr<Copy> Start(const char* exe, const char* user, const char* password) {
        auto copy = std::make_unique<Copy>();
        copy->g.AppEXEName = exe;
        copy->g.AppPath = machine_.Path().string();
        SetBrandSettings(copy->g);
        for (const char* flag : {"bTarvForms", "bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", flag, "0");
        SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", "bPublicReports", "1");
        // The filter was chosen before: the first Open lists at once instead of asking again.
        SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", "bShowOptions", "0");
        copy->window = std::make_unique<FrmSelectQry>(copy->g);
        copy->window->Load();
        copy->g.bSuppressTreeEvents = false;
        forms::MessageLoop::Get().Advance(200);
        host.AnswerInputBox(std::string(user)).AnswerInputBox(std::string(password)).AnswerMessageBox(vbNo);
        copy->Tree().UserToggleNode(copy->Tree().Nodes()("S1"));
        EXPECT_TRUE(copy->g.ServerList[1].bConnected) << user << " could not sign on";
        EXPECT_NE(copy->Node("*??S1"), nullptr) << "the public root is shown";
        return copy;
    }
    // Opens a public folder as a person does: expanding it retrieves its content.
    void Expand(Copy& copy, const std::string& key) {
        forms::Node* node = copy.Node(key);
        ASSERT_NE(node, nullptr) << key;
        if (!node->Expanded()) copy.Tree().UserToggleNode(*node);
    }
    // New folder below the selected node, named as the person types it.
    std::string NewFolder(Copy& copy, const std::string& parentKey, const std::string& name) {
        copy.Tree().SetSelectedItem(copy.Node(parentKey));
        copy.window->NewFolderFavourites_Click();
        forms::Node* made = copy.Tree().SelectedItem();
        EXPECT_TRUE(copy.Tree().IsEditingLabel());
        copy.Tree().EndLabelEdit(name);
        return made ? made->Key() : std::string();
    }
    // A report placed in a public folder, as a copy into the folder leaves it.
    std::string NewReport(Copy& copy, const std::string& parentKey, const std::string& name) {
        forms::Node* parent = copy.Node(parentKey);
        std::string prefix;
        const std::string key = NewFavoriteKey(copy.g, prefix);
        forms::Node& node = copy.Tree().Nodes().Add(parent, tvwChild, key, name, "Excel");
        node.SetTag("YYYY");
        std::string application = "Excel";
        CreateFavoriteEntry(copy.g, "SAMPLE", application, key, name, "Q.CUSTOMER_LIST", false, false, false, "", true);
        StackSaveOrder(copy.g, parentKey, copy.Tree());
        if (parent->Image() == "FolderR" && parent->Tag().back() != 'Y') parent->SetTag(parent->Tag() + "Y");
        copy.g.ServerList[1].bPublicChanged = true;
        return key;
    }
    static std::vector<std::string> ChildTexts(forms::Node* node) {
        std::vector<std::string> out;
        for (forms::Node* c = node ? node->Child() : nullptr; c; c = c->Next()) out.push_back(c->Text());
        return out;
    }
    forms::Node* ChildNamed(forms::Node* parent, const std::string& text) {
        for (forms::Node* c = parent ? parent->Child() : nullptr; c; c = c->Next())
            if (c->Text() == text) return c;
        return nullptr;
    }
    // Saves and returns the message boxes the save showed.
    std::vector<std::string> Save(Copy& copy) {
        const std::size_t before = host.MessageBoxes().size();
        SaveChangesToPublicReports(copy.g);
        std::vector<std::string> shown;
        for (std::size_t i = before; i < host.MessageBoxes().size(); ++i) shown.push_back(host.MessageBoxes()[i].Prompt);
        return shown;
    }
    void Rename(Copy& copy, const std::string& key, const std::string& name) {
        copy.Tree().SetSelectedItem(copy.Node(key));
        copy.window->MenuSetUP();
        copy.window->mRename_Click();
        copy.Tree().EndLabelEdit(name);
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

TEST_F(PublicFoldersTest, FolderAndReportSavedInThePublicRootAreThereAfterARestart) {
    {
        auto anna = Start("VykBv", "ANNA", "anna-pw");
        const std::string folder = NewFolder(*anna, "*??S1", "Sales reports");
        NewReport(*anna, "*??S1", "Customer list");
        EXPECT_TRUE(anna->window->mSaveReport.Enabled() || anna->g.ServerList[1].bPublicChanged);
        EXPECT_EQ(Save(*anna), std::vector<std::string>{}) << "a save without complaints";
        EXPECT_FALSE(anna->g.ServerList[1].bPublicChanged);
        forms::Node* root = anna->Node("*??S1");
        ASSERT_EQ(ChildTexts(root).size(), 2u);
        for (forms::Node* c = root->Child(); c; c = c->Next()) {
            EXPECT_TRUE(IsValidPublicNodeKey(c->Key())) << c->Key() << " has its public key";
            EXPECT_EQ(c->Tag().substr(0, 5), "YYYY?") << "the owner's full rights";
        }
        EXPECT_EQ(anna->Node(folder), nullptr) << "the personal key is gone";
        anna->window->Unload();
    }
    // The next start in the same machine folder: the clean-up of the last exit removed the public
    // keys; the server holds them.
    auto again = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* root = again->Node("*??S1");
    std::vector<std::string> texts = ChildTexts(root);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Customer list", "Sales reports"}));
    forms::Node* report = ChildNamed(root, "Customer list");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(GetRegValue(again->g, HKEY_CURRENT_USER, FavoriteKeyPath(again->g, report->Key()), "Query"),
              "Q.CUSTOMER_LIST");
    forms::Node* folder = ChildNamed(root, "Sales reports");
    ASSERT_NE(folder, nullptr);
    Expand(*again, folder->Key());
    EXPECT_EQ(folder->Children(), 0) << "an empty folder retrieved shows no placeholder";
    again->window->Unload();
}

TEST_F(PublicFoldersTest, TheSecondOfTwoUsersSavingOneFolderIsRefusedAndTheFirstKeepsAll) {
    // ANNA makes a folder and lets BEN write in it.
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    NewFolder(*anna, "*??S1", "Team");
    ASSERT_TRUE(Save(*anna).empty());
    forms::Node* team = ChildNamed(anna->Node("*??S1"), "Team");
    ASSERT_NE(team, nullptr);
    const std::string teamKey = team->Key();
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, FavoriteKeyPath(anna->g, teamKey), "S_1", "1111?ANNA");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, FavoriteKeyPath(anna->g, teamKey), "S_2", "1100?BEN");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, FavoriteKeyPath(anna->g, teamKey), "sOwner", "ANNA");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, FavoriteKeyPath(anna->g, teamKey), "S_", "Y");
    team->SetTag(team->Tag() + "Y");
    anna->g.ServerList[1].bPublicChanged = true;
    ASSERT_TRUE(Save(*anna).empty());
    // Both open the folder; each adds a report to it.
    auto ben = Start("Zuvbv", "BEN", "ben-pw");
    Expand(*anna, teamKey);
    Expand(*ben, teamKey);
    ASSERT_NE(ben->Node(teamKey), nullptr);
    EXPECT_EQ(ben->Node(teamKey)->Tag().substr(0, 4), "YYNN") << "BEN's grant: read and write";
    NewReport(*anna, teamKey, "Anna's report");
    anna->Node(teamKey)->SetTag(anna->Node(teamKey)->Tag() + "Y");
    NewReport(*ben, teamKey, "Ben's report");
    ben->Node(teamKey)->SetTag(ben->Node(teamKey)->Tag() + "Y");

    EXPECT_TRUE(Save(*anna).empty());
    const std::vector<std::string> shown = Save(*ben);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], LoadResString(30157));
    EXPECT_EQ(shown.back(), InsertStrings({"SAMPLE"}, LoadResString(41261)));

    // BEN's tree shows the server again: ANNA's report, not his own.
    forms::Node* benTeam = ChildNamed(ben->Node("*??S1"), "Team");
    ASSERT_NE(benTeam, nullptr);
    Expand(*ben, benTeam->Key());
    EXPECT_EQ(ChildTexts(benTeam), std::vector<std::string>{"Anna's report"});

    // A fresh start of ANNA's copy finds her report in the folder on the server.
    anna->window->Unload();
    ben->window->Unload();
    auto later = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* laterTeam = ChildNamed(later->Node("*??S1"), "Team");
    ASSERT_NE(laterTeam, nullptr);
    Expand(*later, laterTeam->Key());
    EXPECT_EQ(ChildTexts(laterTeam), std::vector<std::string>{"Anna's report"});
    later->window->Unload();
}

TEST_F(PublicFoldersTest, AReaderCannotWriteEvenWhenTheClientsChecksAreBypassed) {
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    NewFolder(*anna, "*??S1", "Board");
    ASSERT_TRUE(Save(*anna).empty());
    forms::Node* board = ChildNamed(anna->Node("*??S1"), "Board");
    ASSERT_NE(board, nullptr);
    const std::string key = board->Key();
    const std::string path = FavoriteKeyPath(anna->g, key);
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, path, "S_1", "1111?ANNA");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, path, "S_2", "1000?BEN");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, path, "sOwner", "ANNA");
    SaveRegValueText(anna->g, HKEY_CURRENT_USER, path, "S_", "Y");
    board->SetTag(board->Tag() + "Y");
    anna->g.ServerList[1].bPublicChanged = true;
    ASSERT_TRUE(Save(*anna).empty());

    auto ben = Start("Zuvbv", "BEN", "ben-pw");
    forms::Node* seen = ben->Node(key);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->Tag().substr(0, 4), "YNNN");
    // The tag is forged to claim every right, and the folder renamed, given a child and its rights
    // rewritten: the client lets it all through, the server refuses.
    seen->SetTag("YYYY" + seen->Tag().substr(4));
    Rename(*ben, key, "Mine now");
    const std::string bpath = FavoriteKeyPath(ben->g, key);
    SaveRegValueText(ben->g, HKEY_CURRENT_USER, bpath, "S_1", "1111?BEN");
    SaveRegValueText(ben->g, HKEY_CURRENT_USER, bpath, "sOwner", "BEN");
    SaveRegValueText(ben->g, HKEY_CURRENT_USER, bpath, "S_", "Y");
    seen->SetTag(seen->Tag() + "Y");
    ben->g.ServerList[1].bPublicChanged = true;
    const std::vector<std::string> shown = Save(*ben);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], LoadResString(30157));

    // Statements sent straight to the package, each on its own: none changes a row.
    const std::string id = key.substr(key.find('+') + 1);
    struct Case {
        int slot;
        std::vector<vyk::com::Variant> values;
    };
    using V = vyk::com::Variant;
    const std::string root = " ROOT";
    const Case cases[] = {
        {27, {V(root), V(std::string("Description\rMine\r")), V(std::string("S")), V(id), V(root), V(std::int32_t(0))}},
        {9, {V(root), V(std::string("Description\rMine\r")), V(std::int32_t(0)), V(std::string("S")), V(id), V(root)}},
        {6, {V(id), V(root), V(id + ":%")}},
        {7, {V(id), V(root), V(id + ":%")}},
        {19, {V(id), V(root)}},
        {26, {V(id), V(root), V(std::string("BEN")), V(std::string("Y")), V(std::string("Y")), V(std::string("Y")),
              V(std::string("BEN"))}},
        {28, {V(id), V(root), V(std::int32_t(-1))}},
        {20, {V(std::string("9")), V(root), V(std::string("S")), V(id), V(root)}},
        {3, {V(std::string("0")), V(id + ":"), V(std::string("Description\rIntruder\r")), V(std::int32_t(0)), V(std::string("S"))}},
    };
    for (const Case& c : cases) {
        int n = 1;
        for (const V& v : c.values) SetHostVar(ben->g, c.slot, n++, v);
        PublicRows rows;
        bool noRows = false;
        EXPECT_FALSE(RunPublicReportStatement(ben->g, c.slot, rows, 1, noRows, false, false, false)) << "slot " << c.slot;
        ben->g.ServerList[1].oProduct.Call("commit");
    }
    ben->window->Unload();

    // What ANNA saved is what the server holds.
    anna->window->Unload();
    auto later = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* again = ChildNamed(later->Node("*??S1"), "Board");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Tag().substr(0, 4), "YYYY");
    Expand(*later, again->Key());
    EXPECT_EQ(again->Children(), 0);
    later->window->Unload();
}

} // namespace
} // namespace vykbv
