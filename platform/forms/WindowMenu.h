// What a form's window menu still offers, as its program left it (RemoveMenu on the menu
// GetSystemMenu gives for the form's handle), for the renderer that asks the window manager for
// no more than that.
#pragma once

namespace forms {

class Form;

struct WindowMenuCommands {
    bool minimize = true;
    bool maximize = true;
    bool close = true;
};

// Every command while the form has no handle or its menu was never changed.
WindowMenuCommands WindowMenuOf(const Form& form);

} // namespace forms
