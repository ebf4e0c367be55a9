// The calculated-date engine: a stored rule such as "the first day of the month three months back"
// turned into a date text for a base date, and the rule's stored "||"-joined text form.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vykbv {

// Kind 0 days back, 1 a weekday's occurrence, 2 a month's first or last day, 3 a quarter's start.
struct CalculatedDateRule {
    std::int16_t Kind = 0;
    // 0 last / 1 first occurrence in the base date's month, 2 last / 3 first in the month before.
    std::int16_t Occurrence = 0;
    std::int16_t DateSource = 0; // 0 the workstation's date, 1 the database server's date
    std::int16_t MonthDay = 0;   // 0 first day, 1 last day
    // Kind 0: days back; kind 1: weekday, 0 Sunday; kind 2: months back; kind 3: not used.
    std::int16_t Value = 0;
    std::int16_t Layout = 0; // 0-11, see EvaluateCalculatedDate
    std::string Separator;
    std::int16_t Quarter = 0;     // 0-3 of the fiscal year
    std::int16_t FiscalStart = 0; // 0 January to 11 December
};

// The rule's date for the base date, formatted in its layout with its separator between the three
// parts: layouts 0-5 yyddmm, yymmdd, mmddyy, mmyydd, ddmmyy, ddyymm with two year digits, 6-11 the
// same orders with the whole year. Empty for a layout outside 0-11. A step that would leave the
// calendar range 100-9999, or a damaged field, yields the base date formatted.
std::string EvaluateCalculatedDate(const CalculatedDateRule& rule, const std::chrono::year_month_day& baseDate);

// The stored text: layout, separator, fiscal start, quarter, value, kind, source, occurrence, month
// day, joined by "||".
std::string CalculatedDateRuleText(const CalculatedDateRule& rule);

// Reads a stored text (trimmed); nothing when it has fewer than nine fields. Fields after the ninth
// are ignored, and a numeric field that is not a whole 16-bit number keeps the record's default.
std::optional<CalculatedDateRule> ParseCalculatedDateRule(const std::string& text);

// The separator as a rule can store it: without "|", since a bar next to the fields' "||" would
// split the stored rule at the wrong place and shift every later field.
std::string StorableDateSeparator(const std::string& separator);

// The pieces of a "||"-joined text (a rule or a value list), empty pieces included.
std::vector<std::string> SplitAtDoubleBars(const std::string& text);

// Today's date on the workstation (local time).
std::chrono::year_month_day WorkstationToday();

// The date at the start of a timestamp text ("yyyy-mm-dd..."); nothing when it is not one.
std::optional<std::chrono::year_month_day> DateFromTimestampText(const std::string& text);

} // namespace vykbv
