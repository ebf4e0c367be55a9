// Small text helpers with the program's own rules (blanks-only trim, ASCII upper case).
#include "vykbv/core/Text.h"

namespace vykbv::text {

// Byte-level helpers that take views and return new strings, so a result never depends on the life
// of its argument. None of them consults the locale, which makes the results the same on every
// machine. Lengths and positions count bytes, not characters, a difference that matters for UTF-8
// text outside ASCII.
std::string Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string UCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside this range, so such characters pass
        // through whole.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string Right(std::string_view s, std::size_t n) {
    return std::string(s.size() <= n ? s : s.substr(s.size() - n));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return UCase(a) == UCase(b); }

std::string Str(long long n) { return std::to_string(n); }

std::string UpToNul(std::string_view s) {
    const std::size_t nul = s.find('\0');
    return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Here len counts the continuation bytes after the lead byte, and min is the smallest code
        // point that needs this length.
        std::size_t len = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The shift leaves the lead byte's payload bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        unsigned cp = c & (0x3F >> len);
        for (std::size_t k = 1; k <= len; ++k) {
            if (i + k >= s.size()) return false;
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the Unicode range are refused; C0 80 decodes
        // to 0, below its minimum of 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len + 1;
    }
    return true;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        // An empty search text would match at every position without advancing, so it counts as
        // not found and the text is returned unchanged.
        const std::size_t next = from.empty() ? std::string_view::npos : s.find(from, at);
        if (next == std::string_view::npos) {
            out.append(s.substr(at));
            return out;
        }
        out.append(s.substr(at, next - at));
        out.append(to);
        // The search resumes behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" replaced by "b" gives "ba".
        at = next + from.size();
    }
}

} // namespace vykbv::text
