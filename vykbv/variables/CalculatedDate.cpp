// The calculated-date engine and the stored form of its rules.
#include "vykbv/variables/CalculatedDate.h"

#include <charconv>
#include <ctime>
#include <vector>

namespace vykbv {
namespace {

using namespace std::chrono;

// Works out a date from a rule and a base date, formats it, and converts rules to and from text
// fields joined by double bars. EvaluateCalculatedDate hands the rule to FindDate, which picks a
// search by Kind; month steps go through FirstMonthBack. A search that leaves the years below
// throws OutOfRange, which FindDate catches and turns into the base date. No state is kept between
// calls, and the caller supplies the base date.
constexpr year kFirstYear{100};
constexpr year kLastYear{9999};

// A step that fails leaves the rule's search: the base date is used then.
struct OutOfRange {};

year_month_day Checked(const year_month_day& d) {
    if (!d.ok() || d.year() < kFirstYear || d.year() > kLastYear) throw OutOfRange{};
    return d;
}

year_month_day FromDays(sys_days days) { return Checked(year_month_day{days}); }

// The first day of the month `back` months before the date's month (negative: after it).
year_month FirstMonthBack(const year_month_day& d, long back) {
    // Counts months from January of year 0, so crossing a year needs no special case. January 2024
    // with back 1 gives 24288 - 1 = 24287, which splits into year 2023 and m 11, December.
    const long index = static_cast<long>(static_cast<int>(d.year())) * 12 + static_cast<long>(static_cast<unsigned>(d.month())) - 1 - back;
    // Integer division rounds towards zero; the -11 makes it round down for negative counts, so m
    // stays within 0 to 11.
    const long y = index >= 0 ? index / 12 : (index - 11) / 12;
    const long m = index - y * 12;
    // Tested while still a long, before the value is narrowed into a year.
    if (y < static_cast<int>(kFirstYear) || y > static_cast<int>(kLastYear)) throw OutOfRange{};
    return year{static_cast<int>(y)} / month{static_cast<unsigned>(m + 1)};
}

year_month_day LastDayOf(const year_month& ym) { return Checked(year_month_day{ym / last}); }
year_month_day FirstDayOf(const year_month& ym) { return Checked(ym / day{1}); }

// Occurrences 0 and 1 seek the last and first such weekday of the base month, 2 and 3 those of the
// month before. With base 15 May 2024, Value 1 and Occurrence 0, the search starts at Friday 31
// May and walks back to Monday 27 May.
year_month_day ByWeekday(const CalculatedDateRule& r, const year_month_day& base) {
    year_month_day start;
    int step = 0;
    switch (r.Occurrence) {
    case 0: start = LastDayOf(FirstMonthBack(base, 0)); step = -1; break;
    case 1: start = FirstDayOf(FirstMonthBack(base, 0)); step = 1; break;
    case 2: start = LastDayOf(FirstMonthBack(base, 1)); step = -1; break;
    case 3: start = FirstDayOf(FirstMonthBack(base, 1)); step = 1; break;
    default: throw OutOfRange{};
    }
    // A weekday outside Sunday-Saturday matches no day: the search would run off the calendar.
    if (r.Value < 0 || r.Value > 6) throw OutOfRange{};
    sys_days d{start};
    // Seven days in a row hold each weekday once, so a valid Value is found by the last pass.
    for (int i = 0; i <= 6; ++i, d += days{step}) {
        FromDays(d);
        if (weekday{d}.c_encoding() == static_cast<unsigned>(r.Value)) return FromDays(d);
    }
    throw OutOfRange{};
}

// Finds the latest start of the wanted quarter, the base month included. Quarter 1 with
// FiscalStart 0 gives month 4; from February 2024 the search goes back 10 months to 1 April 2023.
year_month_day ByQuarter(const CalculatedDateRule& r, const year_month_day& base) {
    int m = 3 * r.Quarter + r.FiscalStart + 1;
    if (m > 12) m -= 12;
    if (m < 1 || m > 12) throw OutOfRange{};
    for (long back = 0; back <= 11; ++back) {
        const year_month ym = FirstMonthBack(base, back);
        if (static_cast<unsigned>(ym.month()) == static_cast<unsigned>(m)) return FirstDayOf(ym);
    }
    throw OutOfRange{};
}

year_month_day FindDate(const CalculatedDateRule& r, const year_month_day& base) {
    try {
        switch (r.Kind) {
        // A positive Value goes back and a negative one forward: 1 March 2024 with Value 1 gives
        // 29 February.
        case 0: return FromDays(sys_days{base} - days{r.Value});
        case 1: return ByWeekday(r, base);
        case 2: {
            const year_month target = FirstMonthBack(base, r.Value);
            return r.MonthDay == 1 ? LastDayOf(target) : FirstDayOf(target);
        }
        case 3: return ByQuarter(r, base);
        default: return base;
        }
    } catch (const OutOfRange&) {
        return base;
    }
}

std::string TwoDigits(unsigned n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// A whole number in decimal as the stored fields hold them; blanks around it are allowed.
bool ReadField(const std::string& text, std::int16_t& out) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    const auto e = text.find_last_not_of(' ');
    const char* first = text.data() + b;
    const char* end = text.data() + e + 1;
    // std::from_chars accepts a minus sign but no plus, so a plus is skipped first.
    if (*first == '+') ++first;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(first, end, value);
    // Trailing characters and values beyond 16 bits are refused before out is written, so a failed
    // read leaves the old value in place.
    if (ec != std::errc{} || ptr != end || value < -32768 || value > 32767) return false;
    out = static_cast<std::int16_t>(value);
    return true;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

// Layouts 0 to 5 use a two-digit year and 6 to 11 the full year, while the remainder by 6 picks
// the order. For 5 March 2024 with separator "/", Layout 4 gives 05/03/24 and Layout 10 gives
// 05/03/2024.
std::string EvaluateCalculatedDate(const CalculatedDateRule& rule, const year_month_day& baseDate) {
    if (rule.Layout < 0 || rule.Layout > 11) return std::string();
    const year_month_day d = FindDate(rule, baseDate);
    const std::string fullYear = std::to_string(static_cast<int>(d.year()));
    const std::string y = rule.Layout >= 6 ? fullYear : fullYear.substr(fullYear.size() - 2);
    const std::string m = TwoDigits(static_cast<unsigned>(d.month()));
    const std::string dd = TwoDigits(static_cast<unsigned>(d.day()));
    const std::string& s = rule.Separator;
    switch (rule.Layout % 6) {
    case 0: return y + s + dd + s + m;
    case 1: return y + s + m + s + dd;
    case 2: return m + s + dd + s + y;
    case 3: return m + s + y + s + dd;
    case 4: return dd + s + m + s + y;
    default: return dd + s + y + s + m;
    }
}

// The field order is the stored format and must match the indexes in ParseCalculatedDateRule.
std::string CalculatedDateRuleText(const CalculatedDateRule& r) {
    auto n = [](std::int16_t v) { return std::to_string(v); };
    return n(r.Layout) + "||" + r.Separator + "||" + n(r.FiscalStart) + "||" + n(r.Quarter) + "||" + n(r.Value) + "||" +
           n(r.Kind) + "||" + n(r.DateSource) + "||" + n(r.Occurrence) + "||" + n(r.MonthDay);
}

std::optional<CalculatedDateRule> ParseCalculatedDateRule(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return std::nullopt;
    const std::vector<std::string> parts = SplitAtDoubleBars(trimmed);
    // Fewer than nine fields is no rule; extra ones are ignored.
    if (parts.size() < 9) return std::nullopt;
    CalculatedDateRule r;
    // Results of ReadField are not tested: an unreadable number leaves that field as r was
    // created.
    ReadField(parts[0], r.Layout);
    r.Separator = parts[1];
    ReadField(parts[2], r.FiscalStart);
    ReadField(parts[3], r.Quarter);
    ReadField(parts[4], r.Value);
    ReadField(parts[5], r.Kind);
    ReadField(parts[6], r.DateSource);
    ReadField(parts[7], r.Occurrence);
    ReadField(parts[8], r.MonthDay);
    return r;
}

// Empty parts are kept, since fields are found by position: "a||||b" gives "a", "" and "b", and an
// empty text gives one empty part.
std::vector<std::string> SplitAtDoubleBars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find("||", start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 2;
    }
}

// Even a single bar would shift the split: stored between double bars, it reads back as an empty
// field followed by one that begins with a bar.
std::string StorableDateSeparator(const std::string& separator) {
    std::string out;
    for (char c : separator)
        if (c != '|') out += c;
    return out;
}

year_month_day WorkstationToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
           day{static_cast<unsigned>(local.tm_mday)};
}

std::optional<year_month_day> DateFromTimestampText(const std::string& text) {
    // Only the first ten characters count, so a time after the date is ignored.
    const std::string head = Trim(text).substr(0, 10);
    if (head.size() != 10 || (head[4] != '-' && head[4] != '/') || head[7] != head[4]) return std::nullopt;
    std::int16_t y = 0, m = 0, d = 0;
    if (!ReadField(head.substr(0, 4), y) || !ReadField(head.substr(5, 2), m) || !ReadField(head.substr(8, 2), d))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // Rejects days the month lacks, such as 31 April.
    if (!date.ok() || m <= 0 || d <= 0) return std::nullopt;
    return date;
}

} // namespace vykbv
