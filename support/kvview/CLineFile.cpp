// The line index over a UTF-16 file, the 50-line cache over it and the two index stores.
#include "support/kvview/CLineFile.h"

#include "platform/mfc/CException.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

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

void CPosStore::SetPositions(LONG first, const LONG* values, std::size_t n) {
    CopyFrom(std::min<DWORD>(static_cast<DWORD>(first) * 4, GetLength()), values, static_cast<DWORD>(n * 4));
}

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

void CLengthStore::SetLengths(LONG first, const LONG* values, std::size_t n) {
    CopyFrom(std::min<DWORD>(static_cast<DWORD>(first) * 4, CByteStream::GetLength()), values, static_cast<DWORD>(n * 4));
}

CLineFile::CLineFile(const CLineFile& other) { *this = other; }

CLineFile& CLineFile::operator=(const CLineFile& other) {
    if (this == &other) return *this;
    Close();
    m_nCurrentLine = other.m_nCurrentLine;
    m_nLineCount = other.m_nLineCount;
    m_bEntireFileWritten = other.m_bEntireFileWritten;
    m_bEntireFileRead = other.m_bEntireFileRead;
    m_lineStarts = other.m_lineStarts;
    m_lineLengths = other.m_lineLengths;
    // Each copy closes its own handle on the one open file, so neither closes the other's.
    if (other.m_pFile != nullptr) {
        const int fd = ::dup(::fileno(other.m_pFile));
        if (fd >= 0) {
            m_pFile = ::fdopen(fd, "rb");
            if (m_pFile == nullptr) ::close(fd);
            else std::setvbuf(m_pFile, nullptr, _IONBF, 0);
        }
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
    m_lineStarts.SetPos(0, static_cast<LONG>(std::ftell(m_pFile)));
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
    m_lineStarts.Empty();
    m_lineLengths.Empty();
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

BOOL CLineFile::SeekToBeginning(LONG nTarget) {
    if (m_pFile == nullptr) return FALSE;
    if (m_bEntireFileRead && nTarget > m_nLineCount) return FALSE;
    if (nTarget < m_nLineCount) {
        if (nTarget == m_nCurrentLine) return TRUE;
        if (!SeekTo(m_lineStarts.GetPos(nTarget))) return FALSE;
        m_nCurrentLine = nTarget;
        return TRUE;
    }
    // New lines are always looked for from the recorded start of the first unfinished one.
    LONG offset = m_lineStarts.GetPos(m_nLineCount);
    if (!SeekTo(offset)) return FALSE;
    m_nCurrentLine = m_nLineCount;
    if (m_nCurrentLine >= nTarget) return m_nCurrentLine == nTarget ? TRUE : FALSE;

    bool crSeen = false;
    LONG count = 0;
    std::vector<unsigned char> chunk(kScanChunk);
    std::vector<LONG> starts, lengths;
    for (;;) {
        const std::size_t got = ReadBytes(chunk.data(), chunk.size());
        // A unit split by the chunk's end (or the file's, while it is written) is read again with
        // the next chunk.
        const std::size_t whole = got & ~static_cast<std::size_t>(1);
        const unsigned char* const data = chunk.data();
        const LONG chunkStart = offset;
        // Line feeds are found with memchr over the bytes: a 0x0A byte is one only at a unit's
        // start with a zero high byte.
        auto nextLineFeed = [&](std::size_t from) {
            while (from < whole) {
                const void* hit = std::memchr(data + from, kLineFeed, whole - from);
                if (hit == nullptr) break;
                const std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
                if ((at & 1) == 0 && data[at + 1] == 0) return at;
                from = at + 1;
            }
            return whole;
        };
        // The chunk's lines go into the index stores in one write each.
        starts.clear();
        lengths.clear();
        for (std::size_t i = 0; i < whole;) {
            const std::size_t lf = nextLineFeed(i);
            if (lf > i) {
                count += static_cast<LONG>((lf - i) / 2);
                crSeen = data[lf - 2] == kCarriageReturn && data[lf - 1] == 0;
            }
            if (lf == whole) break;
            if (crSeen) --count;
            lengths.push_back(count);
            starts.push_back(chunkStart + static_cast<LONG>(lf + 2));
            crSeen = false;
            count = 0;
            i = lf + 2;
        }
        if (!lengths.empty()) {
            m_lineLengths.SetLengths(m_nLineCount, lengths.data(), lengths.size());
            m_lineStarts.SetPositions(m_nLineCount + 1, starts.data(), starts.size());
            m_nLineCount += static_cast<LONG>(lengths.size());
        }
        offset = chunkStart + static_cast<LONG>(whole);
        // The lines of a chunk already read are all indexed (they cost no further read), so the
        // next lines asked for are found without reading the same bytes again.
        if (m_nLineCount >= nTarget) {
            if (!SeekTo(m_lineStarts.GetPos(nTarget))) return FALSE;
            m_nCurrentLine = nTarget;
            return TRUE;
        }
        if (got < chunk.size()) break;
        if (whole < got && !SeekTo(offset)) return FALSE;
    }
    m_nCurrentLine = m_nLineCount;
    if (std::ferror(m_pFile)) ThrowFileError();
    SeekTo(m_lineStarts.GetPos(m_nLineCount));
    m_bEntireFileRead = m_bEntireFileWritten;
    return m_nCurrentLine == nTarget ? TRUE : FALSE;
}

LPWSTR CLineFile::ReadLine(LONG nLine, LONG& nLength) {
    if (m_pFile == nullptr || nLine < 0) return nullptr;
    if (nLine >= m_nLineCount) {
        if (m_bEntireFileRead) return nullptr;
        if (!SeekToBeginning(nLine + 1)) return nullptr;
    }
    SeekToBeginning(nLine);
    // The scan above may have left the stream anywhere; the line is read from its recorded start.
    if (!SeekTo(m_lineStarts.GetPos(nLine))) ThrowFileError();
    m_nCurrentLine = nLine;
    const LONG length = m_lineLengths.GetLength(nLine);
    auto* buffer = static_cast<LPWSTR>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(WCHAR)));
    if (buffer == nullptr) return nullptr;
    const std::size_t want = static_cast<std::size_t>(length) * 2;
    if (ReadBytes(buffer, want) < want) {
        std::free(buffer);
        if (std::ferror(m_pFile)) ThrowFileError();
        std::clearerr(m_pFile);
        // The writer cut the file shorter than it was when the line was indexed.
        AfxThrowFileException(CFileException::generic, 0);
    }
    buffer[length] = 0;
    nLength = length;
    SeekToBeginning(nLine + 1);
    return buffer;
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
