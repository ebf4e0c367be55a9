// The scalar DDM values: fixed-size numbers, byte strings and CCSID-labelled character strings.
#include "kvddm/ScalarDDM.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/TraceField.h"
#include "platform/kvccsmgr/ccsid.h"

#include <cstdio>

namespace {

// Each byte becomes one UTF-16 unit. The cast through unsigned char prevents sign extension: 0xE9
// gives 0x00E9 and not 0xFFE9.
CStringW Widen(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return CStringW(std::move(out));
}

// Formats short trace values. The longest one in this file, a 64-bit number such as
// x'0000000000000001', takes 19 characters; snprintf would cut anything beyond 63.
template <typename... Args>
CStringW Printf(const char* format, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return Widen(buffer);
}

// Reads a fixed-size scalar's header: exactly 4 + size bytes (SYNERRCD 9 longer, 0x0A shorter).
DWORD ReadFixedHeader(CDDM& object, CByteStream& stream, WORD wCCSID, DWORD size) {
    // The qualified call bypasses virtual dispatch. A plain object.Parse would re-enter the
    // derived Parse that called this function and recurse without end.
    object.CDDM::Parse(stream, wCCSID);
    const DWORD start = stream.GetCurrentOffset();
    const WORD ll = stream.GetWord(start);
    // For a two-byte value the length must be 6: a 7 raises 0x09 and a 5 raises 0x0A. A length
    // word with its high bit set, such as 0x8006, counts as too long.
    if (ll > 4 + size) CDDM::SyntaxError(0x09);
    if (ll < 4 + size) CDDM::SyntaxError(0x0A);
    // The length word may be right while the stream ends early, so this test has to come before
    // the caller reads the value.
    if (!stream.AreBytesAvailable(start, 4 + size)) CDDM::SyntaxError(0x08);
    return start + 4;
}

// Accepts a null trace, so the numeric Trace methods can format their value and pass the pointer
// on untested.
void TraceValue(const CDDM& object, CTraceDDM* pTrace, const CStringW& value) {
    if (pTrace == nullptr) return;
    kvddm::TraceField(pTrace, object.GetCodePointName(), value);
}

} // namespace

namespace kvddm {

WORD NativeIfZero(WORD wCCSID) { return wCCSID == 0 ? GetNativeCCSID() : wCCSID; }

// The two zero defaults differ: a zero source CCSID means 500, a zero target means the native one.
// The output is emptied before the source is read, so the two must be different streams; callers
// here pass a local one.
void TranslateBytes(const CByteStream& source, WORD wFrom, CByteStream& out, WORD wTo) {
    if (wFrom == 0) wFrom = 500;
    wTo = NativeIfZero(wTo);
    out.Empty();
    const DWORD n = source.GetLength();
    if (n == 0) return;
    if (wFrom == wTo) {
        out.Append(source);
        return;
    }
    DWORD needed = 0;
    // The first call has no buffer and only asks for the size; the second one translates into a
    // buffer of that size.
    if (!TranslateCCSID(source.GetData(), n, wFrom, nullptr, &needed, wTo)) ThrowTranslationException(wFrom, wTo);
    BYTE* p = out.GetBufferSetLength(needed);
    // Goes in as the buffer's capacity and comes back as the number of bytes produced, which
    // becomes the final length below.
    DWORD written = needed;
    if (!TranslateCCSID(source.GetData(), n, wFrom, p, &written, wTo)) {
        // Clears the partly filled buffer, so a caller that catches the exception finds no
        // half-translated text.
        out.Empty();
        ThrowTranslationException(wFrom, wTo);
    }
    out.GetBufferSetLength(written);
}

} // namespace kvddm

// CByteDDM and CBooleanDDM

CByteDDM::CByteDDM() = default;
CByteDDM::CByteDDM(WORD wCodePoint) : CDDM(wCodePoint) {}

void CByteDDM::Parse(CByteStream& stream, WORD wCCSID) {
    const DWORD data = ReadFixedHeader(*this, stream, wCCSID, 1);
    m_bValue = stream.GetByte(data);
    // Moves the cursor behind the object so that the next one can be read; the other fixed-size
    // Parse methods do the same with their own sizes.
    stream.SetCurrentOffset(data + 1);
}

// The CCSID is ignored because a number has no character encoding. The payload holds the value
// alone, and Emitting puts the header in front of it; the word types follow the same pattern.
void CByteDDM::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    payload.SetByte(0, m_bValue);
    Emitting(target, &payload);
}

void CByteDDM::Trace(CTraceDDM* pTrace) const { TraceValue(*this, pTrace, Printf("x'%02X'", m_bValue)); }

CBooleanDDM::CBooleanDDM() = default;
CBooleanDDM::CBooleanDDM(WORD wCodePoint) : CByteDDM(wCodePoint) {}

void CBooleanDDM::Parse(CByteStream& stream, WORD wCCSID) {
    CByteDDM::Parse(stream, wCCSID);
    // 0xF0 is false and 0xF1 is true. The test runs after the base class has stored the byte and
    // moved the cursor, so a refused value remains in m_bValue.
    if (m_bValue != 0xF0 && m_bValue != 0xF1) SyntaxError(0x14);
}

void CBooleanDDM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    // A byte that is neither of the two is traced as the name with an empty set.
    if (m_bValue == 0xF0 || m_bValue == 0xF1) pTrace->AddValue(m_bValue == 0xF1 ? u"True" : u"False");
    pTrace->EndSet();
}

// CWordDDM, CDWordDDM, CQWordDDM

CWordDDM::CWordDDM() = default;
CWordDDM::CWordDDM(WORD wCodePoint) : CDDM(wCodePoint) {}

void CWordDDM::Parse(CByteStream& stream, WORD wCCSID) {
    const DWORD data = ReadFixedHeader(*this, stream, wCCSID, 2);
    m_wValue = stream.GetWord(data);
    stream.SetCurrentOffset(data + 2);
}

void CWordDDM::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    payload.SetWord(0, m_wValue);
    Emitting(target, &payload);
}

void CWordDDM::Trace(CTraceDDM* pTrace) const {
    CStringW value = Printf("x'%04X'", static_cast<unsigned>(m_wValue));
    // A word often holds a code point itself, so a known one is traced with its name behind a
    // slash; an unknown one appears as hex digits alone.
    if (LPCWSTR name = FindCodePointName(m_wValue)) {
        value += u"/";
        value += name;
    }
    TraceValue(*this, pTrace, value);
}

CDWordDDM::CDWordDDM() = default;
CDWordDDM::CDWordDDM(WORD wCodePoint) : CDDM(wCodePoint) {}

void CDWordDDM::Parse(CByteStream& stream, WORD wCCSID) {
    const DWORD data = ReadFixedHeader(*this, stream, wCCSID, 4);
    m_dwValue = stream.GetDWord(data);
    stream.SetCurrentOffset(data + 4);
}

void CDWordDDM::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    payload.SetDWord(0, GetValue());
    Emitting(target, &payload);
}

void CDWordDDM::Trace(CTraceDDM* pTrace) const {
    TraceValue(*this, pTrace, Printf("x'%08X'", static_cast<unsigned>(GetValue())));
}

CQWordDDM::CQWordDDM() = default;
CQWordDDM::CQWordDDM(WORD wCodePoint) : CDDM(wCodePoint) {}

void CQWordDDM::Parse(CByteStream& stream, WORD wCCSID) {
    const DWORD data = ReadFixedHeader(*this, stream, wCCSID, 8);
    m_qwValue = stream.GetInt64(data);
    stream.SetCurrentOffset(data + 8);
}

void CQWordDDM::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    payload.SetInt64(0, GetValue());
    Emitting(target, &payload);
}

void CQWordDDM::Trace(CTraceDDM* pTrace) const {
    TraceValue(*this, pTrace, Printf("x'%016llX'", static_cast<unsigned long long>(GetValue())));
}

// CBytesDDM

CBytesDDM::CBytesDDM() = default;
CBytesDDM::CBytesDDM(WORD wCodePoint) : CDDM(wCodePoint) {}
CBytesDDM::~CBytesDDM() { delete m_pData; }

// Returns the object to having no stream at all, which differs from an empty stream: GetData then
// gives null, though GetLength is 0 in both cases.
void CBytesDDM::Initialize() {
    delete m_pData;
    m_pData = nullptr;
}

DWORD CBytesDDM::GetLength() const { return m_pData != nullptr ? m_pData->GetLength() : 0; }

void CBytesDDM::Parse(CByteStream& stream, WORD wCCSID) {
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 8});
    // An existing stream is reused, so a pointer obtained from GetData stays valid but sees the
    // new content. An object without data leaves an empty stream here, not a null one.
    if (m_pData == nullptr) m_pData = new CByteStream;
    m_pData->Empty();
    // The full length is kept, however long: the cursor always lands behind the object.
    if (h.dwDataLength != 0) m_pData->CopyFrom(0, stream, h.dwDataOffset, h.dwDataLength);
    stream.SetCurrentOffset(h.End());
}

// With no stream, the object is written as its header alone. CCharsDDM::Emit differs and writes
// nothing in that case.
void CBytesDDM::Emit(CByteStream& target, WORD) const { Emitting(target, m_pData); }

// Reads the bytes as a row of nested objects, each with a length word, a code point word and data,
// and returns the word behind code point 0x1149. If the first object has length 8 and another code
// point, the next one is examined at offset 8. No match gives SVRCOD_INFO.
CDDM::ESVRCOD CBytesDDM::GetSVRCOD() const {
    if (m_pData == nullptr) return SVRCOD_INFO;
    const CByteStream& d = *m_pData;
    const std::uint64_t length = d.GetLength();
    // Offsets are 64 bits wide so that offset + 6 cannot wrap around for a very long stream.
    std::uint64_t offset = 0;
    while (offset + 6 < length) {
        if (d.GetWord(static_cast<DWORD>(offset + 2)) == 0x1149)
            return static_cast<ESVRCOD>(d.GetWord(static_cast<DWORD>(offset + 4)));
        // A length below a header (0x8000 with the high bit too) would never move the scan on.
        const DWORD step = d.GetWord(static_cast<DWORD>(offset)) & 0x7FFF;
        if (step < 4) break;
        offset += step;
    }
    return SVRCOD_INFO;
}

void CBytesDDM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    if (m_pData != nullptr && m_pData->GetLength() != 0) {
        if (m_pData->IsSinglePage())
            pTrace->AddData(m_pData);
        else
            pTrace->AddData(m_pData->GetData(), m_pData->GetLength());
    }
    pTrace->EndSet();
}

DWORD CBytesDDM::GetData(void* pBuffer, DWORD dwCount) const {
    if (m_pData == nullptr || dwCount == 0) return 0;
    // Copies at most what is stored: asking for 10 bytes of a 4-byte value copies 4.
    const DWORD n = dwCount < m_pData->GetLength() ? dwCount : m_pData->GetLength();
    return n ? m_pData->CopyTo(0, pBuffer, n) : 0;
}

CByteStream* CBytesDDM::GetData() { return m_pData; }
const CByteStream* CBytesDDM::GetData() const { return m_pData; }

void CBytesDDM::GetData(CByteStream* pOut) const {
    if (pOut == nullptr) return;
    // An absent value empties the output, so through this overload it looks the same as an empty
    // one.
    if (m_pData == nullptr)
        pOut->Empty();
    else
        *pOut = *m_pData;
}

void CBytesDDM::SetData(const void* pBytes, DWORD dwCount) {
    if (m_pData == nullptr) m_pData = new CByteStream;
    // The old content goes before the new bytes are read, so pBytes must not point into this
    // object's own stream.
    m_pData->Empty();
    if (dwCount) m_pData->CopyFrom(0, pBytes, dwCount);
}

BOOL CBytesDDM::SetData(LPCWSTR lpszHex) {
    CByteStream bytes;
    // The digits are decoded into a local stream first, so a malformed text returns FALSE and
    // leaves the old value in place. A null text sets an empty value and returns TRUE.
    if (lpszHex != nullptr && !bytes.CopyFromHex(0, std::u16string_view(lpszHex))) return FALSE;
    SetData(bytes);
    return TRUE;
}

void CBytesDDM::SetData(const CByteStream& data) {
    if (m_pData == nullptr) m_pData = new CByteStream;
    // Passing the object's own stream is allowed and keeps the data; the cursor is reset in either
    // case.
    if (m_pData != &data) *m_pData = data;
    m_pData->SetCurrentOffset(0);
}

// Ownership passes to the caller, who must delete the stream; the object is left as after
// Initialize.
CByteStream* CBytesDDM::TakeData() {
    CByteStream* p = m_pData;
    m_pData = nullptr;
    return p;
}

void CBytesDDM::GiveData(CByteStream* pData) {
    // Giving back the stream already held must not delete it. Otherwise the object takes
    // ownership, so the stream must come from new; null leaves the value absent.
    if (pData == m_pData) return;
    delete m_pData;
    m_pData = pData;
}

// CCharsDDM

CCharsDDM::CCharsDDM() : m_wCCSID(GetNativeCCSID()) {}
CCharsDDM::CCharsDDM(WORD wCodePoint) : CBytesDDM(wCodePoint), m_wCCSID(GetNativeCCSID()) {}

// A stored 0 can come from Parse and is read as CCSID 500.
WORD CCharsDDM::GetEffectiveCCSID() const { return m_wCCSID == 0 ? 500 : m_wCCSID; }

void CCharsDDM::Parse(CByteStream& stream, WORD wCCSID) {
    // Stored as received, even when 0, whereas SetCCSID and both SetData overloads turn 0 into the
    // native CCSID.
    m_wCCSID = wCCSID;
    CBytesDDM::Parse(stream, wCCSID);
}

void CCharsDDM::Emit(CByteStream& target, WORD wCCSID) const {
    target.Empty();
    if (m_pData == nullptr) return;
    const WORD to = kvddm::NativeIfZero(wCCSID);
    // Text already in the wanted CCSID is written without translation.
    if (GetEffectiveCCSID() == to) {
        Emitting(target, m_pData);
        return;
    }
    CByteStream converted;
    kvddm::TranslateBytes(*m_pData, GetEffectiveCCSID(), converted, to);
    // The header is built from the converted bytes, because translation can change the length.
    Emitting(target, &converted);
}

// Changes the label alone; the stored bytes are not translated.
void CCharsDDM::SetCCSID(WORD wCCSID) { m_wCCSID = kvddm::NativeIfZero(wCCSID); }

void CCharsDDM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    // A secret code point is traced by name with an empty set, and its text is not even decoded.
    if (!kvddm::IsSecretCodePoint(GetCodePoint())) {
        CStringW text;
        try {
            GetData(text);
        } catch (CException* e) {
            // Text that cannot be decoded is traced as empty; the trace never fails the caller.
            e->Delete();
        }
        pTrace->AddValue(CStringW(u"\"") + text + u"\"");
    }
    pTrace->EndSet();
}

const CByteStream* CCharsDDM::GetData() const { return m_pData; }

void CCharsDDM::GetData(CStringW& strText) const {
    strText.Empty();
    if (m_pData == nullptr || m_pData->GetLength() == 0) return;
    CByteStream utf16;
    kvddm::TranslateBytes(*m_pData, GetEffectiveCCSID(), utf16, GetNativeCCSID());
    // Two bytes make one UTF-16 unit, so an odd last byte is left out: 5 bytes give 2 units.
    std::u16string text(utf16.GetLength() / 2, u'\0');
    if (!text.empty()) utf16.CopyTo(0, text.data(), static_cast<DWORD>(text.size() * 2));
    strText = CStringW(std::move(text));
}

void CCharsDDM::GetData(CByteStream* pOut, WORD wCCSID) const {
    if (pOut == nullptr) return;
    if (m_pData == nullptr) {
        pOut->Empty();
        return;
    }
    // Translating into a local stream leaves pOut unchanged if the translation throws.
    CByteStream converted;
    kvddm::TranslateBytes(*m_pData, GetEffectiveCCSID(), converted, wCCSID);
    *pOut = std::move(converted);
}

void CCharsDDM::SetData(LPCWSTR lpszText, WORD wCCSID) {
    const std::u16string_view text(lpszText != nullptr ? lpszText : u"");
    const WORD target = kvddm::NativeIfZero(wCCSID);
    CByteStream bytes;
    // The length is in bytes, two for each UTF-16 unit. A null text counts as empty.
    bytes.CopyFrom(0, text.data(), static_cast<DWORD>(text.size() * 2));
    if (target != GetNativeCCSID()) {
        CByteStream converted;
        // Runs before the object is touched, so a failed translation leaves the old bytes and
        // their CCSID together.
        kvddm::TranslateBytes(bytes, GetNativeCCSID(), converted, target);
        bytes = std::move(converted);
    }
    CBytesDDM::SetData(bytes);
    m_wCCSID = target;
}

void CCharsDDM::SetData(const CByteStream& data, WORD wCCSID) {
    CBytesDDM::SetData(data);
    // The bytes are taken to be in wCCSID already and are only labelled, not translated.
    m_wCCSID = kvddm::NativeIfZero(wCCSID);
}
