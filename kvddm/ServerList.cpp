// Network addresses and the server list: wire forms, pairing of priorities with addresses, equality.
#include "kvddm/ServerList.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/MemberDDM.h"
#include "kvddm/TraceField.h"
#include "platform/kvbytstr/CByteStream.h"
#include "platform/kvccsmgr/ccsid.h"

#include <string>

namespace {

// The constructors label new objects with these code points and the Parse methods choose a member
// by them. kSRVLSRV serves both CSRVLSRV, which holds one priority, and CSRVLSRVEX, which holds a
// series of them.
constexpr WORD kSRVPRTY = 0x244F;
constexpr WORD kSRVLCNT = 0x244C;
constexpr WORD kSNAADDR = 0x11E9;
constexpr WORD kIPADDR = 0x11E8;
constexpr WORD kSRVLSRV = 0x244D;

using kvddm::TraceField;

} // namespace

// CIPADDR

CIPADDR::CIPADDR() : CDDM(kIPADDR) {}

// Copies the address and port only; the CDDM base is not assigned.
CIPADDR& CIPADDR::operator=(const CIPADDR& other) {
    m_dwAddress = other.m_dwAddress;
    m_wPort = other.m_wPort;
    return *this;
}

// The object is exactly 10 bytes: length (2), code point (2), address (4) and port (2). A wrong
// length is reported before a stream that ends too soon, each with its own SYNERRCD.
void CIPADDR::Parse(CByteStream& stream, WORD wCCSID) {
    CDDM::Parse(stream, wCCSID);
    const DWORD start = stream.GetCurrentOffset();
    const WORD ll = stream.GetWord(start);
    if (ll > 10) SyntaxError(0x09);
    if (ll < 10) SyntaxError(0x0A);
    if (!stream.AreBytesAvailable(start, 10)) SyntaxError(0x08);
    m_dwAddress = 0;
    for (int i = 3; i >= 0; --i) m_dwAddress = (m_dwAddress << 8) | stream.GetByte(start + 4 + static_cast<DWORD>(i));
    // The port is also kept with its first wire byte low: 01 BD (port 445) is stored as 0xBD01.
    m_wPort = static_cast<WORD>(stream.GetByte(start + 8) | (stream.GetByte(start + 9) << 8));
    stream.SetCurrentOffset(start + 10);
}

void CIPADDR::Emit(CByteStream& target, WORD) const {
    CByteStream payload;
    // Mirrors Parse by writing the lowest byte first, so an address and port that were parsed go
    // out with the same bytes.
    for (int i = 0; i < 4; ++i) payload.SetByte(static_cast<DWORD>(i), static_cast<BYTE>(m_dwAddress >> (8 * i)));
    payload.SetByte(4, static_cast<BYTE>(m_wPort));
    payload.SetByte(5, static_cast<BYTE>(m_wPort >> 8));
    Emitting(target, &payload);
}

void CIPADDR::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    CStringW address, port;
    address.Format(u"[%u.%u.%u.%u]", m_dwAddress & 0xFF, (m_dwAddress >> 8) & 0xFF, (m_dwAddress >> 16) & 0xFF,
                   (m_dwAddress >> 24) & 0xFF);
    // Swaps the two bytes back to get the number to show: 0xBD01 becomes 0x01BD, printed as 445.
    port.Format(u"%u", static_cast<unsigned>(((m_wPort & 0xFF) << 8) | (m_wPort >> 8)));
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    TraceField(pTrace, u"Address", address);
    TraceField(pTrace, u"Port", port);
    pTrace->EndSet();
}

// CSNAADDR

CSNAADDR::CSNAADDR() : CDDM(kSNAADDR), m_wCCSID(GetNativeCCSID()) {}

// The CCSID is copied together with the LU bytes because they can only be decoded with it.
CSNAADDR& CSNAADDR::operator=(const CSNAADDR& other) {
    if (this == &other) return *this;
    m_wCCSID = other.m_wCCSID;
    m_LU = other.m_LU;
    m_strLU = other.m_strLU;
    m_TP = other.m_TP;
    return *this;
}

// Brings the name to exactly 17 characters. "ABC" grows to 20 with the added blanks and is cut to
// 17, longer text loses its tail, and null gives 17 blanks.
void CSNAADDR::SetLU(LPCWSTR lpszText) {
    m_wCCSID = GetNativeCCSID();
    std::u16string text = lpszText != nullptr ? lpszText : u"";
    if (text.size() <= 16) text.append(17, u' ');
    text.resize(17);
    m_strLU = CStringW(text);
}

void CSNAADDR::GetLU(CStringW& strText) const { strText = kvddm::DecodeText(m_LU, m_wCCSID); }

// Keeps the TP between 1 and 64 bytes, the range Parse accepts: empty input becomes a single zero
// byte, and anything after byte 64 is dropped.
void CSNAADDR::SetTP(const CByteStream& tp) {
    m_TP.Empty();
    if (tp.IsEmpty())
        m_TP.SetByte(0, 0x00);
    else
        m_TP.CopyFrom(0, tp, 0, std::min<DWORD>(tp.GetLength(), 64));
}

void CSNAADDR::GetTP(CByteStream* pOut) const {
    if (pOut != nullptr) *pOut = m_TP;
}

// The TP must match byte for byte. LU names under the same CCSID are compared as stored; under
// different CCSIDs both are decoded first, so one name written in two code pages can still be
// equal.
bool CSNAADDR::operator==(const CSNAADDR& other) const {
    if (this == &other) return true;
    if (!(m_TP == other.m_TP)) return false;
    if (m_wCCSID == other.m_wCCSID) return m_strLU == other.m_strLU && m_LU == other.m_LU;
    CStringW a, b;
    GetLU(a);
    other.GetLU(b);
    return a == b;
}

void CSNAADDR::Parse(CByteStream& stream, WORD wCCSID) {
    CDDM::Parse(stream, wCCSID);
    const DWORD start = stream.GetCurrentOffset();
    const WORD ll = stream.GetWord(start);
    // The limits follow from the layout: 4 bytes of header, 17 of LU and 1 to 64 of TP give 22 to
    // 85.
    if (ll > 85) SyntaxError(0x09);
    if (ll < 22) SyntaxError(0x0A);
    if (!stream.AreBytesAvailable(start, ll)) SyntaxError(0x08);
    // Only the label is recorded here. The LU bytes stay as received until GetLU or Emit converts
    // them, so a character that cannot be converted does not fail the parse.
    m_wCCSID = wCCSID;
    m_LU.Empty();
    m_LU.CopyFrom(0, stream, start + 4, 17);
    m_TP.Empty();
    // The TP is whatever follows the LU: a length of 30 leaves 9 bytes.
    m_TP.CopyFrom(0, stream, start + 21, ll - 21u);
    stream.SetCurrentOffset(start + ll);
}

void CSNAADDR::Emit(CByteStream& target, WORD wCCSID) const {
    const WORD to = kvddm::NativeIfZero(wCCSID);
    CByteStream lu;
    // Text given to SetLU takes precedence and goes through the native encoding to the target
    // CCSID. Otherwise the stored bytes are converted from the CCSID they were labelled with.
    if (!m_strLU.IsEmpty()) {
        CByteStream native;
        kvddm::EncodeNative(m_strLU, native);
        kvddm::TranslateBytes(native, GetNativeCCSID(), lu, to);
    } else {
        kvddm::TranslateBytes(m_LU, m_wCCSID, lu, to);
    }
    // A conversion can produce more bytes than characters. The cut stops the LU from running into
    // the place where Parse expects the TP, 17 bytes into the data.
    if (lu.GetLength() > 17) lu.GetBufferSetLength(17);
    CByteStream payload(lu);
    // The TP is appended without conversion, just as Parse takes it over unchanged.
    payload.Append(m_TP);
    Emitting(target, &payload);
}

void CSNAADDR::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    CStringW lu;
    // A name that cannot be decoded must not stop the trace, so it is shown as empty quotes. The
    // exception is thrown by pointer and has to be released by whoever catches it.
    try {
        if (!m_strLU.IsEmpty())
            lu = m_strLU;
        else
            GetLU(lu);
    } catch (CException* e) {
        e->Delete();
    }
    std::u16string hex;
    m_TP.CopyToHex(0, hex, 0);
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    TraceField(pTrace, u"LU", CStringW(u"\"") + lu + u"\"");
    TraceField(pTrace, u"TP", CStringW(u"x'") + CStringW(hex) + u"'");
    pTrace->EndSet();
}

// CSRVLSRV

CSRVLSRV::CSRVLSRV() : CDDM(kSRVLSRV) {}

// Makes its own copy of each member through the setters, since both objects delete what they point
// to. The tests keep a member that is absent in the source absent here too.
CSRVLSRV::CSRVLSRV(const CSRVLSRV& other) : CDDM(kSRVLSRV) {
    if (other.m_pSRVPRTY != nullptr) SetSRVPRTY(other.GetSRVPRTY());
    if (other.m_pSNAADDR != nullptr) SetSNAADDR(*other.m_pSNAADDR);
    if (other.m_pIPADDR != nullptr) SetIPADDR(*other.m_pIPADDR);
}

CSRVLSRV::~CSRVLSRV() { Initialize(); }

// Setting the pointers to null matters because this runs from Parse as well as from the
// destructor; a second run then deletes nothing twice.
void CSRVLSRV::Initialize() {
    delete m_pSRVPRTY;
    delete m_pSNAADDR;
    delete m_pIPADDR;
    m_pSRVPRTY = nullptr;
    m_pSNAADDR = nullptr;
    m_pIPADDR = nullptr;
}

// The member is created on first use and later calls only change its value, so a null pointer
// keeps meaning "not set".
void CSRVLSRV::SetSRVPRTY(WORD wPriority) {
    if (m_pSRVPRTY == nullptr) m_pSRVPRTY = new CWordDDM(kSRVPRTY);
    m_pSRVPRTY->SetValue(wPriority);
}

void CSRVLSRV::SetSNAADDR(const CSNAADDR& address) {
    if (m_pSNAADDR == nullptr) m_pSNAADDR = new CSNAADDR;
    *m_pSNAADDR = address;
}

void CSRVLSRV::SetIPADDR(const CIPADDR& address) {
    if (m_pIPADDR == nullptr) m_pIPADDR = new CIPADDR;
    *m_pIPADDR = address;
}

bool CSRVLSRV::operator==(const CSRVLSRV& other) const {
    if (this == &other) return true;
    if (GetSRVPRTY() != other.GetSRVPRTY()) return false;
    // Presence is compared before content, so the dereferences below find either both pointers set
    // or both null.
    if ((m_pIPADDR == nullptr) != (other.m_pIPADDR == nullptr)) return false;
    if ((m_pSNAADDR == nullptr) != (other.m_pSNAADDR == nullptr)) return false;
    if (m_pIPADDR != nullptr && *m_pIPADDR != *other.m_pIPADDR) return false;
    if (m_pSNAADDR != nullptr && *m_pSNAADDR != *other.m_pSNAADDR) return false;
    return true;
}

// Accepts the members in any order, each at most once, and requires none. Both the code point and
// the dynamic type must fit before the static_cast. Ownership then passes from the unique_ptr to
// the raw member, which Initialize deletes.
void CSRVLSRV::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        const WORD cp = object->GetCodePoint();
        if (cp == kIPADDR && dynamic_cast<CIPADDR*>(object.get()) != nullptr) {
            // The branch relies on DuplicateParameter not returning; if it did, the next line
            // would overwrite the held pointer with null.
            if (m_pIPADDR != nullptr) DuplicateParameter(object.release());
            m_pIPADDR = static_cast<CIPADDR*>(object.release());
        } else if (cp == kSNAADDR && dynamic_cast<CSNAADDR*>(object.get()) != nullptr) {
            if (m_pSNAADDR != nullptr) DuplicateParameter(object.release());
            m_pSNAADDR = static_cast<CSNAADDR*>(object.release());
        } else if (cp == kSRVPRTY && dynamic_cast<CWordDDM*>(object.get()) != nullptr) {
            if (m_pSRVPRTY != nullptr) DuplicateParameter(object.release());
            m_pSRVPRTY = static_cast<CWordDDM*>(object.release());
        } else {
            UnsupportedParameter(object.release());
        }
    });
}

void CSRVLSRV::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload;
    // The order is fixed whatever order the members arrived in. The priority has to lead, because
    // CSRVLSRVEX::Parse accepts an address only after one.
    EmitMembers(payload, wCCSID, {m_pSRVPRTY, m_pSNAADDR, m_pIPADDR});
    Emitting(target, &payload);
}

void CSRVLSRV::SetCCSID(WORD wCCSID) {
    if (m_pSNAADDR != nullptr) m_pSNAADDR->SetCCSID(wCCSID);
}

void CSRVLSRV::Trace(CTraceDDM* pTrace) const { TraceMembers(pTrace, {m_pSRVPRTY, m_pSNAADDR, m_pIPADDR}); }

// CSRVLSRVEX

CSRVLSRVEX::CSRVLSRVEX() : CDDM(kSRVLSRV) {}

// An index out of range gives 0, which can also be a real priority; GetNumSRVPRTY tells the two
// apart.
WORD CSRVLSRVEX::GetSRVPRTY(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetNumSRVPRTY()) return 0;
    return m_Priorities[static_cast<size_t>(nIndex)]->GetValue();
}

// The index counts SNA addresses only, not priorities. With pairings 1, 0, 0 the address of
// priority 2 is GetSNAADDR(1). GetIPADDR counts in the same way.
const CSNAADDR* CSRVLSRVEX::GetSNAADDR(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_SNA.size()) return nullptr;
    return m_SNA[static_cast<size_t>(nIndex)].get();
}

const CIPADDR* CSRVLSRVEX::GetIPADDR(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_IP.size()) return nullptr;
    return m_IP[static_cast<size_t>(nIndex)].get();
}

// 0 means the priority goes with the next SNA address, 1 with the next IP address, and -1 that it
// has no address or the index is out of range.
int CSRVLSRVEX::GetPairing(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetNumSRVPRTY()) return -1;
    return m_Pairing[static_cast<size_t>(nIndex)];
}

// Fills any gap up to nIndex: setting index 2 of an empty list creates three priorities, the first
// two with value 0. The pairing list grows in step because both are read with the same index.
void CSRVLSRVEX::SetSRVPRTY(WORD wPriority, int nIndex) {
    if (nIndex < 0) return;
    while (GetNumSRVPRTY() <= nIndex) {
        m_Priorities.push_back(std::make_unique<CWordDDM>(kSRVPRTY));
        m_Pairing.push_back(-1);
    }
    m_Priorities[static_cast<size_t>(nIndex)]->SetValue(wPriority);
}

// The index is a position among the SNA addresses. Missing positions before it are filled with
// default addresses, and a negative index is ignored.
void CSRVLSRVEX::SetSNAADDR(const CSNAADDR& address, int nIndex) {
    if (nIndex < 0) return;
    while (m_SNA.size() <= static_cast<size_t>(nIndex)) m_SNA.push_back(std::make_unique<CSNAADDR>());
    *m_SNA[static_cast<size_t>(nIndex)] = address;
}

void CSRVLSRVEX::SetIPADDR(const CIPADDR& address, int nIndex) {
    if (nIndex < 0) return;
    while (m_IP.size() <= static_cast<size_t>(nIndex)) m_IP.push_back(std::make_unique<CIPADDR>());
    *m_IP[static_cast<size_t>(nIndex)] = address;
}

void CSRVLSRVEX::Initialize() {
    m_Priorities.clear();
    m_Pairing.clear();
    m_SNA.clear();
    m_IP.clear();
}

// Reads a sequence of priorities, each followed by its address. `pending` is true while the latest
// priority still waits for one. Priority, IP address, priority, SNA address gives the pairings 1,
// 0. Two priorities in a row are refused, while a last one without an address is kept with pairing
// -1.
void CSRVLSRVEX::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    bool pending = false;
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        const WORD cp = object->GetCodePoint();
        if (cp == kSRVPRTY && dynamic_cast<CWordDDM*>(object.get()) != nullptr) {
            if (pending) DuplicateParameter(object.release());
            m_Priorities.emplace_back(static_cast<CWordDDM*>(object.release()));
            m_Pairing.push_back(-1);
            pending = true;
        } else if (cp == kSNAADDR && dynamic_cast<CSNAADDR*>(object.get()) != nullptr) {
            // Besides enforcing the order, this keeps m_Pairing.back() below from being used on an
            // empty list. The object still belongs to the unique_ptr here, so it is freed when the
            // error is thrown.
            if (!pending) MissingParameter(kSNAADDR);
            m_SNA.emplace_back(static_cast<CSNAADDR*>(object.release()));
            m_Pairing.back() = 0;
            pending = false;
        } else if (cp == kIPADDR && dynamic_cast<CIPADDR*>(object.get()) != nullptr) {
            if (!pending) MissingParameter(kSNAADDR);
            m_IP.emplace_back(static_cast<CIPADDR*>(object.release()));
            m_Pairing.back() = 1;
            pending = false;
        } else {
            UnsupportedParameter(object.release());
        }
    });
}

// Rebuilds the wire order from the separate lists: each priority is followed by the next unused
// address of the kind its pairing names, with one cursor per kind. The appends rely on Emit
// replacing what scratch held before.
void CSRVLSRVEX::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload, scratch;
    size_t sna = 0, ip = 0;
    for (size_t i = 0; i < m_Priorities.size(); ++i) {
        m_Priorities[i]->Emit(scratch, wCCSID);
        payload.Append(scratch);
        // Stays null for pairing -1 or when the list of that kind is used up; the priority is then
        // written alone.
        const CDDM* address = nullptr;
        if (m_Pairing[i] == 0 && sna < m_SNA.size()) address = m_SNA[sna++].get();
        if (m_Pairing[i] == 1 && ip < m_IP.size()) address = m_IP[ip++].get();
        if (address != nullptr) {
            address->Emit(scratch, wCCSID);
            payload.Append(scratch);
        }
    }
    Emitting(target, &payload);
}

void CSRVLSRVEX::SetCCSID(WORD wCCSID) {
    for (auto& a : m_SNA) a->SetCCSID(wCCSID);
}

void CSRVLSRVEX::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    // The same walk as in Emit, so the trace shows the addresses next to their priorities in wire
    // order.
    size_t sna = 0, ip = 0;
    for (size_t i = 0; i < m_Priorities.size(); ++i) {
        m_Priorities[i]->Trace(pTrace);
        if (m_Pairing[i] == 0 && sna < m_SNA.size()) m_SNA[sna++]->Trace(pTrace);
        if (m_Pairing[i] == 1 && ip < m_IP.size()) m_IP[ip++]->Trace(pTrace);
    }
    pTrace->EndSet();
}

// CSRVLST

CSRVLST::CSRVLST() : CDDM(0x244E) {}
CSRVLST::~CSRVLST() { Initialize(); }

// Stores the count as given and does not touch the entries. Equality depends on it, so whoever
// changes the number of entries has to set it as well.
void CSRVLST::SetSRVLCNT(WORD wCount) {
    if (m_pSRVLCNT == nullptr) m_pSRVLCNT = new CWordDDM(kSRVLCNT);
    m_pSRVLCNT->SetValue(wCount);
}

// The entry stays owned by the list, and the pointer becomes invalid once Initialize or Parse
// clears the entries.
CSRVLSRV* CSRVLST::GetSRVLSRV(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetNumSRVLSRV()) return nullptr;
    return m_Entries[static_cast<size_t>(nIndex)].get();
}

void CSRVLST::Initialize() {
    delete m_pSRVLCNT;
    m_pSRVLCNT = nullptr;
    m_Entries.clear();
}

// The stored count decides how many entries are compared, not the number held. Entries beyond it
// are ignored, and a count higher than the entries present makes two distinct lists unequal.
bool CSRVLST::operator==(const CSRVLST& other) const {
    if (this == &other) return true;
    if (GetSRVLCNT() != other.GetSRVLCNT()) return false;
    for (int i = 0; i < GetSRVLCNT(); ++i) {
        const CSRVLSRV* a = GetSRVLSRV(i);
        const CSRVLSRV* b = other.GetSRVLSRV(i);
        if (a == nullptr || b == nullptr || *a != *b) return false;
    }
    return true;
}

void CSRVLST::Parse(CByteStream& stream, WORD wCCSID) {
    Initialize();
    ParseContained(stream, wCCSID, EFaultCursor::PastObject, [&](std::unique_ptr<CDDM> object) {
        const WORD cp = object->GetCodePoint();
        if (cp == kSRVLCNT && dynamic_cast<CWordDDM*>(object.get()) != nullptr) {
            if (m_pSRVLCNT != nullptr) DuplicateParameter(object.release());
            m_pSRVLCNT = static_cast<CWordDDM*>(object.release());
        } else if (auto* ex = dynamic_cast<CSRVLSRVEX*>(object.get())) {
            // One received object may hold several priorities, and each becomes an entry of its
            // own: priority 1 with an IP address and priority 2 with an SNA address give two
            // entries. The addresses are copied because `ex` is destroyed when this callback ends.
            size_t sna = 0, ip = 0;
            for (int i = 0; i < ex->GetNumSRVPRTY(); ++i) {
                auto entry = std::make_unique<CSRVLSRV>();
                entry->SetSRVPRTY(ex->GetSRVPRTY(i));
                // The test looks at the next IP address without moving on; the cursor advances
                // only when the address is really taken. The SNA branch works the same way.
                if (ex->GetPairing(i) == 1 && ex->GetIPADDR(static_cast<int>(ip)) != nullptr)
                    entry->SetIPADDR(*ex->GetIPADDR(static_cast<int>(ip++)));
                if (ex->GetPairing(i) == 0 && ex->GetSNAADDR(static_cast<int>(sna)) != nullptr)
                    entry->SetSNAADDR(*ex->GetSNAADDR(static_cast<int>(sna++)));
                m_Entries.push_back(std::move(entry));
            }
        } else {
            UnsupportedParameter(object.release());
        }
    });
    // Checked after all contained objects are read, so the count may stand anywhere among them.
    if (m_pSRVLCNT == nullptr) MissingParameter(kSRVLCNT);
}

void CSRVLST::Emit(CByteStream& target, WORD wCCSID) const {
    CByteStream payload, scratch;
    if (m_pSRVLCNT != nullptr) {
        m_pSRVLCNT->Emit(scratch, wCCSID);
        payload.Append(scratch);
    }
    // Each entry is written as an object of its own, even if several came from one received
    // object. Parse turns either form into the same entries.
    for (const auto& e : m_Entries) {
        e->Emit(scratch, wCCSID);
        payload.Append(scratch);
    }
    Emitting(target, &payload);
}

void CSRVLST::SetCCSID(WORD wCCSID) {
    for (auto& e : m_Entries) e->SetCCSID(wCCSID);
}

void CSRVLST::Trace(CTraceDDM* pTrace) const {
    if (pTrace == nullptr) return;
    pTrace->AddName(GetCodePointName());
    pTrace->BeginSet();
    if (m_pSRVLCNT != nullptr) m_pSRVLCNT->Trace(pTrace);
    for (const auto& e : m_Entries) e->Trace(pTrace);
    pTrace->EndSet();
}
