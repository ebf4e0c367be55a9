// Tests of the main window against the query product stand-in and the cancel server on a fresh
// machine folder: start-up paths, the tree built at load, lazy server filling and closing.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include "platform/com/vberror.h"

#include <dlfcn.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/cancelserver/cancel_window.h"
#include "platform/com/conversions.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/winproc.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/mainwindow/frmAbout.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmServerFilter.h"
#include "vykbv/catalogue/FrmSaveObject.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/output/frmWarning.h"
#include "platform/vykwin/settings.h"
#include "vykbv/catalogue/tests/SecondServer.h"
#include "vykbv/favourites/frmProgress.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/shell.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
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
        int exitCode = -1; // the process's exit code when the start ended it
    };
    std::unique_ptr<Copy> Start(const std::function<void(Globals&)>& flags = {}) {
        auto copy = std::make_unique<Copy>();
        copy->g.AppEXEName = "VykBv";
        copy->g.AppPath = machine_.Path().string();
        if (flags) flags(copy->g);
        copy->window = std::make_unique<FrmSelectQry>(copy->g);
        try {
            copy->window->Load();
        } catch (const forms::ProgramEnd& end) {
            copy->ended = true;
            copy->exitCode = end.Code();
        }
        return copy;
    }
    // Lets Timer1 show the loaded window with tree events on, as Main leaves a started copy.
    void Show(Copy& copy) {
        copy.g.bSuppressTreeEvents = false;
        forms::MessageLoop::Get().Advance(200);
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

    // The object-list filter: the named kind flags "1", every other "0".
    // The filter as a user left it who asked not to be prompted again.
    void SetFilter(Globals& g, const std::set<std::string>& on) {
        for (const char* flag : {"bTarvForms", "bPublicReports", "bForm", "bProc", "bQuery", "bTable"})
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", flag, on.count(flag) ? "1" : "0");
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "bShowOptions", "0");
    }

    // A start that finds the object-list filter set to the named kinds.
    std::unique_ptr<Copy> StartWithFilter(const std::set<std::string>& on) {
        Globals setup;
        setup.AppEXEName = "VykBv";
        SetBrandSettings(setup);
        SetFilter(setup, on);
        return Start();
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
        int exitCode; // when it ends: 0 handed over to the running copy
    };
    const Case cases[] = {
        {"second copy, live window", true, "live", false, true, false, 0},
        {"second copy, stale window", true, "999999", false, false, false, -1},
        {"second copy, another program's window", true, "foreign", false, false, false, -1},
        {"second copy, Hwnd -1", true, "-1", false, false, false, -1},
        {"unattended beside a copy", true, "live", true, false, false, -1},
        {"unattended alone", false, nullptr, true, false, false, -1},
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
        EXPECT_EQ(second->exitCode, c.exitCode);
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
    EXPECT_EQ(importer->exitCode, 1); // nothing was imported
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
    EXPECT_EQ(copy->exitCode, 1);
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
    EXPECT_EQ(copy->exitCode, 1);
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
    // The nodes stand in list order, a stack's own list below it before its later siblings, and each
    // refusal was told once, in the order met: the unknown picture, then the second listing.
    std::vector<std::string> order;
    for (const forms::Node* n = nodes("FAV").Child(); n; n = n->Next()) {
        order.push_back(n->Key() + "=" + n->Text() + ":" + n->Tag());
        for (const forms::Node* c = n->Child(); c; c = c->Next()) order.push_back("  " + c->Key() + "=" + c->Text());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"*??1=Folder:", "  *??4=Inner", "*??3=Report:///\\\\\\Excel"}));
    EXPECT_EQ(nodes("*??4").Tag(), "///\\\\\\Word");
    std::vector<std::string> told;
    for (const auto& box : host.MessageBoxes()) {
        for (const char* number : {"35601", "35602"})
            if (box.Prompt.find(number) != std::string::npos) told.push_back(number);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"35601", "35602"}));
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
    // "*??7" is listed but has no key of its own: its node must not stand for the orphan's key.
    PutFavorite(setup, "FAV", "", "", {"*??1", "*??7"});
    PutFavorite(setup, "*??1", "Report", "Excel");
    PutFavorite(setup, "*WASTE", "", "", {"*??2"});
    PutFavorite(setup, "*??2", "Binned", "Word");
    PutFavorite(setup, "*??9", "Orphan", "Word");
    SaveRegValueText(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??1"), "Query", "Q.SALES");
    SaveRegValueText(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??1"), "Form", "F.SALES");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    EXPECT_EQ(copy->window->TreeView1.Nodes()("*WASTE").Image(), "WasteFull");
    // A report's tag names its query, form and picture, as the run path reads it back.
    EXPECT_EQ(copy->window->TreeView1.Nodes()("*??1").Tag(), "Q.SALES///F.SALES\\\\\\Excel");
    EXPECT_FALSE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??9")));
    EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??1")));
    EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, "*??2")));
    EXPECT_TRUE(copy->window->TreeView1.Nodes().Exists("*??7"));
    copy->window->Unload();
}

TEST_F(MainWindowTest, AStartWithItsWindowShowsEveryOneOfThousandsOfFavouritesInTheirOrder) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    // 200 folders of 25 reports, the last folder holding one more folder: the tree's every row,
    // in list order, each folder's own rows below it before its next sibling.
    std::vector<std::string> top, expected;
    int next = 1;
    {
        vyk::registry::WriteGroup group;
        for (int f = 0; f < 200; ++f) {
            const std::string folder = "*??" + std::to_string(next++);
            top.push_back(folder);
            expected.push_back(folder + " Folder " + std::to_string(f));
            std::vector<std::string> children;
            for (int r = 0; r < 25; ++r) {
                const std::string key = "*??" + std::to_string(next++);
                children.push_back(key);
                PutFavorite(setup, key, "Report " + std::to_string(f) + "." + std::to_string(r), "Excel");
                expected.push_back("  " + key + " Report " + std::to_string(f) + "." + std::to_string(r));
            }
            if (f == 199) {
                const std::string inner = "*??" + std::to_string(next++), deep = "*??" + std::to_string(next++);
                children.push_back(inner);
                PutFavorite(setup, inner, "Inner", "Stack", {deep});
                PutFavorite(setup, deep, "Deep", "Word");
                expected.push_back("  " + inner + " Inner");
                expected.push_back("    " + deep + " Deep");
            }
            PutFavorite(setup, folder, "Folder " + std::to_string(f), "Stack", children);
        }
        PutFavorite(setup, "FAV", "", "", top);
        ASSERT_EQ(group.End(), ERROR_SUCCESS);
    }
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    const forms::NodeCollection& nodes = w.TreeView1.Nodes();
    std::vector<std::string> shown;
    const std::function<void(const forms::Node*, const std::string&)> walk = [&](const forms::Node* n,
                                                                                 const std::string& indent) {
        for (; n; n = n->Next()) {
            shown.push_back(indent + n->Key() + " " + n->Text());
            walk(n->Child(), indent + "  ");
        }
    };
    walk(nodes("FAV").Child(), "");
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(nodes("FAV").Expanded());
    // A folder opens on its rows with its open picture, and closes again.
    forms::Node& last = nodes(top.back());
    EXPECT_FALSE(last.Expanded());
    last.SetExpanded(true);
    EXPECT_TRUE(last.Expanded());
    EXPECT_EQ(last.ExpandedImage(), "StackOpen");
    EXPECT_EQ(last.Child()->Text(), "Report 199.0");
    last.SetExpanded(false);
    EXPECT_FALSE(last.Expanded());
    // The waste basket follows the public servers, after every favourite.
    EXPECT_EQ(nodes("PORTAL").Child()->Next()->Next()->Key(), "*WASTE");
    w.Unload();
    // The clean-up at the close keeps every favourite the tree showed.
    for (const std::string& key : {top.front(), top.back(), std::string("*??") + std::to_string(next - 1)})
        EXPECT_TRUE(RegKeyExists(setup, HKEY_CURRENT_USER, FavoriteKeyPath(setup, key))) << key;
}

TEST_F(MainWindowTest, AFirstOpenAsksForTheFilterWithEveryKindTicked) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    std::string marks;
    host.WhenShownModally("frmFilter", [&](forms::Form& f) {
        auto& filter = static_cast<frmFilter&>(f);
        for (int i = 0; i <= 6; ++i) marks += filter.chkObject(i).Value() == 1 ? '1' : '0';
        filter.cmdOK.SetValue(true);
    });
    forms::Node& server = w.TreeView1.Nodes()("S1");
    w.TreeView1.UserToggleNode(server);
    EXPECT_EQ(marks, "1111111");
    for (const char* key : {"S1:FORMS", "S1:VYKFORM", "S1:PROC", "S1:QUERY", "S1:TABLE", "*??S1"})
        EXPECT_TRUE(w.TreeView1.Nodes().Exists(key)) << key;
    ASSERT_NE(w.TreeView1.Nodes()("S1:QUERY").Child(), nullptr);
    EXPECT_EQ(w.TreeView1.Nodes()("S1:QUERY").Child()->Text(), "Q");
    ASSERT_NE(w.TreeView1.Nodes()("S1:FORMS").Child(), nullptr); // the table editor's forms
    // The prompt stays on: a refresh asks again, and Cancel there leaves the tree as it is.
    host.WhenShownModally("frmFilter", [](forms::Form& f) { static_cast<frmFilter&>(f).cmdCancel.SetValue(true); });
    const std::string ownerKey = w.TreeView1.Nodes()("S1:QUERY").Child()->Key();
    w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()("S1:QUERY"));
    w.RefreshServer_Click();
    EXPECT_TRUE(w.TreeView1.Nodes().Exists(ownerKey));
    w.Unload();
}

TEST_F(MainWindowTest, HiddenServersLeaveTheTreeAndComeBack) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    const std::string server = copy->g.ServerList[1].sServer;
    const auto answer = [&](std::function<void(frmServerFilter&)> act) {
        host.WhenShownModally("frmServerFilter", [act](forms::Form& f) { act(static_cast<frmServerFilter&>(f)); });
        w.mServerFilter.UserClick();
    };
    // OK without a change writes nothing.
    answer([](frmServerFilter& d) { d.cmdOK.SetValue(true); });
    EXPECT_EQ(GetRegValue(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "Servers", server), "");
    // Hiding every server takes their nodes and then the servers root away.
    answer([](frmServerFilter& d) {
        d.cmdSelectAll(0).SetValue(true);
        d.cmdOK.SetValue(true);
    });
    EXPECT_TRUE(copy->g.ServerList[1].bHidden);
    EXPECT_FALSE(w.TreeView1.Nodes().Exists("S1"));
    EXPECT_FALSE(w.TreeView1.Nodes().Exists("PUBLIC"));
    EXPECT_EQ(GetRegValue(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "Servers", server), "-1");
    // Showing it again puts the root back after the favourites, with the server unfilled in it.
    answer([](frmServerFilter& d) {
        EXPECT_TRUE(d.lstServers.Selected(0));
        d.lstServers.SetSelected(0, false);
        d.cmdOK.SetValue(true);
    });
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("PUBLIC"));
    EXPECT_EQ(w.TreeView1.Nodes()("FAV").Next(), &w.TreeView1.Nodes()("PUBLIC"));
    EXPECT_TRUE(w.TreeView1.Nodes()("PUBLIC").Expanded());
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("S1"));
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("X1"));
    EXPECT_EQ(GetRegValue(copy->g, HKEY_CURRENT_USER, copy->g.SettingsRoot + "Servers", server), "0");
    w.Unload();
}

TEST_F(MainWindowTest, ACopiedQueryIsPastedOntoASecondServerAndDeletedThere) {
    std::string error;
    ASSERT_TRUE(testing::AddSecondServer(machine_.Path() / "second.db", error)) << error;
    auto copy = StartWithFilter({"bQuery"});
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    ASSERT_EQ(copy->g.ServerList.size(), 3u);
    ASSERT_EQ(copy->g.ServerList[2].sServer, "SECOND");
    w.TreeView1.UserToggleNode(nodes("S1"));
    w.TreeView1.UserToggleNode(nodes("S2"));
    ASSERT_TRUE(nodes.Exists("S2:QUERY"));
    forms::Node* owner = nodes("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr);
    w.TreeView1.UserToggleNode(nodes("S1:QUERY"));
    w.TreeView1.UserToggleNode(*owner);
    forms::Node* source = owner->Child();
    const std::string name = source->Text();
    w.TreeView1.UserClickNode(*source);
    w.mCopy.UserClick();
    w.TreeView1.UserClickNode(nodes("S2:QUERY"));
    ASSERT_TRUE(w.mPaste.Enabled());
    host.WhenShownModally("FrmSaveObject", [](forms::Form& f) {
        auto& window = static_cast<FrmSaveObject&>(f);
        EXPECT_EQ(window.txtServer(1).Text(), "SECOND");
        window.cmbOwner.SetText("sales");
        window.cmdSave.SetValue(true);
    });
    w.mPaste.UserClick();
    // The copy runs from Timer1, after the command has returned; the options are cleared after it.
    EXPECT_FALSE(nodes.Exists("S2:QUERY:SALES"));
    forms::MessageLoop::Get().Advance(10);
    EXPECT_FALSE(copy->g.CopySettings.bSingleObjectCopy);
    ASSERT_TRUE(nodes.Exists("S2:QUERY:SALES"));
    forms::Node* copied = nodes("S2:QUERY:SALES").Child();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Text(), name);
    EXPECT_EQ(copied->Tag(), "q?sales." + name);
    // A new look at the server lists the copy from its own catalogue.
    w.TreeView1.UserClickNode(nodes("S2:QUERY"));
    w.RefreshServer_Click();
    ASSERT_NE(nodes("S2:QUERY").Child(), nullptr);
    EXPECT_EQ(nodes("S2:QUERY").Child()->Text(), "SALES");
    ASSERT_NE(nodes("S2:QUERY").Child()->Child(), nullptr);
    EXPECT_EQ(nodes("S2:QUERY").Child()->Child()->Text(), name);

    // Deleting it on the second server asks once for the one object; its emptied owner goes too.
    forms::Node* listed = nodes("S2:QUERY").Child()->Child();
    w.TreeView1.UserToggleNode(nodes("S2:QUERY"));
    w.TreeView1.UserToggleNode(*nodes("S2:QUERY").Child());
    w.TreeView1.UserClickNode(*listed);
    host.AnswerMessageBox(vbYes);
    w.mDelete.UserClick();
    EXPECT_EQ(nodes("S2:QUERY").Children(), 0);
    w.TreeView1.UserClickNode(nodes("S2:QUERY"));
    w.RefreshServer_Click();
    EXPECT_EQ(nodes("S2:QUERY").Children(), 0);
    w.Unload();
}

TEST_F(MainWindowTest, ABatchCopyStepsTheProgressWindowAndACancelHalfwayLeavesBothServersConsistent) {
    std::string error;
    const std::filesystem::path secondDb = machine_.Path() / "second.db";
    ASSERT_TRUE(testing::AddSecondServer(secondDb, error)) << error;
    auto copy = StartWithFilter({"bQuery"});
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Globals& g = copy->g;
    Show(*copy);
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    w.TreeView1.UserToggleNode(nodes("S1"));
    w.TreeView1.UserToggleNode(nodes("S2"));
    forms::Node* owner = nodes("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr);
    const int objects = owner->Children();
    ASSERT_GE(objects, 5);
    const std::string ownerKey = owner->Key();
    const std::filesystem::path sampleDb = vyk::vykwin::SettingsFile::Load().Server("SAMPLE")->database;
    const std::string queries = "SELECT COUNT(*) FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND TYPE = 2048";
    const std::string sampleQueries = testing::Scalar(sampleDb, queries);
    ASSERT_EQ(sampleQueries, std::to_string(objects));
    w.TreeView1.UserToggleNode(nodes("S1:QUERY"));
    w.TreeView1.UserClickNode(*owner);
    w.mCut.UserClick();
    w.TreeView1.UserClickNode(nodes("S2:QUERY"));
    ASSERT_TRUE(w.mPaste.Enabled());
    const auto options = [this](bool overwrite) {
        host.WhenShownModally("frmCopyOptions", [overwrite](forms::Form& f) {
            auto& o = static_cast<frmCopyOptions&>(f);
            o.optCopy(2).SetValue(true); // every copy runs on the hidden copy window
            o.chkOverWrite.SetValue(overwrite ? 1 : 0);
            o.OptCopyOwner(0).SetValue(true);
            o.Cmd(2).SetValue(true);
        });
    };
    options(false);
    // The bar and the label as the batch steps; Cancel is pressed once three objects are over.
    std::vector<double> steps;
    std::string label;
    int presses = 0;
    const HWND mainCancelWindow = CancelWindowHandle(g);
    forms::MessageLoop& loop = forms::MessageLoop::Get();
    const int hook = loop.AddPumpHook([&] {
        for (forms::Form* f : loop.Forms()) {
            auto* progress = dynamic_cast<frmProgress*>(f);
            // From the batch's first count on (the window paints once before it).
            if (!progress || !progress->bCopyObjects || progress->lblHowFar.Caption().empty()) continue;
            const double value = progress->ProgressBar1.Value();
            if (steps.empty() || steps.back() != value) steps.push_back(value);
            label = progress->lblHowFar.Caption();
            if (presses == 0 && value >= 3) presses += vyk::cancelserver::PressCancelButton();
        }
    });
    const std::size_t modal = host.ModalForms().size();
    w.mPaste.UserClick();
    // The menu command only prepared the copy: Timer1 runs it once the command has returned.
    EXPECT_EQ(host.ModalForms().size(), modal + 1); // the copy options
    EXPECT_EQ(testing::Scalar(secondDb, queries), "0");
    loop.Advance(10);
    loop.RemovePumpHook(hook);
    ASSERT_EQ(host.ModalForms().size(), modal + 2);
    EXPECT_EQ(host.ModalForms().back(), "frmProgress");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(steps, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(label, InsertStrings({"3", std::to_string(objects)}, LoadResString(9002)));
    // Three queries reached the second server, each whole, and its tree shows them; the sample
    // server is untouched and the cut source stays, as not all of it was copied.
    EXPECT_EQ(testing::Scalar(secondDb, queries), "3");
    ASSERT_NE(nodes("S2:QUERY").Child(), nullptr);
    EXPECT_EQ(nodes("S2:QUERY").Child()->Children(), 3);
    for (const forms::Node* c = nodes("S2:QUERY").Child()->Child(); c; c = c->Next()) {
        const std::string text = "SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = '" + c->Text() + "'";
        EXPECT_EQ(testing::Scalar(secondDb, text), testing::Scalar(sampleDb, text)) << c->Text();
    }
    EXPECT_EQ(testing::Scalar(sampleDb, queries), sampleQueries);
    ASSERT_TRUE(nodes.Exists(ownerKey));
    EXPECT_EQ(nodes(ownerKey).Children(), objects);
    // The batch is over: the flags are down, the list is empty, the main window has a cancel
    // window of its own again and none is left showing.
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_EQ(g.CopyKeyList.size(), 1u);
    EXPECT_FALSE(g.CopySettings.bCopyBatchRunning);
    EXPECT_EQ(g.CopySettings.iPromptMode, 0);
    EXPECT_NE(CancelWindowHandle(g), nullptr);
    EXPECT_NE(CancelWindowHandle(g), mainCancelWindow);
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 0);

    // Both servers work again: the same paste, now overwriting, copies everything, and the cut
    // source is then deleted on the sample server, without questions, in the delete mode.
    options(true);
    host.WhenShownModally("frmWarning", [](forms::Form& f) {
        auto& warning = static_cast<frmWarning&>(f);
        warning.ChkHide.SetValue(1);
        warning.OKButton.SetValue(true);
    });
    std::string deleteCaption, deleteLabel;
    const int deleteHook = loop.AddPumpHook([&] {
        for (forms::Form* f : loop.Forms())
            if (auto* progress = dynamic_cast<frmProgress*>(f); progress && progress->bDeleteObjects) {
                deleteCaption = progress->Caption();
                deleteLabel = progress->lblHowFar.Caption();
            }
    });
    w.TreeView1.UserClickNode(nodes("S2:QUERY"));
    w.mPaste.UserClick();
    loop.Advance(10);
    loop.RemovePumpHook(deleteHook);
    EXPECT_EQ(testing::Scalar(secondDb, queries), sampleQueries);
    EXPECT_EQ(nodes("S2:QUERY").Child()->Children(), objects);
    EXPECT_EQ(testing::Scalar(sampleDb, queries), "0");
    EXPECT_FALSE(nodes.Exists(ownerKey));
    EXPECT_TRUE(nodes.Exists("S1:QUERY")); // the kind folder stays
    EXPECT_EQ(deleteCaption, LoadResString(9001));
    EXPECT_EQ(deleteLabel, InsertStrings({std::to_string(objects), std::to_string(objects)}, LoadResString(9002)));
    EXPECT_EQ(w.Clipboard.sSourceKey, "");
    EXPECT_TRUE(host.AllUsed());
    w.Unload();
}

TEST_F(MainWindowTest, TheCleanUpAtExitRemovesTheFavouriteKeysNoNodeReachesInTheProgressWindow) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1"});
    PutFavorite(setup, "*??1", "kept report", "Excel");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Globals& g = copy->g;
    Show(*copy);
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("*??1"));
    // Written after the load, whose own clean-up would take them: a favourite no list names (with
    // a job variable set), a copy of a public folder node, and a key that is no favourite.
    PutFavorite(g, "*??9", "orphan", "Excel");
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??9") + "\\S1", "Report", "x");
    PutFavorite(g, "*??S1+1", "public copy", "Excel");
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "JUNK") + "\\Sub", "x", "1");
    const std::size_t modal = host.ModalForms().size();
    w.Unload();
    ASSERT_EQ(host.ModalForms().size(), modal + 1);
    EXPECT_EQ(host.ModalForms().back(), "frmProgress");
    for (const char* key : {"*??9", "*??S1+1", "JUNK"})
        EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key))) << key;
    for (const char* key : {"FAV", "*??1"}) EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key))) << key;
    EXPECT_EQ(g.RegEnumArray.size(), 1u);
}

TEST_F(MainWindowTest, TheObjectChooserIsBuiltByTimer2AndKeepsItsMinimumSize) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Globals& g = copy->g;
    Show(*copy);
    std::string name = g.ServerList[1].sServer, errorText;
    ASSERT_TRUE(ConnectServer(g, name, 1, false, errorText, false, false)) << errorText;
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectOwner", "Q");
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "ObjectName", "%");
    ObjectChooserContext context;
    context.iServerIndex = 1;
    context.sOutputText = "Excel";
    frmForm chooser(g, context);
    chooser.sType = "Query";
    g.bFrmTabPropVisibile = true;
    g.ActiveObjectChooser = &chooser;
    HWND window = nullptr;
    host.WhenShownModally("frmForm", [&](forms::Form&) {
        EXPECT_FALSE(chooser.TreeView1.Nodes().Exists("QUERY")); // nothing before the timer
        forms::MessageLoop::Get().Advance(10);
        ASSERT_TRUE(chooser.TreeView1.Nodes().Exists("QUERY"));
        forms::Node* owner = chooser.TreeView1.Nodes()("QUERY").Child();
        ASSERT_NE(owner, nullptr);
        window = chooser.hWnd();
        EXPECT_TRUE(IsWindowHooked(window));
        MINMAXINFO limits{};
        forms::SendToFormProcedure(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, 322);
        EXPECT_EQ(limits.ptMinTrackSize.y, 200);
        chooser.SetWidth(6000);
        EXPECT_EQ(chooser.Toolbar1.Width(), 5880);
        owner->Child()->EnsureVisible();
        chooser.TreeView1.UserDblClickNode(*owner->Child());
    });
    chooser.Load();
    chooser.Show(vbModal, &w);
    g.ActiveObjectChooser = nullptr;
    g.bFrmTabPropVisibile = false;
    EXPECT_TRUE(chooser.Choice.bChosen);
    EXPECT_EQ(chooser.Choice.sFullName.rfind("Q.", 0), 0u);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowHooked(window));
    w.Unload();
}

TEST_F(MainWindowTest, ServerIsFilledOnFirstExpansionOnly) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    SetFilter(setup, {"bQuery", "bPublicReports"});
    SaveRegValueText(setup, HKEY_CURRENT_USER, setup.SettingsRoot + "UserInfo", "Report", "Excel");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    int fills = 0;
    auto fill = w.FillServerFolders;
    w.FillServerFolders = [&](const std::string& key, forms::TreeView& tree, const std::string& kind,
                              const std::string& owner) {
        ++fills;
        return fill(key, tree, kind, owner);
    };
    Show(*copy);
    ASSERT_TRUE(w.Visible());
    forms::Node& server = w.TreeView1.Nodes()("S1");
    w.TreeView1.UserToggleNode(server);
    ASSERT_TRUE(copy->g.ServerList[1].bConnected)
        << "sign-on failed: " << (host.MessageBoxes().empty() ? std::string("no message") : host.MessageBoxes()[0].Prompt);
    // The fill took the default applications from the settings, a blank one as the text viewer.
    EXPECT_EQ(copy->g.sDefaultReportApplication, "Excel");
    EXPECT_EQ(copy->g.sDefaultDataApplication, "NotePad");
    // The placeholder gave way to the filter's folders: queries and the public report root.
    EXPECT_FALSE(w.TreeView1.Nodes().Exists("X1"));
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    EXPECT_EQ(w.TreeView1.Nodes()("S1:QUERY").Text(), LoadResString(107));
    EXPECT_EQ(w.TreeView1.Nodes()("S1:QUERY").Tag(), "q?");
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("*??S1"));
    EXPECT_EQ(w.TreeView1.Nodes()("*??S1").Image(), "FolderR");
    EXPECT_EQ(w.TreeView1.Nodes()("*??S1").Tag(), "N?");
    EXPECT_EQ(server.Children(), 2);
    EXPECT_FALSE(w.bRunning); // the fill released the busy lock
    EXPECT_FALSE(copy->g.bSuppressTreeEvents);
    w.TreeView1.UserToggleNode(server); // collapse
    w.TreeView1.UserToggleNode(server); // expand again
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(server.Children(), 2);

    // Refreshing the server rebuilds its folders and drops only this server's public copies.
    for (const char* key : {"*??S1+A:1", "*??S10+A:1"})
        SaveRegValueText(copy->g, HKEY_CURRENT_USER, FavoriteKeyPath(copy->g, key), "Description", "x");
    w.TreeView1.SetSelectedItem(&server);
    w.RefreshServer_Click();
    EXPECT_EQ(fills, 2);
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    EXPECT_FALSE(RegKeyExists(copy->g, HKEY_CURRENT_USER, FavoriteKeyPath(copy->g, "*??S1+A:1")));
    EXPECT_TRUE(RegKeyExists(copy->g, HKEY_CURRENT_USER, FavoriteKeyPath(copy->g, "*??S10+A:1")));
    // A kind folder refresh rebuilds that folder alone and selects it.
    w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()("S1:QUERY"));
    w.RefreshServer_Click();
    EXPECT_EQ(fills, 3);
    ASSERT_NE(w.TreeView1.SelectedItem(), nullptr);
    EXPECT_EQ(w.TreeView1.SelectedItem()->Key(), "S1:QUERY");
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("*??S1"));
    // An object's refresh re-lists its owner's objects: a new owner node with all of them.
    forms::Node* owner = w.TreeView1.Nodes()("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(owner->Child(), nullptr);
    const std::string oldOwnerKey = owner->Key();
    const int objects = owner->Children();
    owner->Child()->EnsureVisible();
    w.TreeView1.SetSelectedItem(owner->Child());
    w.RefreshServer_Click();
    EXPECT_EQ(fills, 4);
    EXPECT_FALSE(w.TreeView1.Nodes().Exists(oldOwnerKey));
    owner = w.TreeView1.Nodes()("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Text(), "Q");
    EXPECT_EQ(owner->Children(), objects);
    EXPECT_EQ(owner->Next(), nullptr);
    EXPECT_FALSE(copy->g.bSuppressTreeEvents);
    w.Unload();
}

TEST_F(MainWindowTest, AServerThatCouldNotBeFilledClosesAMomentLaterAndTriesAgain) {
    struct Case {
        const char* name;
        std::set<std::string> filter;
        bool signOnFails;
    };
    const Case cases[] = {
        {"the filter allows nothing", {}, false},
        {"the sign-on fails", {"bQuery"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy = StartWithFilter(c.filter);
        ASSERT_FALSE(copy->ended);
        FrmSelectQry& w = *copy->window;
        Show(*copy);
        if (c.signOnFails)
            vyk::vykwin::testing::ScriptFailure("*", {"InitializeServer", 1, 8, -30082, 1, "password expired"});
        forms::Node& server = w.TreeView1.Nodes()("S1");
        w.TreeView1.UserToggleNode(server);
        ASSERT_EQ(server.Children(), 1);
        EXPECT_EQ(server.Child()->Text(), LoadResString(112));
        // The collapse waits for Timer1, not run inside the expansion; a failed sign-on keeps tree
        // events off until then.
        EXPECT_TRUE(server.Expanded());
        EXPECT_EQ(copy->g.bSuppressTreeEvents, c.signOnFails);
        forms::MessageLoop::Get().Advance(50);
        EXPECT_TRUE(server.Expanded());
        forms::MessageLoop::Get().Advance(100);
        EXPECT_FALSE(server.Expanded());
        EXPECT_FALSE(copy->g.bSuppressTreeEvents);
        // The next expansion signs on again.
        w.TreeView1.UserToggleNode(server);
        EXPECT_EQ(w.TreeView1.Nodes().Exists("S1:QUERY"), c.signOnFails);
        vyk::vykwin::testing::ResetTestFacilities();
        w.Unload();
    }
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

    // The next start restores the stored placement and sizes the tree to the window.
    auto next = Start();
    EXPECT_EQ(next->window->Top(), 400);
    EXPECT_EQ(next->window->Width(), 6000);
    Show(*next);
    next->window->Move(300, 400, 6200, 5100);
    EXPECT_EQ(next->window->TreeView1.Width(), 6200 - 375);
    EXPECT_EQ(next->window->TreeView1.Height(), 5100 - 1305);
    next->window->Move(300, 400, 4000, 5000); // too narrow: the tree keeps its size
    EXPECT_EQ(next->window->TreeView1.Width(), 6200 - 375);
    next->window->Unload();
}

TEST_F(MainWindowTest, CancelButtonOfTheWindowsCancelServerCancelsEveryRequest) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    Globals& g = copy->g;
    SetCancelWindow(g, true, "running", 0, true, true, 0, nullptr);
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 1);
    EXPECT_TRUE(g.bCancelAll);

    // A renewed cancel server is connected as well.
    g.bCancelAll = false;
    const vyk::com::Object old = g.Mm;
    ASSERT_TRUE(copy->window->RenewCancelServer());
    EXPECT_FALSE(g.Mm == old);
    SetCancelWindow(g, true, "running", 0, true, true, 0, nullptr);
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 1);
    EXPECT_TRUE(g.bCancelAll);
    copy->window->Unload();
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
    PutFavorite(setup, "*??1", "Folder", "Stack", {"*??2", "*??5"});
    PutFavorite(setup, "*??2", "Report", "Excel");
    PutFavorite(setup, "*??5", "Inner folder", "Stack");
    PutFavorite(setup, "*??3", "Empty folder", "Stack");
    PutFavorite(setup, "*WASTE", "", "", {"*??4"});
    PutFavorite(setup, "*??4", "Binned", "Word");
    SetFilter(setup, {"bTarvForms", "bPublicReports", "bForm", "bQuery", "bTable"});
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Globals& g = copy->g;
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    // An owner folder with one object in each kind, beside what the sample server lists.
    Show(*copy);
    forms::Node& server = nodes("S1");
    w.TreeView1.UserToggleNode(server);
    ASSERT_TRUE(nodes.Exists("S1:QUERY")) << w.TreeText();
    ASSERT_TRUE(nodes.Exists("S1:FORMS"));
    ASSERT_TRUE(nodes.Exists("S1:TABLE"));
    ASSERT_TRUE(nodes.Exists("S1:VYKFORM"));
    auto addObject = [&](const std::string& folder, const std::string& image, const std::string& ownerImage) {
        nodes.Add(folder, tvwChild, folder + ";901", "OWNER", ownerImage);
        nodes.Add(folder + ";901", tvwChild, folder + ";902", "OWNER.OBJ", image).SetTag("xxOWNER.OBJ");
    };
    addObject("S1:QUERY", "Excel", "QueryClose");
    addObject("S1:TABLE", "NotePad", "TableClose");
    addObject("S1:FORMS", "Form", "FormsClose");
    addObject("S1:VYKFORM", "VykForm", "VykFormClose");
    // Their entries in the catalogue collection, one showing its comment.
    g.CatalogObjects.Add("S1:QUERY", "S1:QUERY", "", false);
    g.CatalogObjects.Add("S1:QUERY;901", "S1:QUERY;901", "", false);
    g.CatalogObjects.Add("S1:QUERY;902", "OBJ", "A comment", true);
    g.CatalogObjects.Add("S1:VYKFORM;902", "OBJ", "", false);
    // The server's public report folders: a folder (read and write) holding a report, and reports
    // carrying each rights tag.
    nodes.Add("*??S1", tvwChild, "*??S1+ROOT:1", "Public folder", "StackClosed").SetTag("YYNN");
    nodes.Add("*??S1+ROOT:1", tvwChild, "*??S1+ROOT\\1:2", "Public report", "Excel").SetTag("YNNN");
    const std::vector<std::string> tags = {"NNNN", "YNNN", "NYNN", "NNYN", "NNNY", ""};
    for (std::size_t i = 0; i < tags.size(); ++i)
        nodes.Add("*??S1", tvwChild, "*??S1+ROOT:" + std::to_string(10 + i), "Report " + tags[i], "Excel").SetTag(tags[i]);

    const std::vector<forms::Menu*> items = {
        &w.ReportRun, &w.AddFavorites, &w.ReportProperties, &w.NewFolderFavourites, &w.Export, &w.mPPF_File,
        &w.mCopy, &w.mCut, &w.mDelete, &w.mrDelete, &w.mPaste, &w.mRename, &w.mViewVykObject, &w.mReportNotes,
        &w.OpenServer, &w.RefreshServer, &w.mrRefresh, &w.mSetUserInformation, &w.mLocalQuery, &w.mViewEditServer,
        &w.what, &w.what1, &w.mrView};
    // The right-button twins follow their menu bar items (the bin's Delete and the server's refresh
    // entry, listed above, are the exceptions).
    const std::vector<std::pair<forms::Menu*, forms::Menu*>> twins = {
        {&w.ReportRun, &w.mrRun}, {&w.ReportProperties, &w.mrProperties}, {&w.AddFavorites, &w.mrfavorites},
        {&w.mPPF_File, &w.mrPPF_File}, {&w.mLocalQuery, &w.mrLocalQuery}, {&w.NewFolderFavourites, &w.mrFolder},
        {&w.mCut, &w.mrCut}, {&w.mCopy, &w.mrCopy}, {&w.mPaste, &w.mrPaste}, {&w.mRename, &w.mrRename},
        {&w.mViewEditServer, &w.mrViewEditServer}, {&w.what, &w.mrComments}, {&w.what1, &w.mrComments1},
        {&w.mViewVykObject, &w.mrViewVykObject}, {&w.mReportNotes, &w.mr_ReportNotes}};
    struct Limits {
        bool l35 = true, l45 = true, l54 = true, l55 = false;
    };
    struct Case {
        const char* name;
        std::string key;
        std::set<std::string> enabled;
        Limits limits = {};
        std::string copied = {}; // the clipboard's source: copied before the node is selected
    };
    const std::set<std::string> refresh = {"RefreshServer", "mrRefresh", "mrView", "mSetUserInformation"};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::set<std::string> edit = {"mCopy", "mCut", "mDelete", "mrDelete"};
    const std::set<std::string> favNotes = {"Export", "mPPF_File", "mReportNotes", "mrView"};
    const std::set<std::string> allRights = with(with(refresh, edit), {"AddFavorites", "mReportNotes", "mViewEditServer",
                                                                       "mRename", "ReportRun", "ReportProperties",
                                                                       "mViewVykObject"});
    const Case cases[] = {
        {"catalogue root", "PORTAL", {}},
        {"servers root", "PUBLIC", {}},
        {"favourites root", "FAV", {"Export", "NewFolderFavourites", "mDelete", "mrDelete", "mLocalQuery"}},
        {"favourites root, a favourite copied", "FAV",
         {"Export", "NewFolderFavourites", "mDelete", "mrDelete", "mLocalQuery", "mPaste"}, {}, "*??2"},
        {"favourites root, a product form copied", "FAV",
         {"Export", "NewFolderFavourites", "mDelete", "mrDelete", "mLocalQuery"}, {}, "S1:VYKFORM;902"},
        {"personal folder", "*??1", with(with(favNotes, edit), {"mLocalQuery", "mRename", "NewFolderFavourites",
                                                                "ReportProperties", "ReportRun"})},
        {"personal folder, its own report copied", "*??1",
         with(with(favNotes, edit), {"mLocalQuery", "mRename", "NewFolderFavourites", "ReportProperties", "ReportRun",
                                     "mPaste"}), {}, "*??2"},
        {"a folder is not pasted into itself", "*??1",
         with(with(favNotes, edit), {"mLocalQuery", "mRename", "NewFolderFavourites", "ReportProperties", "ReportRun"}),
         {}, "*??1"},
        {"nor into its descendant", "*??5",
         with(with(favNotes, edit), {"mLocalQuery", "mRename", "NewFolderFavourites", "ReportProperties"}), {}, "*??1"},
        {"empty personal folder", "*??3",
         with(with(favNotes, edit), {"mLocalQuery", "mRename", "NewFolderFavourites", "ReportProperties"})},
        {"personal report", "*??2", with(with(favNotes, edit), {"mViewVykObject", "mRename", "ReportProperties",
                                                                "ReportRun", "mViewEditServer"})},
        {"recycle bin", "*WASTE", {"NewFolderFavourites", "mrDelete"}},
        {"item in the recycle bin", "*??4",
         {"mViewVykObject", "mrView", "mrDelete", "AddFavorites", "mReportNotes", "ReportProperties", "ReportRun",
          "mRename", "mViewEditServer"}},
        {"opened server", "S1", refresh},
        {"queries folder", "S1:QUERY", with(with(refresh, edit), {"AddFavorites", "what", "what1"})},
        {"queries owner folder", "S1:QUERY;901", with(with(refresh, edit), {"AddFavorites", "what", "what1"})},
        {"query object", "S1:QUERY;902", with(with(refresh, edit), {"AddFavorites", "ReportProperties", "ReportRun",
                                                                  "mViewVykObject", "what", "what1"})},
        {"query pasted onto queries: limit 45", "S1:QUERY",
         with(with(refresh, edit), {"AddFavorites", "what", "what1", "mPaste"}), {}, "S1:QUERY;902"},
        {"query pasted onto queries without limit 45", "S1:QUERY",
         with(with(refresh, edit), {"AddFavorites", "what", "what1"}), {true, false, true, false}, "S1:QUERY;902"},
        {"table pasted onto tables: limits 35 and 45", "S1:TABLE",
         with(with(refresh, edit), {"AddFavorites", "mPaste", "what", "what1"}),
         {}, "S1:TABLE;902"},
        {"table pasted onto tables without limit 35", "S1:TABLE", with(with(refresh, edit), {"AddFavorites", "what", "what1"}),
         {false, true, true, false}, "S1:TABLE;902"},
        {"table-editor forms folder: copy only", "S1:FORMS", with(refresh, {"mCopy", "AddFavorites"})},
        {"table-editor form", "S1:FORMS;902", with(refresh, {"mCopy", "AddFavorites", "ReportRun"})},
        {"product forms folder", "S1:VYKFORM", with(with(refresh, edit), {"what", "what1"})},
        {"product form", "S1:VYKFORM;902", with(with(refresh, edit), {"what", "what1"})},
        {"public root, limit 54", "*??S1", with(refresh, {"NewFolderFavourites"})},
        {"public root without limit 54", "*??S1", refresh, {true, true, false, false}},
        {"public root, a favourite copied", "*??S1", with(refresh, {"NewFolderFavourites", "mPaste"}), {}, "*??2"},
        {"public folder YYNN", "*??S1+ROOT:1", with(with(refresh, edit), {"AddFavorites", "mReportNotes", "mRename",
                                                                          "ReportRun", "ReportProperties",
                                                                          "NewFolderFavourites"})},
        {"public folder, its report copied", "*??S1+ROOT:1",
         with(with(refresh, edit), {"AddFavorites", "mReportNotes", "mRename", "ReportRun", "ReportProperties",
                                    "NewFolderFavourites", "mPaste"}), {}, "*??S1+ROOT\\1:2"},
        {"public report NNNN", "*??S1+ROOT:10", with(refresh, {"mViewVykObject"})},
        {"public report NNNN, limit 55", "*??S1+ROOT:10", with(refresh, {"mViewVykObject", "ReportProperties"}),
         {true, true, true, true}},
        {"public report YNNN", "*??S1+ROOT:11",
         with(with(refresh, edit), {"AddFavorites", "mReportNotes", "mViewEditServer", "ReportRun", "ReportProperties",
                                    "mViewVykObject"})},
        {"public report NYNN", "*??S1+ROOT:12", with(with(refresh, edit), {"mRename", "mViewVykObject"})},
        {"public report NNYN", "*??S1+ROOT:13", with(refresh, {"mViewVykObject"})},
        {"public report NNNY", "*??S1+ROOT:14", allRights},
        {"public report without a tag takes YYYY", "*??S1+ROOT:15", allRights},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerEntry& entry = g.ServerList[1];
        entry.iLimit35 = c.limits.l35;
        entry.bLimit45Restricted = c.limits.l45;
        entry.iLimit54 = c.limits.l54;
        entry.iLimit55 = c.limits.l55;
        w.Clipboard = TreeClipboard{};
        if (!c.copied.empty()) {
            w.TreeView1.SetSelectedItem(&nodes(c.copied));
            w.mCopy.SetEnabled(true);
            w.mCopy.UserClick();
            ASSERT_EQ(w.Clipboard.sSourceKey, c.copied);
        }
        forms::Node& node = nodes(c.key);
        node.EnsureVisible();
        w.TreeView1.UserClickNode(node);
        ASSERT_EQ(w.TreeView1.SelectedItem(), &node);
        for (forms::Menu* item : items)
            EXPECT_EQ(item->Enabled(), c.enabled.count(item->Name()) == 1) << item->Name();
        for (const auto& [bar, twin] : twins) EXPECT_EQ(twin->Enabled(), bar->Enabled()) << twin->Name();
    }
    EXPECT_EQ(nodes("*??S1+ROOT:15").Tag(), "YYYY");
    EXPECT_TRUE(w.mEmptyTrash.Enabled());
    EXPECT_EQ(nodes("*WASTE").Image(), "WasteFull");

    // The comment toggles tick the entry that matches the display.
    w.TreeView1.UserClickNode(nodes("S1:QUERY;902"));
    EXPECT_TRUE(w.what.Checked());
    EXPECT_TRUE(w.mrComments.Checked());
    EXPECT_FALSE(w.what1.Checked());
    w.TreeView1.UserClickNode(nodes("S1:QUERY"));
    EXPECT_FALSE(w.what.Checked());
    EXPECT_TRUE(w.what1.Checked());
    EXPECT_TRUE(w.mrComments1.Checked());
    w.Unload();
}

TEST_F(MainWindowTest, CommentTogglesSwitchTheSampleServersCatalogueNodes) {
    auto copy = StartWithFilter({"bQuery"});
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Globals& g = copy->g;
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    EXPECT_NE(g.CatalogObjects.Item("S1"), nullptr); // server nodes are entered at load
    Show(*copy);
    w.TreeView1.UserToggleNode(nodes("S1"));
    forms::Node* owner = nodes("S1:QUERY").Child();
    ASSERT_NE(owner, nullptr) << w.TreeText();
    ASSERT_EQ(owner->Text(), "Q");
    owner->EnsureVisible();
    owner->SetExpanded(true);
    auto object = [&](const std::string& name) -> forms::Node& {
        for (forms::Node* c = owner->Child(); c; c = c->Next())
            if (c->Tag() == "q?Q." + name) return *c;
        throw std::runtime_error("no object " + name);
    };
    forms::Node& list = object("CUSTOMER_LIST");
    forms::Node& sales = object("SALES_BY_CATEGORY");
    const std::string listComment = "Every customer with city and credit limit";
    const std::string salesComment = "Quantity and value sold per product category";

    // One object: the names entry is ticked; either entry switches it, and only it.
    w.TreeView1.UserClickNode(list);
    ASSERT_TRUE(w.what.Enabled());
    EXPECT_TRUE(w.what1.Checked());
    EXPECT_FALSE(w.what.Checked());
    w.what.UserClick();
    EXPECT_EQ(list.Text(), listComment);
    EXPECT_EQ(sales.Text(), "SALES_BY_CATEGORY");
    EXPECT_TRUE(w.what.Checked());
    EXPECT_TRUE(w.mrComments.Checked());
    w.what.UserClick(); // the comments entry again: back to the name
    EXPECT_EQ(list.Text(), "CUSTOMER_LIST");
    EXPECT_TRUE(w.what1.Checked());

    // The owner folder switches every object below it; its own text stays, having no comment.
    w.TreeView1.UserClickNode(*owner);
    ASSERT_TRUE(w.what1.Enabled());
    w.what1.UserClick();
    EXPECT_EQ(owner->Text(), "Q");
    EXPECT_EQ(list.Text(), listComment);
    EXPECT_EQ(sales.Text(), salesComment);
    EXPECT_TRUE(w.what.Checked());
    // The right-button twin toggles as well.
    w.mrComments1.OnClick();
    EXPECT_EQ(list.Text(), "CUSTOMER_LIST");
    EXPECT_EQ(sales.Text(), "SALES_BY_CATEGORY");
    EXPECT_TRUE(w.what1.Checked());
    w.Unload();
    EXPECT_EQ(g.CatalogObjects.Count(), 0);
}

TEST_F(MainWindowTest, UnopenedServerOffersTheOpenEntry) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    SetFilter(setup, {"bQuery"});
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    w.TreeView1.UserClickNode(w.TreeView1.Nodes()("S1"));
    EXPECT_TRUE(w.OpenServer.Enabled());
    EXPECT_TRUE(w.mSetUserInformation.Enabled());
    EXPECT_TRUE(w.mrRefresh.Enabled());
    EXPECT_TRUE(w.mrView.Enabled());
    EXPECT_FALSE(w.RefreshServer.Enabled());
    EXPECT_EQ(w.mrRefresh.Caption(), LoadResString(1050));
    // The entry opens the server: a failed sign-on must not leave it without its placeholder.
    w.mrRefresh.OnClick();
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    EXPECT_FALSE(w.TreeView1.Nodes().Exists("X1"));
    w.TreeView1.UserClickNode(w.TreeView1.Nodes()("S1"));
    EXPECT_EQ(w.mrRefresh.Caption(), w.RefreshServer.Caption());
    EXPECT_TRUE(w.RefreshServer.Enabled());
    w.Unload();
}

TEST_F(MainWindowTest, BusyLockHoldsTheMouseAndRefusesNodeClicks) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    const bool exportBefore = w.Export.Enabled();
    w.ChangeMenuDisableEnable(false);
    EXPECT_TRUE(w.bRunning);
    EXPECT_EQ(GetCapture(), w.Text1.hWnd());
    EXPECT_TRUE(w.mnuFile.Enabled()); // the lock changes no menu state
    EXPECT_EQ(w.Export.Enabled(), exportBefore);
    w.TreeView1_NodeClick(w.TreeView1.Nodes()("*WASTE"));
    EXPECT_EQ(w.TreeView1.SelectedItem()->Key(), "FAV");
    w.ChangeMenuDisableEnable(false); // taking twice and releasing once leaves it free
    w.ChangeMenuDisableEnable(true);
    EXPECT_FALSE(w.bRunning);
    EXPECT_EQ(GetCapture(), nullptr);
    w.ChangeMenuDisableEnable(true); // releasing twice is harmless
    w.TreeView1_NodeClick(w.TreeView1.Nodes()("*WASTE"));
    EXPECT_EQ(w.TreeView1.SelectedItem()->Key(), "*WASTE");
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
    frmAbout box(copy->g);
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

TEST_F(MainWindowTest, FontSizesTickOneEntryAndAreStored) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    SaveRegValueText(setup, HKEY_CURRENT_USER, setup.SettingsRoot + "UserInfo", "Font", "3");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    // The load applied the stored size after size 0.
    EXPECT_DOUBLE_EQ(w.TreeView1.Font().Size, 16.5);
    EXPECT_TRUE(w.mFontSize3.Checked());
    EXPECT_FALSE(w.mFontSize0.Checked());
    forms::MessageLoop::Get().Advance(200);
    w.mFontSize2.UserClick();
    EXPECT_DOUBLE_EQ(w.TreeView1.Font().Size, 14);
    EXPECT_TRUE(w.mFontSize2.Checked());
    EXPECT_FALSE(w.mFontSize3.Checked());
    EXPECT_EQ(UserInfo(copy->g, "Font"), "2");
    w.mFontSize2.UserClick(); // the same entry again keeps its tick
    EXPECT_TRUE(w.mFontSize2.Checked());
    EXPECT_EQ(w.TreeView1.Indentation(), 255);
    w.Unload();

    // A size that is no number gives size 0.
    SaveRegValueText(setup, HKEY_CURRENT_USER, setup.SettingsRoot + "UserInfo", "Font", "large");
    auto next = Start();
    EXPECT_DOUBLE_EQ(next->window->TreeView1.Font().Size, 9);
    EXPECT_TRUE(next->window->mFontSize0.Checked());
    next->window->Unload();
}

TEST_F(MainWindowTest, WithoutTheScheduleManagerScheduledJobsStayOff) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    ASSERT_NE(copy->g.TaskScheduler, nullptr);
    EXPECT_EQ(copy->g.TaskScheduler->ErrMessage(), "Unable to create Object");
    EXPECT_FALSE(copy->g.TaskScheduler->IE5Installed());
    EXPECT_FALSE(copy->g.TaskScheduler->IE5OrNTInstalled());
    EXPECT_FALSE(copy->window->mSchJobs.Enabled());
    copy->g.TaskScheduler->ResetErrMessage("anything");
    EXPECT_EQ(copy->g.TaskScheduler->ErrMessage(), "");
    copy->window->Unload();
    EXPECT_EQ(copy->g.TaskScheduler, nullptr); // released at unload
}

TEST_F(MainWindowTest, TheShownWindowIsSubclassedUntilItCloses) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1"});
    PutFavorite(setup, "*??1", "Folder", "Stack", {"*??2"});
    PutFavorite(setup, "*??2", "Report", "Excel");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    const HWND hwnd = w.hWnd();
    EXPECT_FALSE(IsWindowHooked(hwnd)); // not while it loads hidden
    Show(*copy);
    ASSERT_TRUE(w.Visible());
    EXPECT_TRUE(IsWindowHooked(hwnd));
    // Dragged smaller than 290 by 200 pixels, it stops there.
    w.UserResize(1000, 1000);
    EXPECT_EQ(w.Width(), 290 * 15);
    EXPECT_EQ(w.Height(), 200 * 15);
    // Expanding a folder locks the tree's drawing until the Expand handler is done with it.
    w.TreeView1.UserToggleNode(w.TreeView1.Nodes()("*??1"));
    EXPECT_TRUE(w.TreeView1.Nodes()("*??1").Expanded());
    EXPECT_EQ(forms::LockedWindow(), nullptr);
    EXPECT_TRUE(w.Unload());
    EXPECT_FALSE(IsWindowHooked(hwnd));

    // An unattended copy stays hidden and is never subclassed.
    auto hidden = Start([](Globals& g) { g.bUnattended = true; });
    ASSERT_FALSE(hidden->ended);
    const HWND hiddenWindow = hidden->window->hWnd();
    forms::MessageLoop::Get().Advance(200);
    EXPECT_FALSE(IsWindowHooked(hiddenWindow));
}

TEST_F(MainWindowTest, AServerListThatCannotBeReadEndsTheStart) {
    struct Case {
        const char* name;
        bool unattended;
        const char* productText;
        bool box;
    };
    const Case cases[] = {
        {"interactive, the product's text", false, "no server list", true},
        {"interactive, no text from the product", false, "", true},
        {"unattended", true, "no server list", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = host.MessageBoxes().size();
        vyk::vykwin::testing::ScriptFailure("*", {"Getserverlist", 1, 5, 0, 1, c.productText});
        auto copy = Start([&](Globals& g) {
            g.bUnattended = c.unattended;
            g.CommandLine = c.unattended ? "SEPMEM" : "";
        });
        vyk::vykwin::testing::ResetTestFacilities();
        EXPECT_TRUE(copy->ended);
        EXPECT_EQ(copy->exitCode, 1);
        const std::string expected = *c.productText ? c.productText : LoadResString(40023) + "\u200F.";
        ASSERT_EQ(host.MessageBoxes().size() - before, c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_NE(host.MessageBoxes().back().Prompt.find(expected), std::string::npos);
        }
        // The semaphore is left to the end of the process, which closes it (here, by hand).
        HANDLE& held = copy->window->lInstanceSemaphore;
        EXPECT_EQ(held != nullptr, !c.unattended);
        if (held) CloseHandle(held);
    }
}

TEST_F(MainWindowTest, RenamingAStackMemberKeepsNamesUniqueWhileVortiqIsOn) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    SaveRegValueText(setup, HKEY_CURRENT_USER, setup.SettingsRoot + "GlobalOptions", "Vortiq", "1");
    PutFavorite(setup, "FAV", "", "", {"*??1"});
    PutFavorite(setup, "*??1", "Stack", "Stack", {"*??2", "*??3"});
    PutFavorite(setup, "*??2", "Sales", "Excel");
    PutFavorite(setup, "*??3", "Orders", "Excel");
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    w.TreeView1.UserToggleNode(nodes("*??1"));
    ASSERT_TRUE(nodes.Exists("*??2")) << w.TreeText();
    const auto stored = [&](const char* key) {
        return GetRegValue(copy->g, HKEY_CURRENT_USER, FavoriteKeyPath(copy->g, key), "Description");
    };
    const struct {
        std::string typed;
        bool refused;
        std::string name; // stored afterwards
    } rows[] = {
        {" Orders ", true, "Sales"},
        {"orders", false, "orders"},
        {"Sales", false, "Sales"}, // its own name
    };
    for (const auto& row : rows) {
        const std::size_t boxes = host.MessageBoxes().size();
        w.TreeView1.UserClickNode(nodes("*??2"));
        w.mRename.UserClick();
        ASSERT_TRUE(w.TreeView1.IsEditingLabel()) << row.typed;
        w.TreeView1.EndLabelEdit(row.typed);
        EXPECT_EQ(stored("*??2"), row.name) << row.typed;
        EXPECT_EQ(host.MessageBoxes().size() > boxes, row.refused) << row.typed;
        if (row.refused) {
            EXPECT_EQ(host.MessageBoxes().back().Prompt, InsertStrings({"Orders"}, LoadResString(41104)));
        }
    }
    w.Unload();
}

TEST_F(MainWindowTest, ChoosingALocalQueryFileOnlyReturnsItsPath) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    const std::string path = (machine_.Path() / "q.QRY").string();
    host.AnswerDialog(forms::DialogAnswer::File(path));
    EXPECT_EQ(w.GetLocalQuery(true), path);
    ASSERT_FALSE(host.Dialogs().empty());
    EXPECT_EQ(host.Dialogs().back().Filter, LoadResString(41065));
    EXPECT_EQ(host.Dialogs().back().Title, LoadResString(41066));
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    EXPECT_EQ(w.GetLocalQuery(true), "");
    w.Unload();
}

TEST_F(MainWindowTest, MissingActivityLogIsReported) {
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    forms::MessageLoop::Get().Advance(200);
    host.AnswerMessageBox(vbOK);
    copy->window->mErrorLog.UserClick();
    ASSERT_FALSE(host.MessageBoxes().empty());
    const std::string expected = InsertStrings({machine_.Path().string() + "/Vyk_BvLog.txt"}, LoadResString(6002));
    EXPECT_EQ(host.MessageBoxes().back().Prompt, expected);
    EXPECT_EQ(host.MessageBoxes().back().Context, 6002);
    EXPECT_EQ(host.MessageBoxes().back().HelpFile, machine_.Path().string() + "/Vyk_Bv.hlp");
    copy->window->Unload();
}

TEST_F(MainWindowTest, RefreshAsksAboutUnsavedPublicChangesAndCancelKeepsTheServer) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    SetFilter(setup, {"bQuery"});
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    Show(*copy);
    forms::Node& server = w.TreeView1.Nodes()("S1");
    w.TreeView1.UserToggleNode(server);
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    copy->g.ServerList[1].bPublicChanged = true;
    w.TreeView1.SetSelectedItem(&server);
    host.AnswerMessageBox(vbCancel);
    w.RefreshServer_Click();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30116));
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    // No refreshes without saving; a kind folder's refresh asks nothing.
    host.AnswerMessageBox(vbNo);
    w.RefreshServer_Click();
    EXPECT_TRUE(w.TreeView1.Nodes().Exists("S1:QUERY"));
    const std::size_t asked = host.MessageBoxes().size();
    w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()("S1:QUERY"));
    w.RefreshServer_Click();
    EXPECT_EQ(host.MessageBoxes().size(), asked);
    copy->g.ServerList[1].bPublicChanged = false;
    w.MenuSetUP();
    w.Unload();
}

TEST_F(MainWindowTest, TreeEventsByNodeKind) {
    Globals setup;
    setup.AppEXEName = "VykBv";
    SetBrandSettings(setup);
    PutFavorite(setup, "FAV", "", "", {"*??1"});
    PutFavorite(setup, "*??1", "Folder", "Stack", {"*??2"});
    PutFavorite(setup, "*??2", "Inner", "Stack", {"*??3"});
    PutFavorite(setup, "*??3", "Report", "Excel");
    SetFilter(setup, {"bPublicReports"});
    auto copy = Start();
    ASSERT_FALSE(copy->ended);
    FrmSelectQry& w = *copy->window;
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    Show(*copy);

    // With Shift held, expanding a personal folder opens every level below it. A key release
    // takes Shift from the keyboard as it is then, not from the event's mask.
    int shiftKey = 16;
    w.TreeView1_KeyDown(shiftKey, vbShiftMask);
    EXPECT_TRUE(w.bShift);
    vyk::system::SetKeyDown(16, true);
    int key = 40;
    w.TreeView1_KeyUp(key, 0);
    EXPECT_TRUE(w.bShift);
    w.TreeView1.UserToggleNode(nodes("*??1"));
    EXPECT_TRUE(nodes("*??2").Expanded());
    vyk::system::SetKeyDown(16, false);
    w.TreeView1_KeyUp(shiftKey, vbShiftMask);
    EXPECT_FALSE(w.bShift);

    // A public folder without read or owner right closes again on Timer2's tick.
    w.TreeView1.UserToggleNode(nodes("S1"));
    ASSERT_TRUE(nodes.Exists("*??S1"));
    forms::Node& locked = nodes.Add("*??S1", tvwChild, "*??S1+ROOT:1", "Locked", "StackClosed");
    locked.SetTag("NYNN");
    nodes.Add(&locked, tvwChild, "*??S1+ROOT\\1:2", "inside", "Excel").SetTag("NYNN");
    locked.EnsureVisible();
    w.TreeView1.UserToggleNode(locked);
    EXPECT_TRUE(locked.Expanded());
    forms::MessageLoop::Get().Advance(200);
    EXPECT_FALSE(locked.Expanded());

    // A right click selects the node under the mouse and pops up the right-button menu with the
    // menu state of that node.
    forms::Node& report = nodes("*??3");
    report.EnsureVisible();
    const double y = w.TreeView1.NodeTop(report) + 1;
    w.TreeView1_MouseDown(vbRightButton, 0, 10, y);
    EXPECT_EQ(w.TreeView1.SelectedItem(), &report);
    EXPECT_EQ(w.nodx, &report);
    EXPECT_TRUE(w.mrRun.Enabled());
    EXPECT_TRUE(w.mrViewEditServer.Enabled());
    // A right click on empty space selects nothing new and shows no menu.
    w.TreeView1_MouseDown(vbRightButton, 0, 10, 1e6);
    EXPECT_EQ(w.nodx, nullptr);
    EXPECT_EQ(w.TreeView1.SelectedItem(), &report);
    w.Unload();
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
    w.Show();
    auto& items = w.lvJobs.ListItems();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items(1).Text(), "2025/01/02 03:04:05");
    EXPECT_EQ(items(2).SubItems(4), " 1,235");
    EXPECT_EQ(items(3).SubItems(4), "     1");
    EXPECT_EQ(items(1).SubItems(4), LoadResString(41094));
    for (auto* b : {&w.cmdButton0, &w.cmdButton1, &w.cmdButton3}) EXPECT_FALSE(b->Enabled());
    EXPECT_TRUE(w.cmdButton2.Enabled());
    EXPECT_TRUE(w.cmdHelp.Enabled());

    // A printed run alone can only be cleared; clearing asks nothing.
    w.lvJobs.UserClickItem(items(1));
    EXPECT_TRUE(w.cmdButton0.Enabled());
    EXPECT_FALSE(w.cmdButton1.Enabled());
    EXPECT_FALSE(w.cmdButton3.Enabled());
    const std::size_t boxes = host.MessageBoxes().size();
    w.cmdButton0.UserClick();
    EXPECT_EQ(host.MessageBoxes().size(), boxes);
    EXPECT_EQ(items.Count(), 3);
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k2));

    // Two selected rows naming one file: Show opens it once; Delete (the key) deletes it once and
    // removes every row that names it.
    {
        vyk::shell::Recorder shell;
        w.lvJobs.UserClickItem(items(2));
        w.lvJobs.UserClickItem(items(3), vbLeftButton, vbCtrlMask);
        w.cmdButton1.UserClick();
        ASSERT_EQ(shell.Calls().size(), 1u);
    }
    host.AnswerMessageBox(vbYes);
    w.lvJobs.UserKey(46);
    EXPECT_EQ(host.MessageBoxes().back().Context, 20002);
    EXPECT_FALSE(std::filesystem::exists(small));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items(1).SubItems(3), big);
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, k1));
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k3));
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, k4));

    // Answering No keeps the file.
    w.lvJobs.UserClickItem(items(1));
    host.AnswerMessageBox(vbNo);
    w.cmdButton3.UserClick();
    EXPECT_TRUE(std::filesystem::exists(big));
    EXPECT_EQ(items.Count(), 1);
    w.Unload();
}

// Runs that end within one second take keys ahead of the clock; their Date still tells when they
// ran. The window lists them by that time beside an older copy's entries (Date equal to the key),
// and clears each by its own key.
TEST_F(HistoryTest, EntriesAheadOfTheClockListByTheirTimeBesideOlderOnesAndClearByKey) {
    const std::string old = AddRun("20240101000000", "2024/01/01 00:00:00", "Notepad", "");
    const auto dateOf = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        char text[24];
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
        return std::string(text);
    };
    const std::string before = dateOf(std::time(nullptr));
    for (int i = 0; i < 3; ++i) AddRunHistoryEntry(g, "run " + std::to_string(i), "Notepad", "", "VykPortal");
    const std::string after = dateOf(std::time(nullptr));
    frmHistory w(g);
    w.Show();
    auto& items = w.lvJobs.ListItems();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items(1).Text(), "2024/01/01 00:00:00");
    std::vector<std::string> keys;
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(items(i).SubItems(1), "run " + std::to_string(i - 2));
        EXPECT_GE(items(i).Text(), before);
        EXPECT_LE(items(i).Text(), after) << "a time that never was";
        keys.push_back(items(i).Tag());
    }
    // The middle run cleared: its key goes, the others stay.
    w.lvJobs.UserClickItem(items(3));
    w.cmdButton0.UserClick();
    EXPECT_EQ(items.Count(), 3);
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, old));
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + keys[0]));
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + keys[1]));
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + keys[2]));
    w.Unload();
}

TEST_F(HistoryTest, SortsByColumnSelectsAllAndNoticesMissingFilesOnce) {
    AddRun("20260102030405", "2026/01/02 03:04:05", "Notepad", (machine_.Path() / "gone1.txt").string());
    AddRun("20260202030405", "2026/02/02 03:04:05", "Excel", (machine_.Path() / "gone2.txt").string());
    AddRun("20260302030405", "2026/03/02 03:04:05", "Access", (machine_.Path() / "gone3.txt").string());
    frmHistory w(g);
    w.Show();
    auto& items = w.lvJobs.ListItems();
    const auto order = [&](int column) {
        std::string out;
        for (int i = 1; i <= items.Count(); ++i) out += (column ? items(i).SubItems(column) : items(i).Text()) + "|";
        return out;
    };
    w.lvJobs.UserClickColumn(w.lvJobs.ColumnHeaders()(3));
    EXPECT_EQ(order(2), "Access|Excel|Notepad|");
    w.lvJobs.UserClickColumn(w.lvJobs.ColumnHeaders()(3));
    EXPECT_EQ(order(2), "Notepad|Excel|Access|");
    w.lvJobs.UserClickColumn(w.lvJobs.ColumnHeaders()(1));
    EXPECT_EQ(order(0), "2026/01/02 03:04:05|2026/02/02 03:04:05|2026/03/02 03:04:05|");

    // Ctrl+A selects every row; Enter shows them: three missing files, and ticking the notice's box
    // in the first one keeps the others of this click away.
    w.lvJobs.UserClickItem(items(1));
    w.lvJobs.UserKey(65, vbCtrlMask);
    for (int i = 1; i <= items.Count(); ++i) EXPECT_TRUE(items(i).Selected()) << i;
    int notices = 0;
    for (int n = 0; n < 3; ++n)
        host.WhenShownModally("frmYes", [&](forms::Form& form) {
            auto& notice = static_cast<frmYes&>(form);
            ++notices;
            EXPECT_EQ(notice.lHelpContextID, 22004);
            notice.chkNoMoreMessages.SetValue(1);
            notice.cmdOK.UserClick();
        });
    w.lvJobs.UserKey(13);
    EXPECT_EQ(notices, 1);
    // The next click asks again.
    w.cmdButton1.UserClick();
    EXPECT_EQ(notices, 2);
    w.Unload();
}

TEST_F(HistoryTest, ResizeMovesTheListAndButtonsAndUnloadKeepsTheWidths) {
    frmHistory w(g);
    w.Show();
    w.Move(0, 0, 12000, 8000);
    EXPECT_EQ(w.lvJobs.Width(), 12000 - 380);
    EXPECT_EQ(w.lvJobs.Height(), 8000 - 960);
    EXPECT_EQ(w.cmdHelp.Top(), 8000 - 855);
    EXPECT_EQ(w.cmdButton3.Top(), 8000 - 855);
    w.Move(0, 0, 300, 8000); // too narrow: nothing moves
    EXPECT_EQ(w.lvJobs.Width(), 12000 - 380);
    w.lvJobs.ColumnHeaders()(2).SetWidth(4000);
    w.Unload();
    frmHistory again(g);
    again.Show();
    EXPECT_EQ(again.lvJobs.ColumnHeaders()(2).Width(), 4000);
    again.Unload();
}

} // namespace
} // namespace vykbv

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;

// The menu commands, on a window started against the product stand-in.
class MenuCommandsTest : public MainWindowTest {
protected:
    void TearDown() override { product_testing::ResetTestFacilities(); }
    // Starts a copy with the personal favourites in the store and lets Timer1 show it.
    FrmSelectQry& StartWithFavourites() {
        Globals setup;
        setup.AppEXEName = "VykBv";
        SetBrandSettings(setup);
        SetFilter(setup, {"bQuery", "bPublicReports"});
        PutFavorite(setup, "FAV", "", "", {"*??1", "*??3"});
        PutFavorite(setup, "*??1", "Folder", "Stack", {"*??2"});
        PutFavorite(setup, "*??2", "Inner report", "Excel");
        PutFavorite(setup, "*??3", "דו''ח מכירות", "Word");
        PutFavorite(setup, "*WASTE", "", "", {});
        copy_ = Start();
        EXPECT_FALSE(copy_->ended);
        Show(*copy_);
        return *copy_->window;
    }
    Globals& g() { return copy_->g; }
    forms::Node& Select(const std::string& key) {
        FrmSelectQry& w = *copy_->window;
        forms::Node& node = w.TreeView1.Nodes()(key);
        node.EnsureVisible();
        w.TreeView1.UserClickNode(node);
        return node;
    }
    std::string Stored(const std::string& key, const std::string& name) {
        return GetRegValue(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), key), name);
    }
    std::vector<std::string> Children(const std::string& key) {
        std::vector<std::string> keys;
        for (const forms::Node* c = copy_->window->TreeView1.Nodes()(key).Child(); c; c = c->Next())
            keys.push_back(c->Key());
        return keys;
    }
    std::unique_ptr<Copy> copy_;
};

TEST_F(MenuCommandsTest, PropertiesCommandLeavesTheDialogToTimer1OnlyWhenTheServerResolvesAndSignsOn) {
    FrmSelectQry& w = StartWithFavourites();
    const std::string server = g().ServerList[1].sServer;
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3"), "Server", server);
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??2"), "Server", "GONE");
    w.TreeView1.Nodes().Add("S1", tvwChild, "S1:Q.CUSTOMER_LIST", "Q.CUSTOMER_LIST", "QueryClose").SetTag("Q?Q.CUSTOMER_LIST");
    struct Case {
        const char* name;
        const char* key;
        bool signOnFails;
        bool pending;
        bool connected; // the server's state afterwards
    };
    const Case cases[] = {
        {"a stack neither resolves nor signs on", "*??1", false, true, false},
        {"a failed sign-on opens nothing", "*??3", true, false, false},
        {"an unknown server whose mapping is cancelled", "*??2", false, false, false},
        {"a favourite of a listed server", "*??3", false, true, true},
        {"a catalogue object", "S1:Q.CUSTOMER_LIST", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.bShowPropertiesPending = false;
        w.Timer1.SetEnabled(false);
        w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()(c.key));
        if (c.signOnFails) product_testing::ScriptFailure("*", {"InitializeServer", 1, 8, -30082, 1, "password expired"});
        if (std::string(c.key) == "*??2")
            host.WhenShownModally("frmServer", [](forms::Form& form) { static_cast<frmServer&>(form).cmdCancel.UserClick(); });
        w.ReportProperties.OnClick();
        EXPECT_EQ(w.bShowPropertiesPending, c.pending);
        EXPECT_EQ(w.Timer1.Enabled(), c.pending);
        EXPECT_EQ(g().ServerList[1].bConnected, c.connected);
        product_testing::ResetTestFacilities();
    }
    EXPECT_TRUE(host.AllUsed());
    w.bShowPropertiesPending = false;
    w.Unload();
}

TEST_F(MenuCommandsTest, ViewEditServerStoresOnlyAConfirmedChange) {
    FrmSelectQry& w = StartWithFavourites();
    const std::string server = g().ServerList[1].sServer;
    ServerEntry other;
    other.sServer = "OTHER";
    g().ServerList.push_back(other);
    // A public report the user may only read, in the server's public folders.
    w.TreeView1.UserToggleNode(w.TreeView1.Nodes()("S1"));
    ASSERT_TRUE(w.TreeView1.Nodes().Exists("*??S1"));
    w.TreeView1.Nodes().Add("*??S1", tvwChild, "*??S1+ROOT:1", "Public report", "Excel").SetTag("YNNN");
    w.TreeView1.Nodes().Add("*??S1", tvwChild, "*??S1+ROOT:2", "Owned report", "Excel").SetTag("YNNY");
    struct Case {
        const char* name;
        const char* key;
        const char* choose; // nullptr: OK on what the list shows
        bool cancel;
        int answer;          // to question 41095, 0 when none is expected
        bool viewOnly;
        const char* stored;
    };
    const Case cases[] = {
        {"OK on the current server asks nothing", "*??3", nullptr, false, 0, false, nullptr},
        {"another server, answered No", "*??3", "OTHER", false, vbNo, false, nullptr},
        {"another server, cancelled", "*??3", "OTHER", true, 0, false, nullptr},
        {"another server, answered Yes", "*??3", "OTHER", false, vbYes, false, "OTHER"},
        {"a read-only public report is view only", "*??S1+ROOT:1", "OTHER", false, 0, true, nullptr},
        {"the owner of a public report may change it", "*??S1+ROOT:2", "OTHER", false, vbYes, false, "OTHER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), c.key), "Server", server);
        w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()(c.key));
        std::string caption, label;
        bool listEnabled = true;
        int selectedBefore = -1;
        host.WhenShownModally("frmServer", [&](forms::Form& form) {
            auto& chooser = static_cast<frmServer&>(form);
            caption = chooser.Caption();
            label = chooser.lblServer.Caption();
            listEnabled = chooser.lstServers.Enabled();
            selectedBefore = chooser.lstServers.ListIndex();
            for (int i = 0; c.choose && i < chooser.lstServers.ListCount(); ++i)
                if (chooser.lstServers.List(i) == c.choose) chooser.lstServers.SetListIndex(i);
            (c.cancel ? chooser.cmdCancel : chooser.cmdOK).UserClick();
        });
        const std::size_t boxes = host.MessageBoxes().size();
        if (c.answer) host.AnswerMessageBox(c.answer);
        w.mViewEditServer.OnClick();
        EXPECT_EQ(caption, LoadResString(41093));
        EXPECT_EQ(label, InsertStrings({server}, LoadResString(41092)));
        EXPECT_EQ(selectedBefore, 0); // the report's server is the one shown
        EXPECT_EQ(listEnabled, !c.viewOnly);
        ASSERT_EQ(host.MessageBoxes().size(), boxes + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(41095));
        }
        EXPECT_EQ(Stored(c.key, "Server"), c.stored ? c.stored : server);
    }
    EXPECT_TRUE(host.AllUsed());
    w.Unload();
}

TEST_F(MenuCommandsTest, PersonalFavouritesChangeTreeAndStore) {
    FrmSelectQry& w = StartWithFavourites();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();

    // A new folder goes last under the selected folder, is stored as a stack and is renamed at once.
    Select("*??1");
    w.NewFolderFavourites.OnClick();
    ASSERT_EQ(Children("*??1").size(), 2u);
    const std::string folder = Children("*??1")[1];
    EXPECT_EQ(nodes(folder).Image(), "StackClosed");
    EXPECT_EQ(Stored(folder, "Description"), LoadResString(113));
    EXPECT_EQ(Stored(folder, "Application"), "Stack");
    EXPECT_EQ(ReadChildList(g(), "*??1"), (std::vector<std::string>{"*??2", folder}));
    ASSERT_TRUE(w.TreeView1.IsEditingLabel());
    w.TreeView1.EndLabelEdit("  Monthly  ");
    EXPECT_EQ(nodes(folder).Text(), "Monthly");
    EXPECT_EQ(Stored(folder, "Description"), "Monthly");

    // Rename: a blank name is refused and nothing is written.
    Select("*??2");
    w.mRename.OnClick();
    ASSERT_TRUE(w.TreeView1.IsEditingLabel());
    w.TreeView1.EndLabelEdit("   ");
    EXPECT_EQ(nodes("*??2").Text(), "Inner report");
    EXPECT_EQ(Stored("*??2", "Description"), "Inner report");
    // A long name keeps its first 200 characters, Hebrew letters counted whole.
    std::string longName;
    for (int i = 0; i < 250; ++i) longName += "ש";
    w.mRename.OnClick();
    w.TreeView1.EndLabelEdit(longName);
    EXPECT_EQ(Stored("*??2", "Description"), longName.substr(0, 400));
    EXPECT_EQ(nodes("*??2").Text(), longName.substr(0, 400));
    w.mRename.OnClick();
    w.TreeView1.EndLabelEdit("Inner report");
    // The recycle bin's own name cannot be edited.
    Select("*WASTE");
    w.sKeyToEdit = "*WASTE";
    w.TreeView1.StartLabelEdit();
    EXPECT_FALSE(w.TreeView1.IsEditingLabel());

    // Delete sends a favourite to the bin, keeping its values; the next sibling is selected.
    Select("*??2");
    w.mDelete.OnClick();
    EXPECT_EQ(nodes("*??2").Parent()->Key(), "*WASTE");
    EXPECT_EQ(w.TreeView1.SelectedItem()->Key(), folder);
    EXPECT_EQ(ReadChildList(g(), "*??1"), (std::vector<std::string>{folder}));
    EXPECT_EQ(ReadChildList(g(), "*WASTE"), (std::vector<std::string>{"*??2"}));
    EXPECT_EQ(Stored("*??2", "Description"), "Inner report");
    EXPECT_EQ(nodes("*WASTE").Image(), "WasteFull");

    // Adding a binned favourite to the favourites moves it back under the root.
    Select("*??2");
    w.AddFavorites.OnClick();
    EXPECT_EQ(nodes("*??2").Parent()->Key(), "FAV");
    EXPECT_EQ(ReadChildList(g(), "FAV"), (std::vector<std::string>{"*??1", "*??3", "*??2"}));
    EXPECT_TRUE(ReadChildList(g(), "*WASTE").empty());

    // Inside the bin Delete removes for good, unless a scheduled job's variables hang on it.
    Select("*??1");
    w.mDelete.OnClick();
    Select("*??3");
    w.mDelete.OnClick();
    ASSERT_EQ(Children("*WASTE"), (std::vector<std::string>{"*??1", "*??3"}));
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3") + "\\S1", "Var1", "x");
    Select("*??3");
    w.mrDelete.OnClick();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(40002));
    EXPECT_TRUE(nodes.Exists("*??3"));
    DeleteRegKey(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3") + "\\S1");
    Select("*??1");
    w.mrDelete.OnClick();
    EXPECT_FALSE(nodes.Exists("*??1"));
    EXPECT_FALSE(nodes.Exists(folder));
    for (const std::string& key : {std::string("*??1"), folder})
        EXPECT_FALSE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), key))) << key;
    EXPECT_EQ(ReadChildList(g(), "*WASTE"), (std::vector<std::string>{"*??3"}));
    EXPECT_TRUE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3")));

    // Delete on the favourites root asks first; Yes sends everything to the bin.
    Select("FAV");
    host.AnswerMessageBox(vbNo);
    w.mDelete.OnClick();
    EXPECT_EQ(Children("FAV"), (std::vector<std::string>{"*??2"}));
    host.AnswerMessageBox(vbYes);
    w.mDelete.OnClick();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1225));
    EXPECT_TRUE(Children("FAV").empty());
    EXPECT_EQ(ReadChildList(g(), "*WASTE"), (std::vector<std::string>{"*??3", "*??2"}));
    // Emptying the bin removes every favourite in it.
    w.mEmptyTrash.OnClick();
    EXPECT_TRUE(Children("*WASTE").empty());
    EXPECT_FALSE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3")));
    EXPECT_EQ(nodes("*WASTE").Image(), "Waste");
    EXPECT_TRUE(host.AllUsed());
    w.Unload();
}

TEST_F(MenuCommandsTest, PasteBySourceKindAndTargetKind) {
    FrmSelectQry& w = StartWithFavourites();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    w.TreeView1.UserToggleNode(nodes("S1"));
    ASSERT_TRUE(nodes.Exists("S1:QUERY")) << w.TreeText();
    nodes.Add("S1:QUERY", tvwChild, "S1:QUERY;901", "OWNER", "QueryClose");
    nodes.Add("S1:QUERY;901", tvwChild, "S1:QUERY;902", "OWNER.OBJ", "Excel").SetTag("q?OWNER.OBJ");
    const std::string server = g().ServerList[1].sServer;

    enum class Outcome { Copied, NotAvailable, CopyWindow };
    struct Case {
        const char* name;
        const char* source;
        const char* mode;
        const char* target;
        Outcome outcome;
        std::string text;        // the copy's text
        const char* sourceAfter; // the source's parent after the paste ("" when unchanged)
    };
    const Case cases[] = {
        {"copied favourite onto the root", "*??2", "Copy", "FAV", Outcome::Copied, "Inner report", ""},
        // A cut favourite moves itself, under its own key.
        {"cut favourite into a stack", "*??3", "Cut", "*??1", Outcome::Copied, "דו''ח מכירות", "*??1"},
        {"catalogue query onto the root", "S1:QUERY;902", "Copy", "FAV", Outcome::Copied,
         LoadResString(1253) + " OWNER.OBJ", ""},
        {"catalogue owner folder into a stack", "S1:QUERY;901", "Copy", "*??1", Outcome::Copied,
         LoadResString(1254) + " OWNER", ""},
        {"favourite onto a server", "*??2", "Cut", "S1", Outcome::NotAvailable, "", ""},
        // A catalogue object pasted on the server side goes to the object copy, which asks first.
        {"catalogue query onto its folder", "S1:QUERY;902", "Copy", "S1:QUERY", Outcome::CopyWindow, "", ""},
        // Into a public folder it becomes a public favourite when the folder is saved.
        {"catalogue query into a public folder", "S1:QUERY;902", "Copy", "*??S1", Outcome::Copied,
         LoadResString(1253) + " OWNER.OBJ", ""},
    };
    if (!nodes.Exists("*??S1")) nodes.Add("S1", tvwChild, "*??S1", "public", "FolderR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parentBefore = nodes(c.source).Parent()->Key();
        w.TreeView1.SetSelectedItem(&nodes(c.source));
        SetCutCopySource(w.Clipboard, w.TreeView1, c.mode);
        const std::vector<std::string> before = Children(c.target);
        const std::size_t boxes = host.MessageBoxes().size();
        w.TreeView1.SetDropHighlight(&nodes(c.target));
        w.mPaste_Click();
        if (c.outcome == Outcome::CopyWindow) forms::MessageLoop::Get().Advance(10);
        const std::vector<std::string> after = Children(c.target);
        if (c.outcome == Outcome::CopyWindow) {
            EXPECT_EQ(after, before); // the window was closed without Save
            EXPECT_EQ(host.MessageBoxes().size(), boxes);
            ASSERT_FALSE(host.ModalForms().empty());
            EXPECT_EQ(host.ModalForms().back(), "FrmSaveObject");
        } else if (c.outcome == Outcome::NotAvailable) {
            EXPECT_EQ(after, before);
            ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
            EXPECT_NE(host.MessageBoxes().back().Prompt.find("אינה זמינה"), std::string::npos);
        } else {
            ASSERT_EQ(after.size(), before.size() + 1);
            // A copy into the favourites root or a stack goes first, into a public root last.
            const bool publicRoot = nodes(c.target).Image() == "FolderR";
            const std::string key = publicRoot ? after.back() : after.front();
            if (publicRoot) {
                EXPECT_TRUE(g().ServerList[1].bPublicChanged);
                EXPECT_EQ(nodes(c.target).Tag().back(), 'Y');
                EXPECT_TRUE(w.mSaveReport.Enabled());
            }
            EXPECT_EQ(nodes(key).Text(), c.text);
            EXPECT_EQ(Stored(key, "Description"), c.text);
            EXPECT_EQ(ReadChildList(g(), c.target), after);
            if (std::string(c.source).rfind("S1:", 0) == 0) {
                EXPECT_EQ(Stored(key, "Server"), server);
            }
        }
        const std::string expected = *c.sourceAfter ? c.sourceAfter : parentBefore;
        EXPECT_EQ(nodes(c.source).Parent()->Key(), expected);
    }
    // The copy of the owner folder holds its query.
    const forms::Node* ownerCopy = nodes("*??1").Child();
    ASSERT_NE(ownerCopy->Child(), nullptr);
    EXPECT_EQ(ownerCopy->Child()->Text(), LoadResString(1253) + " OWNER.OBJ");
    EXPECT_EQ(Stored(ownerCopy->Child()->Key(), "Query"), "OWNER.OBJ");

    // A copy of a favourite keeps its values.
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??2"), "Query", "Q.ORDERS");
    w.TreeView1.SetSelectedItem(&nodes("*??2"));
    SetCutCopySource(w.Clipboard, w.TreeView1, "Copy");
    w.TreeView1.SetDropHighlight(&nodes("FAV"));
    w.mPaste_Click();
    EXPECT_EQ(Stored(Children("FAV").front(), "Query"), "Q.ORDERS");

    // A cut whose paste is refused keeps its source: a public folder still being fetched, whose
    // retrieval the user declines.
    nodes.Add("*??S1", tvwChild, "*??S1+8", "Shared", "StackClosed").SetTag("YYYY?1");
    nodes.Add("*??S1+8", tvwChild, "*??WAIT", LoadResString(111));
    w.TreeView1.SetSelectedItem(&nodes("*??2"));
    SetCutCopySource(w.Clipboard, w.TreeView1, "Cut");
    w.TreeView1.SetDropHighlight(&nodes("*??S1+8"));
    host.AnswerMessageBox(vbNo);
    w.mPaste_Click();
    EXPECT_EQ(nodes("*??2").Parent()->Key(), "*??1");
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30007));
    EXPECT_EQ(Children("*??S1+8"), std::vector<std::string>{"*??WAIT"});

    // A source deleted since the copy: message 1240 and the clipboard is emptied.
    nodes.Add("FAV", tvwChild, "*??77", "gone", "Excel");
    w.TreeView1.SetSelectedItem(&nodes("*??77"));
    SetCutCopySource(w.Clipboard, w.TreeView1, "Copy");
    nodes.Remove("*??77");
    w.TreeView1.SetDropHighlight(&nodes("FAV"));
    w.mPaste_Click();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1240));
    EXPECT_EQ(w.Clipboard.sSourceKey, "");
    w.Unload();
}

// Cut and Paste move a personal favourite: nothing is left behind in the recycle bin, the pasted
// node stays selected, so the next Delete takes it, and a restore from the bin empties the bin.
TEST_F(MenuCommandsTest, ACutFavouriteMovesUnderItsKeyAndTheNextDeleteTakesWhatWasPasted) {
    FrmSelectQry& w = StartWithFavourites();
    using Keys = std::vector<std::string>;
    const auto selected = [&] { return w.TreeView1.SelectedItem() ? w.TreeView1.SelectedItem()->Key() : std::string(); };
    const auto cutAndPaste = [&](const std::string& source, const std::string& target) {
        Select(source);
        w.mCut.UserClick();
        Select(target);
        ASSERT_TRUE(w.mPaste.Enabled()) << source << " onto " << target;
        w.mPaste.UserClick();
    };
    // Each folder's children in the tree are the store's list, whatever the step.
    const auto agree = [&] {
        for (const char* key : {"FAV", "*??1", "*WASTE"}) EXPECT_EQ(ReadChildList(g(), key), Children(key)) << key;
    };
    cutAndPaste("*??3", "*??1");
    EXPECT_EQ(Children("*??1"), (Keys{"*??3", "*??2"}));
    EXPECT_EQ(Children("FAV"), Keys{"*??1"});
    EXPECT_EQ(Children("*WASTE"), Keys{});
    EXPECT_EQ(selected(), "*??3");
    agree();

    w.mDelete.UserClick();
    EXPECT_EQ(Children("*WASTE"), Keys{"*??3"});
    EXPECT_EQ(Children("*??1"), Keys{"*??2"});
    agree();

    // Restored from the bin onto the root, then the folder's report moved there too: the bin
    // stays empty and each keeps its values.
    cutAndPaste("*??3", "FAV");
    EXPECT_EQ(Children("*WASTE"), Keys{});
    EXPECT_EQ(Children("FAV"), (Keys{"*??3", "*??1"}));
    cutAndPaste("*??2", "FAV");
    EXPECT_EQ(Children("FAV"), (Keys{"*??2", "*??3", "*??1"}));
    EXPECT_EQ(Children("*??1"), Keys{});
    EXPECT_EQ(selected(), "*??2");
    EXPECT_EQ(Stored("*??2", "Description"), "Inner report");
    EXPECT_EQ(Stored("*??3", "Description"), "דו''ח מכירות");
    agree();
    // A folder does not go below itself.
    w.TreeView1.SetSelectedItem(&w.TreeView1.Nodes()("*??1"));
    SetCutCopySource(w.Clipboard, w.TreeView1, "Cut");
    w.TreeView1.SetDropHighlight(&w.TreeView1.Nodes()("*??1"));
    w.mPaste_Click();
    EXPECT_EQ(Children("FAV"), (Keys{"*??2", "*??3", "*??1"}));
    agree();
    w.Unload();

    // The next start shows the same tree.
    auto again = Start();
    ASSERT_FALSE(again->ended);
    Show(*again);
    const auto childrenIn = [&](const std::string& key) {
        Keys keys;
        for (const forms::Node* c = again->window->TreeView1.Nodes()(key).Child(); c; c = c->Next()) keys.push_back(c->Key());
        return keys;
    };
    EXPECT_EQ(childrenIn("FAV"), (Keys{"*??2", "*??3", "*??1"}));
    EXPECT_EQ(childrenIn("*WASTE"), Keys{});
    again->window->Unload();
}

TEST_F(MenuCommandsTest, DeleteKeyByNodeKind) {
    FrmSelectQry& w = StartWithFavourites();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    w.TreeView1.UserToggleNode(nodes("S1"));
    ASSERT_TRUE(nodes.Exists("S1:QUERY")) << w.TreeText();
    auto press = [&](const std::string& key) {
        Select(key);
        w.TreeView1.UserKeyDown(46);
    };
    // A personal favourite goes to the bin without a question; in the bin it goes for good.
    const std::size_t boxes = host.MessageBoxes().size();
    press("*??2");
    EXPECT_EQ(nodes("*??2").Parent()->Key(), "*WASTE");
    EXPECT_EQ(ReadChildList(g(), "*WASTE"), std::vector<std::string>{"*??2"});
    EXPECT_EQ(host.MessageBoxes().size(), boxes);
    press("*??2");
    EXPECT_FALSE(nodes.Exists("*??2"));
    EXPECT_FALSE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??2")));
    // The favourites root asks before it sends everything to the bin.
    host.AnswerMessageBox(vbNo);
    press("FAV");
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1225));
    EXPECT_EQ(Children("FAV"), (std::vector<std::string>{"*??1", "*??3"}));
    // The bin itself is emptied.
    press("*??3");
    ASSERT_EQ(nodes("*??3").Parent()->Key(), "*WASTE");
    press("*WASTE");
    EXPECT_TRUE(Children("*WASTE").empty());
    EXPECT_FALSE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3")));
    // A server node and a public folder root are not deleted and nothing is said.
    if (!nodes.Exists("*??S1")) nodes.Add("S1", tvwChild, "*??S1", "public", "FolderR");
    const std::size_t quiet = host.MessageBoxes().size();
    press("S1");
    press("*??S1");
    EXPECT_TRUE(nodes.Exists("S1"));
    EXPECT_TRUE(nodes.Exists("*??S1"));
    EXPECT_EQ(host.MessageBoxes().size(), quiet);
    // A catalogue folder goes through the Delete command, which warns first; closing the warning
    // deletes nothing.
    press("S1:QUERY");
    EXPECT_TRUE(nodes.Exists("S1:QUERY"));
    EXPECT_EQ(host.MessageBoxes().size(), quiet);
    ASSERT_FALSE(host.ModalForms().empty());
    EXPECT_EQ(host.ModalForms().back(), "frmWarning");
    w.Unload();
}

// A tree with one of each kind a drag meets: personal reports and stacks, the recycle bin, a
// catalogue query with its owner, and a public folder of the server with and without write right.
class DragDropTest : public MenuCommandsTest {
protected:
    FrmSelectQry& StartWithKinds() {
        FrmSelectQry& w = StartWithFavourites();
        forms::NodeCollection& nodes = w.TreeView1.Nodes();
        w.TreeView1.SetHeight(20000);
        w.TreeView1.UserToggleNode(nodes("S1"));
        EXPECT_TRUE(nodes.Exists("S1:QUERY")) << w.TreeText();
        nodes.Add("S1:QUERY", tvwChild, "S1:QUERY;901", "OWNER", "QueryClose");
        nodes.Add("S1:QUERY;901", tvwChild, "S1:QUERY;902", "OWNER.OBJ", "Excel").SetTag("q?OWNER.OBJ");
        if (!nodes.Exists("*??S1")) nodes.Add("S1", tvwChild, "*??S1", "public", "FolderR");
        nodes.Add("*??S1", tvwChild, "*??S1+1", "Shared", "StackClosed").SetTag("YYYY");
        nodes.Add("*??S1+1", tvwChild, "*??S1+1:2", "Shared report", "Excel").SetTag("YYNN");
        nodes.Add("*??S1", tvwChild, "*??S1+3", "Read only", "StackClosed").SetTag("YNNN");
        nodes.Add("*??S1", tvwChild, "*??S1+4", "Writable", "StackClosed").SetTag("YYYY");
        for (const char* key : {"*??S1+1", "*??S1+1:2", "*??S1+3", "*??S1+4"}) {
            SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), key), "Description", nodes(key).Text());
            nodes(key).EnsureVisible();
        }
        RewriteChildList(g(), "*??S1+1", {"*??S1+1:2"});
        for (forms::Node* n : nodes.All()) n->EnsureVisible();
        return w;
    }
    double RowY(const std::string& key) {
        forms::TreeView& tree = copy_->window->TreeView1;
        return tree.NodeTop(tree.Nodes()(key)) + 200; // inside the row and clear of the top band
    }
    // Presses the left button on the node and moves: the drag starts when the node may be dragged.
    bool StartDrag(const std::string& key) {
        FrmSelectQry& w = *copy_->window;
        Select(key);
        w.TreeView1.UserMouseDown(vbLeftButton, 0, 100, RowY(key));
        w.TreeView1.UserMouseMove(vbLeftButton, 0, 100, RowY(key));
        return w.bInDrag;
    }
    void Hover(const std::string& key) {
        copy_->window->TreeView1.UserDragOver(copy_->window->TreeView1, 100, RowY(key));
    }
    void Drop(const std::string& key) {
        copy_->window->TreeView1.UserDragDrop(copy_->window->TreeView1, 100, RowY(key));
        forms::MessageLoop::Get().Advance(50);
    }
    void CancelDrag() {
        FrmSelectQry& w = *copy_->window;
        w.TreeView1.Drag(vbCancelDrag);
        w.TreeView1.UserMouseUp(vbLeftButton, 0, 100, 100);
    }
};

TEST_F(DragDropTest, DropRulesBySourceKindAndTargetKind) {
    FrmSelectQry& w = StartWithKinds();
    g().ServerList[1].iLimit54 = false;
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        bool shift;
        bool allowed;
    };
    const Case cases[] = {
        {"report onto a stack", "*??3", "*??1", false, true},
        {"report onto itself", "*??3", "*??3", false, false},
        {"only child onto its stack", "*??2", "*??1", false, false},
        {"only child onto its stack with Shift", "*??2", "*??1", true, true},
        {"onto the stack right before it", "*??3", "*??1", false, true},
        {"onto the stack right before it with Shift", "*??3", "*??1", true, false},
        {"stack onto its own child", "*??1", "*??2", false, false},
        {"report onto the recycle bin", "*??3", "*WASTE", false, true},
        {"report onto the favourites root", "*??2", "FAV", false, true},
        {"favourite onto a catalogue folder", "*??3", "S1:QUERY", false, false},
        {"favourite onto a server", "*??3", "S1", false, false},
        {"favourite onto a public root the server keeps closed", "*??3", "*??S1", false, false},
        {"favourite onto a writable public folder", "*??3", "*??S1+4", false, true},
        {"favourite onto a read-only public folder", "*??3", "*??S1+3", false, false},
        {"catalogue query onto a stack", "S1:QUERY;902", "*??1", false, true},
        {"catalogue query onto a personal report", "S1:QUERY;902", "*??3", false, true},
        {"catalogue query onto the query folder", "S1:QUERY;902", "S1:QUERY", false, true},
        {"catalogue owner onto a stack", "S1:QUERY;901", "*??1", false, true},
        {"catalogue owner onto a personal report", "S1:QUERY;901", "*??3", false, false},
        {"public report onto a personal stack", "*??S1+1:2", "*??1", false, true},
        {"public report onto a writable public folder", "*??S1+1:2", "*??S1+4", false, true},
        {"public report onto a read-only public folder", "*??S1+1:2", "*??S1+3", false, false},
        {"public report onto the catalogue", "*??S1+1:2", "S1:QUERY", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartDrag(c.source));
        EXPECT_TRUE(w.bDropRefused); // no verdict before a target
        vyk::system::SetKeyDown(VK_SHIFT, c.shift);
        w.EvaluateDropTarget(w.TreeView1.Nodes()(c.target));
        vyk::system::SetKeyDown(VK_SHIFT, false);
        EXPECT_EQ(!w.bDropRefused, c.allowed);
        EXPECT_EQ(w.TreeView1.DragIcon().Id == "102", !c.allowed);
        CancelDrag();
    }
    // The public root takes drops where the server offers public folders.
    g().ServerList[1].iLimit54 = true;
    ASSERT_TRUE(StartDrag("*??3"));
    w.EvaluateDropTarget(w.TreeView1.Nodes()("*??S1"));
    EXPECT_FALSE(w.bDropRefused);
    CancelDrag();

    // These are never dragged.
    for (const char* key : {"S1", "FAV", "PORTAL", "*WASTE"}) EXPECT_FALSE(StartDrag(key)) << key;
    w.TreeView1.Nodes()("*??S1+1:2").SetTag("NNNN");
    EXPECT_FALSE(StartDrag("*??S1+1:2"));

    // A new drag over the node the last drag ended on is judged for itself.
    ASSERT_TRUE(StartDrag("*??3"));
    Hover("*??1");
    EXPECT_FALSE(w.bDropRefused);
    CancelDrag();
    ASSERT_TRUE(StartDrag("*??1"));
    Hover("*??1");
    EXPECT_TRUE(w.bDropRefused);
    Drop("*??1");
    EXPECT_EQ(Children("FAV"), (std::vector<std::string>{"*??1", "*??3"}));
    w.Unload();
}

TEST_F(DragDropTest, DropsMoveFavouritesAndCopyIntoThem) {
    FrmSelectQry& w = StartWithKinds();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();

    // A report dropped on a stack becomes its last child; both child lists are rewritten.
    ASSERT_TRUE(StartDrag("*??3"));
    Hover("*??1");
    Drop("*??1");
    EXPECT_EQ(Children("*??1"), (std::vector<std::string>{"*??2", "*??3"}));
    EXPECT_EQ(ReadChildList(g(), "*??1"), (std::vector<std::string>{"*??2", "*??3"}));
    EXPECT_EQ(ReadChildList(g(), "FAV"), (std::vector<std::string>{"*??1"}));

    // With "Drag" set to another number it goes after the stack instead.
    SaveRegValueText(g(), HKEY_CURRENT_USER, g().SettingsRoot + "GlobalOptions", "Drag", "1");
    ASSERT_TRUE(StartDrag("*??3"));
    Hover("*??1");
    Drop("*??1");
    EXPECT_EQ(Children("FAV"), (std::vector<std::string>{"*??1", "*??3"}));
    EXPECT_EQ(ReadChildList(g(), "*??1"), (std::vector<std::string>{"*??2"}));
    SaveRegValueText(g(), HKEY_CURRENT_USER, g().SettingsRoot + "GlobalOptions", "Drag", "0");

    // A stack with its children dropped beside a report keeps them, in their order, with their tags.
    nodes("*??2").SetTag("kept tag");
    ASSERT_TRUE(StartDrag("*??1"));
    Hover("*??3");
    Drop("*??3");
    EXPECT_EQ(Children("FAV"), (std::vector<std::string>{"*??3", "*??1"}));
    EXPECT_EQ(ReadChildList(g(), "FAV"), (std::vector<std::string>{"*??3", "*??1"}));
    EXPECT_EQ(Children("*??1"), (std::vector<std::string>{"*??2"}));
    EXPECT_EQ(nodes("*??2").Tag(), "kept tag");

    // To the recycle bin and back by dragging.
    ASSERT_TRUE(StartDrag("*??3"));
    Hover("*WASTE");
    Drop("*WASTE");
    EXPECT_EQ(ReadChildList(g(), "*WASTE"), (std::vector<std::string>{"*??3"}));
    ASSERT_TRUE(StartDrag("*??3"));
    Hover("FAV");
    Drop("FAV");
    EXPECT_EQ(ReadChildList(g(), "FAV"), (std::vector<std::string>{"*??1", "*??3"}));
    EXPECT_TRUE(ReadChildList(g(), "*WASTE").empty());
    EXPECT_EQ(Stored("*??3", "Description"), "דו''ח מכירות");

    // A catalogue query dropped on a stack becomes a new favourite in it; the query stays.
    ASSERT_TRUE(StartDrag("S1:QUERY;902"));
    Hover("*??1");
    Drop("*??1");
    ASSERT_EQ(Children("*??1").size(), 2u);
    const std::string copy = Children("*??1").front();
    EXPECT_EQ(nodes(copy).Text(), LoadResString(1253) + " OWNER.OBJ");
    EXPECT_EQ(Stored(copy, "Server"), g().ServerList[1].sServer);
    EXPECT_EQ(nodes("S1:QUERY;902").Parent()->Key(), "S1:QUERY;901");

    // A public report moved to another public folder of its server: the server has changes to
    // save and the folder it left is marked, once.
    nodes("*??S1+1").SetTag("YYYYY");
    ASSERT_TRUE(StartDrag("*??S1+1:2"));
    Hover("*??S1+4");
    Drop("*??S1+4");
    EXPECT_EQ(nodes("*??S1+1:2").Parent()->Key(), "*??S1+4");
    EXPECT_TRUE(g().ServerList[1].bPublicChanged);
    EXPECT_EQ(nodes("*??S1+1").Tag(), "YYYYY");
    EXPECT_EQ(ReadChildList(g(), "*??S1+4"), (std::vector<std::string>{"*??S1+1:2"}));

    // A catalogue query dropped into a public folder becomes a new favourite there, which the
    // folder's save publishes (a drop on a server's folder is the object copy, tested with the
    // paste).
    g().ServerList[1].bLimit45Restricted = true;
    g().ServerList[1].bPublicChanged = false;
    {
        const std::size_t boxes = host.MessageBoxes().size(), members = Children("*??S1+4").size();
        ASSERT_TRUE(StartDrag("S1:QUERY;902"));
        Hover("*??S1+4");
        Drop("*??S1+4");
        EXPECT_EQ(host.MessageBoxes().size(), boxes);
        ASSERT_EQ(Children("*??S1+4").size(), members + 1);
        const std::string added = Children("*??S1+4").front();
        EXPECT_EQ(nodes(added).Text(), LoadResString(1253) + " OWNER.OBJ");
        EXPECT_EQ(Stored(added, "Query"), "OWNER.OBJ");
        EXPECT_EQ(ReadChildList(g(), "*??S1+4"), Children("*??S1+4"));
        EXPECT_TRUE(g().ServerList[1].bPublicChanged);
        EXPECT_EQ(nodes("S1:QUERY;902").Parent()->Key(), "S1:QUERY;901");
    }
    // A folder still being fetched is retrieved first; declined, nothing is dropped into it.
    nodes.Add("*??S1+4", tvwChild, "*??S1+4:9", "Unfetched", "StackClosed").SetTag("YYYY?1");
    nodes.Add("*??S1+4:9", tvwChild, "*??WAIT", LoadResString(111));
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??S1+4:9"), "Description", "Unfetched");
    nodes("*??S1+4:9").EnsureVisible(); // shown, not expanded: an expand would fetch it
    ASSERT_TRUE(StartDrag("S1:QUERY;902"));
    Hover("*??S1+4:9");
    EXPECT_FALSE(w.bDropRefused);
    ASSERT_NE(w.TreeView1.DropHighlight(), nullptr);
    EXPECT_EQ(w.TreeView1.DropHighlight()->Key(), "*??S1+4:9") << w.TreeText();
    host.AnswerMessageBox(vbNo);
    Drop("*??S1+4:9");
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30007));
    EXPECT_EQ(Children("*??S1+4:9"), std::vector<std::string>{"*??WAIT"});
    w.Unload();
}

TEST_F(DragDropTest, ProgressWindowFramesTheCopyAndTheBinRemoval) {
    FrmSelectQry& w = StartWithKinds();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    {
        frmProgress progress(g(), w);
        progress.bCopyingPublicfavs = true;
        progress.sCleaningCaption = LoadResString(50);
        progress.nodx = &nodes("*??1");
        progress.strParentKey = "FAV";
        progress.bReturnTopNewKey = progress.bPublicReportBeingCopied = progress.bPastingFavsToFAv = true;
        progress.iNumberOfNodes = 2;
        progress.Show(vbModal, &w);
        EXPECT_FALSE(progress.Loaded());
        EXPECT_EQ(progress.Caption(), LoadResString(50));
        EXPECT_EQ(progress.Height(), 1325);
        EXPECT_EQ(progress.ProgressBar1.Max(), 2);
        EXPECT_EQ(progress.ProgressBar1.Value(), 2);
        ASSERT_TRUE(progress.bTopWritten);
        EXPECT_EQ(Children("FAV").front(), progress.sTopKey);
        EXPECT_EQ(Children(progress.sTopKey).size(), 1u);
    }
    // The jobs mode hands the listing to the scheduling back end and names what it reads.
    {
        frmProgress progress(g(), w);
        progress.bFrmAllSchJobscalledMe = true;
        progress.sComputerName = "HOST1";
        std::string askedKey = "none", askedComputer, captionDuring;
        progress.cTaskHolder = [&](const std::string& key, std::string& computer) {
            askedKey = key;
            askedComputer = computer;
            captionDuring = progress.Caption();
            progress.ProgressBar1.SetMax(4);
            progress.ProgressBar1.SetValue(3);
        };
        progress.Show(vbModal, &w);
        EXPECT_FALSE(progress.Loaded());
        EXPECT_FALSE(progress.bFrmAllSchJobscalledMe);
        EXPECT_EQ(askedKey, "");
        EXPECT_EQ(askedComputer, "HOST1");
        EXPECT_EQ(captionDuring, LoadResString(30104));
        EXPECT_EQ(progress.ProgressBar1.Value(), 3);
    }
    // Emptying the bin runs in the window too, one step per favourite removed.
    Select("*??3");
    w.mDelete.OnClick();
    Select("*??1");
    w.mDelete.OnClick();
    ASSERT_EQ(Children("*WASTE"), (std::vector<std::string>{"*??3", "*??1"}));
    const std::size_t shown = host.ModalForms().size();
    w.mEmptyTrash.OnClick();
    ASSERT_EQ(host.ModalForms().size(), shown + 1);
    EXPECT_EQ(host.ModalForms().back(), "frmProgress");
    EXPECT_TRUE(Children("*WASTE").empty());
    for (const char* key : {"*??1", "*??2", "*??3"})
        EXPECT_FALSE(RegKeyExists(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), key))) << key;
    w.Unload();
}

TEST_F(DragDropTest, TheTreeScrollsWhileThePointerRestsNearAnEdge) {
    FrmSelectQry& w = StartWithKinds();
    w.TreeView1.SetHeight(1200);
    w.TreeView1.SetFocus();
    ASSERT_TRUE(StartDrag("*??3"));
    w.TreeView1.SetTopRow(4);
    // In the top band each arrow's release looks again at the same point, until the tree's top.
    w.TreeView1.UserDragOver(w.TreeView1, 100, 100);
    for (int round = 0; round < 10; ++round) forms::MessageLoop::Get().Advance(10); // one line a round
    EXPECT_EQ(w.TreeView1.TopRow(), 0);
    EXPECT_EQ(w.TreeView1.DropHighlight()->Key(), "FAV"); // the top's target: the favourites root
    CancelDrag();
    w.Unload();
}

TEST_F(DragDropTest, QueryFilesFromTheDesktopBecomeLocalQueryReports) {
    FrmSelectQry& w = StartWithKinds();
    const std::string server = g().ServerList[1].sServer;
    const std::string file = (machine_.Path() / "sales.QRY").string();
    std::ofstream(file, std::ios::binary)
        << "SELECT 1 FROM T\r\n--%Warning=keep\r\n--%Server=" << server << "\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    forms::DataObject other({(machine_.Path() / "notes.txt").string()});
    forms::DataObject mixed({(machine_.Path() / "notes.txt").string(), file});
    EXPECT_EQ(w.TreeView1.UserOLEDragOver(other, 100, 100), vbDropEffectNone);
    EXPECT_EQ(w.TreeView1.UserOLEDragOver(mixed, 100, 100), vbDropEffectCopy);
    // Onto a stack: the report goes in; onto a catalogue node: below the favourites root.
    Select("*??1");
    w.TreeView1.UserOLEDragDrop(mixed, 100, 100);
    ASSERT_EQ(Children("*??1").size(), 2u);
    const std::string key = Children("*??1").front();
    EXPECT_EQ(w.TreeView1.Nodes()(key).Text(), InsertStrings({"sales.QRY"}, LoadResString(41071)));
    EXPECT_EQ(Stored(key, "LocalQuery"), file);
    Select("S1:QUERY");
    const std::size_t owners = Children("S1:QUERY").size();
    w.TreeView1.UserOLEDragDrop(mixed, 100, 100);
    EXPECT_EQ(Children("FAV").size(), 3u);
    EXPECT_EQ(Children("S1:QUERY").size(), owners);
    w.Unload();
}

TEST_F(MenuCommandsTest, LocalQueryReportsFromTheMenu) {
    FrmSelectQry& w = StartWithFavourites();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    const std::string server = g().ServerList[1].sServer;
    auto write = [&](const std::string& name, const std::string& body) {
        std::ofstream(machine_.Path() / name, std::ios::binary) << body;
        return (machine_.Path() / name).string();
    };
    const std::string header = "--%Warning=keep\r\n--%Server=" + server + "\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    write("b.qry", "SELECT 1 FROM T\r\n" + header);
    write("A.QRY", "SELECT 2 FROM T\r\n" + header);
    write("bad.qry", "no header at all\r\n");
    const std::string folder = machine_.Path().string();

    // Several files: one report each, below the selected folder, in name order; a bad file is
    // reported and the others are still made. The path stays as chosen.
    Select("*??1");
    host.AnswerDialog(forms::DialogAnswer::File(folder + std::string(1, '\0') + "b.qry" + std::string(1, '\0') +
                                                "bad.qry" + std::string(1, '\0') + "A.QRY"));
    EXPECT_EQ(w.GetLocalQuery(false), "");
    const std::vector<std::string> children = Children("*??1");
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(nodes(children[0]).Text(), InsertStrings({"A.QRY"}, LoadResString(41071)));
    EXPECT_EQ(nodes(children[1]).Text(), InsertStrings({"B.QRY"}, LoadResString(41071)));
    EXPECT_EQ(children[2], "*??2");
    EXPECT_EQ(Stored(children[1], "LocalQuery"), folder + "/b.qry");
    EXPECT_EQ(Stored(children[0], "Server"), server);
    EXPECT_NE(host.MessageBoxes().back().Prompt.find(InsertStrings({folder + "/bad.qry"}, LoadResString(41067))),
              std::string::npos);
    EXPECT_EQ(ReadChildList(g(), "*??1"), children);

    // One file: the name without its extension, upper-cased, and ".qry"; the node's tag names the file.
    Select("FAV");
    host.AnswerDialog(forms::DialogAnswer::File(folder + "/b.qry"));
    w.mLocalQuery.OnClick();
    const std::string key = Children("FAV").front();
    EXPECT_EQ(nodes(key).Text(), InsertStrings({"B.qry"}, LoadResString(41071)));
    EXPECT_EQ(Stored(key, "LocalQuery"), folder + "/b.qry");
    EXPECT_EQ(nodes(key).Tag().rfind(folder + "/b.qry/// \\\\\\", 0), 0u);
    // Cancel makes nothing.
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    w.mLocalQuery.OnClick();
    EXPECT_EQ(Children("FAV").front(), key);
    w.Unload();
}

TEST_F(MenuCommandsTest, ExportAndImportThroughTheMenusAndAtStart) {
    FrmSelectQry& w = StartWithFavourites();
    const std::string file = (machine_.Path() / "all.vkf").string();
    // The whole root with its contents.
    Select("FAV");
    // The question is the export warning; Yes with its overwrite box left clear.
    host.WhenShownModally("frmWarning", [](forms::Form& f) {
        auto& warning = dynamic_cast<frmWarning&>(f);
        EXPECT_EQ(warning.Caption(), LoadResString(8100));
        EXPECT_EQ(warning.lblMsg.Caption(), LoadResString(1101));
        EXPECT_EQ(warning.ChkHide.Caption(), LoadResString(8101));
        EXPECT_EQ(warning.ChkHide.Value(), 0);
        warning.OKButton.UserClick();
    });
    host.AnswerDialog(forms::DialogAnswer::File(file));
    w.Export.UserClick();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1218));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("Control VORP ", 0), 0u);
    EXPECT_NE(bytes.find("\r\nOverWrite\r\nFalse\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("Key\r\n++*??2\r\n"), std::string::npos);

    // Importing it back adds a second copy of every favourite, with new keys, below the root.
    host.AnswerDialog(forms::DialogAnswer::File(file));
    w.Import.OnClick();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1212));
    const std::vector<std::string> top = Children("FAV");
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(w.TreeView1.Nodes()(top[2]).Text(), "Folder");
    ASSERT_EQ(Children(top[2]).size(), 1u);
    EXPECT_EQ(w.TreeView1.Nodes()(Children(top[2])[0]).Text(), "Inner report");
    EXPECT_EQ(ReadChildList(g(), "FAV"), top);

    // A file that is no favourites file changes nothing.
    const std::string bad = (machine_.Path() / "bad.vkf").string();
    std::ofstream(bad, std::ios::binary) << "hello\r\nworld\r\n";
    host.AnswerDialog(forms::DialogAnswer::File(bad));
    w.Import.OnClick();
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1213));
    EXPECT_EQ(Children("FAV"), top);
    w.Unload();
    copy_.reset();

    // Started with the file, the program imports it once its window shows.
    auto copy = Start([&](Globals& g) {
        g.bImportAtStart = true;
        g.sImportAtStart = file;
    });
    ASSERT_FALSE(copy->ended);
    Show(*copy);
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(1212));
    EXPECT_EQ(copy->window->TreeView1.Nodes()("FAV").Children(), 6);
    copy->window->Unload();
}

TEST_F(MenuCommandsTest, AnExportThatAsksToOverwriteReplacesTheFavouritesWhereItIsImported) {
    FrmSelectQry& w = StartWithFavourites();
    const std::string file = (machine_.Path() / "replace.vkf").string();
    const int before = w.TreeView1.Nodes()("FAV").Children();
    ASSERT_GT(before, 0);
    // The inner report mails its output.
    ASSERT_TRUE(SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??2"), "eT1", "dana@example.com"));
    ASSERT_TRUE(SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??2"), "eRSend", "1"));
    // Cancel in the warning exports nothing.
    Select("FAV");
    host.WhenShownModally("frmWarning", [](forms::Form& f) { dynamic_cast<frmWarning&>(f).Command1.UserClick(); });
    w.Export.UserClick();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Yes with the overwrite box ticked.
    host.WhenShownModally("frmWarning", [](forms::Form& f) {
        auto& warning = dynamic_cast<frmWarning&>(f);
        warning.ChkHide.UserClick();
        warning.OKButton.UserClick();
    });
    host.AnswerDialog(forms::DialogAnswer::File(file));
    w.Export.UserClick();
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("\r\nQuillon Software\r\nOverWrite\r\nTrue\r\n"), std::string::npos) << bytes.substr(0, 80);
    // A later export of the same run carries the choice even without a question.
    const std::string single = (machine_.Path() / "single.vkf").string();
    Select("*??2");
    host.AnswerDialog(forms::DialogAnswer::File(single));
    w.Export.UserClick();
    std::ifstream again(single, std::ios::binary);
    const std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(second.find("\r\nOverWrite\r\nTrue\r\n"), std::string::npos);

    // Imported, it asks to replace and the favourites of before go to the recycle bin.
    host.AnswerMessageBox(vbYes);
    host.AnswerDialog(forms::DialogAnswer::File(file));
    w.Import.UserClick();
    const auto& boxes = host.MessageBoxes();
    EXPECT_NE(std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.Prompt == LoadResString(1103); }),
              boxes.end());
    EXPECT_EQ(w.TreeView1.Nodes()("FAV").Children(), before) << "one copy of the favourites, not two";
    // The imported report still mails its output to the same person.
    const forms::Node* inner = nullptr;
    const auto underFavourites = [](const forms::Node* n) {
        while (n->Parent() && n->Parent()->Key() != "FAV") n = n->Parent();
        return n->Parent() != nullptr;
    };
    for (const forms::Node* n : w.TreeView1.Nodes().All())
        if (n->Text() == "Inner report" && underFavourites(n)) inner = n;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Stored(inner->Key(), "eT1"), "dana@example.com");
    EXPECT_EQ(Stored(inner->Key(), "eRSend"), "1");
    w.Unload();
}

TEST_F(MenuCommandsTest, AnErrorWhileTheFilterIsShownIsPassedOverAndTheWindowGoesOn) {
    FrmSelectQry& w = StartWithFavourites();
    const std::size_t boxes = host.MessageBoxes().size();
    host.WhenShownModally("frmFilter", [](forms::Form&) { throw vyk::com::VbError(7, "Out of memory", "frmFilter"); });
    w.mFilter.UserClick();
    EXPECT_EQ(host.MessageBoxes().size(), boxes) << host.MessageBoxes().back().Prompt;
    EXPECT_TRUE(w.Loaded());
    for (forms::Form* form : forms::MessageLoop::Get().Forms()) EXPECT_NE(form->Name(), "frmFilter");
    // The menu works again afterwards.
    bool shown = false;
    host.WhenShownModally("frmFilter", [&](forms::Form& f) {
        shown = true;
        static_cast<frmFilter&>(f).cmdCancel.UserClick();
    });
    w.mFilter.UserClick();
    EXPECT_TRUE(shown);
    w.Unload();
}

TEST_F(MenuCommandsTest, ShortcutFileHoldsTheFavouritesTextAndAnEmptyLine) {
    FrmSelectQry& w = StartWithFavourites();
    const std::string path = (machine_.Path() / "sales.vks").string();
    std::ofstream(path) << "old content that must go\n";
    Select("*??3");
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    w.mPPF_File.OnClick();
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old content that must go\n");
    host.AnswerDialog(forms::DialogAnswer::File(path));
    w.mrPPF_File.OnClick();
    const forms::DialogShown& dialog = host.Dialogs().back();
    EXPECT_EQ(dialog.Kind, forms::DialogKind::Save);
    EXPECT_EQ(dialog.Title, LoadResString(600));
    EXPECT_EQ(dialog.Filter, LoadResString(601));
    std::ifstream file(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 3); // one line of text, then the empty one
    // The run-list reader takes it back as the one favourite to run.
    Globals reader;
    ReadRunListFile(reader, path);
    EXPECT_EQ(reader.RunList, (std::vector<std::string>{"", "דו''ח מכירות"}));
    EXPECT_EQ(UserInfo(g(), "FilePath"), machine_.Path().string() + "/");
    w.Unload();
}

TEST_F(MenuCommandsTest, RightButtonEntriesReachTheirCommands) {
    FrmSelectQry& w = StartWithFavourites();
    forms::NodeCollection& nodes = w.TreeView1.Nodes();
    Select("*??1");
    w.mrFolder.OnClick();
    EXPECT_EQ(Children("*??1").size(), 2u);
    EXPECT_TRUE(w.TreeView1.IsEditingLabel());
    w.TreeView1.EndLabelEdit("", true);
    Select("*??3");
    w.mrRename.OnClick();
    EXPECT_TRUE(w.TreeView1.IsEditingLabel());
    w.TreeView1.EndLabelEdit("", true);
    w.mrCut.OnClick();
    EXPECT_TRUE(w.Clipboard.bCut);
    EXPECT_EQ(w.Clipboard.sSourceKey, "*??3");
    w.mrCopy.OnClick();
    EXPECT_FALSE(w.Clipboard.bCut);
    w.mrDelete.OnClick();
    EXPECT_EQ(nodes("*??3").Parent()->Key(), "*WASTE");
    Select("*??3");
    w.mrfavorites.OnClick();
    EXPECT_EQ(nodes("*??3").Parent()->Key(), "FAV");
    SaveRegValueText(g(), HKEY_CURRENT_USER, FavoriteKeyPath(g(), "*??3"), "Server", g().ServerList[1].sServer);
    bool chooserShown = false;
    host.WhenShownModally("frmServer", [&](forms::Form& form) {
        chooserShown = true;
        static_cast<frmServer&>(form).cmdCancel.UserClick();
    });
    w.mrViewEditServer.OnClick();
    EXPECT_TRUE(chooserShown);
    w.mrProperties.OnClick();
    EXPECT_TRUE(w.bShowPropertiesPending);
    w.bShowPropertiesPending = false;
    w.Timer1.SetEnabled(false);
    w.Unload();
}

TEST_F(MenuCommandsTest, HelpKeysWindowsAndLauncher) {
    FrmSelectQry& w = StartWithFavourites();
    vyk::shell::Recorder shell;
    w.UserKey(112);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].file, HelpPagePath(g(), 1000));

    // The options dialog and the two filter windows open modally.
    host.WhenShownModally("frmGlobalOptions", [](forms::Form& form) { form.Unload(); });
    w.mGlobalOptions.OnClick();
    EXPECT_EQ(host.ModalForms().back(), "frmGlobalOptions");
    for (auto [item, window] : {std::pair{&w.mFilter, "frmFilter"}, std::pair{&w.mServerFilter, "frmServerFilter"}}) {
        const std::size_t boxes = host.MessageBoxes().size();
        host.WhenShownModally(window, [](forms::Form& form) { form.Unload(); });
        item->OnClick();
        EXPECT_EQ(host.MessageBoxes().size(), boxes) << item->Name();
        EXPECT_EQ(host.ModalForms().back(), window);
    }

    // A running desktop program is only brought forward: nothing is started.
    HWND product = vyk::windows::CreateHandle(g().ProductWindowClass, "VykWin");
    ShowWindow(product, SW_SHOW);
    w.LaunchVyk.OnClick();
    EXPECT_TRUE(w.bDoNotLaunchVyk);
    EXPECT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(GetForegroundWindow(), product);
    vyk::windows::DestroyHandle(product);
    w.Unload();
}

} // namespace
} // namespace vykbv
