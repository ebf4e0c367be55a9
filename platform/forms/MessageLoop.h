// The process's message loop: posted work, timers on a clock that tests advance, DoEvents,
// nested loops for modal forms, the automation layer's pump hook, SendKeys, and program end.
//
// Stands in for the Windows message queue and Visual Basic's DoEvents/End. State lives in this
// process: one loop per process (it sits in the shared library, so every component a process
// loads shares it). Not thread-safe: everything runs on the user-interface thread, except
// PostFromAnyThread. Deliberate differences: there are no window messages, only posted work,
// timers and queued keys; the clock is either the real monotonic clock (the program) or a manual
// clock that only moves when told (tests), and a modal loop with nothing left to do on the
// manual clock moves it to the next due timer instead of waiting.
//
// Untrapped errors: an exception that escapes an event handler run by the loop (a timer tick,
// posted work, a queued key) is reported as Visual Basic reports an untrapped run-time error (a
// message box "Run-time error 'n':" with the description, through the Host) and ends the program
// (ProgramEnd). ProgramEnd itself passes through.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace forms {

class Form;
class Timer;

// Thrown by End (and after an untrapped error): the program stops. main catches it and exits
// with Code; a test catches it to see that the program ended.
class ProgramEnd : public std::exception {
public:
    explicit ProgramEnd(int code = 0) : code_(code) {}
    int Code() const { return code_; }
    const char* what() const noexcept override { return "program end"; }

private:
    int code_;
};

class MessageLoop {
public:
    static MessageLoop& Get();

    // The clock, in milliseconds. The manual clock starts where it is told and moves only with
    // Advance (or when a modal loop skips idle time).
    std::int64_t Now() const;
    void UseManualClock(std::int64_t start = 0);
    void UseRealClock();
    bool ManualClock() const { return manual_; }
    // Moves the manual clock forward by ms, firing every timer that falls due on the way in due
    // order (each at its due time), then runs posted work. On the real clock it runs the loop
    // for ms of real time.
    void Advance(std::int64_t ms);

    // Work to run on the next DoEvents (in order of posting).
    void Post(std::function<void()> work);
    // The same from another thread (the only thread-safe call); it runs on the loop's thread.
    void PostFromAnyThread(std::function<void()> work);
    // Runs once what is pending now: posted work, due timers, queued keys and the pump hooks.
    // Work posted while this runs waits for the next call. Returns how many items ran.
    int RunPending();
    // Runs the loop until done() is true. When nothing is pending it waits for the next timer
    // (real clock) or moves the manual clock to it; with no timer either, idle() is asked what
    // to do and the loop stops when it returns false. Returns done().
    bool RunUntil(const std::function<bool()>& done, const std::function<bool()>& idle);
    // The program's main loop: runs until no form is loaded but the hidden windows of other
    // programs (Form::OtherProgramsWindow), or End.
    int Run();

    // The pump hooks (the automation layer's pending calls and events) run on every pass.
    int AddPumpHook(std::function<void()> hook);
    void RemovePumpHook(int id);

    // SendKeys: keys are queued and delivered to the active control of the active form on the
    // next pass, never during the call, so a handler that sends keys cannot re-enter itself.
    void QueueKeys(const std::string& keys);
    // The form that is active (foreground), or nullptr.
    Form* ActiveForm() const { return activeForm_; }
    void SetActiveForm(Form* form) { activeForm_ = form; }

    // The modal forms being shown, innermost last. While one is up every other form is disabled
    // for the person (as Windows disables a modal dialog's other windows).
    const std::vector<Form*>& ModalForms() const { return modal_; }
    void PushModal(Form* form) { modal_.push_back(form); }
    void PopModal(Form* form);

    // Loaded forms, in load order (Visual Basic's Forms collection).
    const std::vector<Form*>& Forms() const { return forms_; }
    void FormLoaded(Form* form);
    void FormUnloaded(Form* form);
    void FormDestroyed(Form* form);

    void AddTimer(Timer* timer);
    void RemoveTimer(Timer* timer);
    // The earliest due time of a running timer, or -1.
    std::int64_t NextTimerDue() const;

    // Reports an exception that escaped an event handler, then throws ProgramEnd.
    [[noreturn]] void ReportUntrapped(std::exception_ptr error);
    // Runs f as the loop runs an event handler: an escaping error is reported as untrapped.
    void Dispatch(const std::function<void()>& f);

    // Back to a fresh loop (manual clock at 0, nothing queued); test set-up uses it.
    void Reset();

private:
    MessageLoop();
    int FireDueTimers();
    int DeliverKeys();

    bool manual_ = false;
    std::int64_t manualNow_ = 0;
    std::int64_t realStart_ = 0;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> foreign_;
    std::vector<std::pair<int, std::function<void()>>> hooks_;
    int nextHook_ = 1;
    std::vector<Timer*> timers_;
    std::vector<Form*> forms_;
    std::vector<Form*> modal_;
    std::string keys_;
    Form* activeForm_ = nullptr;
};

// Lets the person act while long work runs: runs what is pending (MessageLoop::RunPending).
// Returns the number of loaded forms, as Visual Basic does.
int RunDoEvents();

} // namespace forms

// Visual Basic's DoEvents, End and SendKeys, for the system's code.
inline int DoEvents() { return forms::RunDoEvents(); }
[[noreturn]] void End();
// Queued keys in SendKeys notation ("{DOWN}", "+{F10}", "abc", "~" for Enter); wait is ignored,
// the keys arrive on the next DoEvents.
void SendKeys(const std::string& keys, bool wait = false);
