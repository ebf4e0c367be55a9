// CSQLError: SQLCA fields, the mapping of DDM replies and communication failures to SQLCODE and
// SQLSTATE, token splitting, the SQLSTATE predicates and the message text from the product tables.
#include "kverror/CSQLError.h"

#include "kverror/ErrorTables.h"
#include "kvddm/CDDM.h"
#include "platform/kvbytstr/strings.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace {

// Turns a server's reply or a failed connection into an SQLCODE, an SQLSTATE and message tokens,
// and these into classifications and readable text. Each constructor starts from Init, which
// describes success; the mapping ones then go through SetMapped, which has
// GetTokensFromErrorString split the joined tokens. The predicates look at the SQLSTATE, while the
// help id follows the sign of the SQLCODE. GetString puts the tokens into a product message when
// the tables name one, and into a general text otherwise.
bool IsIn(WORD cp, std::initializer_list<WORD> set) {
    for (WORD w : set)
        if (w == cp) return true;
    return false;
}

// Copies a fixed-size field that may lack a terminator: the scan ends at a zero byte or after
// maxLength bytes, and the length test comes first so that p[maxLength] is not read.
CStringW FromBytes(const unsigned char* p, std::size_t maxLength) {
    if (p == nullptr) return {};
    std::size_t n = 0;
    while (n < maxLength && p[n] != 0) ++n;
    return CStringW(vyk::mfc::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n)));
}

} // namespace

CSQLError::CSQLError() : CError(SQL) { Init(); }

CSQLError::CSQLError(long lSQLCode, LPCWSTR lpszSQLState) : CError(SQL) {
    Init();
    m_lSQLCode = static_cast<int32_t>(lSQLCode);
    m_strSQLState = lpszSQLState;
}

CSQLError::CSQLError(long lSQLCode, const unsigned char* pSQLState, const unsigned char* pSQLErrProc) : CError(SQL) {
    Init();
    m_lSQLCode = static_cast<int32_t>(lSQLCode);
    m_strSQLState = FromBytes(pSQLState, 5);
    m_strSQLErrProc = FromBytes(pSQLErrProc, 8);
}

CSQLError::CSQLError(const CSQLError* pSource) : CError(SQL) {
    Init();
    if (pSource == nullptr) return;
    try {
        *this = *pSource;
    } catch (...) {
        Init();
        throw;
    }
}

// SQLSTATE 00000 makes a fresh object count as success. The delimiter goes back to 0x00FF, the
// character the mapping constructors join their tokens with.
void CSQLError::Init() {
    m_lSQLCode = 0;
    m_strSQLState = u"00000";
    m_strSQLErrProc.Empty();
    m_strRDBName.Empty();
    for (auto& d : m_lErrD) d = 0;
    for (auto& c : m_cWarn) c = ' ';
    m_strErrMC.Empty();
    m_chDelim = 0x00FF;
    m_tokens.clear();
    m_strProductID.Empty();
    m_strComplete.Empty();
}

// If storing or splitting throws, the exception stops here and the object ends with SQLCODE 0 and
// an empty SQLSTATE, not half a mapping. An empty SQLSTATE is neither success nor warning, so
// IsError still holds, which Init's 00000 would lose.
void CSQLError::SetMapped(long lSQLCode, LPCWSTR lpszSQLState, const CStringW& errmc) {
    try {
        m_lSQLCode = static_cast<int32_t>(lSQLCode);
        m_strSQLState = lpszSQLState;
        m_strErrMC = errmc;
        GetTokensFromErrorString();
    } catch (...) {
        m_lSQLCode = 0;
        m_strSQLState.Empty();
        m_strErrMC.Empty();
        m_tokens.clear();
    }
}

// Code point and severity code together choose the mapping, and the first branch that matches
// wins. For 0x2202, severity 8 gives -30000 with 58008, but severity 4 gives -501 with 24501. A
// null reply leaves the success state of Init.
CSQLError::CSQLError(const CDDMError* p) : CError(SQL) {
    Init();
    if (p == nullptr) return;
    const WORD cp = p->GetCodePoint(), sub = p->GetSubcode(), svr = p->GetSVRCOD();
    CStringW cpName, subName, placeholder;
    try {
        CDDM::GetCodePointName(cpName, cp);
        CDDM::GetCodePointName(subName, sub);
    } catch (...) {
        // Goes on with the names obtained so far.
    }
    // Fills the place of a token the reply does not supply, so that the other token keeps its
    // position among the message inserts: this text goes second for 0x1210 and first for 0x1233.
    LoadStringW(placeholder, 33056, nullptr);
    const unsigned origin = p->GetOriginFlag() != 0 ? 2u : 1u;
    const WCHAR delim = 0x00FF;

    CStringW formA, formB, both;
    // With origin 1 and subcode 5 this gives the name, the delimiter and X'0105', which split into
    // two tokens. The delimiter has to equal m_chDelim, or the whole would stay one token.
    formA.Format(u"%s%cX'%02X%02X'", cpName.GetString(), delim, origin, static_cast<unsigned>(sub));
    formB.Format(u"%s:X'%02X00'", subName.GetString(), origin);

    if (svr == 8 && IsIn(cp, {0x121C, 0x1245, 0x124C, 0x1254, 0x125F, 0x2202, 0x2204, 0x2207, 0x220A, 0x220E, 0x220F, 0x221D})) {
        SetMapped(-30000, u"58008", formA);
    } else if (svr == 8 && cp == 0x2225) {
        SetMapped(sub == 1 ? -426 : -427, sub == 1 ? u"2D528" : u"2D529", CStringW());
    } else if ((svr >= 16 && IsIn(cp, {0x1232, 0x1245, 0x1254})) || (svr == 8 && cp == 0x1218)) {
        SetMapped(-30020, u"58009", formA);
    } else if (svr == 8 && cp == 0x1250) {
        SetMapped(-30070, u"58014", subName);
    } else if (svr == 8 && cp == 0x1253) {
        SetMapped(-30071, u"58015", subName);
    } else if (svr == 4 && cp == 0x2202) {
        SetMapped(-501, u"24501", CStringW());
    } else if (svr == 8 && cp == 0x2211) {
        SetMapped(-30061, u"52017", CStringW());
    } else if (svr == 8 && cp == 0x2209) {
        SetMapped(-30050, u"58011", CStringW(u"BIND"));
    } else if (svr == 8 && cp == 0x2206) {
        SetMapped(-30051, u"58012", CStringW());
    } else if (svr == 4 && cp == 0x2201) {
        // A positive SQLCODE with class 01: this is the one branch that maps a reply to a warning
        // and not to an error.
        SetMapped(863, u"01539", CStringW());
    } else if (svr == 8 && cp == 0x1210) {
        both.Format(u"%s%c%s", subName.GetString(), delim, placeholder.GetString());
        SetMapped(-30021, u"58010", both);
    } else if (svr == 8 && cp == 0x1251) {
        SetMapped(-30072, u"58016", formB);
    } else if (svr == 8 && cp == 0x2203) {
        SetMapped(-1403, u"59007", CStringW());
    } else if (svr == 8 && cp == 0x1252) {
        SetMapped(-30073, u"58017", formB);
    } else if (cp == 0x1233 && (svr == 8 || svr == 16)) {
        both.Format(u"%s%c%s", placeholder.GetString(), delim, subName.GetString());
        SetMapped(-30040, u"57012", both);
    } else if (cp == 0x1233 && (svr == 32 || svr == 64 || svr == 128)) {
        both.Format(u"%s%c%s", placeholder.GetString(), delim, subName.GetString());
        SetMapped(-30041, u"57013", both);
    } else {
        // What no branch above claims, such as 0x1233 with severity 4, keeps its code point name
        // and its severity as four decimal digits, here (0004).
        both.Format(u"%s (%04d)", cpName.GetString(), static_cast<int>(svr));
        SetMapped(-30074, u"58018", both);
    }
}

// The two return-code names become two tokens. If getting or joining them throws, the mapping with
// an empty SQLSTATE keeps IsError true, where the state left by Init would read as success.
CSQLError::CSQLError(const CAPPCError* p) : CError(SQL) {
    Init();
    if (p == nullptr) return;
    try {
        CStringW primary, secondary, errmc;
        CAPPCError::GetPrimaryString(p->GetPrimary(), primary);
        CAPPCError::GetSecondaryString(p->GetSecondary(), secondary);
        errmc.Format(u"%s%c%s", primary.GetString(), static_cast<WCHAR>(0x00FF), secondary.GetString());
        SetMapped(-30080, u"58019", errmc);
    } catch (...) {
        SetMapped(0, u"", CStringW());
    }
}

CSQLError::CSQLError(const CCPICError* p) : CError(SQL) {
    Init();
    if (p == nullptr) return;
    try {
        CStringW name;
        CCPICError::GetReturnCodeString(p->GetReturnCode(), name);
        SetMapped(-30080, u"58019", name);
    } catch (...) {
        SetMapped(0, u"", CStringW());
    }
}

CSQLError::CSQLError(const CTCPError* p) : CError(SQL) {
    Init();
    if (p == nullptr) return;
    try {
        CStringW name;
        CTCPError::GetErrorCodeString(p->GetErrorCode(), name);
        SetMapped(-30080, u"58019", name);
    } catch (...) {
        SetMapped(0, u"", CStringW());
    }
}

// Empty tokens between delimiters are kept, since a token's position decides which message insert
// it fills: with ; as the delimiter, A;;B gives A, an empty token and B. A delimiter at the very
// end adds no token, so A; gives just A.
void CSQLError::GetTokensFromErrorString() {
    m_tokens.clear();
    if (m_strErrMC.IsEmpty()) return;
    const std::u16string& s = m_strErrMC.str();
    std::size_t start = 0;
    // A surrogate pair never equals the delimiter (a BMP character), so walking code units is
    // the same as walking characters.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == m_chDelim) {
            m_tokens.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < s.size()) m_tokens.emplace_back(s.substr(start));
}

CStringW CSQLError::GetSQLErrMsg() const { return m_strComplete.IsEmpty() ? m_strErrMC : m_strComplete; }

void CSQLError::SetSQLErrMsg(LPCWSTR lpszErrMsg) {
    m_strErrMC = lpszErrMsg;
    GetTokensFromErrorString();
}

// Takes exactly wLength bytes and, unlike FromBytes, does not stop at a zero byte; a null pointer
// clears the text and the tokens.
void CSQLError::SetSQLErrMsg(const unsigned char* pBytes, WORD wLength) {
    m_strErrMC = pBytes == nullptr ? CStringW()
                                   : CStringW(vyk::mfc::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(pBytes), wLength)));
    GetTokensFromErrorString();
}

BOOL CSQLError::IsSuccess() const { return m_strSQLState.GetLength() >= 2 && m_strSQLState.str().starts_with(u"00"); }
BOOL CSQLError::IsNoDataFound() const { return m_strSQLState == u"02000"; }
// No data (02000) counts as a warning too. 01004 and 01S07 are left out of class 01, and because
// IsError is whatever is neither success nor warning, it holds for these two.
BOOL CSQLError::IsWarning() const {
    if (IsNoDataFound()) return TRUE;
    return m_strSQLState.GetLength() >= 2 && m_strSQLState.str().starts_with(u"01") && m_strSQLState != u"01004" &&
           m_strSQLState != u"01S07";
}
BOOL CSQLError::IsSuccessOrWarning() const { return IsSuccess() || IsWarning(); }
BOOL CSQLError::IsError() const { return !IsSuccessOrWarning(); }
BOOL CSQLError::IsObjectNotFound() const {
    return m_strSQLState == u"42704" || m_strSQLState == u"42S02" || m_strSQLState == u"42S12";
}
BOOL CSQLError::IsDuplicateObject() const {
    return m_strSQLState == u"42710" || m_strSQLState == u"42S01" || m_strSQLState == u"42S11" || m_strSQLState == u"42S21";
}

UINT CSQLError::GetHelpID() const { return m_lSQLCode < 0 ? 40137 : m_lSQLCode == 0 ? 40143 : 40138; }

// An exception on the way leaves text empty, so the caller gets no partial message.
void CSQLError::GetString(CStringW& text) const {
    try {
        if (!m_strComplete.IsEmpty()) {
            text = m_strComplete;
            return;
        }
        text.Empty();
        CStringW code, state(m_strSQLState);
        code.Format(u"%+ld", static_cast<long>(m_lSQLCode));
        while (!state.IsEmpty() && state.str().back() == u' ') state.str().pop_back();
        if (state.IsEmpty()) LoadStringW(state, 33036, nullptr);

        const UINT id = vyk::kverror::FindSQLMessageID(m_lSQLCode, m_strProductID);
        if (id != 0) {
            std::array<CStringW, 9> in;
            // At most nine tokens are used; missing ones stay empty, so each insert passed on has
            // a value.
            for (std::size_t i = 0; i < in.size() && i < m_tokens.size(); ++i) in[i] = m_tokens[i];
            if (m_lSQLCode == 495 || m_lSQLCode == -495) {
                for (std::size_t i = 0; i < 4; ++i) {
                    std::u16string& s = in[i].str();
                    if (s.empty()) continue;
                    const auto nz = s.find_first_not_of(u'0');
                    // The first four tokens lose their leading zeros for this code: 000120 becomes
                    // 120, and 0000, where no other digit is found, becomes 0.
                    s = nz == std::u16string::npos ? std::u16string(u"0") : s.substr(nz);
                }
            }
            FormatStringEx(text, id, nullptr,
                           {in[0].str(), in[1].str(), in[2].str(), in[3].str(), in[4].str(), in[5].str(),
                            in[6].str(), in[7].str(), in[8].str()});
            CStringW tail;
            FormatStringEx(tail, 40139, nullptr, {code.str(), state.str()});
            text += tail;
            return;
        }
        FormatStringEx(text, m_tokens.empty() ? 40131 : 40130, nullptr, {code.str(), state.str()});
        for (std::size_t i = 0; i < m_tokens.size(); ++i) {
            if (i > 0) text += u"\r\n";
            text += m_tokens[i];
        }
    } catch (...) {
        text.Empty();
    }
}
