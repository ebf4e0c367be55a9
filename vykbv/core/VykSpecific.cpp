// The product adapter: objects, sign-on, requests, cancel and reset, server indexes from keys.
#include "vykbv/core/VykSpecific.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Screen.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

// The whole-number value of a numeric text (blanks around it allowed, halves rounded to even as
// the 16-bit conversion does); false when it is no number or does not fit.
bool NumericValue(const std::string& s, std::int16_t& out) {
    const std::string t = text::Trim(s);
    if (t.empty()) return false;
    for (const char c : t) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-')) return false;
    }
    char* end = nullptr;
    const double number = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') return false;
    const double rounded = std::nearbyint(number);
    if (rounded < -32768.0 || rounded > 32767.0) return false;
    out = static_cast<std::int16_t>(rounded);
    return true;
}

std::int16_t IndexOf(const std::string& rest, char stop) {
    std::int16_t n = 0;
    if (NumericValue(rest, n)) return n;
    const std::size_t at = rest.find(stop);
    if (at != std::string::npos && NumericValue(rest.substr(0, at), n)) return n;
    return 0;
}

} // namespace

std::int16_t ServerIndexFromKey(const std::string& key) {
    if (text::StartsWith(key, "*??S")) return IndexOf(key.substr(4), '+');
    if (key.size() < 2) return 0;
    return IndexOf(key.substr(1), ':');
}

void ResetAllServerObjects(Globals& g, bool drop) {
    if (g.Products != nullptr) g.Products->ResetAllServerObjects(drop);
}

} // namespace vykbv
