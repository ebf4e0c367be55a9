// Mutexes, semaphores and waits within one process: ownership, recursion, counts, time-outs, names.
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class KernelObjects : public vyktest::MachineFolderTest {};

// Set before a call so that the code read afterwards must come from that call. It differs from
// ERROR_SUCCESS too, which shows that a successful create resets the last error.
constexpr DWORD kSentinel = 0xDEADBEEF;

TEST_F(KernelObjects, SecondCreateOfANameOpensTheSameMutex) {
    SetLastError(kSentinel);
    HANDLE a = CreateMutexA(nullptr, FALSE, "Vyk Test Mutex");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetLastError(kSentinel);
    HANDLE b = CreateMutexA(nullptr, TRUE, "Vyk Test Mutex"); // initial ownership is ignored for an existing name
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(a, b);

    // Owned through one handle, released through the other: one object.
    ASSERT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    // The wait above took the mutex once, so one release frees it. Had the TRUE passed for b
    // counted, the thread would own it twice and the second release below would succeed.
    EXPECT_TRUE(ReleaseMutex(b));
    SetLastError(kSentinel);
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(a);
    CloseHandle(b);

    // Once every handle is closed the name is free again.
    SetLastError(kSentinel);
    // Opening does not create, so a null result shows that no object is left under the name.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Vyk Test Mutex"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(KernelObjects, MutexIsRecursiveForItsOwnerAndExcludesOtherThreads) {
    // Created owned, so the count is 1; the wait two lines down succeeds at once for the owner and
    // raises it to 2. It then takes two releases before another thread can get in.
    HANDLE m = CreateMutexA(nullptr, TRUE, "Recursive");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);

    std::atomic<DWORD> other{0};
    std::thread t([&] { other = WaitForSingleObject(m, 30); });
    t.join();
    // The join comes before the load, so the value read is the thread's final answer.
    EXPECT_EQ(other.load(), WAIT_TIMEOUT);

    EXPECT_TRUE(ReleaseMutex(m));
    std::thread t2([&] { other = WaitForSingleObject(m, 30); });
    t2.join();
    EXPECT_EQ(other.load(), WAIT_TIMEOUT) << "still owned once more";

    EXPECT_TRUE(ReleaseMutex(m));
    std::thread t3([&] {
        // The mutex is free by now, so the long time-out is a margin and not an expected delay.
        other = WaitForSingleObject(m, 1000);
        // The thread must release before it ends, otherwise the mutex would be left abandoned.
        ReleaseMutex(m);
    });
    t3.join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST_F(KernelObjects, MutexOfAnEndedThreadIsAbandonedOnce) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "VykPortal");
    ASSERT_NE(m, nullptr);
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }); // ends without releasing
    owner.join();
    // WAIT_ABANDONED still grants ownership, which is why the release after it succeeds. The next
    // wait returns plain WAIT_OBJECT_0, so the mark is reported once and then cleared.
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    // A thread that released before it ended leaves a plain mutex.
    std::thread polite([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    polite.join();
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(KernelObjects, WaitTimesOutOnTime) {
    // The count starts at 0 and nothing releases it, so a wait on this semaphore can end by its
    // time-out alone.
    HANDLE s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    ASSERT_NE(s, nullptr);
    for (DWORD timeout : {0u, 50u, 300u}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(s, timeout), WAIT_TIMEOUT);
        // The cast drops fractions of a millisecond, so the check needs the full number of whole
        // milliseconds to have passed: 49.9 ms would count as 49 and fail a time-out of 50.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The answer itself shows the wait ended by its time-out; a wait that ignored it would not end.
        EXPECT_GE(ms, static_cast<long>(timeout));
    }
    CloseHandle(s);
}

TEST_F(KernelObjects, WaiterWakesWhenAnotherThreadReleases) {
    HANDLE s = CreateSemaphoreA(nullptr, 0, 5, "Wake");
    ASSERT_NE(s, nullptr);
    // Starts as WAIT_FAILED so that a waiter that stored nothing cannot look like a success.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForSingleObject(s, INFINITE); });
    // Gives the waiter time to block first. The outcome does not depend on it: a release made
    // earlier would stay in the count and the wait would take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(s);
}

TEST_F(KernelObjects, SemaphoreCountsAndRefusesAReleasePastItsMaximum) {
    HANDLE s = CreateSemaphoreA(nullptr, 2, 3, "Want VORP Excel");
    ASSERT_NE(s, nullptr);
    LONG previous = -1;
    // Starting from 2 of at most 3, this release brings the count to 3 and reports the 2 that was
    // there before.
    ASSERT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 2);

    previous = -1;
    SetLastError(kSentinel);
    // The count is full, so one more would make 4. The reset of previous to -1 shows whether the
    // failed call writes to it.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1) << "untouched on failure";

    // Three waits take the count from 3 to 0, and the fourth finds nothing. This also shows that
    // the refused release added nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

    EXPECT_FALSE(ReleaseSemaphore(s, 4, nullptr)) << "a release larger than the room left fails whole";
    // A previous count of 0 proves that the refused release of 4 did not add the 3 that would have
    // fitted.
    ASSERT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    CloseHandle(s);
}

TEST_F(KernelObjects, SemaphoreNameExistsUntilItsLastHandleCloses) {
    HANDLE a = CreateSemaphoreA(nullptr, 0, 1, "BrevonaInterface");
    ASSERT_NE(a, nullptr);
    HANDLE opened = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, "BrevonaInterface");
    ASSERT_NE(opened, nullptr);
    // Raises the count from 0 to 1 through the second handle, which leaves a trace to recognise
    // the object by after the first handle closes.
    EXPECT_TRUE(ReleaseSemaphore(opened, 1, nullptr));
    EXPECT_TRUE(CloseHandle(a));

    SetLastError(0);
    HANDLE b = CreateSemaphoreA(nullptr, 0, 1, "BrevonaInterface");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the opened handle keeps it alive";
    // The create asked for an initial count of 0, so this wait can succeed only with the 1
    // released earlier: an existing object ignores the new initial count.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "and it keeps its count";
    CloseHandle(b);
    CloseHandle(opened);

    SetLastError(0);
    // Both remaining handles are closed by now, so the same name yields a fresh object.
    HANDLE c = CreateSemaphoreA(nullptr, 0, 1, "BrevonaInterface");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT) << "a new object with the new initial count";
    CloseHandle(c);
}

TEST_F(KernelObjects, HandleTravelsAsDecimalText) {
    HANDLE s = CreateSemaphoreA(nullptr, 0, 2, nullptr);
    ASSERT_NE(s, nullptr);
    std::string text = std::to_string(vyk::sync::HandleToNumber(s));
    // The number has to fit in 32 bits to survive the trip through text.
    HANDLE back = vyk::sync::NumberToHandle(static_cast<std::uint32_t>(std::stoul(text)));
    EXPECT_TRUE(ReleaseSemaphore(back, 1, nullptr));
    // The release went through the handle rebuilt from text and the wait goes through the first
    // one, so success shows that both mean the same semaphore.
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    CloseHandle(s);
}

TEST_F(KernelObjects, BadInputGivesWin32Codes) {
    SetLastError(kSentinel);
    // An initial count must lie between 0 and the maximum, and the maximum must be at least 1. The
    // three calls break these rules in turn: 2 of 1, a maximum of 0, and a start of -1.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, "x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, "x"), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 1, "x"), nullptr);

    // One character more than MAX_PATH, so the name is refused for its length before any object is
    // made.
    const std::string tooLong(MAX_PATH + 1, 'n');
    SetLastError(kSentinel);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

    // A number that was not given out as a handle; wait, close and both releases must refuse it.
    HANDLE bogus = vyk::sync::NumberToHandle(0x7FFFFFF0u);
    SetLastError(kSentinel);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_FALSE(ReleaseMutex(bogus));
    EXPECT_FALSE(ReleaseSemaphore(bogus, 1, nullptr));

    // A handle of the wrong kind.
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    SetLastError(kSentinel);
    // The handle is valid but names a mutex, and the code is the same as for an unknown handle.
    EXPECT_FALSE(ReleaseSemaphore(m, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_FALSE(CloseHandle(m)) << "closed twice";
    EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, nullptr), nullptr);
}

// Whether another thread can take the mutex at once: it cannot when this thread owns the same object.
DWORD WaitFromAnotherThread(HANDLE m) {
    // A plain variable is enough, because the join below orders the thread's write before this
    // thread's read.
    DWORD result = WAIT_FAILED;
    std::thread other([&] {
        result = WaitForSingleObject(m, 0);
        // The helper thread gives the mutex back before it ends; otherwise the next waiter would
        // be told WAIT_ABANDONED.
        if (result == WAIT_OBJECT_0)
            ReleaseMutex(m);
    });
    other.join();
    return result;
}

TEST_F(KernelObjects, MachineFolderChangedBetweenCreatesGivesItsOwnObjects) {
    const std::string first = machine_.Path().string();
    const std::string second = (machine_.Path() / "second").string();
    // Closed once in the first folder, so that this process keeps its file.
    HANDLE closed = CreateMutexA(nullptr, FALSE, "Moved");
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Held by this thread throughout the switch of folders, so a lookup that wrongly reached this
    // object from the second folder would time out below.
    HANDLE owned = CreateMutexA(nullptr, TRUE, "Owned");
    ASSERT_NE(owned, nullptr);

    // The folder is taken from VYK_HOME when a named object is created, so from here on names are
    // looked up in the second folder.
    setenv("VYK_HOME", second.c_str(), 1);
    for (const char* name : {"Moved", "Owned"}) {
        SetLastError(kSentinel);
        HANDLE m = CreateMutexA(nullptr, FALSE, name);
        ASSERT_NE(m, nullptr) << name;
        // ERROR_SUCCESS instead of ERROR_ALREADY_EXISTS says that the name was new in this folder.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << name;
        EXPECT_EQ(WaitFromAnotherThread(m), WAIT_OBJECT_0) << name << ": not the first folder's object";
        EXPECT_TRUE(CloseHandle(m));
    }
    EXPECT_FALSE(std::filesystem::is_empty(std::filesystem::path(second) / "kernel"));

    setenv("VYK_HOME", first.c_str(), 1);
    SetLastError(kSentinel);
    HANDLE again = CreateMutexA(nullptr, FALSE, "Owned");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitFromAnotherThread(again), WAIT_TIMEOUT) << "still owned here";
    // The handle made before the switch still refers to the first folder's object: releasing it
    // lets another thread take the mutex through the handle opened afterwards.
    EXPECT_TRUE(ReleaseMutex(owned));
    EXPECT_EQ(WaitFromAnotherThread(again), WAIT_OBJECT_0);
    CloseHandle(again);
    CloseHandle(owned);
}

TEST_F(KernelObjects, MachineFolderRemovedBetweenCreatesIsMadeAgain) {
    // The second round starts after the folder was deleted, so it must build the folder again even
    // though the process has used this name before.
    for (int round = 0; round < 2; ++round) {
        HANDLE m = CreateMutexA(nullptr, FALSE, "Gone");
        ASSERT_NE(m, nullptr) << round;
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_TRUE(CloseHandle(m));
        EXPECT_FALSE(std::filesystem::is_empty(machine_.Path() / "kernel")) << round;
        std::filesystem::remove_all(machine_.Path());
    }
    SetLastError(kSentinel);
    HANDLE m = CreateMutexA(nullptr, FALSE, "Gone");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetLastError(kSentinel);
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "Gone");
    EXPECT_NE(opened, nullptr) << "the made-again file is the one opened by name";
    CloseHandle(opened);
    CloseHandle(m);
}

TEST_F(KernelObjects, MissingMachineFolderGivesAnErrorNotACrash) {
    // Folders cannot be created under /proc, not even by root, so making the machine folder is
    // sure to fail.
    setenv("VYK_HOME", "/proc/no-such-folder/vyk", 1);
    SetLastError(kSentinel);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Anywhere"), nullptr);
    // The exact code is left open; the call must set some error of its own.
    EXPECT_NE(GetLastError(), kSentinel);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Unnamed objects need no folder.
    HANDLE local = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    EXPECT_NE(local, nullptr);
    CloseHandle(local);
}

} // namespace
