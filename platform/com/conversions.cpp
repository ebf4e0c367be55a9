// Visual Basic's conversions between automation values: numbers, texts, Booleans and dates.
#include "platform/com/conversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"

namespace {

using vyk::com::RaiseVbError;
using vyk::com::Variant;

constexpr long kInvalidUseOfNull = 94;

// Line feeds do not count as blanks here: "12" followed by a newline is no number for ParseNumber,
// whereas Val skips the newline.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Changes ASCII letters only and ignores the C locale, so the bytes of UTF-8 characters pass
// through unaltered.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// "&H1F", "&O17": VB's hexadecimal and octal literals. Values that fit 16 bits are taken as
// Integers (so &HFFFF is -1), those that fit 32 bits as Longs, as VB reads them.
std::optional<double> ParseRadix(std::string_view s) {
    // The shortest literal has three characters: the ampersand, the base letter and one digit.
    if (s.size() < 3 || s[0] != '&') return std::nullopt;
    int base = Lower(s[1]) == 'h' ? 16 : Lower(s[1]) == 'o' ? 8 : 0;
    if (base == 0) return std::nullopt;
    unsigned long long value = 0;
    for (char c : s.substr(2)) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') d = Lower(c) - 'a' + 10;
        else return std::nullopt;
        // Catches 8 and 9 in octal literals, so "&O18" is refused as a whole.
        if (d >= base) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Checking after every digit keeps the value within 32 bits before the next
        // multiplication, so a long literal cannot wrap round in 64 bits and look valid.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // The sign depends on the size of the value, not on the number of digits: &H8000 is 32768 and
    // becomes -32768, while &H10000 no longer fits and stays 65536.
    if (value <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// A whole text as a number, the way a string converts to a number in VB: blanks around,
// a sign, digits with "," group separators, one ".", an exponent (E or D), or a radix literal.
std::optional<double> ParseNumber(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    if (s.empty()) return std::nullopt;
    // Tried before a sign is read, so "&H10" gives 16 but "-&H10" is refused: after the sign, the
    // ampersand is not a digit.
    if (auto r = ParseRadix(s)) return r;
    std::string clean;
    std::size_t i = 0;
    // Blanks may follow the sign, so "- 5" reads as -5.
    if (s[i] == '+' || s[i] == '-') clean += s[i++];
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            clean += c;
            digits = true;
        } else if (c == ',' && !point && digits) {
            // Separators are dropped wherever they follow a digit and precede the point, without
            // checking the group size: "1,234.5" and "12,34.5" both become 1234.5. A leading comma
            // ends the scan.
            continue;
        } else if (c == '.' && !point) {
            clean += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    if (i < s.size() && (Lower(s[i]) == 'e' || Lower(s[i]) == 'd')) {
        // VB also writes Double exponents with D, which strtod does not know, so both letters
        // become e: "1D3" gives 1000.
        clean += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
        bool expDigits = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            clean += s[i++];
            expDigits = true;
        }
        if (!expDigits) return std::nullopt;
    }
    // The whole text must have been used up, so "12abc" is refused here where Val would return 12.
    if (i != s.size()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(clean.c_str(), &end);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// An object converts through its default member, as VB evaluates it.
Variant Scalar(const Variant& value) {
    const Variant& v = value.Deref();
    if (!v.IsObject()) return v;
    IUnknown* unk = v.punkVal();
    // Nothing has no default member to evaluate, which is a different error from an object that
    // cannot be converted.
    if (!unk) RaiseVbError(vyk::com::vbErrObjectNotSet);
    vyk::com::ComPtr<IDispatch> disp;
    if (FAILED(unk->QueryInterface(IDispatch::kIid, disp.put_void())) || !disp)
        RaiseVbError(vyk::com::vbErrTypeMismatch);
    Variant result = vyk::com::Object(disp).Value();
    // The default member is evaluated once; if it yields another object, that one is not evaluated
    // in turn.
    if (result.IsObject()) RaiseVbError(vyk::com::vbErrTypeMismatch);
    return result;
}

// The value itself, or an object's default value kept in holder; copies nothing otherwise.
const Variant& Resolve(const Variant& value, Variant& holder) {
    const Variant& plain = value.Deref();
    if (!plain.IsObject()) return plain;
    // The result may refer to holder, so the caller must keep holder alive for as long as it uses
    // the returned reference. It may equally refer to the argument itself.
    holder = Scalar(plain);
    return holder;
}

// Any value as a Double: numbers, Booleans (-1/0), dates (days), Empty (0), numeric texts.
double ToDouble(const Variant& value) {
    Variant holder;
    const Variant& v = Resolve(value, holder);
    switch (v.Type()) {
    case VT_EMPTY: return 0.0;
    case VT_NULL: RaiseVbError(kInvalidUseOfNull);
    case VT_I2: return v.iVal();
    case VT_I4: return v.lVal();
    case VT_UI1: return v.bVal();
    case VT_R4: return v.fltVal();
    case VT_R8: return v.dblVal();
    // Currency is a 64-bit integer counting ten-thousandths, so a stored 12345 means 1.2345.
    case VT_CY: return static_cast<double>(v.cyVal().int64) / 10000.0;
    case VT_DATE: return v.date();
    case VT_BOOL: return v.boolVal() ? -1.0 : 0.0;
    case VT_BSTR: {
        // Numbers are tried before the two Boolean words. Text that is neither, including empty
        // text, raises a type mismatch, unlike an Empty value, which is 0.
        if (auto n = ParseNumber(v.Text())) return *n;
        if (EqualsNoCase(TrimBlanks(v.Text()), "true")) return -1.0;
        if (EqualsNoCase(TrimBlanks(v.Text()), "false")) return 0.0;
        RaiseVbError(vyk::com::vbErrTypeMismatch);
    }
    default: RaiseVbError(vyk::com::vbErrTypeMismatch);
    }
}

// Sends exact halves to the even neighbour: 2.5 has floor 2, which is even, and gives 2; 3.5 has
// floor 3 and gives 4; -2.5 has floor -3 and gives -2.
double RoundToEven(double x) {
    double r = std::nearbyint(x);
    // nearbyint follows the current rounding mode; make the tie rule explicit.
    double diff = x - std::floor(x);
    if (diff == 0.5) {
        double f = std::floor(x);
        r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
    }
    return r;
}

template <class I>
I ToWhole(const Variant& value) {
    double d = ToDouble(value);
    if (!std::isfinite(d)) RaiseVbError(vyk::com::vbErrOverflow);
    double r = RoundToEven(d);
    // The range is tested after rounding and before the cast, which would be undefined for a value
    // that does not fit. For a 16-bit target 32767.4 rounds to 32767 and passes, while 32767.5
    // rounds to 32768 and overflows.
    if (r < static_cast<double>(std::numeric_limits<I>::min()) || r > static_cast<double>(std::numeric_limits<I>::max()))
        RaiseVbError(vyk::com::vbErrOverflow);
    return static_cast<I>(r);
}

std::string NumberText(double value, int digits) {
    // Negative zero compares equal to zero, so it prints as "0" without a sign.
    if (value == 0.0) return "0";
    char buf[64];
    // %G drops trailing zeros and changes to an exponent when the number needs more than `digits`
    // places: with 15 digits, 1E+15 takes the exponent form. Rounding to 15 digits also turns 0.1
    // + 0.2 into "0.3".
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    return buf;
}

// ---- dates -----------------------------------------------------------------------------------

constexpr long long kUnixEpochSerial = 25569; // 1 January 1970 as a DATE

// Counts days from 1 January 1970 in the Gregorian calendar. Years are taken to start in March,
// which puts the leap day last, and are grouped into eras of 400 years, or 146097 days. 1 January
// 1970 becomes year 1969, era 4, year 369 of the era and day 306: 584388 + 135080 - 719468 = 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first; the year of the era
    // then stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Undoes DaysFromCivil with the same March years. Day 0 gives era 4, day 135080 of it, year 369
// and day 306; month index 10 is January, which belongs to the next civil year, so the result is
// 1970.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool ValidDate(DATE d) { return std::isfinite(d) && d >= -657434.0 && d < 2958466.0; } // years 100..9999

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DateText(DATE date) {
    DateParts p = SplitDate(date);
    bool hasTime = p.hour || p.minute || p.second;
    // Day 0 with a time is taken as a time alone: 0.5 prints "12:00:00", while 0.0 has neither
    // part and prints "30/12/1899".
    bool hasDay = std::trunc(date) != 0.0;
    std::string out;
    if (hasDay || !hasTime) out = Two(p.day) + "/" + Two(p.month) + "/" + std::to_string(p.year);
    if (hasTime) {
        if (!out.empty()) out += ' ';
        out += Two(p.hour) + ":" + Two(p.minute) + ":" + Two(p.second);
    }
    return out;
}

// Reads at most maxDigits digits and moves i past them. A digit beyond that stays in the text for
// the caller to reject, and the limit keeps n from overflowing. Without any digit it returns false
// and sets out to 0.
bool ParseInt(std::string_view s, std::size_t& i, int& out, int maxDigits) {
    int n = 0, count = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && count < maxDigits) {
        n = n * 10 + (s[i] - '0');
        ++i;
        ++count;
    }
    out = n;
    return count > 0;
}

std::optional<DATE> ParseDate(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    DATE day = 0.0, time = 0.0;
    bool haveDay = false, haveTime = false;
    int a, b, c;
    std::size_t save = i;
    // Digits followed by a date separator mean a date. Otherwise the position is put back and the
    // same digits are read as the hour of a time.
    if (ParseInt(s, i, a, 4) && i < s.size() && (s[i] == '/' || s[i] == '-' || s[i] == '.')) {
        char sep = s[i++];
        // Both separators must match, so "1/2-2003" is refused. So is "1.5", which has no third
        // part; CDate then reads it as a number.
        if (!ParseInt(s, i, b, 2) || i >= s.size() || s[i] != sep) return std::nullopt;
        ++i;
        if (!ParseInt(s, i, c, 4)) return std::nullopt;
        int y, m, d;
        if (i - save >= 4 && a >= 100) { // year first: yyyy-mm-dd
            y = a, m = b, d = c;
        } else { // day/month/year, the locale's order
            d = a, m = b, y = c;
            // Two-digit years are split at 30: 29 means 2029 and 30 means 1930.
            if (y < 100) y += y < 30 ? 2000 : 1900;
        }
        if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
        DATE serial = DateSerial(y, m, d);
        // DateSerial carries surplus days into the next month, so 31/04 comes back as 1 May; the
        // changed day shows that the date does not exist.
        if (SplitDate(serial).day != d) return std::nullopt;
        day = serial;
        haveDay = true;
        while (i < s.size() && (IsBlank(s[i]) || s[i] == 'T')) ++i;
    } else {
        i = save;
    }
    if (i < s.size()) {
        int h, mi, se = 0;
        // The colon is required, so "3 pm" is not a time but "3:00 pm" is.
        if (!ParseInt(s, i, h, 2) || i >= s.size() || s[i] != ':') return std::nullopt;
        ++i;
        if (!ParseInt(s, i, mi, 2)) return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!ParseInt(s, i, se, 2)) return std::nullopt;
        }
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::string_view rest = s.substr(i);
        // 12 pm stays 12, 12 am becomes 0, and the other pm hours gain 12. An hour already above
        // 12 is kept, so "15:00 pm" is 15:00.
        if (EqualsNoCase(rest, "pm") && h < 12) h += 12;
        else if (EqualsNoCase(rest, "am") && h == 12) h = 0;
        else if (!rest.empty() && !EqualsNoCase(rest, "am") && !EqualsNoCase(rest, "pm")) return std::nullopt;
        if (h > 23 || mi > 59 || se > 59) return std::nullopt;
        time = TimeSerial(h, mi, se);
        haveTime = true;
    }
    if (!haveDay && !haveTime) return std::nullopt;
    // In a DATE the fraction counts away from zero: 6:00 on day -1 is -1.25, not -0.75, so the
    // time is subtracted for days before the zero date.
    return day < 0 ? day - time : day + time;
}

} // namespace

// ---- public conversions ----------------------------------------------------------------------

std::int16_t CInt(const VARIANT& value) {
    // An Integer is returned directly. Other types pass through Double, where halves go to even
    // and results outside -32768 to 32767 raise overflow.
    if (value.vt() == VT_I2) return value.iVal();
    return ToWhole<std::int16_t>(value);
}
std::int32_t CLng(const VARIANT& value) {
    if (value.vt() == VT_I4) return value.lVal();
    return ToWhole<std::int32_t>(value);
}
std::uint8_t CByte(const VARIANT& value) { return ToWhole<std::uint8_t>(value); }
double CDbl(const VARIANT& value) {
    if (value.vt() == VT_R8) return value.dblVal();
    return ToDouble(value);
}

float CSng(const VARIANT& value) {
    double d = ToDouble(value);
    // Checked before narrowing, because casting a double beyond the range of float is undefined.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) RaiseVbError(vyk::com::vbErrOverflow);
    return static_cast<float>(d);
}

CY CCur(const VARIANT& value) { return Variant::Currency(ToDouble(value)).cyVal(); }

bool CBool(const VARIANT& value) {
    Variant holder;
    const Variant& v = Resolve(value, holder);
    if (v.Type() == VT_BSTR) {
        std::string_view t = TrimBlanks(v.Text());
        if (EqualsNoCase(t, "true")) return true;
        if (EqualsNoCase(t, "false")) return false;
        if (auto n = ParseNumber(t)) return *n != 0.0;
        RaiseVbError(vyk::com::vbErrTypeMismatch);
    }
    return ToDouble(v) != 0.0;
}

DATE CDate(const VARIANT& value) {
    Variant holder;
    const Variant& v = Resolve(value, holder);
    if (v.Type() == VT_DATE) return v.date();
    if (v.Type() == VT_BSTR) {
        if (auto d = ParseDate(v.Text())) return *d;
        // Reached by texts such as "1.5", which is no date but a valid serial: noon on 31 December
        // 1899. A numeric text outside the date range ends as a type mismatch, whereas a plain
        // number out of range raises overflow below.
        if (auto n = ParseNumber(v.Text()); n && ValidDate(*n)) return *n;
        RaiseVbError(vyk::com::vbErrTypeMismatch);
    }
    double d = ToDouble(v);
    if (!ValidDate(d)) RaiseVbError(vyk::com::vbErrOverflow);
    return d;
}

std::string CStr(const VARIANT& value) {
    Variant holder;
    const Variant& v = Resolve(value, holder);
    switch (v.Type()) {
    case VT_EMPTY: return {};
    case VT_NULL: RaiseVbError(kInvalidUseOfNull);
    case VT_BSTR: return v.Text();
    case VT_BOOL: return v.boolVal() ? "True" : "False";
    case VT_I2: return std::to_string(v.iVal());
    case VT_I4: return std::to_string(v.lVal());
    case VT_UI1: return std::to_string(v.bVal());
    case VT_R4: return NumberText(v.fltVal(), 7);
    // Fifteen digits are what a Double holds reliably, and seven for a Single above; more would
    // show binary rounding noise.
    case VT_R8: return NumberText(v.dblVal(), 15);
    case VT_CY: return NumberText(static_cast<double>(v.cyVal().int64) / 10000.0, 19);
    case VT_DATE: return DateText(v.date());
    // Only the low 16 bits are shown, so 0x800A01AD prints as "Error 429".
    case VT_ERROR: return "Error " + std::to_string(HRESULT_CODE(v.scode()));
    default: RaiseVbError(vyk::com::vbErrTypeMismatch);
    }
}

// Follows a by-reference variant, so the result is the value and not a link to the caller's
// variable.
VARIANT CVar(const VARIANT& value) { return value.Deref(); }

// Reads the longest number at the start and ignores the rest, so unlike CDbl it raises no type
// mismatch: "12abc" gives 12 and "abc" gives 0. A comma ends the number, so "1,234" gives 1.
double Val(std::string_view text) {
    // Blanks, tabs and line feeds are skipped anywhere in the number.
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
    if (compact.size() >= 2 && compact[0] == '&') {
        std::size_t n = 2;
        while (n < compact.size() && std::isxdigit(static_cast<unsigned char>(compact[n]))) ++n;
        // Only the leading run of hexadecimal digits is passed on, because ParseRadix refuses a
        // text with anything after it: "&HFFxyz" becomes "&HFF", or 255.
        if (auto r = ParseRadix(std::string_view(compact).substr(0, n))) return *r;
        return 0.0;
    }
    std::size_t i = 0;
    std::string num;
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) num += compact[i++];
    bool digits = false, point = false;
    for (; i < compact.size(); ++i) {
        char c = compact[i];
        if (c >= '0' && c <= '9') {
            num += c;
            digits = true;
        } else if (c == '.' && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0.0;
    if (i < compact.size() && (Lower(compact[i]) == 'e' || Lower(compact[i]) == 'd')) {
        // The exponent is gathered separately and added only once it has a digit, so "1e+" still
        // reads as 1.
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) exp += compact[j++];
        bool expDigits = false;
        while (j < compact.size() && compact[j] >= '0' && compact[j] <= '9') {
            exp += compact[j++];
            expDigits = true;
        }
        if (expDigits) num += exp;
    }
    double v = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v)) RaiseVbError(vyk::com::vbErrOverflow);
    return v;
}

double Val(const VARIANT& value) {
    if (value.IsString()) return Val(std::string_view(value.Text()));
    // Other types go through their text, so Null raises an error and True, whose text starts with
    // no digit, gives 0.
    return Val(std::string_view(CStr(value)));
}

bool IsNumeric(const VARIANT& value) {
    const Variant& v = value.Deref();
    switch (v.Type()) {
    case VT_EMPTY: case VT_BOOL: case VT_I2: case VT_I4: case VT_UI1: case VT_R4: case VT_R8: case VT_CY: return true;
    // Uses the same parser as the conversions but leaves out the Boolean words: "true" is not
    // numeric, although CDbl turns it into -1. Dates and objects are not numeric either.
    case VT_BSTR: return ParseNumber(v.Text()).has_value();
    default: return false;
    }
}

bool IsDate(const VARIANT& value) {
    const Variant& v = value.Deref();
    if (v.Type() == VT_DATE) return true;
    // Stricter than CDate, which also takes numeric text as a serial: "1.5" converts but is no
    // date here.
    if (v.Type() == VT_BSTR) return ParseDate(v.Text()).has_value();
    return false;
}

std::string TypeName(const VARIANT& value) {
    const Variant& v = value.Deref();
    auto base = [](VARTYPE t) -> std::string {
        switch (t) {
        case VT_EMPTY: return "Empty";
        case VT_NULL: return "Null";
        case VT_I2: return "Integer";
        case VT_I4: return "Long";
        case VT_R4: return "Single";
        case VT_R8: return "Double";
        case VT_CY: return "Currency";
        case VT_DATE: return "Date";
        case VT_BSTR: return "String";
        case VT_DISPATCH: return "Object";
        case VT_ERROR: return "Error";
        case VT_BOOL: return "Boolean";
        case VT_VARIANT: return "Variant";
        case VT_UNKNOWN: return "Unknown";
        case VT_UI1: return "Byte";
        default: return "Unknown";
        }
    };
    // The array flag is masked off to name the element type, so an array of Longs gives "Long()".
    if (v.IsArray()) return base(static_cast<VARTYPE>(v.Type() & VT_TYPEMASK)) + "()";
    if (v.IsObject() && v.IsNothing()) return "Nothing";
    return base(v.Type());
}

std::string Str(const VARIANT& number) {
    const Variant& v = number.Deref();
    if (v.IsNull()) RaiseVbError(kInvalidUseOfNull);
    Variant n = v;
    if (v.IsString()) n = Variant(ToDouble(v));
    else if (v.Type() == VT_BOOL) n = Variant(static_cast<std::int16_t>(v.boolVal()));
    std::string text = CStr(n);
    // A date's text is returned as it is, without the blank that numbers get in the sign's place.
    if (v.Type() == VT_DATE) return text;
    // Str, like Print, writes fractions below one without the leading zero: " .5", "-.5".
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
    // A number that is not negative gets a blank where the minus would stand: 5 gives " 5" and -5
    // gives "-5".
    return ToDouble(n) < 0 ? text : " " + text;
}

LONG LBound(const VARIANT& array, UINT dimension) { return array.Array().LBound(dimension); }
LONG UBound(const VARIANT& array, UINT dimension) { return array.Array().UBound(dimension); }

DATE DateSerial(int year, int month, int day) {
    if (year >= 0 && year < 30) year += 2000;
    else if (year >= 30 && year < 100) year += 1900;
    // Months and days out of range carry into the next field, as VB's DateSerial does.
    long long m0 = static_cast<long long>(month) - 1;
    // Division truncates toward zero, so negative months are shifted to round down. Month 0 of
    // 2020 gives m0 = -1, hence year 2019 and month 12; month 14 gives the next year and month 2.
    long long y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    unsigned m = static_cast<unsigned>(((m0 % 12) + 12) % 12 + 1);
    // Counting from the first of the month lets any day number carry over: day 0 of March 2024 is
    // 29 February.
    long long days = DaysFromCivil(y, m, 1) + (day - 1);
    DATE serial = static_cast<DATE>(days + kUnixEpochSerial);
    if (!ValidDate(serial)) RaiseVbError(vyk::com::vbErrOverflow);
    return serial;
}

DATE TimeSerial(int hour, int minute, int second) {
    // The parts are added without range checks, so 25 hours give a value above 1, and 64-bit
    // arithmetic keeps large arguments from overflowing. 6:00 is 21600 seconds, or 0.25.
    long long total = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    return static_cast<DATE>(total) / 86400.0;
}

DateParts SplitDate(DATE date) {
    if (!ValidDate(date)) RaiseVbError(vyk::com::vbErrOverflow);
    // The day is the whole part toward zero; the fraction's size is the time, also before 1899.
    double whole = std::trunc(date);
    double fraction = std::fabs(date - whole);
    // Rounds to the nearest second, because most times have no exact binary fraction and
    // truncating could show one second too few.
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    DateParts p;
    CivilFromDays(static_cast<long long>(whole) - kUnixEpochSerial, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    long long dayNumber = static_cast<long long>(whole) - kUnixEpochSerial; // 1970-01-01 was a Thursday
    // Weekdays run from 1 for Sunday to 7 for Saturday. Day 0 gives 4 + 1 = 5, Thursday. Adding 7
    // before the second remainder keeps earlier days in range: day -5 gives 6 + 1 = 7, Saturday.
    p.weekday = static_cast<int>(((dayNumber + 4) % 7 + 7) % 7) + 1;
    return p;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
    (void)wFlags;
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    try {
        // The result is built apart from the destination, so a failed conversion leaves *pvargDest
        // unchanged and source and destination may be the same variant.
        Variant result;
        switch (vt) {
        case VT_I2: result = Variant(CInt(*pvarSrc)); break;
        case VT_I4: result = Variant(CLng(*pvarSrc)); break;
        case VT_UI1: result = Variant(CByte(*pvarSrc)); break;
        case VT_R4: result = Variant(CSng(*pvarSrc)); break;
        case VT_R8: result = Variant(CDbl(*pvarSrc)); break;
        case VT_CY: result = Variant(CCur(*pvarSrc)); break;
        case VT_BOOL: result = Variant(CBool(*pvarSrc)); break;
        case VT_BSTR: result = Variant(CStr(*pvarSrc)); break;
        case VT_DATE: result = Variant::Date(CDate(*pvarSrc)); break;
        case VT_VARIANT: result = pvarSrc->Deref(); break;
        case VT_EMPTY:
        case VT_NULL:
            // Nothing converts into Empty or Null; only a value that already has the requested
            // type is copied.
            if (pvarSrc->Type() != vt) return DISP_E_TYPEMISMATCH;
            result = pvarSrc->Deref();
            break;
        case VT_DISPATCH:
            // An Empty source is let through along with objects; other values cannot become an
            // object.
            if (!pvarSrc->IsObject() && !pvarSrc->IsEmpty()) return DISP_E_TYPEMISMATCH;
            result = vyk::com::Object::FromVariant(*pvarSrc);
            break;
        default: return DISP_E_BADVARTYPE;
        }
        *pvargDest = std::move(result);
        return S_OK;
    } catch (const vyk::com::VbError& e) {
        // Overflow keeps its own code; every other VB error, including the use of Null, is
        // reported as a type mismatch.
        return e.Number() == vyk::com::vbErrOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
