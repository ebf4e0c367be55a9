// Tests of the subclassed windows: their minimum sizes when a person drags them, frmVarList's fixed
// height, the main window's tree redraw lock, and hooking only once.
#include "vykbv/core/WindowProcModule.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/forms/TreeView.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/tests/ProductRegistration.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {
namespace {

// Drags forms and toggles tree nodes as a person would, and checks what the hooked window
// procedures make of it. A hook belongs to a window handle, so each test shows its window, hooks
// it, resizes it and unhooks it while the handle is still valid. Limits are set in pixels but read
// back from Width and Height in twips. The last test loads the whole main window and follows the
// one system-wide redraw lock, which it must release between checks.
class WindowProcTest : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

// Has no code of its own, so any size limit seen on it comes from the hook.
class PlainWindow : public forms::Form {
public:
    explicit PlainWindow(std::string name) : forms::Form(std::move(name)) {}
};

TEST_F(WindowProcTest, DraggedWindowsStopAtTheirMinimumSizes) {
    struct Case {
        const char* name;
        void (*hook)(forms::Form&);
        void (*unhook)(forms::Form&);
        double minWidth, minHeight; // twips at 15 twips per pixel
    };
    // In twips the first two minimums are 4830 by 3000 (322 and 200 pixels), the third 8865 by
    // 1995.
    const Case cases[] = {
        {"frmAllSchJobs", HookAllSchJobsWindow, UnhookAllSchJobsWindow, 322 * 15, 200 * 15},
        {"frmForm", HookFrmFormWindow, UnhookFrmFormWindow, 322 * 15, 200 * 15},
        {"FrmVariables", HookVariablesWindow, UnhookVariablesWindow, 591 * 15, 133 * 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainWindow window(c.name);
        window.Show();
        window.UserResize(600, 600);
        // Remembered rather than taken to be 600, and compared again after unhooking to show that
        // the limit is gone.
        const double unhookedWidth = window.Width();
        EXPECT_LT(unhookedWidth, c.minWidth);
        c.hook(window);
        c.hook(window); // a second hook must not chain the procedure onto itself
        EXPECT_TRUE(IsWindowHooked(window.hWnd()));
        window.UserResize(600, 600);
        EXPECT_EQ(window.Width(), c.minWidth);
        EXPECT_EQ(window.Height(), c.minHeight);
        // Larger than every minimum in the table, so the size must pass through unchanged: the
        // hook sets a floor, not a fixed size.
        window.UserResize(12000, 9000);
        EXPECT_EQ(window.Width(), 12000);
        // One unhook must be enough even after two calls to hook.
        c.unhook(window);
        EXPECT_FALSE(IsWindowHooked(window.hWnd()));
        window.UserResize(600, 600);
        EXPECT_EQ(window.Width(), unhookedWidth);
        c.unhook(window); // never hooked now: nothing happens
    }
}

TEST_F(WindowProcTest, AWindowGoneWithoutUnhookingLeavesNoHookForTheNextWindowOfItsHandle) {
    HWND first = nullptr;
    {
        vyktest::FreshMachineFolder other;
        auto window = std::make_unique<PlainWindow>("frmForm");
        window->Show();
        HookFrmFormWindow(*window);
        first = window->hWnd();
        ASSERT_TRUE(IsWindowHooked(first));
        window.reset(); // destroyed, never unloaded nor unhooked
    }
    // A fresh machine folder numbers its windows from the start again.
    vyktest::FreshMachineFolder again;
    PlainWindow next("frmForm");
    next.Show();
    ASSERT_EQ(next.hWnd(), first) << "the handle is reused, as the case needs";
    EXPECT_FALSE(IsWindowHooked(next.hWnd()));
    // Had the old entry survived, this call would take the window for an already hooked one and do
    // nothing; the resize below shows that the limit really applies.
    HookFrmFormWindow(next);
    EXPECT_TRUE(IsWindowHooked(next.hWnd()));
    next.UserResize(600, 600);
    EXPECT_EQ(next.Width(), 322 * 15) << "the new window is hooked for real";
    UnhookFrmFormWindow(next);
}

// The height is held from both sides: 9000 and 1000 both end at 359 * 15 = 5385 twips. The width
// has only a floor, so 2000 becomes 293 * 15 = 4395 while 9000 stays.
TEST_F(WindowProcTest, ListVariableEditorKeepsItsHeightAndAMinimumWidth) {
    PlainWindow window("frmVarList");
    window.Show();
    HookVarListWindow(window);
    window.UserResize(2000, 9000);
    EXPECT_EQ(window.Width(), 293 * 15);
    EXPECT_EQ(window.Height(), 359 * 15);
    window.UserResize(9000, 1000);
    EXPECT_EQ(window.Width(), 9000);
    EXPECT_EQ(window.Height(), 359 * 15);
    UnhookVarListWindow(window);
}

// A second window with a tree of its own, never hooked. The image list is declared before the tree
// that uses it and must hold "Folder", the image its nodes name.
class ChooserWindow : public forms::Form {
public:
    ChooserWindow() : forms::Form("frmForm") {
        Images.Add(-1, "Folder");
        Tree.SetImageList(&Images);
    }
    forms::ImageList Images{*this, "Images"};
    forms::TreeView Tree{*this, "Tree"};
};

TEST_F(WindowProcTest, MainWindowLocksItsOwnTreeWhileANodeExpands) {
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY)
    // Loading the main window needs both servers registered, so a build without them skips the
    // test.
    ASSERT_TRUE(testing::RegisterLibrary(VYKWIN_SERVER_LIBRARY));
    ASSERT_TRUE(testing::RegisterLibrary(CANCELSERVER_LIBRARY));
#else
    GTEST_SKIP() << "the product stand-in or the cancel server is not built";
#endif
    Globals g;
    g.AppEXEName = "VykBv";
    g.AppPath = machine_.Path().string();
    FrmSelectQry main(g);
    main.Load();
    main.Show();
    // Takes g and not a form, so the main window has to be loaded first.
    HookMainWindow(g);
    main.UserResize(1000, 1000);
    EXPECT_EQ(main.Width(), 290 * 15);
    EXPECT_EQ(main.Height(), 200 * 15);

    forms::Node& server = main.TreeView1.Nodes()("S1");
    // Only one window can hold the lock at a time, so the checks mean something only if none holds
    // it at the start.
    ASSERT_EQ(forms::LockedWindow(), nullptr);
    // What the Expand handler finds when it starts: the tree locked by the notification before it.
    HWND lockedInHandler = nullptr;
    // The window's own handler is kept and still called, so the node expands as usual while the
    // wrapper notes the lock at the moment of entry.
    auto expand = main.TreeView1.OnExpand;
    main.TreeView1.OnExpand = [&](forms::Node& node) {
        lockedInHandler = forms::LockedWindow();
        if (expand) expand(node);
    };
    main.TreeView1.UserToggleNode(server);
    EXPECT_EQ(lockedInHandler, main.TreeView1.hWnd());
    // Releases the lock, so the next check cannot see a leftover of this one.
    LockWindowUpdate(nullptr);

    // Another window's tree (the object chooser, not subclassed here) locks nothing.
    ChooserWindow chooser;
    forms::Node& folder = chooser.Tree.Nodes().Add(nullptr, tvwLast, "A", "a", "Folder");
    chooser.Tree.Nodes().Add(&folder, tvwChild, "B", "b", "Folder");
    chooser.Show();
    chooser.Tree.UserToggleNode(folder);
    EXPECT_EQ(forms::LockedWindow(), nullptr);

    // The notification itself, as the tree sends it: only the main window's tree, only expand or
    // collapse, takes the lock.
    NMTREEVIEWA notify{};
    // Sent to the hooked main window but naming the chooser's tree as sender, so only the check of
    // the sender can refuse it.
    notify.hdr.hwndFrom = chooser.Tree.hWnd();
    notify.hdr.code = static_cast<UINT>(TVN_ITEMEXPANDINGA);
    notify.action = TVE_EXPAND;
    forms::SendToFormProcedure(main.hWnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(forms::LockedWindow(), nullptr);
    notify.hdr.hwndFrom = main.TreeView1.hWnd();
    // 3 is neither TVE_COLLAPSE (1) nor TVE_EXPAND (2), so the right tree alone is not enough.
    notify.action = 3;
    forms::SendToFormProcedure(main.hWnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(forms::LockedWindow(), nullptr);
    notify.action = TVE_COLLAPSE;
    forms::SendToFormProcedure(main.hWnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(forms::LockedWindow(), main.TreeView1.hWnd());
    LockWindowUpdate(nullptr);

    // Unhooked while the window still exists, since the check that follows needs its handle.
    UnhookMainWindow(g);
    EXPECT_FALSE(IsWindowHooked(main.hWnd()));
    chooser.Unload();
    main.Unload();
}

} // namespace
} // namespace vykbv
