// The automation value: types, references, copying of arrays and objects, BSTRs.
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"

using vyk::com::SafeArray;
using vyk::com::Variant;
using vyk::com::VbError;

namespace {

// Returns the number of the VbError that f throws, or 0 when f finishes without one. An exception
// of another type is not caught here, so it fails the test instead of looking like a number.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

// An object that only counts its references.
class Counted final : public vyk::com::IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release only counts down and never deletes, because the test keeps its Counted on the stack
    // and reads refs after the last Variant has let go.
    ULONG Release() override { return --refs; }
    HRESULT GetIDsOfNames(const char* const*, UINT, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return DISP_E_MEMBERNOTFOUND; }
    ULONG refs = 0;
};

} // namespace

TEST(Variant, TypesOfConstructedValues) {
    EXPECT_EQ(Variant().vt(), VT_EMPTY);
    EXPECT_EQ(Variant::Null().vt(), VT_NULL);
    EXPECT_EQ(Variant(true).vt(), VT_BOOL);
    EXPECT_EQ(Variant(std::int16_t{3}).vt(), VT_I2);
    EXPECT_EQ(Variant(3).vt(), VT_I4);
    EXPECT_EQ(Variant(3000000000LL).vt(), VT_R8); // beyond a Long
    EXPECT_EQ(Variant(std::size_t{7}).vt(), VT_I4);
    EXPECT_EQ(Variant(1.5).vt(), VT_R8);
    EXPECT_EQ(Variant("x").vt(), VT_BSTR);
    EXPECT_EQ(Variant::Date(2.0).vt(), VT_DATE);
    // 1.23456 times 10000 is 12345.6, which rounds to 12346 ten-thousandths, that is 1.2346.
    EXPECT_EQ(Variant::Currency(1.23456).cyVal().int64, 12346);
    EXPECT_TRUE(Variant::Missing().IsMissing());
    EXPECT_FALSE(Variant::Error(E_FAIL).IsMissing());
    EXPECT_TRUE(Variant::Nothing().IsNothing());
    EXPECT_EQ(Variant(u"שלום").Text(), "שלום");
    char buffer[] = "buf";
    EXPECT_EQ(Variant(buffer).Text(), "buf"); // a text, not a pointer turned Boolean
}

TEST(Variant, RawAccessOfTheWrongTypeIsTypeMismatch) {
    // The raw accessors never convert: the number 3 does not read as the text "3", nor the text
    // "3" as a Long. Both raise 13, as does asking an Empty value for its array.
    EXPECT_EQ(ErrorOf([] { (void)Variant(3).Text(); }), 13);
    EXPECT_EQ(ErrorOf([] { (void)Variant("3").lVal(); }), 13);
    EXPECT_EQ(ErrorOf([] { (void)Variant().Array(); }), 13);
}

TEST(Variant, ReferenceReadsAndWritesThrough) {
    Variant target(std::string("before"));
    Variant ref = Variant::Ref(target);
    EXPECT_TRUE(ref.IsByRef());
    EXPECT_EQ(ref.Type(), VT_BSTR);
    EXPECT_EQ(ref.Text(), "before");
    // Assign through a reference replaces the target's type along with its value, so the target
    // turns from a text into a VT_I4.
    ref.Assign(Variant(5));
    EXPECT_EQ(target.lVal(), 5);
    // A copy of a reference still refers; plain assignment replaces the reference itself.
    Variant copy = ref;
    copy.Assign(Variant(6));
    EXPECT_EQ(target.lVal(), 6);
    // Plain assignment overwrites the reference held in ref and leaves its target alone, so target
    // keeps the 6 written through copy.
    ref = Variant(7);
    EXPECT_FALSE(ref.IsByRef());
    EXPECT_EQ(target.lVal(), 6);
}

TEST(Variant, HoldsObjectReferencesCounted) {
    Counted obj;
    {
        Variant a(static_cast<IDispatch*>(&obj));
        EXPECT_EQ(obj.refs, 1u);
        Variant b = a;
        EXPECT_EQ(obj.refs, 2u);
        // Moving hands the reference over without AddRef. b becomes Empty, and the two counts now
        // belong to a and c.
        Variant c = std::move(b);
        EXPECT_EQ(obj.refs, 2u);
        // Overwriting c with a number releases the object it held, leaving a as the one holder
        // until the block ends.
        c = Variant(1);
        EXPECT_EQ(obj.refs, 1u);
        EXPECT_EQ(a.pdispVal(), &obj);
    }
    EXPECT_EQ(obj.refs, 0u);
}

TEST(SafeArray, BoundsAndIndexing) {
    SafeArray a = SafeArray::Vector(VT_BSTR, 1, 3);
    EXPECT_EQ(a.LBound(), 1);
    EXPECT_EQ(a.UBound(), 3);
    EXPECT_EQ(a[1].Text(), ""); // a text array starts with empty texts
    LONG idx[] = {2};
    a.Put(idx, Variant(42));
    EXPECT_EQ(a[2].Type(), VT_BSTR); // Put converts to the element type
    EXPECT_EQ(a[2].Text(), "42");
    EXPECT_EQ(ErrorOf([&] { (void)a[0]; }), 9);
    EXPECT_EQ(ErrorOf([&] { (void)a[4]; }), 9);
    // A vector has one dimension and dimensions count from 1, so asking for the second is a
    // subscript error like an index out of range.
    EXPECT_EQ(ErrorOf([&] { (void)a.LBound(2); }), 9);

    SafeArray grid(VT_VARIANT, {{7, 0}, {2, 1}}); // (0 To 6, 1 To 2), the registry enumeration table's shape
    // The first index varies fastest, so (6, 2) lies at 6 + 1 * 7 = 13, the last of the 14
    // elements, and (0, 1) lies at 0.
    grid.At({6, 2}) = Variant("last");
    grid.At({0, 1}) = Variant("first");
    EXPECT_EQ(grid.Elements().front().Text(), "first");
    EXPECT_EQ(grid.Elements().back().Text(), "last");
    EXPECT_EQ(grid.UBound(1), 6);
    EXPECT_EQ(grid.LBound(2), 1);
    EXPECT_EQ(ErrorOf([&] { (void)grid.At({1}); }), 9);
}

TEST(SafeArray, RedimPreserveKeepsElementsAndCopiesAreIndependent) {
    SafeArray a = SafeArray::Vector(VT_VARIANT, 0, 1);
    a[0] = Variant("a");
    a[1] = Variant("b");
    // A bound is written as {count, lower}: four elements from 0 give an upper bound of 3. The two
    // new slots start Empty because the element type is VT_VARIANT.
    a.Redim({{4, 0}}, true);
    EXPECT_EQ(a.UBound(), 3);
    EXPECT_EQ(a[1].Text(), "b");
    EXPECT_TRUE(a[3].IsEmpty());
    a.Redim({{1, 0}}, true);
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(a[0].Text(), "a");
    SafeArray grid(VT_VARIANT, {{2, 0}, {2, 0}});
    EXPECT_EQ(ErrorOf([&] { grid.Redim({{3, 0}, {2, 0}}, true); }), 9); // only the last dimension may change

    Variant v(a);
    Variant w = v;
    // Copying v copied its whole array, so writing into w's array must leave v's first element as
    // it was.
    w.Array()[0] = Variant("changed");
    EXPECT_EQ(v.Array()[0].Text(), "a");
    EXPECT_EQ(LBound(v), 0);
    EXPECT_EQ(UBound(v), 0);
}

TEST(Bstr, LayoutAndConversion) {
    BSTR b = vyk::com::AllocBstr("אבג abc");
    ASSERT_NE(b, nullptr);
    // The length counts UTF-16 units: three Hebrew letters, a blank and three Latin letters make
    // 7, although the UTF-8 text takes 10 bytes.
    EXPECT_EQ(SysStringLen(b), 7u);
    EXPECT_EQ(b[7], u'\0');
    EXPECT_EQ(b[0], u'\u05D0');
    EXPECT_EQ(vyk::com::BstrToText(b), "אבג abc");
    SysFreeString(b);
    EXPECT_EQ(vyk::com::BstrToText(nullptr), "");
    // The explicit length keeps the NUL in the middle. SysAllocString would stop at it and give a
    // length of 1.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    SysFreeString(embedded);
    SysFreeString(nullptr);
}
