// CTraceDDM: the indented text tree of names, values and sets that DDM objects trace themselves
// into, and the list of data blocks dumped after it.
//
// Every operation does nothing at trace level 0; data blocks are added from level 2. The blocks
// point at bytes owned by the traced objects, which must outlive the record. Growth failures are
// swallowed (the tree is then shorter): tracing never disturbs the traced objects.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

#include <cstddef>
#include <vector>

class CByteStream;

class CTraceDDM : public CObject {
public:
    CTraceDDM();
    explicit CTraceDDM(LPCWSTR lpszText);
    ~CTraceDDM() override;
    CTraceDDM(const CTraceDDM&) = delete;
    CTraceDDM& operator=(const CTraceDDM&) = delete;

    // 0 traces nothing, 1 names and values, 2 and above also data blocks.
    void SetTraceLevel(WORD wLevel) { m_wTraceLevel = wLevel; }
    WORD GetTraceLevel() const { return m_wTraceLevel; }

    void AddName(LPCWSTR lpszName);
    void AddValue(LPCWSTR lpszValue);
    void BeginSet();
    void EndSet();
    // A data block with its "Data at x'%08lX'" label. The stream form dumps the stream's first page.
    void AddData(const void* pBytes, DWORD dwLength);
    void AddData(const CByteStream* pStream);

    // Ends the text with a line break.
    void Format();
    const CStringW& GetString() const { return m_strText; }

    // The blocks in the order added, with their lengths; null and 0 after the last.
    const void* GetFirstData(DWORD& dwLength);
    const void* GetNextData(DWORD& dwLength);

private:
    enum { kNothing = 0, kName = 1, kValue = 2, kSetOpened = 3, kSetClosed = 4 };
    struct Block {
        const void* pBytes;
        DWORD dwLength;
        const CByteStream* pStream;
    };
    void Separate();
    void Append(const char16_t* lpsz);
    void AddDataBlock(const Block& block);
    const void* BlockAt(std::size_t index, DWORD& dwLength) const;

    CStringW m_strText;
    int m_nLastAction = kNothing;
    WORD m_wTraceLevel = 0;
    WORD m_wDepth = 0;
    std::vector<Block> m_blocks;
    std::size_t m_nNext = 0;
};
