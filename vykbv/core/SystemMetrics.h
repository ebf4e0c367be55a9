// The system's user-interface font: read once when the main window loads and applied by face name
// and character set to every window as it loads; and its name and point size for the print
// defaults.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "vykbv/core/Globals.h"

namespace forms {
class Form;
}

namespace vykbv {

// The record of DEFAULT_GUI_FONT, else of SYSTEM_FONT; all zero when neither can be read.
LOGFONTA GetDefaultGuiFont();

// Keeps the default font's face name (cut at its first NUL) and character set in g.
void GetSystemFontMetrics(Globals& g, forms::Form& mainWindow);

// Gives the window's font, then each control's, the kept face name and character set; a control
// without a font or a property that cannot be set is passed over.
void ApplySystemFont(Globals& g, forms::Form& window);

// Reads the default font again (refreshing what g keeps) and returns its face name and its size in
// points: the height times 72 over the screen's vertical pixels per inch, made positive.
void GetSystemFontNameAndSize(Globals& g, std::string& faceName, std::int32_t& pointSize);

} // namespace vykbv
