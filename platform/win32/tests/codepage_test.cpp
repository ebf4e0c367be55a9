// The ANSI code page windows-1255 against UTF-8 and UTF-16, and the two Win32 conversion calls.
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vyk::codepage;

// Takes one text through each conversion and back, because the direction marks and the sheqel sign
// have single bytes in this code page and must survive like letters: the 20 UTF-8 bytes become 11
// ANSI bytes.
TEST(Codepage, HebrewWithDirectionMarksRoundTrips) {
    // The literal is split before 2026 because a hex escape takes in every hex digit that follows
    // it; unsplit, the digits would become part of the \x8E escape.
    const std::string utf8 = "\xE2\x80\x8F\xD7\x93\xD7\x95\xD7\x97 \xE2\x80\x8E""2026\xE2\x82\xAA"; // RLM dalet vav het, LRM, sheqel
    const std::string ansi = Utf8ToAnsi(utf8);
    EXPECT_EQ(ansi, "\xFE\xE3\xE5\xE7 \xFD" "2026\xA4");
    EXPECT_EQ(AnsiToUtf8(ansi), utf8);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(ansi)), ansi);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
    // The four bytes encode U+1F600, which UTF-16 holds as the two units D83D DE00.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u) << "outside the BMP: a surrogate pair";
}

// Compares the conversion of each byte from 0x80 to 0xFF with what the iconv program prints for
// it, so the test needs iconv on the path and a writable /tmp.
TEST(Codepage, EveryDefinedByteAgreesWithTheSystemConverter) {
    // One byte a line through iconv, which drops unassigned bytes (-c) and so leaves their lines empty.
    // glibc's table leaves 0xCA unassigned; Windows maps it to HEBREW POINT HOLAM HASER FOR VAV.
    std::string input;
    // The counter is an int: an unsigned char would wrap from 0xFF to 0 and the loop would not
    // end. The newline after each byte keeps results apart, so a dropped byte still leaves a line
    // to count.
    for (int b = 0x80; b <= 0xFF; ++b) {
        input += static_cast<char>(b);
        input += '\n';
    }
    // A writable array, not a pointer to a literal, since mkstemp overwrites the six X characters
    // with the name it chose.
    char path[] = "/tmp/vyk-cp1255-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    FILE* p = popen(("iconv -c -f CP1255 -t UTF-8 " + std::string(path) + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose waits for iconv to end, so the file is removed only after it has been read.
    pclose(p);
    unlink(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts at newlines and keeps empty lines, which stand for unassigned bytes. Text after the
    // last newline would be left out, but the input ends with one, so 128 bytes give 128 lines.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 128u);
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string& theirs = lines[static_cast<size_t>(b - 0x80)];
        std::string ours = AnsiToUtf8(byte);
        if (b == 0xCA) {
            EXPECT_EQ(ours, "\xD6\xBA");
        } else if (theirs.empty()) {
            // An unassigned byte must turn into U+FFFD, the replacement character. It is not
            // converted back, as the byte can't be recovered from that.
            EXPECT_EQ(ours, "\xEF\xBF\xBD") << "unassigned byte " << b;
        } else {
            EXPECT_EQ(ours, theirs) << "byte " << b;
            EXPECT_EQ(Utf8ToAnsi(ours), byte) << "byte " << b;
        }
    }
}

// ASCII text passes unconverted, so one byte above 0x7F anywhere, in a whole eight-byte run or in
// the tail after the last, must make the text convert.
TEST(Codepage, OneHighByteAnywhereIsConverted) {
    // The lengths lie around multiples of eight: 1 and 7 are tail only, 8 and 16 have no tail, 9
    // is one run plus one byte, and 23 is two runs plus the longest tail, seven.
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 23u})
        for (size_t at = 0; at < length; ++at) {
            std::string ansi(length, 'a');
            ansi[at] = '\xE0'; // alef
            SCOPED_TRACE(std::to_string(length) + " bytes, high one at " + std::to_string(at));
            EXPECT_FALSE(IsAscii(ansi));
            const std::string utf8 = AnsiToUtf8(ansi);
            // Alef takes two bytes in UTF-8 (D7 90) and each 'a' one, hence exactly one byte more
            // than the input.
            EXPECT_EQ(utf8.size(), length + 1);
            EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
            EXPECT_TRUE(IsAscii(std::string(length, 'a')));
        }
}

TEST(Codepage, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToAnsi("a\xD0\x96z"), "a?z"); // Cyrillic zhe has no byte
    // A lone lead byte at the end of the text, its continuation missing, yields one question mark
    // and does not stop the conversion.
    EXPECT_EQ(Utf8ToAnsi("bad\xC3"), "bad?");
    EXPECT_FALSE(IsValidUtf8("bad\xC3"));
    EXPECT_TRUE(IsValidUtf8("\xD7\x90"));
}

TEST(Codepage, FitsAnsiTellsWhetherAConversionWouldLoseACharacter) {
    struct Case {
        const char* utf8;
        bool fits;
    } cases[] = {
        {"plain", true},
        {"\xE2\x80\x8F\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x80\x8E 12", true}, // RLM shalom LRM
        {"\xE2\x82\xAA\xC3\x97", true},                                  // sheqel, multiplication sign
        {"M\xC3\xBCller", false},                                         // u umlaut
        {"\xC5\x81\xC3\x86", false},                                     // L stroke, AE
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", false},                   // Arabic
        {"\xE4\xB8\xAD", false},                                         // CJK
        {"\xF0\x9F\x98\x80", false},                                     // emoji
        {"bad\xC3", false},                                               // not UTF-8 at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitsAnsi(c.utf8), c.fits) << c.utf8;
        // Only a text that fits is expected to come back unchanged; the others would return with
        // question marks in place of what was lost.
        if (c.fits) {
            EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(c.utf8)), c.utf8);
        }
    }
}

// The protocol: a size of 0 asks for the length needed, a large enough buffer is filled, and a
// short one gives 0 and an error.
TEST(Codepage, Win32CallsFollowTheSizeProtocol) {
    const char* text = "\xF9\xEC\xE5\xED"; // shalom
    // A length of -1 means the text is NUL-terminated and the NUL is converted too: four letters
    // plus one make 5.
    int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    EXPECT_EQ(needed, 5) << "with the NUL";
    char16_t wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 8), 5);
    EXPECT_EQ(wide[0], u'\u05E9');
    EXPECT_EQ(wide[4], u'\0');
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    char utf8[16] = {};
    // With an explicit length of 4 the NUL is not converted, so the output has no terminator and
    // the string must be built from the returned count.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, 4, utf8, sizeof utf8, nullptr, nullptr);
    EXPECT_EQ(std::string(utf8, static_cast<size_t>(n)), AnsiToUtf8(text));
    char back[8] = {};
    // Starts as TRUE so that the check for FALSE shows the call really wrote it; the Cyrillic
    // letter further down must turn it back to TRUE.
    BOOL used = TRUE;
    n = WideCharToMultiByte(CP_ACP, 0, wide, 4, back, sizeof back, nullptr, &used);
    EXPECT_EQ(std::string(back, static_cast<size_t>(n)), text);
    EXPECT_FALSE(used);
    const char16_t cyr[] = u"\u0416";
    n = WideCharToMultiByte(CP_ACP, 0, cyr, 1, back, sizeof back, nullptr, &used);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(back[0], '?');
    EXPECT_TRUE(used);

    SetLastError(0);
    // 0xC3 announces a second byte that is not there. With MB_ERR_INVALID_CHARS that is a failure,
    // not a replacement character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 8), 0) << "unknown code page";
    EXPECT_EQ(GetACP(), 1255u);
}

} // namespace
