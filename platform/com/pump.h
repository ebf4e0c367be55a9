// The message-pump hook: a long automation call lets its caller's pending work run.
//
// Stands in for the message loop that keeps running in a Windows client while an outgoing call or
// a server's long loop waits. The form runtime installs its DoEvents here; a server calls
// PumpPendingWork() at points where a cancel request may arrive. State: one hook per process,
// guarded by a mutex; the hook runs on the thread that calls PumpPendingWork.
#pragma once

#include <functional>

namespace vyk::com {

using PumpHook = std::function<void()>;

// Installs the hook (an empty function removes it) and returns the previous one.
PumpHook SetPumpHook(PumpHook hook);

// Runs the hook once when one is installed. A nested call from inside the hook itself does
// nothing, so a DoEvents that reaches a server which pumps again cannot recurse without end.
void PumpPendingWork();

} // namespace vyk::com
