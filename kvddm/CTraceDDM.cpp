// CTraceDDM: building the indented trace text and keeping the data blocks in order.
#include "kvddm/CTraceDDM.h"

#include "platform/kvbytstr/CByteStream.h"

#include <cstdint>
#include <cstdio>
#include <new>

// Builds one text string and a parallel list of data blocks. Names, values and sets append to the
// string, where the last action decides whether a comma comes first and the set depth decides the
// indentation. A data block leaves only an address label in the text; its pointer is queued for
// GetFirstData and GetNextData to hand out later. The level starts at 0, so SetTraceLevel must
// come before anything is added.
CTraceDDM::CTraceDDM() = default;
CTraceDDM::CTraceDDM(LPCWSTR lpszText) : m_strText(lpszText) {}
CTraceDDM::~CTraceDDM() = default;

void CTraceDDM::Append(const char16_t* lpsz) {
    try {
        m_strText += lpsz;
    } catch (const std::bad_alloc&) {
        // A shorter tree rather than a failed caller.
    }
}

// Nothing is written at the start or just after an opening bracket. Name A, value 1, a set holding
// name B, then EndSet give "A, 1(", a line break, two spaces and "B)".
void CTraceDDM::Separate() {
    if (m_nLastAction == kName || m_nLastAction == kValue || m_nLastAction == kSetClosed) Append(u", ");
}

void CTraceDDM::AddName(LPCWSTR lpszName) {
    if (m_wTraceLevel == 0) return;
    Separate();
    if (m_wDepth > 0) {
        Append(u"\r\n");
        for (WORD i = 0; i < m_wDepth; ++i) Append(u"  ");
    } else if (m_nLastAction != kNothing) {
        Append(u"\r\n");
    }
    Append(lpszName != nullptr ? lpszName : u"");
    m_nLastAction = kName;
}

void CTraceDDM::AddValue(LPCWSTR lpszValue) {
    if (m_wTraceLevel == 0) return;
    Separate();
    Append(lpszValue != nullptr ? lpszValue : u"");
    m_nLastAction = kValue;
}

void CTraceDDM::BeginSet() {
    if (m_wTraceLevel == 0) return;
    Append(u"(");
    ++m_wDepth;
    m_nLastAction = kSetOpened;
}

void CTraceDDM::EndSet() {
    if (m_wTraceLevel == 0) return;
    Append(u")");
    // The guard keeps an unmatched EndSet from wrapping the unsigned depth to 65535.
    if (m_wDepth > 0) --m_wDepth;
    m_nLastAction = kSetClosed;
}

void CTraceDDM::AddDataBlock(const Block& block) {
    DWORD length = 0;
    const void* shown = block.pStream != nullptr ? block.pStream->GetFirstPage(length) : block.pBytes;
    Separate();
    char label[48];
    std::snprintf(label, sizeof label, "Data at x'%08lX'",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(shown)));
    std::u16string wide(label, label + std::char_traits<char>::length(label));
    Append(wide.c_str());
    try {
        // If this fails, the label stays in the text without a matching block.
        m_blocks.push_back(block);
    } catch (const std::bad_alloc&) {
    }
    m_nLastAction = kValue;
}

void CTraceDDM::AddData(const void* pBytes, DWORD dwLength) {
    if (m_wTraceLevel < 2) return;
    AddDataBlock(Block{pBytes, dwLength, nullptr});
}

void CTraceDDM::AddData(const CByteStream* pStream) {
    if (m_wTraceLevel < 2 || pStream == nullptr) return;
    AddDataBlock(Block{nullptr, 0, pStream});
}

void CTraceDDM::Format() { Append(u"\r\n"); }

const void* CTraceDDM::BlockAt(std::size_t index, DWORD& dwLength) const {
    dwLength = 0;
    if (index >= m_blocks.size()) return nullptr;
    const Block& b = m_blocks[index];
    // A stream's page is looked up at fetch time, not when it was added.
    if (b.pStream != nullptr) return b.pStream->GetFirstPage(dwLength);
    dwLength = b.dwLength;
    return b.pBytes;
}

const void* CTraceDDM::GetFirstData(DWORD& dwLength) {
    m_nNext = 0;
    return GetNextData(dwLength);
}

const void* CTraceDDM::GetNextData(DWORD& dwLength) {
    const void* p = BlockAt(m_nNext, dwLength);
    // The index stops at the block count, so further calls keep returning null.
    if (m_nNext < m_blocks.size()) ++m_nNext;
    return p;
}
