// The check box: Value with Click on every change.
#include "platform/forms/CheckBox.h"

#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

// The range test comes first, so a bad value such as 3 raises the error with the old value still
// in place.
void CheckBox::SetValue(int value) {
    if (value < vbUnchecked || value > vbGrayed) RaiseVbError(380, {}, TypeName());
    if (value == value_) return;
    // Stored before Click, so the handler reads the new Value, and setting that same value again
    // from the handler stops at the test above instead of recursing.
    value_ = value;
    RaiseEvent(OnClick);
}

void CheckBox::UserClick() {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    UserMouseDown(vbLeftButton, 0, 0, 0);
    // Assigned directly because the toggle always changes the value, so Click is always due,
    // between MouseDown and MouseUp.
    value_ = value_ == vbChecked ? vbUnchecked : vbChecked;
    RaiseEvent(OnClick);
    UserMouseUp(vbLeftButton, 0, 0, 0);
}

void CheckBox::DefaultKeyPress(int keyAscii) {
    if (keyAscii == vbKeySpace) {
        value_ = value_ == vbChecked ? vbUnchecked : vbChecked;
        RaiseEvent(OnClick);
    }
}

void CheckBox::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\" Value=" << value_ << '\n';
}

void CheckBox::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const CheckBox*>(&other)) {
        value_ = o->value_;
        caption_ = o->caption_;
        alignment_ = o->alignment_;
    }
}

} // namespace forms
