// The SQL data objects: SQLDTA (input data a command sends), SQLDTARD (one row a reply returns),
// both an FD:OCA descriptor (FDODSC, required) and FD:OCA data (FDODTA) held as raw bytes, and
// EXTDTA, one externalized large value with an optional leading null indicator.
//
// The classes frame, copy, hand over and trace the bytes; they do not interpret FD:OCA.
#pragma once

#include "kvddm/MemberDDM.h"

// The members shared by SQLDTA and SQLDTARD.
class CFDOCAData : public CMemberDDM {
public:
    enum Slot : int { kFDODSC, kFDODTA };

    // Copies into *pOut (emptied when the member is absent).
    KVDDM_BYTES_GET(FDODSC, kFDODSC)
    KVDDM_BYTES_GET(FDODTA, kFDODTA)
    // Hands the member's bytes to the caller (the member stays, without data); null when absent.
    CByteStream* TakeFDODSC() { return TakeBytesAt(kFDODSC); }
    CByteStream* TakeFDODTA() { return TakeBytesAt(kFDODTA); }
    // Creates the member when absent and copies the bytes in.
    void SetFDODSC(const CByteStream& data) { SetBytesAt(kFDODSC, data); }
    void SetFDODTA(const CByteStream& data) { SetBytesAt(kFDODTA, data); }

protected:
    explicit CFDOCAData(WORD wCodePoint);
};

// SQLDTA 0x2412.
class CSQLDTA : public CFDOCAData {
public:
    CSQLDTA();
    using CFDOCAData::GetFDODSC;
    using CFDOCAData::GetFDODTA;
    // The member's own stream, or null.
    const CByteStream* GetFDODSC() const;
    const CByteStream* GetFDODTA() const;
};

// SQLDTARD 0x2413.
class CSQLDTARD : public CFDOCAData {
public:
    CSQLDTARD();
};

// EXTDTA 0x146C. The data length is 32-bit; extended length fields of 2, 4, 6 and 8 bytes are read.
class CEXTDTA : public CDDM {
public:
    CEXTDTA();
    explicit CEXTDTA(WORD wCodePoint);
    ~CEXTDTA() override;
    CEXTDTA(const CEXTDTA&) = delete;
    CEXTDTA& operator=(const CEXTDTA&) = delete;

    // The data as received (a sender's null indicator stays the first byte).
    void Parse(CByteStream& stream, WORD wCCSID) override;
    // A 0x00 null indicator when the send indicator is set, then the data.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;

    virtual void SetSendIndicator(BOOL bFlag) { m_bSendIndicator = bFlag; }
    virtual DWORD GetLength() const;
    virtual CByteStream* GetData() { return m_pData; }
    virtual CByteStream* TakeData();
    virtual void GiveData(CByteStream* pData);
    virtual void SetData(const void* pBytes, DWORD dwCount);
    // The text's UTF-16 bytes, two per character.
    virtual void SetData(LPCWSTR lpszText);
    BOOL GetSendIndicator() const { return m_bSendIndicator; }

private:
    BOOL m_bSendIndicator = FALSE;
    CByteStream* m_pData = nullptr;
};
