// Tests of the named mutex and semaphore helpers.
#include "vykbv/core/Mutex.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/sync.h"
#include "platform/win32/window.h"

namespace vykbv {
namespace {

// Checks the named semaphore and mutex helpers by creating, opening, waiting on and releasing
// handles under fixed names. The helpers take the handle by reference and null it on release or
// refusal, so the tests look at the variable as well as the return value. The counting test also
// opens windows of given classes, because the starting count depends on whether the spreadsheet's
// window is present.
class MutexTest : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(MutexTest, SingleInstanceSemaphoreIsRefusedWhileTheFirstCopyHoldsIt) {
    std::string unused;
    HANDLE first = nullptr;
    ASSERT_TRUE(CreateNamedSemaphore(g, first, "BrevonaInterface", unused, true));
    ASSERT_NE(first, nullptr);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The non-null start value shows that the refusal itself clears the handle.
        HANDLE second = reinterpret_cast<HANDLE>(1);
        EXPECT_FALSE(CreateNamedSemaphore(g, second, "BrevonaInterface", unused, true));
        EXPECT_EQ(second, nullptr);
    }
    // The refused attempts kept no handle open: once the first copy closes, the object is gone.
    ReleaseNamedSemaphore(first);
    EXPECT_EQ(first, nullptr);
    HANDLE again = nullptr;
    EXPECT_TRUE(CreateNamedSemaphore(g, again, "BrevonaInterface", unused, true));
    ReleaseNamedSemaphore(again);
}

TEST_F(MutexTest, ReleasingTheSingleFormRaisesItsCountFromZeroToOne) {
    std::string unused;
    HANDLE created = nullptr;
    ASSERT_TRUE(CreateNamedSemaphore(g, created, "Single", unused, true));
    // A zero timeout only polls, so timing out here means the semaphore starts at count 0.
    EXPECT_EQ(WaitForSingleObject(created, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE opened = nullptr;
    ASSERT_TRUE(OpenNamedSemaphore(opened, "Single"));
    ReleaseNamedSemaphore(opened);
    EXPECT_EQ(opened, nullptr);
    // The release through the other handle added the one count that this wait takes. The object
    // lives on until created is closed as well.
    EXPECT_EQ(WaitForSingleObject(created, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(created);
    HANDLE none = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenNamedSemaphore(none, "Single"));
    EXPECT_EQ(none, nullptr);
}

TEST_F(MutexTest, CountingFormStartsBySpreadsheetWindow) {
    auto initialCount = [&](const std::string& name, std::string application) {
        HANDLE h = nullptr;
        EXPECT_TRUE(CreateNamedSemaphore(g, h, name, application, false));
        // ReleaseSemaphore reports the count before the release, which is the initial count
        // because nothing has waited on the semaphore.
        LONG previous = -1;
        EXPECT_TRUE(ReleaseSemaphore(h, 1, &previous));
        CloseHandle(h);
        return std::make_pair(previous, application);
    };
    // The application name is matched without regard to case and is replaced by the window class,
    // so the caller's string changes from "eXcEl" to "XLMain".
    EXPECT_EQ(initialCount("Want VORP Excel", "eXcEl"), std::make_pair(LONG{5000}, std::string("XLMain")));
    HWND excel = vyk::windows::CreateHandle("XLMain", "Book1");
    HWND sprelli = vyk::windows::CreateHandle("Sprelli", "Book2");
    EXPECT_EQ(initialCount("Want VORP Excel 2", "EXCEL"), std::make_pair(LONG{1000}, std::string("XLMain")));
    EXPECT_EQ(initialCount("Want VORP Sprelli", "Sprelli"), std::make_pair(LONG{1000}, std::string("Sprelli")));
    // An unknown application keeps its name and gets 5000 even while the two spreadsheet windows
    // are open.
    EXPECT_EQ(initialCount("Want VORP Other", "Other"), std::make_pair(LONG{5000}, std::string("Other")));
    vyk::windows::DestroyHandle(excel);
    vyk::windows::DestroyHandle(sprelli);
}

TEST_F(MutexTest, WaitForNamedMutexOwnsItUntilReleased) {
    HANDLE held = nullptr;
    ASSERT_TRUE(WaitForNamedMutex(g, held, "VykPortal"));
    ASSERT_NE(held, nullptr);
    ReleaseNamedMutex(held);
    EXPECT_EQ(held, nullptr);
    HANDLE again = nullptr;
    ASSERT_TRUE(WaitForNamedMutex(g, again, "VykPortal"));
    ReleaseNamedMutex(again);
    EXPECT_FALSE(IsWindowClassPresent("NoSuchClass"));
}

} // namespace
} // namespace vykbv
