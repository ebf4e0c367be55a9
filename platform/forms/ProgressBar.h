// The progress bar control: Min, Max and Value, with Visual Basic's error 380 for a value
// outside Min..Max or a maximum not above the minimum (the bar keeps its state then).
//
// Stands in for the common-control progress bar. State lives in the control object; not
// thread-safe.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class ProgressBar : public Control {
public:
    ProgressBar(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "ProgressBar"; }

    double Min() const { return min_; }
    double Max() const { return max_; }
    double Value() const { return value_; }
    // Error 380 when Min would not be below Max; the value is raised to the new Min if below it.
    void SetMin(double v);
    // Error 380 when Max would not be above Min; the value is lowered to the new Max if above it.
    void SetMax(double v);
    // Error 380 outside Min..Max; the bar keeps its value.
    void SetValue(double v);
    int Orientation() const { return orientation_; }
    void SetOrientation(int v) { orientation_ = v; }
    int Scrolling() const { return scrolling_; }
    void SetScrolling(int v) { scrolling_ = v; }

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    double min_ = 0, max_ = 100, value_ = 0;
    int orientation_ = 0;
    int scrolling_ = 0;
};

} // namespace forms
