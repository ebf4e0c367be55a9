// Tests of the scalar DDM values: wire forms, size checks, byte strings and CCSID conversion.
#include "kvddm/ScalarDDM.h"

#include "kvddm/CTraceDDM.h"
#include "kvddm/tests/ddm_test_util.h"
#include "platform/kvccsmgr/ccsid.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ddmtest;

namespace {

// Drives the scalar DDM values through their wire form in both directions, then through refusals,
// CCSID conversion and trace text. Hex builds a stream from text, CreateFrom takes one object off
// its front and moves the read offset, and Emitted turns an object back into hex for comparison.
// Bad input surfaces as a CDDMException thrown by pointer, which CatchDDM catches and owns. The
// tests share no objects, but the steps inside a test often build on the value left by the step
// before.
TEST(ScalarDDM, FixedSizeValuesEmitAndParseBigEndian) {
    CByteDDM b(0x1902);
    b.SetValue(0x7F);
    CWordDDM w(0x2132);
    w.SetValue(0x2418);
    CDWordDDM d(0x2114);
    d.SetValue(0x00007FFF);
    CQWordDDM q(0x215B);
    q.SetValue(0x0102030405060708ULL);
    CBooleanDDM t(0x2105);
    // Seven must come out as F1 below, not 07: a nonzero value is reduced to true before it
    // reaches the wire.
    t.SetValue(7);
    const struct {
        const CDDM* object;
        const char* wire;
    } cases[] = {
        {&b, "000519027F"},
        {&w, "000621322418"},
        {&d, "0008211400007FFF"},
        {&q, "000C215B0102030405060708"},
        {&t, "00052105F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(Emitted(*c.object), c.wire);
        CByteStream s = Hex(c.wire);
        // No type is passed in, so the class of the new object can only come from the code point
        // in bytes 2 and 3.
        auto parsed = CreateFrom(s);
        EXPECT_EQ(Emitted(*parsed), c.wire);
        EXPECT_EQ(s.GetRemaining(), 0u);
    }
    CByteStream s = Hex("000C215B0102030405060708");
    auto parsed = CreateFrom(s);
    ASSERT_NE(dynamic_cast<CQWordDDM*>(parsed.get()), nullptr);
    EXPECT_EQ(static_cast<CQWordDDM*>(parsed.get())->GetValue(), 0x0102030405060708ULL);
    t.SetValue(FALSE);
    EXPECT_EQ(Emitted(t), "00052105F0");
    EXPECT_FALSE(t.GetValue());
}

// A value longer than its type gives 0x09, a shorter one 0x0A, and a boolean byte other than F0 or
// F1 gives 0x14. An LL that promises more than the stream holds gives 0x08: 0006 2132 00 claims
// six bytes and has five. The last case carries two data bytes, the right number for a word, but
// in the extended length form, and is still refused.
TEST(ScalarDDM, WrongSizesAndBadBooleansAreSyntaxErrors) {
    struct Case {
        CDDM* object;
        const char* wire;
        int synerrcd;
    };
    CWordDDM w(0x2132);
    CByteDDM b(0x1902);
    CDWordDDM d(0x2114);
    CQWordDDM q(0x215B);
    CBooleanDDM t(0x2105);
    const Case cases[] = {
        {&w, "00072132000000", 0x09}, {&w, "0005213200", 0x0A},     {&b, "0004 1902", 0x0A},
        {&b, "0006190201 02", 0x09},  {&d, "000721140000 00", 0x0A}, {&q, "000D215B0102030405060708 09", 0x09},
        {&t, "00052105F2", 0x14},     {&t, "0005210500", 0x14},     {&w, "0006 2132 00", 0x08},
        {&w, "8006213200020000", 0x09},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        CByteStream s = Hex(c.wire);
        // The same few objects are parsed into again and again, so a refused parse must leave its
        // object fit for the next case.
        auto e = CatchDDM([&] { c.object->Parse(s, 500); });
        ASSERT_TRUE(e);
        EXPECT_EQ(SynErrCd(e), c.synerrcd);
    }
}

TEST(CBytesDDM, ExtendedLengthsAndEmptyData) {
    // LL 0x8008 has the high bit set, so its low part, 8, is the size of the header: four bytes of
    // LL and code point plus a four-byte length. That length, 3, counts the data alone, so the
    // object ends at offset 8 + 3 = 11 and the next one starts there.
    CByteStream ext = Hex("8008C00100000003AABBCC 00051902 01");
    auto object = CreateFrom(ext);
    auto* bytes = dynamic_cast<CBytesDDM*>(object.get());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(ToHex(*bytes->GetData()), "AABBCC");
    EXPECT_EQ(ext.GetCurrentOffset(), 11u);

    // 0x800C means a header of 12 bytes, which leaves eight for the length.
    CByteStream eight = Hex("800CC0010000000000000002ABCD");
    auto e8 = CreateFrom(eight);
    EXPECT_EQ(ToHex(*static_cast<CBytesDDM*>(e8.get())->GetData()), "ABCD");

    CByteStream empty = Hex("0004C001");
    auto e = CreateFrom(empty);
    auto* none = static_cast<CBytesDDM*>(e.get());
    ASSERT_NE(none->GetData(), nullptr);  // empty, not missing
    EXPECT_EQ(none->GetLength(), 0u);
    EXPECT_EQ(Emitted(*none), "0004C001");

    // 0x800A would mean a six-byte length. The length value and the data agree, so it is the width
    // that gets refused.
    CByteStream bad = Hex("800AC001000000000003AABBCC");
    auto refused = CatchDDM([&] { CreateFrom(bad); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(SynErrCd(refused), 0x08);
}

TEST(CBytesDDM, DataPastSixtyFourKilobytesKeepsTheStreamAligned) {
    CByteStream big;
    BYTE* p = big.GetBufferSetLength(100000);
    // 253 does not divide 65536, so data cut or shifted by 64 KB cannot match by chance: byte
    // 65536 holds 9, not 0.
    for (DWORD i = 0; i < 100000; ++i) p[i] = static_cast<BYTE>(i % 253);
    CBytesDDM object(0x241B);
    object.SetData(big);
    EXPECT_EQ(object.GetLength(), 100000u);
    CByteStream wire;
    object.Emit(wire, 0);
    CWordDDM after(0x2132);
    // A second object behind the large one exposes a length cut to 16 bits. Parsing would then
    // resume after 100000 - 65536 = 34464 data bytes, in the middle of the data, and would not
    // find this word.
    after.SetValue(0x1234);
    CByteStream tail;
    after.Emit(tail, 0);
    wire.Append(tail);
    auto first = CreateFrom(wire);
    EXPECT_TRUE(*static_cast<CBytesDDM*>(first.get())->GetData() == big);
    auto second = CreateFrom(wire);
    ASSERT_NE(dynamic_cast<CWordDDM*>(second.get()), nullptr);
    EXPECT_EQ(static_cast<CWordDDM*>(second.get())->GetValue(), 0x1234);
}

TEST(CBytesDDM, AccessorsHandOverAndCopy) {
    CBytesDDM object(0xC001);
    BYTE out[4] = {9, 9, 9, 9};
    EXPECT_EQ(object.GetData(out, 4), 0u);
    // Filled beforehand, so the check shows that GetData empties the target when the object has no
    // data.
    CByteStream copy = Hex("01");
    object.GetData(&copy);
    EXPECT_TRUE(copy.IsEmpty());
    ASSERT_TRUE(object.SetData(u"0A 0B 0C"));
    // Text that is not hex is refused and the earlier data stay, as the next read of 0A 0B shows.
    EXPECT_FALSE(object.SetData(u"0G"));
    // The size argument caps the copy: two of three bytes are written and out[2] keeps its initial
    // 9.
    EXPECT_EQ(object.GetData(out, 2), 2u);
    EXPECT_EQ(out[1], 0x0B);
    EXPECT_EQ(out[2], 9);
    // TakeData passes ownership to the caller and leaves the object without data. GiveData takes
    // the same pointer back without copying, so the caller must not delete it afterwards.
    CByteStream* taken = object.TakeData();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(object.GetData(), nullptr);
    EXPECT_EQ(ToHex(*taken), "0A0B0C");
    object.GiveData(taken);
    EXPECT_EQ(object.GetData(), taken);
    EXPECT_EQ(Emitted(object), "0007C0010A0B0C");
}

// The scan steps from object to object by LL until it meets code point 0x1149. In the second case
// it skips five bytes, finds 0x1149 and reads 0x0010, which is SEVERE. An LL too small to cover
// its own four-byte header stops the scan with INFO, so malformed data cannot make it loop.
TEST(CBytesDDM, SeverityScanOfARawReply) {
    struct Case {
        const char* data;
        CDDM::ESVRCOD expected;
    } cases[] = {
        {"0006114900080008211000", CDDM::SVRCOD_ERROR},    // SVRCOD first
        {"000521050F0006114900100000", CDDM::SVRCOD_SEVERE}, // behind another object
        {"0005210501", CDDM::SVRCOD_INFO},                 // no SVRCOD
        {"000011490008", CDDM::SVRCOD_INFO},               // a zero LL ends the scan
        {"8000210500080000", CDDM::SVRCOD_INFO},           // so does LL 0x8000, which would not move
        {"8002210500080000", CDDM::SVRCOD_INFO},
        {"", CDDM::SVRCOD_INFO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        CBytesDDM rm(0x2213);
        rm.SetData(Hex(c.data));
        EXPECT_EQ(rm.GetSVRCOD(), c.expected);
    }
    CBytesDDM none(0x2213);
    EXPECT_EQ(none.GetSVRCOD(), CDDM::SVRCOD_INFO);
}

TEST(CCharsDDM, ConvertsBetweenCCSIDsOnDemand) {
    CCharsDDM name(0x115E);
    EXPECT_EQ(name.GetCCSID(), GetNativeCCSID());
    name.SetData(u"ABC 12", 0);
    // Emit converts on the way out and leaves the stored text alone, so the same object can be
    // emitted in 500 and then in 1208.
    EXPECT_EQ(Emitted(name, 500), "000A115EC1C2C340F1F2");
    EXPECT_EQ(Emitted(name, 1208), "000A115E414243203132");

    CByteStream wire = Hex("000A115EC1C2C340F1F2");
    auto parsed = CreateFrom(wire, 500);
    auto* chars = dynamic_cast<CCharsDDM*>(parsed.get());
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars->GetCCSID(), 500);
    CStringW text;
    chars->GetData(text);
    EXPECT_EQ(text.str(), u"ABC 12");
    EXPECT_EQ(Emitted(*chars, 500), "000A115EC1C2C340F1F2");  // same CCSID: unchanged bytes

    // Data labelled 0 are read as 500.
    CByteStream unlabelled = Hex("0006115EC1C2");
    auto zero = CreateFrom(unlabelled, 0);
    static_cast<CCharsDDM*>(zero.get())->GetData(text);
    EXPECT_EQ(text.str(), u"AB");
    EXPECT_EQ(static_cast<CCharsDDM*>(zero.get())->GetCCSID(), 0);

    CByteStream converted;
    chars->GetData(&converted, 1208);
    EXPECT_EQ(ToHex(converted), "414243203132");
    // SetCCSID turns 0 into the native CCSID, whereas an object parsed with 0 keeps 0, as checked
    // above.
    chars->SetCCSID(0);
    EXPECT_EQ(chars->GetCCSID(), GetNativeCCSID());

    // Storing in a CCSID other than native stores the bytes of that CCSID.
    CCharsDDM ebcdic(0x116D);
    ebcdic.SetData(u"AB", 37);
    EXPECT_EQ(ebcdic.GetCCSID(), 37);
    EXPECT_EQ(ToHex(*ebcdic.GetData()), "C1C2");

    // Character data that were never set emit nothing, not even the four-byte header. That differs
    // from a CBytesDDM parsed with empty data, which emits 0004C001.
    CCharsDDM empty(0x116D);
    CByteStream out;
    empty.Emit(out, 500);
    EXPECT_TRUE(out.IsEmpty());
}

// A failed conversion must not touch the object, so its bytes and CCSID are compared with their
// state before the Emit.
TEST(CCharsDDM, UntranslatableTextThrowsAndKeepsTheBytes) {
    CCharsDDM name(0x115E);
    name.SetData(u"\u20AC", 0);  // the euro sign has no place in CCSID 37
    const CByteStream before = *name.GetData();
    CTranslationException* caught = nullptr;
    try {
        CByteStream out;
        name.Emit(out, 37);
    } catch (CTranslationException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(caught->GetSourceCCSID(), GetNativeCCSID());
    EXPECT_EQ(caught->GetTargetCCSID(), 37);
    // The exception was thrown by pointer, so it is released here, after its CCSIDs have been
    // read.
    caught->Delete();
    EXPECT_TRUE(*name.GetData() == before);
    EXPECT_EQ(name.GetCCSID(), GetNativeCCSID());
}

std::u16string TraceOf(const CDDM& object, WORD level) {
    CTraceDDM trace;
    trace.SetTraceLevel(level);
    object.Trace(&trace);
    return trace.GetString().str();
}

TEST(ScalarDDM, TraceTexts) {
    CWordDDM w(0x2132);
    // The value is itself a known code point, so the trace adds its name; 0x0007 below has none
    // and appears as hex alone.
    w.SetValue(0x2110);
    EXPECT_EQ(TraceOf(w, 1), u"QRYBLKCTL(x'2110'/RDBNAM)");
    w.SetValue(0x0007);
    EXPECT_EQ(TraceOf(w, 1), u"QRYBLKCTL(x'0007')");
    CByteDDM b(0x1902);
    b.SetValue(0x0A);
    EXPECT_EQ(TraceOf(b, 1), u"ENDCHNTYP(x'0A')");
    CDWordDDM d(0x2114);
    d.SetValue(0x7FFF);
    EXPECT_EQ(TraceOf(d, 1), u"QRYBLKSZ(x'00007FFF')");
    CQWordDDM q(0x1901);
    q.SetValue(0xABCULL);
    EXPECT_EQ(TraceOf(q, 1), u"ETIME(x'0000000000000ABC')");
    CBooleanDDM t(0x2105);
    t.SetValue(TRUE);
    EXPECT_EQ(TraceOf(t, 1), u"RDBCMTOK(True)");
    EXPECT_EQ(TraceOf(t, 0), u"");

    // The text of both password objects stays out of the trace even at level 2, the level at which
    // byte data are shown.
    CCharsDDM password(0x11A1);
    password.SetData(u"secret", 0);
    EXPECT_EQ(TraceOf(password, 2), u"PASSWORD()");
    CCharsDDM newPassword(0x11DE);
    newPassword.SetData(u"secret2", 0);
    EXPECT_EQ(TraceOf(newPassword, 2), u"NEWPASSWORD()");
    CCharsDDM name(0x116D);
    name.SetData(u"SRV", 0);
    EXPECT_EQ(TraceOf(name, 1), u"SRVNAM(\"SRV\")");

    CBytesDDM bytes(0x1153);
    bytes.SetData(Hex("0102"));
    EXPECT_EQ(TraceOf(bytes, 1), u"SRVDGN()");
    const std::u16string level2 = TraceOf(bytes, 2);
    // The text after this prefix is an address that changes between runs, so only the start and
    // the closing parenthesis are compared.
    EXPECT_EQ(level2.rfind(u"SRVDGN(Data at x'", 0), 0u) << std::string(level2.begin(), level2.end());
    EXPECT_EQ(level2.back(), u')');
}

} // namespace
