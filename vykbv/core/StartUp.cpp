// Main and the start-up routines: the command line, the checks that end a start that cannot run,
// the run list, the stored window handle, the cancel server's registration and the exit status.
#include "vykbv/core/StartUp.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/forms/MessageLoop.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/machine.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// A run-list line as text: UTF-8 as it is, anything else read in the ANSI code page.
std::string DecodeLine(const std::string& bytes) {
    if (text::IsValidUtf8(bytes)) return bytes;
    return vyk::codepage::AnsiToUtf8(bytes);
}

// The registry's error when the settings store cannot be written or grown (its folder cannot be
// made, it is read-only, its disk is full); ERROR_SUCCESS when a change can be stored.
LONG SettingsStoreWriteError() {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result == ERROR_BUSY ? ERROR_SUCCESS : result;
    // A value written and taken away again: the store's file grows and is written as any change does.
    // Each process its own name: starts side by side would take away each other's probe.
    // One transaction for both, as for any change of several values.
    const std::string probe = "VykStoreCheck." + std::to_string(getpid());
    {
        vyk::registry::WriteGroup group;
        result = RegSetValueExA(key, probe.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
        if (result == ERROR_SUCCESS) result = RegDeleteValueA(key, probe.c_str());
        const LONG ended = group.End();
        if (result == ERROR_SUCCESS) result = ended;
    }
    RegCloseKey(key);
    // Another process's change in progress says nothing of whether this one could be stored.
    return result == ERROR_BUSY ? ERROR_SUCCESS : result;
}

// A start given a favourites file that it did not import (the import noted it in FailedReports).
constexpr int kExitImportFailed = 5;

// The command line as one path: blanks and one pair of quotes around it dropped.
std::string CommandLinePath(const Globals& g) {
    std::string path = text::Trim(g.CommandLine);
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    return text::Trim(path);
}

// A start that names a favourites file which is not there: the import's failure message (1209)
// with the file. Empty for every other start.
std::string MissingImportFileError(const Globals& g) {
    if (IsUnattendedStart(g) || g.bImportAtStart) return std::string();
    const std::string path = CommandLinePath(g);
    if (text::UCase(text::Right(path, 4)) != ".VKF" || FileExists(path)) return std::string();
    return LoadResString(1209) + "\r" + path;
}

// A run-list start whose file gave no names: message 41121 with the file, and why.
std::string RunListFileError(const Globals& g) {
    const std::string path = CommandLinePath(g);
    std::error_code ec;
    const std::filesystem::path native = vyk::path::ToNative(path);
    DWORD reason = ERROR_HANDLE_EOF;
    if (!std::filesystem::is_regular_file(native, ec)) reason = ERROR_FILE_NOT_FOUND;
    else if (!std::ifstream(native, std::ios::binary)) reason = ERROR_ACCESS_DENIED;
    return InsertStrings({path}, LoadResString(41121)) + "\r" + GetSystemErrorText(reason);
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
    // Only the program itself and the scheduler write these commands; one too short to carry its
    // switches is a broken one of theirs, not an interactive start that would wait for nobody.
    if (text::StartsWith(line, "SEPMEM")) {
        if (line.size() > 6) SplitCommandSwitches(g, g.StartSwitches, 10, line.substr(6));
        g.bUnattended = true;
    }
    if (text::StartsWith(line, "SCH")) {
        // The blank in front makes part 1 a blank, so part 2 holds the node switch as for SEPMEM.
        if (line.size() > 6) SplitCommandSwitches(g, g.StartSwitches, 10, " " + line.substr(3));
        g.bUnattended = true;
        g.bScheduledRun = true;
    }
}

bool IsUnattendedStart(const Globals& g) {
    return g.bUnattended || g.bScheduledRun || g.bShortcutRun || g.bRunListStarted;
}

bool IsSeparateProcessStart(const Globals& g) {
    return g.bUnattended && !g.bScheduledRun && !g.bShortcutRun && !g.bRunListStarted;
}

std::string StartSwitchesError(const Globals& g) {
    if (!g.bUnattended || g.bShortcutRun) return std::string();
    const std::vector<std::string>& parts = g.StartSwitches;
    // A switch is its letter and a value; a part of the letter alone names nothing.
    auto hasValue = [&](std::size_t i) { return i < parts.size() && !text::Trim(parts[i].substr(1)).empty(); };
    const bool complete = hasValue(2) && (!g.bScheduledRun || hasValue(3));
    if (complete && !g.bImportAtStart) return std::string();
    return InsertStrings({text::Trim(g.CommandLine)}, LoadResString(41121));
}

bool SettingsStoreDamaged() {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
    if (result == ERROR_SUCCESS) RegCloseKey(key);
    return result == ERROR_BADDB;
}

void EndStartThatCannotRun(Globals& g) {
    std::string message;
    int status = kExitSuccess;
    // Without its machine folder nothing of the program's state exists, not even the query
    // product's registration: that is the failure to name, not a missing product.
    std::string folderError;
    try {
        vyk::machine::Folder();
    } catch (const std::exception& e) {
        folderError = e.what();
    }
    std::string file;
    try {
        if (folderError.empty()) file = vyk::registry::StoreFile().string();
    } catch (const std::exception&) {
        // No store file to name: the message goes without the place.
    }
    LONG writeError = ERROR_SUCCESS;
    if (!folderError.empty()) {
        message = InsertStrings({folderError}, LoadResString(41124));
        status = kExitStartFailed;
    } else if (SettingsStoreDamaged()) {
        message = InsertStrings({file}, LoadResString(41122));
        status = kExitSettingsStoreDamaged;
    } else if ((writeError = SettingsStoreWriteError()) != ERROR_SUCCESS) {
        message = InsertStrings({file, GetSystemErrorText(static_cast<DWORD>(writeError))}, LoadResString(41125));
        status = kExitSettingsStoreDamaged;
    } else if (g.bShortcutRun && g.RunList.size() <= 1) {
        message = RunListFileError(g);
        status = kExitBadCommandLine;
    } else if (std::string missing = MissingImportFileError(g); !missing.empty()) {
        message = missing;
        status = kExitImportFailed;
    } else {
        message = StartSwitchesError(g);
        status = kExitBadCommandLine;
    }
    if (message.empty()) return;
    // The brand names the error log's folder setting and the boxes' title; the main window's load,
    // which sets them otherwise, does not come.
    SetBrandSettings(g);
    if (g.AppTitle.empty()) g.AppTitle = LoadResString(1);
    HourglassOff(g);
    vyk::com::Variant none;
    bool noBox = false;
    std::string header = g.AppTitle;
    ShowErrorMessage(g, none, message, noBox, true, header, 0, false, false);
    throw forms::ProgramEnd(status);
}

int EndOfStartStatus(Globals& g, int exitCode) {
    // A store that a call of this run found damaged is refused from then on: what the run did not
    // store is lost, and the start says so as a start that found it damaged does.
    if (exitCode == kExitSuccess && SettingsStoreDamaged()) {
        std::string file;
        try {
            file = vyk::registry::StoreFile().string();
        } catch (const std::exception&) {
            // The message goes without the place.
        }
        if (g.AppTitle.empty()) g.AppTitle = LoadResString(1);
        std::string message = InsertStrings({file}, LoadResString(41122)), header = g.AppTitle;
        vyk::com::Variant none;
        bool noBox = false;
        ShowErrorMessage(g, none, message, noBox, true, header, 0, false, false);
        return kExitSettingsStoreDamaged;
    }
    if (exitCode == kExitSuccess && !IsUnattendedStart(g) && !g.sImportAtStart.empty()) {
        const std::string importFailure = InsertStrings({LoadResString(1209), g.sImportAtStart}, LoadResString(41014));
        if (std::find(g.FailedReports.begin(), g.FailedReports.end(), importFailure) != g.FailedReports.end())
            return kExitImportFailed;
    }
    if (exitCode != kExitSuccess || !IsUnattendedStart(g) || g.FailedReports.empty()) return exitCode;
    std::string header =
        InsertStrings({text::Trim(g.CommandLine), std::to_string(g.FailedReports.size())}, LoadResString(41120));
    if (g.bScheduledRun) header = LoadResString(30160) + " " + header;
    AppendToErrorLog(g, ErrorLogPath(g), header, g.FailedReports);
    return kExitReportFailed;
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
        // A file's byte order mark says UTF-8; it is no part of the first favourite's name.
        if (g.RunList.size() == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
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
