// The timeout and idle-time registries: registration, suspension, the walk with clients that
// deregister themselves or others, idle clients that finish, and a host that drives the checks
// from a form timer on the runtime's clock.
#include "support/kvtimeo/CIdleTimeManager.h"
#include "support/kvtimeo/CTimeoutManager.h"

#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Timer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Timeout final : CTimeoutClient {
    std::function<void()> onCheck;
    int calls = 0;
    int CheckTimeout() override {
        ++calls;
        if (onCheck) onCheck();
        return 0;
    }
};

struct Idle final : CIdleTimeClient {
    BOOL answer = TRUE;
    std::function<void()> onIdle;
    int calls = 0;
    BOOL ProcessIdleTime() override {
        ++calls;
        if (onIdle) onIdle();
        return answer;
    }
};

class Kvtimeo : public ::testing::Test {
protected:
    ~Kvtimeo() override {
        GetTimeoutManager()->RemoveAll();
        GetTimeoutManager()->Resume();
        GetIdleTimeManager()->RemoveAll();
    }
    CTimeoutManager& tm = *GetTimeoutManager();
    CIdleTimeManager& im = *GetIdleTimeManager();
};

TEST_F(Kvtimeo, SingletonsAndRunTimeClasses) {
    EXPECT_EQ(CTimeoutManager::Get(), &tm);
    EXPECT_TRUE(tm.IsKindOf(RUNTIME_CLASS(CPtrList)));
    EXPECT_STREQ(tm.GetRuntimeClass()->m_lpszClassName, "CTimeoutManager");
    EXPECT_STREQ(im.GetRuntimeClass()->m_lpszClassName, "CIdleTimeManager");
}

TEST_F(Kvtimeo, RegisteringTwiceListsOnceAndSuspendIsAFlag) {
    Timeout a;
    EXPECT_TRUE(tm.RegisterTimeout(&a));
    EXPECT_TRUE(tm.RegisterTimeout(&a));
    EXPECT_EQ(tm.GetCount(), 1);
    tm.Suspend();
    tm.Suspend();
    tm.CheckTimeouts();
    EXPECT_EQ(a.calls, 0);
    tm.Resume();
    tm.CheckTimeouts();
    EXPECT_EQ(a.calls, 1);
    Timeout notListed;
    tm.DeregisterTimeout(&notListed);
    EXPECT_EQ(tm.GetCount(), 1);
}

TEST_F(Kvtimeo, ClientsLeavingDuringTheWalkAreNeverTouchedAgain) {
    // a removes itself, b removes c (already passed) and d (still ahead), e registers f.
    auto a = std::make_unique<Timeout>();
    auto b = std::make_unique<Timeout>();
    auto c = std::make_unique<Timeout>();
    auto d = std::make_unique<Timeout>();
    Timeout e, f;
    std::vector<std::string> order;
    a->onCheck = [&] { order.push_back("a"); tm.DeregisterTimeout(a.get()); };
    c->onCheck = [&] { order.push_back("c"); };
    b->onCheck = [&] {
        order.push_back("b");
        tm.DeregisterTimeout(c.get());
        tm.DeregisterTimeout(d.get());
        c.reset();  // freed: the walk must not read it again
        d.reset();
    };
    e.onCheck = [&] { order.push_back("e"); tm.RegisterTimeout(&f); };
    f.onCheck = [&] { order.push_back("f"); };
    for (CTimeoutClient* client : std::initializer_list<CTimeoutClient*>{a.get(), c.get(), b.get(), d.get(), &e}) tm.RegisterTimeout(client);
    tm.RegisterTimeout(nullptr);  // a null entry is dropped by the walk

    tm.CheckTimeouts();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b", "e", "f"}));
    EXPECT_EQ(tm.GetCount(), 3) << "b, e and f remain";
    order.clear();
    tm.CheckTimeouts();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "e", "f"}));
}

TEST_F(Kvtimeo, IdleClientsThatFinishAreDropped) {
    EXPECT_FALSE(im.ProcessIdleTime()) << "nobody wants idle time";
    Idle keeps, done;
    done.answer = FALSE;
    EXPECT_TRUE(im.RegisterIdleTime(&keeps));
    EXPECT_TRUE(im.RegisterIdleTime(&done));
    EXPECT_TRUE(im.RegisterIdleTime(&done));
    EXPECT_TRUE(im.ProcessIdleTime());
    EXPECT_EQ(im.GetCount(), 1);
    EXPECT_EQ(done.calls, 1);
    keeps.answer = FALSE;
    EXPECT_FALSE(im.ProcessIdleTime());
    EXPECT_EQ(im.GetCount(), 0);

    // One client removing the next one: the next is not called.
    auto other = std::make_unique<Idle>();
    Idle first;
    first.onIdle = [&] { im.DeregisterIdleTime(other.get()); other.reset(); };
    im.RegisterIdleTime(&first);
    im.RegisterIdleTime(other.get());
    EXPECT_TRUE(im.ProcessIdleTime());
    EXPECT_EQ(im.GetCount(), 1);
}

// A host form that checks timeouts every 100 ms of the runtime's clock; a client keeps its own
// deadline against that clock.
class HostForm : public forms::Form {
public:
    HostForm() : Form("frmHost") { tmrCheck.OnTimer = [] { GetTimeoutManager()->CheckTimeouts(); }; }
    forms::Timer tmrCheck{*this, "tmrCheck"};
};

struct Deadline : CTimeoutClient {
    std::int64_t due;
    std::int64_t firedAt = -1;
    explicit Deadline(std::int64_t at) : due(at) {}
    int CheckTimeout() override {
        const std::int64_t now = forms::MessageLoop::Get().Now();
        if (firedAt < 0 && now >= due) {
            firedAt = now;
            GetTimeoutManager()->DeregisterTimeout(this);
        }
        return 0;
    }
};

TEST_F(Kvtimeo, HostDrivesTheChecksOnTheRuntimesClock) {
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime(host);
    HostForm form;
    form.tmrCheck.SetInterval(100);
    form.Show();
    Deadline soon(250), later(1000);
    tm.RegisterTimeout(&soon);
    tm.RegisterTimeout(&later);
    forms::MessageLoop::Get().Advance(400);
    EXPECT_EQ(soon.firedAt, 300) << "first check at or after the deadline";
    EXPECT_EQ(later.firedAt, -1);
    forms::MessageLoop::Get().Advance(700);
    EXPECT_EQ(later.firedAt, 1000);
    EXPECT_EQ(tm.GetCount(), 0);
    form.Unload();
}

} // namespace
