// Tests of public folders end to end: two copies of the program (two workstations, one for each
// brand's settings) signed on as two users of the sample server, retrieving, editing and saving
// one public folder; and a restart that finds what was saved.
#include "vykbv/publicfolders/PublicSave.h"

#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/cancelserver/BvCancel.h"
#include "platform/com/conversions.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class PublicFoldersTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        // The sample server asks for a sign-on and knows two users, made as a person makes them: its
        // first account by whoever may write its file, the second admitted by the first.
        ASSERT_FALSE(vyk::vykwin::Session().ServerList().empty());
        const testing::ProgramResult anna = AddUser("ANNA", "anna-pw\n");
        ASSERT_EQ(anna.code, 0) << anna.err;
        const testing::ProgramResult ben = AddUser("BEN", "ANNA\nanna-pw\nben-pw\n");
        ASSERT_EQ(ben.code, 0) << ben.err;
    }
    // `vykwin /adduser SAMPLE <user>`, its sign-on and the new password on its standard input.
    testing::ProgramResult AddUser(const std::string& user, const std::string& input) {
        return testing::RunProgram(machine_.Path(), "vykwin", "/adduser SAMPLE '" + user + "'", input);
    }

    // One workstation's copy of the program: the first brand's settings, or the second's.
    struct Copy {
        Globals g;
        std::unique_ptr<FrmSelectQry> window;
        forms::TreeView& Tree() { return window->TreeView1; }
        forms::Node* Node(const std::string& key) { return Tree().Nodes().Find(key); }
    };
    // With `queries` the server shows its query folder beside the public folders. Opens the server
    // node with the sign-on typed as given, whether or not the server takes it.
    std::unique_ptr<Copy> Open(const char* exe, const char* user, const char* password, bool queries = false) {
        auto copy = std::make_unique<Copy>();
        copy->g.AppEXEName = exe;
        copy->g.AppPath = machine_.Path().string();
        SetBrandSettings(copy->g);
        for (const char* flag : {"bTarvForms", "bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", flag,
                             queries && std::string(flag) == "bQuery" ? "1" : "0");
        SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", "bPublicReports", "1");
        // The filter was chosen before: the first Open lists at once instead of asking again.
        SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "UserInfo", "bShowOptions", "0");
        copy->window = std::make_unique<FrmSelectQry>(copy->g);
        copy->window->Load();
        copy->g.bSuppressTreeEvents = false;
        forms::MessageLoop::Get().Advance(200);
        host.AnswerInputBox(std::string(user)).AnswerInputBox(std::string(password)).AnswerMessageBox(vbNo);
        copy->Tree().UserToggleNode(copy->Tree().Nodes()("S1"));
        return copy;
    }
    std::unique_ptr<Copy> Start(const char* exe, const char* user, const char* password, bool queries = false) {
        auto copy = Open(exe, user, password, queries);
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
    // ANNA's rights edited on her folder as the security tab leaves them: all hers, BEN's as given
    // ("RWMO?BEN" with 1 or 0 for read, write, manage, owner); saved with the next save.
    static void GrantBen(Copy& copy, const std::string& key, const std::string& ben) {
        const std::string path = FavoriteKeyPath(copy.g, key);
        SaveRegValueText(copy.g, HKEY_CURRENT_USER, path, "S_1", "1111?ANNA");
        SaveRegValueText(copy.g, HKEY_CURRENT_USER, path, "S_2", ben);
        SaveRegValueText(copy.g, HKEY_CURRENT_USER, path, "sOwner", "ANNA");
        SaveRegValueText(copy.g, HKEY_CURRENT_USER, path, "S_", "Y");
        copy.Node(key)->SetTag(copy.Node(key)->Tag() + "Y");
        copy.g.ServerList[1].bPublicChanged = true;
    }
    void Rename(Copy& copy, const std::string& key, const std::string& name) {
        copy.Tree().SetSelectedItem(copy.Node(key));
        copy.window->MenuSetUP();
        copy.window->mRename_Click();
        copy.Tree().EndLabelEdit(name);
    }

    forms::Node* WithTag(Copy& copy, const std::string& tag) {
        for (forms::Node* n : copy.Tree().Nodes().All())
            if (n->Tag() == tag) return n;
        return nullptr;
    }
    // The folder rows of the sample server's public folders, as (node id, parent path, data text).
    static std::vector<std::array<std::string, 3>> ServerFolderRows() {
        std::vector<std::array<std::string, 3>> rows;
        const auto sample = vyk::vykwin::SettingsFile::Load().Server("SAMPLE");
        if (!sample) return rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(sample->database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT NODEID, PARENT, DATA FROM VYKBV_PF_NODES ORDER BY PARENT, NODEID, SEQ", -1, &st,
                                   nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    std::array<std::string, 3> row;
                    for (int c = 0; c < 3; ++c) {
                        const unsigned char* text = sqlite3_column_text(st, c);
                        row[static_cast<std::size_t>(c)] = text ? reinterpret_cast<const char*>(text) : "";
                    }
                    rows.push_back(row);
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }
    static bool ServerHoldsName(const std::string& name) {
        for (const auto& row : ServerFolderRows())
            if (row[2].find("Description\r" + name + "\r") != std::string::npos) return true;
        return false;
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

// A reader who adds an account whose id only blanks tell from ANNA's, to sign on with it and take
// her folders over: the account is refused, and a sign-on typed with blanks is ANNA's own, which only
// her password opens.
TEST_F(PublicFoldersTest, AnAccountNamedWithBlanksIsNoSecondAccountAndSignsNobodyOnAsAnother) {
    {
        auto anna = Start("VykBv", "ANNA", "anna-pw");
        NewFolder(*anna, "*??S1", "Salaries");
        ASSERT_TRUE(Save(*anna).empty());
        anna->window->Unload();
    }
    for (const char* lookalike : {"ANNA ", " ANNA", " anna\t"}) {
        const testing::ProgramResult r = AddUser(lookalike, "BEN\nben-pw\nben-pw\n");
        EXPECT_NE(r.code, 0) << "\"" << lookalike << "\" was added";
        EXPECT_NE(r.err.find("already has the account ANNA"), std::string::npos) << r.err;
    }
    EXPECT_NE(AddUser("   ", "BEN\nben-pw\nben-pw\n").code, 0) << "an id of blanks only";
    // A new id typed with blanks is kept in its normal form.
    const testing::ProgramResult carl = AddUser(" carl ", "BEN\nben-pw\ncarl-pw\n");
    EXPECT_EQ(carl.code, 0) << carl.err;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(vyk::vykwin::SettingsFile::Load().Server("SAMPLE")->database.c_str(), &db,
                                  SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT '[' || USERID || ']' FROM VYKWIN_ACCOUNTS ORDER BY USERID", -1, &st, nullptr),
                  SQLITE_OK);
        std::vector<std::string> ids;
        while (sqlite3_step(st) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        EXPECT_EQ(ids, (std::vector<std::string>{"[ANNA]", "[BEN]", "[CARL]"}));
    }

    // "ANNA " with BEN's password signs nobody on; with hers it is ANNA, her folder's owner.
    {
        auto intruder = Open("Zuvbv", "ANNA ", "ben-pw");
        EXPECT_FALSE(intruder->g.ServerList[1].bConnected);
        EXPECT_EQ(intruder->Node("*??S1"), nullptr);
        intruder->window->Unload();
    }
    auto anna = Start("Zuvbv", " anna ", "anna-pw");
    forms::Node* salaries = ChildNamed(anna->Node("*??S1"), "Salaries");
    ASSERT_NE(salaries, nullptr);
    EXPECT_EQ(salaries->Tag().substr(0, 4), "YYYY") << "ANNA's own folder";
    anna->window->Unload();
}

TEST_F(PublicFoldersTest, ExpandingAPublicFolderShowsTheCancelWindowOverTheMainWindow) {
    {
        auto anna = Start("VykBv", "ANNA", "anna-pw");
        NewFolder(*anna, "*??S1", "Sales reports");
        ASSERT_EQ(Save(*anna), std::vector<std::string>{});
        anna->window->Unload();
    }
    auto again = Start("VykBv", "ANNA", "anna-pw");
    FrmSelectQry& main = *again->window;
    main.Move(600, 450, 9000, 7200);
    forms::Node* folder = ChildNamed(again->Node("*??S1"), "Sales reports");
    ASSERT_NE(folder, nullptr);
    auto* cancel = dynamic_cast<vyk::cancelserver::BvCancel*>(again->g.Mm.get());
    ASSERT_NE(cancel, nullptr);
    vyk::cancelserver::CancelWindow& w = cancel->Window();
    // While the folder is being retrieved: a first retrieval whose rows cannot be read says so in
    // a box, and while that box is up the cancel window shows, in expand mode, over the main window.
    vyk::vykwin::testing::ScriptedFailure failure;
    failure.member = "Open";
    failure.text = "the server went away";
    vyk::vykwin::testing::ScriptFailure("SAMPLE", failure);
    bool asked = false, showing = false, expanding = false;
    std::string text;
    host.AnswerMessageBox([&](const forms::MessageBoxShown&) {
        asked = true;
        showing = w.Showing();
        expanding = w.ExpandMode();
        text = w.Text();
        return vbOK;
    });
    Expand(*again, folder->Key());
    ASSERT_TRUE(asked) << "the failed retrieval said nothing";
    EXPECT_TRUE(showing) << "the cancel window is up while the folder is retrieved";
    EXPECT_TRUE(expanding) << "the cancel server is in expand mode while the folder is retrieved";
    EXPECT_EQ(text, LoadResString(41086));
    EXPECT_FALSE(w.ExpandMode()) << "expand mode ends with the failed retrieval too";
    vyk::vykwin::testing::ResetTestFacilities();
    // Then the folder comes.
    folder = ChildNamed(again->Node("*??S1"), "Sales reports");
    ASSERT_NE(folder, nullptr);
    Expand(*again, folder->Key());
    EXPECT_EQ(w.Text(), LoadResString(41086));
    EXPECT_EQ(w.Where().width, 9000);
    EXPECT_EQ(w.Where().height, 7200);
    EXPECT_EQ(w.Where().left, 600);
    EXPECT_EQ(w.Where().top, 450);
    EXPECT_EQ(GetParent(w.Handle()), main.hWnd())
        << "the cancel window is a child of the main window";
    EXPECT_FALSE(w.Showing()) << "hidden once the folder is there";
    EXPECT_FALSE(w.ExpandMode()) << "expand mode ends with the retrieval";
    EXPECT_FALSE(again->g.Public.bExpandingPF);
    main.Unload();
}

// The note window of the main window, opened on the selected report as its menu item opens it.
frmVykText* OpenNote(Globals& g, FrmSelectQry& window) {
    window.MenuSetUP();
    window.mReportNotes.UserClick();
    return g.ReportNoteWindows.empty() ? nullptr : dynamic_cast<frmVykText*>(g.ReportNoteWindows.back());
}

TEST_F(PublicFoldersTest, ANoteSavedOnAPublicReportReachesTheServerAndIsThereAfterARestart) {
    std::string key;
    {
        auto anna = Start("VykBv", "ANNA", "anna-pw");
        NewReport(*anna, "*??S1", "Customer list");
        ASSERT_EQ(Save(*anna), std::vector<std::string>{});
        forms::Node* report = ChildNamed(anna->Node("*??S1"), "Customer list");
        ASSERT_NE(report, nullptr);
        anna->Tree().SetSelectedItem(report);
        anna->window->MenuSetUP();
        EXPECT_FALSE(anna->window->mSaveReport.Enabled()) << "nothing pending after the save";
        frmVykText* note = OpenNote(anna->g, *anna->window);
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(note->cmdSave.Visible()) << "the owner may change the report";
        note->txtVykText.UserType("Ask Dana before changing the totals");
        note->cmdSave.UserClick();
        EXPECT_FALSE(note->Loaded());
        EXPECT_TRUE(anna->g.ServerList[1].bPublicChanged);
        EXPECT_TRUE(anna->window->mSaveReport.Enabled()) << "the public save is offered";
        EXPECT_EQ(report->Tag().back(), 'Y');
        const std::size_t before = host.MessageBoxes().size();
        anna->window->mSaveReport.UserClick();
        for (std::size_t i = before; i < host.MessageBoxes().size(); ++i)
            ADD_FAILURE() << "the save said: " << host.MessageBoxes()[i].Prompt;
        EXPECT_FALSE(anna->g.ServerList[1].bPublicChanged);
        EXPECT_FALSE(anna->window->mSaveReport.Enabled());
        anna->window->Unload();
    }
    bool onServer = false;
    for (const auto& row : ServerFolderRows())
        onServer = onServer || row[2].find("Ask Dana before changing the totals") != std::string::npos;
    EXPECT_TRUE(onServer) << "the server's rows hold the note";

    auto again = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* report = ChildNamed(again->Node("*??S1"), "Customer list");
    ASSERT_NE(report, nullptr);
    again->Tree().SetSelectedItem(report);
    frmVykText* note = OpenNote(again->g, *again->window);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->txtVykText.Text(), "Ask Dana before changing the totals");
    note->cmdOK.UserClick();
    again->window->Unload();
}

TEST_F(PublicFoldersTest, ANoteSavedAfterTheSelectionMovedOnGoesWithItsOwnReport) {
    const std::string text = "Totals are checked by Dana";
    for (const std::string elsewhere : {"Order list", "favourites"}) {
        SCOPED_TRACE(elsewhere);
        {
            auto anna = Start("VykBv", "ANNA", "anna-pw");
            NewReport(*anna, "*??S1", "Customer list " + elsewhere);
            NewReport(*anna, "*??S1", "Order list " + elsewhere);
            ASSERT_EQ(Save(*anna), std::vector<std::string>{});
            forms::Node* report = ChildNamed(anna->Node("*??S1"), "Customer list " + elsewhere);
            forms::Node* other = elsewhere == "favourites" ? anna->Node("FAV")
                                                           : ChildNamed(anna->Node("*??S1"), "Order list " + elsewhere);
            ASSERT_NE(report, nullptr);
            ASSERT_NE(other, nullptr);
            anna->Tree().SetSelectedItem(report);
            frmVykText* note = OpenNote(anna->g, *anna->window);
            ASSERT_NE(note, nullptr);
            // The note window stays open while the person goes on in the tree.
            anna->Tree().SetSelectedItem(other);
            note->txtVykText.UserType(text + " " + elsewhere);
            note->cmdSave.UserClick();
            EXPECT_TRUE(anna->g.ServerList[1].bPublicChanged);
            EXPECT_EQ(report->Tag().back(), 'Y') << "the note's own report is marked";
            if (other != anna->Node("FAV")) {
                EXPECT_NE(other->Tag().back(), 'Y') << "the selected one is not";
            }
            anna->window->MenuSetUP();
            EXPECT_TRUE(anna->window->mSaveReport.Enabled()) << "the public save is offered";
            anna->window->mSaveReport.UserClick();
            EXPECT_FALSE(anna->g.ServerList[1].bPublicChanged);
            anna->window->Unload();
        }
        int notedRows = 0;
        bool onItsRow = false;
        for (const auto& row : ServerFolderRows()) {
            if (row[2].find(text + " " + elsewhere) == std::string::npos) continue;
            ++notedRows;
            onItsRow = onItsRow || row[2].find("Description\rCustomer list " + elsewhere + "\r") != std::string::npos;
        }
        EXPECT_TRUE(onItsRow) << "the server holds the note on its report's row";
        EXPECT_EQ(notedRows, 1);

        auto again = Start("VykBv", "ANNA", "anna-pw");
        forms::Node* report = ChildNamed(again->Node("*??S1"), "Customer list " + elsewhere);
        ASSERT_NE(report, nullptr);
        again->Tree().SetSelectedItem(report);
        frmVykText* note = OpenNote(again->g, *again->window);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->txtVykText.Text(), text + " " + elsewhere);
        note->cmdOK.UserClick();
        again->window->Unload();
    }
}

TEST_F(PublicFoldersTest, TheSecondOfTwoUsersSavingOneFolderIsRefusedAndTheFirstKeepsAll) {
    // ANNA makes a folder and lets BEN write in it.
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    NewFolder(*anna, "*??S1", "Team");
    ASSERT_TRUE(Save(*anna).empty());
    forms::Node* team = ChildNamed(anna->Node("*??S1"), "Team");
    ASSERT_NE(team, nullptr);
    const std::string teamKey = team->Key();
    GrantBen(*anna, teamKey, "1100?BEN");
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
    GrantBen(*anna, key, "1000?BEN");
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

TEST_F(PublicFoldersTest, WithoutTheReadRightAUserSeesTitlesOnlyAndKeepsTheOthersFoldersInTheRoot) {
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    NewFolder(*anna, "*??S1", "Board");
    ASSERT_TRUE(Save(*anna).empty());
    forms::Node* board = ChildNamed(anna->Node("*??S1"), "Board");
    ASSERT_NE(board, nullptr);
    const std::string key = board->Key();
    NewReport(*anna, key, "Salaries");
    GrantBen(*anna, key, "0000?BEN");
    ASSERT_TRUE(Save(*anna).empty());

    // BEN's tree places the folder by its title, with no right to open it.
    auto ben = Start("Zuvbv", "BEN", "ben-pw");
    forms::Node* seen = ChildNamed(ben->Node("*??S1"), "Board");
    ASSERT_NE(seen, nullptr) << "the title is shown";
    EXPECT_EQ(seen->Tag().substr(0, 4), "NNNN");

    // BEN publishes a folder of his own at the top; ANNA's stays in the root folder's list.
    NewFolder(*ben, "*??S1", "Ben's");
    EXPECT_TRUE(Save(*ben).empty());
    ben->window->Unload();
    anna->window->Unload();
    auto later = Start("VykBv", "ANNA", "anna-pw");
    std::vector<std::string> texts = ChildTexts(later->Node("*??S1"));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Ben's", "Board"}));
    forms::Node* kept = ChildNamed(later->Node("*??S1"), "Board");
    ASSERT_NE(kept, nullptr);
    Expand(*later, kept->Key());
    forms::Node* report = ChildNamed(later->Node(kept->Key()), "Salaries");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(GetRegValue(later->g, HKEY_CURRENT_USER, FavoriteKeyPath(later->g, report->Key()), "Query"), "Q.CUSTOMER_LIST");
    later->window->Unload();
}

// What a person does in the main window's tree: makes a public folder, pastes a catalogue query into
// it, deletes another public report with the Delete key and saves from the menu. A restart in the
// same machine folder shows the same, and the server's tables hold it.
TEST_F(PublicFoldersTest, PasteAndDeleteInTheTreeAreSavedAndThereAfterARestart) {
    {
        auto setup = Start("VykBv", "ANNA", "anna-pw");
        NewReport(*setup, "*??S1", "Old report");
        ASSERT_TRUE(Save(*setup).empty());
        setup->window->Unload();
    }
    ASSERT_TRUE(ServerHoldsName("Old report"));
    std::string copyName;
    {
        auto anna = Start("VykBv", "ANNA", "anna-pw", true);
        FrmSelectQry& w = *anna->window;
        forms::Node* root = anna->Node("*??S1");
        ASSERT_NE(root, nullptr);
        forms::Node* old = ChildNamed(root, "Old report");
        ASSERT_NE(old, nullptr);
        const std::string oldKey = old->Key();
        const std::string folderKey = NewFolder(*anna, "*??S1", "Team");

        // The query is copied from its catalogue folder.
        forms::Node* queries = nullptr;
        for (forms::Node* c = anna->Node("S1")->Child(); c; c = c->Next())
            if (c->Image() == "QueryFolder") queries = c;
        ASSERT_NE(queries, nullptr) << w.TreeText();
        if (!queries->Expanded()) anna->Tree().UserToggleNode(*queries);
        forms::Node* query = WithTag(*anna, "q?Q.CUSTOMER_LIST");
        ASSERT_NE(query, nullptr) << w.TreeText();
        if (query->Parent() && !query->Parent()->Expanded()) anna->Tree().UserToggleNode(*query->Parent());
        query->EnsureVisible();
        anna->Tree().UserClickNode(*query);
        ASSERT_TRUE(w.mCopy.UserChoose());
        forms::Node* folder = anna->Node(folderKey);
        ASSERT_NE(folder, nullptr);
        folder->EnsureVisible();
        anna->Tree().UserClickNode(*folder);
        const std::size_t boxes = host.MessageBoxes().size();
        ASSERT_TRUE(w.mPaste.UserChoose());
        EXPECT_EQ(host.MessageBoxes().size(), boxes) << host.MessageBoxes().back().Prompt;
        folder = anna->Node(folderKey);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(folder->Children(), 1) << w.TreeText();
        copyName = folder->Child()->Text();
        EXPECT_EQ(query->Parent()->Image(), "QueryClose") << "the query stays in its folder";

        // The other public report goes with the Delete key, after the warning.
        host.WhenShownModally("frmWarning", [](forms::Form& f) { dynamic_cast<frmWarning&>(f).OKButton.UserClick(); });
        old = anna->Node(oldKey);
        old->EnsureVisible();
        anna->Tree().UserClickNode(*old);
        anna->Tree().UserKeyOnTree(46);
        EXPECT_EQ(anna->Node(oldKey), nullptr);
        ASSERT_FALSE(host.ModalForms().empty());
        EXPECT_EQ(host.ModalForms().back(), "frmWarning");
        EXPECT_TRUE(ServerHoldsName("Old report")) << "the server changes only at the save";

        w.MenuSetUP();
        ASSERT_TRUE(w.mSaveReport.UserChoose());
        EXPECT_GE(::CLng(anna->g.Mm.Get("ProgressValue")), 1) << "the save showed its progress";
        EXPECT_FALSE(anna->g.ServerList[1].bPublicChanged);
        EXPECT_FALSE(w.mSaveReport.Enabled());
        w.Unload();
    }
    EXPECT_FALSE(ServerHoldsName("Old report"));
    EXPECT_TRUE(ServerHoldsName("Team"));
    EXPECT_TRUE(ServerHoldsName(copyName));
    // The pasted query lies below the folder on the server: its parent path is the folder's id.
    for (const auto& row : ServerFolderRows())
        if (row[2].find("Description\r" + copyName + "\r") != std::string::npos) {
            EXPECT_NE(row[1], " ROOT");
            EXPECT_NE(row[2].find("Q.CUSTOMER_LIST"), std::string::npos);
        }

    auto again = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* root = again->Node("*??S1");
    EXPECT_EQ(ChildTexts(root), std::vector<std::string>{"Team"});
    forms::Node* team = ChildNamed(root, "Team");
    ASSERT_NE(team, nullptr);
    Expand(*again, team->Key());
    EXPECT_EQ(ChildTexts(team), std::vector<std::string>{copyName});
    ASSERT_NE(team->Child(), nullptr);
    EXPECT_EQ(GetRegValue(again->g, HKEY_CURRENT_USER, FavoriteKeyPath(again->g, team->Child()->Key()), "Query"),
              "Q.CUSTOMER_LIST");
    again->window->Unload();
}

// The rights test before public nodes leave the tree: who may delete what, with nothing changed
// when refused.
TEST_F(PublicFoldersTest, DeletingPublicNodesNeedsTheRightsThroughTheSubtree) {
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    forms::NodeCollection& nodes = anna->Tree().Nodes();
    struct Case {
        const char* name;
        const char* folderTag;
        const char* childTag;
        bool deleted;
    };
    const Case cases[] = {
        {"owner of the folder", "YNNY?1", "NNNN?1", true},
        {"writer of the folder and of its report", "YYNN?1", "YYNN?1", true},
        {"writer of the folder with a report owned", "YYNN?1", "NNNY?1", true},
        {"writer of the folder, not of its report", "YYNN?1", "YNNN?1", false},
        {"reader only", "YNNN?1", "YYNN?1", false},
    };
    const auto agree = [this] {
        host.WhenShownModally("frmWarning", [](forms::Form& f) { dynamic_cast<frmWarning&>(f).OKButton.UserClick(); });
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "*??S1+" + std::to_string(90 + n), child = folder + ":0";
        ++n;
        nodes.Add("*??S1", tvwChild, folder, "Folder", "StackClosed").SetTag(c.folderTag);
        nodes.Add(folder, tvwChild, child, "Report", "Excel").SetTag(c.childTag);
        anna->g.ServerList[1].PublicChanges.resize(1);
        const std::size_t boxes = host.MessageBoxes().size();
        if (c.deleted) agree();
        std::string key = folder;
        anna->window->DeleteSelectedNode(key, false);
        EXPECT_EQ(nodes.Exists(folder), !c.deleted);
        const auto& changes = anna->g.ServerList[1].PublicChanges;
        if (c.deleted) {
            ASSERT_EQ(changes.size(), 2u);
            EXPECT_EQ(changes[1].NodeKey, folder);
            EXPECT_TRUE(changes[1].bRemove);
            EXPECT_EQ(anna->Node("*??S1")->Tag().back(), 'Y');
        } else {
            EXPECT_EQ(changes.size(), 1u);
            ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30115));
            EXPECT_TRUE(nodes.Exists(child));
            nodes.Remove(folder);
        }
    }
    // A report placed in the folder in this run is the user's own: no rights asked, nothing to
    // remove on the server.
    const std::string mine = NewReport(*anna, "*??S1", "Mine");
    anna->g.ServerList[1].PublicChanges.resize(1);
    agree();
    std::string key = mine;
    anna->window->DeleteSelectedNode(key, false);
    EXPECT_FALSE(nodes.Exists(mine));
    EXPECT_EQ(anna->g.ServerList[1].PublicChanges.size(), 1u);
    EXPECT_TRUE(anna->g.ServerList[1].bPublicChanged) << "the root's child list changed";

    // The public root itself stays; its children go, each recorded.
    nodes.Add("*??S1", tvwChild, "*??S1+97", "One", "Excel").SetTag("YNNY?1");
    nodes.Add("*??S1", tvwChild, "*??S1+98", "Two", "Excel").SetTag("YYNN?1");
    anna->g.ServerList[1].PublicChanges.resize(1);
    agree();
    key = "*??S1";
    anna->window->DeleteSelectedNode(key, false);
    ASSERT_NE(anna->Node("*??S1"), nullptr);
    EXPECT_EQ(anna->Node("*??S1")->Children(), 0);
    ASSERT_EQ(anna->g.ServerList[1].PublicChanges.size(), 3u);
    EXPECT_EQ(anna->g.ServerList[1].PublicChanges[1].NodeKey, "*??S1+97");
    EXPECT_EQ(anna->g.ServerList[1].PublicChanges[2].NodeKey, "*??S1+98");
    EXPECT_TRUE(ReadChildList(anna->g, "*??S1").empty());
    anna->window->Unload();
}

// A folder that cannot be retrieved keeps its placeholder, says so, and is retrieved at the next
// expand; a paste into it waits for the retrieval rather than hide the folder's reports.
TEST_F(PublicFoldersTest, AFailedRetrievalKeepsTheFolderForTheNextExpand) {
    {
        auto setup = Start("VykBv", "ANNA", "anna-pw");
        const std::string folder = NewFolder(*setup, "*??S1", "Team");
        ASSERT_TRUE(Save(*setup).empty());
        forms::Node* team = ChildNamed(setup->Node("*??S1"), "Team");
        ASSERT_NE(team, nullptr);
        NewReport(*setup, team->Key(), "Inside");
        team->SetTag(team->Tag() + "Y");
        ASSERT_TRUE(Save(*setup).empty());
        setup->window->Unload();
    }
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    forms::Node* team = ChildNamed(anna->Node("*??S1"), "Team");
    ASSERT_NE(team, nullptr);
    const std::string teamKey = team->Key();
    ASSERT_EQ(ChildTexts(team), std::vector<std::string>{LoadResString(111)});
    vyk::vykwin::testing::ScriptedFailure failure;
    failure.member = "Open";
    failure.text = "the server went away";
    vyk::vykwin::testing::ScriptFailure("SAMPLE", failure);
    const std::size_t boxes = host.MessageBoxes().size();
    Expand(*anna, teamKey);
    ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(host.MessageBoxes().back().Prompt, InsertStrings({"Team"}, LoadResString(41260)));
    EXPECT_EQ(ChildTexts(anna->Node(teamKey)), std::vector<std::string>{LoadResString(111)});
    EXPECT_FALSE(anna->Node(teamKey)->Expanded());

    // A paste into the folder asks for its retrieval first; declined, nothing is added.
    const std::string mine = NewReport(*anna, "*??S1", "Mine");
    anna->Tree().SetSelectedItem(anna->Node(mine));
    anna->window->mCopy.OnClick();
    anna->Tree().SetSelectedItem(anna->Node(teamKey));
    anna->Tree().SetDropHighlight(anna->Node(teamKey));
    host.AnswerMessageBox(vbNo);
    anna->window->mPaste_Click();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30007));
    EXPECT_EQ(ChildTexts(anna->Node(teamKey)), std::vector<std::string>{LoadResString(111)});
    // Agreed, the folder is retrieved whole and the paste goes on.
    host.AnswerMessageBox(vbYes);
    anna->window->mPaste_Click();
    EXPECT_EQ(ChildTexts(anna->Node(teamKey)), (std::vector<std::string>{"Mine", "Inside"})) << "a paste into a folder goes first";
    anna->window->Unload();
}

// Node ids and child ids that come from the server name registry keys: only digits joined by ":"
// (and the root's " ROOT") are taken; a row naming anything else is left out and logged.
TEST_F(PublicFoldersTest, RowsWithNodeIdsOtherThanDigitsAreRefused) {
    Globals g;
    g.AppEXEName = "VykBv";
    g.AppPath = machine_.Path().string();
    SetBrandSettings(g);
    struct Case {
        const char* path;
        bool taken;
    };
    const Case cases[] = {
        {"5", true},          {"12:34", true},     {"5;x", false},      {"..\\x", false}, {"6:", false},
        {"7 ", false},        {":8", false},       {"", false},         {"ROOT", false},  {"9:a", false},
        {"1\\2", false},      {"FAV", false},      {"*WASTE", false},   {"3::4", false},
    };
    PublicRows folders{{" ROOT", "0", "Open1\r5\rOpen2\r7x\rOpen3\r..\\FAV\rOpen4\r12\r", "T"}};
    for (const Case& c : cases) folders.push_back({c.path, "0", std::string("Description\rNode ") + c.path + "\r", "T"});
    LoadPublicFolderRows(g, "*??S1", folders, PublicRows{}, true, false, true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string key = std::string("*??S1+") + c.path;
        EXPECT_EQ(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key)), c.taken);
    }
    for (const std::string& sub : SubKeyNames(g.SettingsRoot + "Favorites"))
        EXPECT_TRUE(sub == "*??S1" || IsValidPublicNodeKey(sub)) << sub;
    // Child ids other than digits are left out of the root's list.
    const std::string root = FavoriteKeyPath(g, "*??S1");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, root, "Open1"), "*??S1+5");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, root, "Open2"), "");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, root, "Open3"), "");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, root, "Open4"), "*??S1+12");
}

// With the catalogue on another server the statements of a save run on that server's product
// object, and a failed save is rolled back there: the server's own entry has no object to use.
TEST_F(PublicFoldersTest, AFailedSaveWithARemoteCatalogueRollsBackWhereTheStatementsRan) {
    auto anna = Start("VykBv", "ANNA", "anna-pw");
    Globals& g = anna->g;
    ASSERT_FALSE(g.ServerList[1].oProduct.IsNothing());
    ServerEntry branch = g.ServerList[1];
    branch.sServer = "BRANCH";
    branch.oProduct = vyk::com::Object();
    branch.bConnected = false;
    branch.bRemoteCatalog = true;
    branch.iCatalogServerIndex = 1;
    branch.CatalogPackage = g.ServerList[1].ServerPackage;
    branch.PublicChanges.resize(1);
    g.ServerList.push_back(branch);
    const std::int16_t remote = static_cast<std::int16_t>(g.ServerList.size() - 1);
    ASSERT_EQ(StatementServer(g, remote), 1);
    // A removal of a node the server does not hold: its touch fails.
    RecordPublicChange(g, remote, "*??S" + std::to_string(remote) + "+77", true, false, false, false, std::string());
    vyk::vykwin::testing::EnableCallLog(true);
    const std::vector<std::string> shown = Save(*anna);
    const std::vector<std::string> calls = vyk::vykwin::testing::CallLog("SAMPLE");
    vyk::vykwin::testing::EnableCallLog(false);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], LoadResString(30157));
    const auto isExecute = [](const std::string& c) { return c.rfind("Execute(", 0) == 0; };
    const auto lastExecute = std::find_if(calls.rbegin(), calls.rend(), isExecute);
    ASSERT_NE(lastExecute, calls.rend()) << "the touch ran on the catalogue server";
    EXPECT_NE(std::find(calls.rbegin(), lastExecute, std::string("rollback()")), lastExecute)
        << "rolled back after the failed statement";
    EXPECT_TRUE(g.ServerList[static_cast<std::size_t>(remote)].oProduct.IsNothing());
    EXPECT_EQ(g.ServerList[static_cast<std::size_t>(remote)].PublicChanges.size(), 1u);
    g.ServerList.pop_back();
    anna->window->Unload();
}

} // namespace
} // namespace vykbv
