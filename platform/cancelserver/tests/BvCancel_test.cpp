// Tests of the cancel server: registration by its program, its members and the `complete` event.
#include "platform/cancelserver/BvCancel.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/events.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

namespace vyk::cancelserver {
namespace {

using vyk::com::ByRef;
using vyk::com::Object;
using vyk::com::Variant;

// Drives the cancel server as its callers do: the program is run with /regserver, the object is
// created by ProgID and its members are called by name. Native then reaches the C++ object behind
// the same reference, to check state that has no automation getter, such as owner and placement.
// ClassesDefault reads the default value of a key under HKEY_CLASSES_ROOT and gives an empty
// string when the key is missing or the read fails, so a missing registration shows up as a failed
// comparison.
std::string ClassesDefault(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    char buf[1024] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buf) : std::string();
}

class BvCancelTest : public vyktest::MachineFolderTest {
protected:
    void Register() {
        ASSERT_EQ(std::system((std::string(VYKBVCAN_PROGRAM) + " /regserver").c_str()), 0);
    }
    Object Create() {
        Register();
        return vyk::com::CreateObject(kCancelProgId);
    }
    static BvCancel& Native(const Object& o) { return *dynamic_cast<BvCancel*>(o.get()); }
};

TEST_F(BvCancelTest, ProgramRegistersTheClassThatWasMissing) {
    // Has to run before Register(), while the class is still unknown; 429 is Visual Basic's error
    // number for a component that cannot be created.
    try {
        vyk::com::CreateObject(kCancelProgId);
        FAIL() << "an unregistered class was created";
    } catch (const vyk::com::VbError& e) {
        EXPECT_EQ(e.Number(), 429);
    }
    Register();
    EXPECT_EQ(ClassesDefault(std::string(kCancelProgId) + "\\Clsid"), kCancelClsid);
    const std::string program = ClassesDefault(std::string("CLSID\\") + kCancelClsid + "\\LocalServer32");
    // The program records its path in canonical form, so the expected path is made canonical too;
    // a symbolic link or relative build path would otherwise compare unequal.
    EXPECT_EQ(std::filesystem::path(program), std::filesystem::weakly_canonical(VYKBVCAN_PROGRAM))
        << "the program names its own full path";
    EXPECT_FALSE(vyk::com::CreateObject(kCancelProgId).IsNothing());
}

TEST_F(BvCancelTest, CreationCallsThenShowAndHide) {
    const Object mm = Create();
    const HWND owner = vyk::windows::CreateHandle("ThunderFormDC", "Main");
    mm.Call("SetUnattendedMode", true);
    mm.Call("SetOwnerWindow", static_cast<std::int32_t>(vyk::windows::HandleToNumber(owner)));
    mm.Call("SetSystemFlag", true);
    mm.Call("SetButtonCaption", "&ביטול");
    mm.Call("SetTitle", " ");
    // Makes the handle without showing it, which is why the window exists below while IsShowing is
    // still false.
    mm.Call("Initialise");
    BvCancel& native = Native(mm);
    EXPECT_EQ(native.Window().Owner(), owner);
    EXPECT_EQ(native.Window().ButtonCaption(), "&ביטול");
    EXPECT_TRUE(native.Window().Unattended());

    const HWND window = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(mm.Get("WindowHandle"))));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(::CBool(mm.Call("IsShowing")));

    // Arguments 7 to 10 are the placement: width 9000, height 6000, left 120, top 240.
    mm.Call("ShowCancel", true, "connecting", 0, true, true, 0, true, 9000, 6000, 120, 240, true);
    bool showing = false;
    mm.Call("IsShowing", ByRef(showing));
    EXPECT_TRUE(showing);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(native.Window().Text(), "connecting");
    EXPECT_EQ(native.Window().Where().width, 9000);
    EXPECT_EQ(native.Window().Where().top, 240);
    // Shown again with a new text and no placement: it stays where it was.
    mm.Call("ShowCancel", true, "running", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(native.Window().Where().left, 120);
    EXPECT_EQ(native.Window().Text(), "running");
    // The placement is left out here: missing arguments read as 0, and hiding returns before text
    // or placement is looked at.
    mm.Call("ShowCancel", false, "", 0, 0, 0, 0);
    EXPECT_FALSE(::CBool(mm.Call("IsShowing")));
    EXPECT_FALSE(IsWindowVisible(window));

    mm.Call("SetProgressMax", 40);
    // Each step reads the property and writes it back plus one; progress starts at 0, so two steps
    // give 2.
    mm.Let("ProgressValue", ::CLng(mm.Get("ProgressValue")) + 1);
    mm.Let("ProgressValue", ::CLng(mm.Get("ProgressValue")) + 1);
    EXPECT_EQ(::CLng(mm.Get("ProgressValue")), 2);
    mm.Call("ShowProgress", true, 100, 100, 0, 0);
    EXPECT_TRUE(native.Window().ProgressMode());
    mm.Call("Finish");
    // Checks the handle saved earlier. Reading WindowHandle again after Finish would make a new
    // window.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(::CBool(mm.Call("IsShowing")));
}

TEST_F(BvCancelTest, PressingCancelRaisesComplete) {
    const Object mm = Create();
    int completes = 0;
    // Starts at -1 so that the 0 expected later can only have come from the event's argument.
    long argument = -1;
    vyk::com::Connection sink = vyk::com::Connect(mm, {{"complete", [&](vyk::com::CallArgs& a) {
                                                            ++completes;
                                                            argument = ::CLng(a[0]);
                                                        }}});
    EXPECT_EQ(PressCancelButton(), 0) << "a hidden window has no button to press";
    EXPECT_EQ(completes, 0);
    mm.Call("ShowCancel", true, "running", 0, true, true, 0, true, 0, 0, 0, 0, false);
    EXPECT_EQ(PressCancelButton(), 1);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(argument, 0);
    // The button as a window message: what a press looks like from another window.
    const HWND window = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(mm.Get("WindowHandle"))));
    // The 2 is the Cancel button's command id. The message goes straight to the window's handler,
    // which does not ask whether the window is showing, and it has been handled when the call
    // returns, so the count can be checked at once.
    SendMessageA(window, WM_COMMAND, 2, 0);
    EXPECT_EQ(completes, 2);
    sink.Disconnect();
    // The window is still showing, so the press does happen; with the sink disconnected the event
    // no longer reaches the lambda and the count stays at 2.
    PressCancelButton();
    EXPECT_EQ(completes, 2);
}

} // namespace
} // namespace vyk::cancelserver
