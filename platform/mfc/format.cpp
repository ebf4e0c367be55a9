// printf-style formatting for both text widths and the UTF-8/UTF-16 conversions of the class library.
//
// Integer conversions follow the 32-bit Windows sizes: "l" is 32 bits, "ll" and "I64" 64 bits.
// Numbers are formatted by the C library; text arguments are converted between the widths here,
// so one format engine serves CStringA, CStringW and kvbytstr's FormatString. "%n" is accepted and
// writes nothing.
#include "platform/mfc/CString.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace vyk::mfc {

// Converts text between UTF-8 and UTF-16 and runs printf-style formats for either output width.
// Both VFormat overloads hand a copy of the argument list to VFormatT, which splits each
// conversion into flags, width, precision and length. Numbers go back out as a narrow pattern for
// snprintf, while text and characters are converted and padded here. Narrow text is taken as
// UTF-8, so FromNarrow and ConvertText link the format engine to the two converters, which turn
// malformed input into U+FFFD instead of failing. Arguments must be read in order and with the
// type the format names, because one wrong read shifts those after it.
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the worst case: sequences of one to three bytes give one unit, and four bytes
    // give two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp;
        std::size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += u'\xFFFD'; ++i; continue; }
        // Tested before the continuation bytes are read, which keeps text[i + k] inside the view.
        if (i + len > text.size()) { out += u'\xFFFD'; break; }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach, and ED A0 80 decodes to the surrogate 0xD800, so both are refused.
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\xFFFD';
            // A complete sequence with a forbidden value is skipped whole and gives one U+FFFD.
            // After a bad continuation byte only the lead is skipped, because that byte may itself
            // start a valid character.
            i += ok ? len : 1;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

// Walks the units, joins surrogate pairs into one code point and writes one to four bytes for
// each. The reserve is only a starting size, as a unit can need three bytes.
std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // end falls through to the lone surrogate case.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i then
            // consumes the low half, which would otherwise be seen again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // 0x1F600 becomes F0 9F 98 80: the lead takes the bits above 18, and the next three
            // bytes take six bits each.
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

namespace {

// Brings narrow text to the output width: a plain copy for char, a UTF-8 decode for char16_t.
// VFormatT also uses it for what snprintf wrote.
template <typename Ch>
std::basic_string<Ch> FromNarrow(const std::string& s);
template <>
std::string FromNarrow<char>(const std::string& s) { return s; }
template <>
std::u16string FromNarrow<char16_t>(const std::string& s) { return Utf8ToUtf16(s); }

// The text of a string argument in the output's width.
template <typename Ch>
std::basic_string<Ch> ConvertText(const char* narrow, const char16_t* wide, bool isWide) {
    // Only the pointer chosen by isWide is looked at; callers pass nullptr for the other. A null
    // argument prints as "(null)" in either width.
    if (isWide) {
        if (wide == nullptr) return FromNarrow<Ch>("(null)");
        if constexpr (std::is_same_v<Ch, char16_t>) return std::u16string(wide);
        else return Utf16ToUtf8(wide);
    }
    if (narrow == nullptr) return FromNarrow<Ch>("(null)");
    return FromNarrow<Ch>(narrow);
}

// Width is a minimum, so longer text is not cut, and the -1 that means no width counts as 0. It is
// measured in units of Ch, which for UTF-8 output means bytes. "abc" with width 5 gets two spaces,
// after the text if left is set and before it otherwise.
template <typename Ch>
void Pad(std::basic_string<Ch>& out, const std::basic_string<Ch>& text, int width, bool left) {
    std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (!left && text.size() < w) out.append(w - text.size(), Ch(' '));
    out += text;
    if (left && text.size() < w) out.append(w - text.size(), Ch(' '));
}

// Copies literal text and handles one conversion per '%'. The parse order of flags, width,
// precision, length and conversion letter is fixed, and '*' values must be taken from args before
// the value they apply to. A null format leaves out empty.
template <typename Ch>
void VFormatT(std::basic_string<Ch>& out, const Ch* fmt, va_list args) {
    out.clear();
    if (fmt == nullptr) return;
    constexpr bool kWideOut = std::is_same_v<Ch, char16_t>;
    for (const Ch* p = fmt; *p != Ch(0); ++p) {
        if (*p != Ch('%')) {
            out += *p;
            continue;
        }
        // Kept so that a conversion that can't be carried out can be copied from its '%'.
        const Ch* start = p;
        ++p;
        if (*p == Ch('%')) {
            out += Ch('%');
            continue;
        }
        // A leading '0' is taken here as a flag, so "%08d" yields flag '0' and width 8.
        std::string flags;
        while (*p == Ch('-') || *p == Ch('+') || *p == Ch(' ') || *p == Ch('#') || *p == Ch('0')) flags += static_cast<char>(*p++);
        int width = -1;
        if (*p == Ch('*')) {
            width = va_arg(args, int);
            // As in C, a negative '*' width means left alignment: -8 becomes the '-' flag with
            // width 8.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else if (*p >= Ch('0') && *p <= Ch('9')) {
            width = 0;
            while (*p >= Ch('0') && *p <= Ch('9')) width = width * 10 + static_cast<int>(*p++ - Ch('0'));
        }
        int precision = -1;
        if (*p == Ch('.')) {
            ++p;
            // A '.' without digits means precision 0, which differs from the -1 for no precision.
            // A negative '*' value also counts as none, since later tests ask for precision >= 0.
            precision = 0;
            if (*p == Ch('*')) {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= Ch('0') && *p <= Ch('9')) precision = precision * 10 + static_cast<int>(*p++ - Ch('0'));
            }
        }
        // Length: 'h' short, 'H' char, 'l' 32-bit long (also wide text), 'L' 64-bit / long double,
        // 'z' size_t, 'j' intmax_t, 't' ptrdiff_t, 'w' wide text.
        char length = 0;
        if (*p == Ch('h')) { ++p; length = 'h'; if (*p == Ch('h')) { ++p; length = 'H'; } }
        else if (*p == Ch('l')) { ++p; length = 'l'; if (*p == Ch('l')) { ++p; length = 'L'; } }
        else if (*p == Ch('L') || *p == Ch('q')) { ++p; length = 'L'; }
        else if (*p == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) { p += 3; length = 'L'; }
        else if (*p == Ch('I') && p[1] == Ch('3') && p[2] == Ch('2')) { p += 3; length = 'l'; }
        else if (*p == Ch('z') || *p == Ch('j') || *p == Ch('t')) { length = static_cast<char>(*p++); }
        else if (*p == Ch('w')) { ++p; length = 'w'; }
        Ch conv = *p;
        if (conv == Ch(0)) {
            // A cut-off conversion is copied as it is.
            out.append(start, p);
            return;
        }
        bool left = flags.find('-') != std::string::npos;
        // The pattern is rebuilt with the '*' values already filled in, so snprintf needs just the
        // number itself.
        std::string pattern(1, '%');
        pattern += flags;
        if (width >= 0) pattern += std::to_string(width);
        if (precision >= 0) {
            pattern += '.';
            pattern += std::to_string(precision);
        }
        char buf[512];
        switch (static_cast<char>(conv)) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
            bool isSigned = conv == Ch('d') || conv == Ch('i');
            // Each integer is widened to 64 bits first, so one length serves them all: "%5hd"
            // becomes "%5lld".
            pattern += "ll";
            pattern += static_cast<char>(conv);
            long long sv = 0;
            unsigned long long uv = 0;
            switch (length) {
            // Small types arrive promoted to int and are cut back here. The unsigned value is
            // derived from the narrowed one, so -1 under "%hhx" prints ff rather than sixteen f
            // digits.
            case 'H': sv = static_cast<signed char>(va_arg(args, int)); uv = static_cast<unsigned char>(sv); break;
            case 'h': sv = static_cast<short>(va_arg(args, int)); uv = static_cast<unsigned short>(sv); break;
            case 'L': sv = va_arg(args, long long); uv = static_cast<unsigned long long>(sv); break;
            case 'z': uv = va_arg(args, std::size_t); sv = static_cast<long long>(uv); break;
            case 'j': sv = va_arg(args, std::intmax_t); uv = static_cast<unsigned long long>(sv); break;
            case 't': sv = va_arg(args, std::ptrdiff_t); uv = static_cast<unsigned long long>(sv); break;
            // Covers no length, 'l' and 'w', each 32 bits. Going through unsigned int keeps -1
            // under "%u" at 4294967295 instead of a 64-bit value.
            default: sv = va_arg(args, int); uv = static_cast<unsigned int>(sv); break;
            }
            if (isSigned) std::snprintf(buf, sizeof buf, pattern.c_str(), sv);
            else std::snprintf(buf, sizeof buf, pattern.c_str(), uv);
            out += FromNarrow<Ch>(buf);
            break;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
            // Only 'L' reads a long double; "%lf" still reads a double, as in C.
            if (length == 'L') {
                pattern += 'L';
                pattern += static_cast<char>(conv);
                std::snprintf(buf, sizeof buf, pattern.c_str(), va_arg(args, long double));
            } else {
                pattern += static_cast<char>(conv);
                std::snprintf(buf, sizeof buf, pattern.c_str(), va_arg(args, double));
            }
            out += FromNarrow<Ch>(buf);
            break;
        }
        case 'p': {
            // Prints upper-case hex without a prefix, zero-filled to two digits per pointer byte,
            // so 16 digits for 8-byte pointers. Flags and precision don't reach this pattern; Pad
            // applies the width and the '-' flag.
            std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args, void*))));
            Pad(out, FromNarrow<Ch>(buf), width, left);
            break;
        }
        case 'c': case 'C': {
            // Lower-case 'c' follows the output width unless 'h' asks for narrow or 'l' or 'w' for
            // wide. Upper-case 'C' means the opposite of the output width, whatever the length
            // says.
            bool wideArg = conv == Ch('C') ? !kWideOut : (length == 'l' || length == 'w' || (kWideOut && length != 'h'));
            int v = va_arg(args, int);
            std::basic_string<Ch> text;
            if (wideArg) {
                char16_t w = static_cast<char16_t>(v);
                text = ConvertText<Ch>(nullptr, std::u16string(1, w).c_str(), true);
            } else {
                char c = static_cast<char>(v);
                text = ConvertText<Ch>(std::string(1, c).c_str(), nullptr, false);
            }
            Pad(out, text, width, left);
            break;
        }
        case 's': case 'S': {
            // Same rule as for characters. In narrow output "%s" reads char and "%S" or "%ls"
            // reads char16_t; in wide output "%s" reads char16_t and "%S" or "%hs" reads char.
            bool wideArg = conv == Ch('S') ? !kWideOut : (length == 'l' || length == 'w' || (kWideOut && length != 'h'));
            std::basic_string<Ch> text;
            if (wideArg) text = ConvertText<Ch>(nullptr, va_arg(args, const char16_t*), true);
            else text = ConvertText<Ch>(va_arg(args, const char*), nullptr, false);
            if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text.resize(static_cast<std::size_t>(precision));
            Pad(out, text, width, left);
            break;
        }
        // The pointer is still taken from the list, so that later conversions read their own
        // arguments.
        case 'n':
            (void)va_arg(args, void*);
            break;
        default:
            // Unknown conversion: copied as it is, and formatting stops (the argument list is lost).
            out.append(start, p + 1);
            return;
        }
    }
}

} // namespace

// Works on a copy because VFormatT uses up the list it is given; the caller can still read args
// afterwards, for instance to format a second time.
void VFormat(std::string& out, const char* lpszFormat, va_list args) {
    va_list copy;
    va_copy(copy, args);
    VFormatT(out, lpszFormat, copy);
    va_end(copy);
}

void VFormat(std::u16string& out, const char16_t* lpszFormat, va_list args) {
    va_list copy;
    va_copy(copy, args);
    VFormatT(out, lpszFormat, copy);
    va_end(copy);
}

} // namespace vyk::mfc
