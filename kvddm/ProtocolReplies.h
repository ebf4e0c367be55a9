// The reply messages the library raises itself for faults in received data: SYNTAXRM (data stream
// syntax error), PRMNSPRM (parameter not supported) and VALNSPRM (parameter value not supported),
// with their siblings CMDNSPRM and OBJNSPRM, which share PRMNSPRM's layout.
//
// Members follow the reply pattern: each an owned parameter object, null while absent; Parse
// fills them from received bytes, Emit writes them in member order, Trace writes SVRCOD first.
// GetSVRCOD returns 8 when the SVRCOD member is absent.
#pragma once

#include "kvddm/EnumeratedDDM.h"

class CSYNTAXRM : public CDDM {
public:
    // A zero SYNERRCD or CODPNT creates no member; a nonzero SYNERRCD is tested (and may throw).
    explicit CSYNTAXRM(LPCWSTR lpszRDBNAM = nullptr, CSYNERRCD::EValue eSYNERRCD = CSYNERRCD::EValue{0},
                       WORD wCODPNT = 0, ESVRCOD eSVRCOD = SVRCOD_ERROR);
    ~CSYNTAXRM() override;
    CSYNTAXRM(const CSYNTAXRM&) = delete;
    CSYNTAXRM& operator=(const CSYNTAXRM&) = delete;

    void Initialize();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;
    // The SYNERRCD byte, 0 when absent.
    WORD GetSubcode() const override { return GetSYNERRCD(); }
    ESVRCOD GetSVRCOD() const override;
    // Stores, then tests the value (a refused value stays stored).
    void SetSVRCOD(ESVRCOD eSVRCOD) override;

    CSYNERRCD::EValue GetSYNERRCD() const;
    void SetSYNERRCD(CSYNERRCD::EValue eValue);
    DWORD GetRECCNT() const;
    void SetRECCNT(DWORD dwValue);
    WORD GetCODPNT() const;
    void SetCODPNT(WORD wValue);
    void GetRDBNAM(CStringW& strRDBNAM) const;
    void SetRDBNAM(LPCWSTR lpszRDBNAM);
    void GetSRVDGN(CByteStream* pOut) const;

private:
    CCharsDDM* m_pRDBNAM = nullptr;
    CBytesDDM* m_pSRVDGN = nullptr;
    CSVRCOD* m_pSVRCOD = nullptr;
    CSYNERRCD* m_pSYNERRCD = nullptr;
    CDWordDDM* m_pRECCNT = nullptr;
    CWordDDM* m_pCODPNT = nullptr;
};

// The layout shared by CMDNSPRM, PRMNSPRM, VALNSPRM and OBJNSPRM: RDBNAM, SRVDGN, SVRCOD
// (required) and CODPNT (the code point concerned; required, and the subcode).
class CCodePointReply : public CDDM {
public:
    ~CCodePointReply() override;
    CCodePointReply(const CCodePointReply&) = delete;
    CCodePointReply& operator=(const CCodePointReply&) = delete;

    void Initialize();
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;
    WORD GetSubcode() const override { return GetCODPNT(); }
    ESVRCOD GetSVRCOD() const override;
    void SetSVRCOD(ESVRCOD eSVRCOD) override;

    WORD GetCODPNT() const;
    void SetCODPNT(WORD wValue);
    void GetRDBNAM(CStringW& strRDBNAM) const;
    void SetRDBNAM(LPCWSTR lpszRDBNAM);
    void GetSRVDGN(CByteStream* pOut) const;

protected:
    CCodePointReply(WORD wCodePoint, LPCWSTR lpszRDBNAM, WORD wCODPNT, ESVRCOD eSVRCOD);

private:
    CCharsDDM* m_pRDBNAM = nullptr;
    CBytesDDM* m_pSRVDGN = nullptr;
    CSVRCOD* m_pSVRCOD = nullptr;
    CWordDDM* m_pCODPNT = nullptr;
};

#define KVDDM_CODE_POINT_REPLY(NAME, CP)                                                           \
    class NAME : public CCodePointReply {                                                          \
    public:                                                                                        \
        explicit NAME(LPCWSTR lpszRDBNAM = nullptr, WORD wCODPNT = 0, ESVRCOD eSVRCOD = SVRCOD_ERROR) \
            : CCodePointReply(CP, lpszRDBNAM, wCODPNT, eSVRCOD) {}                                 \
    };
KVDDM_CODE_POINT_REPLY(CCMDNSPRM, 0x1250)
KVDDM_CODE_POINT_REPLY(CPRMNSPRM, 0x1251)
KVDDM_CODE_POINT_REPLY(CVALNSPRM, 0x1252)
KVDDM_CODE_POINT_REPLY(COBJNSPRM, 0x1253)
#undef KVDDM_CODE_POINT_REPLY
