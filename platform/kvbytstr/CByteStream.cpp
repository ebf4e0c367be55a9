// CByteStream: contiguous byte storage (own or borrowed read-only) with a cursor and big-endian access.
#include "platform/kvbytstr/CByteStream.h"

#include "platform/kvccsmgr/ccsid.h"

#include <cstring>
#include <stdexcept>

namespace {

// Returns 0 to 15 for a hex digit of either case and -1 for any other character. DecodeHex relies
// on the negative result to reject the text.
int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Pairs digits through high, which holds the first digit of a pair, or -1 between pairs. Blanks
// are dropped before pairing, so they may even split a pair: "1 2f" gives 1, then 0x12, then
// leaves f waiting, and the text fails as odd. Empty or all-blank text succeeds with no bytes.
template <typename Char>
bool DecodeHex(std::basic_string_view<Char> text, std::vector<BYTE>& out) {
    int high = -1;
    for (Char ch : text) {
        // Where char is signed, a byte above 0x7F widens to a huge value, which matches no digit
        // range and is rejected.
        const auto c = static_cast<char32_t>(ch);
        if (IsBlank(c)) continue;
        const int v = HexValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<BYTE>((high << 4) | v));
            high = -1;
        }
    }
    // A digit still waiting for its partner means an odd count.
    return high < 0;
}

// The shared body of the CopyFromHex forms: nothing is written unless the whole text decodes.
template <typename Char>
BOOL CopyHexInto(CByteStream& stream, DWORD dwDst, std::basic_string_view<Char> text) {
    // Checked here so that a bad destination gives FALSE; CopyFrom would throw for the same
    // offset.
    if (dwDst > stream.GetLength()) return FALSE;
    std::vector<BYTE> bytes;
    if (!DecodeHex(text, bytes)) return FALSE;
    stream.CopyFrom(dwDst, bytes.data(), static_cast<DWORD>(bytes.size()));
    return TRUE;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// The member initialisers have already made this an empty internal stream, so assignment can work
// on it as on any other object.
CByteStream::CByteStream(const CByteStream& other) { *this = other; }

CByteStream::CByteStream(CByteStream&& other) noexcept { *this = std::move(other); }

CByteStream& CByteStream::operator=(const CByteStream& other) {
    if (this == &other) return *this;
    // A copy owns its bytes, whatever the source's storage kind.
    m_storage.assign(other.m_pData, other.m_pData + other.m_dwLength);
    m_bReadOnly = FALSE;
    m_dwLength = other.m_dwLength;
    m_dwOffset = other.m_dwOffset;
    m_dwBufferLength = 0;
    // The assign above may have moved the storage, so the read pointer has to be taken again.
    Rebind();
    return *this;
}

// A borrowed buffer stays borrowed: the pointer moves across and the caller's duty to keep the
// bytes alive now serves this object. Owned bytes move with the vector.
CByteStream& CByteStream::operator=(CByteStream&& other) noexcept {
    if (this == &other) return *this;
    m_storage = std::move(other.m_storage);
    m_bReadOnly = other.m_bReadOnly;
    m_pData = other.m_pData;
    m_dwLength = other.m_dwLength;
    m_dwOffset = other.m_dwOffset;
    m_dwBufferLength = 0;
    if (!m_bReadOnly) Rebind();
    other.m_storage.clear();
    // The flag must be cleared before Rebind, which leaves a read-only pointer alone; otherwise
    // the source would still point at bytes it has given up.
    other.m_bReadOnly = FALSE;
    other.m_dwLength = 0;
    other.m_dwOffset = 0;
    other.m_dwBufferLength = 0;
    other.Rebind();
    return *this;
}

CByteStream::~CByteStream() = default;

bool CByteStream::operator==(const CByteStream& other) const {
    // The length test comes first so that memcmp stays within both buffers, and empty streams skip
    // it because their pointers may be null.
    return m_dwLength == other.m_dwLength &&
           (m_dwLength == 0 || std::memcmp(m_pData, other.m_pData, m_dwLength) == 0);
}

// Keeps the rule that an internal stream reads from its own vector, or from null when that is
// empty. Call it after anything that can reallocate, swap or clear m_storage. For a borrowed
// buffer it does nothing.
void CByteStream::Rebind() {
    if (!m_bReadOnly) m_pData = m_storage.empty() ? nullptr : m_storage.data();
}

void CByteStream::Empty(DWORD dwReserve) {
    m_dwLength = 0;
    m_dwOffset = 0;
    m_dwBufferLength = 0;
    if (m_bReadOnly) {
        // The stream stays read-only but lets go of the caller's bytes. A later write then goes
        // through MakeWritable, which copies nothing and switches to internal storage.
        m_pData = nullptr;
    } else {
        m_storage.clear();
        if (dwReserve) m_storage.reserve(dwReserve);
        Rebind();
    }
}

void CByteStream::SetCurrentOffset(DWORD dwOffset) {
    if (dwOffset > m_dwLength) throw std::out_of_range("CByteStream: cursor beyond the end");
    m_dwOffset = dwOffset;
}

void CByteStream::Skip(std::int64_t n) {
    // Worked out in signed 64 bits, since a move back from an unsigned 32-bit cursor would
    // otherwise wrap. With the cursor at 3, a skip of -4 gives -1 and throws, leaving the cursor
    // at 3.
    const std::int64_t target = static_cast<std::int64_t>(m_dwOffset) + n;
    if (target < 0 || target > static_cast<std::int64_t>(m_dwLength))
        throw std::out_of_range("CByteStream: skip outside the stream");
    m_dwOffset = static_cast<DWORD>(target);
}

// The guard the readers call before touching m_pData. At length 4, a two-byte read at offset 3
// fails because only 4 - 3 = 1 byte remains.
void CByteStream::CheckRange(DWORD dwOffset, std::uint64_t count) const {
    if (!AreBytesAvailable(dwOffset, count)) throw std::out_of_range("CByteStream: read past the end");
}

BYTE CByteStream::GetByte(DWORD dwOffset) const {
    CheckRange(dwOffset, 1);
    return m_pData[dwOffset];
}

WORD CByteStream::GetWord(DWORD dwOffset) const {
    CheckRange(dwOffset, 2);
    const BYTE* p = m_pData + dwOffset;
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

DWORD CByteStream::GetDWord(DWORD dwOffset) const {
    CheckRange(dwOffset, 4);
    const BYTE* p = m_pData + dwOffset;
    // Each byte is widened to DWORD before shifting, so a top byte of 0x80 or more does not shift
    // into the sign bit of an int.
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | DWORD{p[3]};
}

ULONGLONG CByteStream::GetInt48(DWORD dwOffset) const {
    CheckRange(dwOffset, 6);
    ULONGLONG v = 0;
    for (int i = 0; i < 6; ++i) v = (v << 8) | m_pData[dwOffset + i];
    return v;
}

ULONGLONG CByteStream::GetInt64(DWORD dwOffset) const {
    CheckRange(dwOffset, 8);
    ULONGLONG v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | m_pData[dwOffset + i];
    return v;
}

// The one route by which the setters and CopyFrom get writable bytes. It never shortens the
// stream, and it may reallocate, so pointers taken earlier from GetData or GetBuffer can become
// stale. The 64-bit n lets callers add offset and count without wrapping, so the limit test sees
// the true sum.
BYTE* CByteStream::MakeWritable(std::uint64_t n) {
    if (n > 0xFFFFFFFFull) throw std::length_error("CByteStream: longer than 4 GB");
    if (m_bReadOnly) {
        // Copy-on-write: the borrowed bytes are never changed.
        std::vector<BYTE> own(m_pData, m_pData + m_dwLength);
        m_storage.swap(own);
        m_bReadOnly = FALSE;
    }
    // Storage may already be longer than the contents after GetBuffer, so size and length are
    // raised separately.
    if (m_storage.size() < n) m_storage.resize(static_cast<std::size_t>(n));
    if (n > m_dwLength) m_dwLength = static_cast<DWORD>(n);
    Rebind();
    return m_storage.data();
}

template <int N>
void CByteStream::SetBigEndian(DWORD dwOffset, ULONGLONG value) {
    // Tested before MakeWritable, so a rejected write neither grows the stream nor copies borrowed
    // bytes in.
    if (dwOffset > m_dwLength) throw std::out_of_range("CByteStream: write past the end");
    BYTE* p = MakeWritable(std::uint64_t{dwOffset} + N) + dwOffset;
    // Fills from the last byte back, taking the low byte each time. SetWord(4, 0x1234) on a 5-byte
    // stream grows it to 6, then stores 0x34 at offset 5 and 0x12 at offset 4.
    for (int i = N - 1; i >= 0; --i) {
        p[i] = static_cast<BYTE>(value & 0xFF);
        value >>= 8;
    }
}

void CByteStream::SetByte(DWORD dwOffset, BYTE value) { SetBigEndian<1>(dwOffset, value); }
void CByteStream::SetWord(DWORD dwOffset, WORD value) { SetBigEndian<2>(dwOffset, value); }
void CByteStream::SetDWord(DWORD dwOffset, DWORD value) { SetBigEndian<4>(dwOffset, value); }
void CByteStream::SetInt48(DWORD dwOffset, ULONGLONG value) { SetBigEndian<6>(dwOffset, value); }
void CByteStream::SetInt64(DWORD dwOffset, ULONGLONG value) { SetBigEndian<8>(dwOffset, value); }

void CByteStream::CopyFrom(DWORD dwDst, const void* pBytes, DWORD dwCount) {
    if (dwDst > m_dwLength) throw std::out_of_range("CByteStream: write past the end");
    if (dwCount == 0) return;
    if (pBytes == nullptr) throw std::invalid_argument("CByteStream: null source");
    // The source may lie inside this stream's own storage, which growing can move.
    const BYTE* src = static_cast<const BYTE*>(pBytes);
    const bool inside = m_pData && src >= m_pData && src < m_pData + m_dwLength;
    if (inside) {
        // The bytes are saved before growth, which also makes overlapping source and destination
        // ranges harmless to memcpy.
        std::vector<BYTE> tmp(src, src + dwCount);
        BYTE* p = MakeWritable(std::uint64_t{dwDst} + dwCount);
        std::memcpy(p + dwDst, tmp.data(), dwCount);
    } else {
        BYTE* p = MakeWritable(std::uint64_t{dwDst} + dwCount);
        std::memcpy(p + dwDst, src, dwCount);
    }
}

void CByteStream::CopyFrom(DWORD dwDst, const CByteStream& source, DWORD dwOffset, DWORD dwCount) {
    if (dwOffset > source.m_dwLength) throw std::out_of_range("CByteStream: read past the end");
    // With dwOffset equal to the source's length the count stays 0. That case still validates the
    // destination below, then returns without a change.
    if (dwCount == 0) dwCount = source.m_dwLength - dwOffset;
    source.CheckRange(dwOffset, dwCount);
    if (dwCount == 0) {
        if (dwDst > m_dwLength) throw std::out_of_range("CByteStream: write past the end");
        return;
    }
    CopyFrom(dwDst, source.m_pData + dwOffset, dwCount);
}

DWORD CByteStream::CopyTo(DWORD dwOffset, void* pOut, DWORD dwCount, DWORD dwOutSize) const {
    if (dwOffset > m_dwLength) throw std::out_of_range("CByteStream: read past the end");
    if (dwCount == 0) dwCount = m_dwLength - dwOffset;
    // The range is tested on the full request, before it is cut to dwOutSize. From offset 2 of 10
    // bytes, count 0 becomes 8 and an output size of 5 copies 5; an explicit count of 9 throws
    // however small the output is.
    CheckRange(dwOffset, dwCount);
    if (dwOutSize != 0 && dwCount > dwOutSize) dwCount = dwOutSize;
    if (dwCount) std::memcpy(pOut, m_pData + dwOffset, dwCount);
    return dwCount;
}

void CByteStream::CopyToHex(DWORD dwOffset, std::string& out, DWORD dwCount) const {
    if (dwOffset > m_dwLength) throw std::out_of_range("CByteStream: read past the end");
    if (dwCount == 0) dwCount = m_dwLength - dwOffset;
    CheckRange(dwOffset, dwCount);
    out.clear();
    out.reserve(std::size_t{dwCount} * 2);
    for (DWORD i = 0; i < dwCount; ++i) {
        const BYTE b = m_pData[dwOffset + i];
        // High nibble first, so 0x3F becomes "3F".
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 0xF]);
    }
}

void CByteStream::CopyToHex(DWORD dwOffset, std::u16string& out, DWORD dwCount) const {
    std::string narrow;
    CopyToHex(dwOffset, narrow, dwCount);
    // The digits are plain ASCII, so each char widens to the same UTF-16 unit.
    out.assign(narrow.begin(), narrow.end());
}

BOOL CByteStream::CopyFromHex(DWORD dwDst, std::string_view text) { return CopyHexInto(*this, dwDst, text); }

BOOL CByteStream::CopyFromHex(DWORD dwDst, std::u16string_view text) { return CopyHexInto(*this, dwDst, text); }

// Storage can end up longer than the contents. On a 10-byte stream GetBuffer(100) gives 100
// writable bytes while GetLength still says 10; ReleaseBuffer(40) then makes the length 40 and
// trims the rest. A read-only stream takes the copying path even for 0, since its bytes must not
// be written.
BYTE* CByteStream::GetBuffer(DWORD dwMinLength) {
    if (dwMinLength == 0 && !m_bReadOnly) {
        m_dwBufferLength = static_cast<DWORD>(m_storage.size());
        return m_storage.empty() ? nullptr : m_storage.data();
    }
    const DWORD keep = m_dwLength;
    BYTE* p = MakeWritable(dwMinLength > keep ? dwMinLength : keep);
    // Reserving storage does not lengthen the contents until ReleaseBuffer says so.
    m_dwLength = keep;
    m_dwBufferLength = static_cast<DWORD>(m_storage.size());
    return p;
}

void CByteStream::ReleaseBuffer(DWORD dwNewLength) {
    // Borrowed bytes can only be shortened, as there is no storage behind them to grow into.
    if (m_bReadOnly) {
        if (dwNewLength > m_dwLength) throw std::out_of_range("CByteStream: release beyond the buffer");
        m_dwLength = dwNewLength;
    } else {
        if (dwNewLength > m_storage.size()) throw std::out_of_range("CByteStream: release beyond the buffer");
        m_dwLength = dwNewLength;
        m_storage.resize(dwNewLength);
        Rebind();
    }
    // Shortening can leave the cursor past the end, and GetRemaining would then wrap below zero.
    if (m_dwOffset > m_dwLength) m_dwOffset = m_dwLength;
    m_dwBufferLength = 0;
}

BYTE* CByteStream::GetBufferSetLength(DWORD dwNewLength) {
    BYTE* p = MakeWritable(dwNewLength);
    // MakeWritable only grows, so this cuts any excess. The vector already holds at least
    // dwNewLength bytes, so resizing does not reallocate and p stays valid.
    m_storage.resize(dwNewLength);
    m_dwLength = dwNewLength;
    if (m_dwOffset > m_dwLength) m_dwOffset = m_dwLength;
    Rebind();
    return dwNewLength ? p : nullptr;
}

void CByteStream::SetReadOnlyBuffer(const void* pBytes, DWORD dwCount) {
    m_storage.clear();
    m_storage.shrink_to_fit();
    m_bReadOnly = TRUE;
    m_pData = dwCount ? static_cast<const BYTE*>(pBytes) : nullptr;
    m_dwLength = dwCount;
    m_dwOffset = 0;
    m_dwBufferLength = 0;
}

void CByteStream::SetInternalBuffer() {
    m_bReadOnly = FALSE;
    m_storage.clear();
    m_dwLength = 0;
    m_dwOffset = 0;
    m_dwBufferLength = 0;
    Rebind();
}

const BYTE* CByteStream::GetFirstPage(DWORD& dwLength) const {
    dwLength = m_dwLength < CBytePage::m_dwPageSize ? m_dwLength : CBytePage::m_dwPageSize;
    return m_dwLength ? m_pData : nullptr;
}

// Converts in two passes: a null output asks for the size, then the text is filled. The cursor
// plays no part, and strText is swapped in only once both passes succeed.
BOOL CByteStream::TranslateCCSID(WORD wCCSID, std::u16string& strText) const {
    if (m_dwLength == 0) {
        strText.clear();
        return TRUE;
    }
    const WORD native = GetNativeCCSID();
    DWORD needed = 0;
    if (!::TranslateCCSID(m_pData, m_dwLength, wCCSID, nullptr, &needed, native)) return FALSE;
    // Sizes are in bytes and text is in two-byte units, so an odd size rounds up: 5 bytes need 3
    // units.
    std::u16string text((needed + 1) / 2, u'\0');
    DWORD written = static_cast<DWORD>(text.size() * 2);
    if (!::TranslateCCSID(m_pData, m_dwLength, wCCSID, reinterpret_cast<BYTE*>(text.data()), &written, native))
        return FALSE;
    text.resize(written / 2);
    strText.swap(text);
    return TRUE;
}

// The result is built in a separate vector, so a failed pass leaves the stream as it was. After
// success the stream owns its bytes even if it was borrowing before.
BOOL CByteStream::TranslateCCSID(WORD wFromCCSID, WORD wToCCSID) {
    if (m_dwLength == 0) return TRUE;
    DWORD needed = 0;
    if (!::TranslateCCSID(m_pData, m_dwLength, wFromCCSID, nullptr, &needed, wToCCSID)) return FALSE;
    std::vector<BYTE> out(needed);
    DWORD written = needed;
    if (!::TranslateCCSID(m_pData, m_dwLength, wFromCCSID, out.data(), &written, wToCCSID)) return FALSE;
    out.resize(written);
    // Saved first because SetInternalBuffer resets the cursor. The offset is kept as a byte
    // position, not matched to a character, and is cut to the new length: 10 becomes 6 when 6
    // bytes result.
    const DWORD offset = m_dwOffset;
    SetInternalBuffer();
    m_storage.swap(out);
    m_dwLength = written;
    m_dwOffset = offset < written ? offset : written;
    Rebind();
    return TRUE;
}
