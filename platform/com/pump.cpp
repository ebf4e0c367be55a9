// The process's message-pump hook (see pump.h).
#include "platform/com/pump.h"

#include <mutex>

namespace vyk::com {

namespace {

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

PumpHook& Hook() {
    static PumpHook hook;
    return hook;
}

thread_local bool tPumping = false;

} // namespace

PumpHook SetPumpHook(PumpHook hook) {
    std::lock_guard lock(HookMutex());
    PumpHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void PumpPendingWork() {
    if (tPumping) return;
    PumpHook hook;
    {
        std::lock_guard lock(HookMutex());
        hook = Hook();
    }
    if (!hook) return;
    tPumping = true;
    try {
        hook();
    } catch (...) {
        tPumping = false;
        throw;
    }
    tPumping = false;
}

} // namespace vyk::com
