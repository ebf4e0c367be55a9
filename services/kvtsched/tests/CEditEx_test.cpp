// The masked edit and its spinner, on a small dialog of the component's resources.
#include "services/kvtsched/CEditEx.h"

#include <functional>
#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageBeep.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"
#include "services/kvtsched/CAScheduler.h"

namespace vyk::kvtsched {
namespace {

// Checks how a masked edit reads, validates and steps its text, and how its spinner turns mouse
// presses into steps. SetUp registers a small dialog template; WithEdit shows that dialog modally,
// hands its subclassed edit to the test's callback and then closes it. The callbacks set texts
// through the dialog and read values through the edit, so both work on one control. Order matters
// within a callback, because the type and limits set last decide how the next text is read. The
// last test needs no dialog: a plain window receives the spinner's messages.
constexpr UINT kTestTemplate = 9001;
constexpr int kEdit = 100;

class CEditTestDialog : public CDialog {
    DECLARE_DYNAMIC(CEditTestDialog)

public:
    CEditTestDialog() : CDialog(kTestTemplate) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Subclassing needs the control to exist, so it happens here and not in the constructor.
        edit.SubclassDlgItem(kEdit, this);
        return TRUE;
    }
    CEditEx edit;
};
IMPLEMENT_DYNAMIC(CEditTestDialog, CDialog)

class MaskedEditTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        vyk::mfc::DialogTemplate t;
        // The spinner test relies on this rectangle: the edit spans x 10 to 110 and y 10 to 30.
        t.items = {vyk::mfc::DialogItem{kEdit, vyk::mfc::ControlKind::Edit, "", CRect(10, 10, 110, 30), 0},
                   vyk::mfc::DialogItem{IDCANCEL, vyk::mfc::ControlKind::PushButton, "Close", CRect(10, 50, 90, 74), 0}};
        vyk::mfc::RegisterDialogTemplate(KvtResources(), kTestTemplate, t);
    }
    // Runs act on the dialog's masked edit while the dialog is up.
    void WithEdit(const std::function<void(CEditTestDialog&, CEditEx&)>& act) {
        // Without this flag a dialog that never came up would let the test pass with none of the
        // callback's checks run.
        bool ran = false;
        host.WhenShownModally("CEditTestDialog", [&](forms::Form& form) {
            auto* d = static_cast<CEditTestDialog*>(CDialog::FromForm(form));
            act(*d, d->edit);
            ran = true;
            // Closing ends the modal call below. A failed ASSERT in act returns only from act, so
            // this click still happens.
            d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
        });
        CEditTestDialog dialog;
        ShowComponentDialog(dialog);
        EXPECT_TRUE(ran);
    }
    static forms::TextBox& Box(CEditEx& e) { return *static_cast<forms::TextBox*>(e.GetControl()); }
    // The runtime is built on the host, so the host is declared first and destroyed last.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

TEST_F(MaskedEditTest, TimeTextsAndTheirValues) {
    struct Case {
        const char* text;
        long hhmm; // -1: no time
        bool inRange;
    };
    // The value is hours * 100 + minutes, so "11:4" gives 11 * 100 + 4 = 1104. Without a separator
    // the last two digits are the minutes, and "11" alone is no time. Outer blanks are dropped,
    // inner ones are not. "24:00" has a value, 2400, but fails the range that ends at 2359.
    const Case cases[] = {{"9:30", 930, true},  {"930", 930, true},     {"11:4", 1104, true},  {"1145", 1145, true},
                          {"11:45", 1145, true}, {" 9:30  ", 930, true}, {"24:00", 2400, false}, {"0:00", 0, true},
                          {"24:01", -1, false}, {"25:00", -1, false},  {"11:60", -1, false},  {"9: 30", -1, false},
                          {"114:5", -1, false}, {"1:2:3", -1, false},  {"11", -1, false},     {"", -1, false},
                          {"9:3a", -1, false}};
    WithEdit([&](CEditTestDialog& d, CEditEx& e) {
        e.SetType(CEditEx::Time);
        e.SetRange(0, 2359);
        for (const Case& c : cases) {
            d.SetDlgItemText(kEdit, c.text);
            EXPECT_EQ(e.GetInteger().value_or(-1), c.hhmm) << c.text;
            EXPECT_EQ(e.IsValid(), c.inRange) << c.text;
        }
    });
}

TEST_F(MaskedEditTest, NumbersFreeTextAndRanges) {
    WithEdit([&](CEditTestDialog& d, CEditEx& e) {
        e.SetType(CEditEx::Integer);
        e.SetRange(0, 100);
        // Here -99 marks a text without a value, since -5 is a real result.
        const std::pair<const char*, long> integers[] = {{"42", 42}, {" 7  ", 7}, {"-5", -5}, {"12a", -99}, {"", -99}, {"4 2", -99}};
        for (const auto& [text, value] : integers) {
            d.SetDlgItemText(kEdit, text);
            EXPECT_EQ(e.GetInteger().value_or(-99), value) << text;
        }
        // Having a value and being valid are separate: -5 was read as a number above, yet it fails
        // the range 0 to 100.
        d.SetDlgItemText(kEdit, "-5");
        EXPECT_FALSE(e.IsValid()) << "below the range";
        d.SetDlgItemText(kEdit, "100");
        EXPECT_TRUE(e.IsValid());
        e.SetRange(0, 10, TRUE);
        d.SetDlgItemText(kEdit, "-1");
        EXPECT_FALSE(e.GetUnsigned().has_value());

        e.SetType(CEditEx::Decimal);
        // With two places the tie 2.125 goes away from zero on both sides. With none the value
        // goes down to the next whole number, so -2.9 becomes -3, not -2. Places of -1 leave the
        // value as typed.
        const std::tuple<int, const char*, double> decimals[] = {
            {2, "2.125", 2.13}, {2, "-2.125", -2.13}, {0, "2.9", 2.0}, {0, "-2.9", -3.0}, {-1, "2.125", 2.125}};
        for (const auto& [places, text, value] : decimals) {
            e.SetDecimals(places);
            d.SetDlgItemText(kEdit, text);
            ASSERT_TRUE(e.GetDecimal().has_value()) << text;
            EXPECT_DOUBLE_EQ(*e.GetDecimal(), value) << text << " with " << places;
        }

        e.SetAllowedChars("abc");
        d.SetDlgItemText(kEdit, "cab");
        EXPECT_TRUE(e.IsValid());
        d.SetDlgItemText(kEdit, "cad");
        EXPECT_FALSE(e.IsValid());
        // The excluded set takes the place of the allowed one: "cad" is still in the edit and
        // becomes valid without being typed again.
        e.SetExcludedChars("/");
        EXPECT_TRUE(e.IsValid());
        d.SetDlgItemText(kEdit, "a/b");
        EXPECT_FALSE(e.IsValid());
        EXPECT_FALSE(e.GetInteger().has_value()) << "free text has no value";
    });
}

TEST_F(MaskedEditTest, TypingOnlyTakesTheTypesCharactersAndTheProfilesSeparator) {
    ASSERT_TRUE(WritePrivateProfileStringA("Intl", "sTime", ".", "WIN.INI"));
    WithEdit([&](CEditTestDialog&, CEditEx& e) {
        e.SetType(CEditEx::Time);
        // The count runs on across tests, so only its growth is compared.
        const long beeps = forms::BeepCount();
        Box(e).UserType("9x:.30");
        EXPECT_EQ(Box(e).Text(), "9.30");
        EXPECT_EQ(forms::BeepCount(), beeps + 2) << "the letter and the colon are refused";
        EXPECT_EQ(e.GetInteger().value_or(-1), 930);
    });
}

TEST_F(MaskedEditTest, OwnSpinnerStepsTheTextByType) {
    WithEdit([&](CEditTestDialog& d, CEditEx& e) {
        ASSERT_TRUE(e.CreateOwnSpinner());
        CSpinner* s = e.GetSpinner();
        ASSERT_NE(s, nullptr);
        RECT client{};
        s->GetClientRect(&client);
        POINT origin{0, 0};
        s->ClientToScreen(&origin);
        // The template's right edge is 110, so 18 pixels of spinner start at 92; the edit itself
        // is narrowed to end at 91.
        EXPECT_EQ(CRect(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom), CRect(92, 10, 110, 30))
            << "the edit's rightmost 18 pixels";
        EXPECT_EQ(e.GetWindowRect().right, 91);

        // Step acts on the buddy before it returns here, so the new text can be read back at once.
        auto step = [&](const char* text, UINT code) {
            d.SetDlgItemText(kEdit, text);
            s->Step(code);
            return std::string(d.GetDlgItemText(kEdit).GetString());
        };
        e.SetType(CEditEx::Integer);
        e.SetRange(0, 10);
        EXPECT_EQ(step("5", kSpinUp), "6");
        EXPECT_EQ(Box(e).SelLength(), 1) << "the whole text selected";
        EXPECT_EQ(step("10", kSpinUp), "10");
        e.SetRange(-5, 5);
        // A text that is no number steps to the minimum in either direction, not to one beside it.
        EXPECT_EQ(step("abc", kSpinUp), "-5");
        EXPECT_EQ(step("", kSpinDown), "-5");

        e.SetType(CEditEx::Decimal);
        e.SetDecimals(2);
        // The step is one unit of the last place, 0.01 for two places. With -1 places it is a
        // whole 1, and the result is written with six decimals.
        EXPECT_EQ(step("1.5", kSpinUp), "1.51");
        e.SetDecimals(-1);
        EXPECT_EQ(step("1.5", kSpinUp), "2.500000");

        e.SetType(CEditEx::Time);
        // Limits are brought to real times: -5 becomes 0 and 2475 becomes 2400. Further down, 1275
        // has 75 minutes and is cut to 1259.
        e.SetRange(-5, 2475);
        EXPECT_EQ(s->GetMinimum(), 0);
        EXPECT_EQ(s->GetMaximum(), 2400);
        // Stepping counts in minutes, so 9:59 goes on to 10:00 and not to 960. At a limit the time
        // stays but is rewritten with two-digit hours, as "0:00" becoming "00:00" shows.
        EXPECT_EQ(step("9:59", kSpinUp), "10:00");
        EXPECT_EQ(step("2359", kSpinUp), "24:00");
        EXPECT_EQ(step("0:00", kSpinDown), "00:00");
        e.SetRange(0, 1275);
        EXPECT_EQ(s->GetMaximum(), 1259);
    });
}

TEST_F(MaskedEditTest, HoldingAHalfRepeatsWhileTheMouseIsOverIt) {
    forms::MessageLoop::Get().UseManualClock(0);
    int delay = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
    WithEdit([&](CEditTestDialog& d, CEditEx& e) {
        ASSERT_TRUE(e.CreateOwnSpinner());
        CSpinner* s = e.GetSpinner();
        e.SetType(CEditEx::Integer);
        e.SetRange(0, 100);
        d.SetDlgItemText(kEdit, "5");
        POINT upper{5, 3};
        s->ClientToScreen(&upper);
        // The repeats go by the cursor's position, not by the point in the button message, so the
        // cursor has to be put over the half as well.
        SetCursorPos(upper.x, upper.y);
        s->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "6") << "one step at once";
        // The keyboard delay setting counts in quarter seconds from 250 ms: a setting of 1 gives
        // 500 ms, so this stops at 499 and the next millisecond brings the repeat.
        forms::MessageLoop::Get().Advance(250 * (delay + 1) - 1);
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "6");
        forms::MessageLoop::Get().Advance(1);
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "7") << "the first repeat after the keyboard delay";
        // Off the held half the steps stop; back over it they go on.
        POINT lower{5, 17};
        s->ClientToScreen(&lower);
        SetCursorPos(lower.x, lower.y);
        forms::MessageLoop::Get().Advance(100);
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "7");
        SetCursorPos(upper.x, upper.y);
        // Integer division makes this 15 ms, enough for one more step.
        forms::MessageLoop::Get().Advance(500 / 32);
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "8");
        s->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
        forms::MessageLoop::Get().Advance(1000);
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "8");
        // The dividing row is neither half.
        s->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
        EXPECT_STREQ(d.GetDlgItemText(kEdit).GetString(), "8");
    });
    forms::MessageLoop::Get().UseRealClock();
}

TEST(Spinner, PostsItsHalfToABuddyOfTypeZero) {
    struct Buddy : CWnd {
        std::vector<UINT> got;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            // Message and both parameters are added into one number, so a single comparison covers
            // all three.
            if (m == kSpinUp || m == kSpinDown) got.push_back(m + static_cast<UINT>(w) + static_cast<UINT>(l));
            return CWnd::WindowProc(m, w, l);
        }
    } buddy;
    ASSERT_TRUE(RegisterSpinnerClass());
    ASSERT_TRUE(buddy.CreateEx(0, "SpinnerWindowClass", u"", WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 1));
    CSpinner spinner;
    ASSERT_TRUE(spinner.Create(RECT{0, 0, 18, 21}, nullptr));
    spinner.SetType(0);
    spinner.SetBuddy(buddy.GetSafeHwnd(), 3, 4);
    spinner.Step(kSpinUp);
    // The message is posted, not sent, so nothing reaches the buddy until the queue is run. The 3
    // and 4 given to SetBuddy then arrive as the 7 in the sum.
    DoEvents();
    EXPECT_EQ(buddy.got, std::vector<UINT>{kSpinUp + 7});
    buddy.DestroyWindow();
}

} // namespace
} // namespace vyk::kvtsched
