// The metadata catalogue's tag language: how a value is written between the parentheses of an
// attribute, and read back.
//
// Stands in for the escape rules of the catalogue's importers (ostrelapi and tarvjavit). A value
// is the text between "NAME(" and its matching ")". Inside it a backslash escapes: "\(" and
// "\)" are parentheses that do not open or close, "\\" is a backslash, and "\xHH" (two hex
// digits) is any control character, so a value never holds a line end and can never close its
// attribute or start a statement of its own. Every other byte, quotes and percent signs
// included, stands for itself. Header only: writers include it without linking the catalogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyk::ostrel {

// The value as it is written between an attribute's parentheses.
inline std::string EscapeTagValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The value that was written as text; nothing when text holds an escape these rules do not
// define (a lone backslash at the end, "\x" without two hex digits, any other escaped byte).
inline std::optional<std::string> UnescapeTagValue(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        const char e = text[i];
        if (e == '\\' || e == '(' || e == ')') {
            out += e;
        } else if (e == 'x' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace vyk::ostrel
