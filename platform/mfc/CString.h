// CStringA and CStringW, the framework's text class in its 8-bit and UTF-16 builds.
//
// Stands in for the framework's CString. `CString` is CStringW in a library compiled with
// _UNICODE (kvddm, kverror) and CStringA otherwise (kvtrace), as the framework's two builds are.
// The text lives in a std::basic_string; GetBuffer/ReleaseBuffer give direct access as the
// framework does. 8-bit text is UTF-8 unless a caller says otherwise; no conversion between the
// widths happens implicitly. Format follows the C library's printf; in the UTF-16 form %s and %c
// take UTF-16 arguments and %hs/%hc 8-bit ones (the framework's wide conventions), in the 8-bit
// form %ls/%lc take UTF-16. State: per object; not safe across threads without the caller's lock.
#pragma once

#include "platform/mfc/CException.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <string_view>

namespace vyk::mfc {
// printf-style formatting into out (replacing it) for both widths; see the file comment for the
// conversions. A malformed format leaves what was formatted before the fault.
void VFormat(std::string& out, const char* lpszFormat, va_list args);
void VFormat(std::u16string& out, const char16_t* lpszFormat, va_list args);

// UTF-8 <-> UTF-16 without a code page (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Loads string nID from module (null: the default resource module) into out; FALSE when missing.
BOOL LoadModuleString(HINSTANCE hModule, UINT nID, std::string& out);
BOOL LoadModuleString(HINSTANCE hModule, UINT nID, std::u16string& out);
} // namespace vyk::mfc

template <typename Ch>
class CStringT {
public:
    using XCHAR = Ch;
    using StringType = std::basic_string<Ch>;

    CStringT() = default;
    CStringT(const Ch* psz) : m_str(psz != nullptr ? psz : StringType()) {}
    CStringT(const Ch* pch, int nLength) : m_str(pch != nullptr ? StringType(pch, static_cast<std::size_t>(std::max(nLength, 0))) : StringType()) {}
    CStringT(Ch ch, int nRepeat = 1) : m_str(static_cast<std::size_t>(std::max(nRepeat, 0)), ch) {}
    CStringT(StringType s) : m_str(std::move(s)) {}
    CStringT(std::basic_string_view<Ch> s) : m_str(s) {}

    // Size and access.
    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    Ch GetAt(int nIndex) const { return m_str.at(static_cast<std::size_t>(nIndex)); }
    void SetAt(int nIndex, Ch ch) { m_str.at(static_cast<std::size_t>(nIndex)) = ch; }
    Ch operator[](int nIndex) const { return GetAt(nIndex); }
    operator const Ch*() const { return m_str.c_str(); }
    const Ch* GetString() const { return m_str.c_str(); }
    const StringType& str() const { return m_str; }
    StringType& str() { return m_str; }

    // Direct buffer access: at least nMinBufLength units plus a terminator; ReleaseBuffer(-1)
    // takes the length up to the first terminator.
    Ch* GetBuffer(int nMinBufLength = 0) {
        if (nMinBufLength > GetLength()) m_str.resize(static_cast<std::size_t>(nMinBufLength));
        return m_str.data();
    }
    Ch* GetBufferSetLength(int nNewLength) {
        m_str.resize(static_cast<std::size_t>(std::max(nNewLength, 0)));
        return m_str.data();
    }
    void ReleaseBuffer(int nNewLength = -1) {
        if (nNewLength < 0) nNewLength = static_cast<int>(std::char_traits<Ch>::length(m_str.c_str()));
        m_str.resize(std::min(static_cast<std::size_t>(nNewLength), m_str.size()));
    }

    // Assignment and joining.
    CStringT& operator=(const Ch* psz) { m_str = psz != nullptr ? psz : StringType(); return *this; }
    CStringT& operator=(Ch ch) { m_str.assign(1, ch); return *this; }
    CStringT& operator+=(const CStringT& s) { m_str += s.m_str; return *this; }
    CStringT& operator+=(const Ch* psz) { if (psz != nullptr) m_str += psz; return *this; }
    CStringT& operator+=(Ch ch) { m_str += ch; return *this; }
    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_str + b.m_str); }
    friend CStringT operator+(const CStringT& a, const Ch* b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const Ch* a, const CStringT& b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const CStringT& a, Ch b) { CStringT r(a); r += b; return r; }

    // Comparison (by code unit; NoCase folds ASCII letters only).
    int Compare(const Ch* psz) const { return m_str.compare(psz != nullptr ? psz : StringType()); }
    int CompareNoCase(const Ch* psz) const {
        CStringT a(*this), b(psz);
        a.MakeLower();
        b.MakeLower();
        return a.Compare(b);
    }
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }

    // Pieces (counts clipped to the text).
    CStringT Mid(int nFirst, int nCount) const {
        nFirst = std::clamp(nFirst, 0, GetLength());
        nCount = std::clamp(nCount, 0, GetLength() - nFirst);
        return CStringT(m_str.substr(static_cast<std::size_t>(nFirst), static_cast<std::size_t>(nCount)));
    }
    CStringT Mid(int nFirst) const { return Mid(nFirst, GetLength()); }
    CStringT Left(int nCount) const { return Mid(0, nCount); }
    CStringT Right(int nCount) const {
        nCount = std::clamp(nCount, 0, GetLength());
        return Mid(GetLength() - nCount, nCount);
    }

    // Searching: 0-based index or -1.
    int Find(Ch ch, int nStart = 0) const { return ToIndex(m_str.find(ch, static_cast<std::size_t>(std::max(nStart, 0)))); }
    int Find(const Ch* psz, int nStart = 0) const { return ToIndex(m_str.find(psz, static_cast<std::size_t>(std::max(nStart, 0)))); }
    int ReverseFind(Ch ch) const { return ToIndex(m_str.rfind(ch)); }

    // Changes in place.
    CStringT& MakeUpper() { for (auto& c : m_str) if (c >= 'a' && c <= 'z') c = static_cast<Ch>(c - 'a' + 'A'); return *this; }
    CStringT& MakeLower() { for (auto& c : m_str) if (c >= 'A' && c <= 'Z') c = static_cast<Ch>(c - 'A' + 'a'); return *this; }
    CStringT& TrimRight() { while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back(); return *this; }
    CStringT& TrimLeft() {
        std::size_t i = 0;
        while (i < m_str.size() && IsSpace(m_str[i])) ++i;
        m_str.erase(0, i);
        return *this;
    }
    CStringT& Trim() { TrimRight(); return TrimLeft(); }
    int Replace(const Ch* pszOld, const Ch* pszNew) {
        StringType from(pszOld != nullptr ? pszOld : StringType()), to(pszNew != nullptr ? pszNew : StringType());
        if (from.empty()) return 0;
        int n = 0;
        for (std::size_t pos = m_str.find(from); pos != StringType::npos; pos = m_str.find(from, pos + to.size())) {
            m_str.replace(pos, from.size(), to);
            ++n;
        }
        return n;
    }

    // printf-style formatting (see the file comment).
    void Format(const Ch* pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        FormatV(pszFormat, args);
        va_end(args);
    }
    void FormatV(const Ch* pszFormat, va_list args) { vyk::mfc::VFormat(m_str, pszFormat, args); }
    void AppendFormat(const Ch* pszFormat, ...) {
        StringType more;
        va_list args;
        va_start(args, pszFormat);
        vyk::mfc::VFormat(more, pszFormat, args);
        va_end(args);
        m_str += more;
    }

    // String nID of hInstance (null: the default resource module); FALSE (text unchanged) when missing.
    BOOL LoadString(UINT nID, HINSTANCE hInstance = nullptr) {
        StringType text;
        if (!vyk::mfc::LoadModuleString(hInstance, nID, text)) return FALSE;
        m_str = std::move(text);
        return TRUE;
    }

private:
    static int ToIndex(std::size_t pos) { return pos == StringType::npos ? -1 : static_cast<int>(pos); }
    static bool IsSpace(Ch c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

    StringType m_str;
};

using CStringA = CStringT<char>;
using CStringW = CStringT<char16_t>;

#ifdef _UNICODE
using CString = CStringW;
#else
using CString = CStringA;
#endif
