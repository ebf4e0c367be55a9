// CDSS and CDSSChain: segmenting, encrypting, reassembling and tracing data stream structures.
#include "kvddm/CDSS.h"

#include "kvddm/CDDMException.h"
#include "kvddm/CTraceDDM.h"
#include "platform/kvbytstr/CDES.h"
#include "support/kvtrace/CTraceManager.h"

#include <cstdio>
#include <memory>

// Groups of DDM objects are framed as segmented structures, and these are linked into chains. For
// sending, CDSS::Emit joins its objects into one payload, encrypts it if asked and cuts it into
// segments. For receiving, CDSSChain::Parse turns arbitrary pieces of input into whole segments,
// keeping a partial one in m_Receive, and hands each to the last unfinished CDSS or to a new one.
// That CDSS gathers data until a segment without the continuation bit arrives, and only then
// decrypts and builds the objects. A finished chain refuses more bytes; Initialize readies it for
// another exchange.
IMPLEMENT_DYNAMIC(CDSS, CObject)
IMPLEMENT_DYNAMIC(CDSSChain, CObArray)

namespace {

// The cipher as the encrypted-data mechanisms use it: chained blocks with a filled last block.
bool MakeCipher(CDES& des, const CByteStream& key, const CByteStream& vector) {
    des.m_nChaining = 1;
    des.m_nPadding = 1;
    // Just the first eight bytes of each are used. A shorter key or vector makes this fail, which
    // Emit and Parse report as syntax error 0x04.
    if (key.GetLength() < 8 || vector.GetLength() < 8) return false;
    return des.SetKey(key.GetData(), 8) && des.SetInitializationVector(vector.GetData(), 8);
}

} // namespace

// CDSS

CDSS::CDSS() { Init(); }

CDSS::~CDSS() { Cleanup(); }

// Resets the header fields and the parse state. The DES key and vector and the ownership flag are
// left alone, so they outlast Initialize.
void CDSS::Init() {
    m_Data.Empty();
    m_bGDSIdentifier = 0xD0;
    m_bChained = FALSE;
    m_bContinue = FALSE;
    m_bSameCorrelator = FALSE;
    m_eType = RQSDSS;
    m_wCorrelator = 0;
    m_nNext = 0;
    m_bEncrypted = FALSE;
    m_bStarted = false;
    m_bComplete = false;
    m_pTraceManager = GetTraceManager();
}

void CDSS::Cleanup() {
    // Slots emptied by TakeDDMCommand hold null, which delete ignores.
    if (m_bOwns)
        for (INT_PTR i = 0; i < m_Objects.GetSize(); ++i) delete m_Objects.GetAt(i);
    m_Objects.RemoveAll();
    m_nNext = 0;
}

void CDSS::Initialize() {
    Cleanup();
    Init();
}

void CDSS::AddDDMCommand(CDDM* pDDM, BOOL bOwns) {
    m_Objects.Add(pDDM);
    // One flag covers the whole array, so the latest add or insert decides for every object: TRUE
    // followed by FALSE leaves both objects to the caller.
    m_bOwns = bOwns;
}

void CDSS::InsertDDMCommand(int nIndex, CDDM* pDDM, BOOL bOwns) {
    m_Objects.InsertAt(nIndex, pDDM);
    m_bOwns = bOwns;
}

WORD CDSS::GetNumDDMCommands() const { return static_cast<WORD>(m_Objects.GetSize()); }

CDDM* CDSS::GetDDMCommand(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_Objects.GetSize()) return nullptr;
    return static_cast<CDDM*>(m_Objects.GetAt(nIndex));
}

CDDM* CDSS::TakeDDMCommand(int nIndex) {
    CDDM* p = GetDDMCommand(nIndex);
    // The slot is set to null and not removed, so the other indexes and the read position m_nNext
    // stay valid.
    if (p != nullptr) m_Objects.SetAt(nIndex, nullptr);
    return p;
}

CDDM* CDSS::GetNextDDMCommand() {
    CDDM* p = GetDDMCommand(m_nNext);
    // The position also moves past an emptied slot, so a null result can mean a taken object as
    // well as the end. At the end it stays put, and an object added later is still returned.
    if (p != nullptr || (m_nNext >= 0 && m_nNext < m_Objects.GetSize())) ++m_nNext;
    return p;
}

CDDM* CDSS::PeekNextDDMCommand() const { return GetDDMCommand(m_nNext); }

void CDSS::SetCCSID(WORD wCCSID) {
    for (INT_PTR i = 0; i < m_Objects.GetSize(); ++i)
        if (CDDM* p = static_cast<CDDM*>(m_Objects.GetAt(i))) p->SetCCSID(wCCSID);
}

// ParseDDMs is what sets m_bComplete, so a DSS filled through AddDDMCommand for sending reports
// FALSE.
BOOL CDSS::IsComplete() const { return m_bComplete && !m_Data.IsEmpty(); }

void CDSS::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    CByteStream scratch;
    for (INT_PTR i = 0; i < m_Objects.GetSize(); ++i) {
        const CDDM* p = static_cast<const CDDM*>(m_Objects.GetAt(i));
        if (p == nullptr) continue;
        p->Emit(scratch, wCCSID);
        payload.Append(scratch);
    }
    // A DSS without data writes nothing at all; Parse would refuse a header with no data behind
    // it.
    if (payload.IsEmpty()) return;
    if (m_bEncrypted) {
        // The whole payload is encrypted once and then cut, so that the receiver, which decrypts
        // the reassembled payload, gets it back; segment lengths count the encrypted bytes.
        CDES des;
        if (!MakeCipher(des, m_DESKey, m_DESInitVector) || !des.Encrypt(payload)) CDDM::SyntaxError(0x04);
    }
    // The high four bits are flags and the low four the type, the layout Parse takes apart again.
    // Chained with the same correlator gives 0x50 before the type is added.
    BYTE format = 0;
    if (m_bEncrypted) format |= 0x80;
    if (m_bChained) format |= 0x40;
    if (m_bContinue) format |= 0x20;
    if (m_bSameCorrelator) format |= 0x10;
    if (m_eType >= RQSDSS && m_eType <= OBJDSS) format |= m_eType;

    // Writing starts at the target's cursor and the target is not emptied, unlike in CDDM::Emit,
    // so several DSSs can be written one behind another.
    DWORD at = target.GetCurrentOffset();
    DWORD done = 0;
    bool first = true;
    while (done < payload.GetLength()) {
        const DWORD limit = first ? kFirstSegmentData : kContinuationData;
        const DWORD rest = payload.GetLength() - done;
        const DWORD chunk = rest > limit ? limit : rest;
        // 0xFFFF is the continuation bit plus a length of 0x7FFF, which fits only if a full first
        // segment holds 32,761 data bytes and a full continuation 32,765. With those sizes, 40,000
        // bytes become 32,761 and then 7,239 under an LL of 7,241. The comparison is strict, so a
        // payload that exactly fills a segment ends there, with no empty continuation.
        const WORD ll = rest > limit ? 0xFFFF : static_cast<WORD>(chunk + (first ? 6 : 2));
        target.SetWord(at, ll);
        at += 2;
        if (first) {
            target.SetByte(at, m_bGDSIdentifier);
            target.SetByte(at + 1, format);
            target.SetWord(at + 2, m_wCorrelator);
            at += 4;
            first = false;
        }
        target.CopyFrom(at, payload, done, chunk);
        at += chunk;
        done += chunk;
    }
    target.SetCurrentOffset(at);
}

// Takes one segment per call, starting at its LL. The first segment has a six-byte header, later
// ones just the LL, and m_bStarted tells which is expected.
void CDSS::Parse(CByteStream& stream, WORD wCCSID) {
    if (m_bComplete) CDDM::SyntaxError(0x09);
    const DWORD start = stream.GetCurrentOffset();
    if (stream.GetRemaining() < 2) CDDM::SyntaxError(0x02);
    const WORD ll = stream.GetWord(start);
    const DWORD length = ll & 0x7FFF;
    if (length > stream.GetRemaining()) CDDM::SyntaxError(0x02);
    const DWORD end = start + length;
    const bool continued = (ll & 0x8000) != 0;
    DWORD data;
    if (!m_bStarted) {
        if (length < 6) CDDM::SyntaxError(0x01);
        const BYTE gds = stream.GetByte(start + 2);
        if (gds != 0xD0) CDDM::SyntaxError(0x03);
        m_bGDSIdentifier = gds;
        const BYTE format = stream.GetByte(start + 3);
        m_bEncrypted = (format & 0x80) != 0;
        m_bChained = (format & 0x40) != 0;
        m_bContinue = (format & 0x20) != 0;
        m_bSameCorrelator = (format & 0x10) != 0;
        // The same-correlator bit describes the next DSS, so it contradicts a header that says
        // none follows.
        if (m_bSameCorrelator && !m_bChained) CDDM::SyntaxError(0x18);
        const BYTE type = format & 0x0F;
        if (type < RQSDSS || type > OBJDSS) CDDM::SyntaxError(0x04);
        m_eType = static_cast<EDSSType>(type);
        m_wCorrelator = stream.GetWord(start + 4);
        data = start + 6;
        m_bStarted = true;
    } else {
        // A continuation shorter than its own length field (LL 0x8000, 0x8001) carries nothing
        // and would never end the DSS.
        if (length < 2) CDDM::SyntaxError(0x01);
        data = start + 2;
    }
    // Catches a segment of header alone, LL 6 at the start or LL 2 in a continuation.
    if (data >= end) CDDM::SyntaxError(0x01);
    // Segment data are joined without their headers. An object may straddle a segment boundary, so
    // none is built before the last segment is in.
    m_Data.CopyFrom(m_Data.GetLength(), stream, data, end - data);
    stream.SetCurrentOffset(end);
    if (continued) return;

    if (m_bEncrypted) {
        CDES des;
        // Decrypted once as a whole, matching Emit, which encrypts before it cuts.
        if (!MakeCipher(des, m_DESKey, m_DESInitVector) || !des.Decrypt(m_Data)) CDDM::SyntaxError(0x04);
    }
    ParseDDMs(wCCSID);
}

void CDSS::ParseDDMs(WORD wCCSID) {
    m_Data.SetCurrentOffset(0);
    while (m_Data.GetRemaining() > 0) {
        CDDM* p = CDDM::Create(m_Data, wCCSID);
        try {
            AddDDMCommand(p, TRUE);
        } catch (...) {
            // The array owns the object only once it has been added; until then a failure has to
            // free it here.
            delete p;
            throw;
        }
    }
    // Set after the last object, so a fault in any of them leaves the DSS incomplete.
    m_bComplete = true;
}

BOOL CDSS::IsCompleteDSS(const CByteStream& stream) {
    // Works on a 64-bit copy, so the stream's cursor does not move and adding segment lengths
    // cannot wrap.
    std::uint64_t at = stream.GetCurrentOffset();
    const std::uint64_t length = stream.GetLength();
    while (at + 2 <= length) {
        const WORD ll = stream.GetWord(static_cast<DWORD>(at));
        const DWORD segment = ll & 0x7FFF;
        // A segment shorter than its length field cannot be parsed; the scan stops instead of
        // standing still.
        if (segment < 2) return FALSE;
        // The last segment must be present in full. With LLs 0xFFFF and 0x000A the answer is TRUE
        // from 32,767 + 10 = 32,777 bytes after the cursor onwards.
        if ((ll & 0x8000) == 0) return at + segment <= length;
        at += segment;
    }
    return FALSE;
}

void CDSS::Trace(WORD wLevel, LPCWSTR lpszTitle) const {
    if (m_pTraceManager == nullptr || wLevel == 0 || !m_pTraceManager->IsActive()) return;
    CTraceDDM trace;
    trace.SetTraceLevel(wLevel);
    POSITION record = m_pTraceManager->StartTraceRecord(u"DDM");
    if (record == nullptr) return;
    try {
        auto line = [&](const char* format, const char* value) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, format, value);
            std::u16string wide(buffer, buffer + std::char_traits<char>::length(buffer));
            m_pTraceManager->Trace(record, wide.c_str());
        };
        auto flag = [](BOOL b) { return b ? "True" : "False"; };
        m_pTraceManager->Trace(record, lpszTitle != nullptr ? lpszTitle : u"");
        m_pTraceManager->Trace(record, u"\r\n");
        if (m_eType == RQSDSS) m_pTraceManager->Trace(record, u"RQSDSS\r\n");
        if (m_eType == RPYDSS) m_pTraceManager->Trace(record, u"RPYDSS\r\n");
        if (m_eType == OBJDSS) m_pTraceManager->Trace(record, u"OBJDSS\r\n");
        char correlator[32];
        std::snprintf(correlator, sizeof correlator, "  Correlator = x'%04X'\r\n", static_cast<unsigned>(m_wCorrelator));
        line("%s", correlator);
        line("  Encrypted FD:OCA Object = %s\r\n", flag(m_bEncrypted));
        line("  Chained to next DSS = %s\r\n", flag(m_bChained));
        line("  Next DSS has same correlator = %s\r\n", flag(m_bSameCorrelator));
        line("  Continue on error = %s\r\n", flag(m_bContinue));
        m_pTraceManager->Trace(record, u"\r\n");
        for (INT_PTR i = 0; i < m_Objects.GetSize(); ++i)
            if (const CDDM* p = static_cast<const CDDM*>(m_Objects.GetAt(i))) p->Trace(&trace);
        trace.Format();
        m_pTraceManager->Trace(record, trace.GetString().GetString());
        DWORD length = 0;
        for (const void* block = trace.GetFirstData(length); block != nullptr; block = trace.GetNextData(length))
            m_pTraceManager->Trace(record, block, length);
    } catch (CException* e) {
        // Tracing never fails the traced exchange; what was gathered is still written.
        e->Delete();
    }
    // Reached after a caught exception too, so the record that was started gets closed.
    m_pTraceManager->EndTraceRecord(record);
}

// CDSSChain

CDSSChain::CDSSChain() = default;

CDSSChain::~CDSSChain() { Purge(); }

void CDSSChain::Purge() {
    if (m_bOwns)
        for (INT_PTR i = 0; i < GetSize(); ++i) delete CObArray::GetAt(i);
    RemoveAll();
}

void CDSSChain::Initialize() {
    Purge();
    m_wReadIndex = 0;
    m_wCCSID = 0;
    // Drops a half-received segment, which would otherwise be taken as the start of the next
    // exchange's first one.
    m_Receive.SetInternalBuffer();
}

INT_PTR CDSSChain::Add(CDSS* pDSS, BOOL bOwns) {
    // As in CDSS, one flag covers the whole chain. ParseLogicalRecord adds with TRUE, so from then
    // on the chain also deletes entries that were added with FALSE.
    m_bOwns = bOwns;
    return CObArray::Add(pDSS);
}

CDSS* CDSSChain::GetAt(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) return nullptr;
    return static_cast<CDSS*>(CObArray::GetAt(nIndex));
}

CDSS* CDSSChain::GetLastDSS() const { return GetSize() == 0 ? nullptr : GetAt(GetSize() - 1); }

CDSS* CDSSChain::GetNext() {
    CDSS* p = GetAt(m_wReadIndex);
    // The index stays at the end when nothing is left, so a DSS that arrives later is returned by
    // the next call.
    if (p != nullptr) ++m_wReadIndex;
    return p;
}

CDSS* CDSSChain::PeekNext() const { return GetAt(m_wReadIndex); }

void CDSSChain::SetCCSID(WORD wCCSID) {
    // Kept for the DSSs still to be parsed; the loop relabels those already here.
    m_wCCSID = wCCSID;
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (CDSS* p = GetAt(i)) p->SetCCSID(wCCSID);
}

BOOL CDSSChain::IsComplete() const {
    const CDSS* last = GetLastDSS();
    // Looking at the last DSS is enough for received data, because ParseLogicalRecord starts a new
    // one only when the one before is complete. An empty chain is not complete.
    return last != nullptr && last->IsComplete() && !last->GetChained();
}

void CDSSChain::ParseLogicalRecord(CByteStream& segment) {
    CDSS* last = GetLastDSS();
    if (last != nullptr && !last->IsComplete()) {
        last->Parse(segment, m_wCCSID);
        return;
    }
    auto dss = std::make_unique<CDSS>();
    // Added before it is parsed, so that the chain owns it if Parse throws and finds it as the
    // last DSS when a continuation comes. The unique_ptr covers a failure of Add itself.
    Add(dss.get(), TRUE);
    CDSS* added = dss.release();
    added->Parse(segment, m_wCCSID);
}

// Input may be cut anywhere. A 10-byte segment arriving as 1, 4 and 5 bytes is stored as 1, then
// as 5 once the second byte has completed the LL, and is parsed when the third call brings the 5
// still needed.
void CDSSChain::Parse(const BYTE* pBytes, DWORD dwCount) {
    DWORD used = 0;
    while (used < dwCount) {
        // Checked before each segment, so bytes behind the end of the chain are refused even
        // within the same call.
        if (IsComplete()) CDDM::SyntaxError(0x09);
        const DWORD left = dwCount - used;
        if (!m_Receive.IsEmpty()) {
            if (m_Receive.GetLength() == 1) {
                m_Receive.Append(pBytes + used, 1);
                ++used;
            }
            const DWORD length = m_Receive.GetWord(0) & 0x7FFF;
            // Below the length field itself the "rest" of the segment would be negative.
            if (length < 2) CDDM::SyntaxError(0x01);
            const DWORD rest = dwCount - used;
            const DWORD need = length - m_Receive.GetLength();
            if (rest < need) {
                m_Receive.Append(pBytes + used, rest);
                return;
            }
            // Nothing more is needed when an LL of 2 arrived one byte at a time.
            if (need != 0) m_Receive.Append(pBytes + used, need);
            used += need;
            m_Receive.SetCurrentOffset(0);
            ParseLogicalRecord(m_Receive);
            // Sends the loop back to reading segments straight from the caller's bytes.
            m_Receive.Empty();
        } else {
            // A single byte is half an LL, so the segment's length cannot be known yet.
            if (left == 1) {
                m_Receive.SetInternalBuffer();
                m_Receive.Append(pBytes + used, 1);
                return;
            }
            const DWORD length = ((DWORD{pBytes[used]} << 8) | pBytes[used + 1]) & 0x7FFF;
            if (length < 2) CDDM::SyntaxError(0x01);
            if (left < length) {
                m_Receive.SetInternalBuffer();
                m_Receive.Append(pBytes + used, left);
                return;
            }
            CByteStream segment;
            // A segment that is wholly present is parsed from the caller's bytes without passing
            // through m_Receive.
            segment.SetReadOnlyBuffer(pBytes + used, length);
            ParseLogicalRecord(segment);
            used += length;
        }
    }
}
