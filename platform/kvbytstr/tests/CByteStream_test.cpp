// Tests of CByteStream: big-endian access, growth, copies, hex, borrowed buffers and pages.
#include "platform/kvbytstr/CByteStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// Pins down how a byte stream behaves towards its callers. Values are read and written at absolute
// offsets, apart from a cursor that Skip moves, and writes may overwrite or extend the bytes but
// not leave a gap. The tests build small streams and compare exact bytes, then check that refused
// operations leave earlier contents as they were. Borrowed buffers, reserved storage, pages and
// character set translation are covered in the same way.
TEST(CByteStream, ValuesAreBigEndianAtAbsoluteOffsets) {
    CByteStream s;
    s.SetWord(0, 0x1041);
    s.SetDWord(2, 0x01020304);
    s.SetInt48(6, 0x0A0B0C0D0E0FULL);
    s.SetInt64(12, 0x1122334455667788ULL);
    s.SetByte(20, 0xFE);
    // The writes join without gaps: 2 + 4 + 6 + 8 + 1 = 21 bytes. A fatal assertion, because the
    // memcmp below would read past a shorter stream.
    ASSERT_EQ(s.GetLength(), 21u);
    const BYTE expected[] = {0x10, 0x41, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                             0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFE};
    ASSERT_EQ(0, std::memcmp(s.GetData(), expected, sizeof expected));
    EXPECT_EQ(s.GetWord(0), 0x1041);
    EXPECT_EQ(s.GetDWord(2), 0x01020304u);
    EXPECT_EQ(s.GetInt48(6), 0x0A0B0C0D0E0FULL);
    EXPECT_EQ(s.GetInt64(12), 0x1122334455667788ULL);
    EXPECT_EQ(s.GetByte(20), 0xFE);
    EXPECT_EQ(s.GetCurrentOffset(), 0u);
    // Overwriting inside keeps the length.
    s.SetWord(1, 0xFFFF);
    EXPECT_EQ(s.GetLength(), 21u);
    // Bytes 1 and 2 are now 0xFF between the old 0x10 and 0x02, which shows that a write may
    // straddle earlier values.
    EXPECT_EQ(s.GetDWord(0), 0x10FFFF02u);
}

TEST(CByteStream, AccessOutsideTheBytesThrows) {
    CByteStream s;
    s.SetWord(0, 0x1234);
    s.SetByte(2, 0x56);
    EXPECT_THROW(s.GetDWord(0), std::out_of_range);
    EXPECT_THROW(s.GetWord(2), std::out_of_range);
    EXPECT_THROW(s.GetByte(3), std::out_of_range);
    // An end computed in 32 bits would wrap, 0xFFFFFFFF + 2 giving 1, and wrongly look inside the
    // 3 bytes.
    EXPECT_THROW(s.GetWord(0xFFFFFFFFu), std::out_of_range);
    EXPECT_THROW(s.SetByte(4, 1), std::out_of_range);  // would leave a hole
    EXPECT_THROW(s.Skip(4), std::out_of_range);
    EXPECT_THROW(s.Skip(-1), std::out_of_range);
    // The cursor may stand at the end, offset 3, but not beyond it; going back 2 then leaves it at
    // 1.
    s.Skip(3);
    EXPECT_EQ(s.GetRemaining(), 0u);
    s.Skip(-2);
    EXPECT_EQ(s.GetCurrentOffset(), 1u);
    EXPECT_EQ(s.GetLength(), 3u);
}

TEST(CByteStream, CopiesBetweenStreamsAndBuffers) {
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6};
    CByteStream a;
    a.CopyFrom(0, bytes, 6);
    CByteStream b;
    b.SetByte(0, 0xAA);
    // Gives AA 3 4 5 6: the source is read from its offset 2 and written from offset 1.
    b.CopyFrom(1, a, 2);     // count 0: to the source's end
    b.CopyFrom(0, a, 5, 1);  // overwrite the first byte
    ASSERT_EQ(b.GetLength(), 5u);
    const BYTE expected[] = {6, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(b.GetData(), expected, 5));
    // Offset 4 plus 3 bytes ends at 7, past the 6 bytes of the source.
    EXPECT_THROW(b.CopyFrom(0, a, 4, 3), std::out_of_range);

    // Copying a stream's own bytes onto its end survives the storage moving.
    a.CopyFrom(a.GetLength(), a.GetData(), a.GetLength());
    ASSERT_EQ(a.GetLength(), 12u);
    EXPECT_EQ(a.GetByte(6), 1);
    EXPECT_EQ(a.GetByte(11), 6);

    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The stream now holds 1 to 6 twice, so offset 4 yields 5, 6, 1. An out size of 0 sets no
    // bound, and the fourth byte of out must stay 0xEE.
    EXPECT_EQ(a.CopyTo(4, out, 3, 0), 3u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0xEE);
    // The out size bounds the copy.
    BYTE slot[2] = {0, 0};
    EXPECT_EQ(a.CopyTo(0, slot, 5, 2), 2u);
    EXPECT_EQ(slot[1], 2);
}

TEST(CByteStream, CopyConstructionAssignmentAndEquality) {
    CByteStream a;
    a.CopyFromHex(0, std::string_view("00 11 22"));
    a.Skip(2);
    CByteStream b(a);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.GetCurrentOffset(), 2u);
    // Writing to the copy must not show in the original, so the two cannot share bytes.
    b.SetByte(0, 0x99);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.GetByte(0), 0x00);
    CByteStream c;
    c = a;
    EXPECT_TRUE(c == a);
    CByteStream moved(std::move(c));
    EXPECT_TRUE(moved == a);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(CByteStream, HexTextRoundTripsAndRejectsBadDigits) {
    CByteStream s;
    // Spaces, line ends and tabs between digits are skipped, and lower case is accepted; the text
    // written back is upper case without gaps.
    ASSERT_TRUE(s.CopyFromHex(0, std::string_view("D0 41\r\n00 01\tff")));
    std::string hex;
    s.CopyToHex(0, hex, 0);
    EXPECT_EQ(hex, "D0410001FF");
    std::u16string wide;
    s.CopyToHex(1, wide, 2);
    // Two bytes from offset 1, so the count is in bytes and not in digits.
    EXPECT_EQ(wide, u"4100");
    EXPECT_FALSE(s.CopyFromHex(0, std::string_view("12 3")));   // odd count
    EXPECT_FALSE(s.CopyFromHex(0, std::u16string_view(u"1G")));  // not a digit
    s.CopyToHex(0, hex, 0);
    EXPECT_EQ(hex, "D0410001FF");  // unchanged by the failures
    // Writing at the current length appends, so the new byte lands at offset 5.
    EXPECT_TRUE(s.CopyFromHex(s.GetLength(), std::u16string_view(u"ab")));
    EXPECT_EQ(s.GetByte(5), 0xAB);
}

TEST(CByteStream, ReadOnlyBufferIsReadInPlaceAndCopiedOnWrite) {
    BYTE caller[] = {0x00, 0x08, 0xD0, 0x01};
    CByteStream s;
    s.SetByte(0, 7);
    s.SetReadOnlyBuffer(caller, sizeof caller);
    EXPECT_TRUE(s.IsReadOnly());
    // The same address proves that the bytes are borrowed, not copied; the caller's array must
    // therefore outlive this use.
    EXPECT_EQ(s.GetData(), caller);
    EXPECT_EQ(s.GetWord(0), 0x0008);
    EXPECT_EQ(s.GetCurrentOffset(), 0u);
    // The first write moves the stream to its own copy, with the other bytes and the length kept.
    s.SetByte(3, 0x02);
    EXPECT_FALSE(s.IsReadOnly());
    EXPECT_EQ(caller[3], 0x01);  // the caller's bytes are never written
    EXPECT_EQ(s.GetByte(3), 0x02);
    EXPECT_EQ(s.GetLength(), 4u);

    s.SetReadOnlyBuffer(caller, sizeof caller);
    // Going back to internal storage drops the borrowed contents instead of copying them.
    s.SetInternalBuffer();
    EXPECT_FALSE(s.IsReadOnly());
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CByteStream, GetBufferReleaseBufferSetsTheLength) {
    CByteStream s;
    s.SetByte(0, 1);
    BYTE* p = s.GetBuffer(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.GetLength(), 1u);  // reserving does not lengthen
    p[1] = 2;
    p[2] = 3;
    // Sets the length to the bytes filled in through the pointer. Anything up to the 10 reserved
    // would do, while 11 is refused below.
    s.ReleaseBuffer(3);
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.GetByte(2), 3);
    EXPECT_THROW(s.ReleaseBuffer(11), std::out_of_range);
    BYTE* q = s.GetBufferSetLength(5);
    EXPECT_EQ(s.GetLength(), 5u);
    // Bytes added by lengthening read as zero.
    EXPECT_EQ(q[4], 0);
    s.GetBufferSetLength(2);
    EXPECT_EQ(s.GetLength(), 2u);
    EXPECT_EQ(static_cast<const BYTE*>(s)[1], 2);
}

TEST(CByteStream, FirstPageIsAtMostOnePage) {
    CByteStream s;
    // Starts at a value other than 0 to show that the call sets the count even when there is no
    // page.
    DWORD n = 99;
    EXPECT_EQ(s.GetFirstPage(n), nullptr);
    EXPECT_EQ(n, 0u);
    s.GetBufferSetLength(CBytePage::m_dwPageSize + 10);
    EXPECT_FALSE(s.IsSinglePage());
    EXPECT_EQ(s.GetFirstPage(n), s.GetData());
    EXPECT_EQ(n, CBytePage::m_dwPageSize);
    s.GetBufferSetLength(10);
    s.GetFirstPage(n);
    EXPECT_EQ(n, 10u);
    EXPECT_TRUE(s.IsSinglePage());
}

TEST(CByteStream, EmptyResetsLengthAndCursor) {
    CByteStream s;
    s.CopyFromHex(0, std::string_view("010203"));
    s.Skip(2);
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetCurrentOffset(), 0u);
    s.SetByte(0, 9);
    EXPECT_EQ(s.GetLength(), 1u);
}

TEST(CByteStream, TranslatesItsContentsBetweenCCSIDs) {
    CByteStream s;
    s.CopyFromHex(0, std::string_view("C1C2C340F1"));  // "ABC 1" in CCSID 500
    std::u16string text = u"unchanged";
    ASSERT_TRUE(s.TranslateCCSID(500, text));
    EXPECT_EQ(text, u"ABC 1");
    // This form translates the stream's own bytes in place; 1208 is UTF-8, so the result is plain
    // ASCII here.
    ASSERT_TRUE(s.TranslateCCSID(500, 1208));
    std::string hex;
    s.CopyToHex(0, hex, 0);
    EXPECT_EQ(hex, "4142432031");

    CByteStream bad;
    bad.CopyFromHex(0, std::string_view("FF"));  // not UTF-8
    EXPECT_FALSE(bad.TranslateCCSID(1208, text));
    // Still the text from the earlier success: a failed translation leaves the output string
    // alone, and the stream's bytes too, as checked below.
    EXPECT_EQ(text, u"ABC 1");
    EXPECT_FALSE(bad.TranslateCCSID(1208, 500));
    bad.CopyToHex(0, hex, 0);
    EXPECT_EQ(hex, "FF");
}

} // namespace
