// The database and package name parameters: fixed and extended layouts, padding, comparison.
#include "kvddm/PackageParameters.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/MemberDDM.h"
#include "kvddm/TraceField.h"
#include "platform/kvccsmgr/ccsid.h"

#include <string>

namespace {

// Reads and writes the database name and the package names, which share 18-byte name fields. The
// package name classes differ only in the code point and trailing fields they pass to a common
// base, whose Parse picks the layout from the object's length and whose EmitFields picks it from
// the translated names. Names stay as raw bytes under one CCSID and are decoded only for getters,
// comparison and trace. The section list owns its entries and writes them through the same
// EmitFields, held to the fixed layout.
constexpr DWORD kNameField = 18;

CStringW Quoted(const CStringW& text) { return CStringW(u"\"") + text + u"\""; }

CStringW HexValue(const CByteStream& bytes) {
    std::u16string hex;
    bytes.CopyToHex(0, hex, 0);
    return CStringW(u"x'") + CStringW(hex) + u"'";
}

using kvddm::TraceField;

} // namespace

// CRDBNAM

CRDBNAM::CRDBNAM() : CCharsDDM(0x2110) { SetData(u"", 0); }

// The length is tested after the base class has read the value, so a refused name is already
// stored when the error is raised.
void CRDBNAM::Parse(CByteStream& stream, WORD wCCSID) {
    CCharsDDM::Parse(stream, wCCSID);
    if (GetLength() > m_wLength) SyntaxError(0x09);
    if (GetLength() < m_wLength) SyntaxError(0x0A);
}

void CRDBNAM::SetData(const CByteStream& data, WORD wCCSID) {
    CByteStream fixed;
    // Takes at most 18 bytes. The loop below then grows the stream by one byte a pass, so 5 bytes
    // of data need 13 passes.
    fixed.CopyFrom(0, data, 0, std::min<DWORD>(data.GetLength(), m_wLength));
    while (fixed.GetLength() < m_wLength) fixed.SetByte(fixed.GetLength(), 0x20);
    CCharsDDM::SetData(fixed, wCCSID);
}

void CRDBNAM::SetData(LPCWSTR lpszText, WORD wCCSID) {
    std::u16string text = lpszText != nullptr ? lpszText : u"";
    if (text.size() != m_wLength) {
        // Adding 18 blanks and cutting to 18 serves short and long text alike: 6 characters grow
        // to 24, 30 grow to 48, and both end at 18.
        text.append(m_wLength, u' ');
        text.resize(m_wLength);
    }
    CCharsDDM::SetData(text.c_str(), wCCSID);
}

// CPackageName

CPackageName::CPackageName(WORD wCodePoint, int nExtra, bool bHasToken, bool bHasSection)
    : CDDM(wCodePoint), m_wCCSID(GetNativeCCSID()), m_nExtra(nExtra), m_bHasToken(bHasToken),
      m_bHasSection(bHasSection) {}

CPackageName::CPackageName(const CPackageName& other)
    : CDDM(other.GetCodePoint()), m_wCCSID(other.m_wCCSID), m_Token(other.m_Token), m_wSection(other.m_wSection),
      m_nExtra(other.m_nExtra), m_bHasToken(other.m_bHasToken), m_bHasSection(other.m_bHasSection) {
    for (int i = 0; i < 3; ++i) m_Names[i] = other.m_Names[i];
}

// The code point and the form stay those of the target. A form with a token and section assigned
// from one without them gets an empty token and section 0.
CPackageName& CPackageName::operator=(const CPackageName& other) {
    if (this == &other) return *this;
    m_wCCSID = other.m_wCCSID;
    for (int i = 0; i < 3; ++i) m_Names[i] = other.m_Names[i];
    // A package name copied into a smaller form keeps only the fields that form has.
    if (m_bHasToken) m_Token = other.m_bHasToken ? other.m_Token : CByteStream();
    if (m_bHasSection) m_wSection = other.m_bHasSection ? other.m_wSection : 0;
    return *this;
}

CStringW CPackageName::GetLocation() const { return kvddm::DecodeText(m_Names[0], m_wCCSID); }
CStringW CPackageName::GetCollectionID() const { return kvddm::DecodeText(m_Names[1], m_wCCSID); }
CStringW CPackageName::GetPackageName() const { return kvddm::DecodeText(m_Names[2], m_wCCSID); }

void CPackageName::SetLocation(LPCWSTR lpszText) {
    // The label must match the bytes EncodeNative produces, since the getters decode by m_wCCSID.
    m_wCCSID = GetNativeCCSID();
    kvddm::EncodeNative(lpszText, m_Names[0]);
}
void CPackageName::SetCollectionID(LPCWSTR lpszText) {
    m_wCCSID = GetNativeCCSID();
    kvddm::EncodeNative(lpszText, m_Names[1]);
}
void CPackageName::SetPackageName(LPCWSTR lpszText) {
    m_wCCSID = GetNativeCCSID();
    kvddm::EncodeNative(lpszText, m_Names[2]);
}

// Changes how the stored bytes are read from here on, by the getters and as the source of the
// translation in EmitFields.
void CPackageName::SetCCSID(WORD wCCSID) { m_wCCSID = wCCSID; }

void CPackageName::Parse(CByteStream& stream, WORD wCCSID) {
    CDDM::Parse(stream, wCCSID);
    const DWORD start = stream.GetCurrentOffset();
    const WORD ll = stream.GetWord(start);
    // The 4-byte header and three 18-byte names make 58; the token and section number come on top.
    const DWORD fixed = 58 + static_cast<DWORD>(m_nExtra);
    // The smallest extended object adds three 2-byte length prefixes and has one name of 19 bytes,
    // so 7 bytes more than the fixed one. The largest has three names of 255 bytes: 4 + 3 * 257 =
    // 775.
    const DWORD extMin = fixed + 7, extMax = 775 + static_cast<DWORD>(m_nExtra);
    if (ll > extMax) SyntaxError(0x09);
    // The object's length alone tells the layouts apart. For PKGNAMCSN, 68 is fixed, 69 to 74 are
    // refused and 75 to 785 are extended.
    const bool extended = ll != fixed;
    if (extended && ll < extMin) SyntaxError(0x0A);
    // Once the whole object is known to be in the stream, the checks below need only compare with
    // its end.
    if (!stream.AreBytesAvailable(start, ll)) SyntaxError(0x08);
    const DWORD end = start + ll;
    DWORD at = start + 4;
    m_wCCSID = wCCSID;
    for (CByteStream& name : m_Names) {
        DWORD n = kNameField;
        if (extended) {
            if (at + 2 > end) SyntaxError(0x0A);
            n = stream.GetWord(at);
            at += 2;
        }
        // A name, the token and the section number must all lie inside the object.
        if (at + n > end) SyntaxError(0x0A);
        name.Empty();
        name.CopyFrom(0, stream, at, n);
        // CopyFrom takes a length of 0 as everything up to the end of the stream, so a name of
        // length 0 must be emptied again.
        if (n == 0) name.Empty();
        at += n;
    }
    // m_nExtra counts the token and the section number together, so this one test covers both
    // reads below.
    if (at + static_cast<DWORD>(m_nExtra) > end) SyntaxError(0x0A);
    if (m_bHasToken) {
        m_Token.Empty();
        m_Token.CopyFrom(0, stream, at, 8);
        at += 8;
    }
    if (m_bHasSection) {
        m_wSection = stream.GetWord(at);
        at += 2;
    }
    stream.SetCurrentOffset(end);
}

// The layout is chosen after translation, because the length in the target CCSID is what counts.
// One name over 18 bytes gives all three a length prefix: lengths 5, 20 and 8 go out as 18, 20 and
// 18. With bFixedOnly every name is cut to 18 first, so no prefix is written.
void CPackageName::EmitFields(CByteStream& out, WORD wCCSID, bool bFixedOnly) const {
    const WORD target = kvddm::NativeIfZero(wCCSID);
    CByteStream blanks, pad;
    kvddm::EncodeNative(u"                  ", blanks);
    // Padding is translated too, so short names are filled with the target CCSID's blank and not
    // the native one.
    kvddm::TranslateBytes(blanks, GetNativeCCSID(), pad, target);
    CByteStream names[3];
    bool longName = false;
    for (int i = 0; i < 3; ++i) {
        kvddm::TranslateBytes(m_Names[i], m_wCCSID, names[i], target);
        if (names[i].GetLength() < kNameField) {
            names[i].Append(pad);
            names[i].GetBufferSetLength(kNameField);
        }
        if (bFixedOnly && names[i].GetLength() > kNameField) names[i].GetBufferSetLength(kNameField);
        if (names[i].GetLength() > kNameField) longName = true;
    }
    for (const CByteStream& name : names) {
        if (longName) out.SetWord(out.GetLength(), static_cast<WORD>(name.GetLength()));
        out.Append(name);
    }
    if (m_bHasToken) {
        CByteStream token;
        // A length of 0 copies the whole token; the fixed form takes at most 8 bytes of it.
        token.CopyFrom(0, m_Token, 0, bFixedOnly ? std::min<DWORD>(8, m_Token.GetLength()) : 0);
        out.Append(token);
    }
    if (m_bHasSection) out.SetWord(out.GetLength(), m_wSection);
}

void CPackageName::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    EmitFields(payload, wCCSID, false);
    Emitting(target, &payload);
}

void CPackageName::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    TraceField(pTrace, u"Location", Quoted(GetLocation()));
    TraceField(pTrace, u"Collection ID", Quoted(GetCollectionID()));
    TraceField(pTrace, u"Package name", Quoted(GetPackageName()));
    if (m_bHasToken) TraceField(pTrace, u"ConsistencyToken", HexValue(m_Token));
    if (m_bHasSection) {
        CStringW number;
        number.Format(u"x'%04X'", static_cast<unsigned>(m_wSection));
        TraceField(pTrace, u"SectionNumber", number);
    }
    pTrace->EndSet();
}

// Compares decoded text, not bytes, so the same name held in two CCSIDs is equal.
bool CPackageName::NamesEqual(const CPackageName& other) const {
    return GetLocation() == other.GetLocation() && GetCollectionID() == other.GetCollectionID() &&
           GetPackageName() == other.GetPackageName();
}

// The three package names

CPKGNAM::CPKGNAM() : CPackageName(0x210A, 0, false, false) {}
CPKGNAMCT::CPKGNAMCT() : CPackageName(0x2112, 8, true, false) {}
// The 10 extra bytes are the 8-byte token and the 2-byte section number; Parse relies on this sum
// matching the two flags.
CPKGNAMCSN::CPKGNAMCSN() : CPackageName(0x2113, 10, true, true) {}

void CPKGNAMCT::SetConsistencyToken(LPCWSTR lpszHex) {
    // A null text leaves the token empty.
    m_Token.Empty();
    if (lpszHex != nullptr) m_Token.CopyFromHex(0, std::u16string_view(lpszHex));
}

void CPKGNAMCSN::SetConsistencyToken(LPCWSTR lpszHex) {
    m_Token.Empty();
    if (lpszHex != nullptr) m_Token.CopyFromHex(0, std::u16string_view(lpszHex));
}

bool CPKGNAMCT::operator==(const CPKGNAMCT& other) const {
    return this == &other || (NamesEqual(other) && m_Token == other.m_Token);
}

bool CPKGNAMCSN::operator==(const CPKGNAMCSN& other) const {
    return this == &other || (NamesEqual(other) && m_Token == other.m_Token && m_wSection == other.m_wSection);
}

bool CPKGNAMCSN::operator==(const CPKGNAMCT& other) const {
    return NamesEqual(other) && m_Token == other.m_Token;
}

void CPKGNAMCSN::Clear() {
    // Going through the setters also returns the CCSID to native.
    SetLocation(u"");
    SetCollectionID(u"");
    SetPackageName(u"");
    m_Token.Empty();
    m_wSection = 0;
}

// CPKGSNLST

CPKGSNLST::CPKGSNLST() : CDDM(0x2139) {}

// The list keeps ownership. Entries are held by pointer, so a later Add does not move them, but
// Initialize and Parse delete them.
CPKGNAMCSN* CPKGSNLST::GetPKGNAMCSN(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) return nullptr;
    return m_Entries[static_cast<size_t>(nIndex)].get();
}

void CPKGSNLST::Add(const CPKGNAMCSN& entry) { m_Entries.push_back(std::make_unique<CPKGNAMCSN>(entry)); }

void CPKGSNLST::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        auto* entry = dynamic_cast<CPKGNAMCSN*>(object.get());
        // The object is released into the call, so it must not be touched here afterwards.
        if (entry == nullptr) UnsupportedParameter(object.release());
        object.release();
        m_Entries.emplace_back(entry);
    });
}

void CPKGSNLST::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload, fields, one;
    for (const auto& e : m_Entries) {
        fields.Empty();
        e->EmitFields(fields, wCCSID, true);
        one.Empty();
        // The header is written here because the entry's own Emit could choose the extended
        // layout. With an 8-byte token the length is 4 + 54 + 8 + 2 = 68.
        one.SetWord(0, static_cast<WORD>(fields.GetLength() + 4));
        one.SetWord(2, 0x2113);
        one.Append(fields);
        payload.Append(one);
    }
    Emitting(target, &payload);
}

void CPKGSNLST::SetCCSID(WORD wCCSID) {
    for (auto& e : m_Entries) e->SetCCSID(wCCSID);
}

void CPKGSNLST::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    for (const auto& e : m_Entries) e->Trace(pTrace);
    pTrace->EndSet();
}
