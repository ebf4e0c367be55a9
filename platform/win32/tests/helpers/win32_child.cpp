// A child program for the cross-process tests: each mode does one thing with the Win32 layer.
//
// Modes (first argument, or taken from $VYK_CHILD_MODE when the arguments themselves are under test):
//   args                       writes each argument after the program name to $VYK_CHILD_OUT, one per line
//   cmdline                    writes GetCommandLineA() to $VYK_CHILD_OUT
//   show                       writes the show state it was started with ($VYK_SHOW_WINDOW) to $VYK_CHILD_OUT
//   hold-mutex NAME READY      takes the named mutex, creates the file READY, then sleeps until killed
//   semaphore-exists NAME      exits 1 when CreateSemaphoreA reports ERROR_ALREADY_EXISTS, else 0
//   mutex-exists NAME          exits 1 when CreateMutexA reports ERROR_ALREADY_EXISTS, else 0
//   count-under-mutex NAME FILE N
//                              N times: creates the mutex, waits, adds one to the number in FILE,
//                              releases and closes; exit 0 on success
//   hold-semaphore NAME READY  creates the semaphore, creates READY, then sleeps until killed
//   write-values KEY PREFIX N  sets N REG_DWORD values PREFIX0.. under HKEY_CURRENT_USER\KEY; exit 0 on success
//   window CLASS TITLE READY   makes a visible window handle, creates READY, then sleeps until killed
//   replace-forever FILE READY replaces FILE whole, over and over, with 256 KiB of 'A', then of 'B'...;
//                              creates READY after the first replacement, runs until killed
//   replace-die FILE           replaces FILE with 256 KiB of 'N' and kills itself just before the rename
//   answer CLASS READY         makes a window that answers sent messages (WM_USER+1: wParam * 2;
//                              WM_USER+2: replies wParam early, then returns 0; WM_USER+3: the
//                              sending process; WM_USER+4: the length of the text in the mapping
//                              named by CLASS and lParam; WM_USER+5: never returns), writes READY,
//                              serves until killed
//   mapping NAME TEXT READY    makes the named mapping holding TEXT, writes READY, sleeps until killed
//   private CLASS OTHER READY  keeps its windows private, makes a visible window of CLASS with a child,
//                              checks them within itself, posts WM_USER+9 (wParam: its process id) to
//                              the shared window of class OTHER, writes its window's number to READY,
//                              sleeps until killed; exits 3.. at the first check that fails
//   sleep MS                   sleeps, then exits 0
//   exit CODE                  exits with CODE
#include "platform/win32/file_mapping.h"
#include "platform/win32/process.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "ready\n"; }

[[noreturn]] void SleepForever() {
    for (;;)
        Sleep(1000);
}

std::string OutFile() {
    const char* out = std::getenv("VYK_CHILD_OUT");
    return out ? out : "/dev/null";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::string mode;
    size_t first = 1;
    if (const char* m = std::getenv("VYK_CHILD_MODE"); m && *m) {
        mode = m;
    } else if (args.size() > 1) {
        mode = args[1];
        first = 2;
    }
    auto arg = [&](size_t i) { return first + i < args.size() ? args[first + i] : std::string(); };

    if (mode == "args") {
        std::ofstream out(OutFile(), std::ios::binary);
        for (size_t i = first; i < args.size(); ++i)
            out << args[i] << '\n';
        return out ? 0 : 2;
    }
    if (mode == "cmdline") {
        std::ofstream out(OutFile(), std::ios::binary);
        out << GetCommandLineA();
        return out ? 0 : 2;
    }
    if (mode == "show") {
        const char* show = std::getenv("VYK_SHOW_WINDOW");
        std::ofstream out(OutFile(), std::ios::binary);
        out << (show ? show : "none") << '\n';
        return out ? 0 : 2;
    }
    if (mode == "hold-mutex") {
        HANDLE m = CreateMutexA(nullptr, FALSE, arg(0).c_str());
        if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0)
            return 3;
        Touch(arg(1));
        SleepForever();
    }
    if (mode == "semaphore-exists") {
        SetLastError(0);
        HANDLE s = CreateSemaphoreA(nullptr, 0, 1, arg(0).c_str());
        if (!s)
            return 3;
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        CloseHandle(s);
        return existed ? 1 : 0;
    }
    if (mode == "mutex-exists") {
        SetLastError(0);
        HANDLE m = CreateMutexA(nullptr, FALSE, arg(0).c_str());
        if (!m)
            return 3;
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        CloseHandle(m);
        return existed ? 1 : 0;
    }
    if (mode == "count-under-mutex") {
        const int n = std::atoi(arg(2).c_str());
        for (int i = 0; i < n; ++i) {
            HANDLE m = CreateMutexA(nullptr, FALSE, arg(0).c_str());
            if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0)
                return 3;
            long count = 0;
            std::ifstream(arg(1)) >> count;
            if (!(std::ofstream(arg(1), std::ios::trunc) << count + 1 << '\n'))
                return 4;
            if (!ReleaseMutex(m) || !CloseHandle(m))
                return 5;
        }
        return 0;
    }
    if (mode == "hold-semaphore") {
        HANDLE s = CreateSemaphoreA(nullptr, 1, 1, arg(0).c_str());
        if (!s)
            return 3;
        Touch(arg(1));
        SleepForever();
    }
    if (mode == "write-values") {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, arg(0).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return 3;
        int n = std::atoi(arg(2).c_str());
        for (int i = 0; i < n; ++i) {
            std::string name = arg(1) + std::to_string(i);
            DWORD v = static_cast<DWORD>(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) !=
                ERROR_SUCCESS)
                return 4;
        }
        RegCloseKey(key);
        return 0;
    }
    if (mode == "program-window") {
        HWND h = vyk::windows::CreateHandle(arg(0), arg(1), nullptr, true, vyk::windows::Sharing::Process);
        if (!h || FindWindowA(arg(0).c_str(), nullptr) != h)
            return 3;
        Touch(arg(2));
        SleepForever();
    }
    if (mode == "window") {
        HWND h = vyk::windows::CreateHandle(arg(0), arg(1), nullptr);
        if (!h || !vyk::windows::SetVisible(h, true))
            return 3;
        Touch(arg(2));
        SleepForever();
    }
    if (mode == "replace-forever" || mode == "replace-die") {
        if (mode == "replace-die")
            vyk::file::SetBeforeReplaceHookForTest([](const auto&, const auto&) { ::raise(SIGKILL); });
        const std::string chunk(64 * 1024, ' ');
        for (unsigned round = 0;; ++round) {
            vyk::file::ReplacingFile file(arg(0));
            std::string bytes(chunk.size(), mode == "replace-die" ? 'N' : (round % 2 ? 'B' : 'A'));
            for (int i = 0; i < 4; ++i)
                if (!file.Write(bytes))
                    return 3;
            if (!file.Commit())
                return 4;
            if (round == 0)
                Touch(arg(1));
        }
    }
    if (mode == "answer") {
        const std::string cls = arg(0);
        HWND h = vyk::windows::CreateHandle(cls, "answering", nullptr);
        if (!h || !vyk::windows::AnswerSentMessages(h))
            return 3;
        vyk::windows::SetMessageHandler(h, [cls](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            switch (msg) {
            case WM_USER + 1:
                return static_cast<LRESULT>(w * 2);
            case WM_USER + 2:
                ReplyMessage(static_cast<LRESULT>(w));
                return 0;
            case WM_USER + 3:
                return static_cast<LRESULT>(vyk::windows::SendingProcessId());
            case WM_USER + 4: {
                HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, (cls + std::to_string(l)).c_str());
                if (!m)
                    return -1;
                const char* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
                const LRESULT n = view ? static_cast<LRESULT>(strnlen(view, vyk::mapping::ViewSize(view))) : -2;
                if (view)
                    UnmapViewOfFile(view);
                CloseHandle(m);
                return n;
            }
            case WM_USER + 5:
                SleepForever();
            default:
                return 0;
            }
        });
        std::ofstream(arg(1)) << vyk::windows::HandleToNumber(h) << '\n';
        for (;;)
            if (vyk::windows::ServeSentMessages() == 0)
                Sleep(1);
    }
    if (mode == "mapping") {
        const std::string text = arg(1);
        HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(text.size() + 1),
                                      arg(0).c_str());
        void* view = m ? MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
        if (!view)
            return 3;
        std::memcpy(view, text.c_str(), text.size() + 1);
        Touch(arg(2));
        SleepForever();
    }
    if (mode == "private") {
        vyk::windows::KeepWindowsPrivate();
        HWND h = vyk::windows::CreateHandle(arg(0), "private", nullptr, true);
        HWND child = vyk::windows::CreateHandle("Edit", "", h, true);
        if (!h || !child || FindWindowA(arg(0).c_str(), "PRIVATE") != h || !IsWindowVisible(child) || GetParent(child) != h)
            return 3;
        if (!PostMessageA(child, WM_USER, 5, 6))
            return 4;
        const auto own = vyk::windows::TakeMessages();
        if (own.size() != 1 || own[0].hwnd != child || own[0].wParam != 5)
            return 5;
        HWND other = FindWindowA(arg(1).c_str(), nullptr);
        if (!other || !PostMessageA(other, WM_USER + 9, static_cast<WPARAM>(GetCurrentProcessId()), 0))
            return 6;
        std::ofstream(arg(2)) << vyk::windows::HandleToNumber(h) << '\n';
        SleepForever();
    }
    if (mode == "sleep") {
        Sleep(static_cast<DWORD>(std::atoi(arg(0).c_str())));
        return 0;
    }
    if (mode == "exit")
        return std::atoi(arg(0).c_str());
    return 100;
}
