// The form's life cycle: load, show, modal loops answered by the Host, unload and its cancel,
// key preview, resizing through a subclassed window, handles and the dump.
#include <string>
#include <vector>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Screen.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/forms/winproc.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

namespace {

using formstest::ErrorNumberOf;

// Writes its events as "name.event" into a vector that the test owns, so forms sharing one vector
// show their events in a single order. The form keeps just the pointer, so the vector must outlive
// it.
class LoggingForm : public forms::Form {
public:
    // The controls are members with initializers, so they already exist when this body wires them
    // up. The handlers capture this, so the form has to stay at one address.
    explicit LoggingForm(std::string name, std::vector<std::string>* log) : Form(std::move(name)), log_(log) {
        cmdOK.SetDefault(true);
        cmdCancel.SetCancel(true);
        cmdOK.OnClick = [this] { cmdOK_Click(); };
        cmdCancel.OnClick = [this] { cmdCancel_Click(); };
    }
    // Read at each QueryUnload, so a test can refuse one unload and permit the next on the same
    // form.
    bool cancelUnload = false;
    bool unloadInLoad = false;
    // Declaration order sets the tab order: cmdOK, cmdCancel, Text1, then controls that a test
    // adds later.
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::TextBox Text1{*this, "Text1"};
    // Stays empty until a button's handler runs, so an empty value proves that no click arrived.
    std::string answer;

protected:
    void Form_Load() override {
        Add("Load");
        // The unload runs nested inside the load, after "Load" is logged, so QueryUnload and
        // Unload are logged before Load returns to the test.
        if (unloadInLoad) Unload();
    }
    void Form_Activate() override { Add("Activate"); }
    void Form_Deactivate() override { Add("Deactivate"); }
    void Form_Resize() override { Add("Resize"); }
    // UnloadMode is 1 when code calls Unload and 0 when the person closes the window. A nonzero
    // Cancel keeps the form loaded, and Form_Unload is then not called.
    void Form_QueryUnload(int& Cancel, int UnloadMode) override {
        Add("QueryUnload(" + std::to_string(UnloadMode) + ")");
        if (cancelUnload) Cancel = 1;
    }
    void Form_Unload(int&) override { Add("Unload"); }
    void Form_KeyDown(int& KeyCode, int) override {
        Add("Form_KeyDown(" + std::to_string(KeyCode) + ")");
        // KeyCode is a reference: setting it to 0 swallows the key, so the control's own OnKeyDown
        // does not run. Other keys pass on unchanged.
        if (KeyCode == vbKeyF1) KeyCode = 0;
    }

private:
    void cmdOK_Click() {
        answer = "ok:" + Text1.Text();
        Add("cmdOK_Click");
        // Hide ends a modal Show but leaves the form loaded. The Cancel handler unloads instead;
        // answer survives that too, being a plain member of the C++ object.
        Hide();
    }
    void cmdCancel_Click() {
        answer = "cancel";
        Add("cmdCancel_Click");
        Unload();
    }
    void Add(const std::string& s) { log_->push_back(Name() + "." + s); }
    std::vector<std::string>* log_;
};

class FormLifeCycle : public formstest::FormsTest {
protected:
    // Belongs to the fixture, so it outlives the forms that are local to the test bodies.
    std::vector<std::string> log;
};

TEST_F(FormLifeCycle, ShowLoadsResizesAndActivatesOnce) {
    LoggingForm f("frmA", &log);
    f.Show();
    // Showing a visible form again raises no event, so the log holds a single Load, Resize and
    // Activate.
    f.Show();
    EXPECT_EQ(log, (std::vector<std::string>{"frmA.Load", "frmA.Resize", "frmA.Activate"}));
    EXPECT_TRUE(f.Loaded());
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(Screen.ActiveForm(), &f);
    EXPECT_TRUE(IsWindow(f.hWnd()));
    EXPECT_TRUE(IsWindowVisible(f.hWnd()));
}

TEST_F(FormLifeCycle, UnloadCanBeCancelledAndThenGivesBackTheHandle) {
    LoggingForm f("frmA", &log);
    f.Show();
    // Copied while the form is loaded, so that IsWindow can be asked about the same handle after
    // the unload.
    HWND h = f.hWnd();
    f.cancelUnload = true;
    EXPECT_FALSE(f.Unload());
    EXPECT_TRUE(f.Loaded());
    f.cancelUnload = false;
    EXPECT_TRUE(f.UserClose());
    EXPECT_FALSE(f.Loaded());
    EXPECT_FALSE(IsWindow(h));
    // The refused attempt logs QueryUnload(1) with no Unload after it; the person's close logs
    // mode 0 and then Unload. No Deactivate appears, although the form was active.
    EXPECT_EQ(log, (std::vector<std::string>{"frmA.Load", "frmA.Resize", "frmA.Activate", "frmA.QueryUnload(1)",
                                             "frmA.QueryUnload(0)", "frmA.Unload"}));
}

TEST_F(FormLifeCycle, AFormCanUnloadItselfInItsLoad) {
    LoggingForm f("frmA", &log);
    f.unloadInLoad = true;
    f.Load();
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(log, (std::vector<std::string>{"frmA.Load", "frmA.QueryUnload(1)", "frmA.Unload"}));
    // Show after such a load is Visual Basic's "Object was unloaded".
    log.clear();
    // The flag is still set, so Show loads the form again and the form again unloads itself. Show
    // must then raise 364, leave nothing visible and leave no entry in the loop's list of forms.
    EXPECT_EQ(ErrorNumberOf([&] { f.Show(); }), 364);
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(forms::MessageLoop::Get().Forms().empty());
}

TEST_F(FormLifeCycle, ModalShowReturnsAfterTheHostPressesAButton) {
    LoggingForm main("frmMain", &log);
    LoggingForm dlg("frmDlg", &log);
    main.Show();
    // Must be registered before Show: a modal Show does not return until the dialog is hidden or
    // unloaded, and this callback is what answers it in the meantime.
    host.WhenShownModally("frmDlg", [&main](forms::Form& form) {
        // The window behind a modal dialog does not react to the person.
        main.cmdOK.UserClick();
        EXPECT_FALSE(main.UserClose());
        EXPECT_TRUE(main.BlockedByModal());
        auto& d = static_cast<LoggingForm&>(form);
        d.Text1.UserType("abc");
        d.Text1.UserKey(vbKeyReturn); // Enter presses the default button
    });
    // Drops the events of showing frmMain, so the comparison below starts with the dialog's load.
    log.clear();
    dlg.Show(vbModal, &main);
    log.push_back("after Show");
    EXPECT_EQ(dlg.answer, "ok:abc");
    EXPECT_TRUE(dlg.Loaded());
    EXPECT_FALSE(dlg.Visible());
    // The owner is deactivated before the dialog is activated, and it is active again before Show
    // returns. There is no frmMain.QueryUnload, so the blocked close was refused without asking
    // the form.
    EXPECT_EQ(log, (std::vector<std::string>{"frmDlg.Load", "frmDlg.Resize", "frmMain.Deactivate", "frmDlg.Activate",
                                             "frmDlg.cmdOK_Click", "frmDlg.Deactivate", "frmMain.Activate",
                                             "after Show"}));
    EXPECT_EQ(host.ModalForms(), (std::vector<std::string>{"frmDlg"}));
    EXPECT_FALSE(main.BlockedByModal());
    // The click on the owner's default button inside the callback would have set this to "ok:".
    EXPECT_EQ(main.answer, "");
}

// A dialog shown modally from a timer tick: the tick's code continues after Show with what the
// Host answered, and the timer does not tick again while its own tick waits.
class TimerDialogForm : public forms::Form {
public:
    TimerDialogForm(std::vector<std::string>* log) : Form("frmMain"), dialog("frmAsk", log), log_(log) {
        Timer1.OnTimer = [this] { Timer1_Timer(); };
    }
    forms::Timer Timer1{*this, "Timer1"};
    LoggingForm dialog;
    int ticks = 0;

private:
    void Timer1_Timer() {
        // Counted before the modal wait, so a second tick arriving during that wait would show in
        // the count.
        ++ticks;
        dialog.Show(vbModal, this);
        log_->push_back("tick resumed with " + dialog.answer);
        // After Cancel the dialog is already unloaded, and this call then logs nothing: the test
        // still finds "tick resumed with cancel" as the last entry. After OK the dialog would only
        // be hidden, and this would unload it.
        dialog.Unload();
    }
    std::vector<std::string>* log_;
};

TEST_F(FormLifeCycle, ModalDialogFromATimerTickIsAnsweredByTheHost) {
    TimerDialogForm main(&log);
    main.Timer1.SetInterval(100);
    main.Show();
    host.WhenShownModally("frmAsk", [](forms::Form& form) {
        // The person waits a while (other timers run), then presses Cancel.
        forms::MessageLoop::Get().Advance(1000);
        static_cast<LoggingForm&>(form).cmdCancel.UserClick();
    });
    forms::MessageLoop::Get().Advance(100);
    EXPECT_EQ(main.ticks, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "tick resumed with cancel");
    EXPECT_FALSE(main.dialog.Loaded());
    EXPECT_TRUE(host.AllUsed());
}

TEST_F(FormLifeCycle, ModalFormThatNobodyClosesFailsInsteadOfHanging) {
    LoggingForm dlg("frmLonely", &log);
    // With no callback scripted for frmLonely, the Host throws out of Show and also records the
    // prompt, so the count below is 1.
    EXPECT_THROW(dlg.Show(vbModal), forms::UnscriptedPrompt);
    EXPECT_EQ(host.Unscripted().size(), 1u);
}

TEST_F(FormLifeCycle, ModalShowOfAVisibleFormIsError400) {
    LoggingForm f("frmA", &log);
    f.Show();
    // The form is already showing without being modal, and it cannot be turned modal while
    // visible.
    EXPECT_EQ(ErrorNumberOf([&] { f.Show(vbModal); }), 400);
}

TEST_F(FormLifeCycle, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
    LoggingForm f("frmA", &log);
    f.Show();
    std::vector<int> textKeys;
    f.Text1.OnKeyDown = [&](int& code, int) { textKeys.push_back(code); };
    f.Text1.UserKeyDown(vbKeyF1);
    EXPECT_EQ(textKeys, (std::vector<int>{vbKeyF1})); // preview is off
    f.SetKeyPreview(true);
    log.clear();
    f.Text1.UserKeyDown(vbKeyF1);
    f.Text1.UserKeyDown(vbKeyF2);
    // With preview on, the form sees both keys: F1 is 112 and F2 is 113. The handler zeroes F1 and
    // lets F2 through, so Text1 gains just F2 after the F1 it received while preview was off.
    EXPECT_EQ(log, (std::vector<std::string>{"frmA.Form_KeyDown(112)", "frmA.Form_KeyDown(113)"}));
    EXPECT_EQ(textKeys, (std::vector<int>{vbKeyF1, vbKeyF2})); // F1 was swallowed the second time
}

TEST_F(FormLifeCycle, FocusMovesWithClicksAndTheTabKey) {
    LoggingForm f("frmA", &log);
    // Created on the heap so that the test can destroy it before the form. Being constructed last,
    // it is also last in the tab order.
    forms::TextBox& second = *new forms::TextBox(f, "Text2");
    std::vector<std::string> focus;
    f.Text1.OnGotFocus = [&] { focus.push_back("Text1 got"); };
    f.Text1.OnLostFocus = [&] { focus.push_back("Text1 lost"); };
    second.OnGotFocus = [&] { focus.push_back("Text2 got"); };
    second.OnLostFocus = [&] { focus.push_back("Text2 lost"); };
    f.Show();
    f.Text1.UserType("a");
    second.UserClick();
    second.UserKey(vbKeyTab); // cmdOK and cmdCancel come first in the tab order: wraps to them
    EXPECT_EQ(f.ActiveControl(), &f.cmdOK);
    // With both buttons out of the tab order, Tab and Shift+Tab move between the two text boxes
    // alone.
    f.cmdOK.SetTabStop(false);
    f.cmdCancel.SetTabStop(false);
    f.Text1.SetFocus();
    f.Text1.UserKey(vbKeyTab);
    EXPECT_EQ(f.ActiveControl(), &second);
    second.UserKey(vbKeyTab, vbShiftMask);
    EXPECT_EQ(f.ActiveControl(), &f.Text1);
    // Typing focuses Text1, the click moves to Text2, and Tab leaves Text2 for cmdOK, which logs
    // nothing. SetFocus returns to Text1, Tab goes to Text2 and Shift+Tab comes back. The control
    // losing focus is told before the one gaining it.
    EXPECT_EQ(focus, (std::vector<std::string>{"Text1 got", "Text1 lost", "Text2 got", "Text2 lost", "Text1 got",
                                               "Text1 lost", "Text2 got", "Text2 lost", "Text1 got"}));
    second.SetVisible(false);
    // A hidden control cannot take the focus, so SetFocus raises error 5.
    EXPECT_EQ(ErrorNumberOf([&] { second.SetFocus(); }), 5);
    // Destroying a control must also take it out of its form's list, or FindControl would return a
    // dangling pointer. The reference second is dead from here on.
    delete &second;
    EXPECT_EQ(f.FindControl("Text2"), nullptr);
}

TEST_F(FormLifeCycle, KeysWithNoActiveControlReachTheForm) {
    LoggingForm f("frmProgress", &log);
    f.Show();
    log.clear();
    // The key goes to the form itself and key preview was never switched on, yet Form_KeyDown sees
    // it. The Escape sent below likewise finds the cancel button.
    f.UserKey(vbKeyF1);
    EXPECT_EQ(log, (std::vector<std::string>{"frmProgress.Form_KeyDown(112)"}));
    f.UserKey(vbKeyEscape);
    EXPECT_EQ(f.answer, "cancel");
}

TEST_F(FormLifeCycle, EscapePressesTheCancelButton) {
    LoggingForm f("frmA", &log);
    f.Show();
    f.Text1.UserKey(vbKeyEscape);
    EXPECT_EQ(f.answer, "cancel");
    EXPECT_FALSE(f.Loaded());
}

// A window procedure as a subclassing module writes one: minimum track size 290 by 200.
WNDPROC g_previous = nullptr;
// A plain function with no object behind it, so the previous procedure sits in a global. The
// limits are in pixels. Other messages go on through CallWindowProcA; without that the form's own
// procedure would no longer see them.
LRESULT MinSizeProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 290;
        info->ptMinTrackSize.y = 200;
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
    return CallWindowProcA(g_previous, hWnd, msg, wParam, lParam);
}

TEST_F(FormLifeCycle, SubclassedWindowLimitsThePersonsResize) {
    LoggingForm f("frmMain", &log);
    f.Show();
    f.UserResize(3000, 2000);
    EXPECT_DOUBLE_EQ(f.Width(), 3000);
    // SetWindowLongA returns the procedure it replaces. It must be in g_previous before other
    // messages arrive, because MinSizeProc forwards to it, and it is needed again for unhooking.
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongA(f.hWnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&MinSizeProc)));
    ASSERT_NE(g_previous, nullptr);
    f.UserResize(1000, 1000);
    // There are 15 twips to a pixel. 1000 twips are about 67 pixels, below both limits, so the
    // size is raised to 290 by 200 pixels, or 4350 by 3000 twips.
    EXPECT_DOUBLE_EQ(f.Width(), 290 * 15);
    EXPECT_DOUBLE_EQ(f.Height(), 200 * 15);
    // Unhooked, only the system's own minimum (112 by 27 pixels) applies again.
    SetWindowLongA(f.hWnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    f.UserResize(2000, 1000);
    EXPECT_DOUBLE_EQ(f.Width(), 133 * 15); // 2000 twips round to 133 pixels
    EXPECT_DOUBLE_EQ(f.Height(), 67 * 15);
    // 100 twips are about 7 pixels, less than either system minimum, so both sides are raised.
    f.UserResize(100, 100);
    EXPECT_DOUBLE_EQ(f.Width(), 112 * 15);
    EXPECT_DOUBLE_EQ(f.Height(), 27 * 15);
}

TEST_F(FormLifeCycle, SubclassingAHandleThatIsNoFormFails) {
    // Sets a different code first, so that a leftover error cannot pass for the expected one. A
    // result of 0 alone would not prove failure, since it can also be an earlier value.
    SetLastError(0xDEAD);
    EXPECT_EQ(SetWindowLongA(reinterpret_cast<HWND>(0x1234), GWL_WNDPROC, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(FormLifeCycle, DumpShowsTheFormAndItsControls) {
    LoggingForm f("frmA", &log);
    f.SetCaption("Caption A");
    f.Text1.SetText("typed");
    // Setting the caption and the text does not load the form, and neither does the dump, hence
    // Loaded=False along with the new values.
    std::string dump = f.Dump();
    EXPECT_NE(dump.find("Form frmA: Caption=\"Caption A\" Loaded=False"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TextBox Text1:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Text=\"typed\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("CommandButton cmdOK:"), std::string::npos) << dump;
}

TEST_F(FormLifeCycle, CaptionIsTheWindowTitle) {
    LoggingForm f("frmA", &log);
    f.Show();
    f.SetCaption("Reports");
    char title[64] = {};
    // The count leaves out the terminating null: "Reports" has 7 characters. The caption was
    // changed after Show, so the existing window has to follow it.
    EXPECT_EQ(GetWindowTextA(f.hWnd(), title, sizeof title), 7);
    EXPECT_STREQ(title, "Reports");
    EXPECT_EQ(FindWindowA(nullptr, "Reports"), f.hWnd());
}

} // namespace
