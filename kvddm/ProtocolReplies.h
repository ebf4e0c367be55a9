// The reply messages the library raises itself for faults in received data: SYNTAXRM (data stream
// syntax error), PRMNSPRM (parameter not supported) and VALNSPRM (parameter value not supported),
// with their siblings CMDNSPRM and OBJNSPRM, which share PRMNSPRM's layout.
//
// Members follow the reply pattern of CMemberDDM: each an owned parameter object, null while
// absent; Parse fills them from received bytes, Emit writes them in slot order, Trace writes
// SVRCOD first. GetSVRCOD returns 8 when the SVRCOD member is absent.
#pragma once

#include "kvddm/MemberDDM.h"

class CSYNTAXRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kSYNERRCD, kRECCNT, kCODPNT };
    // A zero SYNERRCD or CODPNT creates no member; a nonzero SYNERRCD is tested (and may throw).
    // The subcode is the SYNERRCD byte, 0 when absent.
    explicit CSYNTAXRM(LPCWSTR lpszRDBNAM = nullptr, CSYNERRCD::EValue eSYNERRCD = CSYNERRCD::EValue{0},
                       WORD wCODPNT = 0, ESVRCOD eSVRCOD = SVRCOD_ERROR);

    KVDDM_ENUM(SYNERRCD, kSYNERRCD, CSYNERRCD, 0)
    KVDDM_DWORD(RECCNT, kRECCNT, 0)
    KVDDM_WORD(CODPNT, kCODPNT, 0)
    KVDDM_CHARS(RDBNAM, kRDBNAM)
};

// The layout shared by CMDNSPRM, PRMNSPRM, VALNSPRM and OBJNSPRM: RDBNAM, SRVDGN, SVRCOD
// (required) and CODPNT (the code point concerned; required, and the subcode).
class CCodePointReply : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kCODPNT };

    KVDDM_WORD(CODPNT, kCODPNT, 0)
    KVDDM_CHARS(RDBNAM, kRDBNAM)

protected:
    CCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD);
};

#define KVDDM_CODE_POINT_REPLY(NAME, CP)                                                           \
    class NAME : public CCodePointReply {                                                          \
    public:                                                                                        \
        explicit NAME(LPCWSTR lpszRDBNAM = nullptr, WORD wCODPNT = 0, ESVRCOD eSVRCOD = SVRCOD_ERROR) \
            : CCodePointReply(CP, lpszRDBNAM, wCODPNT, eSVRCOD) {}                                 \
    };
KVDDM_CODE_POINT_REPLY(CCMDNSPRM, 0x1250)
KVDDM_CODE_POINT_REPLY(CPRMNSPRM, 0x1251)
KVDDM_CODE_POINT_REPLY(CVALNSPRM, 0x1252)
KVDDM_CODE_POINT_REPLY(COBJNSPRM, 0x1253)
#undef KVDDM_CODE_POINT_REPLY
