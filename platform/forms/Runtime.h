// Test and program set-up of the form runtime: a scope that gives the process a fresh runtime
// (message loop on the manual clock, App, Screen, printers, clipboard, capture and locks back to
// their defaults) with a given Host, and unloads every form when it ends.
//
// The runtime's state lives in this process (one per process, in the shared library). Not
// thread-safe. A test fixture holds one ScopedRuntime so each test starts clean; the program's
// main holds one with the real clock and the Host it runs with.
#pragma once

#include "platform/forms/Host.h"

namespace forms {

class ScopedRuntime {
public:
    // manualClock: tests advance the clock themselves (MessageLoop::Advance); the program runs
    // on the real clock.
    explicit ScopedRuntime(Host& host, bool manualClock = true);
    ~ScopedRuntime();
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

private:
    Host* previous_;
};

// Puts every piece of runtime state back to its default (used by ScopedRuntime).
void ResetRuntime(bool manualClock);

} // namespace forms
