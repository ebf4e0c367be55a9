// MessageBeep: the sound a control makes when it refuses what the person typed.
//
// Stands in for the user interface's alert sound. Nothing is played; each beep is counted in this
// process so that a test can hear it. State: process-wide, atomic; safe across threads.
#pragma once

#include "platform/win32/types.h"

// Always TRUE.
BOOL MessageBeep(UINT uType);

namespace forms {
// The beeps since the process started.
long BeepCount();
} // namespace forms
