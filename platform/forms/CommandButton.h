// The command button control: Value = True presses it and runs its Click at once; Default and
// Cancel make it the form's Enter and Escape button. An owner-drawn button (OnDrawItem set)
// has a face its program draws: the renderer asks for the shapes in the state it shows the
// button in and draws them instead of its own face.
//
// Stands in for the Visual Basic command button. State lives in the control object; not
// thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

// One shape of an owner-drawn face, in the control's pixels; colours are 0x00BBGGRR.
struct DrawnShape {
    enum class Kind { Fill, Line, Text };
    Kind kind = Kind::Fill;
    // Fill: the box, its corners rounded by radius; Line: from (left, top) to (right, bottom);
    // Text: its first character's top left (left, top), one line.
    int left = 0, top = 0, right = 0, bottom = 0;
    int radius = 0;
    std::uint32_t colour = 0;
    std::string text;  // UTF-8
    std::string face;
    int height = 0;    // the font's cell height in pixels
    int weight = 400;
    bool underline = false;
};

// The renderer's request for an owner-drawn face, and the program's answer.
struct DrawItemRequest {
    int width = 0, height = 0;
    bool selected = false;  // the mouse holds it down
    bool focus = false;
    bool disabled = false;
    std::vector<DrawnShape> shapes;
};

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

    // Set: the button is owner-drawn; it fills the request's shapes and changes nothing else.
    std::function<void(DrawItemRequest&)> OnDrawItem;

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
