// The enumerated DDM parameters: their legal-value lists, store-then-test setters and value texts.
#include "kvddm/EnumeratedDDM.h"

#include "kvddm/CTraceDDM.h"

#include <cstdio>

namespace {

bool In(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

// The base value text followed by the class's text for the value, as one value.
void TraceWithText(const CDDM& object, CTraceDDM* pTrace, const char* hexFormat, unsigned value, LPCWSTR text) {
    if (pTrace == nullptr) return;
    char buffer[16];
    // The longest format used here, x'%04X', gives 7 characters for a 16-bit value, so the buffer
    // holds it with its terminator. For value 1 and the text /Inline the traced value reads
    // x'0001'/Inline.
    std::snprintf(buffer, sizeof buffer, hexFormat, value);
    // The formatted text is plain ASCII, so each char widens to one UTF-16 unit without a
    // conversion.
    std::u16string out(buffer, buffer + std::char_traits<char>::length(buffer));
    out += text;
    pTrace->AddName(object.GetCodePointName());
    pTrace->BeginSet();
    pTrace->AddValue(out.c_str());
    pTrace->EndSet();
}

} // namespace

// LEGAL is an expression over v, pasted into IsLegal. Parse and SetValue both reach that one test
// through ValidateValue, so a list is changed in a single place. The calls name BASE because NAME
// declares its own GetValue and SetValue; an unqualified SetValue here would call itself.
#define KVDDM_ENUMERATED_IMPL(NAME, BASE, CP, LEGAL)                                                \
    NAME::NAME() : BASE(CP) {}                                                                      \
    void NAME::Parse(CByteStream& stream, WORD wCCSID) {                                            \
        BASE::Parse(stream, wCCSID);                                                                \
        ValidateValue();                                                                            \
    }                                                                                               \
    void NAME::ValidateValue() const {                                                              \
        if (!IsLegal(BASE::GetValue())) CDDM::UnsupportedValue(GetCodePoint());                     \
    }                                                                                               \
    void NAME::SetValue(EValue eValue) {                                                            \
        BASE::SetValue(eValue);                                                                     \
        ValidateValue();                                                                            \
    }                                                                                               \
    bool NAME::IsLegal(unsigned v) { return LEGAL; }

// The values are tested one by one because the list has gaps: 8 passes, 12 is refused. CSYNERRCD
// below instead takes a range and cuts 0x1C out of it.
KVDDM_ENUMERATED_IMPL(CSVRCOD, CWordDDM, 0x1149,
                      v == 0 || v == 4 || v == 8 || v == 16 || v == 32 || v == 64 || v == 128)
KVDDM_ENUMERATED_IMPL(CSYNERRCD, CByteDDM, 0x114A, In(v, 0x01, 0x1E) && v != 0x1C)
KVDDM_ENUMERATED_IMPL(CPRCCNVCD, CByteDDM, 0x113F,
                      In(v, 0x01, 0x06) || In(v, 0x10, 0x13) || In(v, 0x1B, 0x1D) || v == 0x22)
KVDDM_ENUMERATED_IMPL(CSECCHKCD, CByteDDM, 0x11A4, v <= 0x15 && v != 0x0C && v != 0x0D && v != 0x11)
KVDDM_ENUMERATED_IMPL(CDEPERRCD, CByteDDM, 0x119B, In(v, 1, 4))
KVDDM_ENUMERATED_IMPL(CDSCERRCD, CByteDDM, 0x2101,
                      v <= 0x07 || In(v, 0x11, 0x13) || In(v, 0x21, 0x22) || In(v, 0x32, 0x36) ||
                          In(v, 0x41, 0x42))
KVDDM_ENUMERATED_IMPL(CUOWDSP, CByteDDM, 0x2115, In(v, 1, 2))
KVDDM_ENUMERATED_IMPL(CCMMTYP, CByteDDM, 0x2143, In(v, 1, 2))
KVDDM_ENUMERATED_IMPL(COUTOVROPT, CByteDDM, 0x2147, In(v, 1, 2))
KVDDM_ENUMERATED_IMPL(CRTNEXTDTA, CByteDDM, 0x2148, In(v, 1, 2))
KVDDM_ENUMERATED_IMPL(CPKGATHRUL, CByteDDM, 0x213F, v <= 5)
KVDDM_ENUMERATED_IMPL(CPRPSTTKP, CByteDDM, 0x2167, In(v, 0xF0, 0xF3))
KVDDM_ENUMERATED_IMPL(CTYPSQLDA, CByteDDM, 0x2146, v <= 5)
KVDDM_ENUMERATED_IMPL(CQRYCLSIMP, CByteDDM, 0x215D, v <= 2)
KVDDM_ENUMERATED_IMPL(CQRYCLSRLS, CByteDDM, 0x215E, v <= 1)
KVDDM_ENUMERATED_IMPL(CSECENCALG, CWordDDM, 0x1909, v == 1)
KVDDM_ENUMERATED_IMPL(CSECEKEYSTR, CWordDDM, 0x190A, v == 1)
#undef KVDDM_ENUMERATED_IMPL

void CTYPSQLDA::Trace(CTraceDDM* pTrace) const {
    // The texts are indexed by the value itself, so their order must follow EValue. The bound
    // check before the lookup matters because a refused value stays stored and can still be
    // traced: 6 gives x'06'/Undefined.
    static const LPCWSTR kTexts[] = {u"/Output", u"/Input", u"/LightOutput",
                                     u"/LightInput", u"/ExtendedOutput", u"/ExtendedInput"};
    TraceWithText(*this, pTrace, "x'%02X'", m_bValue, m_bValue <= 5 ? kTexts[m_bValue] : u"/Undefined");
}

void CQRYCLSIMP::Trace(CTraceDDM* pTrace) const {
    static const LPCWSTR kTexts[] = {u"/Default", u"/Implicit", u"/Explicit"};
    TraceWithText(*this, pTrace, "x'%02X'", m_bValue, m_bValue <= 2 ? kTexts[m_bValue] : u"/Undefined");
}

void CQRYCLSRLS::Trace(CTraceDDM* pTrace) const {
    static const LPCWSTR kTexts[] = {u"/Default", u"/Release"};
    TraceWithText(*this, pTrace, "x'%02X'", m_bValue, m_bValue <= 1 ? kTexts[m_bValue] : u"/Undefined");
}

// A new legal value needs a text here as well as a place in the legal-value test, or it would be
// traced as /Undefined.
void CSECENCALG::Trace(CTraceDDM* pTrace) const {
    TraceWithText(*this, pTrace, "x'%04X'", m_wValue, m_wValue == 1 ? u"/DES" : u"/Undefined");
}

void CSECEKEYSTR::Trace(CTraceDDM* pTrace) const {
    TraceWithText(*this, pTrace, "x'%04X'", m_wValue, m_wValue == 1 ? u"/DES" : u"/Undefined");
}

// CDTAMEC: only the two low bits carry the mechanism.

CDTAMEC::CDTAMEC() : CWordDDM(0x2100) {}

// Only bit 0x02 is tested, so higher bits do not matter: 0x0005 is legal and GetValue returns 1
// for it, while 0x0002 and 0x0003 are refused.
bool CDTAMEC::IsLegal(unsigned v) { return (v & 0x02) == 0; }

void CDTAMEC::Parse(CByteStream& stream, WORD wCCSID) {
    // Nothing is masked here, unlike in SetValue; GetValue and Trace reduce the held word to its
    // two low bits when they read it.
    CWordDDM::Parse(stream, wCCSID);
    ValidateValue();
}

void CDTAMEC::ValidateValue() const {
    if (!IsLegal(m_wValue)) UnsupportedValue(GetCodePoint());
}

void CDTAMEC::SetValue(EValue eValue) {
    // Bits above the low two are dropped before storing, so 5 is stored as 1. Bit 0x02 survives
    // the mask and is then refused by the check.
    m_wValue = static_cast<WORD>(eValue & 3);
    ValidateValue();
}

void CDTAMEC::Trace(CTraceDDM* pTrace) const {
    // The number shows the full word while the text follows the two low bits: 0x0005 reads
    // x'0005'/Inline.
    const unsigned v = m_wValue & 3u;
    TraceWithText(*this, pTrace, "x'%04X'", m_wValue, v == 0 ? u"/Externalized" : v == 1 ? u"/Inline" : u"/Undefined");
}

// CRSLSETFLG

CRSLSETFLG::CRSLSETFLG() : CByteDDM(0x2142) {}

void CRSLSETFLG::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    const struct {
        LPCWSTR name;
        BYTE bit;
    } flags[] = {{u"Names", 0x80}, {u"Labels", 0x40}, {u"Comments", 0x20}, {u"DescriptorOnly", 0x10}};
    // Each flag is a named set of its own inside the object's set, so the BeginSet and EndSet
    // calls must stay paired. A value of 0xA0 gives True for Names and Comments and False for the
    // other two. The low four bits are not shown.
    for (const auto& f : flags) {
        pTrace->AddName(f.name);
        pTrace->BeginSet();
        pTrace->AddValue((m_bValue & f.bit) ? u"True" : u"False");
        pTrace->EndSet();
    }
    pTrace->EndSet();
}

CMGRLVLOVR::CMGRLVLOVR() : CWordDDM(0x1C03) {}
