// Tests of the suppressible message box: remembered answers, the box's buttons, icon and layout.
#include "support/kvtrace/MaybeMessageBox.h"

#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"
#include "support/kvtrace/CTraceManager.h"
#include "platform/win32/system.h"

#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the line ends as written, so the searches below can match text across them.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the test saw of the box when it was shown.
struct Seen {
    std::vector<std::pair<int, CRect>> buttons;  // id and place, in creation order
    // Stays 0 if no control has the focus, which the button table uses as an expected value.
    int focusId = 0;
    int defaultId = 0;
    bool hasIcon = false;
    std::string iconText;
    LONG textWidth = 0;
    LONG textHeight = 0;
    CStringA text;
};

class MaybeMessageBoxTest : public vyktest::MachineFolderTest {
protected:
    // The strings and the dialog template are registered under a module that is made the current
    // resource source, so the box finds its labels there. Message tracing is turned on as well, so
    // tests can check what each call recorded.
    void SetUp() override {
        m_module = vyk::mfc::RegisterResourceModule(
            "app", {{32974, u"Abort"}, {32975, u"Cancel"}, {32976, u"Do not show again"}, {32977, u"Ignore"},
                    {32978, u"No"}, {32979, u"OK"}, {32981, u"Retry"}, {32982, u"Yes"}, {40508, u"Clear the files?"}});
        m_previous = AfxGetResourceHandle();
        AfxSetResourceHandle(m_module);
        vyk::mfc::DialogTemplate frame;
        frame.exStyle = WS_EX_CONTEXTHELP;
        vyk::mfc::RegisterDialogTemplate(m_module, IDD_MSGBOX, frame);
        GetTraceManager()->Reset();
        m_file = machine_.Path() / "trace.log";
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 1, 0);
        GetTraceManager()->SetFileName(m_file.c_str());
    }
    void TearDown() override {
        GetTraceManager()->Reset();
        vyk::mfc::UnregisterDialogTemplate(m_module, IDD_MSGBOX);
        // The earlier handle is put back before the module is unregistered, so the current handle
        // does not refer to a module that is gone.
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterResourceModule(m_module);
    }
    // Acts on the next box: records it, optionally ticks the check box, then clicks a button
    // (0: presses Escape instead).
    void Answer(Seen& seen, bool tick, int clickId) {
        host_.WhenShownModally("CMsgBox", [&seen, tick, clickId](forms::Form& form) {
            auto* box = static_cast<CMsgBox*>(CDialog::FromForm(form));
            ASSERT_NE(box, nullptr);
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
                if (CWnd* b = box->GetDlgItem(id)) {
                    seen.buttons.emplace_back(id, b->GetWindowRect());
                    if (b->IsDefaultButton()) seen.defaultId = id;
                }
            }
            // Sorted by left edge, so tests compare the order on the screen, whatever order the
            // ids were looked up in.
            std::sort(seen.buttons.begin(), seen.buttons.end(),
                      [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
            CWnd* focus = CWnd::GetFocus(box);
            seen.focusId = focus != nullptr ? focus->GetDlgCtrlID() : 0;
            CWnd* icon = box->GetDlgItem(IDC_MSGBOX_ICON);
            seen.hasIcon = icon != nullptr;
            if (icon != nullptr) seen.iconText = icon->GetWindowTextA().str();
            seen.text = box->GetDlgItemText(IDC_MSGBOX_TEXT);
            seen.textWidth = box->m_nTextWidth;
            seen.textHeight = box->m_nTextHeight;
            // Everything is read and the check box ticked before the button is clicked, because
            // the click closes the box.
            if (tick) box->GetDlgItem(IDC_MSGBOX_CHECK)->GetControl()->UserClick();
            if (clickId != 0) box->GetDlgItem(clickId)->GetControl()->UserClick();
            else box->GetDlgItem(IDC_MSGBOX_TEXT)->GetControl()->UserKeyDown(vbKeyEscape);
        });
    }
    // The default of -1 stands for no stored answer, so tests compare with 0xFFFFFFFF to show that
    // nothing was remembered.
    DWORD Stored(const char* key) {
        return KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", key, static_cast<DWORD>(-1), 0);
    }

    // Declared before the runtime, which is built on it; members are destroyed in reverse, so the
    // runtime goes first.
    forms::ScriptedHost host_;
    forms::ScopedRuntime runtime_{host_};
    HINSTANCE m_module = nullptr, m_previous = nullptr;
    std::filesystem::path m_file;
};

TEST_F(MaybeMessageBoxTest, FirstCallAsksThenTheRememberedAnswerIsReturnedWithoutABox) {
    Seen seen;
    Answer(seen, true, IDNO);
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "TraceSecurity", "Trace the sign-on?", MB_YESNO, 0, false), IDNO);
    EXPECT_EQ(host_.ModalForms().size(), 1u);
    EXPECT_EQ(seen.text, "Trace the sign-on?");
    EXPECT_EQ(Stored("TraceSecurity"), static_cast<DWORD>(IDNO));

    // No answer is scripted for this call: the stored 7, IDNO, has to come back without a box.
    // Both calls are traced, and only the suppressed flag differs.
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "TraceSecurity", "Trace the sign-on?", MB_YESNO, 0, false), IDNO);
    EXPECT_EQ(host_.ModalForms().size(), 1u);  // no second box
    std::string trace = ReadFile(m_file);
    EXPECT_NE(trace.find("Suppressed: false\nResult: 00000007\n"), std::string::npos);
    EXPECT_NE(trace.find("Suppressed: true\nResult: 00000007\n"), std::string::npos);
    // The traced type is the caller's, without the implied question icon.
    EXPECT_NE(trace.find("Type: 00000004\n"), std::string::npos);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.iconText, std::to_string(MB_ICONQUESTION));
}

TEST_F(MaybeMessageBoxTest, CancelIsNeverRememberedAndEscapeMeansCancel) {
    Seen a, b, c;
    Answer(a, true, IDCANCEL);
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "ClearTraces", "x", MB_OKCANCEL, 0, false), IDCANCEL);
    EXPECT_EQ(Stored("ClearTraces"), 0xFFFFFFFFu);
    Answer(b, true, 0);  // a Yes/No box closed with Escape
    // The Yes/No type has no Cancel button, yet Escape still gives IDCANCEL, and the ticked check
    // box does not cause it to be stored.
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "ClearTraces", "x", MB_YESNO, 0, false), IDCANCEL);
    EXPECT_EQ(Stored("ClearTraces"), 0xFFFFFFFFu);
    Answer(c, false, IDYES);  // not ticked: answered, not remembered
    // The unsigned number selects the overload that loads the text from the string resources. A
    // box still appears, as neither earlier answer was stored.
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "ClearTraces", 40508u, MB_YESNO, 0, false), IDYES);
    EXPECT_EQ(c.text, "Clear the files?");
    EXPECT_EQ(Stored("ClearTraces"), 0xFFFFFFFFu);
    EXPECT_EQ(host_.ModalForms().size(), 3u);
}

TEST_F(MaybeMessageBoxTest, AStoredValueIsReturnedUnchanged) {
    // 42 is none of the button ids the box uses, which shows that a stored value is not checked
    // against the box's type.
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "Odd", 42, 0);
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "Odd", "x", MB_OK, 0, false), 42);
    EXPECT_TRUE(host_.ModalForms().empty());
}

// An OK, OK/Cancel or Yes/No/Cancel box gets an icon without asking for one, while
// Abort/Retry/Ignore and Retry/Cancel show one only if the type names it. A default number beyond
// the last button, as in the second case, leaves the box with neither default nor focus.
TEST_F(MaybeMessageBoxTest, ButtonsFollowTheTypeAndTheDefaultGetsTheFocus) {
    struct Case {
        UINT type;
        std::vector<int> order;
        int focus;  // 0: none
        bool icon;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, true},
        {MB_OK | MB_DEFBUTTON2, {IDOK}, 0, true},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, true},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, false},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, true},
        {MB_RETRYCANCEL | MB_ICONHAND, {IDRETRY, IDCANCEL}, IDRETRY, true},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Seen seen;
        // The check box stays clear, so nothing is stored under the shared key and the next case
        // shows a box again.
        Answer(seen, false, c.order.front());
        EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "K", "m", c.type, 0, false), c.order.front());
        std::vector<int> order;
        for (auto& b : seen.buttons) order.push_back(b.first);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(seen.focusId, c.focus);
        EXPECT_EQ(seen.defaultId, c.focus);
        EXPECT_EQ(seen.hasIcon, c.icon);
    }
}

TEST_F(MaybeMessageBoxTest, RightToLeftBoxReversesTheButtonsAndKeepsTheDefault) {
    vyk::mfc::SetModuleRightToLeft(m_module, true);
    Seen seen;
    Answer(seen, false, IDNO);
    // The default number counts in logical order, not by place: the second button of Yes/No is No,
    // even though it now stands leftmost.
    EXPECT_EQ(MaybeMessageBox(KV_PROFILE_SCOPE_USER, "K", "m", MB_YESNO | MB_DEFBUTTON2, 0, false), IDNO);
    ASSERT_EQ(seen.buttons.size(), 2u);
    EXPECT_EQ(seen.buttons[0].first, IDNO);  // No, Yes from left to right
    EXPECT_EQ(seen.buttons[1].first, IDYES);
    EXPECT_EQ(seen.focusId, IDNO);
}

TEST_F(MaybeMessageBoxTest, TextWidthIsBoundedByTheCheckBoxAndTheWorkArea) {
    // Short text: at least the check-box label (17 characters of 6 pixels) plus 15.
    Seen shortBox;
    Answer(shortBox, false, IDOK);
    MaybeMessageBox(KV_PROFILE_SCOPE_USER, "K", "Hi", MB_OK | MB_ICONASTERISK, 0, false);
    // Two letters need far less room, so the lower bound decides: 102 + 15 = 117 pixels.
    EXPECT_EQ(shortBox.textWidth, 17 * 6 + 15);
    // A long line wraps at three fifths of the work area (here narrower than the screen, a task
    // bar standing at its left) less the icon column.
    vyk::system::SetWorkArea(RECT{200, 0, 1024, 768});
    std::string longText(400, 'w');
    // A space at every tenth place leaves words of nine letters, giving the text points at which
    // it can wrap.
    for (std::size_t i = 9; i < longText.size(); i += 10) longText[i] = ' ';
    Seen longBox;
    Answer(longBox, false, IDOK);
    MaybeMessageBox(KV_PROFILE_SCOPE_USER, "K", longText.c_str(), MB_OK | MB_ICONASTERISK, 0, false);
    // Reset before the checks, so the changed work area does not stay in force for later tests.
    vyk::system::ResetAll();
    const LONG mx = vyk::mfc::DialogUnitsToPixelsX(6);
    // The work area is 1024 - 200 = 824 pixels wide, and three fifths of it in whole numbers is
    // 494. The icon and its margin come off that.
    EXPECT_EQ(longBox.textWidth, (824 * 3) / 5 - (mx + GetSystemMetrics(SM_CXICON)));
    EXPECT_GT(longBox.textHeight, 13 * 2);  // wrapped over several lines
}

TEST_F(MaybeMessageBoxTest, HelpRequestsWhileAnotherWindowIsActiveAreNotAnswered) {
    // Each starts with a value opposite to the expected one, so the test fails if the callback
    // never runs.
    BOOL whileOtherActive = TRUE, whenBack = FALSE;
    std::size_t helpWhileOther = 99;
    host_.WhenShownModally("CMsgBox", [&](forms::Form& form) {
        auto* box = static_cast<CMsgBox*>(CDialog::FromForm(form));
        forms::Form other("OtherWindow");
        other.Show();
        HELPINFO info;
        whileOtherActive = box->OnHelpInfo(&info);
        helpWhileOther = host_.HelpRequests().size();
        other.Unload();
        // The box has to be the active window again before it answers; then the same call returns
        // TRUE and makes the single request counted below.
        box->GetForm()->UserActivate();
        whenBack = box->OnHelpInfo(&info);
        box->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    MaybeMessageBox(KV_PROFILE_SCOPE_USER, "K", "Help?", MB_OK, 77, true);
    EXPECT_FALSE(whileOtherActive);
    EXPECT_EQ(helpWhileOther, 0u);
    EXPECT_TRUE(whenBack);
    ASSERT_EQ(host_.HelpRequests().size(), 1u);
    // The caller's help id is passed on with 0x30000 added: 77 + 196608 = 196685.
    EXPECT_EQ(host_.HelpRequests()[0].second, 77 + 0x30000);
}

} // namespace
