// Changing a stand-in's per-process state under that state's own mutex: the one shape shared by
// the setters through which tests override system facts (screen size, metrics, keys, pixels per
// inch, colours, failure injection).
//
// Header only; safe across threads as far as the state's mutex makes it.
#pragma once

#include <mutex>

namespace vyk {

// Runs change(state) while holding state.mutex.
template <class State, class Change> void WithStateLocked(State& state, Change&& change) {
    std::lock_guard lock(state.mutex);
    change(state);
}

} // namespace vyk
