// Tests of the SQL error: DDM reply mapping, communication errors, tokens, predicates and texts.
#include "kverror/CSQLError.h"

#include "kverror/tests/kverror_test_util.h"
#include "kvddm/CDDM.h"
#include "platform/kvbytstr/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using kverror_test::Utf8;

class SQLErrors : public kverror_test::ProductStrings {};

std::string Name(WORD cp) {
    CStringW s;
    CDDM::GetCodePointName(s, cp);
    return Utf8(s);
}

// Builds the two-token form: the code point's name, the U+00FF delimiter, then the origin and
// subcode bytes in hexadecimal. Origin 2 with subcode 0x0E gives X'020E'.
std::string FormA(WORD cp, int origin, WORD sub) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "X'%02X%02X'", origin, sub);
    return Name(cp) + Utf8(CStringW(u"\u00FF")) + hex;
}

// One reply and the SQL error expected from it. The last member names the shape of the message
// tokens, which the switch in the test turns into text.
struct DdmRow {
    WORD codePoint;
    WORD svrcod;
    WORD subcode;
    long sqlcode;
    const char16_t* sqlstate;
    enum { Empty, FormA_, SubName, FormB, Bind, MgrLvl, Rsclmt, Other } errmc;
};

// The result depends on the code point together with the severity, and for some replies on the
// subcode. For example, 0x1254 gives -30000 at severity 8, -30020 at 16 and the catch-all -30074
// at 4, while 0x2225 gives -426 or -427 by its subcode.
TEST_F(SQLErrors, EveryReplyMessageMapsToItsSqlcodeAndSqlstate) {
    const DdmRow rows[] = {
        {0x121C, 8, 0x0E, -30000, u"58008", DdmRow::FormA_},  // CMDATHRM
        {0x1245, 8, 0x12, -30000, u"58008", DdmRow::FormA_},  // PRCCNVRM
        {0x124C, 8, 0x0E, -30000, u"58008", DdmRow::FormA_},  // SYNTAXRM
        {0x1254, 8, 0, -30000, u"58008", DdmRow::FormA_},     // CMDCHKRM
        {0x125F, 8, 0, -30000, u"58008", DdmRow::FormA_},     // TRGNSPRM
        {0x2202, 8, 0, -30000, u"58008", DdmRow::FormA_},     // QRYNOPRM
        {0x2204, 8, 0, -30000, u"58008", DdmRow::FormA_},     // RDBNACRM
        {0x2207, 8, 0, -30000, u"58008", DdmRow::FormA_},     // RDBACCRM
        {0x220A, 8, 0, -30000, u"58008", DdmRow::FormA_},     // DSCINVRM
        {0x220E, 8, 0, -30000, u"58008", DdmRow::FormA_},     // DTAMCHRM
        {0x220F, 8, 0, -30000, u"58008", DdmRow::FormA_},     // QRYPOPRM
        {0x221D, 8, 0, -30000, u"58008", DdmRow::FormA_},     // CMDVLTRM
        {0x2225, 8, 1, -426, u"2D528", DdmRow::Empty},        // CMMRQSRM
        {0x2225, 8, 2, -427, u"2D529", DdmRow::Empty},
        {0x1232, 16, 0, -30020, u"58009", DdmRow::FormA_},    // AGNPRMRM
        {0x1245, 32, 0, -30020, u"58009", DdmRow::FormA_},
        {0x1254, 16, 0, -30020, u"58009", DdmRow::FormA_},
        {0x1218, 8, 0, -30020, u"58009", DdmRow::FormA_},     // MGRDEPRM
        {0x1250, 8, 0x2414, -30070, u"58014", DdmRow::SubName},  // CMDNSPRM
        {0x1253, 8, 0x2414, -30071, u"58015", DdmRow::SubName},  // OBJNSPRM
        {0x2202, 4, 0, -501, u"24501", DdmRow::Empty},
        {0x2211, 8, 0, -30061, u"52017", DdmRow::Empty},      // RDBNFNRM
        {0x2209, 8, 0, -30050, u"58011", DdmRow::Bind},       // PKGBPARM
        {0x2206, 8, 0, -30051, u"58012", DdmRow::Empty},      // PKGBNARM
        {0x2201, 4, 0, 863, u"01539", DdmRow::Empty},         // ACCRDBRM
        {0x1210, 8, 0x2407, -30021, u"58010", DdmRow::MgrLvl},   // MGRLVLRM
        {0x1251, 8, 0x2110, -30072, u"58016", DdmRow::FormB},    // PRMNSPRM
        {0x2203, 8, 0, -1403, u"59007", DdmRow::Empty},       // RDBATHRM
        {0x1252, 8, 0x2110, -30073, u"58017", DdmRow::FormB},    // VALNSPRM
        {0x1233, 8, 0x1403, -30040, u"57012", DdmRow::Rsclmt},   // RSCLMTRM
        {0x1233, 16, 0x1403, -30040, u"57012", DdmRow::Rsclmt},
        {0x1233, 64, 0x1403, -30041, u"57013", DdmRow::Rsclmt},
        {0x1254, 4, 0, -30074, u"58018", DdmRow::Other},      // a severity no rule lists
        {0x2201, 8, 0, -30074, u"58018", DdmRow::Other},
        {0x1233, 4, 0, -30074, u"58018", DdmRow::Other},
        {0x1232, 8, 0, -30074, u"58018", DdmRow::Other},
    };
    const std::string delim = Utf8(CStringW(u"\u00FF"));
    for (const DdmRow& r : rows) {
        // Names the row in a failure message, as all rows share the same checks.
        SCOPED_TRACE(Name(r.codePoint) + " SVRCOD " + std::to_string(r.svrcod));
        // Origin flag 1 is used for every row, which is why the expected origin byte is 2. The
        // next test covers flag 0.
        CDDMError ddm(r.codePoint, r.subcode, 1);
        // The severity has to be in place before the SQL error is built from the reply, since it
        // helps choose the SQLCODE.
        ddm.SetSVRCOD(r.svrcod);
        CSQLError sql(&ddm);
        EXPECT_EQ(sql.GetSQLCode(), r.sqlcode);
        EXPECT_EQ(Utf8(sql.GetSQLState()), Utf8(CStringW(r.sqlstate)));
        std::string expected;
        char buf[64];
        switch (r.errmc) {
        case DdmRow::Empty: break;
        case DdmRow::FormA_: expected = FormA(r.codePoint, 2, r.subcode); break;
        case DdmRow::SubName: expected = Name(r.subcode); break;
        // Here the first byte is the origin and the second is zero; the subcode appears by name
        // instead.
        case DdmRow::FormB: expected = Name(r.subcode) + ":X'0200'"; break;
        case DdmRow::Bind: expected = "BIND"; break;
        case DdmRow::MgrLvl: expected = Name(r.subcode) + delim + "*"; break;
        case DdmRow::Rsclmt: expected = "*" + delim + Name(r.subcode); break;
        case DdmRow::Other:
            // The severity is written in decimal and padded to four digits, so 4 becomes (0004).
            std::snprintf(buf, sizeof buf, " (%04d)", r.svrcod);
            expected = Name(r.codePoint) + buf;
            break;
        }
        EXPECT_EQ(Utf8(sql.GetSQLErrMsg()), expected);
    }
}

TEST_F(SQLErrors, RequesterSideRepliesCarryOriginByteOne) {
    // Origin flag 0 gives origin byte 01 where the table above had 02, so subcode 0x0E shows as
    // X'010E'.
    CDDMError syntax(0x124C, 0x0E, 0);
    CSQLError a(&syntax);
    ASSERT_EQ(a.GetTokens().size(), 2u);
    EXPECT_EQ(Utf8(a.GetTokens()[0]), Name(0x124C));
    EXPECT_EQ(Utf8(a.GetTokens()[1]), "X'010E'");
    CDDMError prm(0x1251, 0x2110, 0);
    CSQLError b(&prm);
    EXPECT_EQ(Utf8(b.GetSQLErrMsg()), Name(0x2110) + ":X'0100'");
}

TEST_F(SQLErrors, CommunicationErrorsNameTheirCodes) {
    CTCPError tcp(10061);
    CSQLError fromTcp(&tcp);
    EXPECT_EQ(fromTcp.GetSQLCode(), -30080);
    EXPECT_EQ(Utf8(fromTcp.GetSQLState()), "58019");
    ASSERT_EQ(fromTcp.GetTokens().size(), 1u);
    EXPECT_EQ(Utf8(fromTcp.GetTokens()[0]), "WSAECONNREFUSED");

    CCPICError cpic(4);
    // Code 4 has no name in the table, so the token is the code as eight hexadecimal digits.
    CSQLError fromCpic(&cpic);
    ASSERT_EQ(fromCpic.GetTokens().size(), 1u);
    EXPECT_EQ(Utf8(fromCpic.GetTokens()[0]), "x'00000004'");

    // Both codes are passed with their bytes reversed: 0x0100 stands for 0001 and 0x56010000 for
    // 00000156. Each must be swapped before its name is looked up.
    CAPPCError appc(0x0100, 0x56010000);  // PARAMETER_CHECK, secondary 00000156
    CSQLError fromAppc(&appc);
    ASSERT_EQ(fromAppc.GetTokens().size(), 2u);
    EXPECT_EQ(Utf8(fromAppc.GetTokens()[0]), "PARAMETER_CHECK");
    EXPECT_EQ(Utf8(fromAppc.GetTokens()[1]), "CNOS_MODE_CLOSED");
    // Codes without a name show the swap directly: 0x0400 prints as 0004 and 0x78563412 as
    // 12345678. The primary code has four digits, the secondary eight.
    CAPPCError unknown(0x0400, 0x78563412);
    CSQLError fromUnknown(&unknown);
    ASSERT_EQ(fromUnknown.GetTokens().size(), 2u);
    EXPECT_EQ(Utf8(fromUnknown.GetTokens()[0]), "X'0004'");
    EXPECT_EQ(Utf8(fromUnknown.GetTokens()[1]), "X'12345678'");
}

TEST_F(SQLErrors, ReturnCodeNamesFallBackToHexadecimal) {
    // Zero has a name here, and -1 is printed as an unsigned 32-bit value, which gives eight Fs.
    struct { long code; const char* name; } cpic[] = {{999, "CM_OPERATION_CANCELLED"}, {0, "CM_OK"}, {4, "x'00000004'"}, {-1, "x'FFFFFFFF'"}};
    for (auto& c : cpic) {
        CStringW s;
        CCPICError::GetReturnCodeString(c.code, s);
        EXPECT_EQ(Utf8(s), c.name);
    }
    CStringW s;
    // Unlike in the CPI-C table, zero has no name among the TCP codes and falls back to
    // hexadecimal.
    CTCPError::GetErrorCodeString(0, s);
    EXPECT_EQ(Utf8(s), "x'00000000'");
    CTCPError::GetErrorCodeString(11004, s);
    EXPECT_EQ(Utf8(s), "WSANO_DATA");
    CODBCError::GetReturnCodeString(-1, s);
    EXPECT_EQ(Utf8(s), "x'FFFFFFFF'");
    // Dictionary codes print with four digits, not eight.
    CDictError::GetCodeString(0x1A, s);
    EXPECT_EQ(Utf8(s), "x'001A'");
}

TEST_F(SQLErrors, TokensSplitAtEveryDelimiter) {
    // Empty tokens at the start and in the middle are kept, but a delimiter at the very end adds
    // none, and an empty text has no tokens. The last case holds a character of two UTF-16 units,
    // which must come through the split whole.
    struct { const char16_t* errmc; std::vector<std::string> tokens; } cases[] = {
        {u"A\u00FF\u00FFB", {"A", "", "B"}},
        {u"A\u00FF", {"A"}},
        {u"\u00FFA", {"", "A"}},
        {u"", {}},
        {u"\U0001F600\u00FFz", {"\xF0\x9F\x98\x80", "z"}},
    };
    for (auto& c : cases) {
        CSQLError e;
        e.SetSQLErrMsg(c.errmc);
        std::vector<std::string> got;
        for (const auto& t : e.GetTokens()) got.push_back(Utf8(t));
        EXPECT_EQ(got, c.tokens);
    }
    CSQLError bytes;
    const unsigned char raw[] = {'T', '1', ';', 'x', 'y'};
    // Replaces the default U+00FF, so that T1;x splits at the semicolon.
    bytes.SetSQLErrMsgDelim(u';');
    // The array has no terminator, so the length alone marks the end; 4 leaves out the y.
    bytes.SetSQLErrMsg(raw, 4);
    ASSERT_EQ(bytes.GetTokens().size(), 2u);
    EXPECT_EQ(Utf8(bytes.GetTokens()[0]), "T1");
    EXPECT_EQ(Utf8(bytes.GetTokens()[1]), "x");  // the length given, not the buffer's
}

TEST_F(SQLErrors, SqlstatePredicates) {
    // Class 01 does not settle the matter: 01004 and 01S07 count as errors, 01545 as a warning.
    // 02000 is both a warning and no data, and a state that is too short is an error.
    struct { const char16_t* state; bool success, warning, error, noData, notFound, duplicate; } cases[] = {
        {u"00000", true, false, false, false, false, false},
        {u"01004", false, false, true, false, false, false},
        {u"01S07", false, false, true, false, false, false},
        {u"01545", false, true, false, false, false, false},
        {u"02000", false, true, false, true, false, false},
        {u"42S02", false, false, true, false, true, false},
        {u"42704", false, false, true, false, true, false},
        {u"42S21", false, false, true, false, false, true},
        {u"0", false, false, true, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(Utf8(CStringW(c.state)));
        // The SQLCODE is -1 for every state, so the answers must come from the SQLSTATE: 00000 is
        // a success all the same.
        CSQLError e(-1, c.state);
        // Asking through the base class checks that callers holding a plain CError get the SQL
        // answers too.
        const CError& base = e;
        // BOOL is an integer type, so the cast lets any nonzero answer compare equal to true.
        EXPECT_EQ(bool(base.IsSQLSuccess()), c.success);
        EXPECT_EQ(bool(base.IsSQLWarning()), c.warning);
        EXPECT_EQ(bool(base.IsSQLError()), c.error);
        EXPECT_EQ(bool(base.IsSQLSuccessOrWarning()), c.success || c.warning);
        EXPECT_EQ(bool(base.IsSQLNoDataFound()), c.noData);
        EXPECT_EQ(bool(base.IsSQLObjectNotFound()), c.notFound);
        EXPECT_EQ(bool(base.IsSQLDuplicateObject()), c.duplicate);
    }
    // The help number follows the sign of the SQLCODE: one each for negative, zero and positive.
    EXPECT_EQ(CSQLError(-5, u"x").GetHelpID(), 40137u);
    EXPECT_EQ(CSQLError(0, u"x").GetHelpID(), 40143u);
    EXPECT_EQ(CSQLError(5, u"x").GetHelpID(), 40138u);
}

std::string Text(const CSQLError& e) {
    CStringW s;
    e.GetString(s);
    return Utf8(s);
}

TEST_F(SQLErrors, MessageTextComesFromTheServersProductTable) {
    CSQLError e(-158, u"42811");
    e.SetSQLErrMsg(u"V1");
    // The product ID selects the message table and its release: SQL02010 finds the release 2 row
    // for -158.
    e.SetServerProductID(u"SQL02010");
    EXPECT_EQ(Text(e), "Release-2 text for V1. [SQLCODE -158, SQLSTATE 42811]");
    // Another release falls to the general row of the table, and there is none for -158.
    e.SetServerProductID(u"SQL08010");
    EXPECT_EQ(Text(e), "SQL error -158 (42811):V1");

    // The trailing blanks of the SQLSTATE must not show in the text.
    CSQLError notFound(-204, u"42704  ");
    notFound.SetSQLErrMsg(u"T1\u00FFLIB");
    notFound.SetServerProductID(u"QSQ04010");
    EXPECT_EQ(Text(notFound), "T1 in LIB not found. [SQLCODE -204, SQLSTATE 42704]");
    // A product without a table gets the general text, where the tokens are joined by line breaks
    // instead of being put into a message.
    notFound.SetServerProductID(u"XYZ01");
    EXPECT_EQ(Text(notFound), "SQL error -204 (42704):T1\r\nLIB");

    // A blank SQLSTATE shows as (none), a positive SQLCODE gets a plus sign, and without tokens
    // the text ends in a full stop instead of a colon.
    CSQLError none(100, u"     ");
    EXPECT_EQ(Text(none), "SQL error +100 ((none)).");
    // A complete message replaces the built text and is also what GetSQLErrMsg then returns.
    none.SetCompleteMessage(u"Told by the caller");
    EXPECT_EQ(Text(none), "Told by the caller");
    EXPECT_EQ(Utf8(none.GetSQLErrMsg()), "Told by the caller");
}

TEST_F(SQLErrors, TablesAreReadFromTheDataFile) {
    // A row added to the file takes effect without a rebuild.
    const auto path = std::filesystem::path(getenv("VYK_HOME")) / "tables.txt";
    {
        // The inner scope closes the stream, so the rows are on disk before the file is loaded.
        std::ofstream out(path);
        // Each section holds rows of a code, a tab and a value. For messages the value is the id
        // of a resource string, for winsock the name itself.
        out << "[messages DSN]\n-999\t50555\n[winsock]\n10061\tREFUSED_HERE\n";
    }
    ASSERT_TRUE(vyk::kverror::SetTablesPath(path));
    // The row only points at id 50555, so the string must exist in the product module before the
    // text is asked for.
    vyk::mfc::SetModuleString(m_product, 50555, std::string("Added row %1."));
    CSQLError e(-999, u"58000");
    e.SetSQLErrMsg(u"Z");
    e.SetServerProductID(u"DSN07");
    EXPECT_EQ(Text(e), "Added row Z. [SQLCODE -999, SQLSTATE 58000]");
    CStringW s;
    CTCPError::GetErrorCodeString(10061, s);
    EXPECT_EQ(Utf8(s), "REFUSED_HERE");
    // A failed load does not keep the earlier rows: 10061 loses its name and prints as hexadecimal
    // 0000274D.
    EXPECT_FALSE(vyk::kverror::SetTablesPath(path.parent_path() / "missing.txt"));
    CTCPError::GetErrorCodeString(10061, s);
    EXPECT_EQ(Utf8(s), "x'0000274D'");
    // By default the copy the build put beside the library is read.
    ASSERT_TRUE(vyk::kverror::SetTablesPath({}));
    EXPECT_EQ(vyk::kverror::TablesPath().filename(), "kverror-tables.txt");
    // The default must be the built copy, not the one in the source tree.
    EXPECT_NE(vyk::kverror::TablesPath().parent_path(), (vyktest::SourceDir() / "kverror" / "data"));
    CTCPError::GetErrorCodeString(10061, s);
    EXPECT_EQ(Utf8(s), "WSAECONNREFUSED");
}

// The first four inserts lose their leading zeros and the fifth stays as it is, so 00120 becomes
// 120 but the last 007 is kept. A run of zeros keeps one digit, and an empty insert stays empty.
TEST_F(SQLErrors, Sqlcode495DropsLeadingZerosOfTheFirstInserts) {
    // The test brings its own string and row for 495, so it does not depend on the wording of the
    // built tables.
    vyk::mfc::SetModuleString(m_product, 51900, std::string("Cost %1/%2/%3/%4/%5."));
    const auto path = std::filesystem::path(getenv("VYK_HOME")) / "t495.txt";
    { std::ofstream(path) << "[messages SQL]\n495\t51900\n"; }
    ASSERT_TRUE(vyk::kverror::SetTablesPath(path));
    CSQLError e(495, u"01616");
    e.SetSQLErrMsg(u"0000\u00FF00120\u00FF\u00FF7\u00FF007");
    // The letters SQL lead to the section written above.
    e.SetServerProductID(u"SQL05");
    EXPECT_EQ(Text(e), "Cost 0/120//7/007. [SQLCODE +495, SQLSTATE 01616]");
}

} // namespace
