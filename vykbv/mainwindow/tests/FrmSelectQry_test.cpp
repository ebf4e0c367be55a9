// Tests of the main window against the query product stand-in and the cancel server on a fresh
// machine folder: start-up paths, the tree built at load, lazy server filling and closing.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/com/conversions.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/winproc.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/mainwindow/frmAbout.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using RegisterFn = long (*)();

bool RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    if (!library) return false;
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    return fn && fn() == 0;
}

class MainWindowTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY)
        if (registerProduct) {
            ASSERT_TRUE(RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        }
        if (registerCancel) {
            ASSERT_TRUE(RegisterLibrary(CANCELSERVER_LIBRARY));
        }
#else
        GTEST_SKIP() << "the product stand-in or the cancel server is not built";
#endif
    }
    // A copy of the program: its own Globals, as a second process would have.
    struct Copy {
        Globals g;
        std::unique_ptr<FrmSelectQry> window;
        bool ended = false;
    };
    std::unique_ptr<Copy> Start(const std::function<void(Globals&)>& flags = {}) {
        auto copy = std::make_unique<Copy>();
        copy->g.AppEXEName = "VykBv";
        copy->g.AppPath = machine_.Path().string();
        if (flags) flags(copy->g);
        copy->window = std::make_unique<FrmSelectQry>(copy->g);
        try {
            copy->window->Load();
        } catch (const forms::ProgramEnd&) {
            copy->ended = true;
        }
        return copy;
    }
    std::string UserInfo(Globals& g, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", name);
    }
    void PutFavorite(Globals& g, const std::string& key, const std::string& description, const std::string& app,
                     const std::vector<std::string>& children = {}) {
        const std::string path = FavoriteKeyPath(g, key);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", description);
        if (!app.empty()) SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", app);
        RewriteChildList(g, key, children);
    }

    bool registerProduct = true;
    bool registerCancel = true;
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

TEST_F(MainWindowTest, InteractiveStartBuildsTheTreeAndHoldsTheSemaphore) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    EXPECT_NE(w.lInstanceSemaphore, nullptr);
    EXPECT_EQ(UserInfo(copy->g, "Hwnd"), std::to_string(vyk::windows::HandleToNumber(w.hWnd())));
    EXPECT_FALSE(copy->g.Mm.IsNothing());
    EXPECT_EQ(copy->g.OutputAppTable.size(), 12u);
    ASSERT_GE(copy->g.ServerList.size(), 2u);
    EXPECT_TRUE(w.Timer1.Enabled());
    EXPECT_EQ(w.sUserId, "%");

    const forms::NodeCollection& nodes = w.TreeView1.Nodes();
    const forms::Node& portal = nodes("PORTAL");
    ASSERT_NE(portal.Child(), nullptr);
    EXPECT_EQ(portal.Child()->Key(), "FAV");
    EXPECT_EQ(portal.Child()->Next()->Key(), "PUBLIC");
    EXPECT_EQ(portal.Child()->Next()->Next()->Key(), "*WASTE");
    const forms::Node& server = nodes("S1");
    EXPECT_EQ(server.Text(), LoadResString(109) + copy->g.ServerList[1].sServer);
    EXPECT_EQ(server.Tag(), copy->g.ServerList[1].sServer);
    EXPECT_EQ(server.Children(), 1);
    EXPECT_EQ(server.Child()->Key(), "X1");
    EXPECT_EQ(w.TreeView1.SelectedItem()->Key(), "FAV");
    EXPECT_EQ(nodes("*WASTE").Image(), "Waste");
}

TEST_F(MainWindowTest, StartPathsTable) {
    struct Case {
        const char* name;
        bool firstRunning;     // an interactive copy is running beside
        const char* hwnd;      // "live": the first copy's handle, else this text (nullptr: leave)
        bool unattended;
        bool ends;
        bool holdsSemaphore;
    };
    const Case cases[] = {
        {"second copy, live window", true, "live", false, true, false},
        {"second copy, stale window", true, "999999", false, false, false},
        {"second copy, another program's window", true, "foreign", false, false, false},
        {"second copy, Hwnd -1", true, "-1", false, false, false},
        {"unattended beside a copy", true, "live", true, false, false},
        {"unattended alone", false, nullptr, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Copy> first;
        if (c.firstRunning) {
            first = Start();
            ASSERT_FALSE(first->ended);
            ASSERT_NE(first->window->lInstanceSemaphore, nullptr);
        }
        HWND foreign = nullptr;
        if (c.hwnd && std::string(c.hwnd) != "live") {
            Globals g;
            g.AppEXEName = "VykBv";
            SetBrandSettings(g);
            std::string hwnd = c.hwnd;
            if (hwnd == "foreign") {
                // A live window, but the query product's: it must be neither raised nor trusted.
                foreign = vyk::windows::CreateHandle("VykWin32 Class", "VykWin");
                hwnd = std::to_string(vyk::windows::HandleToNumber(foreign));
            }
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Hwnd", hwnd);
        }
        auto second = Start([&](Globals& g) {
            g.bUnattended = c.unattended;
            g.CommandLine = c.unattended ? "SEPMEM" : "";
        });
        EXPECT_EQ(second->ended, c.ends);
        if (foreign) {
            EXPECT_NE(GetForegroundWindow(), foreign);
            vyk::windows::DestroyHandle(foreign);
        }
        if (!second->ended) {
            EXPECT_EQ(second->window->lInstanceSemaphore != nullptr, c.holdsSemaphore);
            EXPECT_TRUE(second->window->TreeView1.Nodes().Exists("FAV"));
            second->window->Unload();
        }
        if (first) first->window->Unload();
        // Whatever ran, the semaphore is free again for the next start.
        auto probe = Start();
        EXPECT_NE(probe->window->lInstanceSemaphore, nullptr);
        probe->window->Unload();
    }
}

TEST_F(MainWindowTest, ImportBesideARunningCopyStopsAfterTheMessage) {
    auto first = Start();
    ASSERT_FALSE(first->ended);
    auto importer = Start([](Globals& g) {
        g.bImportAtStart = true;
        g.sImportAtStart = "x.vkf";
    });
    EXPECT_TRUE(importer->ended);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(1300));
    EXPECT_TRUE(importer->g.ServerList.empty()); // it went no further than the message
    first->window->Unload();
}

class MissingProductTest : public MainWindowTest {
protected:
    MissingProductTest() { registerProduct = false; }
};

TEST_F(MissingProductTest, ProductMissingShowsMessageAndEndsReleasingTheSemaphore) {
    auto copy = Start();
    EXPECT_TRUE(copy->ended);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(30158));
    EXPECT_EQ(copy->window->lInstanceSemaphore, nullptr);
    HANDLE h = nullptr;
    std::string app;
    Globals g;
    EXPECT_TRUE(CreateNamedSemaphore(g, h, "BrevonaInterface", app, true)); // released again
    ReleaseNamedSemaphore(h);
}

class MissingCancelServerTest : public MainWindowTest {
protected:
    MissingCancelServerTest() { registerCancel = false; }
};

TEST_F(MissingCancelServerTest, CancelServerMissingEnds) {
    auto copy = Start();
    EXPECT_TRUE(copy->ended);
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(41085));
    EXPECT_EQ(copy->window->lInstanceSemaphore, nullptr);
}

TEST_F(MainWindowTest, FavouritesThatCannotBeAddedStayInTheStoreAfterStartAndClose) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1", "*??2", "*??3", "*??1"});
    PutFavorite(setup, "*??1", "Folder", "Stack", {"*??4", "*??1"}); // lists itself: a cycle
    PutFavorite(setup, "*??2", "Odd", "NoSuchApplication");
    PutFavorite(setup, "*??3", "Report", "Excel");
    PutFavorite(setup, "*??4", "Inner", "Word");
    PutFavorite(setup, "*??9", "Orphan", "Word"); // listed nowhere
    PutFavorite(setup, "*WASTE", "", "", {});

    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    const forms::NodeCollection& nodes = copy->window->TreeView1.Nodes();
    EXPECT_TRUE(nodes.Exists("*??1"));
    EXPECT_TRUE(nodes.Exists("*??4"));
    EXPECT_FALSE(nodes.Exists("*??2"));
    EXPECT_EQ(nodes("*??3").Image(), "Excel");
    EXPECT_EQ(nodes("*??1").Image(), "StackClosed");
    copy->window->Unload();
    for (const char* key : {"*??1", "*??2", "*??3", "*??4"})
        EXPECT_EQ(GetRegValue(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, key), "Description").empty(), false)
            << key;
    // A failed load leaves even the unreferenced entry alone.
    EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??9")));
}

TEST_F(MainWindowTest, CleanLoadRemovesOnlyUnreferencedFavourites) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1"});
    PutFavorite(setup, "*??1", "Report", "Excel");
    PutFavorite(setup, "*WASTE", "", "", {"*??2"});
    PutFavorite(setup, "*??2", "Binned", "Word");
    PutFavorite(setup, "*??9", "Orphan", "Word");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    EXPECT_EQ(copy->window->TreeView1.Nodes()("*WASTE").Image(), "WasteFull");
    EXPECT_FALSE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??9")));
    EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??1")));
    EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??2")));
    copy->window->Unload();
}

TEST_F(MainWindowTest, ServerIsFilledOnFirstExpansionOnly) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    int fills = 0;
    w.FillServerFolders = [&](const std::string& key, forms::TreeView& tree, const std::string&, const std::string&) {
        ++fills;
        tree.Nodes().Add(key, tvwChild, key + ":QUERY", "Queries", "QueryFolder");
    };
    copy->g.bSuppressTreeEvents = false;
    forms::MessageLoop::Get().Advance(200); // Timer1 shows the window
    ASSERT_TRUE(w.Visible());
    forms::Node& server = w.TreeView1.Nodes()("S1");
    w.TreeView1.UserToggleNode(server);
    ASSERT_TRUE(copy->g.ServerList[1].bConnected)
        << "sign-on failed: " << (host.MessageBoxes().empty() ? std::string("no message") : host.MessageBoxes()[0].Prompt)
        << " inputs " << host.InputBoxes().size();
    EXPECT_FALSE(w.TreeView1.Nodes().Exists("X1"));
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    w.TreeView1.UserToggleNode(server); // collapse
    w.TreeView1.UserToggleNode(server); // expand again
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(server.Children(), 1);

    w.TreeView1.SetSelectedItem(&server);
    w.RefreshServerNode(server);
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("X1"));
    w.TreeView1.UserToggleNode(server);
    EXPECT_EQ(fills, 2);
    w.Unload();
}

TEST_F(MainWindowTest, CloseSavesAndReleases) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    Globals& g = copy->g;
    g.bStoredVariablesLoaded = true;
    g.StoredVariables = {{"City", "Haifa"}, {"When", LoadResString(41064)}, {"Pick", LoadResString(41096)}};
    copy->window->Move(300, 400, 6000, 5000);
    EXPECT_TRUE(copy->window->Unload());
    EXPECT_EQ(UserInfo(g, "Hwnd"), "-1");
    EXPECT_EQ(UserInfo(g, "Top"), "400");
    EXPECT_EQ(UserInfo(g, "Width"), "6000");
    EXPECT_EQ(UserInfo(g, "SizeMax"), "False");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", "City"), "Haifa");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", "When"), "");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", "Pick"), "");
    EXPECT_TRUE(g.Mm.IsNothing());
    EXPECT_TRUE(g.ProductObject.IsNothing());
    EXPECT_EQ(copy->window->lInstanceSemaphore, nullptr);

    // The next start restores the stored placement.
    auto next = Start();
    EXPECT_EQ(next->window->Top(), 400);
    EXPECT_EQ(next->window->Width(), 6000);
    next->window->Unload();
}

TEST_F(MainWindowTest, UnattendedCopyStaysHiddenAndEndsFromTimer1) {
    auto copy = Start([](Globals& g) { g.bUnattended = true; });
    ASSERT_FALSE(copy->ended);
    EXPECT_EQ(UserInfo(copy->g, "Hwnd"), "");
    forms::MessageLoop::Get().Advance(200);
    EXPECT_FALSE(copy->window->Loaded());
    EXPECT_EQ(UserInfo(copy->g, "Hwnd"), ""); // an unattended end leaves "Hwnd" alone
    EXPECT_EQ(UserInfo(copy->g, "Top"), "");  // and saves no placement
}

TEST_F(MainWindowTest, PublicCopiesAreCleanedByExactServerNumber) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    Globals& g = copy->g;
    const char* keys[] = {"*??S1", "*??S1+A:3", "*??S10+A:3", "*??S12", "*??S2+B:1"};
    for (const char* key : keys) SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Description", "x");
    copy->window->RegCleanUp(true, 1);
    for (const char* key : keys) {
        const bool gone = std::string(key) == "*??S1" || std::string(key) == "*??S1+A:3";
        EXPECT_EQ(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key)), !gone) << key;
    }
    copy->window->RegCleanUp(); // all favourites: every public copy goes
    for (const char* key : keys) EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key))) << key;
    copy->window->Unload();
}

TEST_F(MainWindowTest, MenuStateByNodeKind) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1", "*??3"});
    PutFavorite(setup, "*??1", "Folder", "Stack", {"*??2"});
    PutFavorite(setup, "*??2", "Report", "Excel");
    PutFavorite(setup, "*??3", "Empty folder", "Stack");
    PutFavorite(setup, "*WASTE", "", "", {"*??4"});
    PutFavorite(setup, "*??4", "Binned", "Word");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    w.FillServerFolders = [](const std::string& key, forms::TreeView& tree, const std::string&, const std::string&) {
        tree.Nodes().Add(key, tvwChild, key + ":QUERY", "Queries", "QueryFolder");
        forms::Node& query = tree.Nodes().Add(key + ":QUERY", tvwChild, key + ":QUERY;1", "Q.X", "QueryOpen");
        query.SetTag("Q.X|SAMPLE");
        tree.Nodes().Add(key, tvwChild, key + ":VYKFORM", "Forms", "VykFormFolder");
    };
    copy->g.bSuppressTreeEvents = false;
    forms::MessageLoop::Get().Advance(200);

    const std::vector<forms::Menu*> items = {&w.ReportRun, &w.AddFavorites, &w.ReportProperties,
                                             &w.NewFolderFavourites, &w.Export, &w.mCopy, &w.mCut, &w.mDelete,
                                             &w.mRename, &w.mViewVykObject, &w.OpenServer, &w.RefreshServer,
                                             &w.mSetUserInformation, &w.mLocalQuery, &w.mrDelete, &w.mViewEditServer};
    struct Case {
        const char* key;
        bool openServerFirst;
        std::set<std::string> enabled;
    };
    const Case cases[] = {
        {"PORTAL", false, {}},
        {"PUBLIC", false, {}},
        {"FAV", false, {"Export", "NewFolderFavourites", "mDelete", "mLocalQuery"}},
        {"*??1", false, {"Export", "mLocalQuery", "mCopy", "mCut", "mDelete", "mRename", "NewFolderFavourites",
                         "ReportProperties", "ReportRun"}},
        {"*??3", false, {"Export", "mLocalQuery", "mCopy", "mCut", "mDelete", "mRename", "NewFolderFavourites",
                         "ReportProperties"}},
        {"*??2", false, {"Export", "mViewVykObject", "mCopy", "mCut", "mDelete", "mRename", "ReportProperties",
                         "ReportRun", "mViewEditServer"}},
        {"*WASTE", false, {"NewFolderFavourites", "mrDelete"}},
        {"*??4", false, {"mViewVykObject", "mrDelete", "AddFavorites", "ReportProperties", "ReportRun", "mRename",
                         "mViewEditServer"}},
        {"S1", false, {"OpenServer", "mSetUserInformation"}},
        {"S1", true, {"RefreshServer", "mSetUserInformation"}},
        {"S1:QUERY", true, {"RefreshServer", "mSetUserInformation", "mCopy", "mCut", "mDelete", "AddFavorites"}},
        {"S1:VYKFORM", true, {"RefreshServer", "mSetUserInformation", "mCopy", "mCut", "mDelete"}},
        {"S1:QUERY;1", true, {"RefreshServer", "mSetUserInformation", "mCopy", "mCut", "mDelete", "AddFavorites",
                              "ReportProperties", "ReportRun", "mViewVykObject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        forms::Node& server = w.TreeView1.Nodes()("S1");
        if (c.openServerFirst && !server.Expanded()) w.TreeView1.UserToggleNode(server);
        forms::Node& node = w.TreeView1.Nodes()(c.key);
        node.EnsureVisible();
        w.TreeView1.UserClickNode(node);
        for (forms::Menu* item : items)
            EXPECT_EQ(item->Enabled(), c.enabled.count(item->Name()) == 1) << item->Name();
    }
    EXPECT_TRUE(w.mEmptyTrash.Enabled());
    EXPECT_EQ(w.TreeView1.Nodes()("*WASTE").Image(), "WasteFull");
    w.Unload();
}

TEST_F(MainWindowTest, BusyLockDisablesTheMenusAndHoldsTheMouse) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    w.ChangeMenuDisableEnable(false);
    EXPECT_TRUE(w.bRunning);
    EXPECT_FALSE(w.mnuFile.Enabled());
    EXPECT_FALSE(w.mnuEdit.Enabled());
    EXPECT_EQ(GetCapture(), w.Text1.hWnd());
    w.ChangeMenuDisableEnable(true);
    EXPECT_FALSE(w.bRunning);
    EXPECT_TRUE(w.mnuFile.Enabled());
    EXPECT_EQ(GetCapture(), nullptr);
    w.Unload();
}

TEST_F(MainWindowTest, HistoryMenuShowsTheHistoryModally) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    SaveRegValueText(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "ReportsRun\\20260101000000", "Date",
                     "2026/01/01 00:00:00");
    int rows = -1;
    host.WhenShownModally("frmHistory", [&](forms::Form& form) {
        rows = static_cast<frmHistory&>(form).lvJobs.ListItems().Count();
        static_cast<frmHistory&>(form).cmdButton2.UserClick();
    });
    forms::MessageLoop::Get().Advance(200);
    copy->window->mJobsRun.UserClick();
    EXPECT_EQ(rows, 1);
    copy->window->Unload();
}

TEST_F(MainWindowTest, AboutBoxUpdatesItsYearsAndVersion) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    std::string label1, title;
    host.WhenShownModally("frmAbout", [&](forms::Form& form) {
        auto& about = static_cast<frmAbout&>(form);
        title = about.lblTitle.Caption();
        label1 = about.Label1.Caption();
        about.CmdOK.UserClick();
    });
    forms::MessageLoop::Get().Advance(200);
    copy->window->mAbout.UserClick();
    EXPECT_EQ(title, "Vyk for Windows Version 8.1 Service Level 2");
    EXPECT_EQ(label1.find("2003"), std::string::npos);
    EXPECT_NE(label1.find("-2004"), std::string::npos);

    // Every occurrence is replaced; a title without the version is left alone.
    frmAbout box;
    box.Label2.SetCaption("2003 and 2001-2003");
    box.lblTitle.SetCaption("Version 9");
    box.Load();
    EXPECT_EQ(box.Label2.Caption(), "2004 and 2004-2004");
    EXPECT_EQ(box.lblTitle.Caption(), "Version 9");
    copy->window->Unload();
}

TEST_F(MainWindowTest, CancelAtUnsavedPublicChangesKeepsTheWindow) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    Globals& g = copy->g;
    g.ServerList[1].bPublicChanged = true;
    copy->window->MenuSetUP();
    ASSERT_TRUE(copy->window->mSaveReport.Enabled());
    host.AnswerMessageBox(vbCancel);
    EXPECT_FALSE(copy->window->Unload());
    EXPECT_TRUE(copy->window->Loaded());
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30114));
    EXPECT_FALSE(g.Mm.IsNothing());
    EXPECT_NE(copy->window->lInstanceSemaphore, nullptr);
    EXPECT_NE(UserInfo(g, "Hwnd"), "-1");
    host.AnswerMessageBox(vbNo);
    EXPECT_TRUE(copy->window->Unload());
    EXPECT_EQ(UserInfo(g, "Hwnd"), "-1");
}

TEST_F(MainWindowTest, ServerNamesResolveWithoutRegardToCase) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    const std::string listed = copy->g.ServerList[1].sServer;
    std::string typed = listed;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(copy->window->ResolveServerName(typed), 1);
    EXPECT_EQ(typed, listed);
    std::string unknown = "NO SUCH SERVER";
    EXPECT_EQ(copy->window->ResolveServerName(unknown), 0);
    EXPECT_EQ(unknown, "NO SUCH SERVER");
    copy->window->Unload();
}

} // namespace
} // namespace vykbv

namespace vykbv {
namespace {

class HistoryTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    std::string AddRun(const std::string& stamp, const std::string& date, const std::string& app,
                       const std::string& location) {
        const std::string key = g.SettingsRoot + "ReportsRun\\" + stamp;
        SaveRegValueText(g, HKEY_CURRENT_USER, key, "Date", date);
        SaveRegValueText(g, HKEY_CURRENT_USER, key, "ReportName", "Report " + stamp);
        SaveRegValueText(g, HKEY_CURRENT_USER, key, "Application", app);
        SaveRegValueText(g, HKEY_CURRENT_USER, key, "Location", location);
        return key;
    }
    std::string File(const std::string& name, std::size_t bytes) {
        const std::string path = (machine_.Path() / name).string();
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    Globals g;
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
};

TEST_F(HistoryTest, ListsRunsInTimeOrderAndClearsOrDeletesTheSelected) {
    const std::string big = File("big.xls", 1234567), small = File("small.txt", 1499);
    const std::string k1 = AddRun("20260102030405", "2026/01/02 03:04:05", "Excel", big);
    const std::string k2 = AddRun("20250102030405", "2025/01/02 03:04:05", LoadResString(37), "");
    const std::string k3 = AddRun("20260202030405", "2026/02/02 03:04:05", "Notepad", small);
    const std::string k4 = AddRun("20260302030405", "2026/03/02 03:04:05", "Notepad", small);
    frmHistory w(g);
    w.Load();
    auto& items = w.lvJobs.ListItems();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items(1).Text(), "2025/01/02 03:04:05");
    EXPECT_EQ(items(2).SubItems(4), " 1,235");
    EXPECT_EQ(items(3).SubItems(4), "     1");
    EXPECT_EQ(items(1).SubItems(4), LoadResString(41094));
    EXPECT_FALSE(w.cmdButton0.Enabled());

    // A printed run alone can only be cleared.
    items(1).SetSelected(true);
    w.UpdateHistoryButtons();
    EXPECT_TRUE(w.cmdButton0.Enabled());
    EXPECT_FALSE(w.cmdButton1.Enabled());
    EXPECT_FALSE(w.cmdButton3.Enabled());
    w.cmdButton_Click(0);
    EXPECT_EQ(items.Count(), 3);
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k2));

    // Deleting one run's file removes every row that names that file.
    items(2).SetSelected(true);
    w.UpdateHistoryButtons();
    ASSERT_TRUE(w.cmdButton3.Enabled());
    host.AnswerMessageBox(vbYes);
    w.cmdButton_Click(3);
    EXPECT_FALSE(std::filesystem::exists(small));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items(1).SubItems(3), big);
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, k1));
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k3));
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k4));

    // Answering No keeps the file.
    items(1).SetSelected(true);
    host.AnswerMessageBox(vbNo);
    w.cmdButton_Click(3);
    EXPECT_TRUE(std::filesystem::exists(big));
    EXPECT_EQ(items.Count(), 1);
}

} // namespace
} // namespace vykbv
