// The program-wide objects (App, Screen, Clipboard, Printer) and how the loop meets the rest of
// the platform: the automation layer's pump hook and window messages posted to a form.
#include <string>

#include "platform/com/pump.h"
#include "platform/forms/App.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Screen.h"
#include "platform/forms/tests/forms_fixture.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

namespace {

// Adds nothing to the fixture but a suite name of its own. GoogleTest builds a new fixture object
// for each test, so the host and the runtime start over every time.
class RuntimeTest : public formstest::FormsTest {};

TEST_F(RuntimeTest, AppDescribesTheProgramFile) {
    forms::SetProgramFile("/opt/vyk/bin/VykBv.exe");
    EXPECT_EQ(App.Path(), "/opt/vyk/bin");
    EXPECT_EQ(App.EXEName(), "VykBv");
    // No title has been set yet, so the file's base name, without folder and extension, stands in
    // for it.
    EXPECT_EQ(App.Title(), "VykBv"); // until the program sets its own
    App.SetTitle("Brevona");
    App.SetHelpFile("/opt/vyk/bin/Vyk_Bv.hlp");
    EXPECT_EQ(App.Title(), "Brevona");
    EXPECT_EQ(App.HelpFile(), "/opt/vyk/bin/Vyk_Bv.hlp");
}

TEST_F(RuntimeTest, ScreenSizeIsInTwipsAndAgreesWithTheSystemMetrics) {
    forms::SetScreenSize(800, 600);
    // At 15 twips to a pixel, 800 by 600 pixels is 12000 by 9000 twips.
    EXPECT_EQ(Screen.Width(), 800 * 15);
    EXPECT_EQ(Screen.Height(), 600 * 15);
    EXPECT_EQ(Screen.TwipsPerPixelX(), 15);
    EXPECT_EQ(GetSystemMetrics(0), 800); // SM_CXSCREEN
    Screen.SetMousePointer(vbHourglass);
    Screen.SetMousePointer(vbHourglass);
    Screen.SetMousePointer(vbDefault);
    // The pointer is a plain value, so one vbDefault undoes two vbHourglass settings.
    EXPECT_EQ(Screen.MousePointer(), vbDefault); // not counted
}

TEST_F(RuntimeTest, ClipboardKeepsTextByFormat) {
    Clipboard.SetText("FAV*1234");
    EXPECT_TRUE(Clipboard.GetFormat(vbCFText));
    EXPECT_FALSE(Clipboard.GetFormat(vbCFBitmap));
    EXPECT_EQ(Clipboard.GetText(), "FAV*1234");
    Clipboard.Clear();
    EXPECT_EQ(Clipboard.GetText(), "");
}

TEST_F(RuntimeTest, PrintedPagesAreRecordedPerDocument) {
    forms::SetPrinters({{"Laser", "winspool", "LPT1:"}}, 0);
    Printer.Print("line 1");
    // NewPage ends the first page and EndDoc the second, so one document with two pages is
    // expected. Each Print adds its own line end.
    Printer.NewPage();
    Printer.Print("line 2");
    Printer.EndDoc();
    auto docs = forms::PrintedDocuments();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].DeviceName, "Laser");
    EXPECT_EQ(docs[0].Pages, (std::vector<std::string>{"line 1\n", "line 2\n"}));
    // The list holds one printer, at index 0, so index 3 raises error 9, subscript out of range.
    EXPECT_EQ(formstest::ErrorNumberOf([] { forms::SetCurrentPrinter(3); }), 9);
}

// A document goes under the title it was given, the next one under the program's title again.
TEST_F(RuntimeTest, PrintJobTitleHoldsForOneDocument) {
    forms::SetPrinters({{"Laser", "winspool", "LPT1:"}}, 0);
    App.SetTitle("Reports");
    Printer.SetJobTitle("Sales by category");
    EXPECT_EQ(Printer.JobTitle(), "Sales by category");
    Printer.Print("first");
    Printer.EndDoc();
    EXPECT_EQ(Printer.JobTitle(), "Reports");
    Printer.Print("second");
    Printer.EndDoc();
    Printer.SetJobTitle("Cancelled");
    Printer.Print("third");
    // KillDoc discards both the page and the title set for it. Only "first", "second" and "fourth"
    // are recorded, and "fourth" is back under the program's title.
    Printer.KillDoc();
    Printer.Print("fourth");
    Printer.EndDoc();
    const auto docs = forms::PrintedDocuments();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].Title, "Sales by category");
    EXPECT_EQ(docs[1].Title, "Reports");
    EXPECT_EQ(docs[2].Title, "Reports");
}

TEST_F(RuntimeTest, TheAutomationLayersPumpRunsTheLoop) {
    bool ran = false;
    // Post only queues the function, so ran stays false until something pumps the loop.
    forms::MessageLoop::Get().Post([&] { ran = true; });
    vyk::com::PumpPendingWork(); // what a long automation call does while it waits
    EXPECT_TRUE(ran);
}

// Counts the close requests that arrive as if from the window's own close command. It leaves the
// first argument, the cancel flag, as it was, so the unload goes ahead.
class ClosingForm : public forms::Form {
public:
    ClosingForm() : Form("frmJobs") {}
    int queries = 0;

protected:
    void Form_QueryUnload(int&, int UnloadMode) override {
        if (UnloadMode == vbFormControlMenu) ++queries;
    }
};

TEST_F(RuntimeTest, ACloseMessagePostedToAFormClosesItOnTheNextPass) {
    ClosingForm f;
    f.Show();
    // The handle is kept from before the close, because the last check needs it once the form has
    // gone.
    HWND h = f.hWnd();
    ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
    // Posting does not close anything by itself. The form stays loaded until DoEvents takes the
    // message from the queue.
    EXPECT_TRUE(f.Loaded());
    DoEvents();
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(f.queries, 1);
    EXPECT_FALSE(IsWindow(h));
}

} // namespace
