// CMemberDDM: parse, emit, trace and the accessor families over a slot layout.
#include "kvddm/MemberDDM.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/PackageParameters.h"
#include "kvddm/ServerAttributes.h"
#include "platform/kvbytstr/CByteStream.h"
#include "platform/kvccsmgr/ccsid.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr WORD kSECTKN = 0x11DC;
constexpr WORD kPKGNAMCSN = 0x2113;
constexpr WORD kPKGSN = 0x210C;
constexpr WORD kRDBNAM = 0x2110;
constexpr WORD kSRVDGN = 0x1153;
} // namespace

CMemberDDM::CMemberDDM(WORD wCodePoint, const Layout& layout)
    : CDDM(wCodePoint), m_layout(layout), m_slots(layout.slots.size(), nullptr) {}

CMemberDDM::~CMemberDDM() { Initialize(); }

// Deletes the members but keeps the slot count, so slot numbers stay valid and the object can be
// parsed again. Nulling each pointer keeps a second call, such as the destructor's after a failed
// Parse, from deleting twice.
void CMemberDDM::Initialize() {
    for (CDDM*& p : m_slots) {
        delete p;
        p = nullptr;
    }
}

const CDDM* CMemberDDM::GetSlot(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetSlotCount()) return nullptr;
    return m_slots[static_cast<size_t>(nIndex)];
}

// Returns the first match, filled or not. Where a code point has several slots the later ones are
// not found this way, so Place does its own search for a free one.
int CMemberDDM::FindSlot(WORD wCodePoint) const {
    for (size_t i = 0; i < m_layout.slots.size(); ++i)
        if (m_layout.slots[i].wCodePoint == wCodePoint) return static_cast<int>(i);
    return -1;
}

// The slot takes ownership and deletes what it held before; null just empties it. nSlot must be a
// valid position, and giving the object already held leaves it alive.
void CMemberDDM::Give(int nSlot, CDDM* pObject) {
    CDDM*& p = m_slots[static_cast<size_t>(nSlot)];
    if (p != pObject) delete p;
    p = pObject;
}

CDDM* CMemberDDM::TakeSlot(int nSlot) {
    CDDM* p = m_slots[static_cast<size_t>(nSlot)];
    m_slots[static_cast<size_t>(nSlot)] = nullptr;
    return p;
}

void CMemberDDM::Parse(CByteStream& stream, WORD wCCSID) {
    // Old members must go first, or objects of a second parse would meet filled slots and count as
    // duplicates. Required members are checked only after the last object, because until then a
    // missing one could still arrive.
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::AtFault,
                   [this](std::unique_ptr<CDDM> object) { Place(std::move(object)); });
    CheckRequired();
}

void CMemberDDM::Place(std::unique_ptr<CDDM> object) {
    const WORD cp = object->GetCodePoint();
    int slot = -1;
    bool known = false;
    // Repeated code points (the three security tokens) fill their slots in turn.
    for (size_t i = 0; i < m_layout.slots.size(); ++i) {
        if (m_layout.slots[i].wCodePoint != cp) continue;
        known = true;
        if (m_slots[i] == nullptr) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (!known) {
        // Code points on the dropped list are accepted and thrown away: the unique_ptr deletes the
        // object on return.
        if (std::find(m_layout.dropped.begin(), m_layout.dropped.end(), cp) != m_layout.dropped.end()) return;
        UnsupportedParameter(object.release());
    }
    // This is a known code point with no free slot. With three slots for one code point, the first
    // three objects fill them in order and a fourth ends here.
    if (slot < 0) DuplicateParameter(object.release());
    // Under this flag PKGNAMCSN and PKGSN exclude each other. Whichever comes second is refused as
    // a duplicate, even though its own slot is free.
    if (m_layout.bSectionExclusive && (cp == kPKGNAMCSN || cp == kPKGSN)) {
        const int other = FindSlot(cp == kPKGNAMCSN ? kPKGSN : kPKGNAMCSN);
        if (other >= 0 && Has(other)) DuplicateParameter(object.release());
    }
    const SlotInfo& info = m_layout.slots[static_cast<size_t>(slot)];
    if (!info.pfnIs(object.get())) UnsupportedParameter(object.release());
    CDDM* placed = object.release();
    // The object is stored before its check runs, so if the check throws, the slot already owns it
    // and Initialize frees it later.
    m_slots[static_cast<size_t>(slot)] = placed;
    if (info.pfnCheck != nullptr) info.pfnCheck(placed);
}

void CMemberDDM::CheckRequired() {
    if (m_layout.bSectionRequired) {
        const int a = FindSlot(kPKGNAMCSN), b = FindSlot(kPKGSN);
        // Either one is enough; when both are absent, the missing parameter is reported as
        // PKGNAMCSN.
        if (!(a >= 0 && Has(a)) && !(b >= 0 && Has(b))) MissingParameter(kPKGNAMCSN);
    }
    // The list holds slot positions, and its order decides which absent member is reported first.
    for (BYTE i : m_layout.required)
        if (!Has(i)) MissingParameter(m_layout.slots[i].wCodePoint);
}

void CMemberDDM::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload, scratch;
    auto emitOne = [&](size_t i) {
        if (m_slots[i] == nullptr) return;
        // All members share scratch, so each Emit must replace its contents; one that appended
        // would put earlier members into payload again.
        m_slots[i]->Emit(scratch, wCCSID);
        payload.Append(scratch);
    };
    // A non-empty order is also a filter: a slot it does not list is not sent, even when filled.
    if (m_layout.emitOrder.empty())
        for (size_t i = 0; i < m_slots.size(); ++i) emitOne(i);
    else
        for (BYTE i : m_layout.emitOrder) emitOne(i);
    Emitting(target, &payload);
}

void CMemberDDM::SetCCSID(WORD wCCSID) {
    for (CDDM* p : m_slots)
        if (p != nullptr) p->SetCCSID(wCCSID);
}

void CMemberDDM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    auto traceOne = [&](size_t i) {
        const CDDM* p = m_slots[i];
        if (p == nullptr) return;
        if (m_layout.bSecretTokens && p->GetCodePoint() == kSECTKN) {
            // Security tokens carry encrypted or substitute passwords and tickets: name only.
            pTrace->AddName(p->GetCodePointName());
            pTrace->BeginSet();
            pTrace->EndSet();
            return;
        }
        p->Trace(pTrace);
    };
    if (m_layout.traceOrder.empty())
        for (size_t i = 0; i < m_slots.size(); ++i) traceOne(i);
    else
        for (BYTE i : m_layout.traceOrder) traceOne(i);
    pTrace->EndSet();
}

WORD CMemberDDM::GetSubcode() const {
    if (m_layout.nSubcodeSlot < 0) return 0;
    const CDDM* p = m_slots[static_cast<size_t>(m_layout.nSubcodeSlot)];
    if (p == nullptr) return 0;
    // The class is found by casting because the subcode member differs by layout. Enumerated codes
    // derive from CByteDDM or CWordDDM and match there: a CSYNERRCD of 0x0E gives 14. A result of
    // 0 can also mean an absent member or one of another class.
    if (auto b = dynamic_cast<const CByteDDM*>(p)) return b->GetValue();
    if (auto w = dynamic_cast<const CWordDDM*>(p)) return w->GetValue();
    if (auto m = dynamic_cast<const CMGRLVLLS*>(p)) return m->GetFirstMGR();
    return 0;
}

CDDM::ESVRCOD CMemberDDM::GetSVRCOD() const {
    if (m_layout.nSVRCODSlot < 0) return CDDM::GetSVRCOD();
    return GetEnumAt<CSVRCOD>(m_layout.nSVRCODSlot, m_layout.eDefaultSVRCOD);
}

void CMemberDDM::SetSVRCOD(ESVRCOD eSVRCOD) {
    // A layout without the slot, or one with bIgnoreSetSVRCOD, ignores the call without an error.
    // InitReply does not look at that flag, so a severity can still be set there.
    if (m_layout.nSVRCODSlot < 0 || m_layout.bIgnoreSetSVRCOD) return;
    SetEnumAt<CSVRCOD>(m_layout.nSVRCODSlot, eSVRCOD);
}

void CMemberDDM::InitReply(LPCWSTR lpszRDBNAM, ESVRCOD eSVRCOD) {
    const int r = FindSlot(kRDBNAM);
    // Null or empty text leaves RDBNAM as it is instead of creating an empty member.
    if (r >= 0 && lpszRDBNAM != nullptr && *lpszRDBNAM != 0) SetCharsAt(r, lpszRDBNAM);
    if (m_layout.nSVRCODSlot >= 0) SetEnumAt<CSVRCOD>(m_layout.nSVRCODSlot, eSVRCOD);
}

void CMemberDDM::GetSRVDGN(CByteStream* pOut) const {
    const int s = FindSlot(kSRVDGN);
    if (s >= 0)
        GetBytesAt(s, pOut);
    else if (pOut != nullptr)
        pOut->Empty();
}

// Accessor families

void CMemberDDM::GetCharsAt(int nSlot, CStringW& strText) const {
    const CCharsDDM* p = At<CCharsDDM>(nSlot);
    if (p == nullptr)
        strText.Empty();
    else
        p->GetData(strText);
}

void CMemberDDM::SetCharsAt(int nSlot, LPCWSTR lpszText) {
    CCharsDDM* p = Make<CCharsDDM>(nSlot);
    // RDBNAM pads or cuts its text to its fixed length.
    if (auto r = dynamic_cast<CRDBNAM*>(p))
        r->SetData(lpszText, 0);
    else
        p->SetData(lpszText, 0);
}

void CMemberDDM::GetBytesAt(int nSlot, CByteStream* pOut) const {
    const CBytesDDM* p = At<CBytesDDM>(nSlot);
    if (pOut == nullptr) return;
    if (p == nullptr)
        pOut->Empty();
    else
        p->GetData(pOut);
}

void CMemberDDM::SetBytesAt(int nSlot, const CByteStream& data) { Make<CBytesDDM>(nSlot)->SetData(data); }

CByteStream* CMemberDDM::TakeBytesAt(int nSlot) {
    CBytesDDM* p = At<CBytesDDM>(nSlot);
    return p != nullptr ? p->TakeData() : nullptr;
}

WORD CMemberDDM::GetWordAt(int nSlot, WORD wDefault) const {
    // A stored value equal to the default looks the same as an absent member; Has tells them
    // apart.
    const CWordDDM* p = At<CWordDDM>(nSlot);
    return p != nullptr ? p->GetValue() : wDefault;
}
void CMemberDDM::SetWordAt(int nSlot, WORD wValue) { Make<CWordDDM>(nSlot)->SetValue(wValue); }

DWORD CMemberDDM::GetDWordAt(int nSlot, DWORD dwDefault) const {
    const CDWordDDM* p = At<CDWordDDM>(nSlot);
    return p != nullptr ? p->GetValue() : dwDefault;
}
void CMemberDDM::SetDWordAt(int nSlot, DWORD dwValue) { Make<CDWordDDM>(nSlot)->SetValue(dwValue); }

ULONGLONG CMemberDDM::GetQWordAt(int nSlot) const {
    const CQWordDDM* p = At<CQWordDDM>(nSlot);
    return p != nullptr ? p->GetValue() : 0;
}
void CMemberDDM::SetQWordAt(int nSlot, ULONGLONG qwValue) { Make<CQWordDDM>(nSlot)->SetValue(qwValue); }

BYTE CMemberDDM::GetByteAt(int nSlot) const {
    const CByteDDM* p = At<CByteDDM>(nSlot);
    return p != nullptr ? p->GetValue() : 0;
}
void CMemberDDM::SetByteAt(int nSlot, BYTE bValue) { Make<CByteDDM>(nSlot)->SetValue(bValue); }

BOOL CMemberDDM::GetBoolAt(int nSlot, BOOL bDefault) const {
    const CBooleanDDM* p = At<CBooleanDDM>(nSlot);
    return p != nullptr ? p->GetValue() : bDefault;
}
void CMemberDDM::SetBoolAt(int nSlot, BOOL bValue) { Make<CBooleanDDM>(nSlot)->SetValue(bValue); }

namespace kvddm {

CStringW DecodeText(const CByteStream& bytes, WORD wCCSID) {
    CByteStream native;
    // A CCSID of 0 is replaced by 500, an EBCDIC code page, before the translation to the native
    // CCSID.
    TranslateBytes(bytes, wCCSID == 0 ? 500 : wCCSID, native, GetNativeCCSID());
    // Two bytes make one UTF-16 unit, and an odd last byte is dropped: 7 bytes give 3 units.
    std::u16string text(native.GetLength() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), native.GetData(), text.size() * 2);
    return CStringW(std::move(text));
}

void EncodeNative(LPCWSTR lpszText, CByteStream& out) {
    out.Empty();
    if (lpszText == nullptr) return;
    // No translation happens here: the UTF-16 units are copied as they lie in memory, without the
    // terminator. Three units give 6 bytes, and empty text leaves out empty.
    const size_t n = std::char_traits<char16_t>::length(lpszText);
    if (n != 0) out.Append(lpszText, static_cast<DWORD>(n * 2));
}

} // namespace kvddm
