// The reply messages a server answers with, besides the ones the library raises itself (SYNTAXRM,
// CMDNSPRM, PRMNSPRM, VALNSPRM and OBJNSPRM in ProtocolReplies.h): normal completion and state
// replies, protocol, manager and connection errors, and query, bind and SQL replies.
//
// Each reply is a CMemberDDM. GetSVRCOD gives 8 when SVRCOD is absent (0 for ACCRDBRM and
// RDBUPDRM); GetSubcode gives the reply's reason member where it has one. A constructor with a
// severity always creates SVRCOD and tests it, so a refused severity throws from the constructor.
#pragma once

#include "kvddm/Commands.h"

class CMGRLVLLS;
class CSRVLST;

// ACCRDBRM 0x2201: SVRCOD, PRDID, TYPDEFNAM and TYPDEFOVR required.
class CACCRDBRM : public CMemberDDM {
public:
    enum Slot : int { kSRVDGN, kSVRCOD, kPRDID, kTYPDEFNAM, kTYPDEFOVR, kRDBINTTKN, kCRRTKN, kPKGDFTCST, kUSRID, kSRVLST };
    CACCRDBRM();
    KVDDM_BYTES(PRDID, kPRDID)
    KVDDM_TYPDEF_ACCESSORS(kTYPDEFNAM, kTYPDEFOVR)
    KVDDM_BYTES_GET(RDBINTTKN, kRDBINTTKN)
    CByteStream* TakeRDBINTTKN() { return TakeBytesAt(kRDBINTTKN); }
    KVDDM_BYTES(CRRTKN, kCRRTKN)
    KVDDM_WORD(PKGDFTCST, kPKGDFTCST, 0x2432)
    KVDDM_BYTES(USRID, kUSRID)
    CSRVLST* GetSRVLST() const;
    // Hands the list to the caller (who then owns it); null when absent.
    CSRVLST* TakeSRVLST();
};

// CMMRQSRM 0x2225.
class CCMMRQSRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kCMMTYP };
    CCMMRQSRM();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_ENUM(CMMTYP, kCMMTYP, CCMMTYP, 1)
};

// ENDUOWRM 0x220C.
class CENDUOWRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kUOWDSP };
    CENDUOWRM();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_ENUM(UOWDSP, kUOWDSP, CUOWDSP, 2)
};

// OPNQRYRM 0x2205: QRYPRCTYP required; QRYOPTVAL objects are dropped.
class COPNQRYRM : public CMemberDDM {
public:
    enum Slot : int { kSRVDGN, kSVRCOD, kQRYPRCTYP, kSQLCSRHLD, kQRYATTSCR, kQRYATTSNS, kQRYATTUPD, kQRYINSID };
    COPNQRYRM();
    KVDDM_WORD(QRYPRCTYP, kQRYPRCTYP, 0x2418)
    KVDDM_BOOL(SQLCSRHLD, kSQLCSRHLD, FALSE)
    KVDDM_BOOL(QRYATTSCR, kQRYATTSCR, FALSE)
    KVDDM_BYTE(QRYATTSNS, kQRYATTSNS)
    KVDDM_BYTE(QRYATTUPD, kQRYATTUPD)
    KVDDM_QWORD(QRYINSID, kQRYINSID)
};

// RSLSETRM 0x2219: receive side only; SetSVRCOD is ignored.
class CRSLSETRM : public CMemberDDM {
public:
    enum Slot : int { kSRVDGN, kSVRCOD, kPKGSNLST };
    CRSLSETRM();
    const CPKGSNLST* GetPKGSNLST() const { return At<CPKGSNLST>(kPKGSNLST); }
    // 0 without a list.
    int GetPKGSNLSTSize() const { return Has(kPKGSNLST) ? At<CPKGSNLST>(kPKGSNLST)->GetSize() : 0; }
};

// The replies that hold RDBNAM, SRVDGN and SVRCOD only.
#define KVDDM_SIMPLE_REPLY(NAME, DEFAULT_SEVERITY)                                                  \
    class NAME : public CMemberDDM {                                                                \
    public:                                                                                         \
        enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD };                                              \
        explicit NAME(LPCWSTR lpszRDBNAM = nullptr, ESVRCOD eSVRCOD = DEFAULT_SEVERITY);            \
        KVDDM_CHARS(RDBNAM, kRDBNAM)                                                                \
    };
KVDDM_SIMPLE_REPLY(CENDQRYRM, SVRCOD_WARNING)    // 0x220B
KVDDM_SIMPLE_REPLY(CRDBAFLRM, SVRCOD_WARNING)    // 0x221A
KVDDM_SIMPLE_REPLY(CRDBNACRM, SVRCOD_ERROR)      // 0x2204
KVDDM_SIMPLE_REPLY(CRDBACCRM, SVRCOD_ERROR)      // 0x2207
KVDDM_SIMPLE_REPLY(COPNQFLRM, SVRCOD_ERROR)      // 0x2212
KVDDM_SIMPLE_REPLY(CSQLERRRM, SVRCOD_WARNING)    // 0x2213
KVDDM_SIMPLE_REPLY(CDTAMCHRM, SVRCOD_ERROR)      // 0x220E
KVDDM_SIMPLE_REPLY(CPKGBPARM, SVRCOD_ERROR)      // 0x2209
#undef KVDDM_SIMPLE_REPLY

// PKGBNARM 0x2206: the constructor without arguments creates no member.
class CPKGBNARM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD };
    CPKGBNARM();
    CPKGBNARM(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
};

// RDBUPDRM 0x2218: written SVRCOD, RDBNAM, SRVDGN.
class CRDBUPDRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD };
    CRDBUPDRM();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
};

// PRCCNVRM 0x1245: subcode PRCCNVCD.
class CPRCCNVRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kPRCCNVCD, kRECCNT };
    explicit CPRCCNVRM(LPCWSTR lpszRDBNAM = nullptr, CPRCCNVCD::EValue ePRCCNVCD = CPRCCNVCD::EValue{0},
                       ESVRCOD eSVRCOD = SVRCOD_ERROR);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_ENUM(PRCCNVCD, kPRCCNVCD, CPRCCNVCD, 0)
    KVDDM_DWORD(RECCNT, kRECCNT, 0)
};

// AGNPRMRM 0x1232.
class CAGNPRMRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kRECCNT };
    explicit CAGNPRMRM(LPCWSTR lpszRDBNAM = nullptr, ESVRCOD eSVRCOD = SVRCOD_SEVERE);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    void SetSRVDGN(const CByteStream& data) { SetBytesAt(kSRVDGN, data); }
    KVDDM_DWORD(RECCNT, kRECCNT, 0)
};

// RSCLMTRM 0x1233: subcode RSCTYP; file, record and lock details are dropped.
class CRSCLMTRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kRSCNAM, kRSCTYP, kPRDID, kRSNCOD };
    CRSCLMTRM();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_CHARS(RSCNAM, kRSCNAM)
    KVDDM_WORD(RSCTYP, kRSCTYP, 0)
    KVDDM_BYTES(PRDID, kPRDID)
    KVDDM_BYTES(RSNCOD, kRSNCOD)
};

// MGRLVLRM 0x1210: subcode the first manager of MGRLVLLS.
class CMGRLVLRM : public CMemberDDM {
public:
    enum Slot : int { kSRVDGN, kSVRCOD, kMGRLVLLS };
    CMGRLVLRM();
    const CMGRLVLLS* GetMGRLVLLS() const;
    WORD GetMGRLevel(WORD wManager) const;
    void SetMGRLevel(WORD wManager, WORD wLevel);
};

// MGRDEPRM 0x1218: subcode DEPERRCD.
class CMGRDEPRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kDEPERRCD };
    explicit CMGRDEPRM(LPCWSTR lpszRDBNAM = nullptr, CDEPERRCD::EValue eDEPERRCD = CDEPERRCD::EValue{0},
                       ESVRCOD eSVRCOD = SVRCOD_ERROR);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_ENUM(DEPERRCD, kDEPERRCD, CDEPERRCD, 0)
};

// SECCHKRM 0x1219: subcode SECCHKCD.
class CSECCHKRM : public CMemberDDM {
public:
    enum Slot : int { kSRVDGN, kSVRCOD, kSECCHKCD, kSECTKN, kSVCERRNO };
    CSECCHKRM();
    KVDDM_ENUM(SECCHKCD, kSECCHKCD, CSECCHKCD, 0)
    KVDDM_BYTES(SECTKN, kSECTKN)
    const CBytesDDM* GetSECTKN() const { return At<CBytesDDM>(kSECTKN); }
    KVDDM_DWORD(SVCERRNO, kSVCERRNO, 0)
};

// QRYNOPRM 0x2202 and QRYPOPRM 0x220F; QRYPOPRM requires PKGNAMCSN.
#define KVDDM_QUERY_STATE_REPLY(NAME)                                                                     \
    class NAME : public CMemberDDM {                                                                      \
    public:                                                                                               \
        enum Slot : int { kRDBNAM, kPKGNAMCSN, kSRVDGN, kSVRCOD };                                        \
        explicit NAME(const CPKGNAMCSN* pPKGNAMCSN = nullptr, LPCWSTR lpszRDBNAM = nullptr,               \
                      ESVRCOD eSVRCOD = SVRCOD_ERROR);                                                    \
        KVDDM_CHARS(RDBNAM, kRDBNAM)                                                                      \
        KVDDM_PKGNAMCSN_ACCESSORS(kPKGNAMCSN)                                                             \
    };
KVDDM_QUERY_STATE_REPLY(CQRYNOPRM)
KVDDM_QUERY_STATE_REPLY(CQRYPOPRM)
#undef KVDDM_QUERY_STATE_REPLY

// BGNBNDRM 0x2208: SVRCOD, RDBNAM, PKGNAMCT and VRSNAM required.
class CBGNBNDRM : public CMemberDDM {
public:
    enum Slot : int { kSVRCOD, kRDBNAM, kPKGNAMCT, kVRSNAM, kSRVDGN };
    explicit CBGNBNDRM(LPCWSTR lpszRDBNAM = nullptr, const CPKGNAMCT* pPKGNAMCT = nullptr,
                       LPCWSTR lpszVRSNAM = nullptr, ESVRCOD eSVRCOD = SVRCOD_ERROR);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_PKGNAMCT_ACCESSORS(kPKGNAMCT)
    KVDDM_CHARS(VRSNAM, kVRSNAM)
    void SetSRVDGN(const CByteStream& data) { SetBytesAt(kSRVDGN, data); }
};

// DSCINVRM 0x220A: subcode DSCERRCD.
class CDSCINVRM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSRVDGN, kSVRCOD, kDSCERRCD, kFDODSC, kFDODSCOFF, kFDOTRPOFF, kFDOPRMOFF };
    CDSCINVRM();
    // Creates every member but RDBNAM (created for a non-empty text), zeros included.
    CDSCINVRM(LPCWSTR lpszRDBNAM, CDSCERRCD::EValue eDSCERRCD, const CByteStream& FDODSC, DWORD dwFDODSCOFF,
              DWORD dwFDOTRPOFF, WORD wFDOPRMOFF, ESVRCOD eSVRCOD);
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_ENUM(DSCERRCD, kDSCERRCD, CDSCERRCD, 0)
    KVDDM_BYTES(FDODSC, kFDODSC)
    CByteStream* TakeFDODSC() { return TakeBytesAt(kFDODSC); }
    KVDDM_DWORD(FDODSCOFF, kFDODSCOFF, 0)
    KVDDM_DWORD(FDOTRPOFF, kFDOTRPOFF, 0)
    KVDDM_WORD(FDOPRMOFF, kFDOPRMOFF, 0)
};
