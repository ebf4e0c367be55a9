// Tests of finding the query product's window, bringing windows forward, the last file folder,
// centring and plain captions.
#include "vykbv/core/EnumWindows.h"

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/Office.h"

namespace vykbv {
namespace {

class WindowHelpersTest : public vyktest::MachineFolderTest {
protected:
    WindowHelpersTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    // The runtime is built from the host, so the host must be declared first; members are
    // destroyed in reverse order and it then outlives the runtime.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

// The first window's class name has blanks around it and must still count as the product's class,
// since that window is expected to be restored from its minimized state.
TEST_F(WindowHelpersTest, EveryVisibleProductWindowIsBroughtForwardAndAHiddenOneIsLeft) {
    HWND first = vyk::windows::CreateHandle(" vykwin32 class ", "first");
    HWND second = vyk::windows::CreateHandle(g.ProductWindowClass, "second");
    HWND hidden = vyk::windows::CreateHandle(g.ProductWindowClass, "hidden");
    HWND other = vyk::windows::CreateHandle("Other", "other");
    for (HWND h : {first, second, other}) vyk::windows::SetVisible(h, true);
    ShowWindow(first, SW_MINIMIZE);
    bool flag = false;
    ActivateRunningProduct(g, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(GetForegroundWindow(), second) << "the last one found ends in front";
    EXPECT_FALSE(IsIconic(first)) << "restored";

    vyk::windows::DestroyHandle(first);
    vyk::windows::DestroyHandle(second);
    bool none = false;
    // Another window is put in front first, so finding it still there shows that the call
    // activated nothing.
    SetForegroundWindow(other);
    ActivateRunningProduct(g, none);
    EXPECT_FALSE(none) << "a hidden window of the class does not count";
    EXPECT_EQ(GetForegroundWindow(), other);
    vyk::windows::DestroyHandle(hidden);
    vyk::windows::DestroyHandle(other);
}

TEST_F(WindowHelpersTest, BringWindowToFrontRestoresExceptInAScheduledRun) {
    HWND w = vyk::windows::CreateHandle("VykForm", "w");
    HWND elsewhere = vyk::windows::CreateHandle("VykForm", "elsewhere");
    ShowWindow(w, SW_MINIMIZE);
    SetForegroundWindow(elsewhere);
    // In a scheduled run the call must leave both the minimized state and the foreground window as
    // they are; the same call with the flag off then changes both.
    g.bScheduledRun = true;
    BringWindowToFront(g, w);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(GetForegroundWindow(), elsewhere);
    g.bScheduledRun = false;
    BringWindowToFront(g, w);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    BringWindowToFront(g, w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    vyk::windows::DestroyHandle(w);
    vyk::windows::DestroyHandle(elsewhere);
}

TEST_F(WindowHelpersTest, LastFilePathKeepsTheFolderOfAFileOrTheFolderAsGiven) {
    EXPECT_EQ(GetLastFilePath(g), "");
    struct Case {
        const char* path;
        bool isFolder;
        const char* stored;
    };
    // A file path is cut after its last separator, which may be a backslash or a slash. A folder
    // is kept as given, so "D:\data" gains no closing backslash. The cases share one Globals, so
    // each save must replace the one before.
    const Case cases[] = {
        {"C:\\reports\\out.xls", false, "C:\\reports\\"},
        {"/home/u/reports/out.xls", false, "/home/u/reports/"},
        {"D:\\data", true, "D:\\data"},
        {"D:\\data\\", true, "D:\\data\\"},
        {"out.xls", false, " "}, // the empty text is stored as one blank
    };
    for (const Case& c : cases) {
        SaveLastFilePath(g, c.path, c.isFolder);
        EXPECT_EQ(GetLastFilePath(g), c.stored) << c.path;
    }
}

TEST_F(WindowHelpersTest, CenterFormAndCleanCaption) {
    forms::Form window("frmOther");
    window.SetWidth(4001);
    window.SetHeight(3001);
    CenterForm(g, window);
    // The window gets half of the screen space left over beside it and half of that above and
    // below it.
    EXPECT_EQ(window.Left(), (Screen.Width() - 4001) / 2);
    EXPECT_EQ(window.Top(), (Screen.Height() - 3001) / 2);
    EXPECT_EQ(CleanCaption("&First_Name"), "First Name");
    // Characters are handled one by one: two underscores become two blanks, and both ampersands
    // go, even when doubled.
    EXPECT_EQ(CleanCaption("a__b&&"), "a  b");
    EXPECT_EQ(CleanCaption(""), "");
}

} // namespace
} // namespace vykbv
