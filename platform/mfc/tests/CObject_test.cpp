// Tests of the object model: run-time classes, the exception delete protocol and the collections.
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CPtrList.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so ownership rules can be checked.
class CCounted : public CObject {
    // Dynamic creation is what lets CreateObject build this class from its run-time class alone.
    DECLARE_DYNCREATE(CCounted)
public:
    CCounted() { ++s_live; }
    ~CCounted() override { --s_live; }
    static int s_live;
};
int CCounted::s_live = 0;
IMPLEMENT_DYNCREATE(CCounted, CObject)

class CDerived : public CCounted {
    // Declared dynamic only: type checks work, but CreateObject returns null.
    DECLARE_DYNAMIC(CDerived)
};
IMPLEMENT_DYNAMIC(CDerived, CCounted)

class CStored : public CObject {
    DECLARE_SERIAL(CStored)
public:
    // Records only the archive's direction and reads no data.
    void Serialize(CArchive& ar) override { m_loaded = ar.IsLoading(); }
    BOOL m_loaded = FALSE;
};
IMPLEMENT_SERIAL(CStored, CObject, 2)

TEST(CRuntimeClass, SerialClassesCarryTheirSchemaAndCreateByName) {
    // The schema number is the third argument of IMPLEMENT_SERIAL above.
    EXPECT_EQ(RUNTIME_CLASS(CStored)->m_wSchema, 2u);
    CObject* p = CRuntimeClass::FromName("CStored")->CreateObject();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsSerializable());
    CArchive loading(CArchive::load);
    p->Serialize(loading);
    EXPECT_TRUE(static_cast<CStored*>(p)->m_loaded);
    // The caller owns what CreateObject returns and must delete it.
    delete p;
    CCounted plain;
    EXPECT_FALSE(plain.IsSerializable());
}

TEST(CRuntimeClass, IsKindOfFollowsTheBaseChain) {
    CDerived d;
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CDerived)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CCounted)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(d.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_FALSE(d.IsKindOf(nullptr));
    CCounted c;
    EXPECT_FALSE(c.IsKindOf(RUNTIME_CLASS(CDerived)));
    EXPECT_STREQ(d.GetRuntimeClass()->m_lpszClassName, "CDerived");
}

TEST(CRuntimeClass, CreatesByNameOnlyWhenDynCreate) {
    const CRuntimeClass* rc = CRuntimeClass::FromName("CCounted");
    ASSERT_EQ(rc, RUNTIME_CLASS(CCounted));
    // Comparing with a count taken here keeps the check independent of instances alive elsewhere.
    int before = CCounted::s_live;
    CObject* p = rc->CreateObject();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CCounted)));
    EXPECT_EQ(CCounted::s_live, before + 1);
    delete p;
    EXPECT_EQ(RUNTIME_CLASS(CDerived)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
}

TEST(CException, DeleteFreesHeapObjectsAndSparesStaticOnes) {
    // A heap exception caught by pointer is freed by Delete (ASan reports a leak otherwise).
    try {
        AfxThrowFileException(CFileException::fileNotFound, 2, "a.txt");
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        auto* fe = static_cast<CFileException*>(e);
        EXPECT_EQ(fe->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(fe->m_strFileName, "a.txt");
        char msg[64];
        EXPECT_TRUE(e->GetErrorMessage(msg, sizeof msg));
        // Only the file name is looked for, so the rest of the message may be reworded.
        EXPECT_NE(std::string(msg).find("a.txt"), std::string::npos);
        e->Delete();
    }
    // The shared memory exception is the same object each time and survives Delete.
    CException* first = nullptr;
    // The first round stores the pointer and the second compares against it, after Delete has
    // already been called once on the same object.
    for (int i = 0; i < 2; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CException* e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
            if (first == nullptr) first = e;
            EXPECT_EQ(e, first);
            e->Delete();
        }
    }
    // A stack object made without auto-delete is left alone.
    CException onStack(FALSE);
    onStack.Delete();
    EXPECT_FALSE(onStack.m_bAutoDelete);
}

TEST(CException, MessageIsCutToTheBufferInBothWidths) {
    CMemoryException e(FALSE);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // A size of 4 leaves room for three characters and the terminator, giving "Out". The fifth
    // byte lies beyond the stated size and must keep its 'x'.
    EXPECT_TRUE(e.GetErrorMessage(small, 4));
    EXPECT_STREQ(small, "Out");
    EXPECT_EQ(small[4], 'x');
    char16_t wide[64];
    // The wide version takes its size in characters, hence 64 and not sizeof.
    EXPECT_TRUE(e.GetErrorMessage(wide, 64));
    EXPECT_EQ(std::u16string(wide), u"Out of memory.");
    CException plain(FALSE);
    char none[8] = "zzzzzzz";
    // With no message to give, the call returns FALSE and still empties the buffer, so the caller
    // never reads the old z's.
    EXPECT_FALSE(plain.GetErrorMessage(none, sizeof none));
    EXPECT_STREQ(none, "");
}

TEST(CPtrList, RemovingTheEntryJustPassedKeepsTheWalkGoing) {
    CPtrList list;
    int v[5] = {0, 1, 2, 3, 4};
    // The list stores the addresses of v's elements and does not own them.
    for (int& x : v) list.AddTail(&x);
    // Remove the odd entries during one walk.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on before the removal, so the entry taken out is no longer the one the
        // walk depends on.
        POSITION here = pos;
        int* p = static_cast<int*>(list.GetNext(pos));
        if (*p % 2 == 1) list.RemoveAt(here);
    }
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<int> seen;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) seen.push_back(*static_cast<int*>(list.GetNext(pos)));
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 4}));
    // Backwards, and removing head and tail keeps the links.
    list.RemoveAt(list.GetHeadPosition());
    // Of 0, 2, 4 the head and tail go, leaving the element with value 2 as both ends.
    list.RemoveAt(list.GetTailPosition());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), &v[2]);
    EXPECT_EQ(list.GetTail(), &v[2]);
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
}

TEST(CPtrList, PositionsStayValidAcrossInsertions) {
    CPtrList list;
    int a = 1, b = 2, c = 3, d = 4;
    // pb keeps naming b while the list grows around it: a b, then a b d, then a b c d, and finally
    // a null entry in front.
    POSITION pb = list.AddTail(&b);
    list.InsertBefore(pb, &a);
    list.InsertAfter(pb, &d);
    list.InsertBefore(list.Find(&d), &c);
    // A null pointer is an ordinary entry here: it is counted, and the backward walk meets it
    // last.
    list.AddHead(static_cast<void*>(nullptr));
    EXPECT_EQ(list.GetAt(pb), &b);
    EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
    EXPECT_EQ(list.GetAt(list.FindIndex(4)), &d);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    std::vector<void*> back;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;) back.push_back(list.GetPrev(pos));
    EXPECT_EQ(back, (std::vector<void*>{&d, &c, &b, &a, nullptr}));
    // A search given a start position begins after it, so the only entry for a is not found again.
    EXPECT_EQ(list.Find(&a, list.Find(&a)), nullptr);
    // This null is the stored entry, not a sign of an empty list.
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), &d);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(CObArray, InsertAndRemoveShiftSlots) {
    CObArray arr;
    CCounted a, b, c;
    arr.Add(&a);
    arr.Add(&c);
    arr.InsertAt(1, &b);
    ASSERT_EQ(arr.GetSize(), 3);
    EXPECT_EQ(arr[0], &a);
    EXPECT_EQ(arr[1], &b);
    EXPECT_EQ(arr[2], &c);
    // Storing at 5 grows the array from 3 slots to 6, and the skipped slots 3 and 4 become null.
    arr.SetAtGrow(5, &a);
    EXPECT_EQ(arr.GetSize(), 6);
    EXPECT_EQ(arr[3], nullptr);
    EXPECT_EQ(arr[4], nullptr);
    // Five elements follow index 0, so a request for 100 removes just those five.
    arr.RemoveAt(1, 100);  // clipped to the end
    EXPECT_EQ(arr.GetSize(), 1);
    arr.InsertAt(0, &arr);  // inserting an array into itself copies what it held
    EXPECT_EQ(arr.GetSize(), 2);
    EXPECT_EQ(arr[1], &a);
    arr.RemoveAll();
    EXPECT_TRUE(arr.IsEmpty());
}

TEST(CObArrayEx, PurgingArrayDeletesWhatLeavesIt) {
    // Taken before the array exists, so each later count shows how many objects the array or the
    // test still holds.
    int base = CCounted::s_live;
    {
        CObArrayEx arr;
        EXPECT_TRUE(arr.GetPurge());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(arr.Add(new CCounted), i);
        EXPECT_EQ(CCounted::s_live, base + 6);
        arr.SetAt(0, new CCounted);  // replaces: old one deleted
        EXPECT_EQ(CCounted::s_live, base + 6);
        // The old element must not be deleted when it is the one being stored, or the slot would
        // point at freed memory.
        arr.SetAt(0, arr.GetAt(0));  // storing the same element keeps it
        EXPECT_EQ(CCounted::s_live, base + 6);
        arr.SetAtGrow(1, new CCounted);
        EXPECT_EQ(CCounted::s_live, base + 6);
        // Six slots leave only indexes 4 and 5 to remove, so the live count drops from 6 to 4.
        arr.RemoveAt(4, 10);  // deletes two (clipped), slots gone
        EXPECT_EQ(arr.GetSize(), 4);
        EXPECT_EQ(CCounted::s_live, base + 4);
        // TakeAt hands ownership to the caller: the slot turns null, the size stays 4 and the
        // object lives on.
        CObject* taken = arr.TakeAt(3);
        EXPECT_EQ(arr.GetSize(), 4);
        EXPECT_EQ(arr.GetAt(3), nullptr);
        // The live count goes from 4 to 3; the object in taken is still among them.
        arr.SetSize(2, 50);  // deletes index 2 (index 3 is null)
        EXPECT_EQ(CCounted::s_live, base + 3);
        // Growing again must give null slots, not the pointers that were there before.
        arr.SetSize(4);
        EXPECT_EQ(arr.GetAt(3), nullptr);
        delete taken;
        EXPECT_EQ(CCounted::s_live, base + 2);
    }
    EXPECT_EQ(CCounted::s_live, base);  // the destructor deleted the rest
}

TEST(CObArrayEx, InsertArrayMovesBetweenPurgingArraysAndCopiesOtherwise) {
    int base = CCounted::s_live;
    CObArrayEx target, source;
    target.Add(new CCounted);
    target.Add(new CCounted);
    CObject* s0 = new CCounted;
    CObject* s1 = new CCounted;
    source.Add(s0);
    source.Add(s1);
    // Both arrays purge, so the pointers move and the source slots turn null. If both kept them,
    // each object would be deleted twice. The target now holds its first element, s0, s1, then its
    // second.
    target.InsertAt(1, &source);
    ASSERT_EQ(target.GetSize(), 4);
    EXPECT_EQ(target[1], s0);
    EXPECT_EQ(target[2], s1);
    EXPECT_EQ(source.GetSize(), 2);
    EXPECT_EQ(source[0], nullptr);
    EXPECT_EQ(source[1], nullptr);

    CObArrayEx view;
    view.SetPurge(FALSE);
    view.InsertAt(0, &target);  // copies pointers, owns nothing
    EXPECT_EQ(view.GetSize(), 4);
    EXPECT_EQ(target[1], s0);
    // A non-purging array forgets its pointers without deleting, so all four objects stay alive.
    view.RemoveAll();
    EXPECT_EQ(CCounted::s_live, base + 4);
    // The target owns all four objects, including the two from source, so this brings the count
    // back to base.
    target.RemoveAll();
    EXPECT_EQ(CCounted::s_live, base);
}

} // namespace
