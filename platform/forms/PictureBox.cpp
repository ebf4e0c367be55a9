// The picture box: a container with a picture and printed text.
#include "platform/forms/PictureBox.h"

#include <ostream>

namespace forms {

void PictureBox::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Picture=\"" << picture_.Id << "\"\n";
}

void PictureBox::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const PictureBox*>(&other)) {
        picture_ = o->picture_;
        autoRedraw_ = o->autoRedraw_;
        borderStyle_ = o->borderStyle_;
    }
}

} // namespace forms
