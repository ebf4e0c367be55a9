// Tests of the error dialog: its text from the error kinds, freeing the error, the layout that
// makes room for the text, copy, help, and the trace of shown and suppressed errors.
#include "kverror/CErrorDialog.h"

#include "kverror/CSQLError.h"
#include "kverror/tests/kverror_test_util.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/kvccsmgr/profile.h"
#include "support/kvtrace/CTraceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using kverror_test::Utf8;

// Drives the error dialog through a scripted host in place of a user and checks the shown text,
// the control positions, the clipboard, the help requests and the trace file. The fixture
// registers a dialog template and two context strings in a product module and gives the trace a
// file of its own. A test that shows a dialog first arms a handler with CloseAndRecord or
// WhenShownModally; the handler runs while the dialog is open, notes what it sees and closes it.
const CRect kText(50, 10, 290, 36);  // two lines of the dialog font
const CRect kOk(40, 50, 110, 70), kCopy(120, 50, 190, 70), kHelp(200, 50, 270, 70);

class ErrorDialog : public kverror_test::ProductStrings {
protected:
    // The base fixture goes first, as m_product and machine_ are used right after it. The trace
    // manager is reset last, when the profile already names the trace file and sets
    // MessagesTraceLevel to 1; at level 0 the dialog writes no record.
    void SetUp() override {
        ProductStrings::SetUp();
        vyk::mfc::DialogTemplate t;
        t.size = CSize{300, 100};
        t.items = {{CErrorDialog::IDC_ICON, vyk::mfc::ControlKind::Icon, "", CRect(10, 10, 42, 42), 0},
                   {CErrorDialog::IDC_TEXT, vyk::mfc::ControlKind::Static, "", kText, 0},
                   {IDOK, vyk::mfc::ControlKind::DefPushButton, "OK", kOk, 0},
                   {CErrorDialog::IDC_COPY, vyk::mfc::ControlKind::PushButton, "Copy", kCopy, 0},
                   {CErrorDialog::IDC_HELPBUTTON, vyk::mfc::ControlKind::PushButton, "Help", kHelp, 0}};
        vyk::mfc::RegisterDialogTemplate(m_product, CErrorDialog::IDD, t);
        vyk::mfc::SetModuleString(m_product, 900, std::string("Running the report."));
        vyk::mfc::SetModuleString(m_product, 901, std::string("Query SALES."));
        m_traceFile = machine_.Path() / "trace.log";
        KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_traceFile.c_str(), 0);
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 1, 0);
        GetTraceManager()->Reset();
    }
    // The trace manager is reset and the template unregistered while the base fixture still has
    // its product module in place.
    void TearDown() override {
        GetTraceManager()->Reset();
        vyk::mfc::UnregisterDialogTemplate(m_product, CErrorDialog::IDD);
        ProductStrings::TearDown();
    }
    std::string Trace() const {
        std::ifstream in(m_traceFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Records what the shown dialog holds, then acts on it and closes it.
    struct Seen {
        // Holds copies, since the dialog is already closed when the test compares them.
        std::string text;
        CRect textRect, ok, copy, help;
        CSize size;
    };
    // Has to be called before the dialog is shown. The handler keeps a reference to seen, which
    // must therefore outlive the dialog, but its own copy of act. The state is recorded before act
    // runs, so what act changes does not show in seen.
    void CloseAndRecord(Seen& seen, std::function<void(CErrorDialog&)> act = {}) {
        host_.WhenShownModally("CErrorDialog", [&seen, act](forms::Form& form) {
            auto* d = dynamic_cast<CErrorDialog*>(CDialog::FromForm(form));
            ASSERT_NE(d, nullptr);
            seen.text = d->GetDlgItemText(CErrorDialog::IDC_TEXT).GetString();
            seen.textRect = d->GetDlgItem(CErrorDialog::IDC_TEXT)->GetWindowRect();
            seen.ok = d->GetDlgItem(IDOK)->GetWindowRect();
            seen.copy = d->GetDlgItem(CErrorDialog::IDC_COPY)->GetWindowRect();
            seen.help = d->GetDlgItem(CErrorDialog::IDC_HELPBUTTON)->GetWindowRect();
            seen.size = d->GetWindowSize();
            if (act) act(*d);
            d->EndDialog(IDOK);
        });
    }
    // Declared before runtime_, which is given a reference to it: members are destroyed in reverse
    // order, so the host outlives the runtime.
    forms::ScriptedHost host_;
    forms::ScopedRuntime runtime_{host_};
    std::filesystem::path m_traceFile;
};

// The two context lines and the error text are joined with an empty line between them. The dialog
// text has CR LF line ends, while the trace record is expected with LF alone, framed by rules of
// 78 hyphens.
TEST_F(ErrorDialog, ShowErrorJoinsTheContextLinesAndTheErrorAndFreesIt) {
    Seen seen;
    CloseAndRecord(seen);
    CError* error = CError::NewTCPError(10061);
    CErrorDialog::ShowError(error, 900, m_product, 901, m_product);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(seen.text, "Running the report.\r\n\r\nQuery SALES.\r\n\r\nNetwork error WSAECONNREFUSED.");
    ASSERT_EQ(host_.ModalForms().size(), 1u);
    const std::string rule(78, '-');
    const std::string record = Trace();
    EXPECT_NE(record.find("Error dialog box:\n" + rule + "\nRunning the report.\n\nQuery SALES.\n\nNetwork error WSAECONNREFUSED.\n" + rule +
                          "\nHelp ID: "),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\nSuppressed: false\n"), std::string::npos);
    EXPECT_EQ(record.find("Message box:"), std::string::npos) << "an error dialog, not a message box";
    EXPECT_EQ(record.find("Result:"), std::string::npos);

    // Without lines or text the dialog says so.
    Seen empty;
    CloseAndRecord(empty);
    CError* blank = CError::NewApplicationError(u"", nullptr);
    CErrorDialog::ShowError(blank);
    EXPECT_EQ(empty.text, "No description.");
}

TEST_F(ErrorDialog, TheLayoutMakesRoomForTheTextAndLinesUpTheButtons) {
    // Many lines: everything below the text moves down by the extra height.
    Seen tall;
    CloseAndRecord(tall);
    CErrorDialog dialog;
    dialog.SetError(CStringW(u"one\r\ntwo\r\nthree\r\nfour\r\nfive"), 0);
    dialog.DoModal();
    const LONG needed = CErrorDialog::MeasureTextHeight(CStringW(u"one\r\ntwo\r\nthree\r\nfour\r\nfive"), kText.Width());
    // Five lines of 13 pixels need 65, so the shift is 10 + 65 - 36 = 39: OK moves from top 50 to
    // 89 and the height grows from 100 to 139.
    const LONG shift = kText.top + needed - kText.bottom;
    ASSERT_GT(shift, 0);
    EXPECT_EQ(tall.ok, CRect(kOk.left, kOk.top + shift, kOk.right, kOk.bottom + shift));
    // Copy and Help are checked against the top and bottom of OK, because the buttons are to stay
    // in one row.
    EXPECT_EQ(tall.copy, CRect(kCopy.left, kOk.top + shift, kCopy.right, kOk.bottom + shift));
    EXPECT_EQ(tall.help, CRect(kHelp.left, kOk.top + shift, kHelp.right, kOk.bottom + shift));
    EXPECT_EQ(tall.size.cy, 100 + shift);

    // One short line: the dialog shrinks.
    Seen small;
    CloseAndRecord(small);
    CErrorDialog shortOne;
    shortOne.SetError(CStringW(u"Short."), 0);
    shortOne.DoModal();
    // For one line of 13 pixels the same sum is 10 + 13 - 36 = -13, so the buttons and the lower
    // edge move up.
    EXPECT_LT(small.ok.top, kOk.top);
    EXPECT_LT(small.size.cy, 100);
    // A long line wraps at the placeholder's width.
    const CStringW words(u"word word word word word word word word word word word word word word word word word word");
    // At 6 pixels a character, 240 pixels hold 40 characters, fewer than the text has, so it needs
    // more than one line.
    EXPECT_GT(CErrorDialog::MeasureTextHeight(words, kText.Width()), CErrorDialog::MeasureTextHeight(CStringW(u"word"), kText.Width()));
}

// Runs through the choice of text: a complete message wins even when SQLERRMC is set, SQLSTATE
// 51002 names the first token as the resource, 08004 has a text of its own, and 42704 without a
// complete message falls to the general text. Each row uses SQLCODE -1, so 40137 is the help id
// for a negative code, while 51002 and 08004 bring their own.
TEST_F(ErrorDialog, SqlErrorsChooseTheirText) {
    struct { const char16_t* state; const char16_t* complete; const char16_t* errmc; std::string text; UINT help; } cases[] = {
        {u"42704", u"From the server", u"T", "From the server", 40137},
        {u"51002", nullptr, u"PKG1\u00FFX", "Resource PKG1 unavailable.", 40124},
        {u"51002", nullptr, nullptr, "Resource <none> unavailable.", 40124},
        {u"08004", nullptr, nullptr, "Connection lost.", 40123},
        {u"42704", nullptr, u"T", "SQL error -1 (42704):T", 40137},
    };
    for (auto& c : cases) {
        CSQLError sql(-1, c.state);
        if (c.complete != nullptr) sql.SetCompleteMessage(c.complete);
        if (c.errmc != nullptr) sql.SetSQLErrMsg(c.errmc);
        CErrorDialog dialog;
        // This call does not free the error, so the object may live on the stack; ShowError, which
        // frees it, could not be used here.
        dialog.SetError(&sql);
        EXPECT_EQ(Utf8(dialog.GetErrorText()), c.text);
        EXPECT_EQ(dialog.GetHelpIdOfError(), c.help);
    }
}

TEST_F(ErrorDialog, UserCancelIsTracedButNotShown) {
    bool shown = false;
    host_.WhenShownModally("CErrorDialog", [&shown](forms::Form& form) {
        shown = true;
        CDialog::FromForm(form)->EndDialog(IDOK);
    });
    // String 900 is the error's own text here and 901 the context line, so the trace must give the
    // text of 901 first.
    CError* cancel = CError::NewUserCancelError(900, m_product);
    CErrorDialog::ShowError(cancel, 901, m_product);
    EXPECT_EQ(cancel, nullptr);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(host_.ModalForms().empty());
    EXPECT_TRUE(host_.MessageBoxes().empty());
    EXPECT_TRUE(host_.Dialogs().empty());
    // The record says what was cancelled, and that nobody was shown it.
    const std::string trace = Trace();
    const std::size_t record = trace.find("Error dialog box:\n");
    ASSERT_NE(record, std::string::npos) << trace;
    const std::size_t context = trace.find("Query SALES.\n\n", record);
    const std::size_t text = trace.find("Running the report.", record);
    const std::size_t suppressed = trace.find("Suppressed: true\n", record);
    EXPECT_NE(context, std::string::npos);
    EXPECT_NE(text, std::string::npos);
    ASSERT_NE(suppressed, std::string::npos) << trace;
    EXPECT_LT(context, text);
    EXPECT_LT(text, suppressed);
    EXPECT_EQ(trace.find("Suppressed: false"), std::string::npos);

    // The same text from an error the user did not cancel is shown, and traced as shown.
    CError* failure = CError::NewApplicationError(u"Running the report.", nullptr);
    // The handler armed at the top is still waiting, because the cancelled error opened no dialog.
    // The text is the same as before, so it is the kind of error that decides whether the dialog
    // appears.
    CErrorDialog::ShowError(failure, 901, m_product);
    EXPECT_TRUE(shown);
    EXPECT_NE(Trace().find("Suppressed: false\n"), std::string::npos);
}

TEST_F(ErrorDialog, CopyPutsTheWholeTextOnTheClipboardAndHelpOpensTheErrorsTopic) {
    Seen seen;
    CloseAndRecord(seen, [](CErrorDialog& d) {
        d.GetDlgItem(CErrorDialog::IDC_COPY)->GetControl()->UserClick();
        d.GetDlgItem(CErrorDialog::IDC_HELPBUTTON)->GetControl()->UserClick();
        HELPINFO info;
        EXPECT_TRUE(d.OnHelpInfo(&info));
    });
    CError* error = CError::NewCPICError(999);
    CErrorDialog::ShowError(error, 900, m_product);
    EXPECT_EQ(Clipboard.GetText(), "Running the report.\r\n\r\nCPI-C failed: CM_OPERATION_CANCELLED");
    ASSERT_EQ(host_.HelpRequests().size(), 2u);
    // The Help button and F1 both ask for 0x30000 + 40128, that is 196608 + 40128 = 236736.
    EXPECT_EQ(host_.HelpRequests()[0].second, static_cast<int>(CErrorDialog::kHelpBase + 40128));
    EXPECT_EQ(host_.HelpRequests()[1].second, static_cast<int>(CErrorDialog::kHelpBase + 40128));

    // Without a help id the help contents open.
    Seen none;
    CloseAndRecord(none, [](CErrorDialog& d) { d.GetDlgItem(CErrorDialog::IDC_HELPBUTTON)->GetControl()->UserClick(); });
    CError* plain = CError::NewApplicationError(u"Plain", nullptr);
    CErrorDialog::ShowError(plain);
    ASSERT_EQ(host_.HelpRequests().size(), 3u);
    // A help id of 0 is expected to ask for topic 0, without kHelpBase added.
    EXPECT_EQ(host_.HelpRequests()[2].second, 0);
}

TEST_F(ErrorDialog, CtrlCOnAnyButtonCopiesTheWholeText) {
    const std::string expected = "Running the report.\r\n\r\nQuery SALES.\r\n\r\nCPI-C failed: CM_OPERATION_CANCELLED";
    for (int id : {static_cast<int>(IDOK), static_cast<int>(CErrorDialog::IDC_COPY), static_cast<int>(CErrorDialog::IDC_HELPBUTTON)}) {
        std::string afterPlainC, afterCtrlV, afterCtrlC;
        Seen seen;
        CloseAndRecord(seen, [&, id](CErrorDialog& d) {
            forms::Control* button = d.GetDlgItem(id)->GetControl();
            ASSERT_NE(button, nullptr);
            // Plain C and Ctrl+V are tried before Ctrl+C: if either of them copied, the marker
            // text would already be gone from the clipboard when it is read.
            button->UserKey('C');
            afterPlainC = Clipboard.GetText();
            button->UserKey('V', vbCtrlMask);
            afterCtrlV = Clipboard.GetText();
            button->UserKey('C', vbCtrlMask);
            afterCtrlC = Clipboard.GetText();
        });
        // Set before ShowError because the handler runs inside that call, and renewed in each
        // round so that the text copied from the previous button cannot pass for this one's.
        Clipboard.SetText("before");
        CError* error = CError::NewCPICError(999);
        CErrorDialog::ShowError(error, 900, m_product, 901, m_product);
        EXPECT_EQ(afterPlainC, "before") << id;
        EXPECT_EQ(afterCtrlV, "before") << id;
        EXPECT_EQ(afterCtrlC, expected) << id;
        // Ctrl+C is no click: the dialog stayed up until the test closed it, help never opened.
        EXPECT_TRUE(host_.HelpRequests().empty()) << id;
    }
}

TEST_F(ErrorDialog, HelpRequestsWhileAnotherWindowIsActiveAreNotAnswered) {
    // The starting values are the opposite of what is expected, so the test fails if the handler
    // never runs.
    BOOL whileOtherActive = TRUE, whenBack = FALSE;
    std::size_t helpWhileOther = 99;
    Seen seen;
    CloseAndRecord(seen, [&](CErrorDialog& d) {
        forms::Form other("OtherWindow");
        other.Show();
        HELPINFO info;
        whileOtherActive = d.OnHelpInfo(&info);
        helpWhileOther = host_.HelpRequests().size();
        other.Unload();
        d.GetForm()->UserActivate();
        whenBack = d.OnHelpInfo(&info);
    });
    CError* error = CError::NewCPICError(999);
    CErrorDialog::ShowError(error);
    EXPECT_FALSE(whileOtherActive);
    EXPECT_EQ(helpWhileOther, 0u);
    EXPECT_TRUE(whenBack);
    ASSERT_EQ(host_.HelpRequests().size(), 1u);
    EXPECT_EQ(host_.HelpRequests()[0].second, static_cast<int>(CErrorDialog::kHelpBase + 40128));
}

TEST_F(ErrorDialog, RightToLeftResourcesDrawTheTextFromTheRight) {
    DWORD ltrStyle = 0, rtlStyle = 0;
    // Makes a handler that writes through a reference, so ltrStyle and rtlStyle have to outlive
    // the dialogs.
    auto grab = [](DWORD& out) {
        return [&out](forms::Form& form) {
            CDialog* d = CDialog::FromForm(form);
            out = d->GetDlgItem(CErrorDialog::IDC_TEXT)->GetExStyle();
            d->EndDialog(IDOK);
        };
    };
    host_.WhenShownModally("CErrorDialog", grab(ltrStyle));
    CError* first = CError::NewApplicationError(u"\u05E9\u05DC\u05D5\u05DD", nullptr);
    CErrorDialog::ShowError(first);
    // Only the module's setting changes between the two dialogs. Both show the same Hebrew text,
    // so the direction has to follow the resources and not the characters.
    vyk::mfc::SetModuleRightToLeft(m_product, true);
    host_.WhenShownModally("CErrorDialog", grab(rtlStyle));
    CError* second = CError::NewApplicationError(u"\u05E9\u05DC\u05D5\u05DD", nullptr);
    CErrorDialog::ShowError(second);
    EXPECT_EQ(ltrStyle & (WS_EX_RIGHT | WS_EX_RTLREADING), 0u);
    EXPECT_EQ(rtlStyle & (WS_EX_RIGHT | WS_EX_RTLREADING), WS_EX_RIGHT | WS_EX_RTLREADING);
}

TEST_F(ErrorDialog, ShowOfTheSharedOutOfMemoryErrorLeavesItAlive) {
    Seen seen;
    CloseAndRecord(seen);
    CError* oom = CError::GetOutOfMemoryError();
    oom->Show();
    EXPECT_EQ(seen.text, "Out of memory in ? line 0.");
    // Asks the shared object again after the dialog has closed; its help id can still be read
    // because this error is not freed.
    EXPECT_EQ(CError::GetOutOfMemoryError()->GetHelpID(), 40136u);
}

} // namespace
