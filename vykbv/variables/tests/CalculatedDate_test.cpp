// The calculated-date engine against fixed base dates, and the stored form of its rules.
#include "vykbv/variables/CalculatedDate.h"

#include <gtest/gtest.h>

namespace vykbv {
namespace {

using namespace std::chrono;

// Checks the date engine as a plain calculation: a rule and a base date go in and text comes out,
// so no result depends on today's date. A helper turns table rows into rules with one fixed
// layout, so a failing row points at the date arithmetic. A separate test varies layout and
// separator over a fixed date. The others cover the text a rule is stored as, written and parsed
// back, and the reading of a date from a timestamp. Bad input is expected to give the base date,
// empty text, a default or no value.
struct DateCase {
    const char* what;
    // Rows fill these six by position and they share one type, so a swapped pair still compiles.
    // Days back use value, a weekday uses value and occurrence, months back use value and
    // monthDay, and a quarter uses quarter and fiscal.
    std::int16_t kind, value, occurrence, monthDay, quarter, fiscal;
    year_month_day base;
    const char* expected; // layout 7 with "-"
};

// DateSource is left alone because the base date is handed to the engine directly.
CalculatedDateRule RuleOf(const DateCase& c) {
    CalculatedDateRule r;
    r.Kind = c.kind;
    r.Value = c.value;
    r.Occurrence = c.occurrence;
    r.MonthDay = c.monthDay;
    r.Quarter = c.quarter;
    r.FiscalStart = c.fiscal;
    r.Layout = 7;
    r.Separator = "-";
    return r;
}

TEST(EvaluateCalculatedDate, EachKindAgainstFixedBaseDates) {
    // These must be constants: a non-constant int could not go into the 16-bit members inside
    // braces without a narrowing error.
    constexpr int Sun = 0, Mon = 1, Fri = 5;
    // Months and quarters count from 0. Fiscal 3 with quarter 1 gives month 3 + 3 + 1 = 7; July
    // lies after a base in May 2024, so the result is July 2023. Fiscal 9 with quarter 3 gives 19,
    // less 12 is July again, while quarter 9 gives 28, less 12 is 16, which is no month and falls
    // back to the base. Occurrences 0 and 1 are the last and first such weekday of the base month,
    // 2 and 3 those of the month before.
    const DateCase cases[] = {
        {"days: value 0 is the base date", 0, 0, 0, 0, 0, 0, 2024y / 3 / 25, "2024-03-25"},
        {"days: into 29 February", 0, 1, 0, 0, 0, 0, 2024y / 3 / 1, "2024-02-29"},
        {"days: across a year end", 0, 365, 0, 0, 0, 0, 2024y / 1 / 1, "2023-01-01"},
        {"days: across 1 March of a common year", 0, 1, 0, 0, 0, 0, 2023y / 3 / 1, "2023-02-28"},
        {"weekday: last Monday this month", 1, Mon, 0, 0, 0, 0, 2023y / 1 / 31, "2023-01-30"},
        {"weekday: last Sunday of the previous month and year", 1, Sun, 2, 0, 0, 0, 2024y / 1 / 10, "2023-12-31"},
        {"weekday: first Monday of the previous month", 1, Mon, 3, 0, 0, 0, 2024y / 3 / 15, "2024-02-05"},
        {"weekday: last Monday this month, after the base", 1, Mon, 0, 0, 0, 0, 2024y / 3 / 15, "2024-03-25"},
        {"weekday: first Monday this month", 1, Mon, 1, 0, 0, 0, 2024y / 3 / 1, "2024-03-04"},
        {"weekday: the starting day itself counts", 1, Fri, 0, 0, 0, 0, 2024y / 5 / 2, "2024-05-31"},
        {"weekday: last Friday of February in a leap year", 1, Fri, 2, 0, 0, 0, 2024y / 3 / 20, "2024-02-23"},
        {"month: 31 March minus one, first day", 2, 1, 0, 0, 0, 0, 2024y / 3 / 31, "2024-02-01"},
        {"month: 31 March minus one, last day", 2, 1, 0, 1, 0, 0, 2024y / 3 / 31, "2024-02-29"},
        {"month: 31 March minus one, common year", 2, 1, 0, 1, 0, 0, 2023y / 3 / 31, "2023-02-28"},
        {"month: back across the year end", 2, 2, 0, 1, 0, 0, 2024y / 1 / 15, "2023-11-30"},
        {"month: twelve back", 2, 12, 0, 0, 0, 0, 2024y / 3 / 15, "2023-03-01"},
        {"month: own month, last day", 2, 0, 0, 1, 0, 0, 2024y / 12 / 5, "2024-12-31"},
        {"quarter: fiscal April, Q2 before July", 3, 0, 0, 0, 1, 3, 2024y / 5 / 15, "2023-07-01"},
        {"quarter: fiscal April, Q2 on 1 July", 3, 0, 0, 0, 1, 3, 2024y / 7 / 1, "2024-07-01"},
        {"quarter: fiscal April, Q2 at the year end", 3, 0, 0, 0, 1, 3, 2024y / 12 / 31, "2024-07-01"},
        {"quarter: fiscal October, Q4 wraps to July", 3, 0, 0, 0, 3, 9, 2024y / 1 / 15, "2023-07-01"},
        {"quarter: fiscal October, Q1 in the previous year", 3, 0, 0, 0, 0, 9, 2024y / 1 / 15, "2023-10-01"},
        {"quarter: fiscal January, Q1", 3, 0, 0, 0, 0, 0, 2024y / 11 / 30, "2024-01-01"},
        {"quarter: the value field is ignored", 3, 99, 0, 0, 0, 0, 2024y / 2 / 29, "2024-01-01"},
        // Failures give the base date.
        {"range: before 1 January 100", 0, 1, 0, 0, 0, 0, 100y / 1 / 1, "100-01-01"},
        {"range: months before year 100", 2, 1, 0, 0, 0, 0, 100y / 1 / 10, "100-01-10"},
        {"range: previous month before year 100", 1, Mon, 3, 0, 0, 0, 100y / 1 / 10, "100-01-10"},
        {"range: past 9999 with negative days", 0, -1, 0, 0, 0, 0, 9999y / 12 / 31, "9999-12-31"},
        {"damaged: weekday 7", 1, 7, 0, 0, 0, 0, 2024y / 3 / 15, "2024-03-15"},
        {"damaged: occurrence 4", 1, Mon, 4, 0, 0, 0, 2024y / 3 / 15, "2024-03-15"},
        {"damaged: quarter month past 12 after one wrap", 3, 0, 0, 0, 9, 0, 2024y / 3 / 15, "2024-03-15"},
        {"damaged: negative quarter", 3, 0, 0, 0, -1, 0, 2024y / 3 / 15, "2024-03-15"},
        {"damaged: kind 4", 4, 1, 0, 0, 0, 0, 2024y / 3 / 15, "2024-03-15"},
    };
    for (const DateCase& c : cases) EXPECT_EQ(EvaluateCalculatedDate(RuleOf(c), c.base), c.expected) << c.what;
}

TEST(EvaluateCalculatedDate, EveryLayoutAndSeparator) {
    // Indexes 0 to 5 are the six orders of day, month and year with a two-digit year, and 6 to 11
    // repeat them with the full year. Day 25, month 03 and year 24 all differ, so no two orders
    // give the same text.
    const char* expected[] = {"24-25-03",   "24-03-25",   "03-25-24",   "03-24-25",   "25-03-24",   "25-24-03",
                              "2024-25-03", "2024-03-25", "03-25-2024", "03-2024-25", "25-03-2024", "25-2024-03"};
    // A rule left at its defaults gives the base date back, so what varies here is the layout
    // alone.
    CalculatedDateRule r;
    r.Separator = "-";
    for (std::int16_t layout = 0; layout < 12; ++layout) {
        r.Layout = layout;
        EXPECT_EQ(EvaluateCalculatedDate(r, 2024y / 3 / 25), expected[layout]) << "layout " << layout;
    }
    r.Layout = 2;
    r.Separator = "/";
    EXPECT_EQ(EvaluateCalculatedDate(r, 2024y / 3 / 25), "03/25/24");
    r.Layout = 7;
    r.Separator = "";
    EXPECT_EQ(EvaluateCalculatedDate(r, 2024y / 3 / 25), "20240325");
    r.Separator = " :: ";
    EXPECT_EQ(EvaluateCalculatedDate(r, 2024y / 3 / 25), "2024 :: 03 :: 25");
    r.Layout = 1;
    // The two-digit year keeps its leading zero: year 100 is written as 00.
    EXPECT_EQ(EvaluateCalculatedDate(r, 100y / 1 / 1), "00 :: 01 :: 01");
    for (std::int16_t bad : {12, -1}) {
        r.Layout = bad;
        // A layout outside 0 to 11 gives empty text, unlike a damaged kind, which gives the base
        // date.
        EXPECT_EQ(EvaluateCalculatedDate(r, 2024y / 3 / 25), "") << "layout " << bad;
    }
}

TEST(CalculatedDateRuleText, StoredOrderRoundTripsAndShortRulesAreNone) {
    CalculatedDateRule r;
    r.Layout = 7;
    r.Separator = "-";
    r.FiscalStart = 3;
    r.Quarter = 1;
    r.Value = 2;
    r.Kind = 3;
    r.DateSource = 1;
    r.Occurrence = 2;
    r.MonthDay = 1;
    const std::string text = CalculatedDateRuleText(r);
    // The stored order is layout, separator, fiscal start, quarter, value, kind, date source,
    // occurrence, month day. Rules already saved depend on it.
    EXPECT_EQ(text, "7||-||3||1||2||3||1||2||1");
    const auto back = ParseCalculatedDateRule("  " + text + " ");
    ASSERT_TRUE(back);
    EXPECT_EQ(CalculatedDateRuleText(*back), text);

    // Eight fields are one short of a rule, so the whole text is refused rather than filled up
    // with defaults.
    EXPECT_FALSE(ParseCalculatedDateRule("7||-||3||1||2||3||1||2"));
    EXPECT_FALSE(ParseCalculatedDateRule(""));
    // A tenth field is ignored, and the empty second field counts as an empty separator, so the 5
    // still lands in Value.
    const auto ten = ParseCalculatedDateRule("1||||0||0||5||0||0||0||0||junk");
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->Separator, "");
    EXPECT_EQ(ten->Value, 5);
    // A field that is no whole number keeps its default; the others still count.
    const auto odd = ParseCalculatedDateRule("x||.||0||0||70000||2||0||0||1");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->Layout, 0);
    // 70000 does not fit a 16-bit field, so it is treated like text that is no number.
    EXPECT_EQ(odd->Value, 0);
    EXPECT_EQ(odd->Kind, 2);
    EXPECT_EQ(odd->MonthDay, 1);

    // A bar in the separator would shift the fields of the stored rule; it is left out.
    r.Separator = StorableDateSeparator("|a||b|");
    EXPECT_EQ(r.Separator, "ab");
    const auto stored = ParseCalculatedDateRule(CalculatedDateRuleText(r));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Separator, "ab");
    // MonthDay is the last field, so its value shows that nothing before it was shifted.
    EXPECT_EQ(stored->MonthDay, 1);
    EXPECT_EQ(StorableDateSeparator("/"), "/");
}

TEST(DateFromTimestampText, ReadsTheFirstTenCharacters) {
    EXPECT_EQ(DateFromTimestampText("2026-12-17-04.55.00.000000"), std::optional{2026y / 12 / 17});
    // Slashes are accepted as well as hyphens, and whatever follows the tenth character does not
    // matter.
    EXPECT_EQ(DateFromTimestampText("2024/02/29 10:00"), std::optional{2024y / 2 / 29});
    // The shape is right, but 2023 has no 29 February, so there is no value.
    EXPECT_FALSE(DateFromTimestampText("2023-02-29"));
    EXPECT_FALSE(DateFromTimestampText("17.12.2026"));
    EXPECT_FALSE(DateFromTimestampText(""));
}

} // namespace
} // namespace vykbv
