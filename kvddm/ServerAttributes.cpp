// MGRLVLLS, EXCSAT and EXCSATRD: the manager-level list and the server-attribute exchange.
#include "kvddm/ServerAttributes.h"

#include "kvddm/CTraceDDM.h"

#include <cstdio>

// CMGRLVLLS

CMGRLVLLS::CMGRLVLLS() : CDDM(0x1404) {}

// Clears the list first, so parsing again replaces the pairs instead of adding to them. An object
// without data gives an empty list.
void CMGRLVLLS::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 8}, 0x0B);
    // Each pair takes four bytes, so 12 data bytes give three pairs and 10 are refused. The loop
    // below depends on this, because it reads a second word at `at + 2` without testing the end
    // again.
    if (h.dwDataLength % 4 != 0) SyntaxError(0x0B);
    m_pairs.reserve(h.dwDataLength / 4);
    for (DWORD at = h.dwDataOffset; at < h.End(); at += 4)
        m_pairs.push_back({stream.GetWord(at), stream.GetWord(at + 2)});
    // Leaves the cursor just behind this object, where the next one starts.
    stream.SetCurrentOffset(h.End());
}

void CMGRLVLLS::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    DWORD at = 0;
    for (const Pair& p : m_pairs) {
        payload.SetWord(at, p.wManager);
        payload.SetWord(at + 2, p.wLevel);
        at += 4;
    }
    Emitting(target, &payload);
}

void CMGRLVLLS::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    for (const Pair& p : m_pairs) {
        CStringW value(GetCodePointName(p.wManager));
        char level[16];
        // Level 7 gives ": x'0007'", nine characters and the terminator, so the 16-byte buffer is
        // ample for a WORD.
        std::snprintf(level, sizeof level, ": x'%04X'", static_cast<unsigned>(p.wLevel));
        for (const char* c = level; *c; ++c) value += static_cast<char16_t>(*c);
        pTrace->AddValue(value);
    }
    pTrace->EndSet();
}

WORD CMGRLVLLS::GetManagerCodePoint(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetManagers()) SyntaxError(0x0B);
    return m_pairs[static_cast<std::size_t>(nIndex)].wManager;
}

WORD CMGRLVLLS::GetManagerLevel(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetManagers()) SyntaxError(0x0B);
    return m_pairs[static_cast<std::size_t>(nIndex)].wLevel;
}

// A 0 can also be a stored level, so the result alone does not prove that the manager is absent.
WORD CMGRLVLLS::GetMGRLevel(WORD wManager) const {
    for (const Pair& p : m_pairs)
        if (p.wManager == wManager) return p.wLevel;
    return 0;
}

// Parse keeps repeated managers. Only the first match is changed here, which is the one
// GetMGRLevel reads.
void CMGRLVLLS::SetMGRLevel(WORD wManager, WORD wLevel) {
    for (Pair& p : m_pairs)
        if (p.wManager == wManager) {
            p.wLevel = wLevel;
            return;
        }
    m_pairs.push_back({wManager, wLevel});
}

// CServerAttributes

namespace {

using M = CMemberDDM;

// SPVNAM last, so that EXCSATRD's layout is the first five slots; both emit and trace SPVNAM third.
const M::SlotInfo kAttributeSlots[] = {M::Of<CCharsDDM>(0x115E), M::Of<CMGRLVLLS>(0x1404), M::Of<CCharsDDM>(0x1147),
                                       M::Of<CCharsDDM>(0x116D), M::Of<CBytesDDM>(0x115A), M::Of<CBytesDDM>(0x115D)};
// The numbers are indexes into kAttributeSlots, which must stay in step with the Slot enum. Index
// 5, SPVNAM, is placed between the manager levels (1) and the server class name (2).
const BYTE kWithSPVNAMOrder[] = {0, 1, 5, 2, 3, 4};
const M::Layout kWithSPVNAM{.slots = kAttributeSlots, .emitOrder = kWithSPVNAMOrder, .traceOrder = kWithSPVNAMOrder};
// The span stops before index 5, so a slot added ahead of SPVNAM also means changing this count
// and the order table.
const M::Layout kWithoutSPVNAM{.slots = std::span<const M::SlotInfo>(kAttributeSlots, 5)};

} // namespace

CServerAttributes::CServerAttributes(WORD wCodePoint, bool bHasSPVNAM)
    : CMemberDDM(wCodePoint, bHasSPVNAM ? kWithSPVNAM : kWithoutSPVNAM) {}

WORD CServerAttributes::GetMGRLevel(WORD wManager) const {
    const CMGRLVLLS* list = GetMGRLVLLS();
    return list != nullptr ? list->GetMGRLevel(wManager) : 0;
}

void CServerAttributes::SetMGRLevel(WORD wManager, WORD wLevel) { Make<CMGRLVLLS>(kMGRLVLLS)->SetMGRLevel(wManager, wLevel); }

CEXCSAT::CEXCSAT() : CServerAttributes(0x1041, true) {}

CEXCSATRD::CEXCSATRD() : CServerAttributes(0x1443, false) {}
