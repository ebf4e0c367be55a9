// VB's Collection from C++ and late bound: order, keys in any case, positions and errors.
#include "platform/com/collection.h"

#include <gtest/gtest.h>

using namespace vyk::com;

namespace {
// Checks the order, keys, positions and error numbers of Collection, first through its C++ methods
// and then late bound through Object. ErrorOf turns a raised VbError into its number, with 0
// meaning that nothing was raised. Contents joins the items' texts in order, so one string
// comparison covers a whole sequence.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}
std::string Contents(const Collection& c) {
    std::string s;
    for (const Variant& v : c.Items()) s += CStr(v);
    return s;
}
} // namespace

TEST(Collection, OrderKeysAndPositions) {
    ComPtr<Collection> c = Collection::Make();
    c->Add(Variant("a"), "KeyA");
    c->Add(Variant("c"));
    c->Add(Variant("b"), "keyB", Variant(2));       // before item 2
    // The list is a, b, c by now. KEYA finds a whatever the case of its letters, so d goes in
    // second and the order becomes a, d, b, c.
    c->Add(Variant("d"), std::nullopt, std::nullopt, Variant("KEYA")); // after the keyed item
    EXPECT_EQ(Contents(*c), "adbc");
    EXPECT_EQ(CStr(c->Item(Variant("keya"))), "a");
    EXPECT_EQ(CStr(c->Item(Variant(3))), "b");
    EXPECT_TRUE(c->Contains("KEYB"));
    c->Remove(Variant("KeyB"));
    EXPECT_FALSE(c->Contains("keyb"));
    EXPECT_EQ(Contents(*c), "adc");
    EXPECT_EQ(c->Count(), 3);
}

TEST(Collection, ErrorsAsVbRaisesThem) {
    ComPtr<Collection> c = Collection::Make();
    c->Add(Variant(1), "k");
    EXPECT_EQ(ErrorOf([&] { c->Add(Variant(2), "K"); }), 457);
    EXPECT_EQ(ErrorOf([&] { c->Item(Variant("missing")); }), 5);
    EXPECT_EQ(ErrorOf([&] { c->Item(Variant(0)); }), 9);
    EXPECT_EQ(ErrorOf([&] { c->Item(Variant(2)); }), 9);
    EXPECT_EQ(ErrorOf([&] { c->Remove(Variant(5)); }), 9);
    // Before and After given together raise 5, although position 1 exists for either.
    EXPECT_EQ(ErrorOf([&] { c->Add(Variant(3), std::nullopt, Variant(1), Variant(1)); }), 5);
    EXPECT_EQ(c->Count(), 1);
}

TEST(Collection, LateBound) {
    Object c(Collection::Make());
    c.Call("Add", "x", "first");
    c.Call("Add", Named("Item", "y"), Named("Before", 1));
    EXPECT_EQ(CLng(c.Call("count")), 2);
    // y went in before item 1, so it holds position 1 and x has moved to 2.
    EXPECT_EQ(CStr(c.Call("Item", 1)), "y");
    EXPECT_EQ(CStr(c.Get("item", "FIRST")), "x");
    EXPECT_EQ(CStr(c.CallId(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, 2)), "x");
    std::string seen;
    c.ForEach([&](const Variant& v) {
        seen += CStr(v);
        return true;
    });
    EXPECT_EQ(seen, "yx");
    c.Call("Remove", 1);
    EXPECT_EQ(CLng(c.Call("Count")), 1);
}
