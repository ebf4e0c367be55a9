// Number formats: the general form, printf forms and pictures with sections, and what does not parse.
#include "platform/chartfamily/numfmt.h"

#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Runs tables of format strings through LvNumFmt, which first parses a format and then writes
// numbers with it. A format that does not parse gives a null pointer and a message with the
// reason, while a value that cannot be written makes FormatNumber return false. Results are turned
// into UTF-8 so that they compare with plain literals and print readably on failure.
std::string Utf8(const CStringW& s) { return vyk::mfc::Utf16ToUtf8(std::u16string(s.GetString())); }

TEST(ChartFamilyNumFmt, WritesEachFormOfEachValue) {
    struct Case {
        const char16_t* format;
        double value;
        const char* text;
    };
    // Some rows combine rules. A comma after the last digit place divides by 1000, so 2500000
    // gives 2,500k. In ##0.0E+0 three places stand before the point: 12345 is 123.45E+2, rounded
    // to 123.5E+2. Rounding may carry into the exponent, as 9.99 becomes 1.0E+1, and a negative
    // value that rounds to zero loses its sign. A second section writes negatives without adding a
    // minus.
    const Case cases[] = {
        {u"General", 1000000, "1000000"},
        {u"general", 0.30000000000000004, "0.3"},
        {u"General", -2.5, "-2.5"},
        {u"General", 0, "0"},
        {u"General", 1.5e12, "1.5E+12"},
        {u"General", 1.25e-12, "1.25E-12"},
        {u"General", 12345.678901234, "12345.6789"},
        {u"%lg", 1000000, "1e+06"},
        {u"%.2f units", 3.14159, "3.14 units"},
        {u"%5.1e%%", 1234.5, "1.2e+03%"},
        {u"0", 2.6, "3"},
        {u"0.00", -0.004, "0.00"},
        {u"#,##0", 1234567.4, "1,234,567"},
        {u"#,##0.0", -1234.56, "-1,234.6"},
        {u"#.##", 5, "5"},
        {u"#.##", 0.126, ".13"},
        {u"0.0#", 2.5, "2.5"},
        {u"0.0#", 2.567, "2.57"},
        {u"000", 7, "007"},
        {u"0%", 0.256, "26%"},
        {u"0.0%", -0.5, "-50.0%"},
        {u"#,##0,\"k\"", 2500000, "2,500k"},
        {u"0.00E+00", 12345, "1.23E+04"},
        {u"0.0E+0", 9.99, "1.0E+1"},
        {u"0.0E-00", 0.00012, "1.2E-04"},
        {u"##0.0E+0", 12345, "123.5E+2"},
        {u"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {u"0.00;(0.00)", -3.5, "(3.50)"},
        {u"0.00;(0.00)", 3.5, "3.50"},
        {u"0;-0;\"zero\"", 0, "zero"},
        {u"0;-0;\"zero\"", -4, "-4"},
        {u"0\\h", 12, "12h"},
        {u"0 \"m\"", 3, "3 m"},
        {u"???.0", 5, "  5.0"},
        {u"\"\u05de\u05d7\u05d9\u05e8 \"0", 9, "\u05de\u05d7\u05d9\u05e8 9"},
    };
    for (const Case& c : cases) {
        CStringW message;
        auto fmt = LvNumFmt::ParseFormat(CStringW(c.format), &message);
        // Ends the whole test on a null format, because the pointer is used just below.
        ASSERT_NE(fmt, nullptr) << Utf8(CStringW(c.format)) << ": " << Utf8(message);
        CStringW out;
        ASSERT_TRUE(fmt->FormatNumber(c.value, out)) << Utf8(CStringW(c.format));
        EXPECT_EQ(Utf8(out), c.text) << Utf8(CStringW(c.format)) << " of " << c.value;
    }
}

TEST(ChartFamilyNumFmt, RefusesWhatDoesNotParseWithItsReason) {
    struct Case {
        const char16_t* format;
        const char* reason;
    };
    const Case cases[] = {
        {u"", "empty"},
        {u"%d", "real number"},
        {u"%g and %g", "exactly one"},
        {u"%s", "real number"},
        {u"0.0.0", "more than one decimal point"},
        {u"0 kg", "letters must be quoted"},
        {u"\"open", "not closed"},
        {u"0;0;0;0", "more than three sections"},
        {u"0.0E+", "digit places after its sign"},
        {u"0 \"x\" 0", "apart"},
        {u"0\\", "ends the format"},
    };
    for (const Case& c : cases) {
        // Starts with other text to show that a refusal replaces it.
        CStringW message = u"untouched";
        EXPECT_EQ(LvNumFmt::ParseFormat(CStringW(c.format), &message), nullptr) << Utf8(CStringW(c.format));
        EXPECT_NE(Utf8(message).find(c.reason), std::string::npos) << Utf8(message);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(Utf8(message).rfind("Bad number format '", 0), 0u) << Utf8(message);
    }
}

TEST(ChartFamilyNumFmt, ValuesItCannotWriteFailAndLeaveTheTextAlone) {
    // The message is optional; null is passed when the reason is not wanted.
    auto fmt = LvNumFmt::ParseFormat(u"0.00", nullptr);
    ASSERT_NE(fmt, nullptr);
    CStringW out = u"before";
    EXPECT_FALSE(fmt->FormatNumber(std::numeric_limits<double>::quiet_NaN(), out));
    EXPECT_FALSE(fmt->FormatNumber(std::numeric_limits<double>::infinity(), out));
    // The value is finite, but 0.00 would need 306 digits before the point.
    EXPECT_FALSE(fmt->FormatNumber(1e305, out)) << "no picture of a number this long";
    EXPECT_EQ(Utf8(out), "before");
    // The width of 300 parses; only writing a number with it fails.
    auto wide = LvNumFmt::ParseFormat(u"%300.1f", nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->FormatNumber(1.0, out)) << "longer than a label takes";
}

} // namespace
