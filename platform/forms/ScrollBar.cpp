// The scroll bars: range, value and steps.
#include "platform/forms/ScrollBar.h"

#include <algorithm>
#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

namespace {
// Holds an integer range, which may run backwards, and a value between its two ends. Range tests
// therefore sort the ends first instead of assuming Min is the lower one. Changes of bounds and a
// person's steps all go through SetValue, which is where Change is raised, and only for a value
// that differs.
bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }
} // namespace

void ScrollBar::SetMin(int v) {
    if (v < -32768 || v > 32767) RaiseVbError(380, {}, TypeName());
    min_ = v;
    // The value goes to the new Min even when Max is nearer: with 0..10 and value 5, SetMin(20)
    // gives 20.
    if (!Between(value_, min_, max_)) SetValue(min_);
}

void ScrollBar::SetMax(int v) {
    if (v < -32768 || v > 32767) RaiseVbError(380, {}, TypeName());
    max_ = v;
    if (!Between(value_, min_, max_)) SetValue(value_ < std::min(min_, max_) ? std::min(min_, max_) : std::max(min_, max_));
}

void ScrollBar::SetValue(int v) {
    if (!Between(v, min_, max_)) RaiseVbError(380, {}, TypeName());
    if (v == value_) return;
    value_ = v;
    RaiseEvent(OnChange);
}

void ScrollBar::SetSmallChange(int v) {
    if (v < 1 || v > 32767) RaiseVbError(380, {}, TypeName());
    smallChange_ = v;
}

void ScrollBar::SetLargeChange(int v) {
    if (v < 1 || v > 32767) RaiseVbError(380, {}, TypeName());
    largeChange_ = v;
}

void ScrollBar::UserStep(bool forward, bool large) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    int step = large ? largeChange_ : smallChange_;
    // Forward means towards Max, so the sign flips on a backwards bar: with Min 10 and Max 0, a
    // forward step of 1 takes 10 to 9.
    int direction = (max_ >= min_) == forward ? 1 : -1;
    int next = value_ + direction * step;
    // Clamping keeps SetValue from raising 380; at the end of the range the value is unchanged and
    // no Change follows.
    next = std::clamp(next, std::min(min_, max_), std::max(min_, max_));
    SetValue(next);
}

void ScrollBar::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Min=" << min_ << " Max=" << max_ << " Value=" << value_ << '\n';
}

void ScrollBar::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const ScrollBar*>(&other)) {
        min_ = o->min_;
        max_ = o->max_;
        value_ = o->value_;
        smallChange_ = o->smallChange_;
        largeChange_ = o->largeChange_;
    }
}

} // namespace forms
