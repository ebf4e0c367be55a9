// Type definition names, CCSID sets, security mechanisms and bind options.
#include "kvddm/ConnectionParameters.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/MemberDDM.h"
#include "platform/kvbytstr/CByteStream.h"
#include "platform/kvccsmgr/ccsid.h"

#include <algorithm>
#include <memory>

namespace {

// Entry i names the Environments value i + 1, which is why GetName subtracts 1 and Verify adds 1.
// The order has to follow the enum: u"QTDSQLX86" at index 2 stands for ENV_X86 = 3.
constexpr LPCWSTR kEnvironmentNames[] = {u"QTDSQL370", u"QTDSQL400", u"QTDSQLX86",
                                         u"QTDSQLASC", u"QTDSQLVAX", u"QTDSQLJVM"};
// The position here is the slot index in CCcsidSet::m_p: 0 single, 1 double, 2 mixed. Set creates
// slot i with entry i and Parse finds the slot from the code point, so a reordering would make the
// getters return the wrong CCSID.
constexpr WORD kCcsidCodePoints[3] = {0x119C, 0x119D, 0x119E};
// Slot indexes in the order Trace shows them; the order on the wire is not affected. CCcsidSet
// keeps a reference to the array, not a copy, so it must outlive the objects.
constexpr int kTYPDEFOVRTrace[3] = {2, 0, 1};
constexpr int kPKGDFTCCTrace[3] = {0, 1, 2};

} // namespace

// CTYPDEFNAM

CTYPDEFNAM::CTYPDEFNAM() : CCharsDDM(0x002F) {}

LPCWSTR CTYPDEFNAM::GetName(Environments eValue) {
    if (eValue < ENV_370 || eValue > ENV_JVM) return nullptr;
    return kEnvironmentNames[eValue - 1];
}

// The value does not follow the text by itself: until this runs, m_eValue keeps what it had
// before. The whole text must match a name, and a text that matches none leaves m_eValue
// unchanged.
void CTYPDEFNAM::Verify() {
    CStringW text;
    GetData(text);
    for (int i = 0; i < 6; ++i) {
        if (text == kEnvironmentNames[i]) {
            m_eValue = static_cast<Environments>(i + 1);
            return;
        }
    }
    UnsupportedValue(0x002F);
}

// A value set through SetValue wins over the held text. The name is written through a temporary
// object, so the held text stays as it was and GetData still returns it afterwards.
void CTYPDEFNAM::Emit(CByteStream& target, WORD wCCSID) const {
    if (LPCWSTR name = GetName(m_eValue)) {
        CCharsDDM named(GetCodePoint());
        named.SetData(name, 0);
        named.Emit(target, wCCSID);
        return;
    }
    CCharsDDM::Emit(target, wCCSID);
}

void CTYPDEFNAM::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    CStringW text;
    if (LPCWSTR name = GetName(m_eValue)) {
        text = name;
    } else if (m_eValue == ENV_NONE) {
        // Reading the text can throw; the exception is deleted here so that tracing goes on, and
        // the empty text is then shown as Unspecified.
        try {
            GetData(text);
        } catch (CException* e) {
            e->Delete();
        }
        if (text.IsEmpty()) text = u"Unspecified";
    }
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    pTrace->AddValue(CStringW(u"\"") + text + u"\"");
    pTrace->EndSet();
}

// CCcsidSet

CCcsidSet::CCcsidSet(WORD wCodePoint, const int (&traceOrder)[3]) : CDDM(wCodePoint), m_traceOrder(traceOrder) {}
CCcsidSet::~CCcsidSet() { Initialize(); }

void CCcsidSet::Initialize() {
    for (CWordDDM*& p : m_p) {
        delete p;
        p = nullptr;
    }
}

// 0 stands for an absent CCSID as well as a stored 0; HasSingle, HasDouble and HasMixed tell the
// two apart.
WORD CCcsidSet::Get(int i) const { return m_p[i] != nullptr ? m_p[i]->GetValue() : 0; }

void CCcsidSet::Set(int i, WORD w) {
    if (m_p[i] == nullptr) m_p[i] = new CWordDDM(kCcsidCodePoints[i]);
    m_p[i]->SetValue(w);
}

void CCcsidSet::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        const auto it = std::find(std::begin(kCcsidCodePoints), std::end(kCcsidCodePoints), object->GetCodePoint());
        auto* word = dynamic_cast<CWordDDM*>(object.get());
        // The lines below rely on this call not returning. For an unknown code point the computed
        // index would be 3, one past the end of m_p.
        if (it == std::end(kCcsidCodePoints) || word == nullptr) UnsupportedParameter(object.release());
        CWordDDM*& slot = m_p[it - std::begin(kCcsidCodePoints)];
        if (slot != nullptr) DuplicateParameter(object.release());
        // The slot takes over ownership here. Without the release, the unique_ptr would delete the
        // object that the slot still points to.
        object.release();
        slot = word;
    });
}

void CCcsidSet::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    // Written as single, double, mixed, whatever order they were parsed or set in; a slot may be
    // null.
    EmitMembers(payload, wCCSID, {m_p[0], m_p[1], m_p[2]});
    Emitting(target, &payload);
}

void CCcsidSet::Trace(CTraceDDM* pTrace) const {
    TraceMembers(pTrace, {m_p[m_traceOrder[0]], m_p[m_traceOrder[1]], m_p[m_traceOrder[2]]});
}

CTYPDEFOVR::CTYPDEFOVR() : CCcsidSet(0x0035, kTYPDEFOVRTrace) {}
CPKGDFTCC::CPKGDFTCC() : CCcsidSet(0x119A, kPKGDFTCCTrace) {}

// CSECMEC

CSECMEC::CSECMEC() : CDDM(0x11A2) {}

bool CSECMEC::IsLegal(unsigned nValue) { return nValue >= 1 && nValue <= 13 && nValue != 8; }

LPCWSTR CSECMEC::GetName(unsigned nValue) {
    // The u"Unknown" at index 7 fills the place of the illegal value 8, so later names stay at
    // value - 1: 9 reads index 8, EUSRIDPWD.
    static constexpr LPCWSTR kNames[] = {u"DCESEC",    u"NETSPSEC",  u"USRIDPWD",    u"USRIDONL",
                                         u"USRIDNWPWD", u"USRSBSPWD", u"USRENCPWD",   u"Unknown",
                                         u"EUSRIDPWD", u"EUSRIDNWPWD", u"KERSEC",     u"EUSRIDDTA",
                                         u"EUSRPWDDTA"};
    return IsLegal(nValue) ? kNames[nValue - 1] : u"Unknown";
}

// Takes the front of the list while GetValues starts from the back. For a list of 3, 9 this
// returns 3, and GetValues with room for one value copies 9.
CSECMEC::EValue CSECMEC::GetSECMECValue() const {
    return m_Values.empty() ? static_cast<EValue>(0) : static_cast<EValue>(m_Values.front());
}

BOOL CSECMEC::HasValue(EValue eValue) const {
    return std::find(m_Values.rbegin(), m_Values.rend(), static_cast<WORD>(eValue)) != m_Values.rend();
}

int CSECMEC::GetValues(WORD* pValues, int nCount) const {
    int n = 0;
    for (auto it = m_Values.rbegin(); it != m_Values.rend() && n < nCount && pValues != nullptr; ++it)
        pValues[n++] = *it;
    return n;
}

void CSECMEC::AddValue(EValue eValue) {
    // Only this path drops duplicates. Parse appends what it reads, so a parsed list can hold a
    // value twice and GetNumValues counts both.
    if (!HasValue(eValue)) m_Values.push_back(static_cast<WORD>(eValue));
}

void CSECMEC::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    CDDM::Parse(stream, wCCSID);
    const Header h = ReadHeader(stream, {2, 4, 8}, 0x0B);
    if (h.dwDataLength % 2 != 0) SyntaxError(0x0B);
    // The cursor moves to the end of the object before the values are tested, so a refused value
    // leaves the stream past this object.
    stream.SetCurrentOffset(h.End());
    for (DWORD at = h.dwDataOffset; at < h.End(); at += 2) {
        const WORD v = stream.GetWord(at);
        // Stored before the test, so a refused value remains in the list and Trace shows it as
        // Unknown.
        m_Values.push_back(v);
        if (!IsLegal(v)) UnsupportedValue(0x11A2);
    }
}

void CSECMEC::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    for (WORD v : m_Values) payload.SetWord(payload.GetLength(), v);
    Emitting(target, &payload);
}

void CSECMEC::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    for (WORD v : m_Values) pTrace->AddValue(GetName(v));
    pTrace->EndSet();
}

// CBNDOPTVL

CBNDOPTVL::CBNDOPTVL() : CCharsDDM(0x2145) {}

CStringW CBNDOPTVL::GetValue(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetNumValues()) return CStringW();
    return kvddm::DecodeText(m_Values[static_cast<size_t>(nIndex)], m_wCCSID);
}

void CBNDOPTVL::SetValue(int nIndex, LPCWSTR lpszText) {
    if (nIndex < 0 || nIndex >= GetNumValues()) return;
    // Records the native CCSID when none is set, because GetValue needs one to decode the natively
    // encoded bytes.
    if (m_wCCSID == 0) m_wCCSID = GetNativeCCSID();
    kvddm::EncodeNative(lpszText, m_Values[static_cast<size_t>(nIndex)]);
}

void CBNDOPTVL::AddValue(LPCWSTR lpszText) {
    if (m_wCCSID == 0) m_wCCSID = GetNativeCCSID();
    CByteStream value;
    kvddm::EncodeNative(lpszText, value);
    m_Values.push_back(std::move(value));
}

// The base class reads the raw bytes, which are then split before any decoding. Each 0xFF ends a
// value, so the bytes C1 FF FF C2 give three values, the middle one empty.
void CBNDOPTVL::Parse(CByteStream& stream, WORD wCCSID) {
    CCharsDDM::Parse(stream, wCCSID);
    Initialize();
    const CByteStream* data = CBytesDDM::GetData();
    CByteStream value;
    const DWORD n = data != nullptr ? data->GetLength() : 0;
    for (DWORD i = 0; i < n; ++i) {
        const BYTE b = data->GetByte(i);
        if (b == 0xFF) {
            m_Values.push_back(value);
            value.Empty();
        } else {
            value.SetByte(value.GetLength(), b);
        }
    }
    // The last value has no separator after it and is added here. Empty data therefore gives one
    // empty value, not an empty list.
    m_Values.push_back(value);
}

// Built from m_Values alone, not from the bytes the base class holds. An empty list and a list
// with one empty value both write an empty payload.
void CBNDOPTVL::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    for (size_t i = 0; i < m_Values.size(); ++i) {
        if (i != 0) payload.SetByte(payload.GetLength(), 0xFF);
        payload.Append(m_Values[i]);
    }
    Emitting(target, &payload);
}

void CBNDOPTVL::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    for (int i = 0; i < GetNumValues(); ++i) {
        CStringW text;
        // Each value has its own try block, so one that cannot be decoded is traced as empty
        // quotes and the rest still follow.
        try {
            text = GetValue(i);
        } catch (CException* e) {
            e->Delete();
        }
        pTrace->AddValue(CStringW(u"\"") + text + u"\"");
    }
    pTrace->EndSet();
}

// CBNDOPT

CBNDOPT::CBNDOPT() : CDDM(0x2405) {}
CBNDOPT::~CBNDOPT() { Initialize(); }

void CBNDOPT::Initialize() {
    delete m_pBNDOPTNM;
    m_pBNDOPTNM = nullptr;
    delete m_pBNDOPTVL;
    m_pBNDOPTVL = nullptr;
}

void CBNDOPT::GetBNDOPTNM(CStringW& strText) const {
    if (m_pBNDOPTNM == nullptr)
        strText.Empty();
    else
        m_pBNDOPTNM->GetData(strText);
}

void CBNDOPT::SetBNDOPTNM(LPCWSTR lpszText) {
    if (m_pBNDOPTNM == nullptr) m_pBNDOPTNM = new CCharsDDM(0x2144);
    m_pBNDOPTNM->SetData(lpszText, 0);
}

void CBNDOPT::SetBNDOPTVL(CBNDOPTVL* pList) {
    // Passing the list already held must do nothing; otherwise it would be deleted and the freed
    // pointer stored again. A null pList removes the held list.
    if (pList == m_pBNDOPTVL) return;
    delete m_pBNDOPTVL;
    m_pBNDOPTVL = pList;
}

void CBNDOPT::AddBNDOPTVL(LPCWSTR lpszText) {
    if (m_pBNDOPTVL == nullptr) m_pBNDOPTVL = new CBNDOPTVL;
    m_pBNDOPTVL->AddValue(lpszText);
}

void CBNDOPT::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        const WORD cp = object->GetCodePoint();
        // Both the code point and the type are tested, which is what makes the static_cast below
        // valid.
        if (cp == 0x2144 && dynamic_cast<CCharsDDM*>(object.get()) != nullptr) {
            if (m_pBNDOPTNM != nullptr) DuplicateParameter(object.release());
            m_pBNDOPTNM = static_cast<CCharsDDM*>(object.release());
        } else if (cp == 0x2145 && dynamic_cast<CBNDOPTVL*>(object.get()) != nullptr) {
            if (m_pBNDOPTVL != nullptr) DuplicateParameter(object.release());
            m_pBNDOPTVL = static_cast<CBNDOPTVL*>(object.release());
        } else {
            UnsupportedParameter(object.release());
        }
    });
    // Tested after the loop because the two members may arrive in either order. When both are
    // absent, the name is the one reported.
    if (m_pBNDOPTNM == nullptr) MissingParameter(0x2144);
    if (m_pBNDOPTVL == nullptr) MissingParameter(0x2145);
}

void CBNDOPT::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    EmitMembers(payload, wCCSID, {m_pBNDOPTNM, m_pBNDOPTVL});
    Emitting(target, &payload);
}

// Reaches only the members that exist now; a name or list created later does not receive this
// CCSID.
void CBNDOPT::SetCCSID(WORD wCCSID) {
    if (m_pBNDOPTNM != nullptr) m_pBNDOPTNM->SetCCSID(wCCSID);
    if (m_pBNDOPTVL != nullptr) m_pBNDOPTVL->SetCCSID(wCCSID);
}

void CBNDOPT::Trace(CTraceDDM* pTrace) const { TraceMembers(pTrace, {m_pBNDOPTNM, m_pBNDOPTVL}); }
