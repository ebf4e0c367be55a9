// The server list an ACCRDB reply may carry and its network addresses: IPADDR, SNAADDR, the
// single-server SRVLSRV, the received multi-server SRVLSRVEX and the list SRVLST.
//
// Index-taking getters give 0 or null for an index outside their list.
#pragma once

#include "kvddm/ScalarDDM.h"

#include <memory>
#include <vector>

// IPADDR 0x11E8: an IPv4 address and port, both held with the first wire byte lowest.
class CIPADDR : public CDDM {
public:
    CIPADDR();
    CIPADDR(const CIPADDR& other) = default;
    CIPADDR& operator=(const CIPADDR& other);
    DWORD GetAddress() const { return m_dwAddress; }
    void SetAddress(DWORD dwAddress) { m_dwAddress = dwAddress; }
    WORD GetPort() const { return m_wPort; }
    void SetPortW(WORD wPort) { m_wPort = wPort; }
    bool operator==(const CIPADDR& other) const { return m_dwAddress == other.m_dwAddress && m_wPort == other.m_wPort; }
    bool operator!=(const CIPADDR& other) const { return !(*this == other); }
    // LL must be 10 (SYNERRCD 0x09 longer, 0x0A shorter).
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    DWORD m_dwAddress = 0;
    WORD m_wPort = 0;
};

// SNAADDR 0x11E9: a 17-byte LU name and a transaction program name of 1 to 64 bytes.
class CSNAADDR : public CDDM {
public:
    CSNAADDR();
    CSNAADDR(const CSNAADDR& other) = default;
    CSNAADDR& operator=(const CSNAADDR& other);
    // Pads with blanks or cuts to 17 characters; relabels the object as native.
    void SetLU(LPCWSTR lpszText);
    const CStringW& GetLU() const { return m_strLU; }
    // The LU bytes decoded from the object's CCSID.
    void GetLU(CStringW& strText) const;
    // An empty name becomes one 0x00 byte; a longer one than 64 bytes is cut.
    void SetTP(const CByteStream& tp);
    void GetTP(CByteStream* pOut) const;
    void SetCCSID(WORD wCCSID) override { m_wCCSID = wCCSID; }
    bool operator==(const CSNAADDR& other) const;
    bool operator!=(const CSNAADDR& other) const { return !(*this == other); }
    // LL 22 to 85 (SYNERRCD 0x09 longer, 0x0A shorter).
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    WORD m_wCCSID;
    CByteStream m_LU;
    CStringW m_strLU;
    CByteStream m_TP;
};

// SRVLSRV 0x244D as one server: a priority and at most one address.
class CSRVLSRV : public CDDM {
public:
    CSRVLSRV();
    CSRVLSRV(const CSRVLSRV& other);
    ~CSRVLSRV() override;
    CSRVLSRV& operator=(const CSRVLSRV&) = delete;
    WORD GetSRVPRTY() const { return m_pSRVPRTY != nullptr ? m_pSRVPRTY->GetValue() : 0; }
    void SetSRVPRTY(WORD wPriority);
    const CSNAADDR* GetSNAADDR() const { return m_pSNAADDR; }
    const CIPADDR* GetIPADDR() const { return m_pIPADDR; }
    void SetSNAADDR(const CSNAADDR& address);
    void SetIPADDR(const CIPADDR& address);
    void Initialize();
    bool operator==(const CSRVLSRV& other) const;
    bool operator!=(const CSRVLSRV& other) const { return !(*this == other); }
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    CWordDDM* m_pSRVPRTY = nullptr;
    CSNAADDR* m_pSNAADDR = nullptr;
    CIPADDR* m_pIPADDR = nullptr;
};

// SRVLSRV 0x244D as received: priority and address pairs in arrival order.
class CSRVLSRVEX : public CDDM {
public:
    CSRVLSRVEX();
    int GetNumSRVPRTY() const { return static_cast<int>(m_Priorities.size()); }
    WORD GetSRVPRTY(int nIndex) const;
    const CSNAADDR* GetSNAADDR(int nIndex) const;
    const CIPADDR* GetIPADDR(int nIndex) const;
    // The kind of address that followed the priority at nIndex: 0 SNAADDR, 1 IPADDR, -1 none.
    int GetPairing(int nIndex) const;
    void SetSRVPRTY(WORD wPriority, int nIndex);
    void SetSNAADDR(const CSNAADDR& address, int nIndex);
    void SetIPADDR(const CIPADDR& address, int nIndex);
    void Initialize();
    // An address without a priority before it is refused (missing 0x11E9).
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    std::vector<std::unique_ptr<CWordDDM>> m_Priorities;
    std::vector<int> m_Pairing;  // per priority: 0 SNA, 1 IP, -1 none
    std::vector<std::unique_ptr<CSNAADDR>> m_SNA;
    std::vector<std::unique_ptr<CIPADDR>> m_IP;
};

// SRVLST 0x244E: SRVLCNT (required) and one entry per server.
class CSRVLST : public CDDM {
public:
    CSRVLST();
    ~CSRVLST() override;
    CSRVLST(const CSRVLST&) = delete;
    CSRVLST& operator=(const CSRVLST&) = delete;
    WORD GetSRVLCNT() const { return m_pSRVLCNT != nullptr ? m_pSRVLCNT->GetValue() : 0; }
    void SetSRVLCNT(WORD wCount);
    int GetNumSRVLSRV() const { return static_cast<int>(m_Entries.size()); }
    CSRVLSRV* GetSRVLSRV(int nIndex) const;
    void Add(const CSRVLSRV& entry) { m_Entries.push_back(std::make_unique<CSRVLSRV>(entry)); }
    void Initialize();
    bool operator==(const CSRVLST& other) const;
    bool operator!=(const CSRVLST& other) const { return !(*this == other); }
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void SetCCSID(WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;

private:
    CWordDDM* m_pSRVLCNT = nullptr;
    std::vector<std::unique_ptr<CSRVLSRV>> m_Entries;
};
