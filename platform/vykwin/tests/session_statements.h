// Test support: runs one statement of SQL text through a session, as a person's own statement runs.
#pragma once

#include <string>

#include "platform/vykwin/engine.h"

namespace vyk::vykwin::testing {

// 0 when the statement ran; -1 when it could not be initialised; else the session's failure.
inline int Exec(Session& s, const std::string& sql) {
    const int h = s.InitializeQuery(0, sql);
    if (h <= 0) return -1;
    const int rc = s.Execute(h);
    s.FreeQuery(h);
    return rc;
}

} // namespace vyk::vykwin::testing
