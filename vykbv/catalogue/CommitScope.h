// The commit-scope field of the copy options and the copy window: the rule for what may stand in it
// and the ten-row steps of its spinner.
#pragma once

#include <string>

#include "platform/forms/ScrollBar.h"
#include "platform/forms/TextBox.h"

namespace vykbv {

// The text the field keeps for a typed text: empty for a text that is not a number, else the
// leading number rounded to a whole number (halves to even) within the 32-bit range.
std::string CommitScopeText(const std::string& typed);

// One spinner step of ten rows: up from no number gives "10", a number below 2147483637 grows by 10;
// down, a number shrinks by 10 to at least 0; everything else stays as it is.
std::string CommitScopeStep(const std::string& text, bool up);

// Wires the field and its spinner: the field keeps its rule after every change, and the spinner,
// resting at 100, steps the field whichever part of it is clicked.
void WireCommitScope(forms::TextBox& field, forms::VScrollBar& spinner);

} // namespace vykbv
