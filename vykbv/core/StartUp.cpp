// Main and the start-up routines: the command line, the run list, the stored window handle and the
// cancel server's registration.
#include "vykbv/core/StartUp.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// A run-list line as text: UTF-8 as it is, anything else read in the ANSI code page.
std::string DecodeLine(const std::string& bytes) {
    if (text::IsValidUtf8(bytes)) return bytes;
    return vyk::codepage::AnsiToUtf8(bytes);
}

} // namespace

void ParseCommandLine(Globals& g) {
    std::string line = text::Trim(g.CommandLine);
    if (!line.empty() && line.front() == '"') line.erase(0, 1);
    if (!line.empty() && line.back() == '"') line.pop_back();

    g.RunList.assign(1, std::string());
    const std::string extension = text::UCase(text::Trim(text::Right(line, 4)));
    if (!line.empty() && extension == ".VKS") {
        ReadRunListFile(g, text::Trim(line));
        g.bShortcutRun = true;
        g.bUnattended = true;
        return;
    }
    if (extension == ".VKF" && FileExists(text::Trim(line))) {
        g.sImportAtStart = text::Trim(line);
        g.bImportAtStart = true;
    }
    if (text::StartsWith(line, "SEPMEM") && line.size() > 6) {
        SplitCommandSwitches(g, g.StartSwitches, 10, line.substr(6));
        g.bUnattended = true;
    }
    if (text::StartsWith(line, "SCH") && line.size() > 6) {
        // The blank in front makes part 1 a blank, so part 2 holds the node switch as for SEPMEM.
        SplitCommandSwitches(g, g.StartSwitches, 10, " " + line.substr(3));
        g.bUnattended = true;
        g.bScheduledRun = true;
    }
}

void SplitCommandSwitches(Globals& g, std::vector<std::string>& parts, int maxParts, const std::string& text) {
    if (maxParts < 0) maxParts = 0;
    const std::string& source = text.empty() ? g.CommandLine : text;
    parts.assign(1, std::string());
    int opened = 0;
    bool open = false;
    for (const char c : source) {
        if (c == '/') {
            open = false;
            continue;
        }
        if (!open) {
            if (opened >= maxParts) break;
            ++opened;
            parts.emplace_back();
            open = true;
        }
        parts.back() += c;
    }
}

void ReadRunListFile(Globals& g, const std::string& path) {
    g.RunList.assign(1, std::string());
    std::ifstream file(vyk::path::ToNative(path), std::ios::binary);
    if (!file) return;
    std::string line;
    auto flush = [&] {
        if (!line.empty()) g.RunList.push_back(DecodeLine(line));
        line.clear();
    };
    // Lines end at CR, LF or CR LF, as the text reader of the platform ends them.
    char c = 0;
    bool afterCr = false;
    while (file.get(c)) {
        if (c == '\n') {
            if (!afterCr) flush();
            afterCr = false;
            continue;
        }
        afterCr = false;
        if (c == '\r') {
            flush();
            afterCr = true;
            continue;
        }
        line += c;
    }
    flush();
}

void SaveMainWindowHandle(Globals& g, long hWnd) {
    if (g.bRunListStarted || g.bUnattended || g.bShortcutRun) return;
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Hwnd", text::Trim(text::Str(hWnd)));
}

std::string CancelServerProgramPath(const Globals& g) {
    const std::string wanted = BrandFilePrefix(g) + "bvcan.exe";
    // File names here keep their case while the program's own test ignores it: the file in the
    // program folder whose name matches, with or without the ".exe", is the one that runs.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(vyk::path::ToNative(g.AppPath), error)) {
        const std::string name = text::UCase(entry.path().filename().string());
        if (name == text::UCase(wanted) || name + ".EXE" == text::UCase(wanted))
            return vyk::path::Join(g.AppPath, entry.path().filename().string());
    }
    return vyk::path::Join(g.AppPath, wanted);
}

void RepairCancelServerRegistration(Globals& g) {
    try {
        const std::string clsid = text::Trim(GetRegValue(g, HKEY_CLASSES_ROOT, "BvCAN.BvCancel\\Clsid", ""));
        bool stale = true;
        if (!clsid.empty()) {
            const std::string registered =
                text::Trim(GetRegValue(g, HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", ""));
            // The registration may quote the program path; the program is the same either way.
            std::string program = registered;
            if (program.size() >= 2 && program.front() == '"') {
                const std::size_t close = program.find('"', 1);
                if (close != std::string::npos) program = program.substr(1, close - 1);
            }
            stale = text::UCase(vyk::path::ToNative(program)) != text::UCase(CancelServerProgramPath(g));
        }
        if (!stale) return;
        DeleteRegKey(g, HKEY_CLASSES_ROOT, "BvCAN.BvCancel\\Clsid");
        DeleteRegKey(g, HKEY_CLASSES_ROOT, "BvCAN.BvCancel");
        if (clsid.empty()) return;
        const std::string classKey = "CLSID\\" + clsid;
        if (EnumRegSubKeys(g, HKEY_CLASSES_ROOT, classKey, "")) {
            const std::vector<RegEnumRow> subkeys = g.RegEnumArray;
            for (const RegEnumRow& row : subkeys) {
                if (row[1].empty()) continue;
                const std::string subkey = classKey + "\\" + row[1];
                if (EnumRegSubKeys(g, HKEY_CLASSES_ROOT, subkey, "")) {
                    const std::vector<RegEnumRow> inner = g.RegEnumArray;
                    for (const RegEnumRow& r : inner) {
                        if (!r[1].empty()) DeleteRegKey(g, HKEY_CLASSES_ROOT, subkey + "\\" + r[1]);
                    }
                }
                DeleteRegKey(g, HKEY_CLASSES_ROOT, subkey);
            }
        }
        DeleteRegKey(g, HKEY_CLASSES_ROOT, classKey);
    } catch (...) {
        // Errors while removing the registration are ignored: the next creation registers again.
    }
}

} // namespace vykbv
