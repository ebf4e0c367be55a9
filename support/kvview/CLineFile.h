// The line files of the file viewer: a UTF-16 text file read line by line through a lazily built
// index of its line feeds (CLineFile), a cache of the last 50 lines read over it
// (CBufferedLineFile), and two arrays of 4-byte entries for hosts (CPosStore, CLengthStore).
//
// The file is read as UTF-16 little-endian units; a leading byte order mark is skipped; a line ends
// with LF, a CR just before it belonging to the line end; text after the last LF is not a line
// until its LF is written, so a file that another process is still writing is shown up to its last
// complete line and picked up further on later calls. Opening reads 2 bytes; asking for line n
// counts line feeds on to the start of line n + 1, reading chunks of kScanChunk bytes that grow to
// kLargestScanChunk. The index keeps, for every block of kScanChunk bytes, how many line feeds
// come before it (4 bytes per block, not per line), and finds a line's start and length by reading
// the block that holds it again; the few blocks read last are kept, so that a screenful costs one
// read of each of its lines. Reaching the end of a large file thus costs one pass over it and no
// memory per line. A read that finds fewer units than were indexed, and a stream error, throw a
// CFileException* (cause generic, the system's error number). Operations on a closed file do
// nothing: reads give null or FALSE. A copy has its own handle on the same open file. One thread.
#pragma once

#include "platform/kvbytstr/CByteStream.h"
#include "platform/mfc/CPtrList.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
};

class CLineFile {
public:
    // The size of an index block, and of the first read of a scan for line ends; the most a long
    // scan's reads grow to.
    static constexpr std::size_t kScanChunk = 64 * 1024;
    static constexpr std::size_t kLargestScanChunk = 256 * 1024;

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
    // The line feeds of one index block: their file offsets, bit 0 set where a CR comes before.
    struct Block {
        LONG number = -1;
        LONG end = 0;
        std::vector<LONG> feeds;
    };

    [[noreturn]] void ThrowFileError();
    bool SeekTo(LONG offset);
    std::size_t ReadBytes(void* out, std::size_t n);
    // Reads n bytes of lines already counted; fewer throw a file exception.
    void ReadCounted(void* out, std::size_t n);
    // Line feed k (1 .. line count) as stored in its block, or line 0's start for k = 0.
    LONG Feed(LONG k);
    LONG LineStart(LONG nLine) { return nLine == 0 ? m_nDataStart : (Feed(nLine) & ~1) + 2; }
    const Block& Decode(LONG nBlock);

    LONG m_nCurrentLine = 0;
    LONG m_nLineCount = 0;
    BOOL m_bEntireFileWritten = FALSE;
    BOOL m_bEntireFileRead = FALSE;
    std::FILE* m_pFile = nullptr;
    // The offset of line 0, and how far the units have been scanned for line feeds.
    LONG m_nDataStart = 0;
    LONG m_nScanned = 0;
    // Entry b: the line feeds before block b, which starts kScanChunk * b bytes after line 0.
    std::vector<LONG> m_blockFeeds;
    Block m_blocks[4];
    std::size_t m_nNextBlock = 0;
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
