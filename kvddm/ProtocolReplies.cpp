// The library's own reply messages: SYNTAXRM and the code-point replies (CMDNSPRM, PRMNSPRM,
// VALNSPRM, OBJNSPRM).
#include "kvddm/ProtocolReplies.h"

#include "platform/kvbytstr/CByteStream.h"

namespace {

template <class T>
void DeleteMember(T*& p) {
    delete p;
    p = nullptr;
}

void GetChars(const CCharsDDM* p, CStringW& out) {
    if (p == nullptr)
        out.Empty();
    else
        p->GetData(out);
}

void GetBytes(const CBytesDDM* p, CByteStream* pOut) {
    if (pOut == nullptr) return;
    if (p == nullptr)
        pOut->Empty();
    else
        p->GetData(pOut);
}

void SetRdbnam(CCharsDDM*& p, LPCWSTR text) {
    if (p == nullptr) p = new CCharsDDM(0x2110);
    p->SetData(text, 0);
}

void SetSeverity(CSVRCOD*& p, CDDM::ESVRCOD e) {
    if (p == nullptr) p = new CSVRCOD;
    p->SetValue(e);
}

} // namespace

// CSYNTAXRM

CSYNTAXRM::CSYNTAXRM(LPCWSTR lpszRDBNAM, CSYNERRCD::EValue eSYNERRCD, WORD wCODPNT, ESVRCOD eSVRCOD)
    : CDDM(0x124C) {
    try {
        if (lpszRDBNAM != nullptr && *lpszRDBNAM != 0) SetRDBNAM(lpszRDBNAM);
        SetSVRCOD(eSVRCOD);
        if (eSYNERRCD != 0) SetSYNERRCD(eSYNERRCD);
        if (wCODPNT != 0) SetCODPNT(wCODPNT);
    } catch (...) {
        Initialize();
        throw;
    }
}

CSYNTAXRM::~CSYNTAXRM() { Initialize(); }

void CSYNTAXRM::Initialize() {
    DeleteMember(m_pRDBNAM);
    DeleteMember(m_pSRVDGN);
    DeleteMember(m_pSVRCOD);
    DeleteMember(m_pSYNERRCD);
    DeleteMember(m_pRECCNT);
    DeleteMember(m_pCODPNT);
}

void CSYNTAXRM::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    const Member members[] = {Slot(0x2110, m_pRDBNAM), Slot(0x1153, m_pSRVDGN), Slot(0x1149, m_pSVRCOD, true),
                              Slot(0x114A, m_pSYNERRCD, true), Slot(0x111A, m_pRECCNT), Slot(0x000C, m_pCODPNT)};
    ParseMembers(stream, wCCSID, members);
}

void CSYNTAXRM::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    EmitMembers(payload, wCCSID, {m_pRDBNAM, m_pSRVDGN, m_pSVRCOD, m_pSYNERRCD, m_pRECCNT, m_pCODPNT});
    Emitting(target, &payload);
}

void CSYNTAXRM::SetCCSID(WORD wCCSID) {
    for (CDDM* m : std::initializer_list<CDDM*>{m_pRDBNAM, m_pSRVDGN, m_pSVRCOD, m_pSYNERRCD, m_pRECCNT, m_pCODPNT})
        if (m != nullptr) m->SetCCSID(wCCSID);
}

void CSYNTAXRM::Trace(CTraceDDM* pTrace) const {
    TraceMembers(pTrace, {m_pSVRCOD, m_pSYNERRCD, m_pRECCNT, m_pCODPNT, m_pRDBNAM, m_pSRVDGN});
}

CDDM::ESVRCOD CSYNTAXRM::GetSVRCOD() const { return m_pSVRCOD != nullptr ? m_pSVRCOD->GetValue() : SVRCOD_ERROR; }
void CSYNTAXRM::SetSVRCOD(ESVRCOD eSVRCOD) { SetSeverity(m_pSVRCOD, eSVRCOD); }

CSYNERRCD::EValue CSYNTAXRM::GetSYNERRCD() const {
    return m_pSYNERRCD != nullptr ? m_pSYNERRCD->GetValue() : CSYNERRCD::EValue{0};
}
void CSYNTAXRM::SetSYNERRCD(CSYNERRCD::EValue eValue) {
    if (m_pSYNERRCD == nullptr) m_pSYNERRCD = new CSYNERRCD;
    m_pSYNERRCD->SetValue(eValue);
}
DWORD CSYNTAXRM::GetRECCNT() const { return m_pRECCNT != nullptr ? m_pRECCNT->GetValue() : 0; }
void CSYNTAXRM::SetRECCNT(DWORD dwValue) {
    if (m_pRECCNT == nullptr) m_pRECCNT = new CDWordDDM(0x111A);
    m_pRECCNT->SetValue(dwValue);
}
WORD CSYNTAXRM::GetCODPNT() const { return m_pCODPNT != nullptr ? m_pCODPNT->GetValue() : 0; }
void CSYNTAXRM::SetCODPNT(WORD wValue) {
    if (m_pCODPNT == nullptr) m_pCODPNT = new CWordDDM(0x000C);
    m_pCODPNT->SetValue(wValue);
}
void CSYNTAXRM::GetRDBNAM(CStringW& strRDBNAM) const { GetChars(m_pRDBNAM, strRDBNAM); }
void CSYNTAXRM::SetRDBNAM(LPCWSTR lpszRDBNAM) { SetRdbnam(m_pRDBNAM, lpszRDBNAM); }
void CSYNTAXRM::GetSRVDGN(CByteStream* pOut) const { GetBytes(m_pSRVDGN, pOut); }

// CCodePointReply

CCodePointReply::CCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD)
    : CDDM(wCodePoint) {
    try {
        if (lpszRDBNAM != nullptr && *lpszRDBNAM != 0) SetRDBNAM(lpszRDBNAM);
        SetSVRCOD(eSVRCOD);
        if (wCODPNT != 0) SetCODPNT(wCODPNT);
    } catch (...) {
        Initialize();
        throw;
    }
}

CCodePointReply::~CCodePointReply() { Initialize(); }

void CCodePointReply::Initialize() {
    DeleteMember(m_pRDBNAM);
    DeleteMember(m_pSRVDGN);
    DeleteMember(m_pSVRCOD);
    DeleteMember(m_pCODPNT);
}

void CCodePointReply::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    const Member members[] = {Slot(0x2110, m_pRDBNAM), Slot(0x1153, m_pSRVDGN), Slot(0x1149, m_pSVRCOD, true),
                              Slot(0x000C, m_pCODPNT, true)};
    ParseMembers(stream, wCCSID, members);
}

void CCodePointReply::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    EmitMembers(payload, wCCSID, {m_pRDBNAM, m_pSRVDGN, m_pSVRCOD, m_pCODPNT});
    Emitting(target, &payload);
}

void CCodePointReply::SetCCSID(WORD wCCSID) {
    for (CDDM* m : std::initializer_list<CDDM*>{m_pRDBNAM, m_pSRVDGN, m_pSVRCOD, m_pCODPNT})
        if (m != nullptr) m->SetCCSID(wCCSID);
}

void CCodePointReply::Trace(CTraceDDM* pTrace) const {
    TraceMembers(pTrace, {m_pSVRCOD, m_pCODPNT, m_pRDBNAM, m_pSRVDGN});
}

CDDM::ESVRCOD CCodePointReply::GetSVRCOD() const {
    return m_pSVRCOD != nullptr ? m_pSVRCOD->GetValue() : SVRCOD_ERROR;
}
void CCodePointReply::SetSVRCOD(ESVRCOD eSVRCOD) { SetSeverity(m_pSVRCOD, eSVRCOD); }
WORD CCodePointReply::GetCODPNT() const { return m_pCODPNT != nullptr ? m_pCODPNT->GetValue() : 0; }
void CCodePointReply::SetCODPNT(WORD wValue) {
    if (m_pCODPNT == nullptr) m_pCODPNT = new CWordDDM(0x000C);
    m_pCODPNT->SetValue(wValue);
}
void CCodePointReply::GetRDBNAM(CStringW& strRDBNAM) const { GetChars(m_pRDBNAM, strRDBNAM); }
void CCodePointReply::SetRDBNAM(LPCWSTR lpszRDBNAM) { SetRdbnam(m_pRDBNAM, lpszRDBNAM); }
void CCodePointReply::GetSRVDGN(CByteStream* pOut) const { GetBytes(m_pSRVDGN, pOut); }
