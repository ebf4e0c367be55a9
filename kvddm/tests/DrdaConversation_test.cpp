// Conversations with a real DRDA server on loopback, built and read only with kvddm objects: server
// attributes, security and database access, a prepared query with its data, a failing statement
// and a commit. Every socket operation is bounded by a timeout.
#include "kvddm/CDDMException.h"
#include "kvddm/CDSS.h"
#include "kvddm/Commands.h"
#include "kvddm/ReplyData.h"
#include "kvddm/ProtocolReplies.h"
#include "kvddm/ReplyMessages.h"
#include "kvddm/ServerAttributes.h"
#include "platform/kvccsmgr/ccsid.h"
#include "kvddm/tests/DrdaConnection.h"
#include "kvddm/tests/ddm_test_util.h"
#include "platform/testing/drda_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Character parameters travel in EBCDIC: the Unicode manager is not offered in EXCSAT.
constexpr WORD kCCSID = 500;
// The database name is 18 bytes, as RDBNAM must be; the attribute creates the database.
std::u16string RdbName() { return u"ddmtst;create=true"; }

using kvddm_test::Connection;
using kvddm_test::Find;
using kvddm_test::HexOf;
using kvddm_test::Objects;
using kvddm_test::Part;

CByteStream Ebcdic(const std::u16string& text) { return kvddm_test::Ebcdic(text, kCCSID); }

CDDM* FindCodePoint(const std::vector<CDDM*>& objects, WORD cp) {
    for (CDDM* o : objects)
        if (o->GetCodePoint() == cp) return o;
    return nullptr;
}

CPKGNAMCSN Package(WORD wSection) {
    CPKGNAMCSN p;
    p.SetLocation(RdbName().c_str());
    p.SetCollectionID(u"NULLID");
    p.SetPackageName(u"SYSSH200");
    p.SetConsistencyToken(Ebcdic(u"SYSLVL01"));
    p.SetSectionNumber(wSection);
    return p;
}

// The statement text as an SQLSTT object: a nullable mixed-byte string in UTF-8 (the CCSID the
// requester names for mixed data in ACCRDB), then a null single-byte string.
std::unique_ptr<CBytesDDM> StatementText(const std::string& sql) {
    CByteStream data;
    data.SetByte(0, 0x00);
    data.SetDWord(1, static_cast<DWORD>(sql.size()));
    data.Append(sql.data(), static_cast<DWORD>(sql.size()));
    data.SetByte(data.GetLength(), 0xFF);
    auto stt = std::make_unique<CBytesDDM>(0x2414);
    stt->SetData(data);
    return stt;
}

// SQLCODE and SQLSTATE of an SQLCARD's communication area (null: no SQLCA).
struct SqlStatus {
    int32_t sqlcode;
    std::string sqlstate;
};

std::optional<SqlStatus> ReadSqlca(const CByteStream& bytes, DWORD at = 0) {
    if (!bytes.AreBytesAvailable(at, 10) || bytes.GetByte(at) != 0x00) return std::nullopt;
    SqlStatus s{static_cast<int32_t>(bytes.GetDWord(at + 1)), {}};
    for (DWORD i = 0; i < 5; ++i) s.sqlstate += static_cast<char>(bytes.GetByte(at + 5 + i));
    return s;
}

std::optional<SqlStatus> SqlcardStatus(const std::vector<CDDM*>& objects) {
    auto* card = dynamic_cast<CBytesDDM*>(FindCodePoint(objects, 0x2408));
    if (card == nullptr || card->GetData() == nullptr) return std::nullopt;
    return ReadSqlca(*card->GetData());
}

class DrdaConversation : public testing::Test {
protected:
    void SetUp() override {
        if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "no DRDA server on this machine";
        m_home = std::filesystem::temp_directory_path() /
                 ("kvddm-drda-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        m_peer = std::make_unique<vyktest::DrdaPeer>(m_home);
        m_conn = std::make_unique<Connection>(*m_peer, kCCSID);
        ASSERT_TRUE(m_conn->IsOpen());
    }
    void TearDown() override {
        m_conn.reset();
        m_peer.reset();
        std::error_code ec;
        if (!m_home.empty()) std::filesystem::remove_all(m_home, ec);
    }

    std::vector<CDDM*> Exchange(const std::vector<Part>& parts) {
        m_chain = m_conn->Exchange(parts);
        EXPECT_NE(m_chain, nullptr) << "no complete reply; received " << m_conn->ReceivedHex() << "\n"
                                    << m_peer->Log();
        if (m_chain == nullptr) return {};
        return Objects(*m_chain);
    }

    CEXCSATRD* ExchangeServerAttributes() {
        CEXCSAT excsat;
        excsat.SetEXTNAM(u"kvddm-test");
        excsat.SetSRVCLSNM(u"KVDDM");
        excsat.SetSRVNAM(u"localhost");
        excsat.SetSRVRLSLV(Ebcdic(u"KVD01000"));
        excsat.SetMGRLevel(0x1403, 7);  // AGENT
        excsat.SetMGRLevel(0x2407, 7);  // SQLAM
        excsat.SetMGRLevel(0x240F, 7);  // RDB
        excsat.SetMGRLevel(0x1440, 7);  // SECMGR
        excsat.SetMGRLevel(0x1474, 5);  // CMNTCPIP
        return Find<CEXCSATRD>(Exchange({{&excsat, CDSS::RQSDSS, 1}}));
    }

    // EXCSAT, ACCSEC and SECCHK; asserts each step.
    void SignOn() {
        ASSERT_NE(ExchangeServerAttributes(), nullptr);
        CACCSEC accsec;
        accsec.SetRDBNAM(RdbName().c_str());
        accsec.AddSECMECValue(CSECMEC::USRIDPWD);
        auto accsecReply = Exchange({{&accsec, CDSS::RQSDSS, 2}});
        auto* accsecrd = Find<CACCSECRD>(accsecReply);
        ASSERT_NE(accsecrd, nullptr) << m_conn->ReceivedHex();
        ASSERT_TRUE(accsecrd->HasSECMEC(CSECMEC::USRIDPWD));

        CSECCHK secchk;
        secchk.SetRDBNAM(RdbName().c_str());
        secchk.AddSECMECValue(CSECMEC::USRIDPWD);
        secchk.SetUSRID(Ebcdic(u"TESTER"));
        secchk.SetPASSWORD(u"secret");
        auto secchkReply = Exchange({{&secchk, CDSS::RQSDSS, 3}});
        auto* secchkrm = Find<CSECCHKRM>(secchkReply);
        ASSERT_NE(secchkrm, nullptr) << m_conn->ReceivedHex();
        ASSERT_EQ(secchkrm->GetSECCHKCD(), 0);
        ASSERT_EQ(secchkrm->GetSubcode(), 0);
    }

    // An ACCRDB for the test database with the given access class.
    void FillAccessRequest(CACCRDB& accrdb, WORD wRDBACCCL) {
        accrdb.SetRDBNAM(RdbName().c_str());
        accrdb.SetRDBACCCL(wRDBACCCL);
        accrdb.SetPRDID(Ebcdic(u"DNC10142"));
        accrdb.SetTYPDEFNAM(CTYPDEFNAM::ENV_JVM);
        accrdb.SetTYPDEFOVRSingle(1208);
        accrdb.SetTYPDEFOVRDouble(1200);
        accrdb.SetTYPDEFOVRMixed(1208);
        accrdb.SetCRRTKN(Ebcdic(u"KVDDM.TEST01"));
    }

    // Signs on and opens the database; asserts each step.
    void Connect() {
        SignOn();
        if (HasFatalFailure()) return;
        CACCRDB accrdb;
        FillAccessRequest(accrdb, 0x2407);
        auto accrdbReply = Exchange({{&accrdb, CDSS::RQSDSS, 4}});
        m_accrdbrm = Find<CACCRDBRM>(accrdbReply);
        ASSERT_NE(m_accrdbrm, nullptr) << m_conn->ReceivedHex();
    }

    // One statement executed at once; returns the reply objects.
    std::vector<CDDM*> ExecuteImmediate(const std::string& sql, WORD wSection) {
        CEXCSQLIMM imm;
        const CPKGNAMCSN pkg = Package(wSection);
        imm.SetPKGNAMCSN(&pkg);
        auto stt = StatementText(sql);
        return Exchange({{&imm, CDSS::RQSDSS, 10}, {stt.get(), CDSS::OBJDSS, 10}});
    }

    std::vector<CDDM*> Commit() {
        CRDBCMM cmm;
        return Exchange({{&cmm, CDSS::RQSDSS, 20}});
    }

    std::filesystem::path m_home;
    std::unique_ptr<vyktest::DrdaPeer> m_peer;
    std::unique_ptr<Connection> m_conn;
    std::unique_ptr<CDSSChain> m_chain;
    CACCRDBRM* m_accrdbrm = nullptr;
};

} // namespace

TEST_F(DrdaConversation, ServerAttributesNameTheServerClassAndManagerLevels) {
    CEXCSATRD* reply = ExchangeServerAttributes();
    ASSERT_NE(reply, nullptr) << m_conn->ReceivedHex();
    CStringW serverClass;
    reply->GetSRVCLSNM(serverClass);
    EXPECT_FALSE(serverClass.IsEmpty());
    ASSERT_NE(reply->GetMGRLVLLS(), nullptr);
    EXPECT_GE(reply->GetMGRLVLLS()->GetManagers(), 1);
    EXPECT_NE(reply->GetMGRLevel(0x2407), 0);
    EXPECT_NE(reply->GetMGRLevel(0x1403), 0);
}

TEST_F(DrdaConversation, SecurityCheckWithPasswordGivesAccessToTheDatabase) {
    Connect();
    ASSERT_NE(m_accrdbrm, nullptr);
    EXPECT_EQ(m_accrdbrm->GetSVRCOD(), CDDM::SVRCOD_INFO);
    CByteStream prdid;
    m_accrdbrm->GetPRDID(&prdid);
    EXPECT_FALSE(prdid.IsEmpty());
    try {
        m_accrdbrm->VerifyTYPDEFNAM();
    } catch (CDDMException* e) {
        e->Delete();
        ADD_FAILURE() << "the server's type definition name is not one of the six";
    }
    EXPECT_NE(m_accrdbrm->GetTYPDEFNAM(), CTYPDEFNAM::ENV_NONE);
}

TEST_F(DrdaConversation, PreparedQueryReturnsTheInsertedRowsAndTheEndOfData) {
    Connect();
    ASSERT_NE(m_accrdbrm, nullptr);
    struct Row {
        int32_t id;
        std::optional<std::string> name;
        double amount;
    };
    const Row rows[] = {{1, "alpha", 1.5}, {2, std::nullopt, -20.25}, {3, "gr\xC3\xBC\xC3\x9F" "e", 1e10}};
    auto created = ExecuteImmediate("CREATE TABLE T1 (ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT DOUBLE NOT NULL)", 1);
    ASSERT_TRUE(SqlcardStatus(created).has_value()) << m_conn->ReceivedHex();
    EXPECT_GE(SqlcardStatus(created)->sqlcode, 0);
    for (const Row& r : rows) {
        char amount[64];
        std::snprintf(amount, sizeof amount, "%.17g", r.amount);
        std::string sql = "INSERT INTO T1 VALUES (" + std::to_string(r.id) + ", " +
                          (r.name ? "'" + *r.name + "'" : std::string("NULL")) + ", " + amount + ")";
        auto inserted = ExecuteImmediate(sql, 1);
        ASSERT_TRUE(SqlcardStatus(inserted).has_value());
        ASSERT_GE(SqlcardStatus(inserted)->sqlcode, 0) << sql;
    }
    Commit();

    CPRPSQLSTT prp;
    const CPKGNAMCSN pkg = Package(2);
    prp.SetPKGNAMCSN(&pkg);
    prp.SetRTNSQLDA(TRUE);
    auto stt = StatementText("SELECT ID, NAME, AMOUNT FROM T1 ORDER BY ID");
    COPNQRY opn;
    opn.SetPKGNAMCSN(&pkg);
    opn.SetQRYBLKSZ(32767);
    // Asks the server to close the query by itself at the end of its data.
    opn.SetQRYCLSIMP(CQRYCLSIMP::IMPLICIT);
    auto reply = Exchange({{&prp, CDSS::RQSDSS, 30}, {stt.get(), CDSS::OBJDSS, 30}, {&opn, CDSS::RQSDSS, 31}});
    EXPECT_NE(FindCodePoint(reply, 0x2411), nullptr) << "SQLDARD";
    auto* opnqryrm = Find<COPNQRYRM>(reply);
    ASSERT_NE(opnqryrm, nullptr) << m_conn->ReceivedHex();
    EXPECT_NE(FindCodePoint(reply, 0x241A), nullptr) << "QRYDSC";

    const ULONGLONG queryInstance = opnqryrm->GetQRYINSID();
    // The rows arrive in the QRYDTA of the OPNQRY reply; a present SQLCA behind them reports the
    // end of the data.
    CByteStream data;
    for (CDDM* o : reply)
        if (o->GetCodePoint() == 0x241B) data.Append(*static_cast<CBytesDDM*>(o)->GetData());
    ASSERT_FALSE(data.IsEmpty()) << m_conn->ReceivedHex();

    // Each row: a null SQLCA group (0xFF), the data group indicator, then the columns: INTEGER
    // (big-endian, as the server's type definition gives), nullable VARCHAR (indicator, 2-byte
    // length, UTF-8), DOUBLE (IEEE, big-endian). A present SQLCA ends the data.
    std::vector<Row> got;
    DWORD at = 0;
    while (at < data.GetLength() && data.GetByte(at) == 0xFF) {
        ++at;
        ASSERT_EQ(data.GetByte(at++), 0x00);
        Row r{static_cast<int32_t>(data.GetDWord(at)), std::nullopt, 0};
        at += 4;
        if (data.GetByte(at++) == 0x00) {
            const WORD n = data.GetWord(at);
            at += 2;
            r.name = std::string(reinterpret_cast<const char*>(data.GetData() + at), n);
            at += n;
        }
        const ULONGLONG bits = data.GetInt64(at);
        at += 8;
        std::memcpy(&r.amount, &bits, sizeof r.amount);
        got.push_back(r);
    }
    ASSERT_EQ(got.size(), std::size(rows)) << HexOf(data);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, rows[i].id);
        EXPECT_EQ(got[i].name, rows[i].name);
        EXPECT_DOUBLE_EQ(got[i].amount, rows[i].amount);
    }
    const auto end = ReadSqlca(data, at);
    ASSERT_TRUE(end.has_value()) << HexOf(data);
    EXPECT_EQ(end->sqlcode, 100);
    EXPECT_EQ(end->sqlstate, "02000");

    // This server keeps the query open at the end of its data (no ENDQRYRM, even with implicit
    // close asked for): a further CNTQRY repeats the end-of-data SQLCA, and CLSQRY closes it.
    CCNTQRY cnt;
    cnt.SetPKGNAMCSN(&pkg);
    cnt.SetQRYBLKSZ(32767);
    cnt.SetQRYINSID(queryInstance);
    auto more = Exchange({{&cnt, CDSS::RQSDSS, 40}});
    ASSERT_NE(FindCodePoint(more, 0x241B), nullptr) << m_conn->ReceivedHex();
    const auto again = ReadSqlca(*static_cast<CBytesDDM*>(FindCodePoint(more, 0x241B))->GetData());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sqlcode, 100);
    CCLSQRY cls;
    cls.SetPKGNAMCSN(&pkg);
    cls.SetQRYINSID(queryInstance);
    auto closed = Exchange({{&cls, CDSS::RQSDSS, 41}});
    const auto status = SqlcardStatus(closed);
    ASSERT_TRUE(status.has_value()) << m_conn->ReceivedHex();
    EXPECT_EQ(status->sqlcode, 0);
    EXPECT_EQ(Find<CQRYNOPRM>(closed), nullptr);
}

TEST_F(DrdaConversation, FailingStatementReportsTheServersSqlcodeAndSqlstate) {
    Connect();
    ASSERT_NE(m_accrdbrm, nullptr);
    auto reply = ExecuteImmediate("DELETE FROM SYS.NO_SUCH_TABLE", 1);
    const auto status = SqlcardStatus(reply);
    ASSERT_TRUE(status.has_value()) << m_conn->ReceivedHex();
    EXPECT_LT(status->sqlcode, 0);
    EXPECT_EQ(status->sqlstate, "42X05");
    // The table's name travels as the message token.
    auto* card = dynamic_cast<CBytesDDM*>(FindCodePoint(reply, 0x2408));
    const std::string bytes(reinterpret_cast<const char*>(card->GetData()->GetData()), card->GetData()->GetLength());
    EXPECT_NE(bytes.find("NO_SUCH_TABLE"), std::string::npos);
}

TEST_F(DrdaConversation, CommitEndsTheUnitOfWork) {
    Connect();
    ASSERT_NE(m_accrdbrm, nullptr);
    auto created = ExecuteImmediate("CREATE TABLE T2 (X INTEGER)", 1);
    ASSERT_TRUE(SqlcardStatus(created).has_value());
    auto reply = Commit();
    auto* enduowrm = Find<CENDUOWRM>(reply);
    ASSERT_NE(enduowrm, nullptr) << m_conn->ReceivedHex();
    EXPECT_EQ(enduowrm->GetUOWDSP(), CUOWDSP::COMMITTED);
    const auto status = SqlcardStatus(reply);
    if (status.has_value()) {
        EXPECT_GE(status->sqlcode, 0);
    }
}

TEST_F(DrdaConversation, TheServersProtocolRepliesParseIntoTheirClasses) {
    SignOn();
    // A database access class the server does not have: it answers with a syntax error that
    // names the parameter.
    CACCRDB accrdb;
    FillAccessRequest(accrdb, 0x1234);
    const size_t before = m_conn->Received().size();
    auto reply = Exchange({{&accrdb, CDSS::RQSDSS, 4}});
    auto* syntax = Find<CSYNTAXRM>(reply);
    ASSERT_NE(syntax, nullptr) << m_conn->ReceivedHex();
    EXPECT_EQ(syntax->GetCODPNT(), 0x210F);
    EXPECT_NE(syntax->GetSYNERRCD(), 0);
    EXPECT_EQ(syntax->GetSubcode(), syntax->GetSYNERRCD());
    EXPECT_GE(syntax->GetSVRCOD(), CDDM::SVRCOD_ERROR);
    // The reply is one DSS holding only the SYNTAXRM. What the library read it writes back as the
    // server sent it: the same length and code point, and each parameter byte for byte. The order
    // differs: the server sends CODPNT before SYNERRCD, the class writes its parameters in the
    // order of its definition (SVRCOD, SYNERRCD, CODPNT), so the parameters are compared as a set.
    const std::string sent = m_conn->Received().substr(before);
    ASSERT_EQ(reply.size(), 1u) << HexOf(sent);
    ASSERT_GT(sent.size(), 6u);
    const std::string object = sent.substr(6);
    CByteStream wire;
    syntax->Emit(wire, kCCSID);
    const std::string written(reinterpret_cast<const char*>(wire.GetData()), wire.GetLength());
    ASSERT_EQ(HexOf(written.substr(0, 4)), HexOf(object.substr(0, 4)));
    ASSERT_EQ(written.size(), object.size());
    auto parameters = [](const std::string& bytes) {
        std::vector<std::string> out;
        for (size_t at = 4; at + 4 <= bytes.size();) {
            const size_t length = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
            if (length < 4 || at + length > bytes.size()) return std::vector<std::string>{"bad length at " + std::to_string(at)};
            out.push_back(HexOf(bytes.substr(at, length)));
            at += length;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto serverParameters = parameters(object);
    EXPECT_EQ(serverParameters.size(), 3u) << HexOf(object);
    EXPECT_EQ(parameters(written), serverParameters) << "written " << HexOf(written) << ", sent " << HexOf(object);
}
