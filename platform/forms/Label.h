// The label control: a caption that raises Change when it changes.
//
// Stands in for the Visual Basic label. State lives in the control object; not thread-safe.
// A label has no window handle in Visual Basic; here hWnd still gives one (harmless).
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class Label : public Control {
public:
    Label(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "Label"; }

    const std::string& Caption() const { return caption_; }
    // Raises Change when the caption differs from what it was.
    void SetCaption(std::string value);
    int Alignment() const { return alignment_; }
    void SetAlignment(int v) { alignment_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }

    std::function<void()> OnChange;

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    std::string caption_;
    int alignment_ = 0;
    bool autoSize_ = false;
    bool wordWrap_ = false;
};

} // namespace forms
