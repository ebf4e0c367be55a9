// The reply message classes: their member tables, required members, tests and orders.
#include "kvddm/ReplyMessages.h"

#include "kvddm/ServerAttributes.h"
#include "kvddm/ServerList.h"

namespace {

using M = CMemberDDM;
using S = CMemberDDM::SlotInfo;

// The four values CheckWordIn accepts for member 0x2125. The array is a template argument there,
// so it must keep static storage.
constexpr WORD kPKGDFTCST[] = {0x2432, 0x2433, 0x2434, 0x2435};

// These three helpers supply the entries shared by most tables below. The position of an entry in
// its table is its slot number, which must agree with the Slot enum of the class in
// ReplyMessages.h. The byte arrays hold such slot numbers, while the WORD arrays hold code points.
S RDBNAM() { return M::Of<CRDBNAM>(0x2110); }
S SRVDGN() { return M::Of<CBytesDDM>(0x1153); }
// The severity carries an enum test, which is what makes a refused severity throw out of a reply
// constructor.
S SVRCOD() { return M::Of<CSVRCOD>(0x1149, &M::CheckEnum<CSVRCOD>); }

// ACCRDBRM
const S kACCRDBRMSlots[] = {SRVDGN(),
                            SVRCOD(),
                            M::Of<CBytesDDM>(0x112E),
                            M::Of<CTYPDEFNAM>(0x002F),
                            M::Of<CTYPDEFOVR>(0x0035),
                            M::Of<CBytesDDM>(0x2103),
                            M::Of<CBytesDDM>(0x2135),
                            M::Of<CWordDDM>(0x2125, &M::CheckWordIn<kPKGDFTCST>),
                            M::Of<CBytesDDM>(0x11A0),
                            M::Of<CSRVLST>(0x244E)};
// Slots 1 to 4 are SVRCOD, PRDID, TYPDEFNAM and TYPDEFOVR; the remaining six members may be
// absent.
const BYTE kACCRDBRMRequired[] = {1, 2, 3, 4};
// SVRCOD leads the trace, and SRVDGN (slot 0) moves behind CRRTKN (slot 6).
const BYTE kACCRDBRMTrace[] = {1, 2, 3, 4, 5, 6, 0, 7, 8, 9};
// Without an emitOrder the members are written in slot order, so SRVDGN goes out first although
// the trace starts with SVRCOD. The INFO default is what GetSVRCOD reports while no SVRCOD member
// exists.
const M::Layout kACCRDBRM{.slots = kACCRDBRMSlots, .traceOrder = kACCRDBRMTrace, .required = kACCRDBRMRequired,
                          .nSVRCODSlot = 1, .eDefaultSVRCOD = CDDM::SVRCOD_INFO};

// CMMRQSRM
const S kCMMRQSRMSlots[] = {RDBNAM(), SRVDGN(), SVRCOD(), M::Of<CCMMTYP>(0x2143, &M::CheckEnum<CCMMTYP>)};
const BYTE kCMMRQSRMRequired[] = {2, 3, 0};
// Shared by CMMRQSRM, ENDUOWRM and MGRDEPRM, which all hold RDBNAM, SRVDGN, SVRCOD and one code in
// slots 0 to 3. It traces the severity, the code, RDBNAM and then SRVDGN; moving a slot in one of
// these tables breaks the sharing.
const BYTE kStateTrace[] = {2, 3, 0, 1};
const M::Layout kCMMRQSRM{.slots = kCMMRQSRMSlots, .traceOrder = kStateTrace, .required = kCMMRQSRMRequired,
                          .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// ENDUOWRM
const S kENDUOWRMSlots[] = {RDBNAM(), SRVDGN(), SVRCOD(), M::Of<CUOWDSP>(0x2115, &M::CheckEnum<CUOWDSP>)};
// Also used by PRCCNVRM, MGRDEPRM and DSCINVRM, so slot 3 must remain the required code in each of
// the four tables. RDBNAM is optional in them, unlike in CMMRQSRM.
const BYTE kSVRCODAndSubcodeRequired[] = {2, 3};
const M::Layout kENDUOWRM{.slots = kENDUOWRMSlots, .traceOrder = kStateTrace, .required = kSVRCODAndSubcodeRequired,
                          .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// OPNQRYRM
const S kOPNQRYRMSlots[] = {SRVDGN(),
                            SVRCOD(),
                            M::Of<CWordDDM>(0x2102),
                            M::Of<CBooleanDDM>(0x211F),
                            M::Of<CBooleanDDM>(0x2149),
                            M::Of<CByteDDM>(0x2157),
                            M::Of<CByteDDM>(0x2150),
                            M::Of<CQWordDDM>(0x215B)};
// SVRCOD and QRYPRCTYP. Of the optional members, the two CBooleanDDM ones refuse a received byte
// other than 0xF0 or 0xF1, while the CByteDDM ones accept any byte.
const BYTE kOPNQRYRMRequired[] = {1, 2};
const BYTE kOPNQRYRMTrace[] = {1, 2, 3, 4, 5, 6, 7, 0};
// Code points that are recognized in received data but have no slot, so nothing of them is kept or
// written again.
const WORD kOPNQRYRMDropped[] = {0x215F};
const M::Layout kOPNQRYRM{.slots = kOPNQRYRMSlots, .traceOrder = kOPNQRYRMTrace, .required = kOPNQRYRMRequired,
                          .dropped = kOPNQRYRMDropped, .nSVRCODSlot = 1, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// RSLSETRM
const S kRSLSETRMSlots[] = {SRVDGN(), SVRCOD(), M::Of<CPKGSNLST>(0x2139)};
// One order serves both writing and tracing here: SVRCOD, PKGSNLST, SRVDGN. A change made for the
// trace would therefore also change the bytes written.
const BYTE kRSLSETRMOrder[] = {1, 2, 0};
const BYTE kRSLSETRMRequired[] = {1, 2};
const M::Layout kRSLSETRM{.slots = kRSLSETRMSlots, .emitOrder = kRSLSETRMOrder, .traceOrder = kRSLSETRMOrder,
                          .required = kRSLSETRMRequired, .nSVRCODSlot = 1, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR,
                          .bIgnoreSetSVRCOD = true};

// RDBNAM, SRVDGN, SVRCOD
const S kSimpleSlots[] = {RDBNAM(), SRVDGN(), SVRCOD()};
// Slot 2 is SVRCOD. AGNPRMRM and RSCLMTRM use this array too, so their SVRCOD has to stay in slot
// 2 as well.
const BYTE kSimpleRequired[] = {2};
// For kSimple this order affects the trace alone, and the members are written as RDBNAM, SRVDGN,
// SVRCOD. RDBUPDRM uses the same array as its emit order too, so an edit here alters that message.
const BYTE kSimpleOrder[] = {2, 0, 1};
const M::Layout kSimple{.slots = kSimpleSlots, .traceOrder = kSimpleOrder, .required = kSimpleRequired,
                        .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};
const BYTE kRDBUPDRMRequired[] = {2, 0};
// The same three members as kSimple, but RDBNAM is required as well, SVRCOD is written first, and
// an absent severity reads as INFO instead of ERROR.
const M::Layout kRDBUPDRM{.slots = kSimpleSlots, .emitOrder = kSimpleOrder, .traceOrder = kSimpleOrder,
                          .required = kRDBUPDRMRequired, .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_INFO};

// PRCCNVRM
const S kPRCCNVRMSlots[] = {RDBNAM(), SRVDGN(), SVRCOD(), M::Of<CPRCCNVCD>(0x113F, &M::CheckEnum<CPRCCNVCD>),
                            M::Of<CDWordDDM>(0x111A)};
const BYTE kPRCCNVRMTrace[] = {2, 3, 4, 0, 1};
// The subcode comes from slot 3, PRCCNVCD. RECCNT in slot 4 is optional but is traced ahead of
// RDBNAM.
const M::Layout kPRCCNVRM{.slots = kPRCCNVRMSlots, .traceOrder = kPRCCNVRMTrace,
                          .required = kSVRCODAndSubcodeRequired, .nSVRCODSlot = 2,
                          .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = 3};

// AGNPRMRM
const S kAGNPRMRMSlots[] = {RDBNAM(), SRVDGN(), SVRCOD(), M::Of<CDWordDDM>(0x111A)};
const BYTE kAGNPRMRMTrace[] = {2, 3, 0, 1};
// Slot 3 is a record count here and not a reason code, so it is neither required nor named as the
// subcode. The ERROR default covers a missing SVRCOD; an object built by the constructor without a
// severity argument carries SVRCOD_SEVERE instead.
const M::Layout kAGNPRMRM{.slots = kAGNPRMRMSlots, .traceOrder = kAGNPRMRMTrace, .required = kSimpleRequired,
                          .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// RSCLMTRM
const S kRSCLMTRMSlots[] = {RDBNAM(),
                            SRVDGN(),
                            SVRCOD(),
                            M::Of<CCharsDDM>(0x112D),
                            M::Of<CWordDDM>(0x111F),
                            M::Of<CBytesDDM>(0x112E),
                            M::Of<CBytesDDM>(0x1127)};
const BYTE kRSCLMTRMTrace[] = {2, 0, 3, 4, 5, 6, 1};
// 0x111A is dropped in this reply, although PRCCNVRM and AGNPRMRM keep the same code point as
// RECCNT.
const WORD kRSCLMTRMDropped[] = {0x110E, 0x111A, 0x1136, 0x115B, 0x115C, 0x1165};
// The subcode slot is RSCTYP, which is not in the required list, so a reply without a subcode
// member is accepted.
const M::Layout kRSCLMTRM{.slots = kRSCLMTRMSlots, .traceOrder = kRSCLMTRMTrace, .required = kSimpleRequired,
                          .dropped = kRSCLMTRMDropped, .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR,
                          .nSubcodeSlot = 4};

// MGRLVLRM
const S kMGRLVLRMSlots[] = {SRVDGN(), SVRCOD(), M::Of<CMGRLVLLS>(0x1404)};
const BYTE kMGRLVLRMRequired[] = {1};
const BYTE kMGRLVLRMTrace[] = {1, 2, 0};
// The subcode slot holds a whole manager list and not a single code. The list is optional, since
// slot 1, SVRCOD, is the sole required member.
const M::Layout kMGRLVLRM{.slots = kMGRLVLRMSlots, .traceOrder = kMGRLVLRMTrace, .required = kMGRLVLRMRequired,
                          .nSVRCODSlot = 1, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = 2};

// MGRDEPRM
const S kMGRDEPRMSlots[] = {RDBNAM(), SRVDGN(), SVRCOD(), M::Of<CDEPERRCD>(0x119B, &M::CheckEnum<CDEPERRCD>)};
const M::Layout kMGRDEPRM{.slots = kMGRDEPRMSlots, .traceOrder = kStateTrace, .required = kSVRCODAndSubcodeRequired,
                          .nSVRCODSlot = 2, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = 3};

// SECCHKRM
const S kSECCHKRMSlots[] = {SRVDGN(), SVRCOD(), M::Of<CSECCHKCD>(0x11A4, &M::CheckEnum<CSECCHKCD>),
                            M::Of<CBytesDDM>(0x11DC), M::Of<CDWordDDM>(0x11B4)};
const BYTE kSECCHKRMRequired[] = {1, 2};
const BYTE kSECCHKRMTrace[] = {1, 2, 3, 4, 0};
// SVRCOD and SECCHKCD are required, and SECCHKCD is the subcode. SECTKN and SVCERRNO may be
// absent.
const M::Layout kSECCHKRM{.slots = kSECCHKRMSlots, .traceOrder = kSECCHKRMTrace, .required = kSECCHKRMRequired,
                          .nSVRCODSlot = 1, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = 2,
                          .bSecretTokens = true};

// QRYNOPRM, QRYPOPRM
const S kQueryStateSlots[] = {RDBNAM(), M::Of<CPKGNAMCSN>(0x2113), SRVDGN(), SVRCOD()};
// QRYNOPRM is written as RDBNAM, SRVDGN, PKGNAMCSN, SVRCOD. QRYPOPRM shares the slot table but has
// no emit order, so it writes PKGNAMCSN before SRVDGN.
const BYTE kQRYNOPRMEmit[] = {0, 2, 1, 3};
const BYTE kQueryStateTrace[] = {3, 0, 1, 2};
const BYTE kQRYNOPRMRequired[] = {3};
// PKGNAMCSN is required in addition to SVRCOD; for QRYNOPRM it is optional.
const BYTE kQRYPOPRMRequired[] = {1, 3};
const M::Layout kQRYNOPRM{.slots = kQueryStateSlots, .emitOrder = kQRYNOPRMEmit, .traceOrder = kQueryStateTrace,
                          .required = kQRYNOPRMRequired, .nSVRCODSlot = 3, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};
const M::Layout kQRYPOPRM{.slots = kQueryStateSlots, .traceOrder = kQueryStateTrace, .required = kQRYPOPRMRequired,
                          .nSVRCODSlot = 3, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// BGNBNDRM
const S kBGNBNDRMSlots[] = {SVRCOD(), RDBNAM(), M::Of<CPKGNAMCT>(0x2112), M::Of<CCharsDDM>(0x1144), SRVDGN()};
const BYTE kBGNBNDRMRequired[] = {0, 1, 2, 3};
// SVRCOD sits in slot 0 here, so slot order already traces it first and no separate trace order is
// needed.
const M::Layout kBGNBNDRM{.slots = kBGNBNDRMSlots, .required = kBGNBNDRMRequired, .nSVRCODSlot = 0,
                          .eDefaultSVRCOD = CDDM::SVRCOD_ERROR};

// DSCINVRM
const S kDSCINVRMSlots[] = {RDBNAM(),
                            SRVDGN(),
                            SVRCOD(),
                            M::Of<CDSCERRCD>(0x2101, &M::CheckEnum<CDSCERRCD>),
                            M::Of<CBytesDDM>(0x0010),
                            M::Of<CDWordDDM>(0x2118),
                            M::Of<CDWordDDM>(0x212A),
                            M::Of<CWordDDM>(0x212B)};
// The trace gives the severity, the error code and RDBNAM, then the descriptor with its three
// offsets, and SRVDGN last.
const BYTE kDSCINVRMTrace[] = {2, 3, 0, 4, 5, 6, 7, 1};
const M::Layout kDSCINVRM{.slots = kDSCINVRMSlots, .traceOrder = kDSCINVRMTrace,
                          .required = kSVRCODAndSubcodeRequired, .nSVRCODSlot = 2,
                          .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = 3};

} // namespace

CACCRDBRM::CACCRDBRM() : CMemberDDM(0x2201, kACCRDBRM) {}
CSRVLST* CACCRDBRM::GetSRVLST() const { return At<CSRVLST>(kSRVLST); }
// The cast relies on slot 9 being declared as CSRVLST in kACCRDBRMSlots. It also needs the
// complete type, which the header only forward-declares, so the body has to stay in this file.
CSRVLST* CACCRDBRM::TakeSRVLST() { return static_cast<CSRVLST*>(TakeSlot(kSRVLST)); }

CCMMRQSRM::CCMMRQSRM() : CMemberDDM(0x2225, kCMMRQSRM) {}
CENDUOWRM::CENDUOWRM() : CMemberDDM(0x220C, kENDUOWRM) {}
COPNQRYRM::COPNQRYRM() : CMemberDDM(0x2205, kOPNQRYRM) {}
CRSLSETRM::CRSLSETRM() : CMemberDDM(0x2219, kRSLSETRM) {}

// InitReply creates and tests SVRCOD, and creates RDBNAM for a non-empty text. If the test throws,
// the CMemberDDM base is already complete, so its destructor runs and releases the members made so
// far.
#define KVDDM_SIMPLE_REPLY_CTOR(NAME, CP)                                                  \
    NAME::NAME(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD) : CMemberDDM(CP, kSimple) {            \
        InitReply(lpszRDBNAM, eSVRCOD);                                                    \
    }
// The default severity differs from class to class and is set in the header, so it does not appear
// in this list.
KVDDM_SIMPLE_REPLY_CTOR(CENDQRYRM, 0x220B)
KVDDM_SIMPLE_REPLY_CTOR(CRDBAFLRM, 0x221A)
KVDDM_SIMPLE_REPLY_CTOR(CRDBNACRM, 0x2204)
KVDDM_SIMPLE_REPLY_CTOR(CRDBACCRM, 0x2207)
KVDDM_SIMPLE_REPLY_CTOR(COPNQFLRM, 0x2212)
KVDDM_SIMPLE_REPLY_CTOR(CSQLERRRM, 0x2213)
KVDDM_SIMPLE_REPLY_CTOR(CDTAMCHRM, 0x220E)
KVDDM_SIMPLE_REPLY_CTOR(CPKGBPARM, 0x2209)
#undef KVDDM_SIMPLE_REPLY_CTOR

CPKGBNARM::CPKGBNARM() : CMemberDDM(0x2206, kSimple) {}
// Unlike the form without arguments, this one leaves SVRCOD present from the start.
CPKGBNARM::CPKGBNARM(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD) : CMemberDDM(0x2206, kSimple) {
    InitReply(lpszRDBNAM, eSVRCOD);
}

// Leaves every member absent, so GetSVRCOD returns 0 until a severity is parsed or set.
CRDBUPDRM::CRDBUPDRM() : CMemberDDM(0x2218, kRDBUPDRM) {}

CPRCCNVRM::CPRCCNVRM(LPCWSTR lpszRDBNAM, CPRCCNVCD::EValue ePRCCNVCD, ESVRCOD eSVRCOD)
    : CMemberDDM(0x1245, kPRCCNVRM) {
    InitReply(lpszRDBNAM, eSVRCOD);
    // Zero stands for no code and leaves the required PRCCNVCD absent, to be filled later by
    // SetPRCCNVCD or Parse.
    if (ePRCCNVCD != 0) SetPRCCNVCD(ePRCCNVCD);
}

CAGNPRMRM::CAGNPRMRM(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD) : CMemberDDM(0x1232, kAGNPRMRM) {
    InitReply(lpszRDBNAM, eSVRCOD);
}

CRSCLMTRM::CRSCLMTRM() : CMemberDDM(0x1233, kRSCLMTRM) {}

CMGRLVLRM::CMGRLVLRM() : CMemberDDM(0x1210, kMGRLVLRM) {}
const CMGRLVLLS* CMGRLVLRM::GetMGRLVLLS() const { return At<CMGRLVLLS>(kMGRLVLLS); }
// A missing list reads as level 0 for any manager; the Has test keeps the null member from being
// dereferenced.
WORD CMGRLVLRM::GetMGRLevel(WORD wManager) const {
    return Has(kMGRLVLLS) ? At<CMGRLVLLS>(kMGRLVLLS)->GetMGRLevel(wManager) : 0;
}
// Make supplies the list, so the caller need not create one before setting a level.
void CMGRLVLRM::SetMGRLevel(WORD wManager, WORD wLevel) { Make<CMGRLVLLS>(kMGRLVLLS)->SetMGRLevel(wManager, wLevel); }

CMGRDEPRM::CMGRDEPRM(LPCWSTR lpszRDBNAM, CDEPERRCD::EValue eDEPERRCD, ESVRCOD eSVRCOD)
    : CMemberDDM(0x1218, kMGRDEPRM) {
    InitReply(lpszRDBNAM, eSVRCOD);
    // As in PRCCNVRM, zero creates no member, so a default-constructed object still lacks its
    // required code.
    if (eDEPERRCD != 0) SetDEPERRCD(eDEPERRCD);
}

CSECCHKRM::CSECCHKRM() : CMemberDDM(0x1219, kSECCHKRM) {}

CQRYNOPRM::CQRYNOPRM(const CPKGNAMCSN* pPKGNAMCSN, LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD)
    : CMemberDDM(0x2202, kQRYNOPRM) {
    // The order of these two calls does not affect the message, because the layout fixes the order
    // of writing.
    SetPKGNAMCSN(pPKGNAMCSN);
    InitReply(lpszRDBNAM, eSVRCOD);
}

CQRYPOPRM::CQRYPOPRM(const CPKGNAMCSN* pPKGNAMCSN, LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD)
    : CMemberDDM(0x220F, kQRYPOPRM) {
    SetPKGNAMCSN(pPKGNAMCSN);
    InitReply(lpszRDBNAM, eSVRCOD);
}

CBGNBNDRM::CBGNBNDRM(LPCWSTR lpszRDBNAM, const CPKGNAMCT* pPKGNAMCT, LPCWSTR lpszVRSNAM, ESVRCOD eSVRCOD)
    : CMemberDDM(0x2208, kBGNBNDRM) {
    InitReply(lpszRDBNAM, eSVRCOD);
    SetPKGNAMCT(pPKGNAMCT);
    // A null or empty name leaves VRSNAM absent instead of creating an empty member.
    if (lpszVRSNAM != nullptr && *lpszVRSNAM != 0) SetVRSNAM(lpszVRSNAM);
}

CDSCINVRM::CDSCINVRM() : CMemberDDM(0x220A, kDSCINVRM) {}

CDSCINVRM::CDSCINVRM(LPCWSTR lpszRDBNAM, CDSCERRCD::EValue eDSCERRCD, const CByteStream& FDODSC, DWORD dwFDODSCOFF,
                     DWORD dwFDOTRPOFF, WORD wFDOPRMOFF, ESVRCOD eSVRCOD)
    : CMemberDDM(0x220A, kDSCINVRM) {
    InitReply(lpszRDBNAM, eSVRCOD);
    // The code is set without a test for zero, in contrast to PRCCNVRM and MGRDEPRM.
    SetDSCERRCD(eDSCERRCD);
    // An empty descriptor still makes a member, written as its header alone.
    CBytesDDM* descriptor = Make<CBytesDDM>(kFDODSC);
    // The bytes are assigned to the member's own stream, so the caller keeps ownership of FDODSC.
    if (!FDODSC.IsEmpty()) descriptor->SetData(FDODSC);
    // Offsets of zero are set too, so all three members exist after this constructor.
    SetFDODSCOFF(dwFDODSCOFF);
    SetFDOTRPOFF(dwFDOTRPOFF);
    SetFDOPRMOFF(wFDOPRMOFF);
}
