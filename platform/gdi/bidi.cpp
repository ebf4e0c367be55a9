// The order in which a run's characters stand on the page: the bidirectional rules for one line
// without explicit embeddings (weak types, neutrals, levels, reversal, mirrored brackets), so
// Hebrew reads right to left among Latin and digits as the system's text output lays it out.
#include "platform/gdi/drawing.h"

#include <algorithm>
#include <vector>

namespace vyk::gdi {

namespace {

enum class Bidi { L, R, EN, ES, ET, CS, WS, ON };

Bidi Classify(char32_t c) {
    if (c >= '0' && c <= '9') return Bidi::EN;
    if (c == '+' || c == '-') return Bidi::ES;
    if (c == '#' || c == '$' || c == '%' || (c >= 0xA2 && c <= 0xA5) || c == 0xB0 || c == 0xB1 || (c >= 0x20A0 && c <= 0x20CF))
        return Bidi::ET;
    if (c == ',' || c == '.' || c == ':' || c == '/' || c == 0xA0) return Bidi::CS;
    if (c == ' ' || c == '\t' || (c >= 0x2000 && c <= 0x200A) || c == 0x3000) return Bidi::WS;
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200F)
        return Bidi::R;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA || c == 0x200E) return Bidi::L;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x0300 && c <= 0x036F) || (c >= 0x2010 && c <= 0x2BFF) ||
        (c >= 0x3001 && c <= 0x303F) || (c >= 0xFE00 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF20))
        return Bidi::ON;
    return Bidi::L;
}

char32_t Mirror(char32_t c) {
    static constexpr char32_t kPairs[][2] = {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {0xAB, 0xBB}, {0x2039, 0x203A}};
    for (const auto& p : kPairs) {
        if (c == p[0]) return p[1];
        if (c == p[1]) return p[0];
    }
    return c;
}

std::vector<char32_t> CodePoints(std::u16string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

} // namespace

std::u16string VisualOrder(std::u16string_view text, bool rightToLeft) {
    const std::vector<char32_t> cps = CodePoints(text);
    const std::size_t n = cps.size();
    std::vector<Bidi> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = Classify(cps[i]);
    const Bidi base = rightToLeft ? Bidi::R : Bidi::L;

    // Separators between two numbers belong to the number; terminators next to one join it.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if ((t[i] == Bidi::ES || t[i] == Bidi::CS) && t[i - 1] == Bidi::EN && t[i + 1] == Bidi::EN) t[i] = Bidi::EN;
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != Bidi::ET) continue;
        std::size_t j = i;
        while (j < n && t[j] == Bidi::ET) ++j;
        const bool joins = (i > 0 && t[i - 1] == Bidi::EN) || (j < n && t[j] == Bidi::EN);
        for (std::size_t k = i; k < j; ++k) t[k] = joins ? Bidi::EN : Bidi::ON;
        i = j - 1;
    }
    for (Bidi& b : t)
        if (b == Bidi::ES || b == Bidi::ET || b == Bidi::CS) b = Bidi::ON;
    // Numbers after Latin text (or at the start of a left-to-right line) are Latin.
    Bidi lastStrong = base;
    for (Bidi& b : t) {
        if (b == Bidi::L || b == Bidi::R) lastStrong = b;
        else if (b == Bidi::EN && lastStrong == Bidi::L) b = Bidi::L;
    }
    // Neutrals take the direction around them when both sides agree (numbers count as right to
    // left here), else the line's.
    auto direction = [](Bidi b) { return b == Bidi::L ? Bidi::L : Bidi::R; };
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != Bidi::WS && t[i] != Bidi::ON) continue;
        std::size_t j = i;
        while (j < n && (t[j] == Bidi::WS || t[j] == Bidi::ON)) ++j;
        const Bidi before = i > 0 ? direction(t[i - 1]) : base;
        const Bidi after = j < n ? direction(t[j]) : base;
        const Bidi to = before == after ? before : base;
        for (std::size_t k = i; k < j; ++k) t[k] = to;
        i = j - 1;
    }
    const int baseLevel = rightToLeft ? 1 : 0;
    std::vector<int> level(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (baseLevel == 0) level[i] = t[i] == Bidi::R ? 1 : t[i] == Bidi::EN ? 2 : 0;
        else level[i] = t[i] == Bidi::R ? 1 : 2;
    }
    // Trailing white space stands at the line's own level.
    for (std::size_t i = n; i-- > 0 && Classify(cps[i]) == Bidi::WS;) level[i] = baseLevel;

    std::vector<char32_t> out = cps;
    for (std::size_t i = 0; i < n; ++i)
        if (level[i] % 2 == 1) out[i] = Mirror(out[i]);
    const int top = n == 0 ? 0 : *std::max_element(level.begin(), level.end());
    for (int l = top; l >= 1; --l) {
        for (std::size_t i = 0; i < n; ++i) {
            if (level[i] < l) continue;
            std::size_t j = i;
            while (j < n && level[j] >= l) ++j;
            std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(j));
            std::reverse(level.begin() + static_cast<std::ptrdiff_t>(i), level.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    std::u16string result;
    for (char32_t c : out) {
        if (c >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
    }
    return result;
}

} // namespace vyk::gdi
