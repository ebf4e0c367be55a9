// The option button: one on per group (the buttons with the same container and tab).
#include "platform/forms/OptionButton.h"

#include <ostream>

#include "platform/forms/Form.h"

namespace forms {

void OptionButton::SetValue(bool value) {
    if (!value) {
        value_ = false;
        return;
    }
    // The others are cleared through value_ directly, so no Click is raised for them. Container
    // and tab must both match: two tabs of one container are separate groups.
    for (Control* c : Parent().Controls()) {
        auto* o = dynamic_cast<OptionButton*>(c);
        if (o && o != this && o->Container() == Container() && o->ContainerTab() == ContainerTab()) o->value_ = false;
    }
    if (value_) return;
    // Set before the event, so a Click handler already sees this button on and the rest of its
    // group off.
    value_ = true;
    RaiseEvent(OnClick);
}

void OptionButton::UserClick() {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    UserMouseDown(vbLeftButton, 0, 0, 0);
    SetValue(true);
    UserMouseUp(vbLeftButton, 0, 0, 0);
}

void OptionButton::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\" Value=" << (value_ ? "True" : "False") << '\n';
}

void OptionButton::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    // The value is not copied, since that could leave two buttons on in one group.
    if (auto* o = dynamic_cast<const OptionButton*>(&other)) caption_ = o->caption_;
}

} // namespace forms
