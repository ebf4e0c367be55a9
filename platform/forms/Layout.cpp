// Writing a form's layout table into its model.
#include "platform/forms/Layout.h"

#include <stdexcept>

namespace forms {

// Sizes the form, then moves the named controls row by row. A row without a matching control
// throws, naming it as Name(2) for index 2 or plain Name for a negative index; the rows before it
// stay applied.
void ApplyLayout(Form& form, const FormLayout& layout) {
    form.SetWidth(layout.width);
    form.SetHeight(layout.height);
    form.SetStartUpPosition(layout.startUpPosition);
    for (const Place& p : layout.places) {
        Control* c = form.FindControl(p.name, p.index);
        if (c == nullptr)
            throw std::logic_error(form.Name() + "'s layout places " + p.name +
                                   (p.index >= 0 ? "(" + std::to_string(p.index) + ")" : std::string()) +
                                   ", which the form does not have");
        c->Move(p.left, p.top, p.width, p.height);
    }
}

} // namespace forms
