// Text conversions between windows-1255, UTF-8 and UTF-16, and the Win32 calls over them.
//
// Stands in for the Windows code-page tables. The windows-1255 table is built in (one byte to one
// character, no composition of points, so a byte sequence converts to Unicode and back unchanged
// where every byte is defined). Stateless; safe across threads and processes.
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Text passes through Unicode code points: one helper decodes a character from its source
// encoding, another encodes it into the target, and the public conversions loop over such a pair
// until the input is used up. The decoders advance the caller's index by at least one unit for
// each call, so those loops end on malformed input too. U+FFFD has two uses here: it marks holes
// in the byte table and it stands for input that could not be decoded. The two Win32 calls share
// these helpers but add argument checks, strict mode and the two-pass length query, and they turn
// exceptions into a last-error code.
constexpr char16_t kUndefined = 0xFFFD;

// 0x80..0xFF; kUndefined marks bytes that the code page leaves unassigned.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, kUndefined, 0x2039, kUndefined, kUndefined, kUndefined, kUndefined, // 88
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, kUndefined, 0x203A, kUndefined, kUndefined, kUndefined, kUndefined, // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, // B8
    0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, // C0
    0x05B8, 0x05B9, 0x05BA, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF, // C8
    0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3, // D0
    0x05F4, kUndefined, kUndefined, kUndefined, kUndefined, kUndefined, kUndefined, kUndefined, // D8
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7, // E0
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF, // E8
    0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7, // F0
    0x05E8, 0x05E9, 0x05EA, kUndefined, kUndefined, 0x200E, 0x200F, kUndefined, // F8
};

// The table starts at 0x80, so that offset is subtracted: byte 0xE0 reads kHigh[0x60], which is
// 0x05D0. The parameter is unsigned because a plain char may be negative and would then pass the
// ASCII test.
char16_t AnsiToChar(unsigned char b) { return b < 0x80 ? static_cast<char16_t>(b) : kHigh[b - 0x80]; }

// The byte for a character, or -1 when the code page has none.
int CharToAnsi(char32_t c) {
    // ASCII is not in the table, so it is answered here and the linear search below runs for other
    // characters alone.
    if (c < 0x80)
        return static_cast<int>(c);
    // Holes are skipped explicitly. Without that test a U+FFFD from the decoders would match the
    // first hole and come back as byte 0x81 instead of -1. For 0x05D0 the match is at index 96,
    // giving 0x80 + 96 = 0xE0.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] != kUndefined && kHigh[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid input gives U+FFFD and advances one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i, bool& valid) {
    // The caller guarantees i < text.size(); the first byte is read without a check.
    auto b0 = static_cast<unsigned char>(text[i]);
    valid = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // The lead byte gives the sequence length, its own payload bits and the smallest code point
    // that needs that length. The minimum is what later exposes overlong forms.
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF) or a byte from 0xF8 up cannot start a
        // sequence.
        valid = false;
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text is invalid. The test has to come before the loop,
    // which reads len - 1 bytes after the lead.
    if (i + static_cast<size_t>(len) > text.size()) {
        valid = false;
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        // After a bad continuation the index moves past the lead alone, so the following bytes are
        // looked at again. E2 82 41 yields U+FFFD for E2, U+FFFD for the stray 82, and then a
        // normal 'A'.
        if ((b & 0xC0) != 0x80) {
            valid = false;
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Well-formed bits may still encode a forbidden value: an overlong form such as C0 80 (0,
    // below the minimum 0x80), a surrogate, or a value above the Unicode limit, which lead bytes
    // F4 to F7 can reach.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        valid = false;
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return c;
}

// Appends one to four bytes. The character must be a code point up to 0x10FFFF and no surrogate,
// which the decoders and the byte table ensure; nothing is checked here. U+05D0 becomes D7 90:
// 0x5D0 >> 6 is 0x17, and the low six bits are 0x10.
void EncodeUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void EncodeUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Taking off 0x10000 leaves 20 bits, split ten and ten over a surrogate pair. U+1F600
        // leaves 0xF600, so the pair is D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-16 character; a lone surrogate gives U+FFFD.
char32_t DecodeUtf16(std::u16string_view text, size_t& i) {
    char16_t a = text[i++];
    // A high surrogate joins the next unit only if that is a low surrogate. Otherwise the next
    // unit stays unread, so the character after a lone surrogate is not lost.
    if (a >= 0xD800 && a <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        char16_t b = text[i++];
        return 0x10000 + ((static_cast<char32_t>(a) - 0xD800) << 10) + (b - 0xDC00);
    }
    // Both a high surrogate without its partner and a low surrogate that comes first end up here.
    if (a >= 0xD800 && a <= 0xDFFF)
        return 0xFFFD;
    return a;
}

// The system, OEM and thread pages are the same built-in table as 1255, so callers need no further
// distinction.
bool IsAnsi(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == 1255; }

} // namespace

namespace vyk::codepage {

bool IsAscii(std::string_view text) {
    // Eight bytes at a time: every name and path of a registry call passes through here.
    size_t i = 0;
    // The mask tests the top bit of eight bytes at once, and byte order does not matter to it.
    // memcpy is used because the text may start at an unaligned address.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    // The last zero to seven bytes are tested singly; an empty text reaches the end and counts as
    // ASCII.
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (IsAscii(ansi))
        return std::string(ansi);
    std::string out;
    // Two bytes per character suits Hebrew letters. Characters such as 0x20AC take three, and then
    // the string simply grows.
    out.reserve(ansi.size() * 2);
    for (char ch : ansi)
        EncodeUtf8(AnsiToChar(static_cast<unsigned char>(ch)), out);
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    bool valid;
    while (i < utf8.size()) {
        // The valid flag is not looked at: a malformed byte has already become U+FFFD, which has
        // no byte in the table and so turns into '?' like any other character that does not fit.
        int b = CharToAnsi(DecodeUtf8(utf8, i, valid));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    bool valid;
    while (i < utf8.size())
        EncodeUtf16(DecodeUtf8(utf8, i, valid), out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Three bytes per unit is the upper bound: a single unit encodes to at most three, and a
    // surrogate pair takes four for two units. The string therefore never has to grow in the loop.
    out.reserve(utf16.size() * 3);
    size_t i = 0;
    while (i < utf16.size())
        EncodeUtf8(DecodeUtf16(utf16, i), out);
    return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    // One byte gives exactly one UTF-16 unit, as the table holds no character above 0xFFFF; the
    // result is as long as the input.
    for (char ch : ansi)
        out += AnsiToChar(static_cast<unsigned char>(ch));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    size_t i = 0;
    while (i < utf16.size()) {
        int b = CharToAnsi(DecodeUtf16(utf16, i));
        // A surrogate pair is decoded as one character, so it leaves a single '?' and not two.
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool FitsAnsi(std::string_view utf8) {
    if (IsAscii(utf8))
        return true;
    size_t i = 0;
    bool valid = true;
    while (i < utf8.size()) {
        // Malformed input and a genuine U+FFFD are both refused, since either would be written as
        // '?'. The first misfit ends the scan.
        if (CharToAnsi(DecodeUtf8(utf8, i, valid)) < 0 || !valid)
            return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    bool valid = true;
    while (i < text.size()) {
        DecodeUtf8(text, i, valid);
        if (!valid)
            return false;
    }
    return true;
}

std::string DecodeFileBytes(std::string_view bytes) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The mark is removed and the rest is returned without validation.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    // The UTF-16 marks can be tested before the UTF-8 check because neither FE nor FF can occur in
    // valid UTF-8.
    const bool little = bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE;
    const bool big = bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF;
    if (little || big) {
        std::u16string wide;
        wide.reserve(bytes.size() / 2);
        // Starts after the two-byte mark and takes whole pairs; an odd last byte is dropped. With
        // the little-endian mark, D0 05 becomes 0x05D0.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(little ? byteAt(i) | (byteAt(i + 1) << 8) : (byteAt(i) << 8) | byteAt(i + 1));
        return Utf16ToUtf8(wide);
    }
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return AnsiToUtf8(bytes);
}

} // namespace vyk::codepage

UINT GetACP() { return vyk::codepage::kAnsiCodePage; }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    try {
        // A count of 0 is an error and not an empty text, and -1 is the sole negative count
        // accepted. A null target is allowed just for the length query.
        if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
            (cchWideChar > 0 && !lpWideCharStr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // With -1 the terminator is part of the input, so it is also counted in the result: "abc"
        // gives 4.
        std::string_view in(lpMultiByteStr,
                            cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte));
        std::u16string out;
        if (CodePage == CP_UTF8) {
            size_t i = 0;
            bool valid;
            while (i < in.size()) {
                char32_t c = DecodeUtf8(in, i, valid);
                // In strict mode the first malformed sequence fails the whole call before anything
                // reaches the caller's buffer; otherwise U+FFFD takes its place.
                if (!valid && (dwFlags & MB_ERR_INVALID_CHARS)) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                EncodeUtf16(c, out);
            }
        } else if (IsAnsi(CodePage)) {
            for (char ch : in) {
                char16_t c = AnsiToChar(static_cast<unsigned char>(ch));
                // No assigned byte maps to U+FFFD, so this value identifies a hole in the table.
                if (c == kUndefined && (dwFlags & MB_ERR_INVALID_CHARS)) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                out += c;
            }
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The length is known only after a full conversion, so the query does the same work as the
        // real call and reports the same errors.
        if (cchWideChar == 0)
            return static_cast<int>(out.size());
        // The result is built aside first, so a short buffer is left untouched instead of partly
        // filled. No terminator is added beyond what the input held.
        if (out.size() > static_cast<size_t>(cchWideChar)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
        return static_cast<int>(out.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

int WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    try {
        if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
            (cbMultiByte > 0 && !lpMultiByteStr)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        size_t len = 0;
        // The terminator is looked for by hand in 16-bit units, then counted so that it is
        // converted as well.
        if (cchWideChar == -1) {
            while (lpWideCharStr[len])
                ++len;
            ++len;
        } else {
            len = static_cast<size_t>(cchWideChar);
        }
        std::u16string_view in(lpWideCharStr, len);
        std::string out;
        if (CodePage == CP_UTF8) {
            // Both default-character arguments must be null for UTF-8; giving either one fails the
            // call.
            if (lpDefaultChar || lpUsedDefaultChar) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            out = vyk::codepage::Utf16ToUtf8(in);
        } else if (IsAnsi(CodePage)) {
            char replacement = lpDefaultChar ? *lpDefaultChar : '?';
            bool used = false;
            size_t i = 0;
            while (i < in.size()) {
                // The replacement is written once for each character that has no byte, so a
                // surrogate pair costs one replacement.
                int b = CharToAnsi(DecodeUtf16(in, i));
                if (b < 0) {
                    used = true;
                    out += replacement;
                } else {
                    out += static_cast<char>(b);
                }
            }
            // Set before the size checks, so a length query or a call with too short a buffer also
            // learns whether something was replaced.
            if (lpUsedDefaultChar)
                *lpUsedDefaultChar = used ? TRUE : FALSE;
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (cbMultiByte == 0)
            return static_cast<int>(out.size());
        if (out.size() > static_cast<size_t>(cbMultiByte)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpMultiByteStr, out.data(), out.size());
        return static_cast<int>(out.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}
