// A scripted desktop peer for the add-ins' protocol tests: it plays the parts of the desktop
// program that the real one never plays (naming a file it did not write, a process that is not
// the attached one).
//
// Modes:
//   serve READY FILE [VICTIM]
//                         opens a "VykWin32 Class" window, creates the file READY, accepts the first
//                         dialog that attaches, then names FILE as the transfer file (code 6). With
//                         VICTIM, first has a second process send code 6 naming VICTIM, and waits
//                         for it.
//   serve-at-once READY FILE
//                         as serve, but names FILE while it is still handling the attach request
//                         (a program that is quick to answer).
//   send-done HWND PATH   sends code 6 naming PATH to the dialog window HWND (hexadecimal).
#include "addins/common/DesktopClient.h"

#include "platform/win32/file_mapping.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

void SendDone(HWND dialog, const std::string& path) {
    const auto key = static_cast<std::uint32_t>(GetCurrentProcessId());
    HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(path.size() + 1), addins::BlockName(key).c_str());
    if (!block) return;
    if (void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0)) {
        std::memcpy(view, path.c_str(), path.size() + 1);
        SendMessageA(dialog, addins::ClientMessage(), addins::kCodeDone, static_cast<LPARAM>(key));
        UnmapViewOfFile(view);
    }
    CloseHandle(block);
}

int Serve(const std::string& ready, const std::string& file, const char* victim, const char* self, bool atOnce) {
    HWND window = vyk::windows::CreateHandle(addins::kDesktopWindowClass, "Vyk for Windows");
    vyk::windows::AnswerSentMessages(window, true);
    HWND dialog = nullptr;
    bool named = false;
    vyk::windows::SetMessageHandler(window, [&](HWND, UINT msg, WPARAM code, LPARAM value) -> LRESULT {
        if (msg != addins::ClientMessage() || code != addins::kCodeAttach || dialog) return 0;
        dialog = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(value));
        if (atOnce) {
            SendDone(dialog, file);
            named = true;
        }
        return 1;
    });
    std::ofstream(ready) << "ready\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dialog && std::chrono::steady_clock::now() < end) {
        if (vyk::windows::ServeSentMessages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!dialog) return 2;
    if (victim) {
        char line[2048];
        std::snprintf(line, sizeof line, "\"%s\" send-done %08X \"%s\"", self,
                      static_cast<unsigned>(vyk::windows::HandleToNumber(dialog)), victim);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (!named) SendDone(dialog, file);
    vyk::windows::DestroyHandle(window);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr, argv[0], false);
    if (argc == 4 && std::strcmp(argv[1], "serve-at-once") == 0) return Serve(argv[2], argv[3], nullptr, argv[0], true);
    if (argc == 4 && std::strcmp(argv[1], "send-done") == 0) {
        SendDone(vyk::windows::NumberToHandle(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16))), argv[3]);
        return 0;
    }
    std::fprintf(stderr, "desktop_peer: serve READY FILE [VICTIM] | serve-at-once READY FILE | send-done HWND PATH\n");
    return 1;
}
