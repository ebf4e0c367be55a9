// The form helpers the program core uses now: the hourglass pointer (which does nothing in
// unattended and scheduled runs), the look-ups of the output application table, and the creation
// of the cancel server object.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

void HourglassOn(Globals& g);
void HourglassOff(Globals& g);

// With lookUp: the type word of the OutputAppTable row whose display text equals the text, both
// without surrounding blanks, or the empty text. Without: the text itself, or "NotePad" when blank.
std::string GetOutputApplication(Globals& g, const std::string& text, bool lookUp);
// The display text of the first row with that type word; string 31 when none or it is empty.
std::string GetOutputApplicationText(Globals& g, const std::string& typeWord);

// The command that registers this copy's cancel server program: its path in quotes (the program
// folder may hold blanks) followed by "/regserver".
std::string CancelServerRegisterCommandLine(const Globals& g);

// Creates the cancel server object; when that fails, runs the program's registration once and
// tries again. Nothing (an empty object) when it still cannot be created.
vyk::com::Object CreateCancelServer(Globals& g);

} // namespace vykbv
