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

#include <sys/random.h>

#include <cstring>

HRESULT CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) return E_FAIL;
        got += static_cast<std::size_t>(n);
    }
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);  // Data3's high nibble: version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the variant bits
    std::memcpy(&pguid->Data1, bytes, 4);
    std::memcpy(&pguid->Data2, bytes + 4, 2);
    std::memcpy(&pguid->Data3, bytes + 6, 2);
    std::memcpy(pguid->Data4, bytes + 8, 8);
    return S_OK;
}
