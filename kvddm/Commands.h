// The DDM commands a requester sends: access security, security check and database access
// (ACCSEC, SECCHK, ACCRDB; EXCSAT is in ServerAttributes.h), the SQL statement and query commands,
// the package bind commands and the commit and rollback commands.
//
// Each command is a CMemberDDM: one owned slot per parameter it knows, in member order; Emit
// writes the present ones and tests nothing, Parse refuses unknown, duplicate and missing
// parameters and the values a command tests. Getters of absent parameters return the defaults
// noted beside them.
#pragma once

#include "kvddm/ConnectionParameters.h"
#include "kvddm/MemberDDM.h"
#include "kvddm/PackageParameters.h"

// The security mechanism accessors shared by ACCSEC, SECCHK and ACCSECRD.
#define KVDDM_SECMEC_ACCESSORS(I)                                                              \
    const CSECMEC* GetSECMEC() const { return At<CSECMEC>(I); }                                \
    void AddSECMECValue(CSECMEC::EValue eValue) { Make<CSECMEC>(I)->AddValue(eValue); }        \
    BOOL HasSECMEC(CSECMEC::EValue eValue) const { return Has(I) && At<CSECMEC>(I)->HasValue(eValue); } \
    int GetNumSECMECValues() const { return Has(I) ? At<CSECMEC>(I)->GetNumValues() : 0; }    \
    int GetSECMECValues(WORD* pValues, int nCount) const {                                     \
        return Has(I) ? At<CSECMEC>(I)->GetValues(pValues, nCount) : 0;                        \
    }

// The PKGNAMCSN accessors of the SQL commands and the query replies.
#define KVDDM_PKGNAMCSN_ACCESSORS(I)                                                           \
    CPKGNAMCSN* GetPKGNAMCSN() const { return At<CPKGNAMCSN>(I); }                             \
    void GetPKGNAMCSN(CPKGNAMCSN* pOut) const {                                                \
        if (pOut == nullptr) return;                                                           \
        if (Has(I))                                                                            \
            *pOut = *At<CPKGNAMCSN>(I);                                                        \
        else                                                                                   \
            pOut->Clear();                                                                     \
    }                                                                                          \
    void SetPKGNAMCSN(const CPKGNAMCSN* pName) {                                               \
        if (pName != nullptr) *Make<CPKGNAMCSN>(I) = *pName;                                   \
    }

// The TYPDEFNAM and TYPDEFOVR accessors of ACCRDB and ACCRDBRM.
#define KVDDM_TYPDEF_ACCESSORS(N, O)                                                                     \
    CTYPDEFNAM::Environments GetTYPDEFNAM() { return Has(N) ? At<CTYPDEFNAM>(N)->GetValue() : CTYPDEFNAM::ENV_NONE; } \
    void SetTYPDEFNAM(CTYPDEFNAM::Environments e) { Make<CTYPDEFNAM>(N)->SetValue(e); }                  \
    void VerifyTYPDEFNAM() {                                                                             \
        if (Has(N)) At<CTYPDEFNAM>(N)->Verify();                                                         \
    }                                                                                                    \
    const CTYPDEFOVR* GetTYPDEFOVR() const { return At<CTYPDEFOVR>(O); }                                 \
    WORD GetTYPDEFOVRSingle() const { return Has(O) ? At<CTYPDEFOVR>(O)->GetSingle() : 0; }              \
    WORD GetTYPDEFOVRDouble() const { return Has(O) ? At<CTYPDEFOVR>(O)->GetDouble() : 0; }              \
    WORD GetTYPDEFOVRMixed() const { return Has(O) ? At<CTYPDEFOVR>(O)->GetMixed() : 0; }                \
    void SetTYPDEFOVRSingle(WORD w) { Make<CTYPDEFOVR>(O)->SetSingle(w); }                               \
    void SetTYPDEFOVRDouble(WORD w) { Make<CTYPDEFOVR>(O)->SetDouble(w); }                               \
    void SetTYPDEFOVRMixed(WORD w) { Make<CTYPDEFOVR>(O)->SetMixed(w); }

// ACCSEC 0x106D: SECMEC required.
class CACCSEC : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSECMGRNM, kSECMEC, kSECTKN, kSECENCALG, kSECEKEYSTR };
    CACCSEC();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_BYTES_GET(SECMGRNM, kSECMGRNM)
    // A SECMGRNM without data, written as its header alone.
    void SetSECMGRNM() { Make<CBytesDDM>(kSECMGRNM); }
    KVDDM_SECMEC_ACCESSORS(kSECMEC)
    KVDDM_BYTES(SECTKN, kSECTKN)
    KVDDM_TAKE(SECTKN, kSECTKN)
    const CSECENCALG* GetSECENCALG() const { return At<CSECENCALG>(kSECENCALG); }
    void SetSECENCALG(CSECENCALG::EValue e) { SetEnumAt<CSECENCALG>(kSECENCALG, e); }
    const CSECEKEYSTR* GetSECEKEYSTR() const { return At<CSECEKEYSTR>(kSECEKEYSTR); }
    void SetSECEKEYSTR(CSECEKEYSTR::EValue e) { SetEnumAt<CSECEKEYSTR>(kSECEKEYSTR, e); }
};

// SECCHK 0x106E: the parameters required depend on the mechanism (the last SECMEC value). The three
// security tokens share code point 0x11DC; their values never reach a trace.
class CSECCHK : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kSECMGRNM, kSECMEC, kSECTKN, kSECTKN2, kSECTKN3, kPASSWORD, kNEWPASSWORD, kUSRID };
    CSECCHK();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    void SetSECMGRNM() { Make<CBytesDDM>(kSECMGRNM); }
    KVDDM_SECMEC_ACCESSORS(kSECMEC)
    KVDDM_BYTES(SECTKN, kSECTKN)
    KVDDM_TAKE(SECTKN, kSECTKN)
    KVDDM_BYTES(SECTKN2, kSECTKN2)
    KVDDM_TAKE(SECTKN2, kSECTKN2)
    KVDDM_BYTES(SECTKN3, kSECTKN3)
    KVDDM_TAKE(SECTKN3, kSECTKN3)
    KVDDM_CHARS(PASSWORD, kPASSWORD)
    KVDDM_CHARS(NEWPASSWORD, kNEWPASSWORD)
    KVDDM_BYTES(USRID, kUSRID)
    KVDDM_TAKE(USRID, kUSRID)

protected:
    void CheckRequired() override;
};

// ACCRDB 0x2001: RDBACCCL (must be SQLAM 0x2407), RDBNAM, PRDID, TYPDEFNAM and TYPDEFOVR required.
class CACCRDB : public CMemberDDM {
public:
    enum DiagnosisLevels : int { DIAGLVL0 = 0, DIAGLVL1 = 1, DIAGLVL2 = 2 };
    enum Slot : int {
        kRDBNAM, kRDBACCCL, kCRRTKN, kPRDID, kTYPDEFNAM, kTYPDEFOVR, kRDBALWUPD, kPRDDTA, kSTTDECDEL,
        kSTTSTRDEL, kTRGDFTRT, kDIAGLVL
    };
    CACCRDB();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_WORD(RDBACCCL, kRDBACCCL, 0)
    KVDDM_BYTES(CRRTKN, kCRRTKN)
    KVDDM_BYTES(PRDID, kPRDID)
    KVDDM_TYPDEF_ACCESSORS(kTYPDEFNAM, kTYPDEFOVR)
    KVDDM_BOOL(RDBALWUPD, kRDBALWUPD, TRUE)
    KVDDM_BYTES(PRDDTA, kPRDDTA)
    KVDDM_WORD(STTDECDEL, kSTTDECDEL, 0)
    KVDDM_WORD(STTSTRDEL, kSTTSTRDEL, 0)
    KVDDM_BOOL(TRGDFTRT, kTRGDFTRT, FALSE)
    // 0xF1 gives 1, 0xF2 gives 2, anything else 0.
    DiagnosisLevels GetDIAGLVL();
    // Stores 0xF1 for 1, 0xF2 for 2 and 0xF0 for every other value.
    void SetDIAGLVL(DiagnosisLevels eLevel);
};

// The parameters shared by the SQL statement and query commands.
#define KVDDM_SQL_SHARED(R, C, S)   \
    KVDDM_CHARS(RDBNAM, R)          \
    KVDDM_PKGNAMCSN_ACCESSORS(C)    \
    KVDDM_WORD(PKGSN, S, 0)
#define KVDDM_MONITOR(I) KVDDM_DWORD(MONITOR, I, 0)
#define KVDDM_TYPSQLDA(I) KVDDM_ENUM(TYPSQLDA, I, CTYPSQLDA, 0)
#define KVDDM_OUTOVROPT(I) KVDDM_ENUM(OUTOVROPT, I, COUTOVROPT, 1)
#define KVDDM_QRYCLSRLS(I) KVDDM_ENUM(QRYCLSRLS, I, CQRYCLSRLS, 0)
#define KVDDM_DTAMEC(I)                                                                    \
    CDTAMEC::EValue GetDTAMEC() const { return GetEnumAt<CDTAMEC>(I, CDTAMEC::EXTERNALIZED); } \
    void SetDTAMEC(CDTAMEC::EValue e) { SetEnumAt<CDTAMEC>(I, e); }

// PRPSQLSTT 0x200D.
class CPRPSQLSTT : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCSN, kPKGSN, kRTNSQLDA, kMONITOR, kTYPSQLDA };
    CPRPSQLSTT();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_BOOL(RTNSQLDA, kRTNSQLDA, FALSE)
    KVDDM_MONITOR(kMONITOR)
    KVDDM_TYPSQLDA(kTYPSQLDA)
};

// DSCSQLSTT 0x2008.
class CDSCSQLSTT : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCSN, kPKGSN, kTYPSQLDA, kMONITOR };
    CDSCSQLSTT();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_TYPSQLDA(kTYPSQLDA)
    KVDDM_MONITOR(kMONITOR)
};

// DSCRDBTBL 0x2012: nothing required.
class CDSCRDBTBL : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kMONITOR };
    CDSCRDBTBL();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_MONITOR(kMONITOR)
};

// EXCSQLSTT 0x200B.
class CEXCSQLSTT : public CMemberDDM {
public:
    enum Slot : int {
        kRDBNAM, kPKGNAMCSN, kPKGSN, kOUTEXP, kNBRROW, kPRCNAM, kQRYBLKSZ, kMAXRSLCNT, kMAXBLKEXT,
        kRSLSETFLG, kRDBCMTOK, kOUTOVROPT, kMONITOR, kDTAMEC, kTYPSQLDA
    };
    CEXCSQLSTT();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_BOOL(OUTEXP, kOUTEXP, FALSE)
    KVDDM_DWORD(NBRROW, kNBRROW, 1)
    KVDDM_CHARS(PRCNAM, kPRCNAM)
    KVDDM_DWORD(QRYBLKSZ, kQRYBLKSZ, 0)
    KVDDM_WORD(MAXRSLCNT, kMAXRSLCNT, 0)
    KVDDM_WORD(MAXBLKEXT, kMAXBLKEXT, 0)
    KVDDM_BYTE(RSLSETFLG, kRSLSETFLG)
    KVDDM_BOOL(RDBCMTOK, kRDBCMTOK, FALSE)
    KVDDM_OUTOVROPT(kOUTOVROPT)
    KVDDM_MONITOR(kMONITOR)
    KVDDM_DTAMEC(kDTAMEC)
    KVDDM_TYPSQLDA(kTYPSQLDA)
};

// EXCSQLIMM 0x200A: execute an immediate SQL statement (the statement travels as an SQLSTT object
// after the command).
class CEXCSQLIMM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCSN, kPKGSN, kRDBCMTOK, kMONITOR };
    CEXCSQLIMM();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_BOOL(RDBCMTOK, kRDBCMTOK, FALSE)
    KVDDM_MONITOR(kMONITOR)
};

// OPNQRY 0x200C: QRYBLKSZ required; QRYBLKCTL must be FRCFIXROW 0x2410 on parse.
class COPNQRY : public CMemberDDM {
public:
    enum Slot : int {
        kRDBNAM, kPKGNAMCSN, kPKGSN, kQRYBLKSZ, kQRYBLKCTL, kMAXBLKEXT, kOUTOVROPT, kMONITOR, kQRYCLSIMP,
        kQRYCLSRLS, kDTAMEC, kTYPSQLDA
    };
    COPNQRY();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_DWORD(QRYBLKSZ, kQRYBLKSZ, 0)
    KVDDM_WORD(QRYBLKCTL, kQRYBLKCTL, 0)
    KVDDM_WORD(MAXBLKEXT, kMAXBLKEXT, 0)
    KVDDM_OUTOVROPT(kOUTOVROPT)
    KVDDM_MONITOR(kMONITOR)
    KVDDM_ENUM(QRYCLSIMP, kQRYCLSIMP, CQRYCLSIMP, 0)
    KVDDM_QRYCLSRLS(kQRYCLSRLS)
    KVDDM_DTAMEC(kDTAMEC)
    KVDDM_TYPSQLDA(kTYPSQLDA)
};

// CNTQRY 0x2006: QRYBLKSZ required.
class CCNTQRY : public CMemberDDM {
public:
    enum Slot : int {
        kRDBNAM, kPKGNAMCSN, kPKGSN, kQRYBLKSZ, kQRYRELSCR, kQRYROWNBR, kQRYRFRTBL, kNBRROW, kMAXBLKEXT,
        kRTNEXTDTA, kQRYINSID, kMONITOR
    };
    CCNTQRY();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_DWORD(QRYBLKSZ, kQRYBLKSZ, 0)
    KVDDM_BOOL(QRYRELSCR, kQRYRELSCR, FALSE)
    KVDDM_DWORD(QRYROWNBR, kQRYROWNBR, 0)
    KVDDM_BOOL(QRYRFRTBL, kQRYRFRTBL, FALSE)
    KVDDM_DWORD(NBRROW, kNBRROW, 1)
    KVDDM_WORD(MAXBLKEXT, kMAXBLKEXT, 0)
    KVDDM_ENUM(RTNEXTDTA, kRTNEXTDTA, CRTNEXTDTA, 1)
    KVDDM_QWORD(QRYINSID, kQRYINSID)
    KVDDM_MONITOR(kMONITOR)
};

// CLSQRY 0x2005: QRYCLSRLS is written last.
class CCLSQRY : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCSN, kPKGSN, kQRYCLSRLS, kQRYINSID, kMONITOR };
    CCLSQRY();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_QRYCLSRLS(kQRYCLSRLS)
    KVDDM_QWORD(QRYINSID, kQRYINSID)
    KVDDM_MONITOR(kMONITOR)
};

// The PKGNAMCT accessors of BGNBND, ENDBND and BGNBNDRM.
#define KVDDM_PKGNAMCT_ACCESSORS(I)                                      \
    CPKGNAMCT* GetPKGNAMCT() const { return At<CPKGNAMCT>(I); }          \
    void SetPKGNAMCT(const CPKGNAMCT* pName) {                           \
        if (pName != nullptr) *Make<CPKGNAMCT>(I) = *pName;              \
    }

// BGNBND 0x2002: PKGNAMCT and PKGISOLVL required; the bind options' code-point values are tested on
// parse only.
class CBGNBND : public CMemberDDM {
public:
    enum Slot : int {
        kRDBNAM, kPKGNAMCT, kVRSNAM, kPKGRPLVRS, kBNDCHKEXS, kBNDCRTCTL, kBNDEXPOPT, kDECPRC, kDFTRDBCOL,
        kPKGATHOPT, kPKGDFTCC, kPKGDFTCST, kPKGISOLVL, kPKGRPLOPT, kPRPSTTKP, kPKGOWNID, kQRYBLKCTL,
        kRDBRLSOPT, kSTTDATFMT, kSTTDECDEL, kSTTSTRDEL, kSTTTIMFMT, kTITLE, kDGRIOPRL, kPKGATHRUL
    };
    CBGNBND();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_PKGNAMCT_ACCESSORS(kPKGNAMCT)
    KVDDM_CHARS(VRSNAM, kVRSNAM)
    KVDDM_CHARS(PKGRPLVRS, kPKGRPLVRS)
    KVDDM_WORD(BNDCHKEXS, kBNDCHKEXS, 0x241D)
    KVDDM_WORD(BNDCRTCTL, kBNDCRTCTL, 0x2422)
    KVDDM_WORD(BNDEXPOPT, kBNDEXPOPT, 0x243A)
    KVDDM_WORD(DECPRC, kDECPRC, 15)
    const CWordDDM* GetDECPRC_PTR() const { return At<CWordDDM>(kDECPRC); }
    KVDDM_CHARS(DFTRDBCOL, kDFTRDBCOL)
    KVDDM_WORD(PKGATHOPT, kPKGATHOPT, 0x2425)
    const CPKGDFTCC* GetPKGDFTCC() const { return At<CPKGDFTCC>(kPKGDFTCC); }
    // Without PKGDFTCC: 500, 930 and 300; with it, 0 for a CCSID it lacks.
    WORD GetPKGDFTCCSingle() const { return Has(kPKGDFTCC) ? At<CPKGDFTCC>(kPKGDFTCC)->GetSingle() : 500; }
    WORD GetPKGDFTCCDouble() const { return Has(kPKGDFTCC) ? At<CPKGDFTCC>(kPKGDFTCC)->GetDouble() : 930; }
    WORD GetPKGDFTCCMixed() const { return Has(kPKGDFTCC) ? At<CPKGDFTCC>(kPKGDFTCC)->GetMixed() : 300; }
    void SetPKGDFTCCSingle(WORD w) { Make<CPKGDFTCC>(kPKGDFTCC)->SetSingle(w); }
    void SetPKGDFTCCDouble(WORD w) { Make<CPKGDFTCC>(kPKGDFTCC)->SetDouble(w); }
    void SetPKGDFTCCMixed(WORD w) { Make<CPKGDFTCC>(kPKGDFTCC)->SetMixed(w); }
    KVDDM_WORD(PKGDFTCST, kPKGDFTCST, 0x2432)
    KVDDM_WORD(PKGISOLVL, kPKGISOLVL, 0x2442)
    KVDDM_WORD(PKGRPLOPT, kPKGRPLOPT, 0x241F)
    KVDDM_ENUM(PRPSTTKP, kPRPSTTKP, CPRPSTTKP, 0xF0)
    KVDDM_CHARS(PKGOWNID, kPKGOWNID)
    KVDDM_WORD(QRYBLKCTL, kQRYBLKCTL, 0x2418)
    KVDDM_WORD(RDBRLSOPT, kRDBRLSOPT, 0x2438)
    KVDDM_WORD(STTDATFMT, kSTTDATFMT, 0x2429)
    KVDDM_WORD(STTDECDEL, kSTTDECDEL, 0x243C)
    KVDDM_WORD(STTSTRDEL, kSTTSTRDEL, 0x2426)
    KVDDM_WORD(STTTIMFMT, kSTTTIMFMT, 0x242E)
    KVDDM_CHARS(TITLE, kTITLE)
    KVDDM_WORD(DGRIOPRL, kDGRIOPRL, 1)
    KVDDM_ENUM(PKGATHRUL, kPKGATHRUL, CPKGATHRUL, 0)
};

// BNDSQLSTT 0x2004: SQLSTTNBR 0 is refused on parse.
class CBNDSQLSTT : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCSN, kPKGSN, kSQLSTTNBR, kBNDSTTASM };
    CBNDSQLSTT();
    KVDDM_SQL_SHARED(kRDBNAM, kPKGNAMCSN, kPKGSN)
    KVDDM_DWORD(SQLSTTNBR, kSQLSTTNBR, 0)
    KVDDM_WORD(BNDSTTASM, kBNDSTTASM, 0x2436)
};

// ENDBND 0x2009: PKGNAMCT required. An absent MAXSCTNBR reads as 0.
class CENDBND : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAMCT, kMAXSCTNBR };
    CENDBND();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    KVDDM_PKGNAMCT_ACCESSORS(kPKGNAMCT)
    KVDDM_WORD(MAXSCTNBR, kMAXSCTNBR, 0)
};

// DRPPKG 0x2007: PKGNAM required.
class CDRPPKG : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM, kPKGNAM, kVRSNAM };
    CDRPPKG();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
    CPKGNAM* GetPKGNAM() const { return At<CPKGNAM>(kPKGNAM); }
    void SetPKGNAM(CPKGNAM* pName) {
        if (pName != nullptr) *Make<CPKGNAM>(kPKGNAM) = *pName;
    }
    KVDDM_CHARS(VRSNAM, kVRSNAM)
};

// RDBCMM 0x200E.
class CRDBCMM : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM };
    CRDBCMM();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
};

// RDBRLLBCK 0x200F.
class CRDBRLLBCK : public CMemberDDM {
public:
    enum Slot : int { kRDBNAM };
    CRDBRLLBCK();
    KVDDM_CHARS(RDBNAM, kRDBNAM)
};
