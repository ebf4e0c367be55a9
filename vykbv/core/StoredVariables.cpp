// Remembered variables, global variable pairs, the Vortiq tab and frame enabling.
#include "vykbv/core/StoredVariables.h"

#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/publicfolders/PublicFolders.h"

namespace vykbv {

// Keeps registry-held settings and the dialog controls that show them in step. The stored
// variables become name and value rows in g, while a favourite's own values are read under the
// path that FavoriteKeyPath builds from its key. For the Vortiq tab, SetTabVisible is the entry:
// it hands over to LoadVortiqTab or SaveSeverityCode, which meet in the SevCode value, so both
// must keep using that name.
void LoadStoredVariables(Globals& g) {
    const std::string path = g.SettingsRoot + "Variables";
    if (!OpenRegKey(g, HKEY_CURRENT_USER, path)) return;
    std::vector<std::string> names;
    EnumRegValueNames(g, names);
    // An empty first name counts as no variables at all, so the flag and the rows already in g
    // stay as they are.
    if (names.empty() || names[0].empty()) return;
    g.bStoredVariablesLoaded = true;
    g.StoredVariables.assign(names.size(), StoredVariableRow{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        g.StoredVariables[i][0] = names[i];
        g.StoredVariables[i][1] = GetRegValue(g, HKEY_CURRENT_USER, path, names[i]);
    }
}

bool GetGlobalVarPair(Globals& g, int n, const std::string& key, std::string& name, std::string& value) {
    const std::string pair =
        text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "gV" + std::to_string(n)));
    if (pair.empty()) return false;
    // Only the first separator splits: "Region", LF LF, "North" gives Region and North, and a
    // later LF LF stays inside the value.
    const std::size_t separator = pair.find("\n\n");
    if (separator == std::string::npos) {
        name = pair;
        value.clear();
    } else {
        name = pair.substr(0, separator);
        value = pair.substr(separator + 2);
    }
    return true;
}

void SetTabVisible(Globals& g, bool load, bool, VortiqTabControls& form, int tabIndex, const std::string& key) {
    try {
        // Visibility is set before the option is tested, so that switching the option off also
        // hides the tab; the stored code is then neither read nor written.
        if (form.SetTabVisible) form.SetTabVisible(tabIndex, g.bVortiqEnabled);
        if (!g.bVortiqEnabled) return;
        if (load) {
            LoadVortiqTab(g, key, form);
        } else {
            SaveSeverityCode(g, key, form);
        }
    } catch (...) {
        // Any error ends the operation quietly, a key without a tree node among them.
    }
}

void SaveSeverityCode(Globals& g, const std::string& key, VortiqTabControls& form) {
    if (form.txtSeverity == nullptr) return;
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "SevCode", form.txtSeverity->Text());
}

void LoadVortiqTab(Globals& g, const std::string& key, VortiqTabControls& form) {
    std::optional<TreeNodeFacts> node;
    if (g.Tree != nullptr) node = g.Tree->FindNode(key);
    // A key without a node, or with an image name starting with "Stack", is no report: the
    // severity controls are disabled and the box keeps its text.
    const bool report = node && !text::StartsWith(node->Image, "Stack");
    if (form.txtSeverity != nullptr) form.txtSeverity->SetEnabled(report);
    if (form.lblSeverity != nullptr) form.lblSeverity->SetEnabled(report);
    if (report && form.txtSeverity != nullptr)
        form.txtSeverity->SetText(text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "SevCode")));
    if (form.txtName == nullptr) return;
    // The name is what follows the first "+", so "a+b+c" shows "b+c"; a key without "+" is shown
    // whole, disabled and struck through.
    const std::size_t plus = key.find('+');
    form.txtName->SetText(plus == std::string::npos ? key : key.substr(plus + 1));
    std::int16_t server = 0;
    const bool enabled = plus != std::string::npos && IsPublicReportNode(g, key, server);
    form.txtName->SetEnabled(enabled);
    form.txtName->Font().Strikethrough = !enabled;
}

void EnableFrameControls(forms::Control& frame, bool enabled) {
    for (forms::Control* control : frame.Parent().Controls()) {
        // The trap sits inside the loop so that one failing control does not keep the rest from
        // being changed.
        try {
            if (control == nullptr || control == &frame) continue;
            forms::Control* container = control->Container();
            if (container != nullptr && container->Name() == frame.Name()) control->SetEnabled(enabled);
        } catch (...) {
            // A control that cannot be changed is passed over.
        }
    }
    frame.SetEnabled(enabled);
}

} // namespace vykbv
