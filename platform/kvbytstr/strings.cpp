// kvbytstr's text services over the class library's module string tables and format engine.
#include "platform/kvbytstr/strings.h"

#include "platform/mfc/module.h"

#include <string>

namespace {

// Loads, formats and converts text in an 8-bit and a UTF-16 form. Insert formatting goes through
// one template that scans the format once and appends to a separate string, so a "%1" inside an
// inserted text is not expanded again. The forms that take a string number load the format first
// and then call the text forms, while printf-style calls end in the string class's FormatV. Null
// formats for inserts count as empty.
template <typename Ch>
std::basic_string<Ch> ApplyInserts(std::basic_string_view<Ch> format,
                                   std::initializer_list<std::basic_string_view<Ch>> inserts) {
    std::basic_string<Ch> out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        Ch c = format[i];
        // A "%" as the last character has nothing after it to read and is copied as it is.
        if (c != Ch('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        Ch next = format[i + 1];
        if (next == Ch('%')) {
            out += Ch('%');
            ++i;
            continue;
        }
        // Only the "%" is written here; the next round copies the character after it, so "%s" and
        // "%0" come out unchanged.
        if (next < Ch('1') || next > Ch('9')) {
            out += c;
            continue;
        }
        std::size_t n = static_cast<std::size_t>(next - Ch('0'));
        std::size_t digits = 1;
        // A second digit is always taken: "%10" means insert 10, never insert 1 followed by "0",
        // even when fewer than ten inserts are given.
        if (i + 2 < format.size() && format[i + 2] >= Ch('0') && format[i + 2] <= Ch('9')) {
            n = n * 10 + static_cast<std::size_t>(format[i + 2] - Ch('0'));
            digits = 2;
        }
        // The first digit is 1 to 9, so n is at least 1 and n - 1 cannot wrap.
        if (n <= inserts.size()) {
            out += *(inserts.begin() + (n - 1));
        } else {
            out.append(format.substr(i, 1 + digits));  // no such insert: kept as written
        }
        // Skips the digits, and the loop's own step passes the "%": for "%12" at 0, i becomes 2
        // and then 3.
        i += digits;
    }
    return out;
}

// One upper-case mapping for the UTF-16 form.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c < 0x80) return c;
    // 0xF7 is the division sign, which sits among the letters but has no capital.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    // Subtracting 32 would give 0xDF, the sharp s, so this letter needs its own case.
    if (c == 0xFF) return 0x178;
    // Latin Extended-A: capitals on even (0x100-0x137, 0x14A-0x177) or odd (0x139-0x148, 0x179-0x17E) codes.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    // Here the capital is the odd code just below: 0x13A gives 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
    // Must come before the Greek range, where subtracting 32 would give 0x3A2, a code with no
    // letter.
    if (c == 0x3C2) return 0x3A3;                                                         // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 32);                   // Greek
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

std::u16string Widen(LPCSTR s) { return vyk::mfc::Utf8ToUtf16(s != nullptr ? s : ""); }
std::string Narrow(LPCWSTR s) { return vyk::mfc::Utf16ToUtf8(s != nullptr ? s : u""); }

} // namespace

HINSTANCE LoadResourceDLL(LPCSTR lpszBaseName) {
    // A null name stops here, and an exception from the loader also becomes null, so callers have
    // one failure result to test.
    if (lpszBaseName == nullptr) return nullptr;
    try {
        return vyk::mfc::LoadResourceLibrary(lpszBaseName);
    } catch (...) {
        return nullptr;
    }
}

HINSTANCE LoadResourceDLL(LPCWSTR lpszBaseName) {
    // Needed because Narrow turns null into an empty name, which would hide it from the null test
    // in the 8-bit form.
    if (lpszBaseName == nullptr) return nullptr;
    return LoadResourceDLL(Narrow(lpszBaseName).c_str());
}

BOOL LoadStringA(CStringA& str, UINT nID, HINSTANCE hModule) { return str.LoadString(nID, hModule); }
BOOL LoadStringW(CStringW& str, UINT nID, HINSTANCE hModule) { return str.LoadString(nID, hModule); }

// The arguments in args are used up by this call; a caller that needs them again must make a
// va_copy first.
int FormatStringV(CStringA& str, LPCSTR lpszFormat, va_list args) {
    str.FormatV(lpszFormat, args);
    return str.GetLength();
}

int FormatStringV(CStringW& str, LPCWSTR lpszFormat, va_list args) {
    str.FormatV(lpszFormat, args);
    return str.GetLength();
}

int FormatString(CStringA& str, LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    int n = FormatStringV(str, lpszFormat, args);
    va_end(args);
    return n;
}

int FormatString(CStringW& str, LPCWSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    int n = FormatStringV(str, lpszFormat, args);
    va_end(args);
    return n;
}

void FormatStringEx(CStringA& str, LPCSTR lpszFormat, std::initializer_list<std::string_view> inserts) {
    // The result is complete before str is assigned, so the format and the inserts may point into
    // str itself.
    str = ApplyInserts<char>(lpszFormat != nullptr ? lpszFormat : "", inserts);
}

void FormatStringEx(CStringW& str, LPCWSTR lpszFormat, std::initializer_list<std::u16string_view> inserts) {
    str = ApplyInserts<char16_t>(lpszFormat != nullptr ? lpszFormat : u"", inserts);
}

BOOL FormatStringEx(CStringA& str, UINT nID, HINSTANCE hModule, std::initializer_list<std::string_view> inserts) {
    CStringA format;
    if (!format.LoadString(nID, hModule)) {
        str.Empty();
        return FALSE;
    }
    FormatStringEx(str, format.GetString(), inserts);
    return TRUE;
}

BOOL FormatStringEx(CStringW& str, UINT nID, HINSTANCE hModule, std::initializer_list<std::u16string_view> inserts) {
    CStringW format;
    if (!format.LoadString(nID, hModule)) {
        str.Empty();
        return FALSE;
    }
    FormatStringEx(str, format.GetString(), inserts);
    return TRUE;
}

void FormatWORD(CStringA& str, WORD w) { str = std::to_string(w); }
void FormatWORD(CStringW& str, WORD w) { str = Widen(std::to_string(w).c_str()); }
// The value stays unsigned: 0xFFFFFFFF gives "4294967295", where FormatLong gives "-1" for the
// same bits.
void FormatDWORD(CStringA& str, DWORD dw) { str = std::to_string(dw); }
void FormatDWORD(CStringW& str, DWORD dw) { str = Widen(std::to_string(dw).c_str()); }
void FormatLong(CStringA& str, LONG l) { str = std::to_string(l); }
void FormatLong(CStringW& str, LONG l) { str = Widen(std::to_string(l).c_str()); }

void MakeStringUpper(CStringA& str) { str.MakeUpper(); }
void MakeStringUpper(CStringW& str) {
    // Works on single UTF-16 units, so the length never changes and surrogate pairs pass through
    // as they are.
    for (auto& c : str.str()) c = Upper(c);
}

BOOL ResourcesAreBiDi(HINSTANCE hModule) { return vyk::mfc::IsModuleRightToLeft(hModule) ? TRUE : FALSE; }
