// CDDM: the base operations, LL/CP header writing and reading, the member pattern and the
// conditions raised for received data.
#include "kvddm/CDDM.h"

#include "kvddm/CDDMException.h"
#include "kvddm/CTraceDDM.h"
#include "kvddm/ProtocolReplies.h"
#include "platform/kvbytstr/CByteStream.h"

#include <algorithm>
#include <memory>

// Objects become length-prefixed byte runs here and are read back from them. Writing works from
// the inside out: EmitMembers gathers the members into a payload, and Emitting puts the header in
// front once the payload's length is known. Reading works from the outside in: ParseContained
// stores the code point, ReadHeader bounds the data, and Create is called on that range until it
// is used up. Faults in received data leave through the throwing helpers, whose exception owns the
// reply object that describes the fault.
CDDM::CDDM() = default;
CDDM::CDDM(WORD wCodePoint) : m_wCodePoint(wCodePoint) {}
CDDM::~CDDM() = default;

WORD CDDM::GetSubcode() const { return 0; }
CDDM::ESVRCOD CDDM::GetSVRCOD() const { return SVRCOD_INFO; }
// The base object stores no subcode, severity or character data, so these setters drop their
// argument. A class that holds such a value has to override the getter and the setter together.
void CDDM::SetSubcode(WORD) {}
void CDDM::SetSVRCOD(ESVRCOD) {}
void CDDM::SetCCSID(WORD) {}
BOOL CDDM::IsComplete() const { return TRUE; }

void CDDM::Parse(CByteStream& stream, WORD) {
    // ParseContained runs this check before ReadHeader, so a header cut short is reported there as
    // 0x08, not as ReadHeader's 0x07.
    if (stream.GetRemaining() < 4) SyntaxError(0x08);
    m_wCodePoint = stream.GetWord(stream.GetCurrentOffset() + 2);
}

void CDDM::Emit(CByteStream& target, WORD) const { Emitting(target, nullptr); }

void CDDM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    pTrace->EndSet();
}

void CDDM::Emitting(CByteStream& target, const CByteStream* pPayload) const {
    target.Empty();
    const ULONGLONG n = pPayload != nullptr ? pPayload->GetLength() : 0;
    // LL counts its own four bytes and its top bit marks the extended form, so the largest plain
    // payload is 32,763 bytes: 32,763 + 4 = 0x7FFF.
    if (n < 0x7FFC) {
        target.SetWord(0, static_cast<WORD>(n + 4));
        target.SetWord(2, m_wCodePoint);
    } else if (n <= 0x7FFF) {
        // The low bits count LL, CP and the length field, here 4 + 2. The length that follows
        // counts the data alone, so 32,764 bytes are written as 0x8006, CP, 0x7FFC.
        target.SetWord(0, 0x8006);
        target.SetWord(2, m_wCodePoint);
        target.SetWord(4, static_cast<WORD>(n));
    } else if (n <= 0x7FFFFFFF) {
        target.SetWord(0, 0x8008);
        target.SetWord(2, m_wCodePoint);
        target.SetDWord(4, static_cast<DWORD>(n));
    } else {
        target.SetWord(0, 0x800A);
        target.SetWord(2, m_wCodePoint);
        target.SetInt48(4, n);
    }
    if (n != 0) target.Append(*pPayload);
}

CDDM::Header CDDM::ReadHeader(const CByteStream& stream, std::initializer_list<int> allowedSizes,
                              BYTE bBadSize) {
    const DWORD start = stream.GetCurrentOffset();
    if (stream.GetRemaining() < 4) SyntaxError(0x07);
    const WORD ll = stream.GetWord(start);
    Header h{start, start + 4, 0};
    ULONGLONG length = 0;
    if ((ll & 0x8000) == 0) {
        // The subtraction below is unsigned; an LL of 3 would wrap to a huge length.
        if (ll < 4) SyntaxError(bBadSize);
        length = ll - 4u;
    } else {
        // LL 0x8008 gives 8 - 4 = 4 length bytes. An LL such as 0x8002 gives -2, which the list
        // has to refuse before the size is used as a count.
        const int size = static_cast<int>(ll & 0x7FFF) - 4;
        if (std::find(allowedSizes.begin(), allowedSizes.end(), size) == allowedSizes.end())
            SyntaxError(bBadSize);
        if (!stream.AreBytesAvailable(start + 4, static_cast<std::uint64_t>(size))) SyntaxError(0x08);
        for (int i = 0; i < size; ++i) length = (length << 8) | stream.GetByte(start + 4 + i);
        h.dwDataOffset = start + 4 + static_cast<DWORD>(size);
    }
    // The length is trusted only as far as the bytes present reach.
    if (!stream.AreBytesAvailable(h.dwDataOffset, length)) SyntaxError(0x08);
    // Narrowed only after the 64-bit value was checked; cutting it first would turn 0x100000004
    // into 4 and hide the bad length.
    h.dwDataLength = static_cast<DWORD>(length);
    return h;
}

void CDDM::EmitMembers(CByteStream& payload, WORD wCCSID, std::initializer_list<const CDDM*> members) {
    // One scratch stream serves all members, because Emit empties its target before writing.
    CByteStream scratch;
    for (const CDDM* m : members) {
        if (m == nullptr) continue;
        m->Emit(scratch, wCCSID);
        payload.Append(scratch);
    }
}

void CDDM::TraceMembers(CTraceDDM* pTrace, std::initializer_list<const CDDM*> members) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    for (const CDDM* m : members)
        if (m != nullptr) m->Trace(pTrace);
    pTrace->EndSet();
}

void CDDM::ParseContained(CByteStream& stream, WORD wCCSID, EFaultCursor eFaultCursor,
                          const std::function<void(std::unique_ptr<CDDM>)>& place) {
    // The qualified call runs the base form; a virtual call would go to the derived class's own
    // Parse.
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 8});
    // The contained objects are read from a view that ends where this object ends, so none of
    // them can reach into the bytes behind it.
    CByteStream body;
    body.SetReadOnlyBuffer(stream.GetData() + h.dwDataOffset, h.dwDataLength);
    if (eFaultCursor == EFaultCursor::PastObject) {
        // Moved before the contained objects are read, so the cursor is already behind this object
        // if one of them throws.
        stream.SetCurrentOffset(h.End());
        while (body.GetRemaining() > 0) place(std::unique_ptr<CDDM>(Create(body, wCCSID)));
        return;
    }
    stream.SetCurrentOffset(h.dwDataOffset);
    try {
        while (body.GetRemaining() > 0) place(std::unique_ptr<CDDM>(Create(body, wCCSID)));
    } catch (...) {
        // The body's cursor counts from the first data byte: a fault at 6 in data that start at
        // offset 10 puts the stream at 16.
        stream.SetCurrentOffset(h.dwDataOffset + body.GetCurrentOffset());
        throw;
    }
    stream.SetCurrentOffset(h.End());
}

void CDDM::SyntaxError(BYTE bSYNERRCD, WORD wCodePoint) {
    throw new CDDMException(new CSYNTAXRM(nullptr, static_cast<CSYNERRCD::EValue>(bSYNERRCD), wCodePoint,
                                          SVRCOD_ERROR),
                            CDDMException::ORIGIN_REQUESTER);
}

void CDDM::DuplicateParameter(CDDM* pDuplicate) {
    // The code point is taken before the object is deleted, and the deletion comes before the
    // throw, after which nothing here runs. A null object gives 0, meaning no code point.
    const WORD cp = pDuplicate != nullptr ? pDuplicate->GetCodePoint() : 0;
    delete pDuplicate;
    SyntaxError(0x12, cp);
}

void CDDM::MissingParameter(WORD wCodePoint) { SyntaxError(0x0E, wCodePoint); }

void CDDM::UnsupportedParameter(CDDM* pParameter) {
    const WORD cp = pParameter != nullptr ? pParameter->GetCodePoint() : 0;
    delete pParameter;
    throw new CDDMException(new CPRMNSPRM(nullptr, cp, SVRCOD_ERROR), CDDMException::ORIGIN_REQUESTER);
}

void CDDM::UnsupportedValue(WORD wCodePoint) {
    throw new CDDMException(new CVALNSPRM(nullptr, wCodePoint, SVRCOD_ERROR), CDDMException::ORIGIN_REQUESTER);
}

// CDDMException

IMPLEMENT_DYNAMIC(CDDMException, CException)

CDDMException::CDDMException(CDDM* pReply, EOrigin eOrigin) : CException(TRUE), m_pDDM(pReply), m_eOrigin(eOrigin) {}

// The reply goes with the exception, so a pointer got from GetDDM must not be used after the
// handler's Delete().
CDDMException::~CDDMException() { delete m_pDDM; }

WORD CDDMException::GetCode() const { return m_pDDM != nullptr ? m_pDDM->GetCodePoint() : 0; }
void CDDMException::SetCode(WORD wCode) {
    if (m_pDDM != nullptr) m_pDDM->SetCodePoint(wCode);
}
WORD CDDMException::GetSubcode() const { return m_pDDM != nullptr ? m_pDDM->GetSubcode() : 0; }
void CDDMException::SetSubcode(WORD wSubcode) {
    // A reply class that keeps the base setter ignores this, and GetSubcode then still returns 0.
    if (m_pDDM != nullptr) m_pDDM->SetSubcode(wSubcode);
}
CDDM::ESVRCOD CDDMException::GetSVRCOD() const {
    return m_pDDM != nullptr ? m_pDDM->GetSVRCOD() : CDDM::SVRCOD_INFO;
}
void CDDMException::SetSVRCOD(CDDM::ESVRCOD eSVRCOD) {
    if (m_pDDM != nullptr) m_pDDM->SetSVRCOD(eSVRCOD);
}
