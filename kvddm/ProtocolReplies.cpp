// The library's own reply messages: SYNTAXRM and the code-point replies (CMDNSPRM, PRMNSPRM,
// VALNSPRM, OBJNSPRM).
#include "kvddm/ProtocolReplies.h"

#include "kvddm/PackageParameters.h"
#include "platform/kvbytstr/CByteStream.h"

namespace {

using M = CMemberDDM;
using S = CMemberDDM::SlotInfo;

// Describes the library's own error replies as static tables and fills in their first parameters.
// CMemberDDM does the parsing, emitting and tracing from these layouts; the constructors only
// choose a layout and create the parameters they have values for. A slot's number is its position
// in the slot table, so the order tables and the classes' slot constants must change along with
// it.
const S kSYNTAXRMSlots[] = {M::Of<CRDBNAM>(0x2110), M::Of<CBytesDDM>(0x1153), M::Of<CSVRCOD>(0x1149),
                            M::Of<CSYNERRCD>(0x114A), M::Of<CDWordDDM>(0x111A), M::Of<CWordDDM>(0x000C)};
const BYTE kSYNTAXRMRequired[] = {CSYNTAXRM::kSVRCOD, CSYNTAXRM::kSYNERRCD};
const BYTE kSYNTAXRMTrace[] = {2, 3, 4, 5, 0, 1};
// The object keeps a reference to its layout, and the layout only views the arrays, so all of them
// need static lifetime.
const M::Layout kSYNTAXRM{.slots = kSYNTAXRMSlots, .traceOrder = kSYNTAXRMTrace, .required = kSYNTAXRMRequired,
                          .nSVRCODSlot = CSYNTAXRM::kSVRCOD, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR,
                          .nSubcodeSlot = CSYNTAXRM::kSYNERRCD};

const S kCodePointReplySlots[] = {M::Of<CRDBNAM>(0x2110), M::Of<CBytesDDM>(0x1153), M::Of<CSVRCOD>(0x1149),
                                  M::Of<CWordDDM>(0x000C)};
// Used by both code point layouts, which works because slots 2 and 3 mean the same in each.
const BYTE kCodePointReplyRequired[] = {CCodePointReply::kSVRCOD, CCodePointReply::kCODPNT};
const BYTE kCodePointReplyTrace[] = {2, 3, 0, 1};
const M::Layout kCodePointReply{.slots = kCodePointReplySlots, .traceOrder = kCodePointReplyTrace,
                                .required = kCodePointReplyRequired, .nSVRCODSlot = CCodePointReply::kSVRCOD,
                                .eDefaultSVRCOD = CDDM::SVRCOD_ERROR, .nSubcodeSlot = CCodePointReply::kCODPNT};

// RECCNT is the last slot, so both layouts share the slot numbers; the emit order puts it
// before CODPNT.
const S kCountedReplySlots[] = {M::Of<CRDBNAM>(0x2110), M::Of<CBytesDDM>(0x1153), M::Of<CSVRCOD>(0x1149),
                                M::Of<CWordDDM>(0x000C), M::Of<CDWordDDM>(0x111A)};
const BYTE kCountedReplyTrace[] = {2, 3, 4, 0, 1};
// By code point the order is 0x2110, 0x1153, 0x1149, 0x111A, 0x000C.
const BYTE kCountedReplyEmit[] = {0, 1, 2, 4, 3};
// The shared required table leaves out slot 4, so a reply without 0x111A passes the parse.
const M::Layout kCountedReply{.slots = kCountedReplySlots, .emitOrder = kCountedReplyEmit,
                              .traceOrder = kCountedReplyTrace, .required = kCodePointReplyRequired,
                              .nSVRCODSlot = CCodePointReply::kSVRCOD, .eDefaultSVRCOD = CDDM::SVRCOD_ERROR,
                              .nSubcodeSlot = CCodePointReply::kCODPNT};

} // namespace

// CSYNTAXRM

// Members made before a throw are deleted by the base destructor.
CSYNTAXRM::CSYNTAXRM(LPCWSTR lpszRDBNAM, CSYNERRCD::EValue eSYNERRCD, WORD wCODPNT, ESVRCOD eSVRCOD)
    : CMemberDDM(0x124C, kSYNTAXRM) {
    // Without this test an empty name would still create the parameter and put 18 blanks on the
    // wire.
    if (lpszRDBNAM != nullptr && *lpszRDBNAM != 0) SetRDBNAM(lpszRDBNAM);
    SetSVRCOD(eSVRCOD);
    // Zero means not given: the slot stays empty and Emit writes nothing for it.
    if (eSYNERRCD != 0) SetSYNERRCD(eSYNERRCD);
    if (wCODPNT != 0) SetCODPNT(wCODPNT);
}

// CCodePointReply

CCodePointReply::CCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD, bool bCounted)
    : CMemberDDM(wCodePoint, bCounted ? kCountedReply : kCodePointReply) {
    // The order of these calls does not affect the wire, since Emit follows the layout.
    if (lpszRDBNAM != nullptr && *lpszRDBNAM != 0) SetRDBNAM(lpszRDBNAM);
    SetSVRCOD(eSVRCOD);
    if (wCODPNT != 0) SetCODPNT(wCODPNT);
}

// The flag selects the layout with the fifth slot, which starts out empty.
CCountedCodePointReply::CCountedCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD)
    : CCodePointReply(wCodePoint, lpszRDBNAM, wCODPNT, eSVRCOD, true) {}
