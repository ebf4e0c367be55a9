// The option button control: one of a group in which at most one is on. A group is the option
// buttons with the same container (the form, a frame, a picture box, or one tab of a tabbed
// dialog). Setting Value to True from code turns the others off and raises Click on this one.
//
// Stands in for the Visual Basic option button. State lives in the control objects; the group is
// found from the form's controls at each change. Not thread-safe.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class OptionButton : public Control {
public:
    OptionButton(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "OptionButton"; }
    bool CanTakeFocus() const override { return true; }

    bool Value() const { return value_; }
    // True turns off the other buttons of the group (they raise nothing) and raises Click when
    // this one was off. False just turns it off, raising nothing.
    void SetValue(bool value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }

    // A person's click: turns it on (Click only when it was off).
    void UserClick() override;

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    bool value_ = false;
    std::string caption_;
};

} // namespace forms
