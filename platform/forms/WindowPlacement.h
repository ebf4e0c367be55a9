// Where a form's window stands in the normal state, kept while the window is maximised or
// minimised (the window system's placement record), and the window manager's change of state.
#pragma once

namespace forms {

class Form;

struct Placement {
    double left, top, width, height; // twips
};

// The placement of the window in the normal state, also while it is maximised or minimised.
Placement NormalPlacement(const Form& form);

// The window manager maximised, minimised or restored the window (its title-bar buttons): the
// form takes the state (Resize follows); a restore brings it back to its normal placement.
void UserWindowState(Form& form, int state);

} // namespace forms
