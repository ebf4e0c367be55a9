// One named field with a single value in a DDM trace tree, the form the scalar parameters and the
// fields of the package and server list parameters share.
//
// Internal to kvddm; not part of its public surface.
#pragma once

#include "kvddm/CTraceDDM.h"

namespace kvddm {

// The name, then a set holding the one value.
inline void TraceField(CTraceDDM* pTrace, LPCWSTR lpszName, const CStringW& value) {
    pTrace->AddName(lpszName);
    pTrace->BeginSet();
    pTrace->AddValue(value);
    pTrace->EndSet();
}

} // namespace kvddm
