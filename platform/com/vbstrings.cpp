// VB's string functions: character positions over UTF-8 text.
#include "platform/com/vbstrings.h"

#include <algorithm>

#include "platform/com/vberror.h"
#include "platform/win32/codepage.h"

namespace {

using vyk::com::RaiseVbError;
using vyk::com::vbErrInvalidCall;

// Byte offset of each character start, plus the end.
std::vector<std::size_t> Starts(std::string_view s) {
    // For "aאb", whose bytes are 61 D7 90 62, the result is {0, 1, 3, 4}: three characters and the
    // end. The result always has at least one entry, so callers can take size() - 1 as the
    // character count.
    std::vector<std::size_t> starts;
    starts.reserve(s.size() + 1);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others open a new one.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The closing entry makes the index equal to the character count valid, so callers can slice
    // up to the end without a special case.
    starts.push_back(s.size());
    return starts;
}

// Bytes of multi-byte characters lie outside A to Z and pass unchanged, so folding never alters a
// text's length or offsets.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// pos is a byte offset and must not exceed s.size(), or the unsigned subtraction wraps. In valid
// UTF-8 a match cannot begin inside a character, which is why Replace and Split may step by bytes.
bool SameAt(std::string_view s, std::size_t pos, std::string_view find, VbCompareMethod compare) {
    if (s.size() - pos < find.size()) return false;
    for (std::size_t k = 0; k < find.size(); ++k) {
        char a = s[pos + k], b = find[k];
        if (compare == vbTextCompare ? Fold(a) != Fold(b) : a != b) return false;
    }
    return true;
}

} // namespace

long Len(std::string_view text) { return static_cast<long>(Starts(text).size() - 1); }

std::string Left(std::string_view text, long length) {
    if (length < 0) RaiseVbError(vbErrInvalidCall);
    auto s = Starts(text);
    // A length beyond the text is cut to the character count. Left("אב", 1) has starts {0, 2, 4},
    // so n = 1 takes the first two bytes.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), s.size() - 1);
    return std::string(text.substr(0, s[n]));
}

std::string Right(std::string_view text, long length) {
    if (length < 0) RaiseVbError(vbErrInvalidCall);
    auto s = Starts(text);
    std::size_t chars = s.size() - 1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), chars);
    // With n = 0 the offset is the text's size, which substr accepts and answers with an empty
    // string.
    return std::string(text.substr(s[chars - n]));
}

std::string Mid(std::string_view text, long start, long length) {
    if (start < 1) RaiseVbError(vbErrInvalidCall);
    auto s = Starts(text);
    std::size_t chars = s.size() - 1;
    // A start past the end is clamped, making from equal to to and the result empty instead of an
    // error. Mid("abcde", 2, 3) gives from = 1 and to = 4, hence "bcd".
    std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(start - 1), chars);
    std::size_t to = length < 0 ? chars : std::min(chars, from + static_cast<std::size_t>(length));
    return std::string(text.substr(s[from], s[to] - s[from]));
}

long InStr(long start, std::string_view text, std::string_view find, VbCompareMethod compare) {
    if (start < 1) RaiseVbError(vbErrInvalidCall);
    auto s = Starts(text);
    long chars = static_cast<long>(s.size() - 1);
    // Tested before the empty find, so an empty text gives 0 even when find is empty too.
    if (start > chars) return 0;
    if (find.empty()) return start;
    // Tries character starts only, so c + 1 is directly the position counted from 1.
    for (std::size_t c = static_cast<std::size_t>(start - 1); c < s.size() - 1; ++c)
        if (SameAt(text, s[c], find, compare)) return static_cast<long>(c + 1);
    return 0;
}

long InStrRev(std::string_view text, std::string_view find, long start, VbCompareMethod compare) {
    if (start == 0 || start < -1) RaiseVbError(vbErrInvalidCall);
    auto s = Starts(text);
    long chars = static_cast<long>(s.size() - 1);
    // An empty text turns the default start into 0; the argument check has already run, so the
    // result is 0 and not an error.
    if (start == -1) start = chars;
    if (start > chars) return 0;
    if (find.empty()) return start;
    long findChars = Len(find);
    // The whole match must end by start, not merely begin there: in "abcabc", "bc" from 5 begins
    // at c = 3 and is found at position 2. The signed index lets a find longer than start skip the
    // loop.
    for (long c = start - findChars; c >= 0; --c)
        if (SameAt(text, s[static_cast<std::size_t>(c)], find, compare)) return c + 1;
    return 0;
}

std::string LTrim(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(text.substr(i));
}

std::string RTrim(std::string_view text) {
    std::size_t i = text.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(text.substr(0, i + 1));
}

// LTrim copies its result, so nothing refers to RTrim's temporary string once this returns.
std::string Trim(std::string_view text) { return LTrim(RTrim(text)); }

std::string UCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Fold(c);
    return out;
}

std::string Replace(std::string_view text, std::string_view find, std::string_view with, long start, long count,
                    VbCompareMethod compare) {
    if (start < 1 || count < -1) RaiseVbError(vbErrInvalidCall);
    // Characters before start are dropped from the result: replacing "b" by "x" in "abcabc" from 3
    // works on "cabc" and gives "caxc".
    std::string rest = Mid(text, start);
    if (find.empty() || count == 0) return rest;
    std::string out;
    long done = 0;
    std::size_t i = 0;
    while (i < rest.size()) {
        // The search runs over rest and never over out, so inserted text is not matched again.
        // Matches do not overlap: "aaa" with "aa" replaced by "b" becomes "ba".
        if ((count == -1 || done < count) && SameAt(rest, i, find, compare)) {
            out += with;
            i += find.size();
            ++done;
        } else {
            out += rest[i++];
        }
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view delimiter, long limit,
                               VbCompareMethod compare) {
    if (limit < -1 || limit == 0) {
        // Limit 0 asks for no elements and is answered before the text is examined; only limits
        // below -1 raise.
        if (limit == 0) return {};
        RaiseVbError(vbErrInvalidCall);
    }
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    if (delimiter.empty()) return {std::string(text)};
    std::size_t from = 0;
    for (std::size_t i = 0; i + delimiter.size() <= text.size();) {
        // Stops one short of the limit because the final append supplies the last element. "a,b,c"
        // with limit 2 gives "a" and "b,c".
        if (limit != -1 && static_cast<long>(parts.size()) == limit - 1) break;
        if (SameAt(text, i, delimiter, compare)) {
            parts.emplace_back(text.substr(from, i - from));
            i += delimiter.size();
            from = i;
        } else {
            ++i;
        }
    }
    // Runs even when nothing remains, so "a," yields "a" and an empty element.
    parts.emplace_back(text.substr(from));
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view delimiter) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += delimiter;
        out += parts[i];
    }
    return out;
}

std::string Space(long count) {
    if (count < 0) RaiseVbError(vbErrInvalidCall);
    return std::string(static_cast<std::size_t>(count), ' ');
}

std::string String(long count, std::string_view character) {
    // An empty character is an error even when count is 0.
    if (count < 0 || character.empty()) RaiseVbError(vbErrInvalidCall);
    std::string first = Left(character, 1);
    std::string out;
    // The character may take several bytes, so it is appended as a string rather than used as a
    // fill byte.
    for (long i = 0; i < count; ++i) out += first;
    return out;
}

std::string StrReverse(std::string_view text) {
    auto s = Starts(text);
    std::string out;
    // Whole characters are copied from last to first; reversing bytes would break multi-byte ones.
    // The test precedes the decrement, so the unsigned index stops after 0.
    for (std::size_t c = s.size() - 1; c-- > 0;) out += text.substr(s[c], s[c + 1] - s[c]);
    return out;
}

int StrComp(std::string_view a, std::string_view b, VbCompareMethod compare) {
    std::string x = compare == vbTextCompare ? LCase(a) : std::string(a);
    std::string y = compare == vbTextCompare ? LCase(b) : std::string(b);
    // UTF-8 byte order is code point order, which is VB's binary (UTF-16 unit) order in the BMP.
    int r = x.compare(y);
    // compare promises only a sign, so its result is reduced to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

std::string Chr(long code) {
    if (code < 0 || code > 255) RaiseVbError(vbErrInvalidCall);
    // The count-and-character constructor keeps code 0 as a real one-byte string.
    return vyk::codepage::AnsiToUtf8(std::string(1, static_cast<char>(code)));
}

long Asc(std::string_view text) {
    if (text.empty()) RaiseVbError(vbErrInvalidCall);
    std::string ansi = vyk::codepage::Utf8ToAnsi(Left(text, 1));
    // The unsigned cast keeps bytes above 127 positive: 0xE0 gives 224, not -32. A conversion that
    // yields nothing gives 63.
    return ansi.empty() ? 63 : static_cast<unsigned char>(ansi[0]);
}

std::string ChrW(long code) {
    if (code < -32768 || code > 65535) RaiseVbError(vbErrInvalidCall);
    // Negative codes are the signed 16-bit form of the upper half: -1280 becomes 64256.
    char16_t unit = static_cast<char16_t>(code < 0 ? code + 65536 : code);
    return vyk::codepage::Utf16ToUtf8(std::u16string_view(&unit, 1));
}

long AscW(std::string_view text) {
    if (text.empty()) RaiseVbError(vbErrInvalidCall);
    std::u16string wide = vyk::codepage::Utf8ToUtf16(Left(text, 1));
    // The result is never negative, so a character made with ChrW(-1280) reads back as 64256. Only
    // the first UTF-16 unit is returned when a character needs two.
    return wide.empty() ? 0 : static_cast<long>(wide[0]);
}
