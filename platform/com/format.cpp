// VB's Format: named formats, number patterns and date patterns.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/conversions.h"
#include "platform/com/vberror.h"

namespace {

using vyk::com::Variant;

// Folds ASCII letters only; other bytes pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Needs i <= s.size(), since the subtraction is unsigned and would wrap around.
bool StartsNoCase(std::string_view s, std::size_t i, std::string_view prefix) {
    return s.size() - i >= prefix.size() && EqualsNoCase(s.substr(i, prefix.size()), prefix);
}

// Splits at ";" outside quotes and escapes.
std::vector<std::string> Sections(std::string_view f) {
    // Starts with one empty section, so the result has at least one entry even for an empty format
    // and sections[0] can be read without a test.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"') quoted = !quoted;
        if (c == '\\' && !quoted && i + 1 < f.size()) {
            // The backslash stays in the text along with the character it escapes, because the
            // section is parsed again later and must still see that character as a literal. Quotes
            // are kept for the same reason.
            out.back() += c;
            out.back() += f[++i];
            continue;
        }
        if (c == ';' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::string GroupThousands(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<std::size_t>(i)];
        // Counts the digits still to come, and a comma follows wherever that is a multiple of
        // three. For 1234567 it is 6 after the 1 and 3 after the 4, giving 1,234,567.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

struct Token {
    // Digit0 always shows a digit, DigitHash only one that is needed. Only Literal uses text.
    enum Kind { Digit0, DigitHash, Literal } kind;
    std::string text;
};

// One number section: [integer tokens] [. fraction tokens] [E+ exponent], literals kept.
std::string FormatNumberSection(double value, std::string_view pattern, bool addMinus) {
    std::vector<Token> intTokens, fracTokens;
    bool havePoint = false, grouping = false, percent = false;
    std::string expMark;
    int expDigits = 0;
    bool inExp = false;
    std::string suffix; // literals after the exponent
    auto add = [&](Token t) {
        if (inExp) {
            // After the exponent mark, placeholders only set the minimum number of exponent
            // digits, and literals wait in suffix until the exponent has been written.
            if (t.kind == Token::Literal) suffix += t.text;
            else ++expDigits;
        } else {
            (havePoint ? fracTokens : intTokens).push_back(std::move(t));
        }
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '"') {
            std::size_t end = pattern.find('"', i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (end == std::string_view::npos) end = pattern.size();
            add({Token::Literal, std::string(pattern.substr(i + 1, end - i - 1))});
            i = end;
        } else if (c == '\\' && i + 1 < pattern.size()) {
            add({Token::Literal, std::string(1, pattern[++i])});
        } else if (c == '0') {
            add({Token::Digit0, {}});
        } else if (c == '#') {
            add({Token::DigitHash, {}});
        } else if (c == '.' && !havePoint && !inExp) {
            havePoint = true;
        } else if (c == ',' && !havePoint && !inExp) {
            // One comma anywhere before the point turns on grouping for the whole integer part;
            // the comma itself is not a token.
            grouping = true;
        } else if (c == '%') {
            percent = true;
            add({Token::Literal, "%"});
        } else if ((c == 'E' || c == 'e') && i + 1 < pattern.size() && (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            expMark = std::string(1, c) + pattern[i + 1];
            inExp = true;
            ++i;
        } else {
            add({Token::Literal, std::string(1, c)});
        }
    }
    // Scaling comes before the exponent and the rounding are worked out, so both apply to the
    // number as shown. It happens once, however many percent signs there are.
    if (percent) value *= 100.0;
    int fracPlaces = 0;
    for (auto& t : fracTokens)
        if (t.kind != Token::Literal) ++fracPlaces;

    double magnitude = std::fabs(value);
    int exponent = 0;
    if (inExp && magnitude != 0.0) {
        int intPlaces = 0;
        for (auto& t : intTokens)
            if (t.kind != Token::Literal) ++intPlaces;
        if (intPlaces == 0) intPlaces = 1;
        // Picks the exponent that leaves as many integer digits as there are integer placeholders.
        // 12345 gives 4 and 1.2345 with one placeholder, 3 and 12.345 with two. Zero skips this
        // block, as its logarithm is not finite.
        exponent = static_cast<int>(std::floor(std::log10(magnitude))) - (intPlaces - 1);
        magnitude /= std::pow(10.0, exponent);
        // Rounding may carry into another digit: 9.999 -> 10.00.
        double scale = std::pow(10.0, fracPlaces);
        if (std::round(magnitude * scale) / scale >= std::pow(10.0, intPlaces)) {
            // With two decimals, 9.999 becomes 0.9999 with the exponent raised by one, which then
            // prints as 1.00E+01.
            magnitude /= 10.0;
            ++exponent;
        }
    }
    // Half away from zero, as Format rounds; the digits come from a fixed-point print.
    double scale = std::pow(10.0, fracPlaces);
    // The scaled value is first taken to 15 significant digits, so 2.675 rounds as the decimal
    // it was written as and not as the binary fraction just below it.
    char buf[400];
    // For example, 1.005 * 100 is stored as slightly less than 100.5; at 15 digits it reads 100.5,
    // rounds to 101 and gives 1.01.
    std::snprintf(buf, sizeof buf, "%.15g", magnitude * scale);
    double rounded = std::round(std::strtod(buf, nullptr)) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", fracPlaces, rounded);
    std::string fixed = buf;
    // With no decimal places the print has no point; find then returns npos and substr takes the
    // whole string.
    std::string intDigits = fixed.substr(0, fixed.find('.'));
    std::string fracDigits = fracPlaces ? fixed.substr(fixed.find('.') + 1) : std::string();

    // Integer part: digits fill the placeholders from the right; extra digits go at the leftmost.
    int minInt = 0;
    for (auto& t : intTokens)
        if (t.kind == Token::Digit0) ++minInt;
    // Without a 0 placeholder a zero integer part vanishes, so 0.5 in "#.00" gives .50. With 0
    // placeholders the digits are padded instead, so 5 in "000" gives 005.
    if (intDigits == "0" && minInt == 0) intDigits.clear();
    while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');
    std::string intOut;
    if (grouping) {
        // The commas shift the digits away from their placeholders, so literals are not placed
        // between them: those ahead of the first placeholder go before the number, the later ones
        // after it.
        std::string before, after;
        bool seenDigit = false;
        for (auto& t : intTokens) {
            if (t.kind == Token::Literal) (seenDigit ? after : before) += t.text;
            else seenDigit = true;
        }
        intOut = before + GroupThousands(intDigits) + after;
    } else {
        std::size_t remaining = intDigits.size();
        // Holds the index of the leftmost placeholder, which is the last one reached when walking
        // from the right. The value intTokens.size() means there is none.
        std::size_t lastPlaceholder = intTokens.size();
        for (std::size_t k = 0; k < intTokens.size(); ++k)
            if (intTokens[k].kind != Token::Literal) {
                lastPlaceholder = k;
                break;
            }
        std::string built;
        for (std::size_t k = intTokens.size(); k-- > 0;) {
            const Token& t = intTokens[k];
            if (t.kind == Token::Literal) {
                built.insert(0, t.text);
            } else if (k == lastPlaceholder) {
                // The leftmost placeholder takes all digits left over, so none are lost. In
                // "000-0000", 5551234 gives 555-1234 and 15551234 gives 1555-1234.
                built.insert(0, intDigits.substr(0, remaining));
                remaining = 0;
            } else if (remaining > 0) {
                built.insert(built.begin(), intDigits[--remaining]);
            }
        }
        // With no integer placeholder the digits still have to appear: 12.5 in ".00" gives 12.50.
        if (lastPlaceholder == intTokens.size()) built = intDigits + built;
        intOut = built;
    }

    std::string fracOut;
    if (havePoint) {
        // Trailing # places drop their zeros.
        std::size_t keep = fracDigits.size();
        std::size_t digitIndex = 0;
        // Runs parallel to fracDigits, since fracPlaces counted these same tokens. Dropping stops
        // at a 0 placeholder or a nonzero digit, so 1.5 in "0.0##" keeps one place and gives 1.5.
        std::vector<Token::Kind> kinds;
        for (auto& t : fracTokens)
            if (t.kind != Token::Literal) kinds.push_back(t.kind);
        while (keep > 0 && kinds[keep - 1] == Token::DigitHash && fracDigits[keep - 1] == '0') --keep;
        // The point is written even when every decimal was dropped, so 3 in "0.##" gives "3." with
        // the point.
        fracOut = ".";
        for (auto& t : fracTokens) {
            if (t.kind == Token::Literal) fracOut += t.text;
            else if (digitIndex < keep) fracOut += fracDigits[digitIndex++];
            else ++digitIndex;
        }
    }

    std::string out = intOut + fracOut;
    if (inExp) {
        std::string e = std::to_string(std::abs(exponent));
        while (static_cast<int>(e.size()) < expDigits) e.insert(e.begin(), '0');
        out += expMark.substr(0, 1);
        // E+ shows the sign of any exponent, E- only that of a negative one.
        if (exponent < 0) out += '-';
        else if (expMark[1] == '+') out += '+';
        out += e;
        out += suffix;
    }
    bool nonZero = rounded != 0.0;
    // Tests the rounded value, so -0.001 in "0.00" prints 0.00 and not -0.00. The minus goes ahead
    // of leading literals: -5 in "$0" gives -$5.
    if (addMinus && value < 0 && nonZero) out.insert(0, "-");
    return out;
}

std::string FormatNumber(double value, std::string_view format) {
    std::vector<std::string> sections = Sections(format);
    // A negative value with its own section is passed as a positive number, because the section
    // supplies the sign: -5 in "0;(0)" gives (5). An empty section falls back to the first one.
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) return FormatNumberSection(-value, sections[1], false);
    if (value == 0 && sections.size() >= 3 && !sections[2].empty()) return FormatNumberSection(0, sections[2], false);
    return FormatNumberSection(value, sections[0], true);
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The first placeholder or date letter outside quotes and escapes decides, so "0 d" is a number
// pattern and "d 0" a date pattern.
bool IsDatePattern(std::string_view f) {
    bool quoted = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '0' || c == '#') return false;
        char l = Lower(c);
        if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's') return true;
    }
    return false;
}

std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

std::string FormatDate(DATE date, std::string_view f) {
    DateParts p = SplitDate(date);
    bool twelveHour = false;
    // The whole pattern is searched beforehand, because the marker usually comes after the hour it
    // affects.
    for (std::size_t i = 0; i < f.size(); ++i)
        if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p")) twelveHour = true;
    std::string out;
    bool lastWasHour = false;
    // The loop header does not advance i; each branch must step past what it consumed, or the loop
    // would never end.
    for (std::size_t i = 0; i < f.size();) {
        char c = f[i];
        char l = Lower(c);
        auto run = [&](char ch) {
            std::size_t n = 0;
            while (i + n < f.size() && Lower(f[i + n]) == ch) ++n;
            return n;
        };
        if (c == '"') {
            std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) end = f.size();
            out += f.substr(i + 1, end - i - 1);
            // For an unclosed quote this lands past the end of the pattern, which ends the loop.
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < f.size()) {
            out += f[i + 1];
            i += 2;
            continue;
        }
        // Taken as a unit, or the m letters in it would be read as month or minutes. The case of
        // the first letter sets the case of the output.
        if (StartsNoCase(f, i, "am/pm")) {
            bool upper = c == 'A';
            out += p.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (StartsNoCase(f, i, "a/p")) {
            bool upper = c == 'A';
            out += p.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
            i += 3;
            continue;
        }
        if (l == 'd') {
            std::size_t n = run('d');
            if (n == 1) out += std::to_string(p.day);
            else if (n == 2) out += Pad(p.day, 2);
            else if (n == 3) out += std::string(kDays[p.weekday - 1]).substr(0, 3);
            else out += kDays[p.weekday - 1];
            i += n;
            lastWasHour = false;
            continue;
        }
        if (l == 'y') {
            std::size_t n = run('y');
            out += n <= 2 ? Pad(p.year % 100, 2) : std::to_string(p.year);
            i += n;
            lastWasHour = false;
            continue;
        }
        if (l == 'h') {
            std::size_t n = run('h');
            int h = p.hour;
            // Midnight and noon both show as 12, and 13 shows as 1.
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? std::to_string(h) : Pad(h, 2);
            i += n;
            lastWasHour = true;
            continue;
        }
        if (l == 'n' || l == 's' || l == 'm') {
            std::size_t n = run(l);
            bool minutes = l == 'n';
            if (l == 'm') {
                // m right after an hour, or followed by seconds, is minutes.
                std::size_t j = i + n;
                while (j < f.size() && (f[j] == ':' || f[j] == ' ')) ++j;
                // In "yyyy-mm-dd hh:mm" the first mm is the month and the second the minutes; in
                // "mm:ss" the look ahead finds the s. Three or more letters are a month name.
                minutes = n <= 2 && (lastWasHour || (j < f.size() && Lower(f[j]) == 's'));
            }
            if (l == 's') out += n == 1 ? std::to_string(p.second) : Pad(p.second, 2);
            else if (minutes) out += n == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
            else if (n == 1) out += std::to_string(p.month);
            else if (n == 2) out += Pad(p.month, 2);
            else if (n == 3) out += std::string(kMonths[p.month - 1]).substr(0, 3);
            else out += kMonths[p.month - 1];
            i += n;
            if (l != 'n' && !minutes) lastWasHour = false;
            continue;
        }
        // Colons and spaces keep the hour in mind, so the mm in "hh:mm" is minutes. Any other
        // plain character ends that, and the mm in "hh-mm" is the month.
        if (c != ':' && c != ' ') lastWasHour = false;
        out += c;
        ++i;
    }
    return out;
}

} // namespace

std::string Format(const VARIANT& value, std::string_view format) {
    const Variant& v = value.Deref();
    if (v.IsNull()) return {};
    if (format.empty()) return CStr(v);
    std::string_view f = format;
    // A string that reads as a number is not treated as a date, even if it could also be parsed as
    // one.
    bool isDate = v.Type() == VT_DATE || (v.IsString() && !IsNumeric(v) && IsDate(v));

    // Named formats must be compared before the pattern test, since their letters would match it:
    // the d in "Fixed" would make it a date pattern.
    if (EqualsNoCase(f, "General Number")) return CStr(Variant(CDbl(v)));
    if (EqualsNoCase(f, "Fixed")) return FormatNumber(CDbl(v), "0.00");
    if (EqualsNoCase(f, "Standard")) return FormatNumber(CDbl(v), "#,##0.00");
    if (EqualsNoCase(f, "Percent")) return FormatNumber(CDbl(v), "0.00%");
    if (EqualsNoCase(f, "Scientific")) return FormatNumber(CDbl(v), "0.00E+00");
    if (EqualsNoCase(f, "Yes/No")) return CDbl(v) != 0 ? "Yes" : "No";
    if (EqualsNoCase(f, "True/False")) return CDbl(v) != 0 ? "True" : "False";
    if (EqualsNoCase(f, "On/Off")) return CDbl(v) != 0 ? "On" : "Off";
    if (EqualsNoCase(f, "General Date")) return CStr(Variant::Date(CDate(v)));
    if (EqualsNoCase(f, "Long Date")) return FormatDate(CDate(v), "dddd dd mmmm yyyy");
    if (EqualsNoCase(f, "Medium Date")) return FormatDate(CDate(v), "dd-mmm-yy");
    if (EqualsNoCase(f, "Short Date")) return FormatDate(CDate(v), "dd/mm/yyyy");
    if (EqualsNoCase(f, "Long Time")) return FormatDate(CDate(v), "hh:nn:ss");
    // The marker switches the hour to twelve-hour form, so 13:05 gives 01:05 PM; the other named
    // times stay on 24 hours.
    if (EqualsNoCase(f, "Medium Time")) return FormatDate(CDate(v), "hh:nn AM/PM");
    if (EqualsNoCase(f, "Short Time")) return FormatDate(CDate(v), "hh:nn");

    if (IsDatePattern(f)) {
        // A value that is neither a date nor a number comes back as its plain text instead of
        // going through CDate.
        if (!isDate && !v.IsNumberType() && !IsNumeric(v)) return CStr(v);
        return FormatDate(CDate(v), f);
    }
    // Text that is not numeric ignores a number pattern and is returned unchanged.
    if (v.IsString() && !IsNumeric(v)) return v.Text();
    return FormatNumber(CDbl(v), f);
}
