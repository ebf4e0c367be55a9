// CPtrList, the framework's doubly linked list of untyped pointers, with POSITION handles.
//
// Stands in for the framework's pointer list. A POSITION is the address of a list node: it stays
// valid until that node is removed, whatever else is added or removed, so a walk may remove the
// entry it has just passed (GetNext moves the position on before returning the entry). The list
// never owns what its entries point to. State: per object; not safe across threads without the
// caller's lock. Differences from Windows: nodes are allocated one at a time (the block size is
// kept for callers that pass it); allocation failure throws CMemoryException* as the framework does.
#pragma once

#include "platform/mfc/CObject.h"

struct __POSITION {};
using POSITION = __POSITION*;

class CPtrList : public CObject {
    DECLARE_DYNAMIC(CPtrList)

public:
    explicit CPtrList(INT_PTR nBlockSize = 10);
    ~CPtrList() override;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Head and tail access; the list must not be empty.
    void*& GetHead();
    void* GetHead() const;
    void*& GetTail();
    void* GetTail() const;
    void* RemoveHead();
    void* RemoveTail();

    POSITION AddHead(void* newElement);
    POSITION AddTail(void* newElement);
    void AddHead(CPtrList* pNewList);
    void AddTail(CPtrList* pNewList);
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Return the entry at rPosition and move rPosition to the next (previous) node, null at the end.
    void*& GetNext(POSITION& rPosition);
    void* GetNext(POSITION& rPosition) const;
    void*& GetPrev(POSITION& rPosition);
    void* GetPrev(POSITION& rPosition) const;

    void*& GetAt(POSITION position);
    void* GetAt(POSITION position) const;
    void SetAt(POSITION pos, void* newElement);
    void RemoveAt(POSITION position);

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, void* newElement);
    POSITION InsertAfter(POSITION position, void* newElement);

    // First node after startAfter (null: from the head) holding searchValue; null when none.
    POSITION Find(void* searchValue, POSITION startAfter = nullptr) const;
    // The node at a 0-based index; null when the index is outside the list.
    POSITION FindIndex(INT_PTR nIndex) const;

private:
    struct CNode : __POSITION {
        CNode* pNext;
        CNode* pPrev;
        void* data;
    };
    CNode* NewNode(CNode* pPrev, CNode* pNext, void* data);
    void FreeNode(CNode* pNode);

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};
