// VB conversion rules: rounding, overflow, Boolean texts, Str, Val, IsNumeric, CStr, dates, Format.
#include "platform/com/conversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/vberror.h"

using vyk::com::Variant;
using vyk::com::VbError;

namespace {

// Pins the results of the VB conversion functions with tables of inputs and expected outputs, plus
// single checks for special values and errors. ErrorOf runs a conversion and gives the number of
// the VbError it raised, or 0 when it returned normally: 6 is overflow, 13 a type mismatch and 94
// a Null that cannot be converted. The table loops stream the input into the failure message, so a
// failing row can be told from the others. VariantChangeType comes last and reports by HRESULT
// instead of raising.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace

TEST(CIntCLng, RoundHalfToEven) {
    struct Case {
        double in;
        int out;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 2.4999 and 2.5001 are no ties
    // and go to the nearest integer.
    for (auto c : cases) {
        EXPECT_EQ(CInt(Variant(c.in)), c.out) << c.in;
        EXPECT_EQ(CLng(Variant(c.in)), c.out) << c.in;
    }
    EXPECT_EQ(CInt(Variant("2.5")), 2);
    EXPECT_EQ(CInt(Variant(" 7 ")), 7);
    EXPECT_EQ(CInt(Variant(true)), -1);
    // An empty Variant counts as 0, whereas an empty text raises 13 in the next test.
    EXPECT_EQ(CInt(Variant()), 0);
    EXPECT_EQ(CLng(Variant("&HFF")), 255);
}

TEST(CIntCLng, OverflowAndMismatchRaise) {
    // The range applies to the rounded value: 32767.4 becomes 32767 and fits, 32767.5 ties to the
    // even 32768 and overflows, and -32768.5 ties to -32768, which still fits.
    EXPECT_EQ(CInt(Variant(32767.4)), 32767);
    EXPECT_EQ(CInt(Variant(-32768.5)), -32768);
    EXPECT_EQ(ErrorOf([] { CInt(Variant(32767.5)); }), 6);
    EXPECT_EQ(ErrorOf([] { CInt(Variant(40000)); }), 6);
    EXPECT_EQ(ErrorOf([] { CLng(Variant(2147483648.0)); }), 6);
    EXPECT_EQ(CLng(Variant(-2147483648.0)), INT32_MIN);
    EXPECT_EQ(ErrorOf([] { CInt(Variant("abc")); }), 13);
    EXPECT_EQ(ErrorOf([] { CInt(Variant("")); }), 13);
    EXPECT_EQ(ErrorOf([] { CLng(Variant::Null()); }), 94);
}

TEST(CBool, TextsAndNumbers) {
    struct Case {
        const char* in;
        int out; // 1 true, 0 false, -1 error 13
    } cases[] = {{"1", 1},     {"-1", 1},    {"0", 0},      {"", -1},    {" ", -1},   {"true", 1},
                 {"TRUE", 1},  {"False", 0}, {"yes", -1},   {"0.0", 0},  {"2.5", 1},  {" True ", 1}};
    for (auto c : cases) {
        if (c.out < 0) {
            EXPECT_EQ(ErrorOf([&] { CBool(Variant(c.in)); }), 13) << '"' << c.in << '"';
        } else {
            EXPECT_EQ(CBool(Variant(c.in)), c.out == 1) << '"' << c.in << '"';
        }
    }
    EXPECT_TRUE(CBool(Variant(-1)));
    // The test is against zero with no rounding first: CInt would make 0 of 0.1, yet it is True
    // here.
    EXPECT_TRUE(CBool(Variant(0.1)));
    EXPECT_FALSE(CBool(Variant()));
    // True is stored as -1, all bits set, and not as the 1 of C++.
    EXPECT_EQ(Variant(true).boolVal(), -1);
}

TEST(StrAndVal, VbResults) {
    // Str keeps the first place for the sign, so a number that is not negative starts with a
    // space. The zero before the decimal point is dropped.
    EXPECT_EQ(Str(Variant(5)), " 5");
    EXPECT_EQ(Str(Variant(-5)), "-5");
    EXPECT_EQ(Str(Variant(0)), " 0");
    EXPECT_EQ(Str(Variant(0.5)), " .5");
    EXPECT_EQ(Str(Variant(-0.25)), "-.25");
    EXPECT_EQ(Str(Variant("12")), " 12");
    struct Case {
        const char* in;
        double out;
    } cases[] = {{"12abc", 12}, {"  1 2 3", 123}, {"abc", 0},    {"", 0},       {"-3.5x", -3.5}, {"1e3", 1000},
                 {"&H10", 16},  {"1,000", 1},     {"2.5.1", 2.5}, {"+7", 7},     {"1e", 1},      {".5", 0.5}};
    // Val reads as far as the text makes a number and skips spaces on the way, so "  1 2 3" gives
    // 123. "1,000" stops at the comma, and "1e" has no exponent digits, so only the 1 counts. A
    // text with no number at its start gives 0, not an error.
    for (auto c : cases) EXPECT_DOUBLE_EQ(Val(std::string_view(c.in)), c.out) << c.in;
}

TEST(IsNumeric, WhatConverts) {
    EXPECT_TRUE(IsNumeric(Variant("12")));
    EXPECT_TRUE(IsNumeric(Variant(" -1.5e3 ")));
    // The thousands comma is accepted here, although Val stops at it.
    EXPECT_TRUE(IsNumeric(Variant("1,000")));
    EXPECT_TRUE(IsNumeric(Variant("&H1F")));
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_TRUE(IsNumeric(Variant(true)));
    EXPECT_FALSE(IsNumeric(Variant("")));
    EXPECT_FALSE(IsNumeric(Variant(" ")));
    EXPECT_FALSE(IsNumeric(Variant("12abc")));
    EXPECT_FALSE(IsNumeric(Variant::Null()));
    EXPECT_FALSE(IsNumeric(Variant::Date(1.0)));
}

TEST(CStr, ShortestTexts) {
    EXPECT_EQ(CStr(Variant(0.51)), "0.51");
    EXPECT_EQ(CStr(Variant(1.0 / 3)), "0.333333333333333");
    EXPECT_EQ(CStr(Variant(1e20)), "1E+20");
    EXPECT_EQ(CStr(Variant(-2.5)), "-2.5");
    EXPECT_EQ(CStr(Variant(100.0)), "100");
    // A float is written with the digits its own precision supports. Widened to double first, it
    // would show as 0.100000001490116.
    EXPECT_EQ(CStr(Variant(0.1f)), "0.1");
    EXPECT_EQ(CStr(Variant(true)), "True");
    EXPECT_EQ(CStr(Variant(false)), "False");
    EXPECT_EQ(CStr(Variant()), "");
    EXPECT_EQ(CStr(Variant(std::int16_t{-12})), "-12");
    EXPECT_EQ(ErrorOf([] { CStr(Variant::Null()); }), 94);
}

TEST(Dates, SerialNumbersAndTexts) {
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    EXPECT_DOUBLE_EQ(DateSerial(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(DateSerial(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(DateSerial(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(DateSerial(2024, 13, 1), DateSerial(2025, 1, 1)); // months carry
    EXPECT_DOUBLE_EQ(DateSerial(2024, 3, 0), DateSerial(2024, 2, 29));  // days carry back
    DateParts p = SplitDate(DateSerial(2026, 12, 16) + TimeSerial(18, 5, 9));
    EXPECT_EQ(p.year, 2026);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 16);
    EXPECT_EQ(p.hour, 18);
    EXPECT_EQ(p.minute, 5);
    EXPECT_EQ(p.second, 9);
    EXPECT_EQ(p.weekday, 4); // a Wednesday
    // Before the epoch the fraction is still the time of day.
    DateParts q = SplitDate(-1.25);
    // -1.25 is day -1, 29 December 1899, plus a quarter of a day, so 6 o'clock. Rounding down to
    // -2 would give the 28th at 18:00.
    EXPECT_EQ(q.day, 29);
    EXPECT_EQ(q.hour, 6);

    DATE d = CDate(Variant("16/12/2026 18:05:09"));
    EXPECT_DOUBLE_EQ(d, DateSerial(2026, 12, 16) + TimeSerial(18, 5, 9));
    EXPECT_DOUBLE_EQ(CDate(Variant("2026-12-16")), DateSerial(2026, 12, 16));
    EXPECT_EQ(CStr(Variant::Date(d)), "16/12/2026 18:05:09");
    EXPECT_EQ(CStr(Variant::Date(DateSerial(2026, 1, 2))), "02/01/2026");
    // A day that does not exist is refused in a text, while DateSerial would carry it into March.
    EXPECT_EQ(ErrorOf([] { CDate(Variant("31/02/2026")); }), 13);
    EXPECT_EQ(ErrorOf([] { CDate(Variant("soon")); }), 13);
    EXPECT_TRUE(IsDate(Variant("1/2/2003")));
    // The day comes first, so 13 would be the month. The two are not swapped to make the date fit.
    EXPECT_FALSE(IsDate(Variant("1/13/2003")));
}

TEST(Format, NumberPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* out;
    } cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#,##0.00", "0.50"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {7, "00", "07"},
        {123, "00", "123"},
        {2.5, "0", "3"},   // Format rounds half away from zero, unlike CInt
        {2.675, "0.00", "2.68"},
        {0.256, "0.0%", "25.6%"},
        {5, "0.##", "5."},
        {5.1, "0.##", "5.1"},
        {1234, "000-000", "001-234"},
        {-3, "0;(0)", "(3)"},
        {0, "0;(0);\"zero\"", "zero"},
        {12345, "0.00E+00", "1.23E+04"},
        {1234.5, "Standard", "1,234.50"},
        {3, "Fixed", "3.00"},
        {0.125, "Percent", "12.50%"},
    };
    // Semicolons separate the patterns for positive, negative and zero values. The double nearest
    // to 2.675 lies slightly below it, so 2.68 requires rounding the decimal value and not the
    // binary one. In "0.##" the point stays even with no digits after it, hence "5.".
    for (auto c : cases) EXPECT_EQ(Format(Variant(c.value), c.pattern), c.out) << c.value << " " << c.pattern;
    EXPECT_EQ(Format(Variant("12.5"), "0.00"), "12.50");
    // A text that is no number comes back unchanged, while "12.5" above is formatted as a number.
    EXPECT_EQ(Format(Variant("abc"), "0.00"), "abc");
    EXPECT_EQ(Format(Variant(0.51)), "0.51");
    EXPECT_EQ(Format(Variant::Null(), "0"), "");
    EXPECT_EQ(Format(Variant(-1), "Yes/No"), "Yes");
}

TEST(Format, DatePatterns) {
    Variant d = Variant::Date(DateSerial(2026, 3, 7) + TimeSerial(9, 4, 5));
    struct Case {
        const char* pattern;
        const char* out;
    } cases[] = {
        {"yyyymmdd", "20260307"},     {"yymmdd", "260307"},        {"hh:mm", "09:04"},
        {"hh:nn:ss", "09:04:05"},     {"dd/mm/yyyy", "07/03/2026"}, {"d/m/yy", "7/3/26"},
        {"yyyy/mm/dd hh:nn:ss", "2026/03/07 09:04:05"},             {"mmm d", "Mar 7"},
        {"dddd", "Saturday"},         {"h:nn AM/PM", "9:04 AM"},    {"Short Date", "07/03/2026"},
        {"Long Time", "09:04:05"},    {"\"at\" hh", "at 09"},
    };
    // mm means minutes after hh and the month elsewhere: "hh:mm" gives 04 but "dd/mm/yyyy" gives
    // 03. nn is minutes in each of these patterns.
    for (auto c : cases) EXPECT_EQ(Format(d, c.pattern), c.out) << c.pattern;
    Variant evening = Variant::Date(DateSerial(2026, 3, 7) + TimeSerial(21, 0, 0));
    // The marker switches hh to the 12-hour clock, so 21 becomes 09, and its letters keep the case
    // used in the pattern.
    EXPECT_EQ(Format(evening, "hh:nn am/pm"), "09:00 pm");
}

TEST(VariantChangeType, ConvertsOrLeavesDestination) {
    Variant dest(std::string("kept"));
    Variant word("x");
    // dest is both the output and the thing under test: a failed conversion must leave its old
    // text in place, for a mismatch here and for an overflow below.
    EXPECT_EQ(VariantChangeType(&dest, &word, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dest.Text(), "kept");
    Variant big(100000);
    EXPECT_EQ(VariantChangeType(&dest, &big, 0, VT_I2), DISP_E_OVERFLOW);
    EXPECT_EQ(dest.Text(), "kept");
    Variant text("42");
    ASSERT_EQ(VariantChangeType(&dest, &text, 0, VT_I2), S_OK);
    EXPECT_EQ(dest.Type(), VT_I2);
    EXPECT_EQ(dest.iVal(), 42);
}
