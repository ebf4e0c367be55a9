// The reply data classes ACCSECRD and MONITORRD.
#include "kvddm/ReplyData.h"

namespace {

using M = CMemberDDM;

// Entries stand in the order of CACCSECRD::Slot, because the accessors reach members by that
// index; a new member must go into both at the same place.
const M::SlotInfo kACCSECRDSlots[] = {M::Of<CSECMEC>(0x11A2), M::Of<CBytesDDM>(0x11DC), M::Of<CSECCHKCD>(0x11A4),
                                      M::Of<CSECENCALG>(0x1909), M::Of<CSECEKEYSTR>(0x190A)};
const BYTE kACCSECRDRequired[] = {CACCSECRD::kSECMEC};
// Neither layout here has an SVRCOD slot.
const M::Layout kACCSECRD{.slots = kACCSECRDSlots, .required = kACCSECRDRequired, .nSubcodeSlot = CACCSECRD::kSECCHKCD};

const M::SlotInfo kMONITORRDSlots[] = {M::Of<CQWordDDM>(0x1901)};
const M::Layout kMONITORRD{.slots = kMONITORRDSlots};

} // namespace

CACCSECRD::CACCSECRD() : CMemberDDM(0x14AC, kACCSECRD) {}
CMONITORRD::CMONITORRD() : CMemberDDM(0x1C00, kMONITORRD) {}
