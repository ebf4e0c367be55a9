// A form's window menu as its program left it (see WindowMenu.h).
#include "platform/forms/WindowMenu.h"

#include "platform/forms/Form.h"
#include "platform/win32/menu.h"

namespace forms {

WindowMenuCommands WindowMenuOf(const Form& form) {
    WindowMenuCommands commands;
    HWND h = form.hWndIfLoaded();
    if (h == nullptr) return commands;
    commands.minimize = vyk::windows::SystemMenuOffers(h, SC_MINIMIZE);
    commands.maximize = vyk::windows::SystemMenuOffers(h, SC_MAXIMIZE);
    commands.close = vyk::windows::SystemMenuOffers(h, SC_CLOSE);
    return commands;
}

} // namespace forms
