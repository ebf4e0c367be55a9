// GUID texts in the registry's "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form.
#include "platform/com/hresult.h"

#include <cstdio>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHex(std::string_view s, std::size_t& i, int digits, std::uint64_t& out) {
    out = 0;
    for (int k = 0; k < digits; ++k, ++i) {
        if (i >= s.size()) return false;
        int d = HexDigit(s[i]);
        if (d < 0) return false;
        out = (out << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}

} // namespace

HRESULT CLSIDFromString(std::string_view lpsz, CLSID* pclsid) {
    if (!pclsid) return E_INVALIDARG;
    std::string_view s = lpsz;
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return CO_E_CLASSSTRING;
    GUID g;
    std::size_t i = 0;
    std::uint64_t v;
    auto dash = [&] { return i < s.size() && s[i++] == '-'; };
    if (!ReadHex(s, i, 8, v)) return CO_E_CLASSSTRING;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!dash() || !ReadHex(s, i, 4, v)) return CO_E_CLASSSTRING;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!dash() || !ReadHex(s, i, 4, v)) return CO_E_CLASSSTRING;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (!dash()) return CO_E_CLASSSTRING;
    for (int k = 0; k < 8; ++k) {
        if (k == 2 && !dash()) return CO_E_CLASSSTRING;
        if (!ReadHex(s, i, 2, v)) return CO_E_CLASSSTRING;
        g.Data4[k] = static_cast<std::uint8_t>(v);
    }
    *pclsid = g;
    return S_OK;
}

std::string StringFromGUID(REFGUID g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}
