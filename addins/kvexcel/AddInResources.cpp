// Choosing and loading the Excel add-in's resource library (see AddInResources.h).
#include "addins/kvexcel/AddInResources.h"

#include "addins/common/RegistryKey.h"

#include "platform/com/activation.h"
#include "addins/common/ConnectionDialog.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/module.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kvexcel {
namespace {

// Chooses the resource library by language, loads it once and serves the add-in's texts and help
// references from it. The wanted language comes from the user's options or the environment, is
// mapped to a shipped code and falls back to ENU if that library's file is missing. The module
// handle behind Loaded() is the shared state: LoadResources sets it, LoadText reads it and
// FreeResources clears it. Until LoadResources has succeeded, LoadText gives empty texts.
[[maybe_unused]] const char kModuleAnchor = 0;

HINSTANCE& Loaded() {
    static HINSTANCE module = nullptr;
    return module;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A missing key, a missing value, another value type and a value longer than 1023 bytes all come
// back as an empty string. Variables in a REG_EXPAND_SZ value are not expanded.
std::string ReadString(HKEY root, const char* subKey, const char* name) {
    addins::RegistryKey key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return {};
    char data[1024] = {};
    // One byte is held back so that the zeroed buffer stays terminated even if the stored value
    // has no final zero.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return std::string(data, strnlen(data, size));
}

// The system's language: on this machine the locale of the environment ("fr_FR.UTF-8" gives
// "FR"), which the mapping then completes.
std::string SystemLanguage() {
    // The first variable that starts with two letters wins. "C" is too short and is passed over;
    // "POSIX" gives "PO", which ShippedLanguage turns into ENU.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && std::strlen(value) >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) &&
            std::isalpha(static_cast<unsigned char>(value[1])))
            return Upper(std::string(value, 2));
    }
    return "ENU";
}

// The dialog the add-in shows while the desktop program works, on the library that lacks one.
void EnsureMainDialog(HINSTANCE module) {
    vyk::mfc::DialogTemplate existing;
    // A dialog that the library brings itself takes precedence, and a second call finds the one
    // registered by the first.
    if (vyk::mfc::FindDialogTemplate(module, IDD_MAIN, existing)) return;
    using vyk::mfc::ControlKind;
    using vyk::mfc::DialogUnitsToPixelsX;
    using vyk::mfc::DialogUnitsToPixelsY;
    const auto box = addins::DialogUnitsBox;
    vyk::mfc::DialogTemplate dialog;
    dialog.caption = "Vyk for Windows Add-In";
    dialog.size = CSize{DialogUnitsToPixelsX(186), DialogUnitsToPixelsY(62)};
    dialog.items = {
        {IDC_MAIN_STATUS, ControlKind::Static, "", box(6, 6, 174, 28)},
        {IDCANCEL, ControlKind::PushButton, "Cancel", box(40, 42, 50, 14)},
        {static_cast<int>(IDC_MAIN_HELP), ControlKind::PushButton, "&Help", box(96, 42, 50, 14)},
    };
    vyk::mfc::RegisterDialogTemplate(module, IDD_MAIN, std::move(dialog));
}

} // namespace

std::string ShippedLanguage(const std::string& abbreviation) {
    static const char* const kShipped[] = {"ARE", "CHT", "DAN", "DES", "DEU", "ENU", "ESN", "FRA", "FRB", "FRC",
                                           "FRS", "HEB", "ITA", "ITS", "JPN", "KOR", "PTB", "PTG", "SVE"};
    // An exact code is tried before the two-letter groups, so "frc" stays FRC while "fr" or "FRX"
    // becomes FRA.
    const std::string code = Upper(abbreviation);
    for (const char* shipped : kShipped)
        if (code == shipped) return code;
    const std::string two = code.substr(0, 2);
    if (two == "FR") return "FRA";
    if (two == "DE") return "DEU";
    if (two == "IT") return "ITA";
    if (two == "AR") return "ARE";
    if (two == "ES") return "ESN";
    if (two == "PT") {
        OSVERSIONINFOA version{};
        // GetVersionExA fails unless the size is set beforehand, and a failed call counts as not
        // being old NT.
        version.dwOSVersionInfoSize = sizeof version;
        const bool oldNt = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion <= 4;
        return oldNt ? "PTB" : "ENU";
    }
    return "ENU";
}

std::string UserInterfaceLanguage() {
    std::string language = ReadString(HKEY_CURRENT_USER, "Software\\Harbek\\Navrel\\Options", "UILanguage");
    if (language.empty()) language = SystemLanguage();
    return ShippedLanguage(language);
}

// Only a successful load is remembered; after a failure the next call searches again and shows the
// box again.
HINSTANCE LoadResources() {
    if (Loaded()) return Loaded();
    const std::string folder = ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vykwin.exe", "Path");
    std::string language = UserInterfaceLanguage();
    // A resource library here is "<name>.rc" (platform/mfc/module.h).
    auto exists = [&](const std::string& lang) {
        // The error code overload makes an unreadable path count as missing instead of throwing.
        std::error_code ec;
        return !folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / ("kvurc" + lang + ".rc"), ec);
    };
    if (!exists(language) && language != "ENU") language = "ENU";
    HINSTANCE module = nullptr;
    if (exists(language)) {
        // The library is loaded by its bare name, so its folder has to be on the resource path
        // first.
        vyk::mfc::AddResourcePath(folder);
        module = vyk::mfc::LoadResourceLibrary("kvurc" + language);
    }
    if (!module) {
        AfxMessageBox("Resource dll could not be loaded.", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    EnsureMainDialog(module);
    Loaded() = module;
    return module;
}

HINSTANCE Resources() { return Loaded(); }

std::string LoadText(UINT id) {
    if (!Loaded()) return {};
    CStringA text;
    text.LoadString(id, Loaded());
    return std::string(text.GetString());
}

std::string OwnFolder() {
    // The address of a constant in this library identifies the file it was loaded from, so the
    // folder is the add-in's and not that of the host program.
    std::string folder = vyk::system::ModulePath(&kModuleAnchor).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string HelpFile() { return OwnFolder() + "vykwin.hlp"; }

// With the add-in in "/opt/vyk/", context 4013 gives "/opt/vyk/vykwin.hlp!4013".
std::string HelpReference(DWORD context) { return HelpFile() + "!" + std::to_string(context); }

// After this LoadText gives empty texts, and the next LoadResources chooses the language afresh.
void FreeResources() { Loaded() = nullptr; }

} // namespace kvexcel
