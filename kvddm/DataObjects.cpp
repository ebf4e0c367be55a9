// SQLDTA, SQLDTARD and EXTDTA: framing and handing over FD:OCA bytes and large object values.
#include "kvddm/DataObjects.h"

#include "kvddm/CTraceDDM.h"

#include <string_view>

namespace {

// The indicator bytes the EXTDTA trace shows; they live as long as the library, so they outlive
// every trace record that points at them.
const BYTE kNotNullIndicator = 0x00;
const BYTE kNullIndicator = 0xFF;

// Slot positions have to match the Slot enum: kFDODSC is 0 and finds 0x0010, kFDODTA is 1 and
// finds 0x147A. The required list holds such positions, not code points, so {0} makes FDODSC
// mandatory.
const CMemberDDM::SlotInfo kFDOCADataSlots[] = {CMemberDDM::Of<CBytesDDM>(0x0010), CMemberDDM::Of<CBytesDDM>(0x147A)};
const BYTE kFDOCADataRequired[] = {0};
const CMemberDDM::Layout kFDOCAData{.slots = kFDOCADataSlots, .required = kFDOCADataRequired};

} // namespace

// CFDOCAData

CFDOCAData::CFDOCAData(WORD wCodePoint) : CMemberDDM(wCodePoint, kFDOCAData) {}

CSQLDTA::CSQLDTA() : CFDOCAData(0x2412) {}
const CByteStream* CSQLDTA::GetFDODSC() const {
    const CBytesDDM* p = At<CBytesDDM>(kFDODSC);
    return p != nullptr ? p->GetData() : nullptr;
}
const CByteStream* CSQLDTA::GetFDODTA() const {
    const CBytesDDM* p = At<CBytesDDM>(kFDODTA);
    return p != nullptr ? p->GetData() : nullptr;
}

CSQLDTARD::CSQLDTARD() : CFDOCAData(0x2413) {}

// CEXTDTA

CEXTDTA::CEXTDTA() : CDDM(0x146C) {}
CEXTDTA::CEXTDTA(WORD wCodePoint) : CDDM(wCodePoint) {}
CEXTDTA::~CEXTDTA() { delete m_pData; }

void CEXTDTA::Parse(CByteStream& stream, WORD wCCSID) {
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 6, 8}, 0x0B);
    if (m_pData == nullptr) m_pData = new CByteStream;
    m_pData->Empty();
    // The stream object is kept even for zero-length data, so in that case GetData is non-null
    // after a parse and GetLength is 0.
    if (h.dwDataLength != 0) m_pData->CopyFrom(0, stream, h.dwDataOffset, h.dwDataLength);
    stream.SetCurrentOffset(h.End());
}

void CEXTDTA::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    // The indicator takes byte 0 and the data is appended behind it: 3 data bytes make a 4-byte
    // payload. GetLength does not count the added byte.
    if (m_bSendIndicator) payload.SetByte(0, 0x00);
    if (m_pData != nullptr) payload.Append(*m_pData);
    Emitting(target, &payload);
}

void CEXTDTA::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    if (m_pData != nullptr) {
        if (m_pData->GetLength() != 0) {
            if (m_bSendIndicator) pTrace->AddData(&kNotNullIndicator, 1);
            pTrace->AddData(m_pData);
        } else {
            if (m_bSendIndicator) pTrace->AddData(&kNullIndicator, 1);
            pTrace->AddValue(u"NULL");
        }
    }
    pTrace->EndSet();
}

DWORD CEXTDTA::GetLength() const { return m_pData != nullptr ? m_pData->GetLength() : 0; }

// The caller owns the returned stream and must delete it. The object is left without one, so
// GetLength gives 0 until Parse, GiveData or SetData supplies another.
CByteStream* CEXTDTA::TakeData() {
    CByteStream* p = m_pData;
    m_pData = nullptr;
    return p;
}

// Takes ownership: the stream must come from new, since the destructor deletes it. Giving the
// stream already held changes nothing; without that test it would be deleted and then kept.
void CEXTDTA::GiveData(CByteStream* pData) {
    if (pData == m_pData) return;
    delete m_pData;
    m_pData = pData;
}

void CEXTDTA::SetData(const void* pBytes, DWORD dwCount) {
    if (m_pData == nullptr) m_pData = new CByteStream;
    m_pData->Empty();
    if (dwCount) m_pData->CopyFrom(0, pBytes, dwCount);
}

void CEXTDTA::SetData(LPCWSTR lpszText) {
    // Null text is treated as empty. The view's size excludes the terminator, so three characters
    // store 6 bytes.
    const std::u16string_view text(lpszText != nullptr ? lpszText : u"");
    SetData(text.data(), static_cast<DWORD>(text.size() * 2));
}
