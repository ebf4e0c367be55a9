// CObArray, the framework's growable array of CObject pointers, and CObArrayEx, its owning form.
//
// Stands in for the framework's object array. CObArray never owns its elements. CObArrayEx owns
// them while its purge flag is set (the default): replacing, removing or shrinking deletes the
// elements that leave, `TakeAt` hands one over, and the destructor deletes what is left. With the
// flag clear it behaves as CObArray. As in the framework the operations are not virtual: a
// CObArrayEx used through a CObArray pointer or reference behaves as a CObArray. State: per object;
// not safe across threads without the caller's lock. Allocation failure throws CMemoryException*.
#pragma once

#include "platform/mfc/CObject.h"

class CObArray : public CObject {
    DECLARE_DYNAMIC(CObArray)

public:
    CObArray() = default;
    ~CObArray() override;
    CObArray(const CObArray&) = delete;
    CObArray& operator=(const CObArray&) = delete;

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // nGrowBy -1 keeps the current growth step; new slots are null.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0); }

    // Index must be within [0, GetSize()).
    CObject* GetAt(INT_PTR nIndex) const;
    void SetAt(INT_PTR nIndex, CObject* newElement);
    CObject*& ElementAt(INT_PTR nIndex);
    const CObject** GetData() const { return const_cast<const CObject**>(m_pData); }
    CObject** GetData() { return m_pData; }

    // Grows the array as needed (new slots null) and stores newElement at nIndex.
    void SetAtGrow(INT_PTR nIndex, CObject* newElement);
    INT_PTR Add(CObject* newElement);
    INT_PTR Append(const CObArray& src);
    void Copy(const CObArray& src);

    CObject* operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    CObject*& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    // Inserts nCount copies of newElement at nIndex (growing when nIndex is past the end).
    void InsertAt(INT_PTR nIndex, CObject* newElement, INT_PTR nCount = 1);
    // Removes nCount slots from nIndex (clipped to the array).
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
    // Inserts all of pNewArray's pointers at nStartIndex.
    void InsertAt(INT_PTR nStartIndex, CObArray* pNewArray);

protected:
    CObject** m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;
};

class CObArrayEx : public CObArray {
    DECLARE_DYNAMIC(CObArrayEx)

public:
    CObArrayEx() = default;
    ~CObArrayEx() override;

    BOOL GetPurge() const { return m_bPurge; }
    void SetPurge(BOOL bPurge) { m_bPurge = bPurge; }

    // With the purge flag set each of these deletes the elements that leave the array.
    void SetAt(INT_PTR nIndex, CObject* newElement);
    void SetAtGrow(INT_PTR nIndex, CObject* newElement);
    INT_PTR Add(CObject* newElement);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
    // The growth argument is accepted and not used: the base growth applies.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void RemoveAll() { SetSize(0); }

    // When both arrays purge, the other's elements move over (its slots become null); otherwise
    // the pointers are copied as CObArray does.
    void InsertAt(INT_PTR nStartIndex, CObArrayEx* pNewArray);
    void InsertAt(INT_PTR nIndex, CObject* newElement, INT_PTR nCount = 1) {
        CObArray::InsertAt(nIndex, newElement, nCount);
    }
    void InsertAt(INT_PTR nStartIndex, CObArray* pNewArray) { CObArray::InsertAt(nStartIndex, pNewArray); }

    // Hands the element over to the caller: its slot becomes null, the size is unchanged.
    CObject* TakeAt(INT_PTR nIndex);

private:
    BOOL m_bPurge = TRUE;
};
