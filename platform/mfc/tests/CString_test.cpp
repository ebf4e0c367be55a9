// Tests of CStringA / CStringW: pieces, searching, changes in place, buffers and formatting.
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

namespace {

// Checks the string types from outside, through the text, length, count or comparison each call
// yields; every test builds its own strings, so none leans on another.
TEST(CString, PiecesAreClippedToTheText) {
    CStringW s(u"abcdef");
    EXPECT_EQ(s.Mid(2, 3).str(), u"cde");
    EXPECT_EQ(s.Mid(4, 100).str(), u"ef");
    // A negative start is moved to 0 and the count stays whole: this gives "ab", not an empty
    // piece.
    EXPECT_EQ(s.Mid(-3, 2).str(), u"ab");
    EXPECT_EQ(s.Mid(10).str(), u"");
    EXPECT_EQ(s.Left(2).str(), u"ab");
    EXPECT_EQ(s.Right(2).str(), u"ef");
    EXPECT_EQ(s.Right(99).str(), u"abcdef");
    EXPECT_EQ(s.Find(u'c'), 2);
    EXPECT_EQ(s.Find(u"de", 1), 3);
    EXPECT_EQ(s.Find(u'z'), -1);
    EXPECT_EQ(CStringA("a/b/c").ReverseFind('/'), 3);
}

TEST(CString, ChangesInPlace) {
    CStringA s("  Mixed Case\t\r\n");
    s.Trim();
    EXPECT_EQ(s, "Mixed Case");
    s.MakeUpper();
    EXPECT_EQ(s, "MIXED CASE");
    // Matching heeds case, and inserted text is not searched again, or "ee" would keep growing.
    EXPECT_EQ(s.Replace("E", "ee"), 2);
    EXPECT_EQ(s, "MIXeeD CASee");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(CStringA("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CStringA("abc").Compare("abd"), 0);
    CStringA joined = CStringA("a") + "b" + 'c';
    EXPECT_EQ(joined, "abc");
    EXPECT_TRUE(CStringA(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CString, BufferAccessAndRelease) {
    CStringA s("xy");
    char* p = s.GetBuffer(10);
    // GetBuffer(10) leaves room for ten characters and the terminator, hence 11.
    std::snprintf(p, 11, "%s", "hello");
    // Without a length, release measures up to the terminator: "hello" gives 5.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s, "hello");
    p = s.GetBufferSetLength(3);
    p[0] = 'H';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, "Hel");
}

TEST(CString, FormatInBothWidths) {
    CStringW w;
    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2.
    w.Format(u"%-5s|%5.1f|%04X|%ld|%hs", u"\u05D0b", 2.25, 0xBEEFu, -7L, "n");
    EXPECT_EQ(w.str(), u"\u05D0b   |  2.2|BEEF|-7|n");
    w.AppendFormat(u"+%c%%", u'\u05D1');
    EXPECT_EQ(w.Right(3).str(), u"+\u05D1%");
    CStringA a;
    a.Format("%s %.2s %5d %-3c|", static_cast<const char*>(nullptr), "abc", 42, 'z');
    EXPECT_EQ(a, "(null) ab    42 z  |");
    a.Format("%lu %u", 4294967295u, 1u);  // "l" is the 32-bit Windows long
    EXPECT_EQ(a, "4294967295 1");
    a.Format("100%");  // a cut-off conversion is kept
    EXPECT_EQ(a, "100%");
}

} // namespace
