// Opening files and programs through the shell, and starting a program and waiting for it.
#include "vykbv/core/Files.h"

#include <cstring>
#include <vector>

#include "platform/forms/Renderer.h"
#include "platform/win32/codepage.h"
#include "platform/win32/process.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

std::string Ansi(const std::string& utf8) { return vyk::codepage::Utf8ToAnsi(utf8); }

// The insert of message 30161 for a kind of file, as the kind table gives it.
std::string KindInsert(const std::string& kind, const std::string& file, bool tableKindsOnly) {
    static constexpr struct {
        const char* kind;
        int string;
    } kKinds[] = {{".htm", 30}, {".txt", 31}, {".doc", 32}, {".pnn", 33}, {".xls", 34},
                  {".spr", 35}, {"Vyk", 38},  {"TarvForm", 39}};
    for (const auto& k : kKinds) {
        if (kind == k.kind) return LoadResString(k.string);
    }
    if (tableKindsOnly) return std::string();
    if (kind == "HLP") return "Problem finding the help file: " + file;
    return file;
}

} // namespace

// A run list clears bUnattended once it starts, to show its messages as a person's run would; it
// still runs on its own, so the start's kind decides, not the flag.
bool SomebodyToShowFilesTo(const Globals& g) { return !IsUnattendedStart(g) || forms::DisplayAvailable(); }

bool ShellOpenFile(Globals& g, const std::string& file, const std::string& kind, const std::string& parameters,
                   bool noMessageBox) {
    std::string message;
    long helpContext = 30161;
    try {
        const int show = g.bUnattended ? 6 : 9;
        HINSTANCE result = ShellExecuteA(nullptr, "OPEN", Ansi(file).c_str(), Ansi(parameters).c_str(), nullptr, show);
        if (reinterpret_cast<std::intptr_t>(result) > 32) return true;
        message = InsertStrings({KindInsert(kind, file, false)}, LoadResString(30161));
    } catch (...) {
        message = InsertStrings({KindInsert(kind, file, true)}, LoadResString(30161));
        helpContext = 0;
    }
    bool noBox = noMessageBox;
    std::string header;
    ShowErrorMessage(g, VARIANT(), message, noBox, false, header, helpContext, false, false);
    return false;
}

long RunAndWait(const std::string& commandLine) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    std::string line = Ansi(commandLine);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    return static_cast<long>(code);
}

} // namespace vykbv
