// The check box control: Value 0 (unchecked), 1 (checked) or 2 (grey); setting a new Value from
// code raises Click, as a person's click does.
//
// Stands in for the Visual Basic check box. State lives in the control object; not thread-safe.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class CheckBox : public Control {
public:
    CheckBox(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "CheckBox"; }
    bool CanTakeFocus() const override { return true; }

    int Value() const { return value_; }
    // 0, 1 or 2, else error 380. Raises Click when the value changes.
    void SetValue(int value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    int Alignment() const { return alignment_; }
    void SetAlignment(int v) { alignment_ = v; }

    // A person's click: unchecked and grey become checked, checked becomes unchecked; Click.
    void UserClick() override;

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

protected:
    void DefaultKeyPress(int keyAscii) override; // the space bar clicks

private:
    int value_ = vbUnchecked;
    std::string caption_;
    int alignment_ = 0;
};

} // namespace forms
