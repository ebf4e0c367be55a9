// The last file-dialog folder, centring windows and plain captions.
#include "vykbv/core/Office.h"

#include "platform/forms/Form.h"
#include "platform/forms/Screen.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/MainWindowHost.h"

namespace vykbv {

// Remembers the last file-dialog folder in the registry, centres windows and cleans captions.
// Reading and saving the folder share one key and value name, which must stay the same in both.
// Centring can also start the main window's timer, through g.MainWindow when that is set.
std::string GetLastFilePath(Globals& g) {
    return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "FilePath");
}

void SaveLastFilePath(Globals& g, const std::string& path, bool isFolder) {
    std::string folder = path;
    if (!isFolder) {
        // "C:\Data\a.txt" is cut to "C:\Data\". For a bare "a.txt" the folder is empty, which
        // SaveRegValue stores as one blank.
        const std::size_t at = path.find_last_of("\\/");
        folder = at == std::string::npos ? std::string() : path.substr(0, at + 1);
    }
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "FilePath", folder);
}

void CenterForm(Globals& g, forms::Form& window) {
    window.SetLeft((Screen.Width() - window.Width()) / 2);
    window.SetTop((Screen.Height() - window.Height()) / 2);
    // The name is compared in upper case, so the literal must stay so.
    if (text::UCase(window.Name()) == "FRMSELECTQRY") EnableMainTimer(g);
}

void EnableMainTimer(Globals& g) {
    if (g.MainWindow != nullptr) g.MainWindow->EnableTimer1();
}

std::string CleanCaption(const std::string& textIn) {
    std::string out;
    for (const char c : textIn) {
        if (c == '_') out += ' ';
        else if (c != '&') out += c;
    }
    return out;
}

} // namespace vykbv
