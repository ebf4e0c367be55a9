// The Host: message and input boxes as shown and answered, the unattended Host's defaults and
// its report on standard error, the common dialogs, pop-up menus, and the mouse capture that
// message boxes, activation and clicks interact with.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/forms/App.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/forms/browse.h"
#include "platform/forms/winproc.h"

namespace {

using formstest::ErrorNumberOf;

class HostTest : public formstest::FormsTest {};

TEST_F(HostTest, MessageBoxIsRecordedWithEveryPartAndAnswered) {
    App.SetTitle("Brevona");
    // Answers are used up in the order they were queued: vbNo for the first box, vbYes for the
    // second.
    host.AnswerMessageBox(vbNo).AnswerMessageBox(vbYes);
    int style = vbYesNo + vbQuestion + vbMsgBoxRight + vbMsgBoxRtlReading;
    EXPECT_EQ(MsgBox("Delete?", style, "", "bv.hlp", 7762), vbNo);
    EXPECT_EQ(MsgBox("Again?", vbYesNo, "Own title"), vbYes);
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    const auto& first = host.MessageBoxes()[0];
    EXPECT_EQ(first.Prompt, "Delete?");
    EXPECT_EQ(first.Buttons, style);
    // The two bits of vbMsgBoxRight (0x80000) and vbMsgBoxRtlReading (0x100000), which must reach
    // the Host along with the buttons and the icon.
    EXPECT_EQ(first.Buttons & 0x180000, 0x180000);
    EXPECT_EQ(first.Title, "Brevona"); // no title given: the program's title
    EXPECT_EQ(first.HelpFile, "bv.hlp");
    EXPECT_EQ(first.Context, 7762);
    EXPECT_EQ(first.Answer, vbNo);
    EXPECT_EQ(host.MessageBoxes()[1].Title, "Own title");
    // Fails if a scripted answer is left over, which would mean that an expected box never
    // appeared.
    EXPECT_TRUE(host.AllUsed());
}

TEST_F(HostTest, AnUnscriptedBoxFailsTheTestUnlessTheHostIsLenient) {
    EXPECT_THROW(MsgBox("Surprise"), forms::UnscriptedPrompt);
    // A local Host has to be replaced by the fixture's before it goes out of scope. The checks in
    // between use EXPECT, which carries on after a failure, so that line is still reached.
    forms::ScriptedHost lenient(false);
    forms::SetHost(&lenient);
    // The second button of Yes, No, Cancel is No. A lenient Host returns this default instead of
    // throwing, but still records the box as unscripted.
    EXPECT_EQ(MsgBox("Surprise", vbYesNoCancel + vbDefaultButton2), vbNo);
    EXPECT_EQ(lenient.Unscripted().size(), 1u);
    forms::SetHost(&host);
}

TEST_F(HostTest, DefaultAnswersFollowTheDefaultButton) {
    struct Case {
        int buttons;
        int answer;
    };
    // The answer depends on the button set and the default position, not on the icon: vbYesNo +
    // vbDefaultButton2 + vbCritical is 4 + 256 + 16 = 276 and gives No, the second button.
    const Case cases[] = {{vbOKOnly, vbOK},
                          {vbOKCancel, vbOK},
                          {vbOKCancel + vbDefaultButton2, vbCancel},
                          {vbYesNo, vbYes},
                          {vbYesNo + vbDefaultButton2 + vbCritical, vbNo},
                          {vbYesNoCancel + vbDefaultButton3, vbCancel},
                          {vbAbortRetryIgnore + vbDefaultButton2, vbRetry},
                          {vbRetryCancel, vbRetry}};
    for (const auto& c : cases) EXPECT_EQ(forms::DefaultAnswer(c.buttons), c.answer) << c.buttons;
}

TEST_F(HostTest, UnattendedHostAnswersDefaultsAndWritesWhatItWouldHaveShown) {
    // Stands in for standard error, so the test can read what the Host reports.
    std::ostringstream err;
    forms::UnattendedHost unattended(err);
    forms::SetHost(&unattended);
    EXPECT_EQ(MsgBox("Overwrite the file?", vbYesNo + vbDefaultButton2, "Export"), vbNo);
    EXPECT_EQ(InputBox("Name", "New folder", "Folder 1"), "Folder 1");
    forms::SetHost(&host);
    std::string text = err.str();
    // Style 260 is vbYesNo (4) plus vbDefaultButton2 (256), and 7 is vbNo, the answer returned
    // above.
    EXPECT_NE(text.find("[unattended] message box \"Export\" style 260: Overwrite the file? -> 7"), std::string::npos) << text;
    EXPECT_NE(text.find("[unattended] input box \"New folder\": Name -> \"Folder 1\""), std::string::npos) << text;
}

class DialogForm : public forms::Form {
public:
    DialogForm() : Form("frmDlg") {
        // Makes Escape press this button, which hides the form and so ends a modal Show.
        cmdClose.SetCancel(true);
        cmdClose.OnClick = [this] { Hide(); };
    }
    forms::CommonDialog CommonDialog1{*this, "CommonDialog1"};
    forms::CommandButton cmdClose{*this, "cmdClose"};
};

TEST_F(HostTest, UnattendedHostClosesAWaitingModalFormWithItsCancelButton) {
    std::ostringstream err;
    forms::UnattendedHost unattended(err);
    forms::SetHost(&unattended);
    DialogForm f;
    // Nothing in the test closes the form, so Show returns at all only because the Host presses
    // Escape.
    f.Show(vbModal);
    forms::SetHost(&host);
    EXPECT_FALSE(f.Visible());
    EXPECT_NE(err.str().find("modal form frmDlg closed with Escape"), std::string::npos) << err.str();
}

TEST_F(HostTest, UnattendedHostClosesTheProgramsWindowsOnceTheirTimersAreDone) {
    std::ostringstream err;
    forms::UnattendedHost unattended(err);
    forms::SetHost(&unattended);
    DialogForm f;
    forms::Timer once(f, "Timer1");
    int ticks = 0;
    once.SetInterval(500);
    once.OnTimer = [&] {
        ++ticks;
        // Switches the timer off from inside its own tick, so it has no more work and the count
        // stays at 1.
        once.SetEnabled(false);
    };
    f.Show();
    once.SetEnabled(true);
    // Returns without the test closing anything: the Host lets the 500 ms timer fire, then unloads
    // the form that nobody is left to use.
    forms::MessageLoop::Get().Run();
    forms::SetHost(&host);
    EXPECT_EQ(ticks, 1); // the work of the timer came first
    EXPECT_FALSE(f.Loaded());
    EXPECT_NE(err.str().find("nobody to use form frmDlg"), std::string::npos) << err.str();
}

TEST_F(HostTest, InputBoxCancelGivesEmptyText) {
    // std::nullopt stands for Cancel and is different from typing an empty text. The caller gets
    // "" either way, so just the recorded Answer, which has no value, tells them apart.
    host.AnswerInputBox(std::nullopt).AnswerInputBox("typed");
    EXPECT_EQ(InputBox("Prompt", "Title", "default"), "");
    EXPECT_EQ(InputBox("Prompt"), "typed");
    ASSERT_EQ(host.InputBoxes().size(), 2u);
    EXPECT_EQ(host.InputBoxes()[0].Default, "default");
    EXPECT_FALSE(host.InputBoxes()[0].Answer.has_value());
}

TEST_F(HostTest, CancelledFileDialogRaisesCancelErrorOnlyWhenAskedAndChangesNothing) {
    DialogForm f;
    auto& cd = f.CommonDialog1;
    // Set beforehand, so that a cancelled dialog that overwrote the name would be noticed at the
    // end.
    cd.SetFileName("C:\\old.txt");
    cd.SetFilter("Text (*.txt)|*.txt");
    cd.SetFlags(cdlOFNCreatePrompt | cdlOFNHideReadOnly);
    // One cancel for each of the two calls below: the first with CancelError on, the second with
    // it off.
    host.AnswerDialog(forms::DialogAnswer::Cancel()).AnswerDialog(forms::DialogAnswer::Cancel());
    cd.SetCancelError(true);
    EXPECT_EQ(ErrorNumberOf([&] { cd.ShowOpen(); }), cdlCancel);
    cd.SetCancelError(false);
    // ErrorNumberOf gives 0 when nothing is raised, so here the cancel passes silently.
    EXPECT_EQ(ErrorNumberOf([&] { cd.ShowSave(); }), 0);
    EXPECT_EQ(cd.FileName(), "C:\\old.txt");
    ASSERT_EQ(host.Dialogs().size(), 2u);
    EXPECT_EQ(host.Dialogs()[0].Kind, forms::DialogKind::Open);
    // cdlOFNCreatePrompt (0x2000) plus cdlOFNHideReadOnly (0x4), handed to the Host unchanged.
    EXPECT_EQ(host.Dialogs()[0].Flags, 0x2004);
    EXPECT_EQ(host.Dialogs()[0].Filter, "Text (*.txt)|*.txt");
    EXPECT_EQ(host.Dialogs()[1].Kind, forms::DialogKind::Save);
}

TEST_F(HostTest, ChosenFilesLandInTheDialogsProperties) {
    DialogForm f;
    auto& cd = f.CommonDialog1;
    host.AnswerDialog(forms::DialogAnswer::File("/data/out/report.vks", 2));
    cd.ShowSave();
    EXPECT_EQ(cd.FileName(), "/data/out/report.vks");
    EXPECT_EQ(cd.FileTitle(), "report.vks");
    EXPECT_EQ(cd.FilterIndex(), 2);
    // Multiple selection gives the folder and then the names, separated by nulls. The nulls are
    // added as single characters, because a C string literal converted to std::string would end at
    // the first one. FileName keeps the whole text, while FileTitle is the first name after the
    // folder.
    std::string multi = std::string("/data/in") + '\0' + "a.qry" + '\0' + "b.qry";
    host.AnswerDialog(forms::DialogAnswer::File(multi));
    cd.SetFlags(cdlOFNAllowMultiselect | cdlOFNExplorer | cdlOFNFileMustExist);
    cd.ShowOpen();
    EXPECT_EQ(cd.FileName(), multi);
    EXPECT_EQ(cd.FileTitle(), "a.qry");
}

TEST_F(HostTest, PrinterDialogChoosesTheCurrentPrinter) {
    // Index 0 makes Laser the current printer, so finding Plotter afterwards proves that the
    // dialog changed it.
    forms::SetPrinters({{"Laser", "winspool", "LPT1:"}, {"Plotter", "winspool", "LPT2:"}}, 0);
    DialogForm f;
    forms::DialogAnswer a;
    // Set by hand because this answer is filled in field by field instead of coming from
    // DialogAnswer::File or Cancel.
    a.Cancelled = false;
    a.PrinterDeviceName = "Plotter";
    a.Copies = 3;
    host.AnswerDialog(a);
    f.CommonDialog1.ShowPrinter();
    EXPECT_EQ(Printer.DeviceName(), "Plotter");
    EXPECT_EQ(f.CommonDialog1.Copies(), 3);
    // An empty list with index -1 means that no printer is installed. Reading a printer property
    // then raises 482 instead of giving an empty name.
    forms::SetPrinters({}, -1);
    EXPECT_EQ(ErrorNumberOf([] { (void)Printer.DeviceName(); }), 482);
    EXPECT_EQ(forms::DefaultPrinterIndex(), -1);
}

class MenuForm : public forms::Form {
public:
    MenuForm() : Form("frmMenu") {
        // Hidden from the menu bar, so its items can be chosen just while it is open as a pop-up.
        mrRight.SetVisible(false);
        mRun.OnClick = [this] { chosen.push_back("mRun"); };
        mDelete.OnClick = [this] { chosen.push_back("mDelete"); };
        mrRight.OnClick = [this] { chosen.push_back("mrRight"); };
    }
    std::vector<std::string> chosen;
    // Declared before its items, so it is already constructed when they receive its address as
    // their parent.
    forms::Menu mrRight{*this, "mrRight"};
    forms::Menu mRun{*this, "mRun", &mrRight};
    forms::Menu mDelete{*this, "mDelete", &mrRight};
};

class FontMenuForm : public forms::Form {
public:
    FontMenuForm() : Form("frmMain") {
        // Puts elements 0 and 1 under mView. Elements loaded later take over this parent without
        // another call.
        mFontSize.ForEach([this](forms::Menu& m) { m.SetParentMenu(&mView); });
        // This handler also reaches elements loaded later, as the choice of element 2 shows. The
        // index is copied when the handler is set, so each element reports its own.
        mFontSize.OnEach([this](forms::Menu& m) { m.OnClick = [this, i = m.Index()] { sizes.push_back(i); }; });
    }
    std::vector<int> sizes;
    forms::Menu mView{*this, "mView"};
    forms::ControlArray<forms::Menu> mFontSize{*this, "mFontSize", {0, 1}};
};

TEST_F(HostTest, MenuControlArraysKeepTheirParentForLoadedElements) {
    FontMenuForm f;
    f.Show();
    forms::Menu& added = f.mFontSize.Load(2);
    added.SetVisible(true);
    EXPECT_EQ(added.ParentMenu(), &f.mView);
    EXPECT_EQ(f.mView.Items().size(), 3u);
    EXPECT_TRUE(added.UserChoose());
    // Disabling the parent blocks its items even though they are enabled themselves, so sizes
    // keeps just the 2 chosen before.
    f.mView.SetEnabled(false);
    EXPECT_FALSE(f.mFontSize(1).UserChoose());
    EXPECT_EQ(f.sizes, (std::vector<int>{2}));
    // Unloading an element must also take it out of its parent's items, which drop from 3 to 2.
    f.mFontSize.Unload(2);
    EXPECT_EQ(f.mView.Items().size(), 2u);
}

TEST_F(HostTest, PopupMenuLetsTheHostChooseAnEnabledItem) {
    MenuForm f;
    f.Show();
    f.mDelete.SetEnabled(false);
    host.WhenPopupMenu([](forms::Form& form, forms::Menu& menu) {
        auto& m = static_cast<MenuForm&>(form);
        EXPECT_EQ(&menu, &m.mrRight);
        EXPECT_FALSE(m.mDelete.UserChoose()); // disabled: nothing happens
        EXPECT_TRUE(m.mRun.UserChoose());
    });
    // Raises the Click of mrRight first, then hands over to the callback, so chosen starts with
    // "mrRight" and mRun follows. The disabled mDelete adds nothing.
    f.PopupMenu(f.mrRight);
    EXPECT_EQ(f.chosen, (std::vector<std::string>{"mrRight", "mRun"}));
    EXPECT_EQ(host.PopupMenus(), (std::vector<std::string>{"mrRight"}));
    // Not a pop-up, a hidden menu bar item cannot be chosen.
    EXPECT_FALSE(f.mRun.UserChoose());
}

class BusyForm : public forms::Form {
public:
    BusyForm() : Form("frmMain") {
        Text1.SetVisible(false);
        Text1.OnMouseUp = [this](int, int, double, double) {
            ++capturedClicks;
            // A click ends the capture, so the handler takes it again; without this the second
            // click in the test would reach the tree.
            SetCapture(Text1.hWnd());
        };
        TreeView1.OnNodeClick = [this](forms::Node&) { ++nodeClicks; };
        TreeView1.Nodes().Add({}, tvwLast, "PORTAL", "root");
    }
    int capturedClicks = 0;
    int nodeClicks = 0;
    // A PictureBox, whatever its name suggests. It is hidden, yet its window can still hold the
    // mouse capture.
    forms::PictureBox Text1{*this, "Text1"};
    forms::TreeView TreeView1{*this, "TreeView1"};
};

TEST_F(HostTest, ClicksGoToTheControlHoldingTheCapture) {
    BusyForm f;
    f.Show();
    SetCapture(f.Text1.hWnd());
    // Aimed at a tree node, but the click goes to Text1, which holds the capture. Two such clicks
    // give capturedClicks 2 and nodeClicks 0. The third, after the message box, reaches the tree.
    f.TreeView1.UserClickNode(f.TreeView1.Nodes()("PORTAL"));
    f.TreeView1.UserClickNode(f.TreeView1.Nodes()("PORTAL"));
    EXPECT_EQ(f.nodeClicks, 0);
    EXPECT_EQ(f.capturedClicks, 2);
    EXPECT_EQ(GetCapture(), f.Text1.hWnd()); // taken again by its mouse-up handler
    host.AnswerMessageBox(vbOK);
    MsgBox("done");
    EXPECT_EQ(GetCapture(), nullptr); // a message box takes it away
    f.TreeView1.UserClickNode(f.TreeView1.Nodes()("PORTAL"));
    EXPECT_EQ(f.nodeClicks, 1);
}

TEST_F(HostTest, OneWindowUpdateLockAtATime) {
    BusyForm f;
    f.Show();
    HWND tree = f.TreeView1.hWnd();
    EXPECT_TRUE(LockWindowUpdate(tree));
    // A second lock is refused while the tree holds the first, and the tree stays the locked
    // window. Passing null releases it.
    EXPECT_FALSE(LockWindowUpdate(f.hWnd()));
    EXPECT_EQ(forms::LockedWindow(), tree);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(forms::LockedWindow(), nullptr);
}

} // namespace

namespace {

int SetStartFolder(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
    // The dialog can take a selection once it reports that it is initialized. TRUE says that data
    // points to a path and not to an item list; data is the lParam of the BROWSEINFOA.
    if (msg == BFFM_INITIALIZED) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

class BrowseTest : public formstest::FormsTest {};

TEST_F(BrowseTest, FolderBrowserStartsWhereTheCallbackSaysAndReturnsTheChoice) {
    std::string start = "/home/user/reports";
    char name[MAX_PATH] = "untouched";
    BROWSEINFOA bi{};
    bi.lpszTitle = "Output folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = &SetStartFolder;
    // Passes a bare pointer into start, so that string must stay alive and unchanged through both
    // browse calls.
    bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
    bi.pszDisplayName = name;
    // The first browse gets a folder, the second a cancel; both use the same BROWSEINFOA.
    host.AnswerDialog(forms::DialogAnswer::File("/home/user/out")).AnswerDialog(forms::DialogAnswer::Cancel());
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(pidl, path));
    EXPECT_STREQ(path, "/home/user/out");
    EXPECT_STREQ(name, "out");
    // The caller owns the returned item list and must free it, after the path has been read from
    // it.
    ILFree(pidl);
    ASSERT_EQ(host.Dialogs().size(), 1u);
    EXPECT_EQ(host.Dialogs()[0].Kind, forms::DialogKind::Folder);
    // Shows that the callback ran and that its selection message reached the dialog.
    EXPECT_EQ(host.Dialogs()[0].InitDir, start);
    EXPECT_EQ(host.Dialogs()[0].Title, "Output folder");
    // Restored because the first browse wrote "out" here; otherwise the check after the cancel
    // would prove nothing.
    strcpy(name, "untouched");
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
    EXPECT_STREQ(name, "untouched"); // a cancel leaves the name alone
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

} // namespace
