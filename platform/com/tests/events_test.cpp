// Events: a sink connected to an object receives events fired during a call, before it returns.
#include "platform/com/events.h"

#include <gtest/gtest.h>

#include "platform/com/pump.h"

using namespace vyk::com;

namespace {

// A long-running job that pumps pending work and fires "complete" when cancelled mid-run,
// as the cancel server does when its button is pressed.
class Job final : public Dispatchable<Job> {
public:
    static const MemberTable<Job>& Members() {
        static const MemberTable<Job> table{
            Method<Job>("Run", &Job::Run),
            Method<Job>("Cancel", &Job::Cancel),
        };
        return table;
    }

private:
    std::int32_t Run(std::int32_t steps) {
        std::int32_t done = 0;
        // The flag is read before each step, and the pump is where a hook can set it. A cancel
        // during the third pump still lets that step count, so done reaches 3 before the loop
        // ends.
        for (; done < steps && !cancelled_; ++done) PumpPendingWork();
        return done;
    }
    void Cancel() {
        // Set before the event fires, because an error raised by a sink leaves Cancel through Fire
        // and would skip anything after it.
        cancelled_ = true;
        Events().Fire("complete", 1);
    }
    bool cancelled_ = false;
};

} // namespace

TEST(Events, FiredInsideACallReachTheSinkBeforeItReturns) {
    Object job(MakeObject<Job>());
    std::vector<std::string> log;
    // log is declared before the connection and so outlives it, which matters because the handler
    // refers to it. The handler's name differs in case from the fired "complete" and still
    // matches.
    Connection c = Connect(job, {{"Complete", [&](CallArgs& a) { log.push_back("complete " + CStr(a[0])); }}});
    int pumps = 0;
    PumpHook previous = SetPumpHook([&] {
        // Calls into the job while its Run is still on the stack. Only the third pump does so, so
        // the event fires once.
        if (++pumps == 3) job.Call("Cancel"); // the user presses Cancel while Run is working
    });
    std::int32_t done = CLng(job.Call("Run", 100));
    log.push_back("returned");
    // Put back before job and pumps go out of scope, since the hook refers to both.
    SetPumpHook(previous);
    EXPECT_EQ(done, 3);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "complete 1");
    EXPECT_EQ(log[1], "returned");
}

TEST(Events, EverySinkReceivesTheArguments) {
    Object job(MakeObject<Job>());
    std::string seen;
    Connection a = Connect(job, {{"complete", [&](CallArgs& args) { seen += CStr(args[0]); }}});
    Connection b = Connect(job, {{"complete", [&](CallArgs& args) { seen += CStr(args[0]); }}});
    job.Call("Cancel");
    // Both sinks append the same argument, 1, so the text is "11" whichever is called first.
    EXPECT_EQ(seen, "11");
}

TEST(Events, DisconnectedSinksAndUnhandledEvents) {
    Object job(MakeObject<Job>());
    int first = 0, second = 0;
    Connection a = Connect(job, {{"complete", [&](CallArgs&) { ++first; }}});
    Connection b = Connect(job, {{"other", [&](CallArgs&) { ++second; }}});
    job.Call("Cancel");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0); // a sink without a handler for the event ignores it
    a.Disconnect();
    EXPECT_FALSE(a.Connected());
    // The event fires again, but first stays at 1 because its sink is no longer connected.
    job.Call("Cancel");
    EXPECT_EQ(first, 1);
}

TEST(Events, SinkErrorsReachTheFiringCall) {
    Object job(MakeObject<Job>());
    Connection c = Connect(job, {{"complete", [](CallArgs&) { RaiseVbError(5); }}});
    try {
        job.Call("Cancel");
        FAIL() << "no error";
    } catch (const VbError& e) {
        // The handler's error passes through the server's Cancel and arrives at the caller with
        // its number unchanged.
        EXPECT_EQ(e.Number(), 5);
    }
}

TEST(Events, ObjectWithoutEventsIsRefused) {
    class Plain final : public IDispatch {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            // Answers for IUnknown and IDispatch alone, which makes this an automation object that
            // offers no events.
            if (riid == IUnknown::kIid || riid == IDispatch::kIid) {
                *ppv = this;
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The counts are fixed because the object lives on the stack: a release must not delete
        // it.
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT GetIDsOfNames(const char* const*, UINT, DISPID*) override { return DISP_E_UNKNOWNNAME; }
        HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return DISP_E_MEMBERNOTFOUND; }
    } plain;
    try {
        Connect(Object(&plain), {{"complete", [](CallArgs&) {}}});
        FAIL() << "connected";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 459);
    }
}
