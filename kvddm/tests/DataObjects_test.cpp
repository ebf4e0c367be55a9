// Tests of SQLDTA, SQLDTARD and EXTDTA: members, large bodies, indicators and traces.
#include "kvddm/DataObjects.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

using namespace ddmtest;

namespace {

CByteStream Pattern(DWORD n, BYTE seed) {
    CByteStream s;
    BYTE* p = s.GetBufferSetLength(n);
    // 13 is odd, so each full run of 256 bytes holds every byte value once, and i / 256 shifts
    // each run by one: with seed 2, p[0] is 2 and p[256] is 3. A body with a misplaced 256-byte
    // piece therefore compares unequal.
    for (DWORD i = 0; i < n; ++i) p[i] = static_cast<BYTE>(seed + i * 13 + i / 256);
    return s;
}

TEST(CSQLDTA, LargeBodiesRoundTripForBothFamilies) {
    // 32763 bytes plus the 4-byte header make 32767, the largest length that leaves the top bit
    // clear; 32764 needs the extended form. The enclosing SQLDTA passes that limit in each case,
    // as its 44-byte FDODSC is added.
    for (DWORD n : {32763u, 32764u, 100000u}) {
        SCOPED_TRACE(n);
        const CByteStream descriptor = Pattern(40, 1), data = Pattern(n, 2);
        CSQLDTA dta;
        dta.SetFDODSC(descriptor);
        dta.SetFDODTA(data);
        CByteStream wire;
        dta.Emit(wire, 500);
        auto parsed = CreateFrom(wire);
        auto* back = dynamic_cast<CSQLDTA*>(parsed.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(wire.GetRemaining(), 0u);
        ASSERT_NE(back->GetFDODTA(), nullptr);
        EXPECT_TRUE(*back->GetFDODTA() == data);
        EXPECT_TRUE(*back->GetFDODSC() == descriptor);

        CSQLDTARD row;
        row.SetFDODSC(descriptor);
        row.SetFDODTA(data);
        CByteStream rowWire;
        row.Emit(rowWire, 500);
        auto rowParsed = CreateFrom(rowWire);
        auto* rowBack = dynamic_cast<CSQLDTARD*>(rowParsed.get());
        ASSERT_NE(rowBack, nullptr);
        CByteStream out;
        rowBack->GetFDODTA(&out);
        EXPECT_TRUE(out == data);
        EXPECT_EQ(Emitted(*rowBack), ToHex(rowWire));

        CEXTDTA lob;
        lob.SetData(data.GetData(), n);
        CByteStream lobWire;
        lob.Emit(lobWire, 0);
        auto lobParsed = CreateFrom(lobWire);
        auto* lobBack = dynamic_cast<CEXTDTA*>(lobParsed.get());
        ASSERT_NE(lobBack, nullptr);
        EXPECT_EQ(lobBack->GetLength(), n);
        EXPECT_TRUE(*lobBack->GetData() == data);
    }
}

TEST(CSQLDTA, MemberRulesAreEnforced) {
    struct Case {
        const char* wire;
        WORD code;
        // -1 marks a case that is not reported as a syntax error; its code point is then expected
        // in the exception's subcode.
        int synerrcd;
        WORD codpnt;
    } cases[] = {
        {"00092412 0005147A01", 0x124C, 0x0E, 0x0010},                    // FDODTA alone
        {"000E2413 00050010AA 00050010BB", 0x124C, 0x12, 0x0010},        // FDODSC twice
        {"000E2412 00050010AA 0005211501", 0x1251, -1, 0x2115},          // a stranger
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        CByteStream s = Hex(c.wire);
        auto e = CatchDDM([&] { CreateFrom(s); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetCode(), c.code);
        if (c.synerrcd >= 0) {
            EXPECT_EQ(SynErrCd(e), c.synerrcd);
            EXPECT_EQ(SyntaxCodePoint(e), c.codpnt);
        } else {
            EXPECT_EQ(e->GetSubcode(), c.codpnt);
        }
    }
}

TEST(CSQLDTA, TakeHandsTheBytesOver) {
    CSQLDTA dta;
    EXPECT_EQ(dta.TakeFDODTA(), nullptr);
    // Starts with a byte in it, so the emptiness check proves that GetFDODSC clears the target
    // when the member is missing.
    CByteStream out = Hex("01");
    dta.GetFDODSC(&out);
    EXPECT_TRUE(out.IsEmpty());
    dta.SetFDODTA(Hex("0102"));
    // TakeFDODTA gives up ownership, so the caller must delete the result; the object's own
    // pointer is null afterwards.
    std::unique_ptr<CByteStream> taken(dta.TakeFDODTA());
    ASSERT_TRUE(taken);
    EXPECT_EQ(ToHex(*taken), "0102");
    EXPECT_EQ(dta.GetFDODTA(), nullptr);
    EXPECT_EQ(Emitted(dta), "00082412" "0004147A");  // the member stays, without data
}

TEST(CEXTDTA, ExtendedLengthFieldSizes) {
    // In 800A the top bit marks the extended form, and 0x0A = 10 is the 4-byte header plus a
    // 6-byte length field, whose value 3 counts only the data.
    CByteStream six = Hex("800A146C000000000003AABBCC");
    auto object = CreateFrom(six);
    EXPECT_EQ(static_cast<CEXTDTA*>(object.get())->GetLength(), 3u);
    EXPECT_EQ(six.GetRemaining(), 0u);

    CByteStream bad = Hex("8005146C01AABBCC");
    auto e = CatchDDM([&] { CreateFrom(bad); });
    ASSERT_TRUE(e);
    EXPECT_EQ(SynErrCd(e), 0x0B);

    // The 8-byte field announces 0xFFFFFFFF bytes where two follow. Adding a header size to that
    // value in 32 bits would wrap to a small number, so this also catches a length check that
    // overflows.
    CByteStream overlong = Hex("800C146C00000000FFFFFFFFAABB");
    auto over = CatchDDM([&] { CreateFrom(overlong); });
    ASSERT_TRUE(over);
    EXPECT_EQ(SynErrCd(over), 0x08);
}

TEST(CEXTDTA, SendIndicatorEmitsANullByteFirst) {
    CEXTDTA lob;
    const BYTE three[] = {0xAA, 0xBB, 0xCC};
    lob.SetData(three, 3);
    lob.SetSendIndicator(TRUE);
    // 8 is the 4-byte header, the indicator 00 for a value that is present, and three data bytes.
    EXPECT_EQ(Emitted(lob), "0008146C00AABBCC");
    CEXTDTA none;
    EXPECT_EQ(Emitted(none), "0004146C");
    none.SetData(u"A");
    EXPECT_EQ(Emitted(none), "0006146C4100");
}

TEST(CEXTDTA, NullValueTraces) {
    CEXTDTA lob;
    lob.SetData(nullptr, 0);
    lob.SetSendIndicator(TRUE);
    CTraceDDM level1;
    level1.SetTraceLevel(1);
    lob.Trace(&level1);
    EXPECT_EQ(level1.GetString().str(), u"EXTDTA(NULL)");

    CTraceDDM level2;
    level2.SetTraceLevel(2);
    lob.Trace(&level2);
    const std::u16string text = level2.GetString().str();
    EXPECT_EQ(text.rfind(u"EXTDTA(Data at x'", 0), 0u);
    EXPECT_NE(text.find(u"', NULL)"), std::u16string::npos);
    DWORD length = 0;
    const auto* block = static_cast<const BYTE*>(level2.GetFirstData(length));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 1u);
    // 0xFF is the indicator of a null value; it is the only block, since there are no data bytes
    // to dump.
    EXPECT_EQ(*block, 0xFF);
    EXPECT_EQ(level2.GetNextData(length), nullptr);
    EXPECT_EQ(length, 0u);
}

} // namespace
