// System facts: last error per thread, version, metrics, key states, names, clock and error texts.
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <cstring>
#include <filesystem>
#include <thread>

namespace {

class SystemFacts : public vyktest::MachineFolderTest {
protected:
    // Version, metrics and key states are set for the process and not for one test, so they are
    // reset here to keep the next test from inheriting them.
    void TearDown() override { vyk::system::ResetAll(); }
};

TEST_F(SystemFacts, LastErrorIsPerThread) {
    SetLastError(1234);
    // The thread both sets and reads its own code, and the join ends it before the main thread
    // looks at its own value again.
    DWORD other = 0;
    std::thread t([&] {
        SetLastError(99);
        other = GetLastError();
    });
    t.join();
    EXPECT_EQ(other, 99u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(SystemFacts, VersionIsNt51UntilATestSetsAnother) {
    OSVERSIONINFOA v;
    std::memset(&v, 0, sizeof v);
    // GetVersionExA reads this size to learn which structure the caller passed, so it must be set
    // before the call.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);

    vyk::system::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222, "A");
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(v.dwMajorVersion, 4u);
    EXPECT_STREQ(v.szCSDVersion, "A");

    // 12 bytes cannot hold the structure, so the call must fail rather than write past what the
    // caller declared.
    v.dwOSVersionInfoSize = 12;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&v));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(SystemFacts, MetricsAndKeysFollowTheTestSettings) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    vyk::system::SetScreenSize(1280, 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    // The default need only be positive; an exact number is checked after the test sets one
    // itself.
    EXPECT_GT(GetSystemMetrics(SM_CXHSCROLL), 0);
    vyk::system::SetSystemMetric(SM_CXHSCROLL, 21);
    EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 21);

    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    vyk::system::SetKeyDown(VK_SHIFT, true);
    // The result is a signed 16-bit value, so its high bit makes it negative. The low bit, tested
    // below, is the toggle state.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "high bit set while down";
    vyk::system::SetKeyToggled(VK_CAPITAL, true);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    vyk::system::ResetAll();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

TEST_F(SystemFacts, NamesFollowTheBufferRules) {
    setenv("VYK_COMPUTERNAME", "workstation-with-a-long-name", 1);
    char buf[32];
    DWORD size = sizeof buf;
    ASSERT_TRUE(GetComputerNameA(buf, &size));
    // The name is upper-cased and cut to 15 characters: 11 for WORKSTATION, the hyphen, then WIT.
    EXPECT_STREQ(buf, "WORKSTATION-WIT");
    EXPECT_EQ(size, 15u);
    char small[4];
    size = sizeof small;
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameA(small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    // On success the size leaves out the terminating NUL, giving 15, but on failure it is the room
    // needed including it, giving 16.
    EXPECT_EQ(size, 16u);
    unsetenv("VYK_COMPUTERNAME");

    size = sizeof buf;
    ASSERT_TRUE(GetUserNameA(buf, &size));
    // Unlike the computer name, the user name's size counts the NUL on success.
    EXPECT_EQ(size, std::strlen(buf) + 1);
}

TEST_F(SystemFacts, ModuleFileNameIsTheRealProgram) {
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    // Both sides are made canonical so that symbolic links in the path cannot make equal files
    // look different.
    EXPECT_EQ(std::filesystem::canonical(buf), std::filesystem::canonical("/proc/self/exe"));
    char small[4];
    // A path that does not fit is cut, and the return value is then the buffer size: 3 characters
    // and a NUL in 4 bytes.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(small[3], '\0');
}

TEST_F(SystemFacts, TickCountAdvancesWithSleep) {
    DWORD a = GetTickCount();
    Sleep(30);
    DWORD b = GetTickCount();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
    EXPECT_GE(b - a, 30u);
    EXPECT_LT(b - a, 500u);
}

TEST_F(SystemFacts, FormatMessageGivesSystemTextsAndInserts) {
    char buf[260];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                             0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf, n), "The system cannot find the file specified.\r\n");
    // The width mask turns the line break that ends the text into a single space.
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, ERROR_ACCESS_DENIED, 0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf, n), "Access is denied. ");
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7FFF1234, 0, buf, sizeof buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));

    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("report"), 7, reinterpret_cast<DWORD_PTR>("x")};
    // Traced: %1 gives report, %2!d! gives 7, %n a line break, %% a percent sign, %3 gives x, and
    // %0 ends the message, dropping " cut".
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 ran %2!d! times%n%%%3%0 cut", 0,
                       0, buf, sizeof buf, reinterpret_cast<va_list*>(args));
    EXPECT_EQ(std::string(buf, n), "report ran 7 times\r\n%x");
    n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 and %2", 0, 0, buf,
                       sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf, n), "keep %1 and %2");
    // "report" needs 7 bytes with its NUL and only 3 are offered, so nothing is returned instead
    // of a cut text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1", 0, 0, buf, 3,
                             reinterpret_cast<va_list*>(args)),
              0u)
        << "too small a buffer";

    LPSTR allocated = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer that receives
    // the text, hence the cast. The caller owns that memory and frees it with LocalFree.
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ERROR_NO_MORE_ITEMS, 0, reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::string(allocated, n), "No more data is available.\r\n");
    LocalFree(allocated);
}

} // namespace
