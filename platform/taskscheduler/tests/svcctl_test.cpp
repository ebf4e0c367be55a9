/*
 * Drives the Schedule service through the Win32 service calls and checks the effect in a fake
 * crontab: the service counts as running while the crontab holds the line of the current machine
 * folder. Starting adds that line and stopping takes it out, with the user's other lines left as
 * they were. The tests also cover a crontab that cannot be read, a missing cron, handle and access
 * checks, and several processes changing the one crontab at once. In each test that changes the
 * crontab, the fake one is set up before the service is opened.
 */
#include "platform/taskscheduler/svcctl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/taskscheduler/tests/FakeCrontab.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/system.h"

namespace {

class ScheduleServiceTest : public vyktest::MachineFolderTest {
protected:
    SC_HANDLE Open(DWORD access) {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        EXPECT_NE(manager, nullptr);
        SC_HANDLE service = OpenServiceA(manager, "Schedule", access);
        // The manager is closed before the service handle is used, so the service handle has to
        // work without it.
        CloseServiceHandle(manager);
        return service;
    }
    // A failed query gives 0, which is no service state. 99 is none either, so a query that
    // reports success without filling in the record is noticed too.
    DWORD State(SC_HANDLE service) {
        SERVICE_STATUS s{};
        s.dwCurrentState = 99;
        return QueryServiceStatus(service, &s) ? s.dwCurrentState : 0;
    }
};

TEST_F(ScheduleServiceTest, StartAddsOneCronLineAndStopRemovesOnlyIt) {
    vyktest::FakeCrontab cron(machine_.Path());
    cron.SetText("0 5 * * * backup\n");
    SC_HANDLE service = Open(SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(State(service), static_cast<DWORD>(SERVICE_STOPPED));

    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(State(service), static_cast<DWORD>(SERVICE_RUNNING));
    // The new line goes after the user's own, which stays in place byte for byte.
    EXPECT_EQ(cron.Text(), "0 5 * * * backup\n" + vyk::tasksched::ScheduleCronLine() + "\n");
    EXPECT_NE(cron.Text().find("vyksched"), std::string::npos);

    // The marker value shows that the refused start sets the error itself and that it is not left
    // from an earlier call.
    SetLastError(0xdead);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    SERVICE_STATUS s{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(s.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(cron.Text(), "0 5 * * * backup\n");
    // Stopping twice is an error as well: the line is already gone, so there is nothing active to
    // stop.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &s));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_TRUE(CloseServiceHandle(service));
}

// A crontab is shared by all machine folders of a user, so a line counts only if it names this
// folder. Matching on the program name alone would report the service as running here.
TEST_F(ScheduleServiceTest, AnotherMachineFoldersLineIsNotThisService) {
    vyktest::FakeCrontab cron(machine_.Path());
    cron.SetText("* * * * * VYK_HOME=/elsewhere vyksched # vyk Schedule service for /elsewhere\n");
    SC_HANDLE service = Open(SERVICE_QUERY_STATUS | SERVICE_START);
    EXPECT_EQ(State(service), static_cast<DWORD>(SERVICE_STOPPED));
    CloseServiceHandle(service);
}

TEST_F(ScheduleServiceTest, UnreadableCrontabIsAFailureNotAStoppedService) {
    vyktest::FakeCrontab cron(machine_.Path(), /*broken=*/true);
    SC_HANDLE service = Open(SERVICE_QUERY_STATUS | SERVICE_START);
    SERVICE_STATUS s{};
    // 77 must survive the failed query, which shows that the caller's record is not written on
    // failure.
    s.dwCurrentState = 77;
    EXPECT_FALSE(QueryServiceStatus(service, &s));
    EXPECT_EQ(s.dwCurrentState, 77u);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    CloseServiceHandle(service);
}

TEST_F(ScheduleServiceTest, WithoutCronTheServiceIsStoppedAndItsStartSaysWhy) {
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string path = std::getenv("PATH");
    const auto nowhere = machine_.Path() / "no-cron";
    std::filesystem::create_directories(nowhere);
    ::setenv("PATH", nowhere.c_str(), 1);
    SC_HANDLE service = Open(SERVICE_QUERY_STATUS | SERVICE_START);
    // A crontab program that cannot be found means a stopped service, while one that fails, as in
    // the test above, makes the query itself fail.
    EXPECT_EQ(State(service), static_cast<DWORD>(SERVICE_STOPPED));
    SetLastError(0xdead);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    // Read at once, before PATH is put back, since later calls could replace the last error. The
    // checks come after PATH is restored.
    const DWORD error = GetLastError();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    EXPECT_NE(vyk::system::SystemErrorText(error).find("cron is not installed"), std::string::npos);
    EXPECT_NE(vyk::system::SystemErrorText(ERROR_SERVICE_DEPENDENCY_FAIL).find("cron daemon"), std::string::npos);
    CloseServiceHandle(service);
}

TEST_F(ScheduleServiceTest, HandlesCheckNameAndAccess) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    SetLastError(0);
    EXPECT_EQ(OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // The lower-case name must open the same service. Access is fixed when the handle is opened,
    // so the start below is refused on this handle.
    SC_HANDLE readOnly = OpenServiceA(manager, "schedule", SERVICE_QUERY_STATUS);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(StartServiceA(readOnly, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A manager handle is a real handle of the wrong kind, which gives a different error from
    // missing access.
    EXPECT_FALSE(StartServiceA(manager, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenSCManagerA("\\\\other", nullptr, SC_MANAGER_CONNECT), nullptr);
    CloseServiceHandle(readOnly);
    CloseServiceHandle(manager);
    // The handle was closed on the line before, so a second close has to be refused.
    EXPECT_FALSE(CloseServiceHandle(manager));
}

// Every machine folder of a user shares one crontab: services started and stopped at once in
// several processes must each leave their own line, and take only their own.
TEST_F(ScheduleServiceTest, ServicesOfManyMachineFoldersStartedAtOnceAllKeepTheirLines) {
    vyktest::FakeCrontab cron(machine_.Path());
    constexpr int kFolders = 8;
    // All children are forked before the first wait, so their changes to the crontab can overlap.
    // Doing this one child at a time would not show a lost update.
    auto startAll = [&](bool start) {
        std::vector<pid_t> children;
        for (int i = 0; i < kFolders; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // Each child takes its own machine folder through VYK_HOME, which changes only its
            // copy of the environment. It leaves by _exit so that the destructors and exit
            // handlers of the copied test process do not run; the exit status carries the result
            // back.
            if (pid == 0) {
                const auto folder = machine_.Path() / ("m" + std::to_string(i));
                std::filesystem::create_directories(folder);
                ::setenv("VYK_HOME", folder.c_str(), 1);
                SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
                SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_START | SERVICE_STOP);
                SERVICE_STATUS s{};
                const bool ok = start ? StartServiceA(service, 0, nullptr) : ControlService(service, SERVICE_CONTROL_STOP, &s);
                ::_exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    };
    cron.SetText("0 5 * * * backup\n");
    startAll(true);
    const std::string text = cron.Text();
    for (int i = 0; i < kFolders; ++i) {
        // The marker includes the newline, so the folder path must end the line and a longer path
        // that merely begins the same way does not match.
        const std::string marker = "Schedule service for " + (machine_.Path() / ("m" + std::to_string(i))).string() + "\n";
        EXPECT_NE(text.find(marker), std::string::npos) << "folder " << i << " lost its line:\n" << text;
    }
    startAll(false);
    // After all eight have stopped at once, a line left behind or a lost backup line would both
    // show in this one comparison.
    EXPECT_EQ(cron.Text(), "0 5 * * * backup\n");
}

} // namespace
