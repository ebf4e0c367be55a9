// Tests of the date-time stamps, the bit values of day indexes and the case-insensitive sorts.
#include "vykbv/core/Utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/com/conversions.h"

namespace vykbv {
namespace {

// Checks the small helpers for time stamps, bit values, growing arrays and sorting without regard
// to case. They share no state: each test passes its input in and looks at the result or the
// exception. This helper supplies a fixed time, so the stamps do not depend on the clock. The
// sorts are checked on short lists with known results and on longer generated ones.
std::tm At(int year, int month, int day, int h, int m, int s) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(GetDateTimeStamp, LayoutTable) {
    const std::tm t = At(2026, 3, 5, 7, 8, 9);
    struct Case {
        int layout;
        const char* stamp;
    };
    // Layouts 1 to 4 have a two-digit year and 5 to 8 a four-digit one, each adding hour, minute
    // and second in turn. Numbers outside the table still give a full stamp: -3 the short form of
    // layout 4, 40 the long form of layout 8.
    const Case cases[] = {
        {0, "260305"},          {1, "260305"},           {2, "26030507"},       {3, "2603050708"},
        {4, "260305070809"},    {5, "20260305"},         {6, "2026030507"},     {7, "202603050708"},
        {8, "20260305070809"},  {9, "20260305070809"},   {10, "20260305070809"}, {11, "20260305070809"},
        {-3, "260305070809"},   {40, "20260305070809"},
    };
    for (const Case& c : cases) {
        // The marker text shows that these layouts leave the output argument alone; layout 12 is
        // the one that fills it.
        std::string compact = "untouched";
        EXPECT_EQ(GetDateTimeStamp(c.layout, "Rep_", compact, t), std::string("Rep_") + c.stamp) << c.layout;
        EXPECT_EQ(compact, "untouched") << c.layout;
        EXPECT_EQ(GetDateTimeStamp(c.layout, "", compact, t), c.stamp) << c.layout;
    }
}

TEST(GetDateTimeStamp, Layout12IgnoresThePrefixAndFillsTheCompactStamp) {
    std::string compact;
    EXPECT_EQ(GetDateTimeStamp(12, "Rep_", compact, At(2026, 12, 31, 23, 59, 58)), "2026/12/31 23:59:58");
    EXPECT_EQ(compact, "20261231235958");
}

// Index n gives 2 to the power n - 1, and anything below 1 counts as 1. Index 31 gives 2^30; index
// 32 would need 2^31, which a signed 32-bit value cannot hold, so it throws.
TEST(BitValueOfIndex, PowersOfTwoAndOverflow) {
    EXPECT_EQ(BitValueOfIndex(1), 1);
    EXPECT_EQ(BitValueOfIndex(2), 2);
    EXPECT_EQ(BitValueOfIndex(3), 4);
    EXPECT_EQ(BitValueOfIndex(7), 64);
    EXPECT_EQ(BitValueOfIndex(0), 1);
    EXPECT_EQ(BitValueOfIndex(-5), 1);
    EXPECT_EQ(BitValueOfIndex(31), 1 << 30);
    EXPECT_THROW(BitValueOfIndex(32), std::overflow_error);
}

TEST(GrowArray, FromNothingAndFromBounds) {
    vyk::com::Variant list;
    EXPECT_FALSE(IsArrayDimensioned(list));
    EXPECT_FALSE(IsArrayDimensioned(vyk::com::Variant("text")));
    std::int16_t index = -1;
    // The first call turns an empty Variant into an array with one element and returns its index,
    // 0. The next call adds index 1 and keeps what was stored.
    GrowArray(list, index);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(IsArrayDimensioned(list));
    list.Array()[0] = vyk::com::Variant("first");
    GrowArray(list, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.Array().UBound(1), 1);
    EXPECT_EQ(CStr(list.Array()[0]), "first");
    // The upper bound is already the largest 16-bit value, so the next index does not fit and the
    // call throws.
    vyk::com::Variant big(vyk::com::SafeArray::Vector(VT_VARIANT, 0, 32767));
    EXPECT_THROW(GrowArray(big, index), std::overflow_error);
}

TEST(SortListNoCase, OrdersWithoutRegardToCase) {
    std::vector<std::string> list{"b", "A", "a", "C"};
    SortListNoCase(list);
    ASSERT_EQ(list.size(), 4u);
    // "A" and "a" compare as equal, and either order is accepted because the sort does not promise
    // to keep equal items in place.
    EXPECT_TRUE((list[0] == "A" && list[1] == "a") || (list[0] == "a" && list[1] == "A"));
    EXPECT_EQ(list[2], "b");
    EXPECT_EQ(list[3], "C");
}

TEST(SortListNoCase, LongListsComeOutSortedAndComplete) {
    // The fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t size : {0u, 1u, 2u, 5u, 14u, 41u, 500u}) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < size; ++i) {
            std::string s;
            // Four letters in two cases make only 512 different strings, so longer lists contain
            // many that differ in case alone and some that are identical.
            for (int k = 0; k < 3; ++k) s += static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 4);
            list.push_back(s);
        }
        std::vector<std::string> sorted = list;
        SortListNoCase(sorted);
        auto upper = [](std::string s) {
            // The cast matters because std::toupper is undefined for negative char values.
            for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); }))
            << size;
        // Both lists are put in the same plain order and then compared, which ignores how equal
        // items were arranged but notices a lost or doubled one.
        std::sort(list.begin(), list.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(list, sorted) << "elements lost or duplicated at size " << size;
    }
}

TEST(SortPairListNoCase, ValuesTravelWithTheirRows) {
    // The second column numbers the rows in their input order, so a key that moved without its
    // value would show. "Alpha" precedes "ALPHA2" because it is the shorter of two otherwise equal
    // texts.
    std::vector<std::array<std::string, 2>> rows{{"zeta", "1"}, {"Alpha", "2"}, {"beta", "3"}, {"ALPHA2", "4"}};
    SortPairListNoCase(rows);
    const std::vector<std::array<std::string, 2>> expected{{"Alpha", "2"}, {"ALPHA2", "4"}, {"beta", "3"}, {"zeta", "1"}};
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace vykbv
