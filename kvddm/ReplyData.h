// The reply data objects that answer ACCSEC (ACCSECRD) and carry monitoring data (MONITORRD); the
// EXCSAT answer EXCSATRD is in ServerAttributes.h.
#pragma once

#include "kvddm/Commands.h"

// ACCSECRD 0x14AC: SECMEC required; subcode SECCHKCD.
class CACCSECRD : public CMemberDDM {
public:
    enum Slot : int { kSECMEC, kSECTKN, kSECCHKCD, kSECENCALG, kSECEKEYSTR };
    CACCSECRD();
    KVDDM_SECMEC_ACCESSORS(kSECMEC)
    KVDDM_BYTES(SECTKN, kSECTKN)
    KVDDM_TAKE(SECTKN, kSECTKN)
    KVDDM_ENUM(SECCHKCD, kSECCHKCD, CSECCHKCD, 0)
    const CSECENCALG* GetSECENCALG() const { return At<CSECENCALG>(kSECENCALG); }
    void SetSECENCALG(CSECENCALG::EValue e) { SetEnumAt<CSECENCALG>(kSECENCALG, e); }
    const CSECEKEYSTR* GetSECEKEYSTR() const { return At<CSECEKEYSTR>(kSECEKEYSTR); }
    void SetSECEKEYSTR(CSECEKEYSTR::EValue e) { SetEnumAt<CSECEKEYSTR>(kSECEKEYSTR, e); }
};

// MONITORRD 0x1C00: the elapsed time ETIME.
class CMONITORRD : public CMemberDDM {
public:
    enum Slot : int { kETIME };
    CMONITORRD();
    KVDDM_QWORD(ETIME, kETIME)
};
