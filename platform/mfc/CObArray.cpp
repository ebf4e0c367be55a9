// The object arrays: storage growth, insertion and removal, and the owning rules of CObArrayEx.
#include "platform/mfc/CObArray.h"

#include "platform/mfc/CException.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

// Stores CObject pointers in one heap buffer, where m_nSize counts the slots in use and m_nMaxSize
// the slots allocated. Growth funnels through CObArray::SetSize, which the adding and inserting
// methods call before they write into the new slots. The owning class reuses that storage code and
// adds deletion around it while m_bPurge is set. Its methods hide the base ones instead of
// overriding them, so the static type at the call decides whether elements are deleted.
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CObArrayEx, CObArray)

CObArray::~CObArray() { delete[] m_pData; }

// Allocation comes before any change to the buffer or the sizes, so when it throws, the old
// elements and size are still intact. Slots gained are set to null in both branches, because
// RemoveAt and shrinking leave old pointers behind m_nSize.
void CObArray::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
    if (nNewSize < 0) nNewSize = 0;
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    if (nNewSize <= m_nMaxSize) {
        if (nNewSize > m_nSize) std::fill(m_pData + m_nSize, m_pData + nNewSize, nullptr);
        m_nSize = nNewSize;
        // Size zero releases the buffer as well, so RemoveAll gives memory back, while shrinking
        // to any other size keeps the capacity.
        if (nNewSize == 0) {
            delete[] m_pData;
            m_pData = nullptr;
            m_nMaxSize = 0;
        }
        return;
    }
    INT_PTR grow = m_nGrowBy;
    // With no step set, growth is an eighth of the size, held between 4 and 1024. A full array of
    // 100 that needs 101 slots grows by 12 to 112; an empty one starts with 4.
    if (grow == 0) grow = std::clamp<INT_PTR>(m_nSize / 8, 4, 1024);
    INT_PTR newMax = std::max(nNewSize, m_nMaxSize + grow);
    CObject** pNew = new (std::nothrow) CObject*[static_cast<std::size_t>(newMax)];
    if (pNew == nullptr) AfxThrowMemoryException();
    std::copy(m_pData, m_pData + m_nSize, pNew);
    std::fill(pNew + m_nSize, pNew + newMax, nullptr);
    delete[] m_pData;
    m_pData = pNew;
    m_nSize = nNewSize;
    m_nMaxSize = newMax;
}

// Trims the capacity to the size; an empty array ends with no buffer at all. Pointers obtained
// earlier from GetData or ElementAt are stale afterwards.
void CObArray::FreeExtra() {
    if (m_nSize == m_nMaxSize) return;
    CObject** pNew = nullptr;
    if (m_nSize > 0) {
        pNew = new (std::nothrow) CObject*[static_cast<std::size_t>(m_nSize)];
        if (pNew == nullptr) AfxThrowMemoryException();
        std::copy(m_pData, m_pData + m_nSize, pNew);
    }
    delete[] m_pData;
    m_pData = pNew;
    m_nMaxSize = m_nSize;
}

CObject* CObArray::GetAt(INT_PTR nIndex) const {
    assert(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
}

void CObArray::SetAt(INT_PTR nIndex, CObject* newElement) {
    assert(nIndex >= 0 && nIndex < m_nSize);
    m_pData[nIndex] = newElement;
}

CObject*& CObArray::ElementAt(INT_PTR nIndex) {
    assert(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
}

void CObArray::SetAtGrow(INT_PTR nIndex, CObject* newElement) {
    assert(nIndex >= 0);
    if (nIndex >= m_nSize) SetSize(nIndex + 1);
    m_pData[nIndex] = newElement;
}

INT_PTR CObArray::Add(CObject* newElement) {
    INT_PTR nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

INT_PTR CObArray::Append(const CObArray& src) {
    INT_PTR nOldSize = m_nSize;
    INT_PTR nCount = src.m_nSize;  // read first: src may be this array
    SetSize(m_nSize + nCount);
    // src.m_pData is read after SetSize, so appending an array to itself copies from the
    // reallocated buffer.
    std::copy(src.m_pData, src.m_pData + nCount, m_pData + nOldSize);
    return nOldSize;
}

void CObArray::Copy(const CObArray& src) {
    if (&src == this) return;
    SetSize(src.m_nSize);
    std::copy(src.m_pData, src.m_pData + src.m_nSize, m_pData);
}

void CObArray::InsertAt(INT_PTR nIndex, CObject* newElement, INT_PTR nCount) {
    assert(nIndex >= 0 && nCount >= 0);
    if (nCount <= 0) return;
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount);
    } else {
        INT_PTR nOldSize = m_nSize;
        SetSize(m_nSize + nCount);
        // Source and target overlap, so the tail is moved from its last element down. Inserting 2
        // at index 1 of 5 moves elements 1 to 4 into slots 3 to 6.
        std::copy_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    }
    std::fill(m_pData + nIndex, m_pData + nIndex + nCount, newElement);
}

void CObArray::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    assert(nIndex >= 0 && nCount >= 0);
    if (nIndex < 0 || nIndex >= m_nSize || nCount <= 0) return;
    // The count is clipped to the tail: removing 10 from index 3 of 5 removes 2. Capacity stays as
    // it was.
    nCount = std::min(nCount, m_nSize - nIndex);
    std::copy(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    m_nSize -= nCount;
}

void CObArray::InsertAt(INT_PTR nStartIndex, CObArray* pNewArray) {
    if (pNewArray == nullptr || pNewArray->m_nSize == 0) return;
    // Copy first: the other array may be this one.
    std::vector<CObject*> items(pNewArray->m_pData, pNewArray->m_pData + pNewArray->m_nSize);
    // Opens the whole gap with one insertion, using the first pointer as filler; the next line
    // overwrites it with the real sequence.
    InsertAt(nStartIndex, items[0], static_cast<INT_PTR>(items.size()));
    std::copy(items.begin(), items.end(), m_pData + nStartIndex);
}

// Deletes what is left before the base destructor frees the pointer buffer. Each slot is cleared
// before its element is deleted, so an element's destructor that looks into the array finds null
// there and not a dying object.
CObArrayEx::~CObArrayEx() {
    if (!m_bPurge) return;
    for (INT_PTR i = 0; i < m_nSize; ++i) {
        CObject* p = m_pData[i];
        m_pData[i] = nullptr;
        delete p;
    }
}

void CObArrayEx::SetAt(INT_PTR nIndex, CObject* newElement) {
    CObject* old = CObArray::GetAt(nIndex);
    CObArray::SetAt(nIndex, newElement);
    // Storing the element that is already there must not free it.
    if (m_bPurge && old != newElement) delete old;
}

// An index inside the array replaces an element and so goes through the owning SetAt; past the end
// nothing leaves, and the base version is enough.
void CObArrayEx::SetAtGrow(INT_PTR nIndex, CObject* newElement) {
    if (nIndex < m_nSize) SetAt(nIndex, newElement);
    else CObArray::SetAtGrow(nIndex, newElement);
}

INT_PTR CObArrayEx::Add(CObject* newElement) {
    INT_PTR nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

void CObArrayEx::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    if (nIndex < 0 || nIndex >= m_nSize || nCount <= 0) return;
    INT_PTR nEnd = std::min(nIndex + nCount, m_nSize);
    if (m_bPurge) {
        for (INT_PTR i = nIndex; i < nEnd; ++i) {
            CObject* p = m_pData[i];
            m_pData[i] = nullptr;
            delete p;
        }
    }
    // The base call only closes the gap; in purge mode the slots it drops are already null.
    // Passing nEnd - nIndex keeps both steps on the same clipped range.
    CObArray::RemoveAt(nIndex, nEnd - nIndex);
}

void CObArrayEx::SetSize(INT_PTR nNewSize, INT_PTR) {
    if (nNewSize < 0) nNewSize = 0;
    if (m_bPurge) {
        for (INT_PTR i = nNewSize; i < m_nSize; ++i) {
            CObject* p = m_pData[i];
            m_pData[i] = nullptr;
            delete p;
        }
    }
    // Called without a growth argument, so the default of -1 leaves m_nGrowBy unchanged.
    CObArray::SetSize(nNewSize);
}

void CObArrayEx::InsertAt(INT_PTR nStartIndex, CObArrayEx* pNewArray) {
    if (pNewArray == nullptr) return;
    if (pNewArray == this && m_bPurge) {
        // An owning array cannot hold its elements twice.
        assert(!"CObArrayEx::InsertAt of an owning array into itself");
        return;
    }
    // Ownership moves only when both sides own. In the other cases plain pointers are copied and
    // the source keeps its own.
    if (!(m_bPurge && pNewArray->m_bPurge)) {
        CObArray::InsertAt(nStartIndex, pNewArray);
        return;
    }
    // The source keeps its size and ends up with null slots.
    for (INT_PTR i = 0; i < pNewArray->m_nSize; ++i) {
        // The slot is made before the element is taken, so a memory failure leaves it with its owner.
        CObArray::InsertAt(nStartIndex + i, nullptr, 1);
        m_pData[nStartIndex + i] = pNewArray->TakeAt(i);
    }
}

CObject* CObArrayEx::TakeAt(INT_PTR nIndex) {
    CObject*& slot = CObArray::ElementAt(nIndex);
    CObject* p = slot;
    slot = nullptr;
    return p;
}
