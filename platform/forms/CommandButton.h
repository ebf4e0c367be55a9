// The command button control: Value = True presses it and runs its Click at once; Default and
// Cancel make it the form's Enter and Escape button.
//
// Stands in for the Visual Basic command button. State lives in the control object; not
// thread-safe.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class CommandButton : public Control {
public:
    CommandButton(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "CommandButton"; }
    bool CanTakeFocus() const override { return true; }

    // Always False when read: the button is pressed only while its Click runs.
    bool Value() const { return pressing_; }
    // True raises Click synchronously, even when the button is disabled or hidden, as the
    // Visual Basic code that "presses" a hidden dialog's button relies on. False does nothing.
    void SetValue(bool value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int Style() const { return style_; }
    void SetStyle(int v) { style_ = v; }
    const Picture& PictureValue() const { return picture_; }
    void SetPicture(Picture p) { picture_ = std::move(p); }

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    bool pressing_ = false;
    std::string caption_;
    bool default_ = false;
    bool cancel_ = false;
    int style_ = 0;
    Picture picture_;
};

} // namespace forms
