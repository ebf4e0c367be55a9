// The scroll bar controls (vertical and horizontal): Min, Max, Value, SmallChange, LargeChange;
// a new Value raises Change, also from code, as spin buttons rely on.
//
// Stands in for the Visual Basic scroll bars. State lives in the control object; not
// thread-safe. Min may be above Max (the bar then runs backwards), as in Visual Basic; a Value
// outside the range between them raises 380.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class ScrollBar : public Control {
public:
    ScrollBar(Form& owner, std::string name, int index = -1, bool vertical = true)
        : Control(owner, std::move(name), index), vertical_(vertical) {}
    const char* TypeName() const override { return vertical_ ? "VScrollBar" : "HScrollBar"; }
    bool CanTakeFocus() const override { return true; }

    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Value() const { return value_; }
    // Raises Change when the value changes; 380 outside Min..Max.
    void SetValue(int v);
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int v);
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int v);

    std::function<void()> OnChange;
    std::function<void()> OnScroll;

    // What a person does: clicks an arrow (SmallChange) or the track (LargeChange); towards Max
    // when forward. The value stops at the end of the range.
    void UserStep(bool forward, bool large = false);

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    bool vertical_;
    int min_ = 0, max_ = 32767, value_ = 0, smallChange_ = 1, largeChange_ = 1;
};

class VScrollBar : public ScrollBar {
public:
    VScrollBar(Form& owner, std::string name, int index = -1) : ScrollBar(owner, std::move(name), index, true) {}
};

class HScrollBar : public ScrollBar {
public:
    HScrollBar(Form& owner, std::string name, int index = -1) : ScrollBar(owner, std::move(name), index, false) {}
};

} // namespace forms
