// The remembered variable values (key "Variables"), a favourite's global variable pairs ("gV<n>"),
// the Vortiq tab of the report properties dialog (severity code and folder name), and enabling a
// frame together with the controls placed on it.
#pragma once

#include <functional>
#include <string>

#include "vykbv/core/Globals.h"

namespace forms {
class Control;
class Label;
class TextBox;
} // namespace forms

namespace vykbv {

// Fills g.StoredVariables from "Variables" and sets g.bStoredVariablesLoaded; a missing or empty key
// leaves both as they were.
void LoadStoredVariables(Globals& g);

// True when the favourite has a non-empty gV<n>: the name is the text before the first LF LF, the
// value the text after it (a text without the separator is all name, value empty). On false name
// and value keep what they held.
bool GetGlobalVarPair(Globals& g, int n, const std::string& key, std::string& name, std::string& value);

// The controls of the report properties dialog that the Vortiq tab uses.
struct VortiqTabControls {
    std::function<void(int tab, bool visible)> SetTabVisible; // Tabstrip1.TabVisible(tab) = visible
    forms::TextBox* txtSeverity = nullptr;
    forms::Label* lblSeverity = nullptr;
    forms::TextBox* txtName = nullptr;
};

// Shows the tab only while the Vortiq option is on; then loads (load flag) or saves its fields.
// Every error is passed over.
void SetTabVisible(Globals& g, bool load, bool unused, VortiqTabControls& form, int tabIndex, const std::string& key);
void SaveSeverityCode(Globals& g, const std::string& key, VortiqTabControls& form);
void LoadVortiqTab(Globals& g, const std::string& key, VortiqTabControls& form);

// Enables or disables the frame and every control whose container has the frame's name.
void EnableFrameControls(forms::Control& frame, bool enabled);

} // namespace vykbv
