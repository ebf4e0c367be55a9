// The command button: Value = True runs Click at once.
#include "platform/forms/CommandButton.h"

#include <ostream>

namespace forms {

void CommandButton::SetValue(bool value) {
    // The flag also guards against re-entry: a Click handler that sets Value to True on its own
    // button gets no second Click.
    if (!value || pressing_) return;
    pressing_ = true;
    // The destructor clears the flag even when an exception leaves the handler; otherwise every
    // later press would be ignored.
    struct Release {
        bool* p;
        ~Release() { *p = false; }
    } release{&pressing_};
    RaiseEvent(OnClick);
}

void CommandButton::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\" Default=" << (default_ ? "True" : "False")
        << " Cancel=" << (cancel_ ? "True" : "False") << '\n';
}

void CommandButton::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const CommandButton*>(&other)) {
        caption_ = o->caption_;
        style_ = o->style_;
        picture_ = o->picture_;
    }
}

} // namespace forms
