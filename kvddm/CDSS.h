// CDSS and CDSSChain: the data stream structures that carry DDM objects on the wire, cut into
// segments, and the chain of them that forms one request or reply.
//
// Segment layout (big-endian): LL (2 bytes, the segment's length; 0xFFFF when a continuation
// follows), then in the first segment only the GDS identifier 0xD0, the format byte (0x80
// encrypted, 0x40 chained, 0x20 continue on error, 0x10 same correlator, low 4 bits the type) and
// the 2-byte correlator; the data follow. A segment holds at most 32,767 bytes. An encrypted
// object DSS carries its whole payload DES-encrypted (chained blocks, filled last block) before it
// is cut into segments, so the receiver decrypts the reassembled payload in one piece.
//
// A CDSS or CDSSChain is used by one thread at a time. Faults in received bytes throw
// CDDMException* carrying a SYNTAXRM; the DSS that failed stays in the chain, and the caller
// discards the chain.
#pragma once

#include "kvddm/CDDM.h"
#include "platform/kvbytstr/CByteStream.h"
#include "platform/mfc/CObArray.h"

class CTraceManager;

class CDSS : public CObject {
    DECLARE_DYNAMIC(CDSS)

public:
    enum EDSSType : BYTE { RQSDSS = 1, RPYDSS = 2, OBJDSS = 3 };

    // The largest segment, and the data a first and a continuation segment carry.
    static constexpr DWORD kMaxSegment = 32767;
    static constexpr DWORD kFirstSegmentData = 32761;
    static constexpr DWORD kContinuationData = 32765;

    CDSS();
    ~CDSS() override;
    CDSS(const CDSS&) = delete;
    CDSS& operator=(const CDSS&) = delete;

    BYTE GetGDSIdentifier() const { return m_bGDSIdentifier; }
    void SetGDSIdentifier(BYTE b) { m_bGDSIdentifier = b; }
    BOOL GetEncrypted() const { return m_bEncrypted; }
    void SetEncrypted(BOOL b) { m_bEncrypted = b ? TRUE : FALSE; }
    BOOL GetChained() const { return m_bChained; }
    void SetChained(BOOL b) { m_bChained = b ? TRUE : FALSE; }
    BOOL GetContinue() const { return m_bContinue; }
    void SetContinue(BOOL b) { m_bContinue = b ? TRUE : FALSE; }
    BOOL GetSameCorrelator() const { return m_bSameCorrelator; }
    void SetSameCorrelator(BOOL b) { m_bSameCorrelator = b ? TRUE : FALSE; }
    EDSSType GetType() const { return m_eType; }
    void SetType(EDSSType e) { m_eType = e; }
    WORD GetCorrelator() const { return m_wCorrelator; }
    void SetCorrelator(WORD w) { m_wCorrelator = w; }

    // The key and initialization vector of an encrypted DSS (the first 8 bytes are used).
    const CByteStream& GetDESKey() const { return m_DESKey; }
    const CByteStream& GetDESInitVector() const { return m_DESInitVector; }
    void SetDESKey(CByteStream key) { m_DESKey = std::move(key); }
    void SetDESInitVector(CByteStream vector) { m_DESInitVector = std::move(vector); }

    // Append or insert an object; bOwns decides, for all objects of the DSS, whether it deletes them.
    void AddDDMCommand(CDDM* pDDM, BOOL bOwns);
    void InsertDDMCommand(int nIndex, CDDM* pDDM, BOOL bOwns);
    WORD GetNumDDMCommands() const;
    // Null outside 0 .. count - 1.
    CDDM* GetDDMCommand(int nIndex) const;
    // Hands the object over, leaving a null slot.
    CDDM* TakeDDMCommand(int nIndex);
    void SetDDMIndex(int nIndex) { m_nNext = nIndex; }
    CDDM* GetNextDDMCommand();
    CDDM* PeekNextDDMCommand() const;

    void Init();
    void Cleanup();
    void Initialize();

    // Reads one segment at the stream's cursor into this DSS and moves the cursor behind it.
    // After the last segment the payload is decrypted (when encrypted) and the objects built.
    void Parse(CByteStream& stream, WORD wCCSID);
    void ParseDDMs(WORD wCCSID);
    // Writes the whole DSS at the target's cursor (nothing for a DSS without data) and moves the
    // cursor behind it. Throws CDDMException* when an encrypted DSS has no usable key.
    void Emit(CByteStream& target, WORD wCCSID) const;
    void SetCCSID(WORD wCCSID);
    // TRUE once the last segment has arrived and the objects were built.
    BOOL IsComplete() const;
    // TRUE when the stream, from its cursor, holds every segment of one DSS.
    static BOOL IsCompleteDSS(const CByteStream& stream);

    // Writes the DSS as one "DDM" record of the trace file (nothing at level 0 or while the trace
    // is off). Values of PASSWORD and NEWPASSWORD never reach the record.
    void Trace(WORD wLevel, LPCWSTR lpszTitle) const;

    // The reassembled payload (the objects' bytes).
    const CByteStream& GetData() const { return m_Data; }

private:
    CByteStream m_Data;
    BYTE m_bGDSIdentifier = 0xD0;
    BOOL m_bChained = FALSE;
    BOOL m_bContinue = FALSE;
    BOOL m_bSameCorrelator = FALSE;
    EDSSType m_eType = RQSDSS;
    WORD m_wCorrelator = 0;
    BOOL m_bOwns = FALSE;
    int m_nNext = 0;
    CObArray m_Objects;
    CTraceManager* m_pTraceManager = nullptr;
    BOOL m_bEncrypted = FALSE;
    CByteStream m_DESKey;
    CByteStream m_DESInitVector;
    bool m_bStarted = false;  // the first segment has been read
    bool m_bComplete = false; // the last segment has been read and the objects built
};

class CDSSChain : public CObArray {
    DECLARE_DYNAMIC(CDSSChain)

public:
    CDSSChain();
    ~CDSSChain() override;

    INT_PTR Add(CDSS* pDSS, BOOL bOwns);
    CDSS* GetAt(INT_PTR nIndex) const;
    CDSS* GetLastDSS() const;
    CDSS* GetNext();
    CDSS* PeekNext() const;
    BOOL AtEnd() const { return m_wReadIndex >= GetSize(); }

    WORD GetCCSID() const { return m_wCCSID; }
    void SetCCSID(WORD wCCSID);
    // TRUE when the last DSS is complete and not chained.
    BOOL IsComplete() const;

    // Feeds bytes received from the connection, in pieces of any size. Whole segments in the
    // caller's buffer are parsed in place; a split segment is kept until the rest arrives.
    void Parse(const BYTE* pBytes, DWORD dwCount);
    void Initialize();

protected:
    void ParseLogicalRecord(CByteStream& segment);
    void Purge();

private:
    BOOL m_bOwns = TRUE;
    WORD m_wReadIndex = 0;
    WORD m_wCCSID = 0;
    CByteStream m_Receive;
};

// Replays a text trace of network buffers: the bytes after "SEND BUFFER" and "RECEIVE BUFFER"
// lines are parsed as DSSs and each is written to the trace as a "DDM" record. Throws a CStringW
// for an unreadable file or an incomplete DSS, and passes on CDDMException* and conversion faults.
void ProcessTarvTraceFile(LPCWSTR lpszFileName, WORD wSendCCSID, WORD wReceiveCCSID);
