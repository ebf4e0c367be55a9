// CByteStream: the byte buffer with a read cursor that the DDM and error libraries read and build
// wire data in.
//
// Stands in for the maker's kvbytstr byte stream. All state is in the object (this process); an
// object is used by one thread at a time. Multi-byte values are big-endian, as on the DRDA wire.
// Deliberate differences: storage is one contiguous block (the "pages" are a view onto its first
// CBytePage::m_dwPageSize bytes), and an access outside the bytes present throws std::out_of_range
// instead of reading or writing past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

// The page unit of a stream: traces show at most one page of a stream's bytes.
struct CBytePage {
    static constexpr DWORD m_dwPageSize = 4096;
};

class CByteStream {
public:
    CByteStream() = default;
    CByteStream(const CByteStream& other);
    CByteStream(CByteStream&& other) noexcept;
    CByteStream& operator=(const CByteStream& other);
    CByteStream& operator=(CByteStream&& other) noexcept;
    virtual ~CByteStream();

    // Equal when the contents are equal; cursors and storage kinds are not compared.
    bool operator==(const CByteStream& other) const;

    // Length, emptiness and the cursor. Empty() drops the contents, resets the cursor and keeps the
    // stream's storage kind; the argument reserves that many bytes of internal storage.
    DWORD GetLength() const { return m_dwLength; }
    BOOL IsEmpty() const { return m_dwLength == 0; }
    void Empty(DWORD dwReserve = 0);
    DWORD GetCurrentOffset() const { return m_dwOffset; }
    // Moves the cursor to an absolute offset in 0..length.
    void SetCurrentOffset(DWORD dwOffset);
    // Moves the cursor by n (negative moves back); it must stay within 0..length.
    void Skip(std::int64_t n);
    // Bytes from the cursor to the end.
    DWORD GetRemaining() const { return m_dwLength - m_dwOffset; }
    BOOL IsByteAvailable(DWORD dwOffset) const { return dwOffset < m_dwLength; }
    // TRUE when count bytes starting at offset are all present.
    BOOL AreBytesAvailable(DWORD dwOffset, std::uint64_t count) const {
        return dwOffset <= m_dwLength && count <= m_dwLength - dwOffset;
    }

    // Values at an absolute offset, most significant byte first; the cursor stays.
    BYTE GetByte(DWORD dwOffset) const;
    WORD GetWord(DWORD dwOffset) const;
    DWORD GetDWord(DWORD dwOffset) const;
    ULONGLONG GetInt48(DWORD dwOffset) const;
    ULONGLONG GetInt64(DWORD dwOffset) const;

    // Values written at an absolute offset; writing at (or across) the length grows the stream. An
    // offset beyond the length throws: a stream never has holes.
    void SetByte(DWORD dwOffset, BYTE value);
    void SetWord(DWORD dwOffset, WORD value);
    void SetDWord(DWORD dwOffset, DWORD value);
    void SetInt48(DWORD dwOffset, ULONGLONG value);
    void SetInt64(DWORD dwOffset, ULONGLONG value);

    // Writes bytes at dst (at most the length), growing the stream. The stream form copies count
    // bytes from offset of the source; count 0 means to the source's end. Self-copy is allowed.
    void CopyFrom(DWORD dwDst, const CByteStream& source, DWORD dwOffset = 0, DWORD dwCount = 0);
    void CopyFrom(DWORD dwDst, const void* pBytes, DWORD dwCount);
    // Appends at the end of the stream.
    void Append(const void* pBytes, DWORD dwCount) { CopyFrom(m_dwLength, pBytes, dwCount); }
    void Append(const CByteStream& source) { CopyFrom(m_dwLength, source, 0, 0); }

    // Copies count bytes from offset into out and returns the count copied. A nonzero outSize is the
    // size of out: at most that many bytes are written. Count 0 means to the stream's end.
    DWORD CopyTo(DWORD dwOffset, void* pOut, DWORD dwCount, DWORD dwOutSize = 0) const;

    // Hex text (upper case, no separators) of count bytes from offset (count 0: to the end).
    void CopyToHex(DWORD dwOffset, std::string& out, DWORD dwCount = 0) const;
    void CopyToHex(DWORD dwOffset, std::u16string& out, DWORD dwCount = 0) const;
    // Writes the bytes that hex digit pairs spell at dst, skipping blanks (space, tab, CR, LF).
    // Returns FALSE and leaves the stream unchanged on any other character or an odd digit count.
    BOOL CopyFromHex(DWORD dwDst, std::string_view text);
    BOOL CopyFromHex(DWORD dwDst, std::u16string_view text);

    // GetBuffer(n) makes the storage internal and at least n bytes long and returns it; GetBuffer(0)
    // returns the storage as it is. ReleaseBuffer(n) then sets the length to n (at most the storage
    // obtained). GetBufferSetLength(n) makes the length n at once (new bytes are zero).
    BYTE* GetBuffer(DWORD dwMinLength);
    void ReleaseBuffer(DWORD dwNewLength);
    BYTE* GetBufferSetLength(DWORD dwNewLength);
    // The contents as contiguous bytes (may be null when empty); valid until the next change.
    const BYTE* GetData() const { return m_pData; }
    operator const BYTE*() const { return m_pData; }

    // Reads count caller bytes in place, without a copy: the caller keeps them alive and unchanged
    // while the stream uses them. A write to a read-only stream first copies the bytes in.
    void SetReadOnlyBuffer(const void* pBytes, DWORD dwCount);
    // Own storage again: the stream becomes empty and internal.
    void SetInternalBuffer();
    BOOL IsReadOnly() const { return m_bReadOnly; }

    // The first page: min(length, CBytePage::m_dwPageSize) bytes, null when empty.
    const BYTE* GetFirstPage(DWORD& dwLength) const;
    // TRUE when the whole contents fit in one page.
    BOOL IsSinglePage() const { return m_dwLength <= CBytePage::m_dwPageSize; }

    // Decodes the whole contents from wCCSID (0: native) to UTF-16 text. Converts the contents in
    // place from one CCSID to another. Both return nonzero on success and leave their output (the
    // text, the stream) unchanged on failure.
    BOOL TranslateCCSID(WORD wCCSID, std::u16string& strText) const;
    BOOL TranslateCCSID(WORD wFromCCSID, WORD wToCCSID);

private:
    void CheckRange(DWORD dwOffset, std::uint64_t count) const;
    // Makes the storage internal and the length at least n; returns the writable bytes.
    BYTE* MakeWritable(std::uint64_t n);
    // Writes the low N bytes of value, most significant first, growing the stream as needed.
    template <int N> void SetBigEndian(DWORD dwOffset, ULONGLONG value);
    void Rebind();

    std::vector<BYTE> m_storage;
    const BYTE* m_pData = nullptr;  // the bytes read: m_storage.data() or the caller's buffer
    DWORD m_dwLength = 0;
    DWORD m_dwOffset = 0;
    BOOL m_bReadOnly = FALSE;
    DWORD m_dwBufferLength = 0;  // storage handed out by GetBuffer, bound for ReleaseBuffer
};
