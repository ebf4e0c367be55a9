// Test help for the window of all jobs.
#pragma once

#include "platform/forms/MessageLoop.h"
#include "vykbv/scheduling/frmAllSchJobs.h"

namespace vykbv {

// Runs the message loop until the window's first Timer1 tick (which lists the jobs and turns the
// timer off) has run, bounded to two seconds: one short advance is not enough on a loaded machine.
inline void WaitForFirstTick(frmAllSchJobs& window) {
    for (int i = 0; i < 400 && window.Timer1.Enabled(); ++i) forms::MessageLoop::Get().Advance(5);
}

} // namespace vykbv
