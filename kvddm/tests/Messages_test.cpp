// Tests of the commands, reply messages, reply data and compound parameters: emit-then-parse over
// every code point, the parse rules, defaults and the traces that must not show secrets.
#include "kvddm/Commands.h"
#include "kvddm/CTraceDDM.h"
#include "kvddm/ProtocolReplies.h"
#include "kvddm/ReplyData.h"
#include "kvddm/ReplyMessages.h"
#include "kvddm/ServerAttributes.h"
#include "kvddm/ServerList.h"
#include "kvddm/tests/ddm_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>

using namespace ddmtest;

namespace {

// Package name with a section number. The token is given as 16 hex digits and takes 8 bytes on the
// wire, so with these short names the whole object is 4 + 3 * 18 + 8 + 2 = 68 bytes.
CPKGNAMCSN SamplePackage(WORD wSection) {
    CPKGNAMCSN p;
    p.SetLocation(u"SAMPLEDB");
    p.SetCollectionID(u"NULLID");
    p.SetPackageName(u"SYSSH200");
    p.SetConsistencyToken(u"5359534C564C3031");
    p.SetSectionNumber(wSection);
    return p;
}

// The variant without a section number, which the bind commands and BGNBNDRM take.
CPKGNAMCT SamplePackageCT() {
    CPKGNAMCT p;
    p.SetLocation(u"SAMPLEDB");
    p.SetCollectionID(u"NULLID");
    p.SetPackageName(u"BINDPKG");
    p.SetConsistencyToken(u"0102030405060708");
    return p;
}

CByteStream Bytes(const char* hex) { return Hex(hex); }

// `build` returns a new object that the caller must own, and it can be called long after Samples()
// has returned.
struct Sample {
    WORD wCodePoint;
    const char* name;  // its DDM name
    std::function<CDDM*()> build;
};

// One populated object per command, reply message and reply data code point, with the code
// points and names of the DDM dictionary written out here rather than taken from the factory.
std::vector<Sample> Samples() {
    // The lambdas capture these by value. They run after this function has ended, so a capture by
    // reference would dangle; `&pkg` inside a lambda is the address of the copy held in that
    // Sample.
    const CPKGNAMCSN pkg = SamplePackage(1);
    const CPKGNAMCT pkgct = SamplePackageCT();
    return {
        {0x106D, "ACCSEC", [] { auto* c = new CACCSEC; c->SetRDBNAM(u"DB1"); c->AddSECMECValue(CSECMEC::USRIDPWD);
                      c->SetSECMGRNM(); c->SetSECTKN(Bytes("0102")); c->SetSECENCALG(CSECENCALG::DES); return c; }},
        {0x106E, "SECCHK", [] { auto* c = new CSECCHK; c->AddSECMECValue(CSECMEC::EUSRIDNWPWD); c->SetSECTKN(Bytes("01"));
                      c->SetSECTKN2(Bytes("02")); c->SetSECTKN3(Bytes("03")); c->SetUSRID(Bytes("C1C2"));
                      c->SetPASSWORD(u"pw"); return c; }},
        {0x2001, "ACCRDB", [] { auto* c = new CACCRDB; c->SetRDBNAM(u"DB1"); c->SetRDBACCCL(0x2407); c->SetPRDID(Bytes("D1C3C3"));
                      c->SetTYPDEFNAM(CTYPDEFNAM::ENV_JVM); c->SetTYPDEFOVRSingle(500); c->SetTYPDEFOVRMixed(1208);
                      c->SetRDBALWUPD(FALSE); c->SetSTTDECDEL(0x243C); c->SetDIAGLVL(CACCRDB::DIAGLVL2); return c; }},
        {0x200D, "PRPSQLSTT", [pkg] { auto* c = new CPRPSQLSTT; c->SetPKGNAMCSN(&pkg); c->SetRTNSQLDA(TRUE);
                         c->SetTYPSQLDA(CTYPSQLDA::LIGHT_OUTPUT); return c; }},
        {0x2008, "DSCSQLSTT", [] { auto* c = new CDSCSQLSTT; c->SetPKGSN(3); c->SetMONITOR(0x80000000); return c; }},
        {0x2012, "DSCRDBTBL", [] { auto* c = new CDSCRDBTBL; c->SetRDBNAM(u"SAMPLEDB"); return c; }},
        {0x200B, "EXCSQLSTT", [pkg] { auto* c = new CEXCSQLSTT; c->SetPKGNAMCSN(&pkg); c->SetNBRROW(5); c->SetPRCNAM(u"PROC1");
                         c->SetRSLSETFLG(0x80); c->SetOUTOVROPT(COUTOVROPT::EValue{2}); c->SetDTAMEC(CDTAMEC::INLINE);
                         return c; }},
        {0x200A, "EXCSQLIMM", [pkg] { auto* c = new CEXCSQLIMM; c->SetPKGNAMCSN(&pkg); c->SetRDBCMTOK(TRUE); return c; }},
        {0x200C, "OPNQRY", [pkg] { auto* c = new COPNQRY; c->SetPKGNAMCSN(&pkg); c->SetQRYBLKSZ(32767); c->SetQRYBLKCTL(0x2410);
                         c->SetQRYCLSIMP(CQRYCLSIMP::EXPLICIT); return c; }},
        {0x2006, "CNTQRY", [] { auto* c = new CCNTQRY; c->SetPKGSN(1); c->SetQRYBLKSZ(4096); c->SetQRYINSID(0x0102030405060708ull);
                      c->SetRTNEXTDTA(CRTNEXTDTA::EValue{2}); return c; }},
        {0x2005, "CLSQRY", [] { auto* c = new CCLSQRY; c->SetPKGSN(1); c->SetQRYCLSRLS(CQRYCLSRLS::RELEASE); c->SetMONITOR(1);
                      return c; }},
        {0x2002, "BGNBND", [pkgct] { auto* c = new CBGNBND; c->SetPKGNAMCT(&pkgct); c->SetPKGISOLVL(0x2443);
                           c->SetPKGDFTCCSingle(37); c->SetPRPSTTKP(CPRPSTTKP::EValue{0xF1}); c->SetTITLE(u"T");
                           return c; }},
        {0x2004, "BNDSQLSTT", [] { auto* c = new CBNDSQLSTT; c->SetPKGSN(2); c->SetSQLSTTNBR(7); c->SetBNDSTTASM(0x2437); return c; }},
        {0x2009, "ENDBND", [pkgct] { auto* c = new CENDBND; c->SetPKGNAMCT(&pkgct); c->SetMAXSCTNBR(12); return c; }},
        {0x2007, "DRPPKG", [] { CPKGNAM name; name.SetLocation(u"L"); name.SetCollectionID(u"C"); name.SetPackageName(u"P");
                      auto* c = new CDRPPKG; c->SetPKGNAM(&name); c->SetVRSNAM(u"V1"); return c; }},
        {0x200E, "RDBCMM", [] { auto* c = new CRDBCMM; c->SetRDBNAM(u"DB1"); return c; }},
        {0x200F, "RDBRLLBCK", [] { return new CRDBRLLBCK; }},
        {0x2201, "ACCRDBRM", [] { auto* r = new CACCRDBRM; r->SetSVRCOD(CDDM::SVRCOD_INFO); r->SetPRDID(Bytes("C4C2"));
                      r->SetTYPDEFNAM(CTYPDEFNAM::ENV_X86); r->SetTYPDEFOVRDouble(1200); r->SetCRRTKN(Bytes("0A0B"));
                      return r; }},
        {0x2225, "CMMRQSRM", [] { auto* r = new CCMMRQSRM; r->SetSVRCOD(CDDM::SVRCOD_INFO); r->SetCMMTYP(CCMMTYP::EValue{2});
                      r->SetRDBNAM(u"DB1"); return r; }},
        {0x220C, "ENDUOWRM", [] { auto* r = new CENDUOWRM; r->SetSVRCOD(CDDM::SVRCOD_WARNING); r->SetUOWDSP(CUOWDSP::COMMITTED);
                      return r; }},
        {0x220B, "ENDQRYRM", [] { return new CENDQRYRM(u"DB1"); }},
        {0x2205, "OPNQRYRM", [] { auto* r = new COPNQRYRM; r->SetSVRCOD(CDDM::SVRCOD_INFO); r->SetQRYPRCTYP(0x2417);
                      r->SetSQLCSRHLD(TRUE); r->SetQRYATTUPD(1); r->SetQRYINSID(9); return r; }},
        {0x2219, "RSLSETRM", [pkg] {
             // Receive-only: it has no setters, so it is built from its wire form.
             CPKGSNLST list;
             // The header starts with length 0x000A, which covers only itself and SVRCOD 0. The
             // list is emitted separately and appended, and then the length word is overwritten
             // with the full size, since the parser would otherwise end the message before the
             // list.
             list.Add(pkg);
             CByteStream wire = Hex("000A2219 000611490000"), entries;
             list.Emit(entries, 500);
             wire.Append(entries);
             wire.SetWord(0, static_cast<WORD>(wire.GetLength()));
             auto* r = new CRSLSETRM;
             r->Parse(wire, 500);
             r->SetSVRCOD(CDDM::SVRCOD_ERROR);  // ignored
             // The setter was called with SVRCOD_ERROR, yet the severity read from the wire stays
             // in place.
             EXPECT_EQ(r->GetSVRCOD(), CDDM::SVRCOD_INFO);
             EXPECT_EQ(r->GetPKGSNLSTSize(), 1);
             return r;
         }},
        {0x1245, "PRCCNVRM", [] { return new CPRCCNVRM(u"DB1", CPRCCNVCD::EValue{0x22}); }},
        {0x1232, "AGNPRMRM", [] { auto* r = new CAGNPRMRM; r->SetRECCNT(3); r->SetSRVDGN(Bytes("AABB")); return r; }},
        {0x1233, "RSCLMTRM", [] { auto* r = new CRSCLMTRM; r->SetSVRCOD(CDDM::SVRCOD_ERROR); r->SetRSCTYP(0x2407);
                      r->SetRSCNAM(u"R"); r->SetRSNCOD(Bytes("00000001")); return r; }},
        {0x1210, "MGRLVLRM", [] { auto* r = new CMGRLVLRM; r->SetSVRCOD(CDDM::SVRCOD_ERROR); r->SetMGRLevel(0x2407, 7); return r; }},
        {0x1218, "MGRDEPRM", [] { return new CMGRDEPRM(u"DB1", CDEPERRCD::EValue{3}); }},
        {0x1219, "SECCHKRM", [] { auto* r = new CSECCHKRM; r->SetSVRCOD(CDDM::SVRCOD_ERROR); r->SetSECCHKCD(CSECCHKCD::EValue{0x0E});
                      r->SetSVCERRNO(5); return r; }},
        {0x221A, "RDBAFLRM", [] { return new CRDBAFLRM(u"DB1"); }},
        {0x2204, "RDBNACRM", [] { return new CRDBNACRM(u"DB1"); }},
        {0x2207, "RDBACCRM", [] { return new CRDBACCRM(u"DB1"); }},
        {0x2212, "OPNQFLRM", [] { return new COPNQFLRM(u"DB1"); }},
        {0x2202, "QRYNOPRM", [pkg] { return new CQRYNOPRM(&pkg, u"DB1"); }},
        {0x220F, "QRYPOPRM", [pkg] { return new CQRYPOPRM(&pkg, u"DB1"); }},
        {0x2213, "SQLERRRM", [] { return new CSQLERRRM(u"DB1"); }},
        {0x220A, "DSCINVRM", [] { return new CDSCINVRM(u"DB1", CDSCERRCD::EValue{0x42}, Bytes("0006767676"), 1, 2, 3,
                                           CDDM::SVRCOD_ERROR); }},
        {0x220E, "DTAMCHRM", [] { return new CDTAMCHRM(u"DB1"); }},
        {0x2208, "BGNBNDRM", [pkgct] { return new CBGNBNDRM(u"DB1", &pkgct, u"V1"); }},
        {0x2206, "PKGBNARM", [] { return new CPKGBNARM(u"DB1", CDDM::SVRCOD_ERROR); }},
        {0x2209, "PKGBPARM", [] { return new CPKGBPARM(u"DB1"); }},
        {0x14AC, "ACCSECRD", [] { auto* d = new CACCSECRD; d->AddSECMECValue(CSECMEC::USRIDPWD); d->AddSECMECValue(CSECMEC::EUSRIDPWD);
                      d->SetSECTKN(Bytes("0011223344556677")); d->SetSECCHKCD(CSECCHKCD::EValue{0}); return d; }},
        {0x1C00, "MONITORRD", [] { auto* d = new CMONITORRD; d->SetETIME(123456789); return d; }},
        {0x1041, "EXCSAT", [] { auto* c = new CEXCSAT; c->SetEXTNAM(u"vykbv"); c->SetMGRLevel(0x1403, 7);
                                c->SetSRVCLSNM(u"QDB2/LINUX"); c->SetSRVNAM(u"HOST1"); c->SetSRVRLSLV(Bytes("D4C1")); return c; }},
        {0x1443, "EXCSATRD", [] { auto* d = new CEXCSATRD; d->SetEXTNAM(u"server"); d->SetMGRLevel(0x2407, 7);
                                  d->SetSRVNAM(u"HOST1"); return d; }},
        {0x124C, "SYNTAXRM", [] { auto* r = new CSYNTAXRM(u"DB1", CSYNERRCD::EValue{0x0E}, 0x2110); r->SetRECCNT(1);
                                  return r; }},
        {0x1250, "CMDNSPRM", [] { return new CCMDNSPRM(u"DB1", 0x2001); }},
        {0x1251, "PRMNSPRM", [] { return new CPRMNSPRM(u"DB1", 0x2110); }},
        {0x1252, "VALNSPRM", [] { auto* r = new CVALNSPRM(u"DB1", 0x2114); r->SetRECCNT(2); return r; }},
        {0x1253, "OBJNSPRM", [] { return new COBJNSPRM(nullptr, 0x2412); }},
    };
}

// Emits into a fresh stream, so the result holds the bytes of this object alone and can be
// compared directly with literals or with another emission.
std::string EmitHex(const CDDM& o, WORD ccsid) {
    CByteStream out;
    o.Emit(out, ccsid);
    return ToHex(out);
}

} // namespace

// A round trip over all samples. Comparing the bytes of the second emission with the first catches
// a parameter that is lost, changed or reordered while parsing, which a comparison of a few
// getters would miss. A new command or reply that the factory can build needs a row in Samples(),
// or the check against the factory's list fails.
TEST(CommandsAndReplies, EveryCodePointEmitsAndParsesBackToTheSameBytes) {
    const auto samples = Samples();
    std::set<WORD> documented;
    // insert() returns false in `second` for a key already present, so a code point listed twice
    // fails here instead of hiding a missing one.
    for (const Sample& s : samples) EXPECT_TRUE(documented.insert(s.wCodePoint).second) << std::hex << s.wCodePoint;
    // The factory builds nothing at a code point the dictionary gives to no command or reply.
    for (WORD cp : kvddm::CommandAndReplyCodePoints()) EXPECT_TRUE(documented.count(cp)) << std::hex << cp;

    for (const Sample& s : samples) {
        SCOPED_TRACE(testing::Message() << s.name << " " << std::hex << s.wCodePoint);
        std::unique_ptr<CDDM> built(s.build());
        EXPECT_EQ(built->GetCodePoint(), s.wCodePoint);
        // DDM names are plain ASCII, so widening char by char is enough to compare them with the
        // UTF-16 name.
        EXPECT_EQ(std::u16string(CDDM::GetCodePointName(s.wCodePoint)), std::u16string(s.name, s.name + std::strlen(s.name)));
        CByteStream wire;
        built->Emit(wire, 500);
        ASSERT_GE(wire.GetLength(), 4u);
        // This holds because every sample is short enough for the plain length word. A sample with
        // a long body would carry 0x8008 here and fail.
        EXPECT_EQ(wire.GetWord(0), wire.GetLength());
        EXPECT_EQ(wire.GetWord(2), s.wCodePoint);
        std::unique_ptr<CDDM> parsed;
        auto caught = CatchDDM([&] { parsed.reset(CDDM::Create(wire, 500)); });
        // The streamed text is evaluated only when the assertion fails, so `caught` is not
        // dereferenced when it is null.
        ASSERT_EQ(caught, nullptr) << "code " << std::hex << caught->GetCode() << " subcode " << caught->GetSubcode();
        // Parsing must consume the object exactly. Bytes left over would be taken as the start of
        // the next object in a chain.
        EXPECT_EQ(wire.GetRemaining(), 0u);
        const CDDM& a = *built;
        const CDDM& b = *parsed;
        EXPECT_EQ(typeid(a), typeid(b));
        EXPECT_EQ(EmitHex(*parsed, 500), ToHex(wire));
        EXPECT_EQ(parsed->GetSVRCOD(), built->GetSVRCOD());
        EXPECT_EQ(parsed->GetSubcode(), built->GetSubcode());
        CTraceDDM trace;
        trace.SetTraceLevel(2);
        parsed->Trace(&trace);
        // rfind with position 0 can match only at the start, so this checks that the trace begins
        // with the code point name.
        EXPECT_EQ(trace.GetString().str().rfind(parsed->GetCodePointName(), 0), 0u);
    }
}

TEST(CommandsAndReplies, ProtocolRepliesNameTheirDatabaseInFullAndCountRecordsBeforeTheCodePoint) {
    // RDBNAM is the 18-byte padded name in every reply; VALNSPRM and OBJNSPRM put RECCNT between
    // SVRCOD and CODPNT.
    const std::string rdbnam = "00162110" "C4C2F1404040404040404040404040404040";
    CVALNSPRM value(u"DB1", 0x2114);
    value.SetRECCNT(2);
    // The length 0x002E is 46 = 4 + 22 for RDBNAM + 6 for SVRCOD + 8 for RECCNT + 6 for CODPNT.
    // The next two replies have no RECCNT set and leave it out altogether, giving 38 for CMDNSPRM
    // and 43 for SYNTAXRM, whose SYNERRCD adds 5.
    EXPECT_EQ(EmitHex(value, 500), "002E" "1252" + rdbnam + "0006114900080008111A00000002" "0006000C2114");
    CCMDNSPRM command(u"DB1", 0x2001);
    EXPECT_EQ(EmitHex(command, 500), "0026" "1250" + rdbnam + "000611490008" "0006000C2001");
    CSYNTAXRM syntax(u"DB1", CSYNERRCD::EValue{0x0E}, 0x2110);
    EXPECT_EQ(EmitHex(syntax, 500), "002B" "124C" + rdbnam + "000611490008" "0005114A0E" "0006000C2110");
    // A received OBJNSPRM with a record count is taken, not refused as an unknown parameter.
    CByteStream wire = Hex("0018" "1253" "000611490008" "0008111A00000005" "0006000C2412");
    std::unique_ptr<CDDM> parsed;
    auto caught = CatchDDM([&] { parsed.reset(CDDM::Create(wire, 500)); });
    ASSERT_EQ(caught, nullptr);
    auto* object = dynamic_cast<COBJNSPRM*>(parsed.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRECCNT(), 5u);
    EXPECT_EQ(object->GetCODPNT(), 0x2412);
}

TEST(CommandsAndReplies, LongBodiesUseTheExtendedLengthAndParseBack) {
    CByteStream big;
    // 40000 bytes are more than a 15-bit length can express, so the extended form is forced. Since
    // 7 is odd, the low byte of i * 7 runs through all 256 values before repeating, and a block
    // copied to a slightly wrong offset would compare unequal.
    for (DWORD i = 0; i < 40000; ++i) big.SetByte(i, static_cast<BYTE>(i * 7));
    CACCRDB cmd;
    cmd.SetRDBNAM(u"DB1");
    cmd.SetRDBACCCL(0x2407);
    cmd.SetPRDID(Bytes("D1C3C3"));
    cmd.SetTYPDEFNAM(CTYPDEFNAM::ENV_JVM);
    cmd.SetTYPDEFOVRSingle(500);
    cmd.SetPRDDTA(big);
    CByteStream wire;
    cmd.Emit(wire, 500);
    // The high bit marks the extended form, and the low part, 8, counts the 4-byte header plus 4
    // bytes of extended length. The real size of the data stands in those extra bytes.
    ASSERT_EQ(wire.GetWord(0), 0x8008);
    // A second object behind it must be found where the first one ends.
    CRDBCMM next;
    CByteStream tail;
    next.Emit(tail, 500);
    wire.Append(tail);

    // CreateFrom reads from the stream's current position and leaves it behind the object. The
    // second call therefore finds RDBCMM only if the first worked out its end from the extended
    // length.
    auto first = CreateFrom(wire, 500);
    auto* parsed = dynamic_cast<CACCRDB*>(first.get());
    ASSERT_NE(parsed, nullptr);
    CByteStream back;
    parsed->GetPRDDTA(&back);
    EXPECT_TRUE(back == big);
    auto second = CreateFrom(wire, 500);
    EXPECT_EQ(second->GetCodePoint(), 0x200E);
    EXPECT_EQ(wire.GetRemaining(), 0u);
}

// Several rows lack more than one parameter, and only the first one tested is reported. QRYPOPRM
// without PKGNAMCSN and SVRCOD names 0x2113, while MGRDEPRM without SVRCOD and DEPERRCD names
// 0x1149. Changing the order of the checks in a class changes the error that the peer receives.
TEST(CommandsAndReplies, RequiredParametersAreReportedInTheirTestOrder) {
    struct Case {
        const char* name;
        const char* hex;
        WORD missing;
    };
    // Requirements can depend on other values. The SECCHK row listing mechanisms 3 and 9 carries
    // both USRID and PASSWORD, yet SECTKN (0x11DC) is reported because 9 is listed as well. For
    // OPNQRY, a command with neither form of section name is reported under 0x2113, not under
    // 0x210C.
    const Case cases[] = {
        {"ACCSEC without SECMEC", "0004106D", 0x11A2},
        {"ACCRDB with RDBACCCL only", "000A2001 0006210F2407", 0x2110},
        {"OPNQRY with PKGSN only", "000A200C 0006210C0001", 0x2114},
        {"OPNQRY with QRYBLKSZ only", "000C200C 0008211400007FFF", 0x2113},
        {"BGNBND empty", "00042002", 0x2112},
        {"DRPPKG empty", "00042007", 0x210A},
        {"ENDBND empty", "00042009", 0x2112},
        {"SECCHK USRIDNWPWD without PASSWORD",
         "0016106E 000611A20005 000611A0C1C2 000611DEC1C2", 0x11A1},
        {"SECCHK USRIDPWD then EUSRIDPWD wants tokens",
         "0018106E 000811A200030009 000611A0C1C2 000611A1C1C2", 0x11DC},
        {"OPNQRYRM without QRYPRCTYP", "000A2205 000611490000", 0x2102},
        {"ACCRDBRM lacking PRDID and TYPDEFNAM", "000A2201 000611490000", 0x112E},
        {"MGRDEPRM without SVRCOD and DEPERRCD", "00041218", 0x1149},
        {"QRYPOPRM without PKGNAMCSN and SVRCOD", "0004220F", 0x2113},
        {"QRYNOPRM without SVRCOD", "00042202", 0x1149},
        {"BGNBNDRM lacking PKGNAMCT and VRSNAM",
         "00202208 000611490008 00162110E2C1D4D7D3C5C4C240404040404040404040", 0x2112},
        {"ACCSECRD with only SECTKN", "000A14AC 000611DC0102", 0x11A2},
        {"SRVLST without SRVLCNT", "0004244E", 0x244C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hex;
        // Blanks only group the digits of a row by object and are dropped before conversion.
        for (const char* p = c.hex; *p; ++p)
            if (*p != ' ') hex += *p;
        CByteStream wire = Hex(hex.c_str());
        auto e = CatchDDM([&] { CreateFrom(wire, 500); });
        ASSERT_NE(e, nullptr);
        // 0x0E is the syntax error code for a required parameter that is absent, and the code
        // point sent with it names that parameter.
        EXPECT_EQ(SynErrCd(e), 0x0E);
        EXPECT_EQ(SyntaxCodePoint(e), c.missing);
    }
}

TEST(CommandsAndReplies, RefusedReceivedValuesNameTheirParameter) {
    struct Case {
        const char* name;
        const char* hex;
        // The code point expected as subcode of the 0x1252 error, which is the parameter's and not
        // the command's.
        WORD valnsprm;
    };
    // Value checks come before the test for missing parameters. The first row has no RDBNAM
    // either, and with the legal value 0x2407 the same command is refused for lacking 0x2110; with
    // 0x2408 the bad RDBACCCL is reported instead.
    const Case cases[] = {
        {"ACCRDB RDBACCCL not SQLAM", "000A2001 0006210F2408", 0x210F},
        {"OPNQRY QRYBLKCTL not FRCFIXROW", "0010200C 0006210C0001 00062132 2418", 0x2132},
        {"BGNBND STTDATFMT 242D", "000A2002 00062122242D", 0x2122},
        {"BNDSQLSTT SQLSTTNBR 0", "000C2004 0008211700000000", 0x2117},
        {"ACCRDBRM PKGDFTCST 2436", "000A2201 000621252436", 0x2125},
        {"SECMEC value 8", "000A106D 000611A20008", 0x11A2},
        {"SECMEC value 14", "000A106D 000611A2000E", 0x11A2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hex;
        for (const char* p = c.hex; *p; ++p)
            if (*p != ' ') hex += *p;
        CByteStream wire = Hex(hex.c_str());
        auto e = CatchDDM([&] { CreateFrom(wire, 500); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetCode(), 0x1252);
        EXPECT_EQ(e->GetSubcode(), c.valnsprm);
    }
}

// A command may name its section by PKGNAMCSN or by PKGSN, but not by both. The error must point
// at whichever arrived second, so both orders are built by hand for CNTQRY (0x2006).
TEST(CommandsAndReplies, SectionNamesExcludeEachOtherWhicheverComesSecond) {
    CPKGNAMCSN pkg = SamplePackage(1);
    CByteStream name;
    pkg.Emit(name, 500);
    // A bare word object given the code point of PKGSN is enough to produce its wire form.
    CWordDDM sn(0x210C);
    sn.SetValue(1);
    CByteStream number;
    sn.Emit(number, 500);
    for (bool nameFirst : {true, false}) {
        CByteStream body(nameFirst ? name : number);
        body.Append(nameFirst ? number : name);
        CByteStream wire;
        // The length counts the 4-byte header and the 8-byte QRYBLKSZ appended last in addition to
        // the two names. It has to match what follows, or a length error would be raised instead
        // of the conflict.
        wire.SetWord(0, static_cast<WORD>(body.GetLength() + 4 + 8));
        wire.SetWord(2, 0x2006);
        wire.Append(body);
        wire.Append(Hex("0008211400001000"));
        auto e = CatchDDM([&] { CreateFrom(wire, 500); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(SynErrCd(e), 0x12);
        EXPECT_EQ(SyntaxCodePoint(e), nameFirst ? 0x210C : 0x2113);
    }
}

// Getters answer for parameters that were never set, and these answers are not sent: an object
// with nothing set emits its 4-byte header alone. A default can also be reported where reception
// is strict. GetQRYPRCTYP() gives 0x2418 on a new COPNQRYRM, while a received OPNQRYRM without it
// is refused.
TEST(CommandsAndReplies, AbsentParametersReportTheirDefaults) {
    CENDBND endbnd;
    EXPECT_EQ(endbnd.GetMAXSCTNBR(), 0);
    CBGNBND bgnbnd;
    EXPECT_EQ(bgnbnd.GetBNDCHKEXS(), 0x241D);
    EXPECT_EQ(bgnbnd.GetDECPRC(), 15);
    EXPECT_EQ(bgnbnd.GetPKGISOLVL(), 0x2442);
    EXPECT_EQ(bgnbnd.GetPRPSTTKP(), 0xF0);
    EXPECT_EQ(bgnbnd.GetPKGDFTCCSingle(), 500);
    EXPECT_EQ(bgnbnd.GetPKGDFTCCDouble(), 930);
    EXPECT_EQ(bgnbnd.GetPKGDFTCCMixed(), 300);
    // The three CCSIDs of PKGDFTCC default as a group. Once one is set, the others report 0 and no
    // longer their defaults, so the double-byte value changes from 930 to 0.
    bgnbnd.SetPKGDFTCCSingle(37);
    EXPECT_EQ(bgnbnd.GetPKGDFTCCDouble(), 0);
    CACCRDB accrdb;
    EXPECT_TRUE(accrdb.GetRDBALWUPD());
    EXPECT_FALSE(accrdb.GetTRGDFTRT());
    // A level outside the known ones reads back as DIAGLVL0, and the setter raises nothing.
    accrdb.SetDIAGLVL(static_cast<CACCRDB::DiagnosisLevels>(7));
    EXPECT_EQ(accrdb.GetDIAGLVL(), CACCRDB::DIAGLVL0);
    CEXCSQLSTT excsqlstt;
    EXPECT_EQ(excsqlstt.GetNBRROW(), 1u);
    EXPECT_EQ(excsqlstt.GetOUTOVROPT(), 1);
    // The target is filled beforehand to prove that the getter clears every field when the command
    // has no package name. Otherwise a caller that reuses the object would go on with an old name
    // and section.
    CPKGNAMCSN out = SamplePackage(9);
    excsqlstt.GetPKGNAMCSN(&out);
    EXPECT_TRUE(out.GetLocation().IsEmpty());
    EXPECT_EQ(out.GetSectionNumber(), 0);
    EXPECT_TRUE(out.GetConsistencyToken().IsEmpty());
    // The severity a reply reports before one is set depends on its class, so a new reply class
    // needs its own choice.
    EXPECT_EQ(CENDQRYRM().GetSVRCOD(), CDDM::SVRCOD_WARNING);
    EXPECT_EQ(CACCRDBRM().GetSVRCOD(), CDDM::SVRCOD_INFO);
    EXPECT_EQ(CENDUOWRM().GetSVRCOD(), CDDM::SVRCOD_ERROR);
    EXPECT_EQ(CAGNPRMRM().GetSVRCOD(), CDDM::SVRCOD_SEVERE);
    EXPECT_EQ(COPNQRYRM().GetQRYPRCTYP(), 0x2418);
    EXPECT_EQ(Emitted(CPKGBNARM()), "00042206");
    EXPECT_EQ(Emitted(CDSCRDBTBL()), "00042012");
    EXPECT_EQ(Emitted(CRDBCMM()), "0004200E");
}

// A refused value raises the exception and yet stays in the object, and for SECENCALG the
// parameter object exists afterwards as well. Code that catches the error and then emits the
// command would send the bad value. DTAMEC is the exception: 5 is taken without an error and
// becomes INLINE.
TEST(CommandsAndReplies, EnumeratedSettersKeepARefusedValue) {
    CACCSEC accsec;
    auto e = CatchDDM([&] { accsec.SetSECENCALG(CSECENCALG::EValue{2}); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetSubcode(), 0x1909);
    EXPECT_EQ(accsec.GetSECENCALG()->GetValue(), 2);
    CENDUOWRM reply;
    e = CatchDDM([&] { reply.SetSVRCOD(static_cast<CDDM::ESVRCOD>(12)); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetSubcode(), 0x1149);
    EXPECT_EQ(reply.GetSVRCOD(), 12);
    COPNQRY opnqry;
    EXPECT_EQ(CatchDDM([&] { opnqry.SetDTAMEC(CDTAMEC::EValue{5}); }), nullptr);
    EXPECT_EQ(opnqry.GetDTAMEC(), CDTAMEC::INLINE);
}

// The name of a secret parameter may appear in a trace, but its value may not, neither in the text
// nor in the separately kept data blocks. Both places have to be checked whenever a secret
// parameter is added.
TEST(CommandsAndReplies, CommandTracesOrderParametersAndHideSecrets) {
    CSECCHK secchk;
    secchk.AddSECMECValue(CSECMEC::USRENCPWD);
    secchk.SetUSRID(Bytes("C1C2C3"));
    secchk.SetPASSWORD(u"hunter2");
    secchk.SetSECTKN(Bytes("DEADBEEF"));
    secchk.SetRDBNAM(u"DB1");
    CTraceDDM trace;
    trace.SetTraceLevel(2);
    secchk.Trace(&trace);
    // Called before the text is searched, so the formatted output is what gets checked for the
    // password.
    trace.Format();
    const std::string text = vyk::mfc::Utf16ToUtf8(trace.GetString().str());
    EXPECT_NE(text.find("PASSWORD"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("SECTKN"), std::string::npos);
    EXPECT_LT(text.find("SECMEC"), text.find("RDBNAM"));
    // Only USRID's bytes may be dumped: the token's bytes stay out of the data blocks.
    DWORD length = 0;
    int blocks = 0;
    // Walks the recorded blocks until a null pointer and receives each size in `length`. USRID has
    // 3 bytes and the token 4, so the size alone tells which of them was dumped.
    for (const void* p = trace.GetFirstData(length); p != nullptr; p = trace.GetNextData(length)) {
        ++blocks;
        EXPECT_EQ(length, 3u);
    }
    EXPECT_EQ(blocks, 1);

    // The setters are called in the reverse of the expected order, so the trace order must come
    // from the class and not from the calls.
    CPRPSQLSTT prp;
    prp.SetRDBNAM(u"DB1");
    prp.SetMONITOR(1);
    prp.SetRTNSQLDA(TRUE);
    CTraceDDM t2;
    t2.SetTraceLevel(1);
    prp.Trace(&t2);
    const std::string s2 = vyk::mfc::Utf16ToUtf8(t2.GetString().str());
    EXPECT_LT(s2.find("RTNSQLDA"), s2.find("MONITOR"));
    EXPECT_LT(s2.find("MONITOR"), s2.find("RDBNAM"));
}

TEST(CommandsAndReplies, EmitOrdersDifferFromMemberOrderWhereTheyMust) {
    // QRYCLSRLS is set before MONITOR, but MONITOR (0x1900) must be written first. The position on
    // the wire is fixed by Emit.
    CCLSQRY clsqry;
    clsqry.SetRDBNAM(u"DB1");
    clsqry.SetPKGSN(1);
    clsqry.SetQRYCLSRLS(CQRYCLSRLS::RELEASE);
    clsqry.SetMONITOR(2);
    CByteStream wire;
    clsqry.Emit(wire, 500);
    std::vector<WORD> order;
    // Starts behind the command's 4-byte header and steps by each parameter's own length word,
    // collecting the code points. This relies on plain, nonzero lengths; a zero length would keep
    // the loop in place.
    for (DWORD at = 4; at < wire.GetLength(); at += wire.GetWord(at)) order.push_back(wire.GetWord(at + 2));
    EXPECT_EQ(order, (std::vector<WORD>{0x2110, 0x210C, 0x1900, 0x215E}));

    CSECCHK taken;
    // Taking the token hands ownership to the caller, hence the unique_ptr, and gives null when
    // none was set. The parameter itself stays behind empty, so SECCHK still emits 0004 11DC and
    // has a total length of 8.
    EXPECT_EQ(taken.TakeSECTKN(), nullptr);
    taken.SetSECTKN(Bytes("0102"));
    std::unique_ptr<CByteStream> token(taken.TakeSECTKN());
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(ToHex(*token), "0102");
    EXPECT_EQ(Emitted(taken), "0008106E000411DC");
    CACCSEC accsec;
    // SECMGRNM is sent without data, as a header of 4 bytes.
    accsec.SetSECMGRNM();
    EXPECT_EQ(Emitted(accsec), "0008106D00041196");
}

// With names of up to 18 characters the fields have fixed places; a longer name switches the whole
// object to a layout where each name has a length word in front of it.
TEST(PackageNames, FixedAndExtendedLayoutsAndPadding) {
    CPKGNAMCSN pkg = SamplePackage(0x0102);
    CByteStream fixed;
    pkg.Emit(fixed, 500);
    EXPECT_EQ(fixed.GetWord(0), 68);
    EXPECT_EQ(fixed.GetByte(4 + 8), 0x40);  // EBCDIC blank after "SAMPLEDB"
    // At 20 characters this name no longer fits a fixed field. The object then takes 4 + 20 + 20 +
    // 22 + 8 + 2 = 76 bytes, where each name includes its 2-byte length.
    pkg.SetPackageName(u"A_PACKAGE_NAME_OF_19");
    CByteStream ext;
    pkg.Emit(ext, 500);
    EXPECT_GT(ext.GetWord(0), 75);
    EXPECT_EQ(ext.GetWord(4), 18);  // short names still take 18 bytes
    auto parsed = CreateFrom(ext, 500);
    auto* back = dynamic_cast<CPKGNAMCSN*>(parsed.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPackageName(), CStringW(u"A_PACKAGE_NAME_OF_19"));
    EXPECT_EQ(back->GetSectionNumber(), 0x0102);

    // An inner length running past the object is a length error, not an over-read.
    CByteStream bad = ext;
    // The stream was read to its end above, so the copy is put back to offset 0 before it is
    // parsed again.
    bad.SetCurrentOffset(0);
    // Claims 1024 bytes for the location in an object of less than 100. The outer length stays
    // correct, so only the check of the inner one can catch it.
    bad.SetWord(4, 0x0400);
    EXPECT_EQ(SynErrCd(CatchDDM([&] { CreateFrom(bad, 500); })), 0x0A);
    // 0x0040 is 64: the header and the 60 blanks appended below, which is less than the 68 bytes
    // of the fixed layout. Writing at GetLength() extends the stream by one byte each time.
    CByteStream shortLL = Hex("00402113");
    for (int i = 0; i < 60; ++i) shortLL.SetByte(shortLL.GetLength(), 0x40);
    EXPECT_EQ(SynErrCd(CatchDDM([&] { CreateFrom(shortLL, 500); })), 0x0A);

    CPKGNAMCT ct;
    ct.SetLocation(u"SAMPLEDB");
    ct.SetCollectionID(u"NULLID");
    ct.SetPackageName(u"SYSSH200");
    ct.SetConsistencyToken(u"5359534C564C3031");
    // Comparison with a CPKGNAMCT covers the names and the token, and section 7 plays no part.
    // Between two CPKGNAMCSN objects the section counts, so 7 and 8 differ.
    EXPECT_TRUE(SamplePackage(7) == ct);
    EXPECT_FALSE(SamplePackage(7) == SamplePackage(8));
}

TEST(PackageNames, RDBNAMIsExactlyEighteenBytes) {
    CRDBNAM r;
    // A short name is padded with blanks to 18 characters and a long one is cut without an error,
    // here from 20 letters to the first 18. Code comparing names read back must allow for the
    // padding.
    r.SetData(u"ABC", 0);
    CStringW text;
    r.GetData(text);
    EXPECT_EQ(text, CStringW(u"ABC               "));
    r.SetData(u"ABCDEFGHIJKLMNOPQRST", 0);
    r.GetData(text);
    EXPECT_EQ(text, CStringW(u"ABCDEFGHIJKLMNOPQR"));
    // Total lengths of 21 and 23 bytes, one on each side of the only accepted length, 22. A short
    // object gives 0x0A and a long one 0x09.
    for (const char* hex : {"00152110C1C2C3C4C5C6C7C8C9C1C2C3C4C5C6C7C8", "00172110C1C2C3C4C5C6C7C8C9C1C2C3C4C5C6C7C8C9C1"}) {
        CByteStream wire = Hex(hex);
        EXPECT_EQ(SynErrCd(CatchDDM([&] { CreateFrom(wire, 500); })), wire.GetLength() < 22 ? 0x0A : 0x09);
    }
}

TEST(ListParameters, IndexesOutsideTheListGiveNothing) {
    CByteStream wire = Hex("0008 11A2 0003 0009");
    auto o = CreateFrom(wire, 500);
    auto* secmec = dynamic_cast<CSECMEC*>(o.get());
    ASSERT_NE(secmec, nullptr);
    WORD values[2] = {0, 0};
    // The values come back with the last received first: 3 and 9 on the wire are read as 9 and 3.
    ASSERT_EQ(secmec->GetValues(values, 2), 2);
    EXPECT_EQ(values[0], 9);
    EXPECT_EQ(values[1], 3);
    EXPECT_EQ(CSECMEC().GetSECMECValue(), 0);

    // Indexes past the end and below zero both give null, so callers can probe without asking for
    // the size first, but must test the pointer.
    CPKGSNLST list;
    list.Add(SamplePackage(1));
    EXPECT_NE(list.GetPKGNAMCSN(0), nullptr);
    EXPECT_EQ(list.GetPKGNAMCSN(1), nullptr);
    EXPECT_EQ(list.GetPKGNAMCSN(-1), nullptr);

    // SRVLSRV (1, IP A), (2, SNA B), (3, IP C) in one received object becomes three entries.
    CByteStream srv = Hex(
        "004B244E 0006244C0003"
        "0041244D 0006244F0001 000A11E80A0000010032"
        "0006244F0002 001711E9D5C5E3C14BD3E4F14040404040404040400001"
        "0006244F0003 000A11E8C0A800010033");
    auto l = CreateFrom(srv, 500);
    auto* srvlst = dynamic_cast<CSRVLST*>(l.get());
    ASSERT_NE(srvlst, nullptr);
    ASSERT_EQ(srvlst->GetNumSRVLSRV(), 3);
    EXPECT_EQ(srvlst->GetSRVLSRV(0)->GetIPADDR()->GetAddress() & 0xFF, 0x0Au);
    ASSERT_NE(srvlst->GetSRVLSRV(1)->GetSNAADDR(), nullptr);
    EXPECT_EQ(srvlst->GetSRVLSRV(2)->GetSRVPRTY(), 3);
    EXPECT_EQ(srvlst->GetSRVLSRV(3), nullptr);
    CByteStream again;
    // The list is emitted and parsed again, and then the two objects are compared instead of their
    // bytes.
    srvlst->Emit(again, 500);
    auto l2 = CreateFrom(again, 500);
    EXPECT_TRUE(*dynamic_cast<CSRVLST*>(l2.get()) == *srvlst);

    CBNDOPTVL vl;
    EXPECT_TRUE(vl.GetValue(0).IsEmpty());
    // 0xFF separates the values, so C1 FF C2 FF holds three: "A", "B" and an empty one after the
    // last separator. The empty one has to be kept, or the emitted bytes would lose their final
    // FF.
    CByteStream bnd = Hex("0008 2145 C1FF C2FF");
    auto v = CreateFrom(bnd, 500);
    auto* values3 = dynamic_cast<CBNDOPTVL*>(v.get());
    ASSERT_NE(values3, nullptr);
    EXPECT_EQ(values3->GetNumValues(), 3);
    EXPECT_EQ(values3->GetValue(1), CStringW(u"B"));
    EXPECT_TRUE(values3->GetValue(5).IsEmpty());
    EXPECT_EQ(Emitted(*values3), "00082145C1FFC2FF");
}

TEST(ParameterObjects, TypeDefinitionNamesVerifyAndEmitTheirValue) {
    CByteStream wire = Hex("000D002F D8E3C4E2D8D3E7F8F6");  // "QTDSQLX86" in EBCDIC
    auto o = CreateFrom(wire, 500);
    auto* name = dynamic_cast<CTYPDEFNAM*>(o.get());
    ASSERT_NE(name, nullptr);
    // Parsing only keeps the text. The matching constant stays ENV_NONE until Verify() is called,
    // so code that reads GetValue() on a received name must verify it first.
    EXPECT_EQ(name->GetValue(), CTYPDEFNAM::ENV_NONE);
    name->Verify();
    EXPECT_EQ(name->GetValue(), CTYPDEFNAM::ENV_X86);
    // Setting a constant replaces the received text as well, so the emitted name ends in the
    // EBCDIC digits 400.
    name->SetValue(CTYPDEFNAM::ENV_400);
    EXPECT_EQ(Emitted(*name, 500), "000D002FD8E3C4E2D8D3F4F0F0");
    CTYPDEFNAM other;
    // An unknown name can be stored freely; it is refused only in Verify(), as 0x1252 with the
    // code point 0x002F.
    other.SetData(u"QTDSQLXYZ", 0);
    auto e = CatchDDM([&] { other.Verify(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCode(), 0x1252);
    EXPECT_EQ(e->GetSubcode(), 0x002F);
}

TEST(ParameterObjects, AddressesParseTraceAndRefuseBadLengths) {
    CByteStream wire = Hex("000A11E8 0A000001 0032");
    auto o = CreateFrom(wire, 500);
    auto* ip = dynamic_cast<CIPADDR*>(o.get());
    ASSERT_NE(ip, nullptr);
    // The first octet, 10, sits in the low byte, so the address is held in network byte order as
    // seen on a little-endian machine. The port 0x0032 is traced in decimal as 50.
    EXPECT_EQ(ip->GetAddress() & 0xFF, 0x0Au);
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    ip->Trace(&trace);
    const std::string text = vyk::mfc::Utf16ToUtf8(trace.GetString().str());
    EXPECT_NE(text.find("[10.0.0.1]"), std::string::npos);
    EXPECT_NE(text.find("50"), std::string::npos);
    EXPECT_EQ(Emitted(*ip), "000A11E80A0000010032");
    // Lengths 9 and 11 lie on either side of the exact 10 = 4 + 4 for the address + 2 for the
    // port, and again give 0x0A when too short and 0x09 when too long.
    for (const char* bad : {"000911E80A000001 00", "000B11E80A00000100 3200"}) {
        CByteStream b = Hex(bad);
        EXPECT_EQ(SynErrCd(CatchDDM([&] { CreateFrom(b, 500); })), b.GetWord(0) < 10 ? 0x0A : 0x09);
    }
    CSNAADDR sna;
    // The LU name is padded with blanks to 17 characters.
    sna.SetLU(u"NETA.LU1");
    EXPECT_EQ(sna.GetLU(), CStringW(u"NETA.LU1         "));
    CByteStream tp;
    // Setting an empty TP does not leave it empty: it reads back as one zero byte.
    sna.SetTP(tp);
    CByteStream held;
    sna.GetTP(&held);
    EXPECT_EQ(ToHex(held), "00");
    // An address without the priority before it is refused.
    CByteStream orphan = Hex("000E244D 000A11E80A0000010032");
    auto e = CatchDDM([&] { CreateFrom(orphan, 500); });
    EXPECT_EQ(SynErrCd(e), 0x0E);
    // The code point reported is 0x11E9, that of the SNA address, although the object received
    // here is an IP address.
    EXPECT_EQ(SyntaxCodePoint(e), 0x11E9);
}

TEST(ReplyMessages, SubcodesAndDroppedMembers) {
    // The manager list has two pairs, 2407 at level 7 and 1403 at level 7. The first manager
    // listed becomes the subcode, and a reply without any manager gives 0.
    CByteStream mgr = Hex("0016 1210 000611490008 000C14042407000714030007");
    auto m = CreateFrom(mgr, 500);
    EXPECT_EQ(m->GetSubcode(), 0x2407);
    EXPECT_EQ(dynamic_cast<CMGRLVLRM*>(m.get())->GetMGRLevel(0x1403), 7);
    EXPECT_EQ(CMGRLVLRM().GetSubcode(), 0);

    // RECCNT and FILNAM are dropped from a resource-limits reply, however often they come.
    CByteStream rsc = Hex("0024 1233 000611490008 0006111F2407 0008111A00000001 0006110EC1C1 0006110EC2C2");
    auto r = CreateFrom(rsc, 500);
    EXPECT_EQ(r->GetSubcode(), 0x2407);
    EXPECT_EQ(Emitted(*r, 500), "001012330006114900080006111F2407");

    // OPNQRYRM drops QRYOPTVAL; QRYNOPRM writes RDBNAM, SRVDGN, PKGNAMCSN, SVRCOD.
    CByteStream opn = Hex("0020 2205 000611490000 000621022417 0008215F00000000 0008215F00000001");
    auto q = CreateFrom(opn, 500);
    EXPECT_EQ(dynamic_cast<COPNQRYRM*>(q.get())->GetQRYPRCTYP(), 0x2417);
    const CPKGNAMCSN pkg = SamplePackage(1);
    // No SRVDGN is set, so it leaves no gap and just three code points are expected. SVRCOD is
    // among them without a call to its setter, and the reply parses back without an error.
    CQRYNOPRM noprm(&pkg, u"DB1");
    CByteStream wire;
    noprm.Emit(wire, 500);
    std::vector<WORD> order;
    for (DWORD at = 4; at < wire.GetLength(); at += wire.GetWord(at)) order.push_back(wire.GetWord(at + 2));
    EXPECT_EQ(order, (std::vector<WORD>{0x2110, 0x2113, 0x1149}));
    EXPECT_EQ(CatchDDM([&] { CreateFrom(wire, 500); }), nullptr);
}
