// Tests of MGRLVLLS, EXCSAT and EXCSATRD, with golden bytes written from the DDM layouts.
#include "kvddm/ServerAttributes.h"

#include "kvddm/CDSS.h"
#include "kvddm/CTraceDDM.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

using namespace ddmtest;

namespace {

// EXCSAT: EXTNAM "VYKTEST", MGRLVLLS (AGENT 7, SQLAM 7, RDB 7, SECMGR 7, CMNTCPIP 5),
// SRVCLSNM "VYK/LINUX", SRVNAM "HOST1", SRVRLSLV, characters in CCSID 500.
constexpr const char* kExcsat =
    "00491041"
    "000B115E" "E5E8D2E3C5E2E3"
    "00181404" "14030007" "24070007" "240F0007" "14400007" "14740005"
    "000D1147" "E5E8D261D3C9D5E4E7"
    "0009116D" "C8D6E2E3F1"
    "000C115A" "E5E8D2F0F1F0F1F0";

// EXCSATRD: EXTNAM "SRV", MGRLVLLS with CCSIDMGR 1208, SRVCLSNM "DB", SRVNAM "H", SRVRLSLV.
constexpr const char* kExcsatrd =
    "003E1443"
    "0007115E" "E2D9E5"
    "001C1404" "14030007" "24070007" "240F0007" "14400007" "14740005" "14CC04B8"
    "00061147" "C4C2"
    "0005116D" "C8"
    "000C115A" "D8C4C2F0F9F0F7F0";

// The golden bytes are checked in two ways: parsed and emitted again, and built from nothing
// through the setters. The outer length 0x0049 is 73, the 4-byte header plus members of 11, 24,
// 13, 9 and 12 bytes, so a change to one member's length must also change the outer one.
TEST(CEXCSAT, GoldenBytesParseAndReEmitByteForByte) {
    CByteStream wire = Hex(kExcsat);
    auto object = CreateFrom(wire, 500);
    auto* excsat = dynamic_cast<CEXCSAT*>(object.get());
    ASSERT_NE(excsat, nullptr);
    EXPECT_EQ(wire.GetRemaining(), 0u);
    CStringW text;
    excsat->GetEXTNAM(text);
    EXPECT_EQ(text.str(), u"VYKTEST");
    excsat->GetSRVCLSNM(text);
    EXPECT_EQ(text.str(), u"VYK/LINUX");
    excsat->GetSRVNAM(text);
    EXPECT_EQ(text.str(), u"HOST1");
    EXPECT_EQ(excsat->GetMGRLevel(0x2407), 7);
    EXPECT_EQ(excsat->GetMGRLevel(0x1474), 5);
    // A manager that is not in the list reads as level 0, not as an error.
    EXPECT_EQ(excsat->GetMGRLevel(0x14CC), 0);
    EXPECT_EQ(Emitted(*excsat, 500), kExcsat);

    // Built on the workstation, it comes out the same.
    CEXCSAT built;
    built.SetEXTNAM(u"VYKTEST");
    for (auto [manager, level] : {std::pair<WORD, WORD>{0x1403, 7}, {0x2407, 7}, {0x240F, 7}, {0x1440, 7}, {0x1474, 5}})
        built.SetMGRLevel(manager, level);
    built.SetSRVCLSNM(u"VYK/LINUX");
    built.SetSRVNAM(u"HOST1");
    // The release level is given as raw bytes already in CCSID 500, while the names are given as
    // UTF-16 and converted during Emit.
    built.SetSRVRLSLV(Hex("E5E8D2F0F1F0F1F0"));
    EXPECT_EQ(Emitted(built, 500), kExcsat);

    // Members that were never set are left out, so only the header remains.
    CEXCSAT empty;
    EXPECT_EQ(Emitted(empty), "00041041");
}

TEST(CEXCSATRD, GoldenBytesParseAndReEmitInsideAReplyDSS) {
    // The reply as a server sends it: one RPYDSS, correlator 1.
    CByteStream reply = Hex("0044D0020001");
    reply.Append(Hex(kExcsatrd));
    CDSSChain chain;
    chain.Parse(reply.GetData(), reply.GetLength());
    ASSERT_TRUE(chain.IsComplete());
    CDSS* dss = chain.GetAt(0);
    ASSERT_NE(dss, nullptr);
    EXPECT_EQ(dss->GetType(), CDSS::RPYDSS);
    EXPECT_EQ(dss->GetCorrelator(), 1);
    auto* rd = dynamic_cast<CEXCSATRD*>(dss->GetDDMCommand(0));
    ASSERT_NE(rd, nullptr);
    // For manager 0x14CC the level field carries a CCSID: 0x04B8 is 1208.
    EXPECT_EQ(rd->GetMGRLevel(0x14CC), 1208);
    CStringW name;
    rd->GetSRVCLSNM(name);
    EXPECT_EQ(name.str(), u"DB");
    EXPECT_EQ(Emitted(*rd, 500), kExcsatrd);
    CByteStream again;
    dss->Emit(again, 500);
    EXPECT_TRUE(again == reply);
}

TEST(CMGRLVLLS, PairsAndLengthChecks) {
    CByteStream two = Hex("000C1404" "14030007" "24070007");
    CMGRLVLLS list;
    list.Parse(two, 0);
    // The length 0x000C less the four-byte header leaves eight bytes, which is two pairs of four.
    EXPECT_EQ(list.GetManagers(), 2);
    EXPECT_EQ(list.GetMGRLevel(0x2407), 7);
    EXPECT_EQ(list.GetMGRLevel(0x1474), 0);
    EXPECT_EQ(list.GetFirstMGR(), 0x1403);
    // GetManagerLevel takes a position in the list, while GetMGRLevel takes a manager's code
    // point.
    EXPECT_EQ(list.GetManagerLevel(1), 7);
    // With two managers the valid positions are 0 and 1. Position 2 raises the same 0x0B that a
    // bad list length gives.
    auto outside = CatchDDM([&] { list.GetManagerCodePoint(2); });
    ASSERT_TRUE(outside);
    EXPECT_EQ(SynErrCd(outside), 0x0B);

    // Parsing into a used list replaces its pairs, so the count falls from two to zero.
    CByteStream none = Hex("00041404");
    list.Parse(none, 0);
    EXPECT_EQ(list.GetManagers(), 0);
    EXPECT_EQ(list.GetFirstMGR(), 0);

    // Two data bytes hold a code point without its level; the data must be a multiple of four
    // bytes.
    CByteStream six = Hex("00061404" "1403");
    auto e = CatchDDM([&] { list.Parse(six, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(SynErrCd(e), 0x0B);

    list.SetMGRLevel(0x1403, 3);
    // Setting a manager again overwrites its level in place. The output below holds one 0x1403
    // pair with level 7, and nothing from the refused parse.
    list.SetMGRLevel(0x1403, 7);
    list.SetMGRLevel(0x14CC, 1208);
    EXPECT_EQ(Emitted(list), "000C1404" "14030007" "14CC04B8");
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    list.Trace(&trace);
    EXPECT_EQ(trace.GetString().str(), u"MGRLVLLS(AGENT: x'0007', CCSIDMGR: x'04B8')");
}

// A body of up to 32763 bytes fits the plain LL, since with its header it reaches 32767, or
// 0x7FFF. Bodies of 32764 to 32767 take a two-byte extended length, and larger ones a four-byte
// length.
TEST(CEXCSAT, LongBodiesTakeTheExtendedFormAndParseBack) {
    // Body sizes: a 4-byte EXTNAM object plus the release level around the extended-form edges.
    for (DWORD body : {32763u, 32764u, 100000u}) {
        SCOPED_TRACE(body);
        CEXCSAT excsat;
        excsat.SetEXTNAM(u"");
        CByteStream level;
        // Works back from the wanted body size to the release level's data size by taking off the
        // EXTNAM object and the release level's own header. For 32763 that is 32763 - 4 - 4 =
        // 32755; for 100000 the inner object needs the eight-byte header, which gives 99988.
        const DWORD dataLength = body - 4 - (body - 4 >= 32764 ? (body - 6 >= 32764 && body - 6 <= 32767 ? 6 : 8) : 4);
        BYTE* p = level.GetBufferSetLength(dataLength);
        for (DWORD i = 0; i < dataLength; ++i) p[i] = static_cast<BYTE>(i);
        excsat.SetSRVRLSLV(level);
        CByteStream wire;
        excsat.Emit(wire, 500);
        ASSERT_EQ(wire.GetLength() - (body >= 32768 ? 8 : body >= 32764 ? 6 : 4), body);
        EXPECT_EQ(wire.GetWord(0), body < 32764 ? body + 4 : body <= 32767 ? 0x8006 : 0x8008);
        // A small object follows, so a wrongly decoded outer length shows up as a wrong code point
        // in the next parse.
        wire.Append(Hex("00051902 07"));
        auto parsed = CreateFrom(wire, 500);
        auto* back = dynamic_cast<CEXCSAT*>(parsed.get());
        ASSERT_NE(back, nullptr);
        CByteStream out;
        back->GetSRVRLSLV(&out);
        EXPECT_TRUE(out == level);
        auto next = CreateFrom(wire, 500);
        EXPECT_EQ(next->GetCodePoint(), 0x1902);
    }
}

TEST(CEXCSAT, TraceIndentsEachParameter) {
    CEXCSAT excsat;
    excsat.SetEXTNAM(u"A");
    excsat.SetSRVNAM(u"B");
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    excsat.Trace(&trace);
    EXPECT_EQ(trace.GetString().str(), u"EXCSAT(\r\n  EXTNAM(\"A\"), \r\n  SRVNAM(\"B\"))");
}

TEST(CEXCSAT, SPVNAMGoesThirdAndOnlyEXCSATTakesIt) {
    // The setters run in a different order from the expected output, so the order on the wire must
    // come from the class and not from the calls.
    CEXCSAT excsat;
    excsat.SetSRVNAM(u"B");
    excsat.SetSPVNAM(Hex("C1"));
    excsat.SetMGRLevel(0x1403, 7);
    excsat.SetEXTNAM(u"A");
    const std::string wire = Emitted(excsat, 500);
    EXPECT_EQ(wire, "001B1041" "0005115EC1" "00081404" "14030007" "0005115DC1" "0005116DC2");
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    excsat.Trace(&trace);
    EXPECT_EQ(trace.GetString().str(),
              u"EXCSAT(\r\n  EXTNAM(\"A\"), \r\n  MGRLVLLS(AGENT: x'0007'), \r\n  SPVNAM(), \r\n  SRVNAM(\"B\"))");

    CByteStream bytes = Hex(wire.c_str());
    auto back = CreateFrom(bytes, 500);
    auto* parsed = dynamic_cast<CEXCSAT*>(back.get());
    ASSERT_NE(parsed, nullptr);
    CByteStream spvnam;
    parsed->GetSPVNAM(&spvnam);
    EXPECT_EQ(ToHex(spvnam), "C1");
    EXPECT_EQ(parsed->GetMGRLevel(0x1403), 7);

    // The same members under EXCSATRD's code point: SPVNAM is not one of its parameters.
    CByteStream reply = Hex(wire.c_str());
    // Bytes 2 and 3 hold the outer code point, so this alone turns the EXCSAT into an EXCSATRD.
    // The refusal then carries SPVNAM's code point, 0x115D, as its subcode.
    reply.SetWord(2, 0x1443);
    auto refused = CatchDDM([&] { CreateFrom(reply, 500); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetCode(), 0x1251);
    EXPECT_EQ(refused->GetSubcode(), 0x115D);
}

} // namespace
