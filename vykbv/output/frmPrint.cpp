// The print settings window's load and OK: the record moves between GlobalOptions and a favourite.
#include "vykbv/output/frmPrint.h"

#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"

namespace vykbv {

const std::vector<std::string>& PrintSettingsFieldNames() {
    static const std::vector<std::string> kNames = {
        "sPrinter",  "sFont",       "iFontSize",        "sFontScript", "bBold",       "bItalic",     "bDateTime",
        "bPageNumbers", "bUseFormSettings", "bPortLand", "bPageLength", "bPageWidth", "iPagelength", "iPageWidth",
        "iTop",      "iBottom",     "iLeft",            "iRight",      "iCopies"};
    return kNames;
}

void frmPrint::Load() {
    std::string key = sKey;
    if (key.empty() && g_.Tree != nullptr) {
        if (auto node = g_.Tree->SelectedNode()) key = node->Key;
    }
    const std::string path =
        bGetDefaultSettings ? g_.SettingsRoot + "GlobalOptions" : FavoriteKeyPath(g_, key);
    values_.clear();
    for (const std::string& name : PrintSettingsFieldNames()) {
        values_.emplace_back(name, GetRegValue(g_, HKEY_CURRENT_USER, path, name));
    }
    loadedDefaults_ = bGetDefaultSettings;
    loaded_ = true;
}

bool frmPrint::Cmd0_Click() {
    if (!loaded_) Load();
    std::string key = sKey;
    if (key.empty() && g_.Tree != nullptr) {
        if (auto node = g_.Tree->SelectedNode()) key = node->Key;
    }
    const std::string path =
        (bGetDefaultSettings || key.empty()) ? g_.SettingsRoot + "GlobalOptions" : FavoriteKeyPath(g_, key);
    bool ok = true;
    for (auto& [name, value] : values_) {
        // A setting the defaults never held is not invented here: the window's own defaults do that.
        if (loadedDefaults_ && text::Trim(value).empty()) continue;
        if (!SaveRegValueText(g_, HKEY_CURRENT_USER, path, name, value)) ok = false;
    }
    loaded_ = false;
    return ok;
}

} // namespace vykbv
