// The command classes: their slot tables, orders and the tests they apply to received data.
#include "kvddm/Commands.h"

#include "kvddm/ServerAttributes.h"

namespace {

using M = CMemberDDM;
using S = CMemberDDM::SlotInfo;

// Describes each command by static tables: a constructor passes CMemberDDM its code point and a
// layout, which names the slots and, where needed, the required slots, the emit and trace orders
// and the section flags. A slot pairs a code point with a parameter class and sometimes a value
// check. Slots are addressed by position, from the order arrays and from the classes' slot
// constants, so inserting one in the middle shifts every later reference. The word lists here feed
// the checks. CSECCHK adds a test that depends on another parameter's value, and CACCRDB
// translates its diagnosis level.
constexpr WORD kSQLAM[] = {0x2407};
// This list and the string delimiters below serve both ACCRDB and BGNBND, so a value added here is
// accepted by both commands.
constexpr WORD kDecimalDelimiters[] = {0x243C, 0x243D};
constexpr WORD kStringDelimiters[] = {0x2426, 0x2427};
// OPNQRY checks 0x2132 against this single value, while BGNBND checks the same code point against
// kQRYBLKCTL. So 0x2417 passes in BGNBND but not in OPNQRY; keep the two lists apart.
constexpr WORD kFRCFIXROW[] = {0x2410};
constexpr WORD kBNDCHKEXS[] = {0x241D, 0x241C};
constexpr WORD kBNDCRTCTL[] = {0x2421, 0x2422, 0x2423};
constexpr WORD kBNDEXPOPT[] = {0x240A, 0x243A, 0x243B};
constexpr WORD kPKGATHOPT[] = {0x2425, 0x2424};
constexpr WORD kPKGDFTCST[] = {0x2432, 0x2433, 0x2434, 0x2435};
constexpr WORD kPKGISOLVL[] = {0x2441, 0x2442, 0x2443, 0x2444, 0x2445};
constexpr WORD kPKGRPLOPT[] = {0x241F, 0x2420};
constexpr WORD kQRYBLKCTL[] = {0x2410, 0x2417, 0x2418};
constexpr WORD kRDBRLSOPT[] = {0x2438, 0x2439};
constexpr WORD kSTTDATFMT[] = {0x2429, 0x242A, 0x242B, 0x242C};
constexpr WORD kSTTTIMFMT[] = {0x242E, 0x242F, 0x2430, 0x2431};
constexpr WORD kBNDSTTASM[] = {0x2436, 0x2437};

// The cast is unchecked, so this may be attached only to a slot declared with CDWordDDM. Zero is
// reported under the object's own code point.
void CheckNonZeroDWord(const CDDM* p) {
    if (static_cast<const CDWordDDM*>(p)->GetValue() == 0) CDDM::UnsupportedValue(p->GetCodePoint());
}

// These helpers keep class and code point the same wherever a parameter recurs, but not its
// position: MONITOR is slot 4 in PRPSQLSTT, slot 1 in DSCRDBTBL and slot 12 in EXCSQLSTT.
S RDBNAM() { return M::Of<CRDBNAM>(0x2110); }
S PKGNAMCSN() { return M::Of<CPKGNAMCSN>(0x2113); }
S PKGSN() { return M::Of<CWordDDM>(0x210C); }
S MONITOR() { return M::Of<CDWordDDM>(0x1900); }
S TYPSQLDA() { return M::Of<CTYPSQLDA>(0x2146); }

// ACCSEC
const S kACCSECSlots[] = {RDBNAM(), M::Of<CBytesDDM>(0x1196), M::Of<CSECMEC>(0x11A2),
                          M::Of<CBytesDDM>(0x11DC), M::Of<CSECENCALG>(0x1909), M::Of<CSECEKEYSTR>(0x190A)};
// Moves the database name, slot 0, to the end of the trace. The array holds bare positions, so it
// must be extended by hand when a slot is added.
const BYTE kACCSECTrace[] = {1, 2, 3, 4, 5, 0};
const BYTE kACCSECRequired[] = {CACCSEC::kSECMEC};
const M::Layout kACCSEC{.slots = kACCSECSlots, .traceOrder = kACCSECTrace, .required = kACCSECRequired};

// SECCHK
const S kSECCHKSlots[] = {RDBNAM(),
                          M::Of<CBytesDDM>(0x1196),
                          M::Of<CSECMEC>(0x11A2),
                          M::Of<CBytesDDM>(0x11DC),
                          M::Of<CBytesDDM>(0x11DC),
                          M::Of<CBytesDDM>(0x11DC),
                          M::Of<CCharsDDM>(0x11A1),
                          M::Of<CCharsDDM>(0x11DE),
                          M::Of<CBytesDDM>(0x11A0)};
const BYTE kSECCHKTrace[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
// No required list is given because what must be present depends on the security mechanism;
// CheckRequired works that out. Slots 3, 4 and 5 share code point 0x11DC, so position and not code
// point tells the tokens apart.
const M::Layout kSECCHK{.slots = kSECCHKSlots, .traceOrder = kSECCHKTrace, .bSecretTokens = true};

// ACCRDB
const S kACCRDBSlots[] = {RDBNAM(),
                          M::Of<CWordDDM>(0x210F, &M::CheckWordIn<kSQLAM>),
                          M::Of<CBytesDDM>(0x2135),
                          M::Of<CBytesDDM>(0x112E),
                          M::Of<CTYPDEFNAM>(0x002F),
                          M::Of<CTYPDEFOVR>(0x0035),
                          M::Of<CBooleanDDM>(0x211A),
                          M::Of<CBytesDDM>(0x2104),
                          M::Of<CWordDDM>(0x2121, &M::CheckWordIn<kDecimalDelimiters>),
                          M::Of<CWordDDM>(0x2120, &M::CheckWordIn<kStringDelimiters>),
                          M::Of<CBooleanDDM>(0x213B),
                          M::Of<CByteDDM>(0x2160)};
// The trace shows 0x210F and 0x2135 ahead of the database name, then the remaining slots in table
// order.
const BYTE kACCRDBTrace[] = {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Five of the twelve slots are mandatory. The class's slot constants are used here, so they must
// agree with the positions in kACCRDBSlots.
const BYTE kACCRDBRequired[] = {CACCRDB::kRDBACCCL, CACCRDB::kRDBNAM, CACCRDB::kPRDID, CACCRDB::kTYPDEFNAM,
                                CACCRDB::kTYPDEFOVR};
const M::Layout kACCRDB{.slots = kACCRDBSlots, .traceOrder = kACCRDBTrace, .required = kACCRDBRequired};

// PRPSQLSTT
const S kPRPSQLSTTSlots[] = {RDBNAM(), PKGNAMCSN(), PKGSN(), M::Of<CBooleanDDM>(0x2116), MONITOR(), TYPSQLDA()};
const BYTE kPRPSQLSTTTrace[] = {3, 4, 0, 1, 2, 5};
// The two section flags go together, and they are set on exactly those layouts that hold PKGNAMCSN
// in slot 1 and PKGSN in slot 2.
const M::Layout kPRPSQLSTT{.slots = kPRPSQLSTTSlots, .traceOrder = kPRPSQLSTTTrace, .bSectionRequired = true,
                           .bSectionExclusive = true};

// DSCSQLSTT
const S kDSCSQLSTTSlots[] = {RDBNAM(), PKGNAMCSN(), PKGSN(), TYPSQLDA(), MONITOR()};
const M::Layout kDSCSQLSTT{.slots = kDSCSQLSTTSlots, .bSectionRequired = true, .bSectionExclusive = true};

// DSCRDBTBL
const S kDSCRDBTBLSlots[] = {RDBNAM(), MONITOR()};
// With neither PKGNAMCSN nor PKGSN among its slots, this layout sets no section flags.
const M::Layout kDSCRDBTBL{.slots = kDSCRDBTBLSlots};

// EXCSQLSTT
const S kEXCSQLSTTSlots[] = {RDBNAM(),
                             PKGNAMCSN(),
                             PKGSN(),
                             M::Of<CBooleanDDM>(0x2111),
                             M::Of<CDWordDDM>(0x213A),
                             M::Of<CCharsDDM>(0x2138),
                             M::Of<CDWordDDM>(0x2114),
                             M::Of<CWordDDM>(0x2140),
                             M::Of<CWordDDM>(0x2141),
                             M::Of<CRSLSETFLG>(0x2142),
                             M::Of<CBooleanDDM>(0x2105),
                             M::Of<COUTOVROPT>(0x2147),
                             MONITOR(),
                             M::Of<CDTAMEC>(0x2100),
                             TYPSQLDA()};
const M::Layout kEXCSQLSTT{.slots = kEXCSQLSTTSlots, .bSectionRequired = true, .bSectionExclusive = true};

// EXCSQLIMM
const S kEXCSQLIMMSlots[] = {RDBNAM(), PKGNAMCSN(), PKGSN(), M::Of<CBooleanDDM>(0x2105), MONITOR()};
const M::Layout kEXCSQLIMM{.slots = kEXCSQLIMMSlots, .bSectionRequired = true, .bSectionExclusive = true};

// OPNQRY
const S kOPNQRYSlots[] = {RDBNAM(),
                          PKGNAMCSN(),
                          PKGSN(),
                          M::Of<CDWordDDM>(0x2114),
                          M::Of<CWordDDM>(0x2132, &M::CheckWordIn<kFRCFIXROW>),
                          M::Of<CWordDDM>(0x2141),
                          M::Of<COUTOVROPT>(0x2147),
                          MONITOR(),
                          M::Of<CQRYCLSIMP>(0x215D),
                          M::Of<CQRYCLSRLS>(0x215E),
                          M::Of<CDTAMEC>(0x2100),
                          TYPSQLDA()};
// A bare position shared by OPNQRY and CNTQRY, valid because 0x2114 is slot 3 in both. In
// EXCSQLSTT the same parameter is slot 6, so this array would name the wrong one there. Moving
// slot 3 in either table needs a separate array.
const BYTE kQRYBLKSZRequired[] = {3};
const M::Layout kOPNQRY{.slots = kOPNQRYSlots, .required = kQRYBLKSZRequired, .bSectionRequired = true,
                        .bSectionExclusive = true};

// CNTQRY
const S kCNTQRYSlots[] = {RDBNAM(),
                          PKGNAMCSN(),
                          PKGSN(),
                          M::Of<CDWordDDM>(0x2114),
                          M::Of<CBooleanDDM>(0x213C),
                          M::Of<CDWordDDM>(0x213D),
                          M::Of<CBooleanDDM>(0x213E),
                          M::Of<CDWordDDM>(0x213A),
                          M::Of<CWordDDM>(0x2141),
                          M::Of<CRTNEXTDTA>(0x2148),
                          M::Of<CQWordDDM>(0x215B),
                          MONITOR()};
const M::Layout kCNTQRY{.slots = kCNTQRYSlots, .required = kQRYBLKSZRequired, .bSectionRequired = true,
                        .bSectionExclusive = true};

// CLSQRY
const S kCLSQRYSlots[] = {RDBNAM(), PKGNAMCSN(), PKGSN(), M::Of<CQRYCLSRLS>(0x215E), M::Of<CQWordDDM>(0x215B),
                          MONITOR()};
// Puts slot 3, 0x215E, behind 0x215B and MONITOR. This is the only layout with an emit order, so
// here table position and written order differ; the trace follows the same sequence.
const BYTE kCLSQRYOrder[] = {0, 1, 2, 4, 5, 3};
const M::Layout kCLSQRY{.slots = kCLSQRYSlots, .emitOrder = kCLSQRYOrder, .traceOrder = kCLSQRYOrder,
                        .bSectionRequired = true, .bSectionExclusive = true};

// BGNBND
const S kBGNBNDSlots[] = {RDBNAM(),
                          M::Of<CPKGNAMCT>(0x2112),
                          M::Of<CCharsDDM>(0x1144),
                          M::Of<CCharsDDM>(0x212D),
                          M::Of<CWordDDM>(0x211B, &M::CheckWordIn<kBNDCHKEXS>),
                          M::Of<CWordDDM>(0x211D, &M::CheckWordIn<kBNDCRTCTL>),
                          M::Of<CWordDDM>(0x2130, &M::CheckWordIn<kBNDEXPOPT>),
                          M::Of<CWordDDM>(0x2106),
                          M::Of<CCharsDDM>(0x2128),
                          M::Of<CWordDDM>(0x211E, &M::CheckWordIn<kPKGATHOPT>),
                          M::Of<CPKGDFTCC>(0x119A),
                          M::Of<CWordDDM>(0x2125, &M::CheckWordIn<kPKGDFTCST>),
                          M::Of<CWordDDM>(0x2124, &M::CheckWordIn<kPKGISOLVL>),
                          M::Of<CWordDDM>(0x211C, &M::CheckWordIn<kPKGRPLOPT>),
                          M::Of<CPRPSTTKP>(0x2167, &M::CheckEnum<CPRPSTTKP>),
                          M::Of<CCharsDDM>(0x2131),
                          M::Of<CWordDDM>(0x2132, &M::CheckWordIn<kQRYBLKCTL>),
                          M::Of<CWordDDM>(0x2129, &M::CheckWordIn<kRDBRLSOPT>),
                          M::Of<CWordDDM>(0x2122, &M::CheckWordIn<kSTTDATFMT>),
                          M::Of<CWordDDM>(0x2121, &M::CheckWordIn<kDecimalDelimiters>),
                          M::Of<CWordDDM>(0x2120, &M::CheckWordIn<kStringDelimiters>),
                          M::Of<CWordDDM>(0x2123, &M::CheckWordIn<kSTTTIMFMT>),
                          M::Of<CCharsDDM>(0x0045),
                          M::Of<CWordDDM>(0x212F),
                          M::Of<CPKGATHRUL>(0x213F, &M::CheckEnum<CPKGATHRUL>)};
// Of the 25 slots only these two must be present. The isolation level must also be one of the
// values 0x2441 to 0x2445, through the check on its slot.
const BYTE kBGNBNDRequired[] = {CBGNBND::kPKGNAMCT, CBGNBND::kPKGISOLVL};
const M::Layout kBGNBND{.slots = kBGNBNDSlots, .required = kBGNBNDRequired};

// BNDSQLSTT
const S kBNDSQLSTTSlots[] = {RDBNAM(), PKGNAMCSN(), PKGSN(), M::Of<CDWordDDM>(0x2117, &CheckNonZeroDWord),
                             M::Of<CWordDDM>(0x2126, &M::CheckWordIn<kBNDSTTASM>)};
// The non-zero rule for 0x2117 is a test of its value, not of its presence: the layout has no
// required list.
const M::Layout kBNDSQLSTT{.slots = kBNDSQLSTTSlots, .bSectionRequired = true, .bSectionExclusive = true};

// ENDBND
const S kENDBNDSlots[] = {RDBNAM(), M::Of<CPKGNAMCT>(0x2112), M::Of<CWordDDM>(0x2127)};
const BYTE kENDBNDRequired[] = {CENDBND::kPKGNAMCT};
const M::Layout kENDBND{.slots = kENDBNDSlots, .required = kENDBNDRequired};

// DRPPKG
const S kDRPPKGSlots[] = {RDBNAM(), M::Of<CPKGNAM>(0x210A), M::Of<CCharsDDM>(0x1144)};
const BYTE kDRPPKGRequired[] = {CDRPPKG::kPKGNAM};
const M::Layout kDRPPKG{.slots = kDRPPKGSlots, .required = kDRPPKGRequired};

// RDBCMM, RDBRLLBCK
const S kRDBNAMOnlySlots[] = {RDBNAM()};
// Shared by CRDBCMM and CRDBRLLBCK, which differ only in their code points, 0x200E and 0x200F. A
// slot added here would appear in both.
const M::Layout kRDBNAMOnly{.slots = kRDBNAMOnlySlots};

} // namespace

CACCSEC::CACCSEC() : CMemberDDM(0x106D, kACCSEC) {}
CSECCHK::CSECCHK() : CMemberDDM(0x106E, kSECCHK) {}
CACCRDB::CACCRDB() : CMemberDDM(0x2001, kACCRDB) {}
CPRPSQLSTT::CPRPSQLSTT() : CMemberDDM(0x200D, kPRPSQLSTT) {}
CDSCSQLSTT::CDSCSQLSTT() : CMemberDDM(0x2008, kDSCSQLSTT) {}
CDSCRDBTBL::CDSCRDBTBL() : CMemberDDM(0x2012, kDSCRDBTBL) {}
CEXCSQLSTT::CEXCSQLSTT() : CMemberDDM(0x200B, kEXCSQLSTT) {}
CEXCSQLIMM::CEXCSQLIMM() : CMemberDDM(0x200A, kEXCSQLIMM) {}
COPNQRY::COPNQRY() : CMemberDDM(0x200C, kOPNQRY) {}
CCNTQRY::CCNTQRY() : CMemberDDM(0x2006, kCNTQRY) {}
CCLSQRY::CCLSQRY() : CMemberDDM(0x2005, kCLSQRY) {}
CBGNBND::CBGNBND() : CMemberDDM(0x2002, kBGNBND) {}
CBNDSQLSTT::CBNDSQLSTT() : CMemberDDM(0x2004, kBNDSQLSTT) {}
CENDBND::CENDBND() : CMemberDDM(0x2009, kENDBND) {}
CDRPPKG::CDRPPKG() : CMemberDDM(0x2007, kDRPPKG) {}
CRDBCMM::CRDBCMM() : CMemberDDM(0x200E, kRDBNAMOnly) {}
CRDBRLLBCK::CRDBRLLBCK() : CMemberDDM(0x200F, kRDBNAMOnly) {}

// Replaces a fixed required list with one chosen by the mechanism in SECMEC. That parameter is
// tested first because its object is used right after to read the mechanism.
void CSECCHK::CheckRequired() {
    if (!Has(kSECMEC)) MissingParameter(0x11A2);
    WORD mechanism = 0;
    // Only one value is asked for, so further mechanisms in the list play no part in the choice.
    // An empty list ends the check here, with no other parameter demanded.
    if (At<CSECMEC>(kSECMEC)->GetValues(&mechanism, 1) == 0) return;
    auto need = [this](std::initializer_list<int> slots) {
        for (int s : slots)
            if (!Has(s)) MissingParameter(kSECCHKSlots[s].wCodePoint);
    };
    // Each case lists the slots in the order they are tested. EUSRIDNWPWD, for example, needs
    // three tokens and no USRID or PASSWORD slot, while USRENCPWD needs USRID and one token.
    switch (mechanism) {
    case CSECMEC::DCESEC: case CSECMEC::NETSPSEC: case CSECMEC::KERSEC: need({kSECTKN}); break;
    case CSECMEC::USRIDPWD: need({kUSRID, kPASSWORD}); break;
    case CSECMEC::USRIDONL: need({kUSRID}); break;
    case CSECMEC::USRIDNWPWD: need({kUSRID, kPASSWORD, kNEWPASSWORD}); break;
    case CSECMEC::USRSBSPWD: case CSECMEC::USRENCPWD: need({kUSRID, kSECTKN}); break;
    case CSECMEC::EUSRIDPWD: need({kSECTKN, kSECTKN2}); break;
    case CSECMEC::EUSRIDNWPWD: need({kSECTKN, kSECTKN2, kSECTKN3}); break;
    // A mechanism not listed above demands nothing beyond SECMEC itself.
    default: break;
    }
}

// Any byte other than 0xF1 and 0xF2 reads as DIAGLVL0, so an unexpected value is not reported as a
// fault here.
CACCRDB::DiagnosisLevels CACCRDB::GetDIAGLVL() {
    switch (GetByteAt(kDIAGLVL)) {
    case 0xF1: return DIAGLVL1;
    case 0xF2: return DIAGLVL2;
    default: return DIAGLVL0;
    }
}

// Mirrors GetDIAGLVL: DIAGLVL2 is stored as 0xF2 and reads back as DIAGLVL2. The pair does not
// preserve unknown bytes: a received 0xF5 reads as DIAGLVL0, and setting that level again stores
// 0xF0.
void CACCRDB::SetDIAGLVL(DiagnosisLevels eLevel) {
    SetByteAt(kDIAGLVL, eLevel == DIAGLVL1 ? 0xF1 : eLevel == DIAGLVL2 ? 0xF2 : 0xF0);
}
