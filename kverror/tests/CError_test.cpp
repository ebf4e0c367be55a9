// Tests of the error family: factories and the shared out-of-memory error, copies, texts and
// the exception and application errors.
#include "kverror/CError.h"

#include "kverror/CSQLError.h"
#include "kverror/tests/kverror_test_util.h"
#include "kvddm/CDDMException.h"
#include "kvddm/ProtocolReplies.h"
#include "platform/kvbytstr/CCacheException.h"
#include "platform/kvccsmgr/ccsid.h"
#include "platform/mfc/CException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

using kverror_test::Utf8;

// Tests here may swap the error allocator, so the fixture puts the default back after each one.
class Errors : public kverror_test::ProductStrings {
protected:
    void TearDown() override {
        // A failed ASSERT leaves a test before its own reset, so the default allocator is restored
        // here; otherwise a failing one would stay installed for later tests.
        vyk::kverror::SetAllocator(nullptr);
        ProductStrings::TearDown();
    }
};

std::string Text(const CError* e) {
    CStringW s;
    e->GetString(s);
    return Utf8(s);
}

// Shared by both allocators below; the test zeroes it before trying each one.
int g_allocations = 0;
// Fails the way operator new does, by throwing; the other allocator fails by returning null.
void* FailingAllocator(std::size_t) {
    ++g_allocations;
    throw std::bad_alloc();
}
void* NullAllocator(std::size_t) {
    ++g_allocations;
    return nullptr;
}

TEST_F(Errors, AllocationFailureGivesTheSharedOutOfMemoryErrorThatDeleteLeavesAlive) {
    // Both kinds of failure, a throw and a null return, must end in the same shared error.
    for (auto allocator : {&FailingAllocator, &NullAllocator}) {
        g_allocations = 0;
        vyk::kverror::SetAllocator(allocator);
        // One call for each of six factories, all made while the failing allocator is installed.
        CError* made[] = {CError::NewDDMError(0x124C, 0x0E, 1), CError::NewTCPError(10061),
                          CError::NewSQLError(-204, u"42704"), CError::NewApplicationError(u"text", nullptr),
                          CError::NewExceptionError(nullptr, 12, "x.cpp", FALSE), CError::NewDictError(3)};
        // One request per factory: a factory that went round the allocator or tried again would
        // change the total.
        EXPECT_EQ(g_allocations, 6);
        for (CError* e : made) {
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(CError::IsOutOfMemoryError(e));
            EXPECT_EQ(e, CError::GetOutOfMemoryError());
        }
        // Back to the default before the shared error is deleted and its text is read.
        vyk::kverror::SetAllocator(nullptr);
        CError* oom = made[0];
        // Tries the three ways to delete: static by pointer, member, and static by the pointer's
        // address. The reads through oom that follow are valid only because none of them frees the
        // shared object.
        CError::Delete(oom);
        oom->Delete();
        CError* p = oom;
        CError::Delete(&p);
        EXPECT_EQ(p, nullptr);
        // Still alive and still saying that memory ran out.
        EXPECT_EQ(oom->GetType(), CError::EXCEPTION);
        // Delete must not even mark the shared error as going away, since later failures hand out
        // the same object.
        EXPECT_FALSE(oom->IsBeingDeleted());
        EXPECT_EQ(oom->GetHelpID(), 40136u);
        // The shared error belongs to no single place in the source, so the name shows as ? and
        // the line as 0.
        EXPECT_EQ(Text(oom), "Out of memory in ? line 0.");
    }
}

TEST_F(Errors, FactoriesMakeOwnedErrorsOfTheirType) {
    CError* e = CError::NewCPICError(999);
    EXPECT_FALSE(CError::IsOutOfMemoryError(e));
    EXPECT_EQ(e->GetType(), CError::CPIC);
    EXPECT_EQ(Text(e), "CPI-C failed: CM_OPERATION_CANCELLED");
    EXPECT_EQ(e->GetHelpID(), 40128u);
    // Given the pointer's address, Delete also nulls the caller's variable; the overload that
    // takes the pointer itself cannot.
    CError::Delete(&e);
    EXPECT_EQ(e, nullptr);
    // The cast picks the overload, as a bare nullptr would fit both the pointer and the
    // pointer-to-pointer form.
    CError::Delete(static_cast<CError*>(nullptr));  // nothing for null
}

// Each copy is checked for its type with ASSERT before it is cast down, since the casts are
// unchecked.
TEST_F(Errors, CopyErrorCopiesEveryFieldByType) {
    CByteStream descriptor;
    descriptor.Append("\x01\x02", 2);
    // The code, triplet offset and parameter offset all differ, as does the descriptor offset set
    // next, so a copy that mixed up two of them would fail.
    CDictError dict(7, descriptor, 4, 5);
    dict.SetDescOffset(9);
    CError* copy = CError::CopyError(&dict);
    ASSERT_EQ(copy->GetType(), CError::DICT);
    const auto* d = static_cast<const CDictError*>(copy);
    EXPECT_EQ(d->GetCode(), 7);
    EXPECT_TRUE(d->GetDescriptor() == descriptor);
    EXPECT_EQ(d->GetDescOffset(), 9u);
    EXPECT_EQ(d->GetTripletOffset(), 4u);
    EXPECT_EQ(d->GetParamOffset(), 5u);
    EXPECT_EQ(Text(copy), "Dictionary error x'0007'. Offset x'00000009'.");
    CError::Delete(copy);
    // An offset of all ones counts as no offset, and the text then drops its second sentence.
    dict.SetDescOffset(0xFFFFFFFFu);
    EXPECT_EQ(Text(&dict), "Dictionary error x'0007'.");

    CSQLError sql(-204, u"42704");
    // U+00FF separates the tokens, so this text holds two, T and U.
    sql.SetSQLErrMsg(u"T\u00FFU");
    sql.SetServerProductID(u"QSQ01");
    CError* sqlCopy = CError::CopyError(&sql);
    ASSERT_EQ(sqlCopy->GetType(), CError::SQL);
    // Comparing whole texts checks several copied fields at once without spelling the message out.
    EXPECT_EQ(Text(sqlCopy), Text(&sql));
    EXPECT_EQ(static_cast<CSQLError*>(sqlCopy)->GetTokens().size(), 2u);
    CError::Delete(sqlCopy);

    CGovernorError gov(40129, nullptr, TRUE);
    CError* govCopy = CError::CopyError(&gov);
    ASSERT_EQ(govCopy->GetType(), CError::GOVERNOR);
    EXPECT_TRUE(static_cast<CGovernorError*>(govCopy)->IsFatal());
    CError::Delete(govCopy);

    // The shared error copies as a new exception error with an empty text.
    CError* oomCopy = CError::CopyError(CError::GetOutOfMemoryError());
    EXPECT_FALSE(CError::IsOutOfMemoryError(oomCopy));
    EXPECT_EQ(oomCopy->GetType(), CError::EXCEPTION);
    EXPECT_EQ(Text(oomCopy), "");
    // The help number survives the copy although the text does not.
    EXPECT_EQ(oomCopy->GetHelpID(), 40136u);
    CError::Delete(oomCopy);
}

// The name is what follows the last slash or backslash, without its extension and in upper case.
// An empty or null path gives ?.
TEST_F(Errors, SourceNamesAreTheUpperCaseFilePart) {
    struct { const char* path; const char* text; } cases[] = {
        {"/src/app/Query.cpp", "Unexpected condition in QUERY line 42."},
        {"C:\\work\\Query.cpp", "Unexpected condition in QUERY line 42."},
        {"", "Unexpected condition in ? line 42."},
        {nullptr, "Unexpected condition in ? line 42."},
    };
    for (auto& c : cases) {
        CError* e = CError::NewUnexpectedError(42, c.path);
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(e->GetHelpID(), 40142u);
        CError::Delete(e);
    }
}

// Counts how many of its kind are alive, to prove exceptions are freed exactly once.
class CCountedException : public CException {
public:
    explicit CCountedException(const char* message) : m_message(message) { ++s_alive; }
    ~CCountedException() override { --s_alive; }
    // The text is cut to n bytes including the terminator, and the help context is ignored. This
    // override hides the base's other overloads, hence the using line after it.
    BOOL GetErrorMessage(LPSTR out, UINT n, UINT* = nullptr) override {
        std::snprintf(out, n, "%s", m_message);
        return TRUE;
    }
    using CException::GetErrorMessage;
    static int s_alive;
    // The pointer is kept, not the characters, so the message must outlive the exception; the
    // tests pass literals.
    const char* m_message;
};
int CCountedException::s_alive = 0;

TEST_F(Errors, ExceptionErrorsTakeTheExceptionOverAndFreeIt) {
    // The exception is already gone when the factory returns, so its text must have been taken by
    // then. The trailing line break is trimmed and a full stop added. FALSE as the last argument
    // puts the source line in front.
    CError* e = CError::NewExceptionError(new CCountedException("Disk is gone\r\n"), 7, "/x/Report.cpp", FALSE);
    EXPECT_EQ(CCountedException::s_alive, 0);
    EXPECT_EQ(Text(e), "Unexpected exception in REPORT line 7.\r\n\r\nDisk is gone.");
    EXPECT_EQ(e->GetHelpID(), 40134u);
    CError::Delete(e);

    // TRUE leaves the source line out, and a message that already ends in a full stop gets no
    // second one.
    e = CError::NewExceptionError(new CCountedException("Already stopped."), 7, "a.cpp", TRUE);
    EXPECT_EQ(CCountedException::s_alive, 0);
    EXPECT_EQ(Text(e), "Already stopped.");
    CError::Delete(e);

    // A static exception is left alone by its Delete.
    CCountedException onStack("Kept");
    // Without this, the error would try to free an object on the stack. The count stays at 1
    // below.
    onStack.m_bAutoDelete = FALSE;
    e = CError::NewExceptionError(&onStack, 1, "a.cpp", TRUE);
    EXPECT_EQ(CCountedException::s_alive, 1);
    EXPECT_EQ(Text(e), "Kept.");
    CError::Delete(e);

    e = CError::NewExceptionError(new CFileException(CFileException::fileNotFound, 2, "r.txt"), 3, "f.cpp", FALSE);
    EXPECT_EQ(e->GetHelpID(), 40135u);
    // Position 0 makes rfind a prefix test; the rest of the message is not compared.
    EXPECT_EQ(Text(e).rfind("File error in F line 3.", 0), 0u);
    CError::Delete(e);

    // A conversion failure names the two CCSIDs and no source line, even with FALSE.
    e = CError::NewExceptionError(new CTranslationException(500, 1208), 3, "f.cpp", FALSE);
    EXPECT_EQ(Text(e), "Cannot convert CCSID 500 to 1208.");
    EXPECT_EQ(e->GetHelpID(), 40141u);
    CError::Delete(e);

    // A null exception still gives an error, with just the source line as its text.
    e = CError::NewExceptionError(nullptr, 5, "/q/Query.cpp", FALSE);
    EXPECT_EQ(Text(e), "Unexpected exception in QUERY line 5.");
    CError::Delete(e);
}

// Full and damaged caches have texts and help numbers of their own; the other causes tried, such
// as readOnly, share the general fault.
TEST_F(Errors, CacheExceptionsAreToldApartByCause) {
    const struct {
        int cause;
        const char* text;
        UINT help;
    } cases[] = {
        {CCacheException::cacheFull, "Cache full in CACHE line 12.", 40127},
        {CCacheException::corrupted, "Cache damaged in CACHE line 12.", 40126},
        {CCacheException::generic, "Cache fault in CACHE line 12.", 40125},
        {CCacheException::readOnly, "Cache fault in CACHE line 12.", 40125},
    };
    for (const auto& c : cases) {
        // The source line appears in these texts although the last argument is TRUE, unlike for
        // the plain exceptions above.
        CError* e = CError::NewExceptionError(new CCacheException(c.cause), 12, "/src/Cache.cpp", TRUE);
        ASSERT_EQ(e->GetType(), CError::EXCEPTION) << c.cause;
        EXPECT_EQ(Text(e), c.text) << c.cause;
        EXPECT_EQ(e->GetHelpID(), c.help) << c.cause;
        CError::Delete(e);
    }
    // A thrown one, caught by pointer as callers do.
    try {
        ThrowCacheException(CCacheException::corrupted);
    } catch (CException* ex) {
        // The factory takes ex over, so the handler must not delete it as well.
        CError* e = CError::NewExceptionError(ex, 3, "q.cpp", FALSE);
        EXPECT_EQ(e->GetHelpID(), 40126u);
        CError::Delete(e);
    }
}

TEST_F(Errors, DdmExceptionsBecomeDdmErrors) {
    auto* reply = new CSYNTAXRM(nullptr, CSYNERRCD::EValue{0x0E});
    auto* ex = new CDDMException(reply, CDDMException::ORIGIN_REQUESTER);
    // Read before ex is handed over, because after that the exception and its reply are no longer
    // the test's to use.
    const WORD subcode = reply->GetSubcode();
    CError* e = CError::NewExceptionError(ex, 1, "d.cpp", FALSE);
    ASSERT_EQ(e->GetType(), CError::DDM);
    const auto* ddm = static_cast<const CDDMError*>(e);
    EXPECT_EQ(ddm->GetCodePoint(), 0x124C);
    EXPECT_EQ(ddm->GetSubcode(), subcode);
    EXPECT_EQ(ddm->GetOriginFlag(), 0);  // found by the requester
    // The DDM error's text is the one its SQL form gives, so the two are compared.
    CSQLError sql(ddm);
    EXPECT_EQ(sql.GetSQLCode(), -30000);
    EXPECT_EQ(Text(e), Text(&sql));
    EXPECT_EQ(e->GetHelpID(), 40137u);
    CError::Delete(e);

    // A reply object gives its code point, subcode and severity, and stays the caller's.
    CSYNTAXRM severe(nullptr, CSYNERRCD::EValue{0x0E}, 0, CDDM::SVRCOD_SEVERE);
    CError* fromReply = CError::NewDDMError(&severe);
    ASSERT_EQ(fromReply->GetType(), CError::DDM);
    const auto* r = static_cast<const CDDMError*>(fromReply);
    EXPECT_EQ(r->GetCodePoint(), 0x124C);
    EXPECT_EQ(r->GetSubcode(), severe.GetSubcode());
    EXPECT_EQ(r->GetSVRCOD(), 16);
    EXPECT_EQ(r->GetOriginFlag(), 1);
    EXPECT_EQ(CSQLError(r).GetSQLCode(), -30074);  // SYNTAXRM is mapped only at severity 8
    CError::Delete(fromReply);
    // The reply is still readable after the error made from it was deleted.
    EXPECT_EQ(severe.GetCodePoint(), 0x124C);
}

TEST_F(Errors, ApplicationErrorsLoadFromTheModuleTheyAreGiven) {
    // Both modules define id 700 with different words, so the text shows which module was used. A
    // null module means the product's default one.
    HINSTANCE other = vyk::mfc::RegisterResourceModule("kverror-test-other", {{700, u"Other module: %1 and %2"}});
    vyk::mfc::SetModuleString(m_product, 700, std::string("Default module: %1"));
    CError* e = CError::NewApplicationError(700, other, u"a", u"b");
    EXPECT_EQ(Text(e), "Other module: a and b");
    EXPECT_EQ(e->GetHelpID(), 700u);
    CError::Delete(e);
    e = CError::NewApplicationError(700, nullptr, u"a");
    EXPECT_EQ(Text(e), "Default module: a");
    CError::Delete(e);
    // An id the module lacks gives the missing-message template with the inserts.
    e = CError::NewApplicationError(701, other, u"x", nullptr, u"z");
    EXPECT_EQ(Text(e), "Missing message (x, , z)");
    CError::Delete(e);
    // A direct text is kept as it is, insert marks and all.
    e = CError::NewApplicationError(u"Done %1 of %2", other);
    EXPECT_EQ(Text(e), "Done %1 of %2");
    // A direct text has no message id, so there is no help number either.
    EXPECT_EQ(e->GetHelpID(), 0u);
    CError::Delete(e);
    vyk::mfc::UnregisterResourceModule(other);
}

} // namespace
