// The timer control: Interval (milliseconds) and Enabled; its Timer event fires from the message
// loop each time an interval passes on the loop's clock.
//
// Stands in for the Visual Basic timer. The timer's due time lives in the process's message loop;
// the control holds its properties. Not thread-safe. Semantics the callers rely on: enabling a
// timer (or changing its Interval while enabled) starts a fresh interval from now; a handler that
// disables its own timer gets exactly one tick per enabling, also when it enables it again inside
// the tick (then the next tick is one interval after that). Ticks that were missed while the loop
// was busy fire once, not once per missed interval. A timer of a form that is not loaded does not
// run; a timer's Timer event never re-enters itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/Control.h"

namespace forms {

class Timer : public Control {
public:
    Timer(Form& owner, std::string name, int index = -1);
    ~Timer() override;
    const char* TypeName() const override { return "Timer"; }

    int Interval() const { return interval_; }
    // 0..65535, else error 380. 0 stops the timer without changing Enabled.
    void SetInterval(int ms);
    // Timers are enabled by default, as in Visual Basic (they tick once the interval is set).
    void SetEnabled(bool value) override;

    std::function<void()> OnTimer;

    // When the next tick is due on the loop's clock (ms), or -1 when the timer is not running.
    std::int64_t DueAt() const { return dueAt_; }

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

    // Used by the message loop: fires the tick if it is due at now; returns true if it ran.
    bool FireIfDue(std::int64_t now);
    // Used by the message loop and the form: starts or stops according to Enabled, Interval and
    // whether the form is loaded.
    void Reschedule();

private:
    int interval_ = 0;
    std::int64_t dueAt_ = -1;
    bool inTick_ = false;
};

} // namespace forms
