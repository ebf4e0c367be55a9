// MGRLVLLS, EXCSAT and EXCSATRD: the manager-level list and the server-attribute exchange.
#include "kvddm/ServerAttributes.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/MemberValues.h"

#include <cstdio>

// CMGRLVLLS

CMGRLVLLS::CMGRLVLLS() : CDDM(0x1404) {}

void CMGRLVLLS::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 8}, 0x0B);
    if (h.dwDataLength % 4 != 0) SyntaxError(0x0B);
    m_pairs.reserve(h.dwDataLength / 4);
    for (DWORD at = h.dwDataOffset; at < h.End(); at += 4)
        m_pairs.push_back({stream.GetWord(at), stream.GetWord(at + 2)});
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

WORD CMGRLVLLS::GetMGRLevel(WORD wManager) const {
    for (const Pair& p : m_pairs)
        if (p.wManager == wManager) return p.wLevel;
    return 0;
}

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

using kvddm::members::GetBytes;
using kvddm::members::GetChars;
using kvddm::members::SetBytes;
using kvddm::members::SetChars;

void DeleteMember(auto*& p) { kvddm::members::Delete(p); }

} // namespace

CServerAttributes::CServerAttributes(WORD wCodePoint, bool bHasSPVNAM)
    : CDDM(wCodePoint), m_bHasSPVNAM(bHasSPVNAM) {}

CServerAttributes::~CServerAttributes() { Initialize(); }

void CServerAttributes::Initialize() {
    DeleteMember(m_pEXTNAM);
    DeleteMember(m_pMGRLVLLS);
    DeleteMember(m_pSPVNAM);
    DeleteMember(m_pSRVCLSNM);
    DeleteMember(m_pSRVNAM);
    DeleteMember(m_pSRVRLSLV);
}

void CServerAttributes::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    const Member all[] = {Slot(0x115E, m_pEXTNAM), Slot(0x1404, m_pMGRLVLLS), Slot(0x1147, m_pSRVCLSNM),
                          Slot(0x116D, m_pSRVNAM), Slot(0x115A, m_pSRVRLSLV), Slot(0x115D, m_pSPVNAM)};
    ParseMembers(stream, wCCSID, std::span<const Member>(all, m_bHasSPVNAM ? 6 : 5));
}

void CServerAttributes::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    EmitMembers(payload, wCCSID, {m_pEXTNAM, m_pMGRLVLLS, m_pSPVNAM, m_pSRVCLSNM, m_pSRVNAM, m_pSRVRLSLV});
    Emitting(target, &payload);
}

void CServerAttributes::SetCCSID(WORD wCCSID) {
    for (CDDM* m : std::initializer_list<CDDM*>{m_pEXTNAM, m_pMGRLVLLS, m_pSPVNAM, m_pSRVCLSNM, m_pSRVNAM, m_pSRVRLSLV})
        if (m != nullptr) m->SetCCSID(wCCSID);
}

void CServerAttributes::Trace(CTraceDDM* pTrace) const {
    TraceMembers(pTrace, {m_pEXTNAM, m_pMGRLVLLS, m_pSPVNAM, m_pSRVCLSNM, m_pSRVNAM, m_pSRVRLSLV});
}

void CServerAttributes::GetEXTNAM(CStringW& strText) const { GetChars(m_pEXTNAM, strText); }
void CServerAttributes::SetEXTNAM(LPCWSTR lpszText) { SetChars(m_pEXTNAM, 0x115E, lpszText); }
void CServerAttributes::GetSRVCLSNM(CStringW& strText) const { GetChars(m_pSRVCLSNM, strText); }
void CServerAttributes::SetSRVCLSNM(LPCWSTR lpszText) { SetChars(m_pSRVCLSNM, 0x1147, lpszText); }
void CServerAttributes::GetSRVNAM(CStringW& strText) const { GetChars(m_pSRVNAM, strText); }
void CServerAttributes::SetSRVNAM(LPCWSTR lpszText) { SetChars(m_pSRVNAM, 0x116D, lpszText); }
void CServerAttributes::GetSRVRLSLV(CByteStream* pOut) const { GetBytes(m_pSRVRLSLV, pOut); }
void CServerAttributes::SetSRVRLSLV(const CByteStream& data) { SetBytes(m_pSRVRLSLV, 0x115A, data); }

WORD CServerAttributes::GetMGRLevel(WORD wManager) const {
    return m_pMGRLVLLS != nullptr ? m_pMGRLVLLS->GetMGRLevel(wManager) : 0;
}

void CServerAttributes::SetMGRLevel(WORD wManager, WORD wLevel) {
    if (m_pMGRLVLLS == nullptr) m_pMGRLVLLS = new CMGRLVLLS;
    m_pMGRLVLLS->SetMGRLevel(wManager, wLevel);
}

CEXCSAT::CEXCSAT() : CServerAttributes(0x1041, true) {}
void CEXCSAT::GetSPVNAM(CByteStream* pOut) const { GetBytes(m_pSPVNAM, pOut); }
void CEXCSAT::SetSPVNAM(const CByteStream& data) { SetBytes(m_pSPVNAM, 0x115D, data); }

CEXCSATRD::CEXCSATRD() : CServerAttributes(0x1443, false) {}
