// The spreadsheet stand-in's add-in libraries: opening the ones its start-up values name, and
// RegisterXLL and Run over the add-in host (platform/xlcall/xll_host.h).
#include "platform/office/excel_application.h"
#include "platform/win32/registry.h"
#include "platform/xlcall/xll_host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace vyk::office {
namespace {

// The options key of the running version, under the current user.
std::string OptionsKey(const std::string& version) {
    const int major = std::atoi(version.c_str());
    if (major <= 7) return "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
    if (major == 8) return "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";
    return "Software\\Microsoft\\Office\\" + std::to_string(major) + ".0\\Excel\\Options";
}

// "/R \"file\"" (or a bare file) to the file; empty when it names none.
std::string FileOfLoadCommand(std::string command) {
    if (command.size() >= 2 && (command[0] == '/' || command[0] == '-') && std::toupper(static_cast<unsigned char>(command[1])) == 'R')
        command.erase(0, 2);
    while (!command.empty() && command.front() == ' ') command.erase(0, 1);
    if (command.size() >= 2 && command.front() == '"') {
        const size_t close = command.find('"', 1);
        return close == std::string::npos ? std::string() : command.substr(1, close - 1);
    }
    return command;
}

vyk::xlcall::AddInHost& HostOf(const std::shared_ptr<ExcelState>& state) {
    if (!state->addIns) state->addIns = std::make_shared<vyk::xlcall::AddInHost>(state);
    return *state->addIns;
}

} // namespace

void OpenStartupAddIns(const std::shared_ptr<ExcelState>& state) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, OptionsKey(state->version).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::pair<long, std::string>> files;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLen = sizeof name;
        char data[2048];
        DWORD dataLen = sizeof data - 1;
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<LPBYTE>(data), &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string valueName(name, nameLen);
        if (valueName.size() < 4) continue;
        std::string head = valueName.substr(0, 4);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::string digits = valueName.substr(4);
        if (head != "OPEN" || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        data[dataLen] = '\0';
        if (std::string file = FileOfLoadCommand(data); !file.empty()) files.emplace_back(std::atol(digits.c_str()), file);
    }
    RegCloseKey(key);
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, file] : files) HostOf(state).Open(file);
}

bool OpenAddIn(const std::shared_ptr<ExcelState>& state, const std::string& file) { return HostOf(state).Open(file); }

bool RunAddInCommand(ExcelState& state, const std::string& name, int& result) {
    return state.addIns && state.addIns->RunCommand(name, &result);
}

void CloseAddIns(ExcelState& state) {
    if (auto host = std::exchange(state.addIns, nullptr)) host->CloseAll();
}

} // namespace vyk::office
