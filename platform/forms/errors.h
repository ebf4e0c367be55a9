// How the form runtime raises Visual Basic's run-time errors (invalid property value 380, element
// not found 35601, key not unique 35602, ...): as the automation layer's vyk::com::VbError, which
// carries the number, description and source that become Visual Basic's Err.
//
// No state; safe on any thread.
#pragma once

#include <string>

namespace forms {

// Throws vyk::com::VbError with this number; an empty description takes the standard text.
// source is the raising control's type name ("TreeView") when a control raises it.
[[noreturn]] void RaiseVbError(int number, const std::string& description = {}, const std::string& source = {});

// The standard description of an error number the controls raise ("Invalid property value" for
// 380, "Key is not unique in collection" for 35602); the automation layer's text otherwise.
std::string VbErrorText(int number);

} // namespace forms
