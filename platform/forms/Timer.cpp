// The timer control: its due time on the message loop's clock and its tick.
#include "platform/forms/Timer.h"

#include <ostream>

#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/errors.h"

namespace forms {

Timer::Timer(Form& owner, std::string name, int index) : Control(owner, std::move(name), index) {
    MessageLoop::Get().AddTimer(this);
}

Timer::~Timer() { MessageLoop::Get().RemoveTimer(this); }

void Timer::SetInterval(int ms) {
    if (ms < 0 || ms > 65535) RaiseVbError(380, {}, TypeName());
    bool changed = ms != interval_;
    interval_ = ms;
    if (changed) dueAt_ = -1; // a new interval starts from now
    Reschedule();
}

void Timer::SetEnabled(bool value) {
    bool was = Enabled();
    Control::SetEnabled(value);
    if (value && !was) dueAt_ = -1; // a fresh interval per enabling
    Reschedule();
}

void Timer::Reschedule() {
    bool running = Enabled() && interval_ > 0 && Parent().Loaded();
    if (!running) {
        dueAt_ = -1;
        return;
    }
    if (dueAt_ < 0) dueAt_ = MessageLoop::Get().Now() + interval_;
}

bool Timer::FireIfDue(std::int64_t now) {
    if (inTick_ || dueAt_ < 0 || dueAt_ > now) return false;
    inTick_ = true;
    dueAt_ = -1;
    struct TickGuard {
        Timer* t;
        ~TickGuard() { t->inTick_ = false; }
    } guard{this};
    // While the tick runs the timer is not due; a handler that disables it (and perhaps enables
    // it again) decides what follows. Copy the handler: it may replace itself.
    auto handler = OnTimer;
    if (handler) handler();
    // A periodic timer that was left alone runs on; one disabled in the tick stays off, one
    // enabled again in the tick already has its fresh due time.
    if (dueAt_ < 0 && Enabled() && interval_ > 0 && Parent().Loaded()) dueAt_ = MessageLoop::Get().Now() + interval_;
    return true;
}

void Timer::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Interval=" << interval_ << " DueAt=" << dueAt_ << '\n';
}

void Timer::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const Timer*>(&other)) interval_ = o->interval_;
}

} // namespace forms
