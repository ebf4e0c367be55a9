// The small helpers shared by the DDM classes that keep their parameters as owned member pointers
// (a getter of an absent member yields the empty value, a setter creates the member on first use)
// and by the traces of one-value fields.
//
// Internal to kvddm; not part of its public surface.
#pragma once

#include "kvddm/CTraceDDM.h"
#include "kvddm/ScalarDDM.h"
#include "platform/kvbytstr/CByteStream.h"

namespace kvddm::members {

template <class T>
void Delete(T*& p) {
    delete p;
    p = nullptr;
}

inline void GetChars(const CCharsDDM* p, CStringW& out) {
    if (p == nullptr)
        out.Empty();
    else
        p->GetData(out);
}

inline void SetChars(CCharsDDM*& p, WORD wCodePoint, LPCWSTR text) {
    if (p == nullptr) p = new CCharsDDM(wCodePoint);
    p->SetData(text, 0);
}

// A null pOut is ignored.
inline void GetBytes(const CBytesDDM* p, CByteStream* pOut) {
    if (pOut == nullptr) return;
    if (p == nullptr)
        pOut->Empty();
    else
        p->GetData(pOut);
}

inline void SetBytes(CBytesDDM*& p, WORD wCodePoint, const CByteStream& data) {
    if (p == nullptr) p = new CBytesDDM(wCodePoint);
    p->SetData(data);
}

// One named field in a trace tree: the name, then a set holding the single value.
inline void TraceField(CTraceDDM* pTrace, LPCWSTR lpszName, const CStringW& value) {
    pTrace->AddName(lpszName);
    pTrace->BeginSet();
    pTrace->AddValue(value);
    pTrace->EndSet();
}

} // namespace kvddm::members
