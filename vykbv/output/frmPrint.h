// The print settings window, as far as the program core drives it now: loaded over the default
// print settings and confirmed with OK, it stores them as a favourite's print settings. Its
// controls and its own dialog belong to the output subsystem and are still to come.
#pragma once

#include <string>
#include <vector>

#include "vykbv/core/Globals.h"

namespace vykbv {

// The value names of the print settings record, stored under the same names.
const std::vector<std::string>& PrintSettingsFieldNames();

class frmPrint {
public:
    explicit frmPrint(Globals& g) : g_(g) {}

    // Set before Load: the window shows and edits the defaults under GlobalOptions.
    bool bGetDefaultSettings = false;
    // The favourite key the settings are saved under; the selected node's key when empty.
    std::string sKey;

    // Reads the settings (the defaults, or the favourite's) into the window.
    void Load();
    // OK: saves the settings held by the window under sKey (or the defaults) and unloads.
    // False when a value could not be written.
    bool Cmd0_Click();

private:
    Globals& g_;
    std::vector<std::pair<std::string, std::string>> values_;
    bool loaded_ = false;
    bool loadedDefaults_ = false;
};

} // namespace vykbv
