// A form's layout as data: the window's outer size and start position, and one row per control
// with its place in its container, in twips. Each form keeps its table in a file of its own beside
// the form's code, so a person reads where every control sits in one place and a test can walk
// every form's controls.
//
// Stands in for the design-time part of a Visual Basic form file (the Begin ... End blocks' Left,
// Top, Width and Height). No state: ApplyLayout writes the table into the form's model once, and
// code may move controls afterwards as the form's behaviour needs. User-interface thread only.
#pragma once

#include <span>
#include <string>

#include "platform/forms/Form.h"

namespace forms {

// One control's place: its name and control-array index (-1 for a lone control), then Left, Top,
// Width and Height in twips, measured inside its container (the form's client area, a frame, a
// picture box or a tabbed dialog).
struct Place {
    const char* name;
    int index;
    int left, top, width, height;
};

struct FormLayout {
    // The window's outer size in twips, border and caption included (Width and Height).
    int width, height;
    // vbStartUpManual, vbStartUpOwner, vbStartUpScreen or vbStartUpWindowsDefault.
    int startUpPosition;
    std::span<const Place> places;
};

// Sizes the form and places every control the table names. A row that names no control of the
// form is a programmer's error: std::logic_error names it, so any test that builds the form fails.
void ApplyLayout(Form& form, const FormLayout& layout);

} // namespace forms
