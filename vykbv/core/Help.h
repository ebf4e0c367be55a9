// Help topics: the table that maps a window's help context id to its help page, and opening that
// page in the user's browser through the shell.
#pragma once

#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// Adds the 37 topics to g.HelpTopics (keyed by context id as text), in table order.
void LoadHelpTopics(Globals& g);

// The page of the topic with ".htm" appended, or the empty text when the table has no such id.
std::string GetHelpPage(Globals& g, long contextId);

// The full path of the help page of the id ("bv.htm" for an id without a topic): the program folder,
// "Help/l.<language>/Brevona/<page>" in the first brand, "Help/Brevona/<page>" in the second.
std::string HelpPagePath(Globals& g, long contextId);

// The program's own help file (the program folder and the brand's help file), the one every
// message box of the program names.
std::string ProgramHelpFile(const Globals& g);

// Opens the page of the topic; id 0 does nothing. A page the shell cannot open is reported through
// the file layer's message 30161.
void ShowHelpTopic(Globals& g, long contextId, const std::string& unusedWindow = std::string());

} // namespace vykbv
