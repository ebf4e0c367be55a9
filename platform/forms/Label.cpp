// The label: a caption with a Change event.
#include "platform/forms/Label.h"

#include <ostream>

namespace forms {

// Keeps a label's caption and reports changes to it. The new text is stored before Change is
// raised, so a handler reads the new caption, and an equal caption raises nothing. Copying
// properties writes the fields directly, without Change.
void Label::SetCaption(std::string value) {
    if (value == caption_) return;
    caption_ = std::move(value);
    RaiseEvent(OnChange);
}

void Label::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\"\n";
}

void Label::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const Label*>(&other)) {
        caption_ = o->caption_;
        alignment_ = o->alignment_;
        autoSize_ = o->autoSize_;
        wordWrap_ = o->wordWrap_;
    }
}

} // namespace forms
