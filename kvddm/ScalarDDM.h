// The scalar DDM values: one byte, boolean, 16-, 32- and 64-bit numbers, byte strings and
// character strings labelled with a CCSID.
//
// Fixed-size scalars must arrive with exactly their size (SYNERRCD 9 when longer, 0x0A when
// shorter). Byte strings take the extended length forms of 2, 4 and 8 bytes and any length the
// stream holds (lengths are 32-bit throughout). Character strings are converted between CCSIDs
// only on demand (Emit, GetData); a stored CCSID of 0 reads as 500, the EBCDIC page assumed for
// unlabelled data. Conversion failures throw CTranslationException* and leave the bytes as stored.
#pragma once

#include "kvddm/CDDM.h"
#include "platform/kvbytstr/CByteStream.h"

class CByteDDM : public CDDM {
public:
    CByteDDM();
    explicit CByteDDM(WORD wCodePoint);
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;
    BYTE GetValue() const { return m_bValue; }
    void SetValue(BYTE bValue) { m_bValue = bValue; }

protected:
    BYTE m_bValue = 0;
};

// A byte that is 0xF0 (false) or 0xF1 (true) on the wire; any other byte is refused at parse.
class CBooleanDDM : public CByteDDM {
public:
    CBooleanDDM();
    explicit CBooleanDDM(WORD wCodePoint);
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Trace(CTraceDDM* pTrace) const override;
    BOOL GetValue() const { return m_bValue == 0xF1; }
    void SetValue(BOOL bValue) { m_bValue = bValue ? 0xF1 : 0xF0; }
};

class CWordDDM : public CDDM {
public:
    CWordDDM();
    explicit CWordDDM(WORD wCodePoint);
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    // x'%04X', followed by "/" and the name when the value is a code point the dictionary knows.
    void Trace(CTraceDDM* pTrace) const override;
    WORD GetValue() const { return m_wValue; }
    void SetValue(WORD wValue) { m_wValue = wValue; }

protected:
    WORD m_wValue = 0;
};

class CDWordDDM : public CDDM {
public:
    CDWordDDM();
    explicit CDWordDDM(WORD wCodePoint);
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;
    virtual void SetValue(DWORD dwValue) { m_dwValue = dwValue; }
    virtual DWORD GetValue() const { return m_dwValue; }

protected:
    DWORD m_dwValue = 0;
};

class CQWordDDM : public CDDM {
public:
    CQWordDDM();
    explicit CQWordDDM(WORD wCodePoint);
    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    void Trace(CTraceDDM* pTrace) const override;
    virtual void SetValue(ULONGLONG qwValue) { m_qwValue = qwValue; }
    virtual ULONGLONG GetValue() const { return m_qwValue; }

protected:
    ULONGLONG m_qwValue = 0;
};

// Raw bytes. "No data" (null stream) and "empty data" (LL 4) are different states.
class CBytesDDM : public CDDM {
public:
    CBytesDDM();
    explicit CBytesDDM(WORD wCodePoint);
    ~CBytesDDM() override;
    CBytesDDM(const CBytesDDM&) = delete;
    CBytesDDM& operator=(const CBytesDDM&) = delete;

    void Parse(CByteStream& stream, WORD wCCSID) override;
    void Emit(CByteStream& target, WORD wCCSID) const override;
    // The severity of a reply message held as raw bytes: the first SVRCOD object found among the
    // contained objects, 0 when none.
    ESVRCOD GetSVRCOD() const override;
    // The data as one data block (level 2 and above).
    void Trace(CTraceDDM* pTrace) const override;

    // Copies up to dwCount bytes from the start of the data; returns the count copied.
    virtual DWORD GetData(void* pBuffer, DWORD dwCount) const;
    // The stream itself (null without data); it stays owned by the object.
    virtual CByteStream* GetData();
    virtual const CByteStream* GetData() const;
    // A copy into *pOut (emptied without data).
    virtual void GetData(CByteStream* pOut) const;
    // Each SetData replaces the whole content (creating the stream when absent).
    virtual void SetData(const void* pBytes, DWORD dwCount);
    // The bytes that the hex text spells (blanks skipped); FALSE, data unchanged, for bad text.
    virtual BOOL SetData(LPCWSTR lpszHex);
    virtual void SetData(const CByteStream& data);
    // Hands the stream to the caller, leaving the object without data.
    virtual CByteStream* TakeData();
    // Takes over pData (may be null), deleting the current data.
    virtual void GiveData(CByteStream* pData);

    void Initialize();
    DWORD GetLength() const;

protected:
    CByteStream* m_pData = nullptr;
};

// Character data with the CCSID they are written in.
class CCharsDDM : public CBytesDDM {
public:
    CCharsDDM();
    explicit CCharsDDM(WORD wCodePoint);

    // Records the stream's CCSID (even 0), then reads the bytes as CBytesDDM does.
    void Parse(CByteStream& stream, WORD wCCSID) override;
    // Writes the data converted to wCCSID (0: native); without data nothing is written and the
    // target is left empty.
    void Emit(CByteStream& target, WORD wCCSID) const override;
    // Relabels the data (0: native) without converting them.
    void SetCCSID(WORD wCCSID) override;
    // The text in double quotes; nothing for PASSWORD and NEWPASSWORD.
    void Trace(CTraceDDM* pTrace) const override;

    using CBytesDDM::GetData;
    using CBytesDDM::SetData;
    const CByteStream* GetData() const override;
    WORD GetCCSID() const { return m_wCCSID; }
    // The text decoded to UTF-16 (empty without data).
    void GetData(CStringW& strText) const;
    // A copy converted to wCCSID (0: native).
    void GetData(CByteStream* pOut, WORD wCCSID) const;
    // Stores the text in wCCSID: 0 (or the native CCSID) keeps its UTF-16 bytes, two per
    // character; another CCSID stores the text converted into it, so the label always names the
    // CCSID the bytes are really in. Throws CTranslationException* when the text does not fit it.
    void SetData(LPCWSTR lpszText, WORD wCCSID);
    // A copy of the bytes, labelled wCCSID (0: native).
    void SetData(const CByteStream& data, WORD wCCSID);

    // The CCSID conversions read stored data as being in: the label, or 500 when it is 0.
    WORD GetEffectiveCCSID() const;

protected:
    WORD m_wCCSID;
};

namespace kvddm {
// The code points whose values never reach a trace.
inline bool IsSecretCodePoint(WORD wCodePoint) { return wCodePoint == 0x11A1 || wCodePoint == 0x11DE; }
// The CCSID a 0 argument stands for.
WORD NativeIfZero(WORD wCCSID);
// Converts bytes between CCSIDs (500 for a 0 source); throws CTranslationException*(from, to).
void TranslateBytes(const CByteStream& source, WORD wFrom, CByteStream& out, WORD wTo);
} // namespace kvddm
