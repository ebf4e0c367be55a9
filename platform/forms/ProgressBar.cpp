// The progress bar: Min, Max and Value with their range errors.
#include "platform/forms/ProgressBar.h"

#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

// Keeps a numeric range and a value inside it: the setters test their argument before assigning,
// so a refused call changes nothing, and moving a bound past the value takes the value along.
void ProgressBar::SetMin(double v) {
    if (v >= max_) RaiseVbError(380, {}, TypeName());
    min_ = v;
    if (value_ < min_) value_ = min_;
}

void ProgressBar::SetMax(double v) {
    if (v <= min_) RaiseVbError(380, {}, TypeName());
    max_ = v;
    if (value_ > max_) value_ = max_;
}

void ProgressBar::SetValue(double v) {
    if (v < min_ || v > max_) RaiseVbError(380, {}, TypeName());
    value_ = v;
}

void ProgressBar::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Min=" << min_ << " Max=" << max_ << " Value=" << value_ << '\n';
}

void ProgressBar::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    // The fields are assigned directly because the setters check against the old range: taking
    // 200..300 into 0..100 through SetMin would raise 380.
    if (auto* o = dynamic_cast<const ProgressBar*>(&other)) {
        min_ = o->min_;
        max_ = o->max_;
        value_ = o->value_;
        orientation_ = o->orientation_;
        scrolling_ = o->scrolling_;
    }
}

} // namespace forms
