// The process's message loop: posted work, timers on the real or a manual clock, queued keys,
// window messages posted to the forms, nested loops, untrapped errors and program end.
#include "platform/forms/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/com/pump.h"
#include "platform/com/vberror.h"
#include "platform/forms/App.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Renderer.h"
#include "platform/forms/Timer.h"
#include "platform/forms/winproc.h"
#include "platform/win32/window.h"

namespace forms {

namespace {

// How long a nested loop lets only timers run before it asks the Host whether a person acts.
constexpr std::int64_t kIdleLimitMs = 60'000;
// The longest a wait for the window system's input lasts before the loop looks at its own work
// (posted from other threads, pump hooks).
constexpr std::int64_t kRendererIdleMs = 100;

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::mutex& ForeignMutex() {
    static std::mutex m;
    return m;
}

// SendKeys notation: {NAME} keys, + Shift, ^ Ctrl, % Alt, ~ Enter, other characters as typed.
struct KeyStroke {
    int keyCode;
    int shift;
    int ascii; // 0 when the key makes no character
};

int NamedKey(const std::string& name) {
    static const std::pair<const char*, int> table[] = {
        {"DOWN", vbKeyDown}, {"UP", vbKeyUp}, {"LEFT", vbKeyLeft}, {"RIGHT", vbKeyRight},
        {"ENTER", vbKeyReturn}, {"ESC", vbKeyEscape}, {"ESCAPE", vbKeyEscape}, {"TAB", vbKeyTab},
        {"HOME", vbKeyHome}, {"END", vbKeyEnd}, {"PGUP", vbKeyPageUp}, {"PGDN", vbKeyPageDown},
        {"DEL", vbKeyDelete}, {"DELETE", vbKeyDelete}, {"INSERT", vbKeyInsert}, {"INS", vbKeyInsert},
        {"BACKSPACE", vbKeyBack}, {"BS", vbKeyBack}, {"F1", vbKeyF1}, {"F2", vbKeyF2}, {"F5", vbKeyF5},
        {"F10", 121}};
    for (auto& [n, k] : table)
        if (name == n) return k;
    return 0;
}

std::vector<KeyStroke> ParseKeys(const std::string& keys) {
    std::vector<KeyStroke> out;
    int shift = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        char c = keys[i];
        if (c == '+') { shift |= vbShiftMask; continue; }
        if (c == '^') { shift |= vbCtrlMask; continue; }
        if (c == '%') { shift |= vbAltMask; continue; }
        if (c == '~') {
            out.push_back({vbKeyReturn, shift, vbKeyReturn});
        } else if (c == '{') {
            size_t close = keys.find('}', i + 2);
            if (close == std::string::npos) break;
            std::string name = keys.substr(i + 1, close - i - 1);
            i = close;
            int code = NamedKey(name);
            if (code) out.push_back({code, shift, code == vbKeyReturn || code == vbKeyEscape ? code : 0});
            else if (name.size() == 1) out.push_back({std::toupper(static_cast<unsigned char>(name[0])), shift, name[0]});
        } else {
            unsigned char u = static_cast<unsigned char>(c);
            int code = std::isalpha(u) ? std::toupper(u) : u;
            out.push_back({code, shift | (std::isupper(u) ? vbShiftMask : 0), c});
        }
        shift = 0;
    }
    return out;
}

// Idle time: a renderer waits for the person's input (which ends the wait early), else sleep.
void SleepOrWait(std::int64_t ms) {
    if (Renderer* r = CurrentRenderer()) r->Wait(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

MessageLoop& MessageLoop::Get() {
    static MessageLoop* loop = new MessageLoop(); // lives as long as the process
    return *loop;
}

MessageLoop::MessageLoop() {
    realStart_ = SteadyMs();
    vyk::com::SetPumpHook([] { RunDoEvents(); });
}

std::int64_t MessageLoop::Now() const { return manual_ ? manualNow_ : SteadyMs() - realStart_; }

void MessageLoop::UseManualClock(std::int64_t start) {
    manual_ = true;
    manualNow_ = start;
}

void MessageLoop::UseRealClock() {
    manual_ = false;
    realStart_ = SteadyMs();
}

void MessageLoop::Advance(std::int64_t ms) {
    if (!manual_) {
        std::int64_t end = Now() + ms;
        RunUntil([this, end] { return Now() >= end; }, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
        return;
    }
    std::int64_t target = manualNow_ + ms;
    for (;;) {
        std::int64_t due = NextTimerDue();
        if (due < 0 || due > target) break;
        manualNow_ = std::max(manualNow_, due);
        RunPending();
    }
    // A handler may have moved the clock further itself (a nested modal loop); it never goes back.
    manualNow_ = std::max(manualNow_, target);
    RunPending();
}

void MessageLoop::Post(std::function<void()> work) { posted_.push_back(std::move(work)); }

void MessageLoop::PostFromAnyThread(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(ForeignMutex());
    foreign_.push_back(std::move(work));
}

void MessageLoop::Dispatch(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        ReportUntrapped(std::current_exception());
    }
}

void MessageLoop::ReportUntrapped(std::exception_ptr error) {
    long number = 0;
    std::string description;
    try {
        std::rethrow_exception(error);
    } catch (const ProgramEnd&) {
        throw;
    } catch (const UnscriptedPrompt&) {
        throw;
    } catch (const vyk::com::VbError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::bad_alloc&) {
        number = 7;
        description = vyk::com::VbErrorText(7);
    } catch (const std::exception& e) {
        number = 51;
        description = e.what();
    } catch (...) {
        number = 51;
        description = vyk::com::VbErrorText(51);
    }
    ::MsgBox("Run-time error '" + std::to_string(number) + "':\n\n" + description, vbCritical);
    throw ProgramEnd(1);
}

int MessageLoop::FireDueTimers() {
    std::int64_t now = Now();
    std::vector<Timer*> due;
    for (Timer* t : timers_)
        if (t->DueAt() >= 0 && t->DueAt() <= now) due.push_back(t);
    std::stable_sort(due.begin(), due.end(), [](Timer* a, Timer* b) { return a->DueAt() < b->DueAt(); });
    int ran = 0;
    for (Timer* t : due) {
        // A handler may have removed or changed another timer: check it is still here and due.
        if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
        bool fired = false;
        Dispatch([&] { fired = t->FireIfDue(now); });
        if (fired) ++ran;
    }
    return ran;
}

int MessageLoop::DeliverKeys() {
    if (keys_.empty()) return 0;
    std::vector<KeyStroke> strokes = ParseKeys(keys_);
    keys_.clear();
    int ran = 0;
    for (const KeyStroke& k : strokes) {
        Form* form = activeForm_;
        Control* target = form ? form->ActiveControl() : nullptr;
        if (!target) continue;
        Dispatch([&] {
            target->UserKeyDown(k.keyCode, k.shift);
            if (k.ascii && !(k.shift & (vbCtrlMask | vbAltMask))) target->UserKeyPress(k.ascii);
            target->UserKeyUp(k.keyCode, k.shift);
        });
        ++ran;
    }
    return ran;
}

int MessageLoop::RunPending() {
    int ran = 0;
    if (Renderer* r = CurrentRenderer()) r->ProcessPending();
    {
        std::vector<std::function<void()>> foreign;
        {
            std::lock_guard<std::mutex> lock(ForeignMutex());
            foreign.swap(foreign_);
        }
        for (auto& w : foreign) posted_.push_back(std::move(w));
    }
    std::vector<std::function<void()>> work;
    work.swap(posted_);
    for (size_t i = 0; i < work.size(); ++i) {
        try {
            Dispatch(work[i]);
        } catch (...) {
            // Program end: what was not run yet stays queued for whoever runs the loop next.
            posted_.insert(posted_.begin(), std::make_move_iterator(work.begin() + static_cast<long>(i) + 1),
                           std::make_move_iterator(work.end()));
            throw;
        }
        ++ran;
    }
    ran += FireDueTimers();
    ran += DeliverKeys();
    if (!forms_.empty()) {
        for (const auto& m : vyk::windows::TakeMessages()) {
            Form* target = nullptr;
            for (Form* f : forms_)
                if (f->hWndIfLoaded() == m.hwnd) target = f;
            if (!target) continue;
            if (m.message == WM_CLOSE) Dispatch([&] { target->UserClose(); });
            else Dispatch([&] { SendToFormProcedure(m.hwnd, m.message, m.wParam, m.lParam); });
            ++ran;
        }
    }
    auto hooks = hooks_;
    for (auto& [id, hook] : hooks) Dispatch(hook);
    return ran;
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, const std::function<bool()>& idle) {
    std::int64_t lastIdle = Now();
    while (!done()) {
        int ran = RunPending();
        if (done()) return true;
        if (ran > 0) continue;
        std::int64_t due = NextTimerDue();
        if (due >= 0 && Now() - lastIdle < kIdleLimitMs) {
            if (manual_) {
                manualNow_ = std::max(manualNow_, due);
            } else {
                // With a window system the wait ends early on input, so a timer due later is
                // waited for as the idle loop waits; a sync of every window each 10 ms kept a core
                // busy for as long as a dialog's slow timer ran.
                const std::int64_t until = std::min(due, Now() + (CurrentRenderer() ? kRendererIdleMs : 10));
                if (CurrentRenderer()) {
                    SleepOrWait(std::max<std::int64_t>(until - Now(), 0));
                } else {
                    // The clock reads whole milliseconds, so a timer falls due at the very start of its
                    // millisecond: waking then, not a whole millisecond after the moment of asking, keeps
                    // a 1 ms timer from costing up to 2 ms.
                    std::this_thread::sleep_until(
                        std::chrono::steady_clock::time_point(std::chrono::milliseconds(realStart_ + until)));
                }
            }
            continue;
        }
        if (!idle()) return done();
        lastIdle = Now();
    }
    return true;
}

int MessageLoop::Run() {
    RunUntil([this] {
        return std::all_of(forms_.begin(), forms_.end(), [](const Form* f) { return f->OtherProgramsWindow() && !f->Visible(); });
    }, [this] {
        if (NextTimerDue() < 0 && CurrentHost().ProgramIdle()) return true;
        if (manual_) return false;
        SleepOrWait(CurrentRenderer() ? kRendererIdleMs : 10);
        return true;
    });
    return 0;
}

int MessageLoop::AddPumpHook(std::function<void()> hook) {
    hooks_.emplace_back(nextHook_, std::move(hook));
    return nextHook_++;
}

void MessageLoop::RemovePumpHook(int id) {
    std::erase_if(hooks_, [id](const auto& h) { return h.first == id; });
}

void MessageLoop::QueueKeys(const std::string& keys) { keys_ += keys; }

void MessageLoop::FormLoaded(Form* form) {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void MessageLoop::FormUnloaded(Form* form) {
    if (Renderer* r = CurrentRenderer()) r->FormUnloaded(*form);
    std::erase(forms_, form);
    if (activeForm_ == form) activeForm_ = nullptr;
}

void MessageLoop::FormDestroyed(Form* form) {
    FormUnloaded(form);
    std::erase(modal_, form);
}

void MessageLoop::PopModal(Form* form) {
    auto it = std::find(modal_.rbegin(), modal_.rend(), form);
    if (it != modal_.rend()) modal_.erase(std::next(it).base());
}

void MessageLoop::AddTimer(Timer* timer) { timers_.push_back(timer); }
void MessageLoop::RemoveTimer(Timer* timer) { std::erase(timers_, timer); }

std::int64_t MessageLoop::NextTimerDue() const {
    std::int64_t best = -1;
    for (Timer* t : timers_)
        if (t->DueAt() >= 0 && (best < 0 || t->DueAt() < best)) best = t->DueAt();
    return best;
}

void MessageLoop::Reset() {
    posted_.clear();
    {
        std::lock_guard<std::mutex> lock(ForeignMutex());
        foreign_.clear();
    }
    hooks_.clear();
    keys_.clear();
    modal_.clear();
    activeForm_ = nullptr;
    manual_ = true;
    manualNow_ = 0;
    for (Timer* t : timers_) t->Reschedule();
    vyk::com::SetPumpHook([] { RunDoEvents(); });
}

int RunDoEvents() {
    auto& loop = MessageLoop::Get();
    loop.RunPending();
    return static_cast<int>(loop.Forms().size());
}

} // namespace forms

void End() { throw forms::ProgramEnd(0); }

void SendKeys(const std::string& keys, bool) { forms::MessageLoop::Get().QueueKeys(keys); }
