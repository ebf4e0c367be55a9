// MessageBeep (see MessageBeep.h).
#include "platform/forms/MessageBeep.h"

#include <atomic>

namespace {
std::atomic<long> g_beeps{0};
}

BOOL MessageBeep(UINT) {
    ++g_beeps;
    return TRUE;
}

namespace forms {
long BeepCount() { return g_beeps.load(); }
} // namespace forms
