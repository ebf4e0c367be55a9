// Tests of CCmdTarget: dispatch ids by position, late-bound calls, reference counting and final release.
#include "platform/mfc/CCmdTarget.h"

#include <gtest/gtest.h>

namespace {

// Checks a reference-counted automation object through its dispatch interface, both by raw calls
// and through the late-binding wrapper. CCounter exposes methods and properties through its
// dispatch map, and its destructor raises this shared count, which shows when the last reference
// has gone. CPlain is the contrast: it never enables automation and so has no dispatch interface.
int g_finalReleases = 0;

class CCounter : public CCmdTarget {
    DECLARE_DYNAMIC(CCounter)
public:
    // Without this call GetIDispatch would return null, as the test with CPlain expects.
    CCounter() { EnableAutomation(); }
    ~CCounter() override { ++g_finalReleases; }

    std::int32_t Add(std::int32_t n) { m_total += n; return m_total; }
    std::string GetName() { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    bool IsZero() { return m_total == 0; }

    std::int32_t m_total = 0;
    std::string m_name;
    std::int32_t m_limit = 5;

    // Ids follow the order of the map's entries: Add is 1, Name 2, Limit 3 and IsZero 4.
    // Reordering them changes the ids callers see.
    DECLARE_DISPATCH_MAP()
};
IMPLEMENT_DYNAMIC(CCounter, CCmdTarget)

BEGIN_DISPATCH_MAP(CCounter, CCmdTarget)
    DISP_FUNCTION(CCounter, "Add", Add, VT_I4, VTS_I4)
    DISP_PROPERTY_EX(CCounter, "Name", GetName, SetName, VT_BSTR)
    DISP_PROPERTY(CCounter, "Limit", m_limit, VT_I4)
    DISP_PROPERTY_GET(CCounter, "IsZero", IsZero, VT_BOOL)
END_DISPATCH_MAP()

TEST(CCmdTarget, MembersHaveOneBasedIdsByPosition) {
    auto* target = new CCounter;
    IDispatch* disp = target->GetIDispatch(FALSE);  // the creator's reference
    ASSERT_NE(disp, nullptr);
    // The changed letter case of "name" and "LIMIT" checks that lookup ignores case.
    const char* names[] = {"Add", "name", "LIMIT", "IsZero", "Nope"};
    const DISPID expected[] = {1, 2, 3, 4, DISPID_UNKNOWN};
    for (int i = 0; i < 5; ++i) {
        // 99 matches no expected id, so a lookup that leaves id unset fails the test.
        DISPID id = 99;
        HRESULT hr = disp->GetIDsOfNames(&names[i], 1, &id);
        EXPECT_EQ(id, expected[i]) << names[i];
        EXPECT_EQ(hr, i < 4 ? S_OK : DISP_E_UNKNOWNNAME);
    }
    EXPECT_EQ(CCmdTarget::FromIDispatch(disp), target);
    disp->Release();
    EXPECT_EQ(g_finalReleases, 1);
}

TEST(CCmdTarget, LateBoundCallsReachTheMembers) {
    g_finalReleases = 0;
    auto* target = new CCounter;
    {
        vyk::com::Object obj(target->GetIDispatch(FALSE));  // adds its own reference
        target->InternalRelease();                          // the creator lets go
        EXPECT_EQ(CLng(obj.Call("Add", 4)), 4);
        // Id 1 is Add, and the total carries over from the call by name: 4 + 3 = 7.
        EXPECT_EQ(CLng(obj.CallId(1, DISPATCH_METHOD, 3)), 7);
        obj.Let("Name", std::string("counter"));
        EXPECT_EQ(CStr(obj.Get("Name")), "counter");
        obj.Let("Limit", 9);
        EXPECT_EQ(target->m_limit, 9);
        EXPECT_FALSE(CBool(obj.Get("IsZero")));
        EXPECT_EQ(g_finalReleases, 0);
    }
    EXPECT_EQ(g_finalReleases, 1);  // the last release deleted it
}

class CPlain : public CCmdTarget {};

TEST(CCmdTarget, WithoutAutomationThereIsNoDispatch) {
    CPlain plain;
    EXPECT_EQ(plain.GetIDispatch(TRUE), nullptr);
    auto* target = new CCounter;
    IDispatch* disp = target->GetIDispatch(TRUE);
    // 77 lies outside the map's ids 1 to 4.
    EXPECT_EQ(disp->Invoke(77, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(CCmdTarget::FromIDispatch(nullptr), nullptr);
    void* unk = nullptr;
    EXPECT_EQ(disp->QueryInterface(IUnknown::kIid, &unk), S_OK);
    EXPECT_EQ(unk, disp);
    // Three references are given back in turn: the one from QueryInterface, the one
    // GetIDispatch(TRUE) added, and the creator's own.
    static_cast<IUnknown*>(unk)->Release();
    disp->Release();
    target->InternalRelease();
}

} // namespace
