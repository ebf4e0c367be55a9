// VB string functions: character (not byte) positions on Hebrew text, and VB's edge rules.
#include "platform/com/vbstrings.h"

#include <gtest/gtest.h>

#include "platform/com/vberror.h"

using vyk::com::VbError;

namespace {
// Gives the number of the VbError thrown by f, with 0 meaning that none was thrown. Other
// exceptions pass through and fail the test.
long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}
const std::string kHebrew = "שלום עולם"; // 9 characters, 17 bytes
} // namespace

TEST(VbStrings, CountCharactersNotBytes) {
    EXPECT_EQ(Len(kHebrew), 9);
    EXPECT_EQ(Left(kHebrew, 4), "שלום");
    EXPECT_EQ(Right(kHebrew, 4), "עולם");
    EXPECT_EQ(Mid(kHebrew, 6), "עולם");
    // Positions count from 1, so this takes the second and third letters. A start past the end
    // gives an empty text, while a start of 0 is error 5.
    EXPECT_EQ(Mid(kHebrew, 2, 2), "לו");
    EXPECT_EQ(Mid(kHebrew, 20), "");
    EXPECT_EQ(Left(kHebrew, 100), kHebrew);
    EXPECT_EQ(InStr(kHebrew, "עולם"), 6);
    // The result counts from the beginning of the text, not from the start argument: 9, not 3.
    EXPECT_EQ(InStr(7, kHebrew, "ם"), 9);
    EXPECT_EQ(InStrRev(kHebrew, "ו"), 7);
    EXPECT_EQ(StrReverse("אבג"), "גבא");
    EXPECT_EQ(ErrorOf([] { Mid("abc", 0); }), 5);
    EXPECT_EQ(ErrorOf([] { Left("abc", -1); }), 5);
}

TEST(VbStrings, SearchAndReplaceRules) {
    EXPECT_EQ(InStr("abc", "d"), 0);
    // An empty search text is found right at the start position.
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    EXPECT_EQ(InStr(5, "abc", "a"), 0);
    EXPECT_EQ(InStr(1, "ABC", "b", vbTextCompare), 2);
    EXPECT_EQ(InStr(1, "ABC", "b", vbBinaryCompare), 0);
    EXPECT_EQ(Replace("a.b.c", ".", "::"), "a::b::c");
    // The last argument limits the number of replacements, so the second dot stays. The -1 used
    // below sets no limit.
    EXPECT_EQ(Replace("a.b.c", ".", "", 1, 1), "ab.c");
    EXPECT_EQ(Replace("a.b.c", ".", "-", 3), "b-c"); // the result starts at start, as VB's does
    EXPECT_EQ(Replace("Select SELECT", "select", "x", 1, -1, vbTextCompare), "x x");
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t"); // blanks only
    EXPECT_EQ(UCase("abc שלום"), "ABC שלום");
    // By character code "a" (97) comes after "B" (66). Ignoring case, it comes before.
    EXPECT_EQ(StrComp("a", "B"), 1);
    EXPECT_EQ(StrComp("a", "B", vbTextCompare), -1);
    EXPECT_EQ(StrComp("x", "x"), 0);
}

TEST(VbStrings, SplitAndJoin) {
    EXPECT_EQ(Split("a,b,,c", ","), (std::vector<std::string>{"a", "b", "", "c"}));
    // An empty text splits into no elements at all, not into one empty element.
    EXPECT_TRUE(Split("", ",").empty());
    // With a limit of 2 the last element keeps the rest of the text, delimiter included.
    EXPECT_EQ(Split("a b c", " ", 2), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(Split("abc", ""), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(Join({"a", "b"}, "|"), "a|b");
    EXPECT_EQ(Space(3), "   ");
    // Only the first character of the text is repeated.
    EXPECT_EQ(String(3, "אב"), "אאא");
}

TEST(VbStrings, CharacterCodes) {
    EXPECT_EQ(Chr(65), "A");
    EXPECT_EQ(Chr(0xE0), "א"); // windows-1255
    // Asc gives the code-page byte and AscW the Unicode value of the same letter.
    EXPECT_EQ(Asc("א"), 0xE0);
    EXPECT_EQ(AscW("א"), 0x05D0);
    EXPECT_EQ(ChrW(0x05D1), "ב");
    EXPECT_EQ(ErrorOf([] { Asc(""); }), 5);
    // 256 no longer fits the single byte that a character code takes here.
    EXPECT_EQ(ErrorOf([] { Chr(256); }), 5);
}
