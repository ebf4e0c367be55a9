// The frame: a captioned container.
#include "platform/forms/Frame.h"

#include <ostream>

namespace forms {

// Writes the frame's caption into a form dump, and takes over caption and border style when
// properties are copied from another frame.
void Frame::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\"\n";
}

void Frame::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const Frame*>(&other)) {
        caption_ = o->caption_;
        borderStyle_ = o->borderStyle_;
    }
}

} // namespace forms
