// The picture box control: a container with a picture, which also serves as a mouse-capture
// holder (while it holds the capture, the mouse events go to it).
//
// Stands in for the Visual Basic picture box. State lives in the control object; not
// thread-safe. Deliberate difference: drawing methods (Cls, Print) keep no pixels.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class PictureBox : public Control {
public:
    PictureBox(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "PictureBox"; }
    bool CanTakeFocus() const override { return true; }

    const Picture& PictureValue() const { return picture_; }
    void SetPicture(Picture p) { picture_ = std::move(p); }
    bool AutoRedraw() const { return autoRedraw_; }
    void SetAutoRedraw(bool v) { autoRedraw_ = v; }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }
    double ScaleWidth() const { return Width(); }
    double ScaleHeight() const { return Height(); }
    void Cls() { printed_.clear(); }
    // Print keeps the printed text, so a test can read it back (Printed()).
    void Print(const std::string& text) { printed_ += text; printed_ += '\n'; }
    const std::string& Printed() const { return printed_; }

    std::function<void()> OnPaint;
    std::function<void()> OnResize;

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    Picture picture_;
    bool autoRedraw_ = false;
    int borderStyle_ = 1;
    std::string printed_;
};

} // namespace forms
