#include "platform/taskscheduler/fire.h"

#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>

#include "platform/taskscheduler/run_program.h"
#include "platform/testing/machine_folder.h"

namespace vyk::tasksched {
namespace {

class FireDueTest : public vyktest::MachineFolderTest {
protected:
    // A work item that appends its tag to out.txt, once at 2026-12-17 08:30.
    WorkItem Appender(const std::string& name, const std::string& tag, std::uint32_t flags = 0) {
        WorkItem w;
        w.name = name;
        w.application = "/bin/sh";
        w.parameters = "-c \"echo " + tag + " >> '" + Out().string() + "'\"";
        w.flags = flags;
        Trigger t;
        t.beginYear = 2026, t.beginMonth = 12, t.beginDay = 17, t.startHour = 8, t.startMinute = 30;
        w.triggers = {t};
        EXPECT_TRUE(SaveWorkItem(w));
        return w;
    }
    std::filesystem::path Out() const { return machine_.Path() / "out.txt"; }
    std::string OutText() const {
        std::ifstream in(Out());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static constexpr Minute kDue{2026, 12, 17, 8, 30};
};

TEST_F(FireDueTest, DueItemRunsOnceForItsMinuteAndKeepsItsExitCode) {
    Appender("a.job", "first");
    auto fired = FireDue({2026, 12, 17, 8, 29});
    EXPECT_TRUE(fired.empty());
    fired = FireDue(kDue);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].exitCode, 0);
    EXPECT_EQ(OutText(), "first\n");
    EXPECT_TRUE(FireDue(kDue).empty());
    EXPECT_EQ(OutText(), "first\n");

    WorkItem w;
    ASSERT_TRUE(LoadWorkItem("a.job", w));
    ASSERT_TRUE(w.lastRun.has_value());
    EXPECT_EQ(FormatMinute(*w.lastRun), "2026-12-17 08:30");
}

TEST_F(FireDueTest, DisabledItemAndFailingProgram) {
    Appender("off.job", "never", kTaskFlagDisabled);
    WorkItem missing = Appender("missing.job", "x");
    missing.application = "/nonexistent/program";
    ASSERT_TRUE(SaveWorkItem(missing));
    auto fired = FireDue(kDue);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].name, "missing.job");
    EXPECT_EQ(fired[0].exitCode, -1);
    EXPECT_EQ(OutText(), "");
    WorkItem w;
    ASSERT_TRUE(LoadWorkItem("missing.job", w));
    EXPECT_EQ(w.exitCode, -1);
}

TEST_F(FireDueTest, ItemThatDeletesItselfGoesAfterItsLastRunUnlessTheRunFailed) {
    Appender("once.job", "gone", kTaskFlagDeleteWhenDone);
    WorkItem failing = Appender("failing.job", "x", kTaskFlagDeleteWhenDone);
    failing.application = "/bin/sh";
    failing.parameters = "-c \"exit 2\"";
    ASSERT_TRUE(SaveWorkItem(failing));
    ASSERT_EQ(FireDue(kDue).size(), 2u);
    EXPECT_EQ(OutText(), "gone\n");
    EXPECT_FALSE(WorkItemExists("once.job"));
    WorkItem kept;
    ASSERT_TRUE(LoadWorkItem("failing.job", kept)) << "the failed run keeps its item";
    EXPECT_EQ(kept.exitCode, 2);
    EXPECT_TRUE(FireDue({2026, 12, 18, 8, 30}).empty()) << "its trigger has no later run";
}

TEST_F(FireDueTest, OverlappingServiceRunsFireOnce) {
    Appender("a.job", "one");
    Appender("b.job", "two");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(VYKSCHED_PROGRAM, VYKSCHED_PROGRAM, "--at", "2026-12-17 08:30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string out = OutText();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("one\n"), std::string::npos);
    EXPECT_NE(out.find("two\n"), std::string::npos);
}

// A job that never ends in time (a report waiting on a server that stopped answering) keeps the
// other jobs of its minute from nothing: they run beside it, and each is logged as it ends.
TEST_F(FireDueTest, AStalledJobDoesNotHoldBackTheOthersOfItsMinute) {
    // The slow job ends only once the test opens its gate: a service that held the quick job back
    // until the slow one ended would never run it.
    const std::filesystem::path gate = Out().string() + ".gate";
    WorkItem slow = Appender("a.job", "slow");
    slow.parameters = "-c \"while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done; echo slow >> '" +
                      Out().string() + "'\"";
    ASSERT_TRUE(SaveWorkItem(slow));
    Appender("b.job", "quick");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(VYKSCHED_PROGRAM, VYKSCHED_PROGRAM, "--at", "2026-12-17 08:30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool quickWhileSlowRuns = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!quickWhileSlowRuns && std::chrono::steady_clock::now() < guard) {
        ::usleep(50000);
        quickWhileSlowRuns = OutText() == "quick\n";
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the slow job still runs";
    EXPECT_TRUE(quickWhileSlowRuns) << OutText();
    // The quick job's end is logged once the service has waited for it, a moment after its output.
    // Read afresh each time: the log may not exist yet at the first look, and a stream that met
    // a missing file would stay failed and read nothing later.
    std::string logged;
    while (std::chrono::steady_clock::now() < guard) {
        std::ifstream log(TasksFolder() / "vyksched.log");
        logged.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        if (logged.find("b.job exit 0") != std::string::npos) break;
        ::usleep(50000);
    }
    EXPECT_NE(logged.find("b.job exit 0"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("a.job"), std::string::npos) << logged;
    std::ofstream{gate};
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(OutText(), "quick\nslow\n");
    WorkItem w;
    ASSERT_TRUE(LoadWorkItem("a.job", w));
    EXPECT_EQ(w.exitCode, 0);
}

TEST_F(FireDueTest, ServiceProgramRefusesABadTime) {
    ProgramResult r = RunProgram({VYKSCHED_PROGRAM, "--at", "tomorrow"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("YYYY-MM-DD HH:MM"), std::string::npos);
}

TEST(SplitCommandLine, QuotesGroupAndAreRemoved) {
    EXPECT_EQ(SplitCommandLine("vykbv \"SCH/n Sales/v S3\""), (std::vector<std::string>{"vykbv", "SCH/n Sales/v S3"}));
    EXPECT_EQ(SplitCommandLine("  \"/opt/my prog\"  a\\\"b  "), (std::vector<std::string>{"/opt/my prog", "a\"b"}));
    EXPECT_EQ(SplitCommandLine("x \"\""), (std::vector<std::string>{"x", ""}));
    EXPECT_TRUE(SplitCommandLine("   ").empty());
}

} // namespace
} // namespace vyk::tasksched
