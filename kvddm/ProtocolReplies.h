// The reply messages the library raises itself for faults in received data: SYNTAXRM (data stream
// syntax error), PRMNSPRM (parameter not supported) and VALNSPRM (parameter value not supported),
// with their siblings CMDNSPRM (PRMNSPRM's layout) and OBJNSPRM (VALNSPRM's).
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

// The layout shared by CMDNSPRM and PRMNSPRM: RDBNAM, SRVDGN, SVRCOD (required) and CODPNT (the
// code point concerned; required, and the subcode). VALNSPRM and OBJNSPRM also carry RECCNT.
class CCodePointReply : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kCODPNT, kRECCNT };

    KVDDM_WORD(CODPNT, kCODPNT, 0)
    KVDDM_CHARS(RDBNAM, kRDBNAM)

protected:
    // bCounted: the layout with RECCNT.
    CCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD, bool bCounted = false);
};

// VALNSPRM and OBJNSPRM: the code-point reply with a record count, emitted before CODPNT.
class CCountedCodePointReply : public CCodePointReply {
public:
    KVDDM_DWORD(RECCNT, kRECCNT, 0)

protected:
    CCountedCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD);
};

#define KVDDM_CODE_POINT_REPLY(NAME, BASE, CP)                                                     \
    class NAME : public BASE {                                                                     \
    public:                                                                                        \
        explicit NAME(LPCWSTR lpszRDBNAM = nullptr, WORD wCODPNT = 0, ESVRCOD eSVRCOD = SVRCOD_ERROR) \
            : BASE(CP, lpszRDBNAM, wCODPNT, eSVRCOD) {}                                            \
    };
KVDDM_CODE_POINT_REPLY(CCMDNSPRM, CCodePointReply, 0x1250)
KVDDM_CODE_POINT_REPLY(CPRMNSPRM, CCodePointReply, 0x1251)
KVDDM_CODE_POINT_REPLY(CVALNSPRM, CCountedCodePointReply, 0x1252)
KVDDM_CODE_POINT_REPLY(COBJNSPRM, CCountedCodePointReply, 0x1253)
#undef KVDDM_CODE_POINT_REPLY
