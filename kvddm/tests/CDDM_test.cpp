// Tests of CDDM: the LL/CP header forms, the factory, the conditions and the code-point names.
#include "kvddm/CDDM.h"

#include "kvddm/CDDMException.h"
#include "kvddm/CTraceDDM.h"
#include "kvddm/ProtocolReplies.h"
#include "kvddm/ScalarDDM.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ddmtest;

namespace {

// The term i * 7 alone repeats after 256 bytes. Adding i / 251 breaks that: byte 0 is 0 and byte
// 256 is 1, so data shifted by 256 bytes does not compare equal.
CByteStream Pattern(DWORD n) {
    CByteStream s;
    BYTE* p = s.GetBufferSetLength(n);
    for (DWORD i = 0; i < n; ++i) p[i] = static_cast<BYTE>(i * 7 + i / 251);
    return s;
}

struct HeaderCase {
    DWORD length;
    const char* header;  // LL, CP and the extended length field, in hex
};

TEST(CDDMHeader, LengthFormsRoundTripThroughCreate) {
    // LL counts its own 4-byte header, so 32763 data bytes give 32767 (7FFF), the largest value
    // with the top bit clear. From 32764 on the top bit is set, the low bits hold the header size
    // (6 or 8) and the extended field counts the data alone: 32764 is 7FFC. Data of 32768 bytes no
    // longer fits the 2-byte form and takes a 4-byte field.
    const HeaderCase cases[] = {
        {0, "0004C001"},
        {1, "0005C001"},
        {32763, "7FFFC001"},
        {32764, "8006C0017FFC"},
        {32767, "8006C0017FFF"},
        {32768, "8008C00100008000"},
        {100000, "8008C001000186A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CBytesDDM object(0xC001);
        object.SetData(Pattern(c.length));
        CByteStream wire;
        object.Emit(wire, 0);
        const std::string header(c.header);
        // The wire length is checked before the header text, so a wrong choice between the 4, 6
        // and 8 byte headers shows up as a length that is off by the difference.
        ASSERT_EQ(wire.GetLength(), header.size() / 2 + c.length);
        std::string got;
        wire.CopyToHex(0, got, static_cast<DWORD>(header.size() / 2));
        EXPECT_EQ(got, header);

        // A second object behind the first must be found at its own header.
        CBooleanDDM next(0x2105);
        next.SetValue(TRUE);
        CByteStream tail;
        next.Emit(tail, 0);
        wire.Append(tail);

        auto parsed = CreateFrom(wire);
        auto* bytes = dynamic_cast<CBytesDDM*>(parsed.get());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->GetCodePoint(), 0xC001);
        ASSERT_NE(bytes->GetData(), nullptr);
        EXPECT_TRUE(*bytes->GetData() == Pattern(c.length));
        // This call continues where the first one left the cursor. It finds the boolean object
        // just when the first parse consumed exactly its header and data, whichever length form
        // was used.
        auto second = CreateFrom(wire);
        auto* flag = dynamic_cast<CBooleanDDM*>(second.get());
        ASSERT_NE(flag, nullptr);
        EXPECT_TRUE(flag->GetValue());
        EXPECT_EQ(wire.GetRemaining(), 0u);
    }
}

TEST(CDDMCreate, ShortOrInconsistentDataIsASyntaxError) {
    struct Case {
        const char* bytes;
        int synerrcd;
    } cases[] = {
        {"001011", 0x07},                    // fewer than 4 bytes
        {"0010C00101020304", 0x08},          // LL beyond the bytes present
        {"8008C0017FFFFFFF0102", 0x08},      // extended length beyond the bytes present
        {"8008C001", 0x08},                  // extended length field missing
        {"800AC00100000000000101", 0x08},    // a 6-byte length field is not a byte string's
        {"0003C00101", 0x08},                // LL below the header
    };
    // In the second case LL says 16 but 8 bytes are present. In the third the extended field asks
    // for 0x7FFFFFFF bytes and two follow, so the length must be checked against the stream before
    // it is used to copy or allocate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CByteStream s = Hex(c.bytes);
        auto e = CatchDDM([&] { CreateFrom(s); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetOrigin(), CDDMException::ORIGIN_REQUESTER);
        EXPECT_EQ(e->GetCode(), 0x124C);
        EXPECT_EQ(SynErrCd(e), c.synerrcd);
        EXPECT_EQ(e->GetSVRCOD(), CDDM::SVRCOD_ERROR);
        // Both checks matter to MFC-style handlers: the exception must be recognised by its own
        // runtime class and, through the base class chain, as a CException.
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CDDMException)));
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
    }
}

// An unlisted code point falls back to a byte-string object. LL 7 is the 4-byte header plus
// AABBCC, and emitting the object gives back the same wire bytes.
TEST(CDDMCreate, UnknownCodePointKeepsItsCodePointAndBytes) {
    CByteStream s = Hex("0007C0DEAABBCC");
    auto object = CreateFrom(s);
    auto* bytes = dynamic_cast<CBytesDDM*>(object.get());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->GetCodePoint(), 0xC0DE);
    EXPECT_EQ(ToHex(*bytes->GetData()), "AABBCC");
    EXPECT_EQ(Emitted(*bytes), "0007C0DEAABBCC");
}

TEST(CDDMCreate, ObjectWithoutClassDataIsSteppedOver) {
    // BGNATMCHN has no members; data a peer sends with it must not stop the stream.
    CByteStream s = Hex("00081803010203040005190207");
    auto first = CreateFrom(s);
    EXPECT_EQ(first->GetCodePoint(), 0x1803);
    // LL 8 covers the header and the four bytes 01020304. They are consumed but not kept, so the
    // object emits as a bare 4-byte header, and the next object is read from offset 8.
    EXPECT_EQ(Emitted(*first), "00041803");
    auto second = CreateFrom(s);
    EXPECT_EQ(second->GetCodePoint(), 0x1902);
    EXPECT_EQ(s.GetRemaining(), 0u);
}

// A SYNTAXRM nested n deep in SYNTAXRMs: each is parsed before its parent refuses it.
CByteStream Nested(int depth) {
    CByteStream inner;
    // The nest is built from the inside out: each round puts a 4-byte header before what exists so
    // far. Depth 3 gives LLs 12, 8 and 4 from the outside in. Depth 8000 makes 32000 bytes, still
    // below 0x8000, so LL needs no extended form.
    for (int i = 0; i < depth; ++i) {
        CByteStream outer;
        outer.SetWord(0, static_cast<WORD>(inner.GetLength() + 4));
        outer.SetWord(2, 0x124C);
        outer.Append(inner);
        inner = outer;
    }
    return inner;
}

TEST(CDDMCreate, NestingDepthIsBounded) {
    CByteStream shallow = Nested(10);
    auto refused = CatchDDM([&] { CreateFrom(shallow); });
    ASSERT_TRUE(refused);
    // Within the bound the innermost (empty) reply is parsed and found to lack its SVRCOD.
    EXPECT_EQ(SynErrCd(refused), 0x0E);
    EXPECT_EQ(dynamic_cast<const CSYNTAXRM*>(refused->GetDDM())->GetCODPNT(), 0x1149);

    // The first depth is the smallest one past the bound. The second stands for input that would
    // cost thousands of recursive calls if the parser descended to the bottom. Both must end in
    // the same syntax error, 0x0B, instead of the missing SVRCOD found at the shallow depth.
    for (int depth : {CDDM::kMaxNestingDepth + 1, 8000}) {
        SCOPED_TRACE(depth);
        CByteStream deep = Nested(depth);
        auto e = CatchDDM([&] { CreateFrom(deep); });
        ASSERT_TRUE(e);
        EXPECT_EQ(SynErrCd(e), 0x0B);
        EXPECT_EQ(e->GetSubcode(), 0x0B);
    }
}

TEST(CDDMConditions, ThrowersCarryTheirReplies) {
    auto dup = CatchDDM([] { CDDM::DuplicateParameter(new CWordDDM(0x2117)); });
    ASSERT_TRUE(dup);
    const auto* syntax = dynamic_cast<const CSYNTAXRM*>(dup->GetDDM());
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(syntax->GetSYNERRCD(), 0x12);
    EXPECT_EQ(syntax->GetCODPNT(), 0x2117);

    auto missing = CatchDDM([] { CDDM::MissingParameter(0x2110); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(SynErrCd(missing), 0x0E);
    EXPECT_EQ(dynamic_cast<const CSYNTAXRM*>(missing->GetDDM())->GetCODPNT(), 0x2110);

    auto unsupported = CatchDDM([] { CDDM::UnsupportedParameter(new CWordDDM(0x2117)); });
    ASSERT_TRUE(unsupported);
    // Here the subcode is the code point of the refused parameter, whereas for a SYNTAXRM it is
    // the SYNERRCD.
    EXPECT_EQ(unsupported->GetCode(), 0x1251);
    EXPECT_EQ(unsupported->GetSubcode(), 0x2117);
    EXPECT_EQ(unsupported->GetSVRCOD(), CDDM::SVRCOD_ERROR);

    auto value = CatchDDM([] { CDDM::UnsupportedValue(0x1149); });
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetCode(), 0x1252);
    EXPECT_EQ(value->GetSubcode(), 0x1149);

    // Changing the exception's code must also relabel the reply object it carries, so that the two
    // cannot disagree when the reply is sent.
    value->SetCode(0x1253);
    EXPECT_EQ(value->GetDDM()->GetCodePoint(), 0x1253);
}

TEST(CDDMConditions, DuplicateKeepsTheFirstCopyAndMissingNamesTheCodePoint) {
    CSYNTAXRM rm;
    // LL 16 is the header plus two 6-byte SVRCODs, the first 0x0010 and the second 0x0008. The
    // severe value still found in rm after the throw shows that the second copy did not replace
    // the first.
    CByteStream twice = Hex("0010124C" "00061149" "0010" "00061149" "0008");
    auto dup = CatchDDM([&] { rm.Parse(twice, 500); });
    ASSERT_TRUE(dup);
    EXPECT_EQ(SynErrCd(dup), 0x12);
    EXPECT_EQ(dynamic_cast<const CSYNTAXRM*>(dup->GetDDM())->GetCODPNT(), 0x1149);
    EXPECT_EQ(rm.GetSVRCOD(), CDDM::SVRCOD_SEVERE);

    // The same rm is parsed again although it still holds an SVRCOD from the failed parse. The
    // expected error is the missing 0x114A, not a duplicate, so Parse must judge duplicates by the
    // current input and not by members left from before.
    CByteStream noCode = Hex("000A124C" "00061149" "0008");
    auto missing = CatchDDM([&] { rm.Parse(noCode, 500); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(SynErrCd(missing), 0x0E);
    EXPECT_EQ(dynamic_cast<const CSYNTAXRM*>(missing->GetDDM())->GetCODPNT(), 0x114A);
}

TEST(CDDMConditions, LibraryRepliesEmitInMemberOrderAndTraceSeverityFirst) {
    CSYNTAXRM syntax(u"DB", CSYNERRCD::EValue{0x0E}, 0x2110, CDDM::SVRCOD_SEVERE);
    // The outer LL 0x33 is 51: a header of 4, then members of 22, 6, 5, 8 and 6 bytes. In CCSID
    // 500 the name becomes C4C2 followed by sixteen 0x40 blanks.
    syntax.SetRECCNT(3);
    // RDBNAM is the 18-byte name, padded with blanks.
    EXPECT_EQ(Emitted(syntax, 500), "0033124C" "00162110C4C240404040404040404040404040404040" "000611490010"
                                    "0005114A0E" "0008111A00000003" "0006000C2110");
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    syntax.Trace(&trace);
    EXPECT_EQ(trace.GetString().str(), u"SYNTAXRM(\r\n  SVRCOD(x'0010'/FDODSC), \r\n  SYNERRCD(x'0E'), \r\n  "
                                       u"RECCNT(x'00000003'), \r\n  CODPNT(x'2110'/RDBNAM), \r\n  RDBNAM(\"DB                \"))");
    EXPECT_EQ(syntax.GetSubcode(), 0x0E);

    const std::string wire = Emitted(syntax, 500);
    CByteStream bytes = Hex(wire.c_str());
    auto back = CreateFrom(bytes, 500);
    auto* parsed = dynamic_cast<CSYNTAXRM*>(back.get());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(Emitted(*parsed, 500), wire);
    EXPECT_EQ(parsed->GetCODPNT(), 0x2110);
    EXPECT_EQ(parsed->GetRECCNT(), 3u);
    EXPECT_EQ(parsed->GetSVRCOD(), CDDM::SVRCOD_SEVERE);
    // An absent SVRCOD reads as an error.
    EXPECT_EQ(CSYNTAXRM().GetSVRCOD(), CDDM::SVRCOD_ERROR);

    // With a null database name no RDBNAM is emitted, so the reply is 4 + 6 + 6 = 16 bytes.
    CVALNSPRM value(nullptr, 0x1149);
    EXPECT_EQ(Emitted(value), "00101252" "000611490008" "0006000C1149");
    EXPECT_EQ(value.GetSubcode(), 0x1149);
    CTraceDDM valueTrace;
    valueTrace.SetTraceLevel(1);
    value.Trace(&valueTrace);
    EXPECT_EQ(valueTrace.GetString().str(), u"VALNSPRM(\r\n  SVRCOD(x'0008'), \r\n  CODPNT(x'1149'/SVRCOD))");
}

TEST(CDDMConditions, ContainedObjectCannotReachPastItsParent) {
    // The SYNTAXRM says 10 bytes, but its SVRCOD claims 8 of the 6 left inside it; the bytes
    // behind the SYNTAXRM would complete it.
    CByteStream s = Hex("000A124C" "00081149" "0008" "00051902" "07");
    auto e = CatchDDM([&] { CreateFrom(s); });
    ASSERT_TRUE(e);
    EXPECT_EQ(SynErrCd(e), 0x08);
}

TEST(CDDMNames, DictionaryAndFallback) {
    struct Case {
        WORD cp;
        const char16_t* name;
    } cases[] = {
        {0x1041, u"EXCSAT"},           {0x2401, u"SQLCOL/DFTTIMFMT"}, {0x1801, u"ENDBKEND/XID"},
        {0x0000, u"DDMID"},            {0x2458, u"YMDSLHDATFMT"},     {0x005D, u"INSTANCE_OF"},
        {0x124C, u"SYNTAXRM"},         {0x241B, u"QRYDTA"},           {0x14CC, u"CCSIDMGR"},
        {0x1000, u"x'1000'"},          {0x1C03, u"x'1C03'"},          {0xABCD, u"x'ABCD'"},
    };
    for (const auto& c : cases) {
        // A name is looked up in two ways, as a returned pointer and as a copy into a CStringW.
        // Both must give the dictionary name, or the x'....' form for a code point that has none.
        EXPECT_EQ(std::u16string(CDDM::GetCodePointName(c.cp)), c.name) << std::hex << c.cp;
        CStringW copy;
        CDDM::GetCodePointName(copy, c.cp);
        EXPECT_EQ(copy.str(), c.name);
    }
    // The pointer form of a miss is overwritten by the next miss; the CString copy is not.
    CStringW kept;
    CDDM::GetCodePointName(kept, 0x1000);
    LPCWSTR shared = CDDM::GetCodePointName(0x1001);
    CDDM::GetCodePointName(0x1002);
    EXPECT_EQ(std::u16string(shared), u"x'1002'");
    EXPECT_EQ(kept.str(), u"x'1000'");
    // FindCodePointName reports a miss as null, where GetCodePointName would build the x'1000'
    // text.
    EXPECT_EQ(CDDM::FindCodePointName(0x1000), nullptr);

    CWordDDM object(0x2110);
    CStringW name;
    object.GetCodePointName(name);
    EXPECT_EQ(name.str(), u"RDBNAM");
}

TEST(CDDMBase, BareObjectEmitsItsHeader) {
    CDDM object(0x1803);
    EXPECT_EQ(Emitted(object), "00041803");
    EXPECT_EQ(object.GetSubcode(), 0);
    EXPECT_EQ(object.GetSVRCOD(), CDDM::SVRCOD_INFO);
    EXPECT_TRUE(object.IsComplete());
    // Three bytes cannot hold LL and CP. Parsing them through an existing object gives 0x08, while
    // the factory test above gets 0x07 for a 3-byte stream.
    CByteStream three = Hex("000418");
    auto e = CatchDDM([&] { object.Parse(three, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(SynErrCd(e), 0x08);
}

} // namespace
