// The line files of the file viewer: a UTF-16 text file read line by line through a lazily built
// index of line starts and lengths (CLineFile), a cache of the last 50 lines read over it
// (CBufferedLineFile), and the two index arrays (CPosStore, CLengthStore).
//
// The file is read as UTF-16 little-endian units; a leading byte order mark is skipped; a line ends
// with LF, a CR just before it belonging to the line end; text after the last LF is not a line
// until its LF is written, so a file that another process is still writing is shown up to its last
// complete line and picked up further on later calls. Opening reads 2 bytes; asking for line n
// reads on to the start of line n + 1, in chunks of kScanChunk bytes, and indexes every complete
// line of the chunks it read; every recorded line costs 8 bytes of index. A read that finds fewer units than were indexed, and a stream error, throw a
// CFileException* (cause generic, the system's error number). Operations on a closed file do
// nothing: reads give null or FALSE. A copy has its own handle on the same open file. One thread.
#pragma once

#include "platform/kvbytstr/CByteStream.h"
#include "platform/mfc/CPtrList.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Entry i: the byte offset in the file of line i's first unit, 4 bytes in machine order at 4·i.
class CPosStore : public CByteStream {
public:
    CPosStore() = default;
    CPosStore(const CPosStore&) = default;
    CPosStore& operator=(const CPosStore&) = default;
    ~CPosStore() override;
    void Empty() { CByteStream::Empty(0); }
    LONG GetPos(LONG i) const;
    // Overwrites entry i when it exists, else appends it (entries are set in index order).
    void SetPos(LONG i, LONG value);
    // Entries first .. first + n - 1 at once, the same way.
    void SetPositions(LONG first, const LONG* values, std::size_t n);
};

// Entry i: the length of line i in UTF-16 units, without its line end.
class CLengthStore : public CByteStream {
public:
    CLengthStore() = default;
    CLengthStore(const CLengthStore&) = default;
    CLengthStore& operator=(const CLengthStore&) = default;
    ~CLengthStore() override;
    void Empty() { CByteStream::Empty(0); }
    LONG GetLength(LONG i) const;
    void SetLength(LONG i, LONG value);
    void SetLengths(LONG first, const LONG* values, std::size_t n);
};

class CLineFile {
public:
    // Bytes read from a file at once while looking for line ends.
    static constexpr std::size_t kScanChunk = 64 * 1024;

    CLineFile() = default;
    CLineFile(const CLineFile& other);
    CLineFile& operator=(const CLineFile& other);
    ~CLineFile();

    // FALSE when the file cannot be opened (the object is then closed).
    BOOL Open(LPCWSTR lpszPath);
    // Renews the handle where the writer may have extended the file; the index stays. FALSE when
    // it cannot be opened again (no stream is then open, the index stays) or the position is gone.
    BOOL Reopen(LPCWSTR lpszPath);
    void Close();
    // Indexes the whole file (unless its end is known already).
    void ReadEntireFile();
    // Line nLine's units and a terminating 0, or null when it is not complete (yet) or the file
    // is closed; the caller frees it with FreeBuffer.
    LPWSTR ReadLine(LONG nLine, LONG& nLength);
    void FreeBuffer(LPWSTR pBuffer);

    LONG GetNumberOfLines() const { return m_nLineCount; }
    BOOL IsOpen() const { return m_pFile != nullptr; }
    BOOL GetEntireFileRead() const { return m_bEntireFileRead; }
    void SetEntireFileRead(BOOL b) { m_bEntireFileRead = b; }
    BOOL GetEntireFileWritten() const { return m_bEntireFileWritten; }
    void SetEntireFileWritten(BOOL b) { m_bEntireFileWritten = b; }

protected:
    // Positions the file at line nTarget's first unit, scanning for line ends as far as needed.
    BOOL SeekToBeginning(LONG nTarget);

private:
    [[noreturn]] void ThrowFileError();
    bool SeekTo(LONG offset);
    std::size_t ReadBytes(void* out, std::size_t n);

    LONG m_nCurrentLine = 0;
    LONG m_nLineCount = 0;
    BOOL m_bEntireFileWritten = FALSE;
    BOOL m_bEntireFileRead = FALSE;
    std::FILE* m_pFile = nullptr;
    CPosStore m_lineStarts;
    CLengthStore m_lineLengths;
};

class CBufferedLineFile : public CLineFile {
public:
    CBufferedLineFile();
    CBufferedLineFile(const CBufferedLineFile&) = delete;
    CBufferedLineFile& operator=(const CBufferedLineFile&) = delete;
    ~CBufferedLineFile();

    // Opens through an empty cache, so no line of a previous file is ever returned.
    BOOL Open(LPCWSTR lpszPath);
    void Close();
    // The cached line (owned by the cache until it is evicted, FreeAllLines or Close), or null.
    // A failure while filling empties the cache and passes the exception on.
    LPCWSTR ReadLine(LONG nLine, LONG& nLength);

protected:
    void FreeAllLines();

private:
    LPCWSTR Fill(LONG nLine, LONG& nLength);

    CPtrList m_lengths;
    CPtrList m_lines;
    LONG m_nFirst = -1;
    LONG m_nLast = -1;
    LONG m_nCapacity = 50;
};

namespace vyk::kvview {
// Bytes this process's line files have read from disk, for measuring that a view reads only what
// it shows.
std::uint64_t BytesRead();
} // namespace vyk::kvview
