// CCSID translation over iconv: the CCSID table, per-thread converters and the exception.
#include "platform/kvccsmgr/ccsid.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

// Translates bytes between character sets by mapping each CCSID to an iconv name and running a
// converter cached per thread. The translations pass through Convert, which reports success, lack
// of room or failure together with the bytes written. TranslateCCSID calls it on the caller's
// buffer, or through MeasureInto when only the size is wanted, and answers with a BOOL. Translate,
// Decode and Encode return whole buffers and throw exception pointers instead.
IMPLEMENT_DYNAMIC(CTranslationException, CException)

namespace {

constexpr WORD kNativeCCSID = 1200;

struct CcsidName {
    WORD ccsid;
    const char* iconvName;
};
// The workstation's UTF-16 is little-endian on every machine this runs on.
const CcsidName kCcsids[] = {
    {1200, "UTF-16LE"}, {1208, "UTF-8"},   {37, "IBM037"},     {273, "IBM273"},   {277, "IBM277"},
    {278, "IBM278"},    {280, "IBM280"},   {284, "IBM284"},    {285, "IBM285"},   {297, "IBM297"},
    {500, "IBM500"},    {871, "IBM871"},   {1140, "IBM1140"},  {1141, "IBM1141"}, {1142, "IBM1142"},
    {1143, "IBM1143"},  {1144, "IBM1144"}, {1145, "IBM1145"},  {1146, "IBM1146"}, {1147, "IBM1147"},
    {1148, "IBM1148"},  {1149, "IBM1149"}, {850, "IBM850"},    {1252, "CP1252"},  {1255, "CP1255"},
};

WORD Resolve(WORD ccsid) { return ccsid == 0 ? kNativeCCSID : ccsid; }

// Converters opened by this thread, by (from, to); closed when the thread ends.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [key, cd] : m_map) iconv_close(cd);
    }
    // The converter for the pair, reset to its initial state; (iconv_t)-1 when unsupported.
    iconv_t Get(WORD from, WORD to) {
        // Packs the ordered pair into 32 bits: 37 to 1200 gives 0x002504B0, while the reverse
        // gives 0x04B00025 and so has a converter of its own.
        std::uint32_t key = (static_cast<std::uint32_t>(from) << 16) | to;
        auto it = m_map.find(key);
        if (it == m_map.end()) {
            const char* f = vyk::ccsid::IconvName(from);
            const char* t = vyk::ccsid::IconvName(to);
            if (f == nullptr || t == nullptr) return reinterpret_cast<iconv_t>(-1);
            // iconv_open takes the target name first. A failed open is returned without being
            // stored, so the destructor closes only descriptors that were really opened.
            iconv_t cd = iconv_open(t, f);
            if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
            it = m_map.emplace(key, cd).first;
        }
        // An earlier conversion may have stopped halfway, on a full buffer or bad input; its
        // leftover shift state must not carry over into this one.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::unordered_map<std::uint32_t, iconv_t> m_map;
};

ConverterCache& Cache() {
    // One cache per thread, because two threads must not use the same iconv descriptor at once.
    thread_local ConverterCache cache;
    return cache;
}

enum class Result { ok, noRoom, failed };

// Converts the whole source into [out, out + capacity); written is set on every path.
Result Convert(const BYTE* src, std::size_t len, WORD from, WORD to, BYTE* out, std::size_t capacity,
               std::size_t& written) {
    written = 0;
    from = Resolve(from);
    to = Resolve(to);
    // Tested before the equal-CCSID shortcut, so an unknown CCSID fails even when source and
    // target are the same.
    if (vyk::ccsid::IconvName(from) == nullptr || vyk::ccsid::IconvName(to) == nullptr) return Result::failed;
    if (from == to) {
        std::size_t n = std::min(len, capacity);
        // The test keeps memcpy away from null pointers, which may come with a zero length.
        if (n > 0) std::memcpy(out, src, n);
        written = n;
        return n == len ? Result::ok : Result::noRoom;
    }
    iconv_t cd = Cache().Get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return Result::failed;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(src));
    std::size_t inLeft = len;
    char* o = reinterpret_cast<char*>(out);
    std::size_t outLeft = capacity;
    Result r = Result::ok;
    // An empty source passes a null input, which makes iconv emit at most an initial shift
    // sequence without reading src. Input that is invalid or ends inside a character sets an errno
    // other than E2BIG and so becomes failed.
    if (iconv(cd, len > 0 ? &in : nullptr, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
        r = errno == E2BIG ? Result::noRoom : Result::failed;
    } else if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<std::size_t>(-1)) {
        // Flushing a shift state or a held-back combining character.
        r = errno == E2BIG ? Result::noRoom : Result::failed;
    }
    // Both iconv calls reduce outLeft, so the count covers flushed bytes and, after an error, the
    // part converted before it.
    written = capacity - outLeft;
    return r;
}

// The size of the whole result, or false when the source cannot be translated.
bool MeasureInto(const BYTE* src, std::size_t len, WORD from, WORD to, std::vector<BYTE>& out) {
    // At most 4 bytes per source byte for every supported pair (single bytes to UTF-8 take 3,
    // UTF-16 pairs to UTF-8 take 4 for 4), plus room for a flushed character.
    out.resize(len * 4 + 8);
    std::size_t written = 0;
    Result r = Convert(src, len, from, to, out.data(), out.size(), written);
    out.resize(written);
    return r == Result::ok;
}

} // namespace

WORD GetNativeCCSID() { return kNativeCCSID; }

BOOL IsSupportedCCSID(WORD wCCSID) { return vyk::ccsid::IconvName(Resolve(wCCSID)) != nullptr; }

BOOL TranslateCCSID(const BYTE* pSource, DWORD dwSourceLength, WORD wFromCCSID, BYTE* pTarget,
                    DWORD* pdwTargetLength, WORD wToCCSID) {
    if (pdwTargetLength == nullptr || (pSource == nullptr && dwSourceLength != 0)) return FALSE;
    try {
        // The size is found by a real conversion into a temporary buffer, so a source that cannot
        // be translated already fails here and reports 0.
        if (pTarget == nullptr) {
            std::vector<BYTE> whole;
            bool ok = MeasureInto(pSource, dwSourceLength, wFromCCSID, wToCCSID, whole);
            *pdwTargetLength = ok ? static_cast<DWORD>(whole.size()) : 0;
            return ok ? TRUE : FALSE;
        }
        std::size_t written = 0;
        Result r = Convert(pSource, dwSourceLength, wFromCCSID, wToCCSID, pTarget, *pdwTargetLength, written);
        *pdwTargetLength = static_cast<DWORD>(written);
        return r == Result::ok ? TRUE : FALSE;
    } catch (...) {
        *pdwTargetLength = 0;
        return FALSE;
    }
}

BOOL TranslateCCSID(const BYTE* pSource, WORD wSourceLength, WORD wFromCCSID, BYTE* pTarget,
                    WORD* pwTargetLength, WORD wToCCSID) {
    if (pwTargetLength == nullptr) return FALSE;
    DWORD len = *pwTargetLength;
    BOOL ok = TranslateCCSID(pSource, static_cast<DWORD>(wSourceLength), wFromCCSID, pTarget, &len, wToCCSID);
    // Only a size query can get here, since otherwise the capacity is at most 65535: 40000 bytes
    // of CCSID 37 need 80000 bytes as 1200.
    if (len > 0xFFFF) {
        *pwTargetLength = 0;
        return FALSE;
    }
    *pwTargetLength = static_cast<WORD>(len);
    return ok;
}

CTranslationException::CTranslationException(WORD wFromCCSID, WORD wToCCSID)
    : CException(TRUE), m_wFromCCSID(wFromCCSID), m_wToCCSID(wToCCSID) {}

BOOL CTranslationException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return TRUE;
    std::snprintf(lpszError, nMaxError, "Cannot translate text from CCSID %u to CCSID %u.",
                  static_cast<unsigned>(m_wFromCCSID), static_cast<unsigned>(m_wToCCSID));
    return TRUE;
}

void ThrowTranslationException(WORD wFromCCSID, WORD wToCCSID) {
    CTranslationException* e = nullptr;
    try {
        e = new CTranslationException(wFromCCSID, wToCCSID);
    } catch (const std::bad_alloc&) {
        // Callers catch exception pointers, so a failed allocation is turned into the MFC memory
        // exception.
        AfxThrowMemoryException();
    }
    throw e;
}

namespace vyk::ccsid {

// Has no entry for CCSID 0: code that accepts 0 must go through Resolve first, as Convert does.
const char* IconvName(WORD wCCSID) {
    for (const auto& c : kCcsids) {
        if (c.ccsid == wCCSID) return c.iconvName;
    }
    return nullptr;
}

std::vector<BYTE> Translate(const BYTE* pSource, std::size_t nLength, WORD wFromCCSID, WORD wToCCSID) {
    std::vector<BYTE> out;
    bool ok = vyk::mfc::ThrowMemoryOnBadAlloc([&] { return MeasureInto(pSource, nLength, wFromCCSID, wToCCSID, out); });
    if (!ok) ThrowTranslationException(wFromCCSID, wToCCSID);
    return out;
}

std::u16string Decode(const BYTE* pSource, std::size_t nLength, WORD wCCSID) {
    std::vector<BYTE> bytes = Translate(pSource, nLength, wCCSID, kNativeCCSID);
    // Two bytes make one unit: three letters of CCSID 37 arrive as 6 bytes and give length 3.
    // Copying avoids reading the byte buffer through a char16_t pointer.
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

std::vector<BYTE> Encode(std::u16string_view text, WORD wCCSID) {
    return Translate(reinterpret_cast<const BYTE*>(text.data()), text.size() * 2, kNativeCCSID, wCCSID);
}

} // namespace vyk::ccsid
