// Carrying out the uninstaller's list (see UninstallList.h).
#include "addins/kvuninst/UninstallList.h"

#include "platform/win32/process.h"
#include "platform/winsock/library.h"

#include <cstdio>
#include <fstream>
#include <vector>

#ifndef SW_HIDE
#define SW_HIDE 0
#endif

namespace kvuninst {
namespace {

using UninstEntry = int (*)(long value, HMODULE module, long reserved);

// The entry is looked up by name and gets the module's own handle; a library lacking it is still
// released.
void CallLibrary(const std::string& path, Mode mode, long value) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return;
    const char* entry = mode == Mode::Initialize ? "UninstInitialize" : "UninstUnInitialize";
    if (auto fn = reinterpret_cast<UninstEntry>(GetProcAddress(module, entry))) fn(value, module, 0);
    FreeLibrary(module);
}

void RunCommand(const std::string& line, unsigned timeoutMs) {
    // CreateProcessA may write into its command line, so it gets a mutable, NUL-terminated copy.
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    // A command that outlives the wait is left running; the list goes on.
    WaitForSingleObject(info.hProcess, timeoutMs);
    // Closing the handles does not end the process.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

} // namespace

std::optional<std::filesystem::path> FindUninstallList(const std::filesystem::path& windowsFolder,
                                                       const std::filesystem::path& libraryFolder) {
    // The order sets precedence. An empty folder is skipped, since joining it would give a bare
    // "kvuninst.txt", looked up in the current directory.
    for (const auto& folder : {windowsFolder, libraryFolder}) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / "kvuninst.txt";
        if (std::ifstream(candidate, std::ios::binary)) return candidate;
    }
    return std::nullopt;
}

// Mode and value reach only the "dll:" lines; other lines run as commands in either mode.
void RunUninstallList(const std::filesystem::path& list, Mode mode, long value, unsigned commandTimeoutMs) {
    std::ifstream in(list, std::ios::binary);
    if (!in) return;
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        // Skipped lines count too, so the logged number matches the file.
        ++number;
        // Binary reading keeps the CR of a CRLF ending; it goes before the length check, so 266
        // characters plus CRLF still pass.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLineLength) {
            std::fprintf(stderr, "kvuninst: line %u of %s has %zu characters (at most %zu); skipped\n", number,
                         list.string().c_str(), line.size(), kMaxLineLength);
            continue;
        }
        // Matches at the line start only and by case: "dll:kvexcel.dll" loads "kvexcel.dll", while
        // "DLL:kvexcel.dll" is run as a command.
        if (line.rfind("dll:", 0) == 0)
            CallLibrary(line.substr(4), mode, value);
        else
            RunCommand(line, commandTimeoutMs);
    }
}

} // namespace kvuninst
