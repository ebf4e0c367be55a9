// Test support: runs one section of the public-report package through a session, as the program's
// statements do, with its inputs bound in order.
#pragma once

#include <string>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/public_package.h"

namespace vyk::vykwin::testing {

// 0 when the section ran; a rows section's rows go to `rows`.
inline int RunSection(Session& s, int section, const std::vector<Value>& inputs,
                      std::vector<std::vector<Value>>* rows = nullptr) {
    const int h = s.InitializeStaticQuery(kPublicCollection, kPublicPackageName, kPublicConsistencyToken,
                                          std::to_string(section));
    if (h < 0) return h;
    for (const Value& v : inputs)
        if (s.AddHostVariable(h, 448, v) != 0) return -2;
    int rc = 0;
    if (rows) {
        rows->clear();
        rc = s.Open(h, 0);
        for (std::vector<std::vector<Value>> batch; rc == 0;) {
            long count = 250;
            const int fetched = s.FetchNextRows(h, batch, count);
            if (fetched == -1) break;
            if (fetched != 0) rc = fetched;
            rows->insert(rows->end(), batch.begin(), batch.end());
        }
    } else {
        rc = s.Execute(h);
    }
    s.FreeQuery(h);
    return rc;
}

} // namespace vyk::vykwin::testing
