// The line index over a UTF-16 file, the 50-line cache over it and the two index stores.
#include "support/kvview/CLineFile.h"

#include "platform/mfc/CException.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::atomic<std::uint64_t> gBytesRead{0};

constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kCarriageReturn = 0x000D;

std::FILE* OpenForReading(LPCWSTR lpszPath) {
    if (lpszPath == nullptr) return nullptr;
    std::FILE* f = std::fopen(vyk::codepage::Utf16ToUtf8(lpszPath).c_str(), "rb");
    // Unbuffered: the scan reads in its own chunks, and a line is one read of its length, so what
    // the view reads is what reaches the disk.
    if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Calls f with the byte offset of every line feed among the first n bytes of data (n even, units
// at even offsets). Sixteen bytes are compared at once: a report line is a few dozen units, so
// looking at the units one by one would cost more than reading the file.
template <typename F>
void ForEachLineFeed(const unsigned char* data, std::size_t n, F&& f) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(static_cast<short>(kLineFeed));
    for (; i + 16 <= n; i += 16) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Both bytes of a matching unit are set; the low one's bit stands for the unit.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lineFeed))) & 0x5555u;
        while (mask != 0) {
            f(i + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; i += 2)
        if (data[i] == kLineFeed && data[i + 1] == 0) f(i);
}

// The line feeds among the first n bytes of data (n even, at most CLineFile::kScanChunk).
std::size_t CountLineFeeds(const unsigned char* data, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each 16-bit lane counts its matches down from 0 (a match compares as -1); a block's 4096
    // steps cannot wrap it.
    static_assert(CLineFile::kScanChunk / 16 <= 65535);
    const __m128i lineFeed = _mm_set1_epi16(static_cast<short>(kLineFeed));
    __m128i lanes = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        lanes = _mm_add_epi16(lanes, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), lineFeed));
    alignas(16) std::uint16_t counts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), lanes);
    for (std::uint16_t c : counts) count += static_cast<std::uint16_t>(-c);
#endif
    for (; i < n; i += 2)
        if (data[i] == kLineFeed && data[i + 1] == 0) ++count;
    return count;
}

} // namespace

namespace vyk::kvview {
std::uint64_t BytesRead() { return gBytesRead.load(); }
} // namespace vyk::kvview

CPosStore::~CPosStore() = default;

LONG CPosStore::GetPos(LONG i) const {
    LONG v = 0;
    CopyTo(static_cast<DWORD>(i) * 4, &v, 4, 4);
    return v;
}

void CPosStore::SetPos(LONG i, LONG value) {
    const DWORD at = static_cast<DWORD>(i) * 4;
    CopyFrom(IsByteAvailable(at) ? at : GetLength(), &value, 4);
}

static_assert(sizeof(LONG) == 4, "index entries are 4 bytes");

CLengthStore::~CLengthStore() = default;

LONG CLengthStore::GetLength(LONG i) const {
    LONG v = 0;
    CopyTo(static_cast<DWORD>(i) * 4, &v, 4, 4);
    return v;
}

void CLengthStore::SetLength(LONG i, LONG value) {
    const DWORD at = static_cast<DWORD>(i) * 4;
    CopyFrom(IsByteAvailable(at) ? at : CByteStream::GetLength(), &value, 4);
}

CLineFile::CLineFile(const CLineFile& other) { *this = other; }

CLineFile& CLineFile::operator=(const CLineFile& other) {
    if (this == &other) return *this;
    Close();
    m_nCurrentLine = other.m_nCurrentLine;
    m_nLineCount = other.m_nLineCount;
    m_bEntireFileWritten = other.m_bEntireFileWritten;
    m_bEntireFileRead = other.m_bEntireFileRead;
    m_nDataStart = other.m_nDataStart;
    m_nScanned = other.m_nScanned;
    m_blockFeeds = other.m_blockFeeds;
    for (std::size_t i = 0; i < std::size(m_blocks); ++i) m_blocks[i] = other.m_blocks[i];
    m_nNextBlock = other.m_nNextBlock;
    // Each copy closes its own handle on the one open file, so neither closes the other's.
    if (other.m_pFile != nullptr) {
        const int fd = ::dup(::fileno(other.m_pFile));
        if (fd >= 0) {
            m_pFile = ::fdopen(fd, "rb");
            if (m_pFile == nullptr) ::close(fd);
            else std::setvbuf(m_pFile, nullptr, _IONBF, 0);
        }
        // The duplicate shares the position, which this copy may not rely on.
        m_nCurrentLine = -1;
    }
    return *this;
}

CLineFile::~CLineFile() { Close(); }

BOOL CLineFile::Open(LPCWSTR lpszPath) {
    Close();
    m_pFile = OpenForReading(lpszPath);
    if (m_pFile == nullptr) return FALSE;
    unsigned char mark[2];
    const std::size_t n = ReadBytes(mark, 2);
    if (n == 2) {
        const unsigned unit = mark[0] | (mark[1] << 8);
        if (unit != 0xFEFF && unit != 0xFFFE) std::fseek(m_pFile, 0, SEEK_SET);
    }
    m_nDataStart = m_nScanned = static_cast<LONG>(std::ftell(m_pFile));
    m_blockFeeds.assign(1, 0);
    return TRUE;
}

BOOL CLineFile::Reopen(LPCWSTR lpszPath) {
    long offset = 0;
    if (m_pFile != nullptr) {
        offset = std::ftell(m_pFile);
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_pFile = OpenForReading(lpszPath);
    if (m_pFile == nullptr) return FALSE;
    return std::fseek(m_pFile, offset < 0 ? 0 : offset, SEEK_SET) == 0 ? TRUE : FALSE;
}

void CLineFile::Close() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_nCurrentLine = 0;
    m_nLineCount = 0;
    m_bEntireFileWritten = FALSE;
    m_bEntireFileRead = FALSE;
    m_nDataStart = m_nScanned = 0;
    m_blockFeeds.clear();
    for (Block& b : m_blocks) b = Block{};
    m_nNextBlock = 0;
}

void CLineFile::ReadEntireFile() {
    if (m_pFile == nullptr || m_bEntireFileRead) return;
    SeekToBeginning(2147483647);
}

void CLineFile::ThrowFileError() {
    const int error = errno;
    std::clearerr(m_pFile);
    AfxThrowFileException(CFileException::generic, error);
}

bool CLineFile::SeekTo(LONG offset) { return std::fseek(m_pFile, offset, SEEK_SET) == 0; }

std::size_t CLineFile::ReadBytes(void* out, std::size_t n) {
    const std::size_t got = std::fread(out, 1, n, m_pFile);
    gBytesRead += got;
    return got;
}

void CLineFile::ReadCounted(void* out, std::size_t n) {
    if (ReadBytes(out, n) == n) return;
    if (std::ferror(m_pFile)) ThrowFileError();
    std::clearerr(m_pFile);
    // The writer cut the file shorter than it was when its lines were counted.
    AfxThrowFileException(CFileException::generic, 0);
}

const CLineFile::Block& CLineFile::Decode(LONG nBlock) {
    const LONG from = m_nDataStart + nBlock * static_cast<LONG>(kScanChunk);
    const LONG to = std::min<LONG>(from + static_cast<LONG>(kScanChunk), m_nScanned);
    for (const Block& b : m_blocks)
        if (b.number == nBlock && b.end == to) return b;
    // The reads below move the stream: no line stands at its position any more.
    m_nCurrentLine = -1;
    Block& block = m_blocks[m_nNextBlock];
    m_nNextBlock = (m_nNextBlock + 1) % std::size(m_blocks);
    block = Block{};
    // One unit more in front, to see a CR just before a line feed that opens the block.
    const LONG readFrom = nBlock == 0 ? from : from - 2;
    std::vector<unsigned char> data(static_cast<std::size_t>(to - readFrom));
    if (!SeekTo(readFrom)) ThrowFileError();
    ReadCounted(data.data(), data.size());
    const std::size_t skip = static_cast<std::size_t>(from - readFrom);
    const LONG expected = (static_cast<std::size_t>(nBlock + 1) < m_blockFeeds.size() ? m_blockFeeds[nBlock + 1] : m_nLineCount) -
                          m_blockFeeds[nBlock];
    block.feeds.reserve(static_cast<std::size_t>(expected));
    ForEachLineFeed(data.data() + skip, data.size() - skip, [&](std::size_t lf) {
        const std::size_t at = lf + skip;
        const bool cr = at >= 2 && data[at - 2] == kCarriageReturn && data[at - 1] == 0;
        block.feeds.push_back((from + static_cast<LONG>(lf)) | (cr ? 1 : 0));
    });
    // Other text where the counted lines were: the file was rewritten under the view.
    if (static_cast<LONG>(block.feeds.size()) != expected) {
        block = Block{};
        AfxThrowFileException(CFileException::generic, 0);
    }
    block.number = nBlock;
    block.end = to;
    return block;
}

LONG CLineFile::Feed(LONG k) {
    if (k == 0) return m_nDataStart;
    // The block holding line feed k is the last one with fewer than k line feeds before it.
    const auto after = std::lower_bound(m_blockFeeds.begin(), m_blockFeeds.end(), k);
    const LONG nBlock = static_cast<LONG>(after - m_blockFeeds.begin()) - 1;
    const Block& block = Decode(nBlock);
    return block.feeds[static_cast<std::size_t>(k - m_blockFeeds[nBlock] - 1)];
}

BOOL CLineFile::SeekToBeginning(LONG nTarget) {
    if (m_pFile == nullptr) return FALSE;
    if (m_bEntireFileRead && nTarget > m_nLineCount) return FALSE;
    if (nTarget <= m_nLineCount) {
        if (nTarget == m_nCurrentLine) return TRUE;
        if (!SeekTo(LineStart(nTarget))) return FALSE;
        m_nCurrentLine = nTarget;
        return TRUE;
    }
    // Line feeds are counted on from where the last scan stopped; a line half written then gets
    // its whole length when its line feed is found, as lengths come from the feeds' offsets.
    if (!SeekTo(m_nScanned)) return FALSE;
    m_nCurrentLine = -1;
    const LONG block = static_cast<LONG>(kScanChunk);
    std::vector<unsigned char> chunk;
    // The first chunk is small, as a screenful needs little; a long scan reads ever larger chunks.
    for (std::size_t size = kScanChunk;; size = std::min(size * 2, kLargestScanChunk)) {
        chunk.resize(size);
        const std::size_t got = ReadBytes(chunk.data(), size);
        // A unit split by the chunk's end (or the file's, while it is written) is read again with
        // the next chunk.
        const std::size_t whole = got & ~static_cast<std::size_t>(1);
        // The chunk is counted block by block, each block's count recorded where the next begins.
        for (std::size_t at = 0; at < whole;) {
            const LONG intoBlock = (m_nScanned - m_nDataStart) % block;
            const std::size_t n = std::min<std::size_t>(whole - at, static_cast<std::size_t>(block - intoBlock));
            m_nLineCount += static_cast<LONG>(CountLineFeeds(chunk.data() + at, n));
            m_nScanned += static_cast<LONG>(n);
            at += n;
            if ((m_nScanned - m_nDataStart) % block == 0) m_blockFeeds.push_back(m_nLineCount);
        }
        // All the lines of a chunk already read are counted (they cost no further read), so the
        // next lines asked for are found without reading the same bytes again.
        if (m_nLineCount >= nTarget) {
            if (!SeekTo(LineStart(nTarget))) return FALSE;
            m_nCurrentLine = nTarget;
            return TRUE;
        }
        if (got < size) break;
        if (whole < got && !SeekTo(m_nScanned)) return FALSE;
    }
    if (std::ferror(m_pFile)) ThrowFileError();
    m_bEntireFileRead = m_bEntireFileWritten;
    if (SeekTo(LineStart(m_nLineCount))) m_nCurrentLine = m_nLineCount;
    return FALSE;
}

LPWSTR CLineFile::ReadLine(LONG nLine, LONG& nLength) {
    if (m_pFile == nullptr || nLine < 0) return nullptr;
    if (nLine >= m_nLineCount) {
        if (m_bEntireFileRead) return nullptr;
        if (!SeekToBeginning(nLine + 1)) return nullptr;
    }
    const LONG start = LineStart(nLine);
    const LONG end = Feed(nLine + 1);
    const LONG length = ((end & ~1) - start) / 2 - (end & 1);
    // The decoding above may have moved the stream; the line is read from its start.
    if (!SeekTo(start)) ThrowFileError();
    m_nCurrentLine = -1;
    std::unique_ptr<WCHAR, decltype(&std::free)> buffer(
        static_cast<LPWSTR>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(WCHAR))), &std::free);
    if (buffer == nullptr) return nullptr;
    ReadCounted(buffer.get(), static_cast<std::size_t>(length) * 2);
    buffer.get()[length] = 0;
    nLength = length;
    SeekToBeginning(nLine + 1);
    return buffer.release();
}

void CLineFile::FreeBuffer(LPWSTR pBuffer) { std::free(pBuffer); }

CBufferedLineFile::CBufferedLineFile() : m_lengths(10), m_lines(10) {}

CBufferedLineFile::~CBufferedLineFile() { FreeAllLines(); }

BOOL CBufferedLineFile::Open(LPCWSTR lpszPath) {
    FreeAllLines();
    return CLineFile::Open(lpszPath);
}

void CBufferedLineFile::Close() {
    FreeAllLines();
    CLineFile::Close();
}

void CBufferedLineFile::FreeAllLines() {
    m_lengths.RemoveAll();
    for (POSITION pos = m_lines.GetHeadPosition(); pos != nullptr;) FreeBuffer(static_cast<LPWSTR>(m_lines.GetNext(pos)));
    m_lines.RemoveAll();
    m_nFirst = m_nLast = -1;
}

LPCWSTR CBufferedLineFile::ReadLine(LONG nLine, LONG& nLength) {
    if (nLine < 0) return nullptr;
    if (m_nFirst >= 0 && nLine >= m_nFirst && nLine <= m_nLast) {
        const INT_PTR at = nLine - m_nFirst;
        nLength = static_cast<LONG>(reinterpret_cast<INT_PTR>(m_lengths.GetAt(m_lengths.FindIndex(at))));
        return static_cast<LPCWSTR>(m_lines.GetAt(m_lines.FindIndex(at)));
    }
    try {
        return Fill(nLine, nLength);
    } catch (...) {
        FreeAllLines();
        throw;
    }
}

LPCWSTR CBufferedLineFile::Fill(LONG nLine, LONG& nLength) {
    auto cache = [this](LONG length, LPWSTR buffer, bool atTail) {
        // A buffer that cannot be listed is freed here, so the cache never leaks what it read.
        try {
            if (m_lines.GetCount() >= m_nCapacity) {
                if (atTail) {
                    m_lengths.RemoveHead();
                    FreeBuffer(static_cast<LPWSTR>(m_lines.RemoveHead()));
                    ++m_nFirst;
                } else {
                    m_lengths.RemoveTail();
                    FreeBuffer(static_cast<LPWSTR>(m_lines.RemoveTail()));
                    --m_nLast;
                }
            }
            void* len = reinterpret_cast<void*>(static_cast<INT_PTR>(length));
            if (atTail) {
                m_lengths.AddTail(len);
                try {
                    m_lines.AddTail(buffer);
                } catch (...) {
                    m_lengths.RemoveTail();
                    throw;
                }
            } else {
                m_lengths.AddHead(len);
                try {
                    m_lines.AddHead(buffer);
                } catch (...) {
                    m_lengths.RemoveHead();
                    throw;
                }
            }
        } catch (...) {
            FreeBuffer(buffer);
            throw;
        }
    };
    if (m_nFirst < 0 || nLine >= m_nFirst) {
        if (m_nFirst >= 0 && nLine - m_nLast >= m_nCapacity) FreeAllLines();
        LONG at = m_nFirst < 0 ? nLine - 1 : m_nLast;
        LPCWSTR result = nullptr;
        while (at != nLine) {
            LONG length = 0;
            LPWSTR buffer = CLineFile::ReadLine(at + 1, length);
            if (buffer == nullptr) return nullptr;
            ++at;
            const bool wasEmpty = m_nFirst < 0;
            cache(length, buffer, true);
            if (wasEmpty) m_nFirst = m_nLast = at;
            else ++m_nLast;
            result = buffer;
            nLength = length;
        }
        return result;
    }
    if (m_nFirst - nLine >= m_nCapacity) FreeAllLines();
    LONG at = m_nFirst < 0 ? nLine + 1 : m_nFirst;
    LPCWSTR result = nullptr;
    while (at != nLine) {
        LONG length = 0;
        LPWSTR buffer = CLineFile::ReadLine(at - 1, length);
        if (buffer == nullptr) return nullptr;
        --at;
        const bool wasEmpty = m_nFirst < 0;
        cache(length, buffer, false);
        if (wasEmpty) m_nFirst = m_nLast = at;
        else --m_nFirst;
        result = buffer;
        nLength = length;
    }
    return result;
}
