/*
 * Parses a number format once and then writes values with it. ParseFormat sorts the text into one
 * of three forms: the word General, a printf text with a single conversion, or a picture of one to
 * three sections, which ParseSection breaks into literal and number items with digit counts.
 * FormatNumber then follows the stored form and, for a picture, picks the section by the value's
 * sign before FormatPicture builds the digits. A parse error travels back as a reason text and
 * yields a null result, so a format object exists only for text that was accepted.
 */
#include "platform/chartfamily/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// ASCII only, so an accented letter may stand unquoted in a picture.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsPlace(char16_t c) { return c == u'0' || c == u'#' || c == u'?'; }

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Where a '%' starts a printf conversion: flags, width, precision, an optional l, then a letter.
// Answers the index of the letter, or npos.
std::size_t PrintfConversion(const std::u16string& f, std::size_t pc) {
    // For "%.2f" with pc 0 the answer is 3, the index of the f; for "0%" with pc 1 the text ends
    // first and the answer is npos. Any letter is accepted here, and ParsePrintf decides whether
    // it suits.
    std::size_t i = pc + 1;
    while (i < f.size() && std::u16string_view(u"-+ #0123456789.l").find(f[i]) != std::u16string_view::npos) ++i;
    return i < f.size() && IsLetter(f[i]) ? i : std::u16string::npos;
}

// The one conversion of a printf form; empty with why set when the text is not one.
std::string ParsePrintf(const std::u16string& f, std::u16string& why) {
    std::string narrow;
    // FormatNumber passes exactly one double to snprintf, so the text must hold one conversion
    // that consumes a double.
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] >= 0x80) {
            why = u"only plain characters may stand in a printf form";
            return {};
        }
        narrow += static_cast<char>(f[i]);
        if (f[i] != u'%') continue;
        // Both signs are kept because snprintf turns the pair into one; a pair does not count as a
        // conversion.
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            narrow += '%';
            ++i;
            continue;
        }
        std::size_t letter = PrintfConversion(f, i);
        if (letter == std::u16string::npos) {
            why = u"a '%' that starts no conversion";
            return {};
        }
        std::u16string spec = f.substr(i + 1, letter - i - 1);
        // An l is accepted only directly before the letter, as in "%lf". A '*' never gets this
        // far: the scan stops at it and finds no letter, so no conversion can ask for a second
        // argument.
        if (std::u16string_view(u"gGfeE").find(f[letter]) == std::u16string_view::npos ||
            std::count(spec.begin(), spec.end(), u'.') > 1 ||
            (spec.find(u'l') != std::u16string::npos && spec.find(u'l') + 1 != spec.size())) {
            why = u"the conversion does not write a real number (use %g, %f or %e)";
            return {};
        }
        for (std::size_t k = i + 1; k <= letter; ++k) narrow += static_cast<char>(f[k]);
        i = letter;
        ++conversions;
    }
    if (conversions != 1) {
        why = u"a printf form needs exactly one conversion";
        return {};
    }
    return narrow;
}

// One section of a picture; false with why set.
bool ParseSection(const std::u16string& f, LvNumFmt::Section& s, std::u16string& why) {
    using Item = LvNumFmt::Item;
    // A section holds at most one number. Text inside it ends it, so "0-0" fails at the second 0.
    enum { Before, InNumber, After } where = Before;
    bool afterPoint = false, inExponent = false, placeSeen = false;
    auto literal = [&](std::u16string text) {
        if (where == InNumber) where = After;
        // Adjacent text is merged into one item, whether it was quoted, escaped or plain.
        if (!s.items.empty() && s.items.back().kind == Item::Kind::Literal) s.items.back().text += text;
        else s.items.push_back(Item{Item::Kind::Literal, std::move(text)});
    };
    auto enterNumber = [&]() -> bool {
        if (where == After) {
            why = u"digit places stand apart from the number";
            return false;
        }
        // Added once per section; it marks where the finished digits go among the texts.
        if (where == Before) s.items.push_back(Item{Item::Kind::Number, {}});
        where = InNumber;
        return true;
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == u'"') {
            // A backslash has no special meaning inside quotes, and ParseFormat splits sections by
            // the same rule.
            std::size_t end = f.find(u'"', i + 1);
            if (end == std::u16string::npos) {
                why = u"quoted text is not closed";
                return false;
            }
            literal(f.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == u'\\') {
            if (i + 1 >= f.size()) {
                why = u"a '\\' ends the format";
                return false;
            }
            literal(std::u16string(1, f[++i]));
        } else if (IsPlace(c)) {
            // "#,##0.0#" ends with four integer places, one of them required, grouping on, and two
            // decimals, one of them required.
            if (!enterNumber()) return false;
            placeSeen = true;
            if (inExponent) {
                ++s.exponentMin;
            } else if (afterPoint) {
                ++s.fracMax;
                if (c == u'0') ++s.fracMin;
                if (c == u'?') ++s.fracSpace;
            } else {
                if (s.divideThousands > 0) {
                    why = u"digit places after a dividing ','";
                    return false;
                }
                ++s.intPlaces;
                if (c == u'0') ++s.intMin;
                if (c == u'?') ++s.intSpace;
            }
        } else if (c == u'.' && (where != After) && !inExponent) {
            if (afterPoint) {
                why = u"more than one decimal point";
                return false;
            }
            if (!enterNumber()) return false;
            afterPoint = s.point = true;
        } else if (c == u',' && where == InNumber && !afterPoint && !inExponent && placeSeen) {
            // A comma before a digit place turns on grouping; any other one divides by a thousand,
            // so "0,," writes 1234567 as 1.
            if (i + 1 < f.size() && IsPlace(f[i + 1])) s.grouping = true;
            else ++s.divideThousands;
        } else if ((c == u'E' || c == u'e') && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) {
            if (where != InNumber || inExponent) {
                why = u"an exponent without a number before it";
                return false;
            }
            // An E without a sign after it does not reach this branch and is refused as an
            // unquoted letter.
            if (i + 2 >= f.size() || !IsPlace(f[i + 2])) {
                why = u"an exponent needs digit places after its sign";
                return false;
            }
            inExponent = s.exponent = true;
            s.exponentPlus = f[i + 1] == u'+';
            // Steps onto the sign, so the loop goes on with the first exponent place.
            ++i;
        } else if (IsLetter(c)) {
            why = u"letters must be quoted";
            return false;
        } else {
            // The sign both scales the value by 100 and is printed; a quoted or escaped one in a
            // picture section is only text.
            if (c == u'%') ++s.percents;
            if (where == InNumber && inExponent) inExponent = false;
            literal(std::u16string(1, c));
        }
    }
    // A section without digit places is valid and writes only its text; an empty one writes
    // nothing.
    return true;
}

// Up to ten significant digits; scientific where fixed would pass eleven characters.
std::u16string General(double v) {
    const double a = std::fabs(v);
    char buf[64];
    if (a == 0.0 || (a >= 1e-9 && a < 1e11)) {
        const int magnitude = a == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(a)));
        // Fewer decimals as the number grows: 1234.5 has magnitude 3, so six decimals are written
        // and then trimmed back to "1234.5".
        const int decimals = std::clamp(9 - magnitude, 0, 15);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        std::string s(buf);
        // Zeros may go only behind a point; without this test 20000000000, written with no
        // decimals, would lose its own zeros.
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        // Negative zero would otherwise show its sign.
        if (s == "-0") s = "0";
        return Widen(s);
    }
    std::snprintf(buf, sizeof buf, "%.5E", v);
    std::string s(buf);
    const std::size_t e = s.find('E');
    // Split off so that trimming leaves the exponent alone: 1.5e12 is written "1.50000E+12" and
    // becomes "1.5E+12".
    std::string mantissa = s.substr(0, e), exponent = s.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    return Widen(mantissa + exponent);
}

} // namespace

std::unique_ptr<LvNumFmt> LvNumFmt::ParseFormat(const CStringW& text, CStringW* message) {
    const std::u16string f(text.GetString());
    std::unique_ptr<LvNumFmt> fmt(new LvNumFmt);
    fmt->m_text = text;
    std::u16string why;
    bool good = true;
    std::u16string upper = f;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (f.empty()) {
        why = u"the format is empty";
        good = false;
    } else if (upper == u"GENERAL") {
        fmt->m_form = Form::General;
    } else {
        bool printf = false;
        // A '%' makes the text a printf form when another '%' or a conversion follows. In "0.0%"
        // nothing follows, so it stays a picture.
        for (std::size_t i = f.find(u'%'); i != std::u16string::npos; i = f.find(u'%', i + 1)) {
            if (i + 1 < f.size() && f[i + 1] == u'%') {
                printf = true;
                break;
            }
            if (PrintfConversion(f, i) != std::u16string::npos) {
                printf = true;
                break;
            }
        }
        if (printf) {
            fmt->m_form = Form::Printf;
            fmt->m_printf = ParsePrintf(f, why);
            good = !fmt->m_printf.empty();
        } else {
            fmt->m_form = Form::Picture;
            // Sections split at ';' outside quotes and escapes.
            std::vector<std::u16string> parts(1);
            // Quotes and backslashes are copied along with what they protect, because ParseSection
            // interprets them again.
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (f[i] == u'"') {
                    std::size_t end = f.find(u'"', i + 1);
                    // An unclosed quote takes the rest of the text, and ParseSection then reports
                    // it.
                    end = end == std::u16string::npos ? f.size() - 1 : end;
                    parts.back() += f.substr(i, end - i + 1);
                    i = end;
                } else if (f[i] == u'\\' && i + 1 < f.size()) {
                    parts.back() += f.substr(i, 2);
                    ++i;
                } else if (f[i] == u';') {
                    // A trailing ';' opens an empty section, so "0;" writes negative values as
                    // empty text.
                    parts.emplace_back();
                } else {
                    parts.back() += f[i];
                }
            }
            if (parts.size() > 3) {
                why = u"more than three sections";
                good = false;
            }
            for (std::size_t i = 0; good && i < parts.size(); ++i) {
                Section s;
                good = ParseSection(parts[i], s, why);
                fmt->m_sections.push_back(std::move(s));
            }
        }
    }
    if (!good) {
        if (message != nullptr)
            message->Format(u"Bad number format '%s': %s", text.GetString(), why.c_str());
        return nullptr;
    }
    return fmt;
}

bool LvNumFmt::FormatNumber(double value, CStringW& out) const {
    // NaN and infinities have no text in any form; the output stays untouched.
    if (!std::isfinite(value)) return false;
    if (m_form == Form::General) {
        out = CStringW(General(value).c_str());
        return true;
    }
    if (m_form == Form::Printf) {
        char buf[256];
        const int n = std::snprintf(buf, sizeof buf, m_printf.c_str(), value);
        // A result that does not fit is refused rather than returned cut short.
        if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
        out = CStringW(Widen(buf).c_str());
        return true;
    }
    const std::size_t n = m_sections.size();
    // The test is on the value before rounding: 0.001 uses the first section even where that
    // prints 0.0.
    if (value == 0.0 && n == 3) return FormatPicture(m_sections[2], 0.0, false, out);
    // A section for negatives gets the magnitude and no automatic minus, so "0;(0)" writes -5 as
    // (5). With only one section the minus is added.
    if (value < 0.0 && n >= 2) return FormatPicture(m_sections[1], -value, false, out);
    return FormatPicture(m_sections[0], std::fabs(value), value < 0.0, out);
}

bool LvNumFmt::FormatPicture(const Section& s, double v, bool minus, CStringW& out) const {
    for (int i = 0; i < s.percents; ++i) v *= 100.0;
    for (int i = 0; i < s.divideThousands; ++i) v /= 1000.0;
    int exponent = 0;
    // Zero has no logarithm, so it keeps exponent 0.
    if (s.exponent && v != 0.0) {
        // The mantissa shows as many integer digits as the picture has places: "##0.0E+0" writes
        // 12340 as 123.4E+2.
        const int lead = std::max(s.intPlaces, 1);
        exponent = static_cast<int>(std::floor(std::log10(v))) - (lead - 1);
        double mantissa = v / std::pow(10.0, exponent);
        // Rounding may carry into a further digit: 9.99 with one decimal is 1.0E+01.
        char probe[64];
        std::snprintf(probe, sizeof probe, "%.*f", s.fracMax, mantissa);
        if (std::strtod(probe, nullptr) >= std::pow(10.0, lead)) ++exponent;
        v /= std::pow(10.0, exponent);
    }
    // Scaling may have overflowed, and larger values would need hundreds of digits.
    if (!std::isfinite(v) || std::fabs(v) >= 1e300) return false;
    char buf[512];
    const int len = std::snprintf(buf, sizeof buf, "%.*f", s.fracMax, v);
    if (len < 0 || len >= static_cast<int>(sizeof buf)) return false;
    std::string fixed(buf);
    const std::size_t dot = fixed.find('.');
    std::string whole = fixed.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    // Without a required integer place the lone zero goes: "#.##" writes 0.5 as ".5".
    if (whole == "0" && s.intMin == 0) whole.clear();
    if (static_cast<int>(whole.size()) < s.intMin) whole.insert(0, static_cast<std::size_t>(s.intMin) - whole.size(), '0');
    // Works from the right, after zero padding and before space padding, so filled-in zeros are
    // grouped and spaces are not: "0,000" writes 12 as 0,012.
    if (s.grouping)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), 1, ',');
    const int spaced = s.intMin + s.intSpace;
    if (static_cast<int>(whole.size()) < spaced) whole.insert(0, static_cast<std::size_t>(spaced) - whole.size(), ' ');
    // Trailing zeros go down to the required decimals: "0.0##" writes 1.5 as 1.5, not 1.500.
    std::size_t keep = frac.size();
    while (keep > static_cast<std::size_t>(s.fracMin) && frac[keep - 1] == '0') --keep;
    frac.resize(keep);
    const std::size_t fracSpaced = static_cast<std::size_t>(s.fracMin + s.fracSpace);
    if (frac.size() < fracSpaced) frac.append(fracSpaced - frac.size(), ' ');
    // Looks at the rounded digits, so -0.04 under "0.0" becomes 0.0 without a minus.
    const bool allZero = std::all_of(fixed.begin(), fixed.end(), [](char c) { return c == '0' || c == '.'; });
    std::string number = whole;
    // When optional decimals all vanish the point goes too, so "0.##" writes 5 as "5"; a picture
    // ending in its point, "0.", keeps it and writes "5.".
    if (s.point && (!frac.empty() || s.fracMax == 0)) number += "." + frac;
    if (s.exponent) {
        // A negative exponent always shows its sign, a positive one only for "E+": "0E-0" writes
        // 100 as 1E2.
        std::string digits = std::to_string(std::abs(exponent));
        if (static_cast<int>(digits.size()) < s.exponentMin)
            digits.insert(0, static_cast<std::size_t>(s.exponentMin) - digits.size(), '0');
        number += std::string("E") + (exponent < 0 ? "-" : s.exponentPlus ? "+" : "") + digits;
    }
    std::u16string text;
    // The minus goes before all items, so "$0" writes -5 as -$5.
    if (minus && !allZero) text += u'-';
    for (const Item& item : s.items) text += item.kind == Item::Kind::Number ? Widen(number) : item.text;
    out = CStringW(text.c_str());
    return true;
}
