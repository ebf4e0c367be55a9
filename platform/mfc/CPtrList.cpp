// The pointer list: node management, walking and positional insertion and removal.
#include "platform/mfc/CPtrList.h"

#include "platform/mfc/CException.h"

#include <cassert>
#include <new>

// Keeps a chain of separately allocated nodes linked both ways, with head and tail pointers and a
// count. Adding and inserting calls get their node from NewNode, and the single-entry removals
// hand theirs to FreeNode, so the count follows the chain; RemoveAll deletes the nodes directly
// and zeroes the count itself. A POSITION is a node's address cast back to CNode, with no check
// that it belongs to this list. Head and tail are both null exactly when the list is empty.
IMPLEMENT_DYNAMIC(CPtrList, CObject)

CPtrList::CPtrList(INT_PTR nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CPtrList::~CPtrList() { RemoveAll(); }

// Fills in only the new node's own links; the caller must still point the neighbours, or head and
// tail, at it. The allocation comes before any change, so a failure throws with the chain and the
// count as they were.
CPtrList::CNode* CPtrList::NewNode(CNode* pPrev, CNode* pNext, void* data) {
    CNode* p = new (std::nothrow) CNode;
    if (p == nullptr) AfxThrowMemoryException();
    p->pPrev = pPrev;
    p->pNext = pNext;
    p->data = data;
    ++m_nCount;
    return p;
}

// The node must already be unlinked, since nothing here repairs its neighbours.
void CPtrList::FreeNode(CNode* pNode) {
    delete pNode;
    --m_nCount;
}

// The non-const forms return a reference into the node, so the entry can be overwritten in place;
// the reference dangles once that node is removed.
void*& CPtrList::GetHead() { assert(m_pNodeHead != nullptr); return m_pNodeHead->data; }
void* CPtrList::GetHead() const { assert(m_pNodeHead != nullptr); return m_pNodeHead->data; }
void*& CPtrList::GetTail() { assert(m_pNodeTail != nullptr); return m_pNodeTail->data; }
void* CPtrList::GetTail() const { assert(m_pNodeTail != nullptr); return m_pNodeTail->data; }

POSITION CPtrList::AddHead(void* newElement) {
    CNode* p = NewNode(nullptr, m_pNodeHead, newElement);
    // In an empty list the new node becomes the tail as well.
    if (m_pNodeHead != nullptr) m_pNodeHead->pPrev = p;
    else m_pNodeTail = p;
    m_pNodeHead = p;
    return p;
}

POSITION CPtrList::AddTail(void* newElement) {
    CNode* p = NewNode(m_pNodeTail, nullptr, newElement);
    if (m_pNodeTail != nullptr) m_pNodeTail->pNext = p;
    else m_pNodeHead = p;
    m_pNodeTail = p;
    return p;
}

// Copies the pointers into new nodes; the other list keeps its own nodes and entries.
void CPtrList::AddHead(CPtrList* pNewList) {
    if (pNewList == nullptr) return;
    // Walk backwards so the other list's order is kept at our head.
    for (POSITION pos = pNewList->GetTailPosition(); pos != nullptr;) AddHead(pNewList->GetPrev(pos));
}

void CPtrList::AddTail(CPtrList* pNewList) {
    if (pNewList == nullptr) return;
    for (POSITION pos = pNewList->GetHeadPosition(); pos != nullptr;) AddTail(pNewList->GetNext(pos));
}

void* CPtrList::RemoveHead() {
    assert(m_pNodeHead != nullptr);
    CNode* old = m_pNodeHead;
    // Copied out before FreeNode destroys the node that holds it.
    void* data = old->data;
    m_pNodeHead = old->pNext;
    // Removing the only entry leaves no head, so the tail must be cleared too.
    if (m_pNodeHead != nullptr) m_pNodeHead->pPrev = nullptr;
    else m_pNodeTail = nullptr;
    FreeNode(old);
    return data;
}

void* CPtrList::RemoveTail() {
    assert(m_pNodeTail != nullptr);
    CNode* old = m_pNodeTail;
    void* data = old->data;
    m_pNodeTail = old->pPrev;
    if (m_pNodeTail != nullptr) m_pNodeTail->pNext = nullptr;
    else m_pNodeHead = nullptr;
    FreeNode(old);
    return data;
}

void CPtrList::RemoveAll() {
    for (CNode* p = m_pNodeHead; p != nullptr;) {
        // Read before the delete, because the link dies with the node.
        CNode* next = p->pNext;
        delete p;
        p = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

POSITION CPtrList::GetHeadPosition() const { return m_pNodeHead; }
POSITION CPtrList::GetTailPosition() const { return m_pNodeTail; }

// The reference is to the node just passed, not to the one rPosition names afterwards.
void*& CPtrList::GetNext(POSITION& rPosition) {
    CNode* p = static_cast<CNode*>(rPosition);
    assert(p != nullptr);
    rPosition = p->pNext;
    return p->data;
}
void* CPtrList::GetNext(POSITION& rPosition) const {
    CNode* p = static_cast<CNode*>(rPosition);
    assert(p != nullptr);
    rPosition = p->pNext;
    return p->data;
}
void*& CPtrList::GetPrev(POSITION& rPosition) {
    CNode* p = static_cast<CNode*>(rPosition);
    assert(p != nullptr);
    rPosition = p->pPrev;
    return p->data;
}
void* CPtrList::GetPrev(POSITION& rPosition) const {
    CNode* p = static_cast<CNode*>(rPosition);
    assert(p != nullptr);
    rPosition = p->pPrev;
    return p->data;
}

void*& CPtrList::GetAt(POSITION position) {
    assert(position != nullptr);
    return static_cast<CNode*>(position)->data;
}
void* CPtrList::GetAt(POSITION position) const {
    assert(position != nullptr);
    return static_cast<CNode*>(position)->data;
}
void CPtrList::SetAt(POSITION pos, void* newElement) {
    assert(pos != nullptr);
    static_cast<CNode*>(pos)->data = newElement;
}

// Each side is repaired on its own: at an end the head or tail pointer moves, elsewhere the
// neighbour is relinked. In A, B, C, removing B joins A and C; removing a sole node makes both
// head and tail null.
void CPtrList::RemoveAt(POSITION position) {
    CNode* old = static_cast<CNode*>(position);
    assert(old != nullptr);
    if (old == m_pNodeHead) m_pNodeHead = old->pNext;
    else old->pPrev->pNext = old->pNext;
    if (old == m_pNodeTail) m_pNodeTail = old->pPrev;
    else old->pNext->pPrev = old->pPrev;
    FreeNode(old);
}

POSITION CPtrList::InsertBefore(POSITION position, void* newElement) {
    if (position == nullptr) return AddHead(newElement);
    CNode* old = static_cast<CNode*>(position);
    CNode* p = NewNode(old->pPrev, old, newElement);
    if (old->pPrev != nullptr) old->pPrev->pNext = p;
    else m_pNodeHead = p;
    // Must come last, because the lines above still reach the left neighbour through this link.
    old->pPrev = p;
    return p;
}

POSITION CPtrList::InsertAfter(POSITION position, void* newElement) {
    if (position == nullptr) return AddTail(newElement);
    CNode* old = static_cast<CNode*>(position);
    CNode* p = NewNode(old, old->pNext, newElement);
    if (old->pNext != nullptr) old->pNext->pPrev = p;
    else m_pNodeTail = p;
    // Comes last for the same reason: the right neighbour is found through the old link.
    old->pNext = p;
    return p;
}

// Compares the pointers themselves, not what they point to. The search skips startAfter, so
// passing back the last result finds duplicates: in x, y, x the first call gives node one and the
// second gives node three.
POSITION CPtrList::Find(void* searchValue, POSITION startAfter) const {
    CNode* p = startAfter == nullptr ? m_pNodeHead : static_cast<CNode*>(startAfter)->pNext;
    for (; p != nullptr; p = p->pNext) {
        if (p->data == searchValue) return p;
    }
    return nullptr;
}

POSITION CPtrList::FindIndex(INT_PTR nIndex) const {
    // This check is what keeps the walk below from running past the tail; index 2 needs two steps
    // from the head, so the cost grows with the index.
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    CNode* p = m_pNodeHead;
    while (nIndex-- > 0) p = p->pNext;
    return p;
}
