// Cross-process behaviour with real child processes: kernel objects, the registry store, command lines.
#include "platform/win32/file.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "platform/testing/machine_folder.h"

#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs real child processes and checks what one process sees of another: named mutexes, semaphores
// and mappings, registry values, windows and messages, replaced files, command lines and exit
// codes. Most tests start the helper program through Start, wait for its ready file or its exit
// code, and only then look at the shared state. Start records each child in started_, and TearDown
// ends those still running and closes their handles. A test that closes a child's handles itself
// must therefore take the entry out of started_ first.
class CrossProcess : public vyktest::MachineFolderTest {
protected:
    void TearDown() override {
        for (auto& pi : started_) {
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE)
                TerminateProcess(pi.hProcess, 1);
            // TerminateProcess need not have finished when it returns, so the end is waited for,
            // with a bound that keeps a stuck child from hanging the run.
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        // These sit in this process's own environment and children inherit them. Left set,
        // VYK_CHILD_MODE would override the mode that a later test gives as its first argument.
        unsetenv("VYK_CHILD_OUT");
        unsetenv("VYK_CHILD_MODE");
    }

    static std::string Child() { return (vyktest::BuildDir() / "bin" / "win32_test_child").string(); }

    // Starts the helper with the arguments as written on a command line; the handle is closed at the end.
    PROCESS_INFORMATION Start(const std::string& arguments) {
        // Only the program's path is quoted here. The arguments go through untouched, so a test
        // that needs quotes writes them itself.
        std::string line = vyk::cmdline::Quote(Child()) + " " + arguments;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // Without this flag wShowWindow is ignored, and HiddenStartReachesTheChild relies on it
        // arriving.
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = 0; // hidden
        PROCESS_INFORMATION pi{};
        // CreateProcessA takes a writable command line, hence a local string's data() and not a
        // literal.
        EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << line << " error " << GetLastError();
        started_.push_back(pi);
        return pi;
    }

    // Waits for a file the child makes once it is ready.
    static bool WaitForFile(const std::filesystem::path& path, int ms = 10000) {
        // Looks every 5 ms, so the default of 10000 ms gives 2000 tries. It tells only that the
        // file exists: a child that writes content may have created the file but not filled it
        // yet, so tests that read a number from it keep trying.
        for (int i = 0; i < ms / 5; ++i) {
            if (std::filesystem::exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A time-out is recorded as a failure but does not stop the test; the code returned is then
    // STILL_ACTIVE. The 0xFFFF start value keeps a failed query from passing for exit code 0.
    static DWORD ExitCodeAfter(const PROCESS_INFORMATION& pi, DWORD ms = 20000) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, ms), WAIT_OBJECT_0);
        DWORD code = 0xFFFF;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        return code;
    }

    std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(CrossProcess, SecondProcessSeesALiveSemaphoreAndNotAClosedOne) {
    HANDLE s = CreateSemaphoreA(nullptr, 0, 1, "BrevonaInterface");
    ASSERT_NE(s, nullptr);
    // The count is 0, yet the open handle alone keeps the name alive, so the child reports 1. Once
    // that handle is closed the second child makes a new semaphore and reports 0.
    EXPECT_EQ(ExitCodeAfter(Start("semaphore-exists BrevonaInterface")), 1u);
    ASSERT_TRUE(CloseHandle(s));
    EXPECT_EQ(ExitCodeAfter(Start("semaphore-exists BrevonaInterface")), 0u);
}

TEST_F(CrossProcess, OpenedProcessTellsItsProgramUntilItEnds) {
    auto pi = Start("sleep 60000");
    // A second handle, opened by process id. It stays open after the one from CreateProcessA is
    // closed, which lets the test query a process that has ended.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetProcessId(h), pi.dwProcessId);
    char path[4096];
    DWORD size = sizeof path;
    ASSERT_TRUE(QueryFullProcessImageNameA(h, 0, path, &size));
    // On success size holds the length without the null. The path comes back resolved, so the
    // expected one is made canonical too.
    EXPECT_EQ(std::string(path, size), std::filesystem::canonical(Child()).string());
    DWORD tiny = 3;
    SetLastError(0xDEAD);
    EXPECT_FALSE(QueryFullProcessImageNameA(h, 0, path, &tiny));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // The handles were closed just above; TearDown would otherwise use and close them again.
    started_.pop_back();
    size = sizeof path;
    EXPECT_FALSE(QueryFullProcessImageNameA(h, 0, path, &size)) << "the process is gone";
    EXPECT_TRUE(CloseHandle(h));
    SetLastError(0xDEAD);
    // The id no longer names a process, which is reported as a bad parameter and not as a missing
    // file.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pi.dwProcessId), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CrossProcess, SemaphoreOfAKilledProcessVanishes) {
    auto ready = machine_.Path() / "ready";
    auto pi = Start("hold-semaphore Solo " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    SetLastError(0);
    // Asks for a count of 0, but the child made the semaphore with 1. The existing object's count
    // must win, or the zero-length wait below would time out.
    HANDLE s = CreateSemaphoreA(nullptr, 0, 1, "Solo");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << "the child's count is shared";
    // Leaves the child's handle as the last one. Kept open, this handle would hold the name alive
    // after the kill and the final check would find it.
    CloseHandle(s);
    ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    SetLastError(0);
    s = CreateSemaphoreA(nullptr, 0, 1, "Solo");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(s);
}

TEST_F(CrossProcess, MutexOfAKilledOwnerIsAbandonedToTheWaiterOnce) {
    auto ready = machine_.Path() / "ready";
    auto pi = Start("hold-mutex VykError " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    // This only opens the mutex: the child took it before it made the ready file, so the wait
    // below has to time out.
    HANDLE m = CreateMutexA(nullptr, FALSE, "VykError");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_TIMEOUT) << "the child owns it";

    // A waiter already blocked when the owner dies gets it.
    DWORD result = WAIT_FAILED;
    BOOL released = FALSE;
    // A mutex belongs to the thread that took it, so the waiter must also be the one to release
    // it. Both results are read only after the join.
    std::thread waiter([&] {
        result = WaitForSingleObject(m, 10000);
        released = ReleaseMutex(m);
    });
    // Gives the waiter time to block before the owner is killed, so that the death has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL), 0);
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
    EXPECT_TRUE(released);
    DWORD code = 0;
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // Death by a signal is reported as 128 plus the signal's number, so SIGKILL, 9, gives 137.
    EXPECT_EQ(code, 128u + SIGKILL);
    CloseHandle(m);
}

TEST_F(CrossProcess, AbandonedMutexIsReportedOnceThenOwnedNormally) {
    auto ready = machine_.Path() / "ready";
    auto pi = Start("hold-mutex Once " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    // Opened before the kill on purpose. With no other handle the mutex would vanish with the
    // child, and a later create would make a new one with nothing abandoned to report.
    HANDLE m = CreateMutexA(nullptr, FALSE, "Once");
    ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL), 0);
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m)) << "an abandoned wait still gives ownership";
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is told once";
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(CrossProcess, MutexExistsInAnotherProcessOnlyWhileAHandleIsOpen) {
    // Each round's close keeps the file's descriptor here: it must hold nothing the child could see.
    for (int round = 0; round < 3; ++round) {
        HANDLE m = CreateMutexA(nullptr, FALSE, "Cycle");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        ASSERT_TRUE(ReleaseMutex(m));
        // The mutex is free by now, so the open handle alone must make it exist for the child.
        // After the close the name must be gone, in the first round and in the later ones that
        // reuse it.
        EXPECT_EQ(ExitCodeAfter(Start("mutex-exists Cycle")), 1u) << round;
        ASSERT_TRUE(CloseHandle(m));
        EXPECT_EQ(ExitCodeAfter(Start("mutex-exists Cycle")), 0u) << round;
    }
}

TEST_F(CrossProcess, ProcessesTakingAMutexInTurnLoseNoCount) {
    const auto counter = machine_.Path() / "count";
    std::ofstream(counter) << 0 << '\n';
    // Each child adds 150 and this process adds 150 as well, so the file must end at 450. Any two
    // processes inside the mutex at once could read the same number and lose a step.
    const std::string args = "count-under-mutex Counter " + counter.string() + " 150";
    auto a = Start(args);
    auto b = Start(args);
    for (int i = 0; i < 150; ++i) {
        // Created and closed in each round, as in the children, so the object can come to its end
        // and be made again while others are about to take it.
        HANDLE m = CreateMutexA(nullptr, FALSE, "Counter");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(WaitForSingleObject(m, 20000), WAIT_OBJECT_0) << i;
        long count = -1;
        std::ifstream(counter) >> count;
        // The temporary stream is flushed and closed at the end of this statement, before the
        // mutex is released. A stream living longer could let the next owner read the old number.
        std::ofstream(counter, std::ios::trunc) << count + 1 << '\n';
        ASSERT_TRUE(ReleaseMutex(m));
        ASSERT_TRUE(CloseHandle(m));
    }
    EXPECT_EQ(ExitCodeAfter(a, 60000), 0u);
    EXPECT_EQ(ExitCodeAfter(b, 60000), 0u);
    long count = -1;
    std::ifstream(counter) >> count;
    EXPECT_EQ(count, 450);
}

TEST_F(CrossProcess, KeptFileOfAMutexRemovedWithItsFolderIsNotTakenForTheObject) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Kept");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseMutex(m));
    ASSERT_TRUE(CloseHandle(m));
    // Takes away the file behind the mutex this process has just closed. The child then makes a
    // new file at the same path, so a descriptor kept here from the first round no longer refers
    // to the object that others share.
    std::filesystem::remove_all(machine_.Path() / "kernel");

    auto ready = machine_.Path() / "ready";
    auto pi = Start("hold-mutex Kept " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    SetLastError(0);
    m = CreateMutexA(nullptr, FALSE, "Kept");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the child's object, at the path now";
    EXPECT_EQ(WaitForSingleObject(m, 100), WAIT_TIMEOUT) << "the child owns it";
    ASSERT_EQ(::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL), 0);
    // Getting the abandoned state from the child's death shows that both processes are on the same
    // object, not on two of one name.
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(CrossProcess, TwoWritersOfAThousandValuesEachLoseNothing) {
    // The prefixes keep the names apart, A0 to A999 and B0 to B999, so a count below 2000 means
    // that a write was lost.
    auto a = Start("write-values Concurrent A 1000");
    auto b = Start("write-values Concurrent B 1000");
    EXPECT_EQ(ExitCodeAfter(a, 120000), 0u);
    EXPECT_EQ(ExitCodeAfter(b, 120000), 0u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Concurrent", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2000u);
    for (const char* prefix : {"A", "B"}) {
        for (DWORD i = 0; i < 1000; ++i) {
            std::string name = prefix + std::to_string(i);
            // Set afresh for each value: size is read and overwritten by the call, and v starts at
            // a number that no writer stores.
            DWORD v = 0xFFFFFFFF, type = 0, size = sizeof v;
            ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(type, REG_DWORD);
            EXPECT_EQ(v, i);
        }
    }
    RegCloseKey(key);
}

// Answers kept from earlier reads give way at once to what another process committed, round after
// round: a key or value read as missing (and kept so, alone or with its siblings) just before the
// other process writes it is found by the very next call.
TEST_F(CrossProcess, ReadsSeeAnotherProcesssCommitAtOnce) {
    // Opens the key anew at each call and returns the first error. ERROR_FILE_NOT_FOUND can thus
    // mean a missing key or a missing value, and v is written only on success.
    auto read = [](const std::string& path, const std::string& name, DWORD& v) {
        HKEY h = nullptr;
        LONG e = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h);
        if (e != ERROR_SUCCESS) return e;
        DWORD type = 0, size = sizeof v;
        e = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(h);
        return e;
    };
    for (int round = 0; round < 8; ++round) {
        const std::string key = "Seen\\K" + std::to_string(round);
        const std::string added = "N" + std::to_string(round) + "_";
        DWORD v = 0xFFFF;
        // The second pass repeats the reads of the first, so it can be answered from what the
        // first left behind. In round 3 that is R_2 found and N3_0 missing in each of K0 to K2,
        // and K3 itself missing.
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k < round; ++k) {
                EXPECT_EQ(read("Seen\\K" + std::to_string(k), "R_2", v), ERROR_SUCCESS) << k;
                EXPECT_EQ(read("Seen\\K" + std::to_string(k), added + "0", v), ERROR_FILE_NOT_FOUND) << k;
            }
            EXPECT_EQ(read(key, "R_2", v), ERROR_FILE_NOT_FOUND) << key;
        }
        // Writes R_0, R_1 and R_2, each holding its own index, so R_2 must read as 2.
        ASSERT_EQ(ExitCodeAfter(Start("write-values " + key + " R_ 3"), 60000), 0u);
        ASSERT_EQ(read(key, "R_2", v), ERROR_SUCCESS) << key;
        EXPECT_EQ(v, 2u);
        // In round 0 there were no earlier keys, so no missing value has been read yet that a
        // writer could now add.
        if (round == 0) continue;
        // Here the key exists already and only the value is new, unlike the write above, which
        // makes the key too. The value stored is 0 while v still holds 2, so a read that wrote
        // nothing would show.
        ASSERT_EQ(ExitCodeAfter(Start("write-values Seen\\K0 " + added + " 1"), 60000), 0u);
        ASSERT_EQ(read("Seen\\K0", added + "0", v), ERROR_SUCCESS) << added;
        EXPECT_EQ(v, 0u);
    }
}

// A writer killed at any moment leaves the file it replaces whole: the old bytes or the new.
TEST_F(CrossProcess, KilledWriterLeavesTheOldOrTheNewFileWhole) {
    const auto file = machine_.Path() / "out.csv";
    auto contentOf = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The child writes four chunks of 64 KiB, so a whole file has the same size whether old or
    // new, and only its letters tell which.
    const size_t size = 256 * 1024;
    std::ofstream(file, std::ios::binary) << std::string(size, 'O');

    // This child kills itself once all bytes are written but before the rename, so the old file
    // must still be there in full.
    auto pi = Start("replace-die " + file.string());
    EXPECT_EQ(ExitCodeAfter(pi), 128u + SIGKILL);
    EXPECT_EQ(contentOf(), std::string(size, 'O')) << "killed with the new file complete but not yet in place";

    for (int kill = 0; kill < 6; ++kill) {
        // A new name for each round: a ready file left from the round before would end the wait at
        // once.
        const auto ready = machine_.Path() / ("ready" + std::to_string(kill));
        auto writer = Start("replace-forever " + file.string() + " " + ready.string());
        ASSERT_TRUE(WaitForFile(ready));
        // The delays run from 0 to 15 ms, so that the kills fall at different points of the
        // child's write and rename cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kill));
        ASSERT_EQ(::kill(static_cast<pid_t>(writer.dwProcessId), SIGKILL), 0);
        ASSERT_EQ(WaitForSingleObject(writer.hProcess, 5000), WAIT_OBJECT_0);
        const std::string now = contentOf();
        // The ready file comes after the first replacement, so the old 'O' content is no longer a
        // right answer. A mix of letters or a shorter file fails both comparisons.
        EXPECT_TRUE(now == std::string(size, 'A') || now == std::string(size, 'B'))
            << "kill " << kill << " left " << now.size() << " bytes";
    }
}

TEST_F(CrossProcess, QuotedCommandLineReachesTheChildAsWindowsSplitsIt) {
    auto out = machine_.Path() / "args.txt";
    setenv("VYK_CHILD_OUT", out.c_str(), 1);
    // With the mode in the environment the child takes everything after the program name as data,
    // so the arguments under test need no mode word before them.
    setenv("VYK_CHILD_MODE", "args", 1);
    // Backslashes count as escapes only before a quote: a\\b keeps both, while "tail\\" ends with
    // one. An empty pair of quotes inside a word adds nothing, so x""y is xy, but a doubled quote
    // inside a quoted part gives one quote. The last "" must arrive as an empty argument.
    const std::string arguments = R"(plain "two words" a\\b "q\"uote" "tail\\" x""y "in ""dq"" run" "")";
    auto pi = Start(arguments);
    ASSERT_EQ(ExitCodeAfter(pi), 0u);
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> got;
    std::string line;
    while (std::getline(in, line))
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"plain", "two words", "a\\\\b", "q\"uote", "tail\\", "xy",
                                             "in \"dq\" run", ""}));
    // And the child sees the very line it was given.
    auto cmd = machine_.Path() / "cmdline.txt";
    setenv("VYK_CHILD_OUT", cmd.c_str(), 1);
    setenv("VYK_CHILD_MODE", "cmdline", 1);
    ASSERT_EQ(ExitCodeAfter(Start(arguments)), 0u);
    std::ifstream cin(cmd, std::ios::binary);
    std::string seen((std::istreambuf_iterator<char>(cin)), std::istreambuf_iterator<char>());
    // GetCommandLineA has to return the line unsplit, with its quotes and backslashes and with the
    // program's quoted path in front.
    EXPECT_EQ(seen, vyk::cmdline::Quote(Child()) + " " + arguments);
}

TEST_F(CrossProcess, HiddenStartReachesTheChild) {
    auto out = machine_.Path() / "show.txt";
    setenv("VYK_CHILD_OUT", out.c_str(), 1);
    ASSERT_EQ(ExitCodeAfter(Start("show")), 0u);
    std::ifstream in(out);
    std::string show;
    std::getline(in, show);
    // Start passes a show state of 0, which is SW_HIDE. The child writes "none" when nothing
    // reached it, so a lost state cannot pass for 0.
    EXPECT_EQ(show, std::to_string(SW_HIDE));
}

TEST_F(CrossProcess, WaitOnAProcessTimesOutOnTimeAndExitCodesArrive) {
    auto pi = Start("sleep 3000");
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), WAIT_TIMEOUT);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Only the lower bound is checked, as a busy machine may wake the waiter late but a wait must
    // not end early.
    EXPECT_GE(ms, 200);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 77));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    // The main thread's handle is signalled once its process has ended, so no waiting time is
    // needed.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // The code given to TerminateProcess is reported, not one made from a signal.
    EXPECT_EQ(code, 77u);

    EXPECT_EQ(ExitCodeAfter(Start("exit 42")), 42u);
}

TEST_F(CrossProcess, StandardHandlesReachTheChildOnlyWhenInherited) {
    auto run = [&](BOOL inherit) {
        HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
        EXPECT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
        EXPECT_TRUE(CreatePipe(&errRead, &errWrite, nullptr, 0));
        // The shell reads a line first. With no standard input given it must meet the end at once
        // and leave x empty, so the output is a bare "out".
        std::string line = "/bin/sh -c \"read x; echo out$x; echo err >&2\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = outWrite;
        si.hStdError = errWrite; // no standard input: the child reads the null device
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &si, &pi));
        // The parent's write ends must go, or the pipes would never report their end and readAll
        // would wait forever.
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        auto readAll = [](HANDLE h) {
            std::string text;
            char block[16];
            DWORD got = 0;
            while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) text.append(block, got);
            return text;
        };
        // An inheriting child is read before it is waited for, since a child blocked on a full
        // pipe would not end. Without inheritance the child holds no write end, and both pipes are
        // empty and at their end.
        std::string both = inherit ? readAll(outRead) + "|" + readAll(errRead) : std::string();
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
        if (!inherit) both = readAll(outRead) + "|" + readAll(errRead);
        for (HANDLE h : {outRead, errRead, pi.hProcess, pi.hThread}) CloseHandle(h);
        return both;
    };
    EXPECT_EQ(run(TRUE), "out\n|err\n");
    // The start itself still succeeds without inheritance; only the output does not arrive here.
    EXPECT_EQ(run(FALSE), "|");
}

TEST_F(CrossProcess, MissingProgramFailsWithFileNotFound) {
    std::string line = "/no/such/program.exe /regserver";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // A marker: a failed start must leave the structure as it was.
    pi.dwProcessId = 1234;
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(pi.dwProcessId, 1234u);
}

TEST_F(CrossProcess, WindowOfAnEndedProcessIsNoLongerAWindow) {
    auto ready = machine_.Path() / "ready";
    auto pi = Start("window \"XLMain\" \"Book 1\" " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    // The child registered "XLMain"; class names are matched without regard to case.
    HWND h = FindWindowA("xlmain", nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(IsWindowVisible(h));
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    EXPECT_EQ(pid, pi.dwProcessId);
    char title[32];
    // The returned length leaves out the null: "Book 1" has six characters.
    EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 6);
    EXPECT_STREQ(title, "Book 1");

    ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
    // The checks below hold only once the process is really gone, and kill returns before that is
    // certain.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindowA("XLMain", nullptr), nullptr);
}

// The window of a program that lives in its process (a stand-in application's) is found there
// only, though that process shares its other windows: another process could not reach the program.
TEST_F(CrossProcess, AProgramsWindowLivingInItsProcessIsFoundThereOnly) {
    auto ready = machine_.Path() / "ready";
    auto pi = Start("program-window \"XLMain\" \"Book 1\" " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    // The child makes its ready file only after finding this window by class itself, so a null
    // here means hidden from this process, not missing. The next line asks the same by title.
    EXPECT_EQ(FindWindowA("XLMain", nullptr), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Book 1"), nullptr);
    ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
}

// Another process's private windows work within it but are nowhere in the machine's table, while
// it still finds and messages this process's shared window.
TEST_F(CrossProcess, PrivateWindowsOfAnotherProcessStayThereWhileItReachesSharedOnes) {
    // Made before the child starts, because the child looks it up by class and exits with 6 when
    // it is not there.
    HWND listener = vyk::windows::CreateHandle("Listener", "listening", nullptr, true);
    ASSERT_NE(listener, nullptr);
    const auto ready = machine_.Path() / "private.ready";
    auto pi = Start("private PrivateClass Listener " + ready.string());
    std::uint32_t number = 0;
    // Waits up to about ten seconds for the number itself, as the file may exist before it is
    // filled. The exit code is checked in each round so that a failed check in the child, which
    // ends it with a code from 3 to 6, is told at once.
    for (int i = 0; i < 2000 && number == 0; ++i) {
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        ASSERT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "a check in the child failed";
        std::ifstream(ready) >> number;
        if (number == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(number, 0u);
    // The number is good within the child, which got its own handle from it, but must mean nothing
    // here.
    EXPECT_FALSE(IsWindow(vyk::windows::NumberToHandle(number)));
    EXPECT_EQ(FindWindowA("PrivateClass", nullptr), nullptr);
    // Looks into the store itself: a window that was written there and merely skipped by the
    // lookups would still count as a row with the child's process id.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((machine_.Path() / "windows.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM windows WHERE pid = ?1", -1, &rows, nullptr), SQLITE_OK);
    sqlite3_bind_int64(rows, 1, pi.dwProcessId);
    ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(rows, 0), 0);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    // The child posts before it writes its number, so the message must have arrived by now.
    const auto posted = vyk::windows::TakeMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, listener);
    EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_USER + 9));
    EXPECT_EQ(posted[0].wParam, static_cast<WPARAM>(pi.dwProcessId));
}

// A window that answers sent messages: the sender waits for the handler's result, an early reply
// lets it go on, and the handler knows who sent the message.
TEST_F(CrossProcess, SendMessageToAnAnsweringWindowWaitsForItsReply) {
    const auto ready = machine_.Path() / "answer.ready";
    Start("answer Answering " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    // The ready file can be seen before its number is written, so reading is tried again for about
    // a second.
    std::uint32_t number = 0;
    for (int i = 0; i < 200 && number == 0; ++i) {
        std::ifstream(ready) >> number;
        if (number == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    HWND h = vyk::windows::NumberToHandle(number);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 21, 0), 42);
    // The handler replies 77 and then returns 0; getting 77 shows that the early reply is the one
    // that counts.
    EXPECT_EQ(SendMessageA(h, WM_USER + 2, 77, 0), 77);
    // The handler returns the process id it sees as the sender, which must be this process.
    EXPECT_EQ(SendMessageA(h, WM_USER + 3, 0, 0), static_cast<LRESULT>(GetCurrentProcessId()));
    // Not in a handler, nothing to reply to.
    EXPECT_FALSE(ReplyMessage(1));
    EXPECT_EQ(vyk::windows::SendingProcessId(), 0u);

    // The block lives while its creator holds it, and the receiver reads it within the call.
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, "Answering5");
    ASSERT_NE(block, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "twelve chars");
    // The child adds lParam to its class name, which gives "Answering5", the block made above. It
    // answers with the length of the text, 12.
    EXPECT_EQ(SendMessageA(h, WM_USER + 4, 0, 5), 12);
    // Unterminated text is read no further than the block.
    std::memset(view, 'x', 64);
    EXPECT_EQ(SendMessageA(h, WM_USER + 4, 0, 5), 64);
    UnmapViewOfFile(view);
    CloseHandle(block);
    // With the view and the handle closed the name is gone. The child cannot open it and answers
    // -1, which also shows that it kept no handle from the calls before.
    EXPECT_EQ(SendMessageA(h, WM_USER + 4, 0, 5), -1);
}

// A sender whose receiver dies in its handler is let go with 0, not left waiting.
TEST_F(CrossProcess, SendMessageReturnsWhenTheReceiverDies) {
    const auto ready = machine_.Path() / "answer.ready";
    auto pi = Start("answer Answering " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    std::uint32_t number = 0;
    for (int i = 0; i < 200 && number == 0; ++i) {
        std::ifstream(ready) >> number;
        if (number == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken before the killer starts its wait, so the bound below holds however late this thread runs.
    const auto start = std::chrono::steady_clock::now();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TerminateProcess(pi.hProcess, 9);
    });
    // The handler for this message never returns, so only the receiver's death can end the call.
    EXPECT_EQ(SendMessageA(vyk::windows::NumberToHandle(number), WM_USER + 5, 0, 0), 0);
    killer.join();
    // A call that failed at once, on a bad handle for example, would also give 0. The elapsed time
    // shows that the sender really waited for the kill at 300 ms, with some room left for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

// A named mapping is shared with another process while that process holds it, and gone after.
TEST_F(CrossProcess, NamedMappingLivesWhileItsHolderDoes) {
    const auto ready = machine_.Path() / "mapping.ready";
    auto pi = Start("mapping SharedBlock hello " + ready.string());
    ASSERT_TRUE(WaitForFile(ready));
    HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, "SharedBlock");
    ASSERT_NE(m, nullptr);
    const char* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "hello");
    // The size is the one asked for at creation, five letters and the null, not rounded up to a
    // page.
    EXPECT_EQ(vyk::mapping::ViewSize(view), 6u);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // This process must let go as well, or its own handle would keep the mapping alive after the
    // child's end.
    EXPECT_TRUE(CloseHandle(m));
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "SharedBlock"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
