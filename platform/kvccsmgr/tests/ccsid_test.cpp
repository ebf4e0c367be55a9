// Tests of CCSID translation: round trips through the EBCDIC and PC pages, bounds and failures.
#include "platform/kvccsmgr/ccsid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

struct RoundTrip {
    WORD ccsid;
    std::u16string text;
    Bytes bytes;  // from the code page's published table
};

// Each row goes UTF-16 -> CCSID -> UTF-16. The first two rows hold the characters where 37 and
// 500 differ; 273 moves the German letters onto those places; 1140 adds the euro to 37.
const RoundTrip kRoundTrips[] = {
    {37, u"![]^|\u00A2\u00AC", {0x5A, 0xBA, 0xBB, 0xB0, 0x4F, 0x4A, 0x5F}},
    {500, u"![]^|\u00A2\u00AC", {0x4F, 0x4A, 0x5A, 0x5F, 0xBB, 0xB0, 0xBA}},
    {37, u"Aa0 z", {0xC1, 0x81, 0xF0, 0x40, 0xA9}},
    {500, u"Aa0 z", {0xC1, 0x81, 0xF0, 0x40, 0xA9}},
    {273, u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00A7@", {0x4A, 0xE0, 0x5A, 0xC0, 0x6A, 0xD0, 0xA1, 0x7C, 0xB5}},
    {1140, u"\u20AC!A", {0x9F, 0x5A, 0xC1}},
    {1255, u"\u05D0\u05D1\u05EA\u20AA\u20AC A", {0xE0, 0xE1, 0xFA, 0xA4, 0x80, 0x20, 0x41}},
    {1208, u"\u05D0\u20AC", {0xD7, 0x90, 0xE2, 0x82, 0xAC}},
    {1252, u"\u00E9\u20AC", {0xE9, 0x80}},
    {850, u"\u00E9\u00C7", {0x82, 0x80}},
};

TEST(TranslateCCSID, RoundTripsThroughEachPage) {
    for (const auto& row : kRoundTrips) {
        SCOPED_TRACE(row.ccsid);
        EXPECT_EQ(vyk::ccsid::Encode(row.text, row.ccsid), row.bytes);
        EXPECT_EQ(vyk::ccsid::Decode(row.bytes.data(), row.bytes.size(), row.ccsid), row.text);
    }
}

TEST(TranslateCCSID, EbcdicToEbcdicMovesTheDifferingCharacters) {
    // "[x]!" written in 37 read as 500: the brackets and the exclamation mark change bytes.
    Bytes in37 = {0xBA, 0xA7, 0xBB, 0x5A};
    Bytes out(8, 0xEE);
    DWORD len = static_cast<DWORD>(out.size());
    ASSERT_TRUE(TranslateCCSID(in37.data(), static_cast<DWORD>(in37.size()), 37, out.data(), &len, 500));
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x4A, 0xA7, 0x5A, 0x4F}));
    EXPECT_EQ(out[4], 0xEE);  // nothing written past the result
}

TEST(TranslateCCSID, UntranslatableCharacterRaisesTheException) {
    // The euro sign is not in 37 and Hebrew is not in 500: no substitute character is written.
    struct Case { std::u16string text; WORD to; };
    const Case cases[] = {{u"A\u20AC", 37}, {u"\u05D0", 500}, {u"\u4E00", 1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        bool thrown = false;
        try {
            vyk::ccsid::Encode(c.text, c.to);
        } catch (CException* e) {
            thrown = true;
            ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CTranslationException)));
            auto* te = static_cast<CTranslationException*>(e);
            EXPECT_EQ(te->GetSourceCCSID(), GetNativeCCSID());
            EXPECT_EQ(te->GetTargetCCSID(), c.to);
            char msg[80];
            EXPECT_TRUE(e->GetErrorMessage(msg, sizeof msg));
            EXPECT_NE(std::strstr(msg, std::to_string(c.to).c_str()), nullptr);
            e->Delete();
        }
        EXPECT_TRUE(thrown);
        BYTE out[16];
        DWORD len = sizeof out;
        EXPECT_FALSE(TranslateCCSID(reinterpret_cast<const BYTE*>(c.text.data()), static_cast<DWORD>(c.text.size() * 2),
                                    0, out, &len, c.to));
    }
    // An invalid source sequence fails the same way.
    const BYTE badUtf8[] = {0x41, 0xC3, 0x28};
    BYTE out[16];
    DWORD len = sizeof out;
    EXPECT_FALSE(TranslateCCSID(badUtf8, 3, 1208, out, &len, 500));
}

TEST(TranslateCCSID, ThrowTranslationExceptionCarriesThePair) {
    try {
        ThrowTranslationException(500, 1200);
        FAIL() << "did not throw";
    } catch (CTranslationException* e) {
        EXPECT_EQ(e->GetSourceCCSID(), 500);
        EXPECT_EQ(e->GetTargetCCSID(), 1200);
        e->Delete();
    }
}

TEST(TranslateCCSID, BoundedTargetKeepsWholeCharactersAndReportsThem) {
    const std::u16string text = u"ABCDEF";
    const BYTE* src = reinterpret_cast<const BYTE*>(text.data());
    BYTE out[8];
    std::memset(out, 0xEE, sizeof out);
    DWORD len = 4;
    EXPECT_FALSE(TranslateCCSID(src, 12, 0, out, &len, 500));
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0xC1, 0xC2, 0xC3, 0xC4, 0xEE}));
    // Into UTF-16 with an odd room: only whole units.
    const BYTE ebcdic[] = {0xC1, 0xC2, 0xC3};
    len = 5;
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(TranslateCCSID(ebcdic, 3, 500, out, &len, 1200));
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(out[4], 0xEE);
    // Into UTF-8, a three-byte character that does not fit is left out whole.
    const std::u16string euro = u"A\u20AC";
    len = 3;
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(TranslateCCSID(reinterpret_cast<const BYTE*>(euro.data()), 4, 1200, out, &len, 1208));
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(out[0], 0x41);
}

TEST(TranslateCCSID, NullTargetMeasuresAndSixteenBitFormAgrees) {
    const BYTE ebcdic[] = {0xC1, 0x5A, 0x40};
    DWORD need = 0;
    ASSERT_TRUE(TranslateCCSID(ebcdic, static_cast<DWORD>(3), 37, nullptr, &need, 1208));
    EXPECT_EQ(need, 3u);
    WORD len16 = 16;
    BYTE out[16];
    ASSERT_TRUE(TranslateCCSID(ebcdic, static_cast<WORD>(3), 37, out, &len16, 1200));
    ASSERT_EQ(len16, 6);
    std::u16string text(reinterpret_cast<const char16_t*>(out), 3);
    EXPECT_EQ(text, u"A! ");
    // Same CCSID copies; CCSID 0 is the native one; an empty source gives an empty result.
    DWORD len = 16;
    ASSERT_TRUE(TranslateCCSID(ebcdic, static_cast<DWORD>(3), 500, out, &len, 500));
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(vyk::ccsid::Decode(reinterpret_cast<const BYTE*>(u"hi"), 4, 0), u"hi");
    len = 16;
    EXPECT_TRUE(TranslateCCSID(ebcdic, static_cast<DWORD>(0), 37, out, &len, 1200));
    EXPECT_EQ(len, 0u);
}

TEST(TranslateCCSID, UnsupportedCcsidFails) {
    EXPECT_FALSE(IsSupportedCCSID(930));
    EXPECT_TRUE(IsSupportedCCSID(0));
    for (WORD c : {37, 273, 277, 278, 280, 284, 285, 297, 500, 871, 1140, 1145, 1149, 850, 1252, 1255, 1208, 1200}) {
        EXPECT_TRUE(IsSupportedCCSID(c)) << c;
        // Every supported page can hold a blank and a Latin capital.
        EXPECT_EQ(vyk::ccsid::Decode(vyk::ccsid::Encode(u" Z", c).data(), vyk::ccsid::Encode(u" Z", c).size(), c), u" Z")
            << c;
    }
    const BYTE a = 0xC1;
    BYTE out[4];
    DWORD len = sizeof out;
    EXPECT_FALSE(TranslateCCSID(&a, static_cast<DWORD>(1), 930, out, &len, 1200));
    bool thrown = false;
    try {
        vyk::ccsid::Decode(&a, 1, 930);
    } catch (CTranslationException* e) {
        thrown = true;
        EXPECT_EQ(e->GetSourceCCSID(), 930);
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

} // namespace
