// Visual Basic's MsgBox and InputBox: every box goes to the process's Host, which answers as the
// person would (a scripted test Host, or the unattended Host that takes the default button).
//
// Stands in for the Visual Basic message and input boxes. No state of its own: the Host keeps
// the record of what was shown. User-interface thread only. Deliberate difference: the title of a
// box shown without one is App.Title, resolved here, so the Host always sees the real title.
#pragma once

#include <string>

#include "platform/forms/Constants.h"

// Shows a message box; returns vbOK, vbCancel, vbYes, vbNo, ... as answered. Buttons carries the
// button set, icon, default button and the vbMsgBoxRight / vbMsgBoxRtlReading bits unchanged.
int MsgBox(const std::string& Prompt, int Buttons = vbOKOnly, const std::string& Title = "",
           const std::string& HelpFile = "", int Context = 0);

// Shows an input box; returns the text entered, or "" when the person cancels.
std::string InputBox(const std::string& Prompt, const std::string& Title = "", const std::string& Default = "",
                     double XPos = -1, double YPos = -1, const std::string& HelpFile = "", int Context = 0);

namespace forms {
// The default answer of a box with these buttons (vbDefaultButton1..3 choose among them).
int DefaultAnswer(int buttons);
} // namespace forms
