// The frame control: a captioned container; controls whose Container is the frame are disabled
// and hidden with it, and option buttons in it form their own group.
//
// Stands in for the Visual Basic frame. State lives in the control object; not thread-safe.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class Frame : public Control {
public:
    Frame(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "Frame"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    std::string caption_;
    int borderStyle_ = 1;
};

} // namespace forms
