// Small window helpers every file dialog and a few windows use: the folder last used in a file
// dialog, centring a window on the screen, and a plain caption from a name.
#pragma once

#include <string>

#include "vykbv/core/Globals.h"

namespace forms {
class Form;
}

namespace vykbv {

// The UserInfo value "FilePath" (with its trailing separator), or the empty text.
std::string GetLastFilePath(Globals& g);
// Stores a folder unchanged, or a file path's part up to and including its last separator ("\" or
// "/"; the empty text without one).
void SaveLastFilePath(Globals& g, const std::string& path, bool isFolder);
// Centres the window on the screen; the main window then also enables its start-up timer.
void CenterForm(Globals& g, forms::Form& window);
// Enables the main window's one-shot Timer1.
void EnableMainTimer(Globals& g);
// "_" becomes a blank, "&" is dropped.
std::string CleanCaption(const std::string& textIn);

} // namespace vykbv
