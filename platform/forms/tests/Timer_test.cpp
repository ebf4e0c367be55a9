// Timers on the message loop's manual clock, posted work, DoEvents, SendKeys and program end.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Renderer.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/tests/forms_fixture.h"

namespace {

// The main window's one-shot pattern: work that must not run inside an event sets a flag and
// enables Timer1; the tick disables the timer first and may enable it again for more work.
class OneShotForm : public forms::Form {
public:
    OneShotForm() : Form("frmMain") {
        Timer1.SetEnabled(false);
        Timer1.SetInterval(1);
        Timer1.OnTimer = [this] { Timer1_Timer(); };
        Timer2.SetInterval(5);
        Timer2.SetEnabled(false);
        Timer2.OnTimer = [this] { ++timer2Ticks; };
    }
    forms::Timer Timer1{*this, "Timer1"};
    forms::Timer Timer2{*this, "Timer2"};
    forms::TextBox Text1{*this, "Text1"};
    int pendingAgain = 0;
    std::vector<std::int64_t> ticks;
    int timer2Ticks = 0;

private:
    void Timer1_Timer() {
        Timer1.SetEnabled(false);
        ticks.push_back(forms::MessageLoop::Get().Now());
        if (pendingAgain > 0) {
            --pendingAgain;
            Timer1.SetEnabled(true);
        }
    }
};

class MessageLoopTest : public formstest::FormsTest {
protected:
    forms::MessageLoop& loop = forms::MessageLoop::Get();
};

TEST_F(MessageLoopTest, OneShotTimerFiresOncePerEnabling) {
    OneShotForm f;
    f.Show();
    loop.Advance(50);
    EXPECT_TRUE(f.ticks.empty()); // never enabled
    f.Timer1.SetEnabled(true);
    loop.Advance(50);
    EXPECT_EQ(f.ticks, (std::vector<std::int64_t>{51}));
    f.Timer1.SetEnabled(true);
    f.Timer1.SetEnabled(true); // enabling an enabled timer is one enabling
    loop.Advance(50);
    EXPECT_EQ(f.ticks.size(), 2u);
}

TEST_F(MessageLoopTest, TimerEnabledInsideItsOwnTickFiresOnceMoreAnIntervalLater) {
    OneShotForm f;
    f.Show();
    f.pendingAgain = 2;
    f.Timer1.SetEnabled(true);
    loop.Advance(100);
    EXPECT_EQ(f.ticks, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(f.Timer1.Enabled());
}

TEST_F(MessageLoopTest, PeriodicTimerTicksEveryIntervalAndStopsWithItsForm) {
    OneShotForm f;
    f.Show();
    f.Timer2.SetEnabled(true);
    loop.Advance(50);
    EXPECT_EQ(f.timer2Ticks, 10);
    f.Unload();
    loop.Advance(50);
    EXPECT_EQ(f.timer2Ticks, 10);
    // Loaded again, the timer (still enabled) starts afresh.
    f.Show();
    loop.Advance(10);
    EXPECT_EQ(f.timer2Ticks, 12);
}

TEST_F(MessageLoopTest, ChangingTheIntervalRestartsIt) {
    OneShotForm f;
    f.Show();
    f.Timer2.SetEnabled(true);
    loop.Advance(4);
    f.Timer2.SetInterval(10);
    loop.Advance(9);
    EXPECT_EQ(f.timer2Ticks, 0);
    loop.Advance(1);
    EXPECT_EQ(f.timer2Ticks, 1);
    EXPECT_EQ(formstest::ErrorNumberOf([&] { f.Timer2.SetInterval(70000); }), 380);
}

TEST_F(MessageLoopTest, DoEventsRunsPostedWorkButNotWorkPostedMeanwhile) {
    std::vector<int> ran;
    loop.Post([&] {
        ran.push_back(1);
        loop.Post([&] { ran.push_back(3); });
    });
    loop.Post([&] { ran.push_back(2); });
    DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessageLoopTest, SendKeysArriveOnTheNextDoEventsNotDuringTheCall) {
    OneShotForm f;
    f.Show();
    f.Text1.SetFocus();
    int keyUps = 0;
    f.Text1.OnKeyUp = [&](int& code, int) {
        ++keyUps;
        if (code == vbKeyDown && keyUps < 5) SendKeys("{DOWN}"); // a handler that sends the next key
    };
    SendKeys("ab{DOWN}");
    EXPECT_EQ(f.Text1.Text(), "");
    DoEvents();
    EXPECT_EQ(f.Text1.Text(), "ab");
    EXPECT_EQ(keyUps, 3);
    DoEvents();
    EXPECT_EQ(keyUps, 4);
    DoEvents();
    EXPECT_EQ(keyUps, 5);
    DoEvents();
    EXPECT_EQ(keyUps, 5);
}

TEST_F(MessageLoopTest, EndIsAnExceptionTheCallerCanCatch) {
    loop.Post([] { End(); });
    EXPECT_THROW(DoEvents(), forms::ProgramEnd);
}

TEST_F(MessageLoopTest, UntrappedErrorInAnEventIsReportedThenEndsTheProgram) {
    OneShotForm f;
    f.Show();
    f.Timer1.OnTimer = [] { throw vyk::com::VbError(13); };
    f.Timer1.SetEnabled(true);
    host.AnswerMessageBox(vbOK);
    EXPECT_THROW(loop.Advance(5), forms::ProgramEnd);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, "Run-time error '13':\n\nType mismatch");
    EXPECT_EQ(host.MessageBoxes()[0].Buttons, vbCritical);
}

TEST_F(MessageLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoop) {
    bool ran = false;
    std::thread t([&] { loop.PostFromAnyThread([&] { ran = true; }); });
    t.join();
    EXPECT_FALSE(ran);
    DoEvents();
    EXPECT_TRUE(ran);
}

// Stands in for a window system: records how long each wait for input was asked to last, and
// returns at once, as a wait does that input ends early.
class WaitRecorder : public forms::Renderer {
public:
    std::vector<std::int64_t> waits;
    void ProcessPending() override {}
    void Wait(std::int64_t ms) override { waits.push_back(ms); }
    void Paint(forms::Form&) override {}
    void FormUnloaded(forms::Form&) override {}
    void ControlRemoved(forms::Control&) override {}
};

// With a window system, a timer due later does not wake the loop every 10 ms (each wake syncs
// every window): the loop waits for input up to its idle bound, and never past the timer.
TEST_F(MessageLoopTest, WithAWindowSystemASlowTimerIsWaitedForNotPolled) {
    struct Case {
        int interval;
        std::int64_t longestAtLeast, most;
    };
    // The longest of three waits, not each: a loaded machine may hold the loop between reading the
    // clock for the timer and for the wait.
    for (const Case c : {Case{2000, 50, 100}, Case{30, 0, 30}}) {
        SCOPED_TRACE(c.interval);
        loop.UseRealClock();
        WaitRecorder recorder;
        forms::Renderer* previous = forms::SetRenderer(&recorder);
        OneShotForm f;
        f.Show();
        f.Timer2.SetInterval(c.interval);
        f.Timer2.SetEnabled(true);
        loop.RunUntil([&] { return recorder.waits.size() >= 3 || f.timer2Ticks > 0; }, [] { return false; });
        forms::SetRenderer(previous);
        ASSERT_FALSE(recorder.waits.empty());
        EXPECT_GE(*std::max_element(recorder.waits.begin(), recorder.waits.end()), c.longestAtLeast);
        for (std::int64_t ms : recorder.waits) EXPECT_LE(ms, c.most);
        f.Timer2.SetEnabled(false);
        loop.UseManualClock();
    }
}

} // namespace
