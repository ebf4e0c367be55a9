// Text as the content or attribute value of an XML part the office stand-ins write.
#pragma once

#include <string>
#include <string_view>

namespace vyk::office {

// Markup characters escaped; control characters that XML 1.0 cannot carry are left out.
inline std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

} // namespace vyk::office
