// A real DRDA server's error turned into an error object: a statement on a missing table, sent with
// kvddm's command objects, answers with an SQLCARD whose SQLCA becomes a CSQLError.
#include "kverror/CSQLError.h"

#include "kverror/tests/kverror_test_util.h"
#include "kvddm/CDSS.h"
#include "kvddm/Commands.h"
#include "kvddm/ReplyData.h"
#include "kvddm/ReplyMessages.h"
#include "kvddm/ServerAttributes.h"
#include "kvddm/tests/DrdaConnection.h"
#include "platform/testing/drda_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kverror_test::Utf8;

// Character parameters travel in EBCDIC (the Unicode manager is not offered).
constexpr WORD kCCSID = 500;
const char16_t* kRdbName = u"errtst;create=true";  // 18 bytes, as RDBNAM must be

CByteStream Ebcdic(const std::u16string& text) { return kvddm_test::Ebcdic(text, kCCSID); }

using kvddm_test::Find;

// Sends requests as one chain and hands back the objects of the reply chain, which it keeps.
class Conversation {
public:
    explicit Conversation(const vyktest::DrdaPeer& peer) : m_connection(peer, kCCSID) {}
    bool IsOpen() const { return m_connection.IsOpen(); }
    std::vector<CDDM*> Exchange(const std::vector<kvddm_test::Part>& parts) {
        m_chain = m_connection.Exchange(parts);
        return m_chain ? kvddm_test::Objects(*m_chain) : std::vector<CDDM*>();
    }

private:
    kvddm_test::Connection m_connection;
    std::unique_ptr<CDSSChain> m_chain;
};

// The SQLCA of an SQLCARD as the error object a requester builds from it: SQLCODE, SQLSTATE and
// SQLERRPROC, then (when the extension group is present) SQLERRD, SQLWARN, the database name and
// the message tokens. Null when the card holds no SQLCA.
CError* SqlErrorFromSqlcard(const CByteStream& card) {
    if (!card.AreBytesAvailable(0, 18) || card.GetByte(0) != 0x00) return nullptr;
    BYTE state[5], proc[8];
    for (DWORD i = 0; i < 5; ++i) state[i] = card.GetByte(5 + i);
    for (DWORD i = 0; i < 8; ++i) proc[i] = card.GetByte(10 + i);
    CSQLError sqlca(static_cast<int32_t>(card.GetDWord(1)), state, proc);
    CSQLError* error = &sqlca;
    DWORD at = 18;
    if (!card.AreBytesAvailable(at, 1) || card.GetByte(at) != 0x00) return CError::NewSQLError(error);
    ++at;
    for (int i = 1; i <= 6 && card.AreBytesAvailable(at, 4); ++i, at += 4)
        error->SetSQLErrD(i, static_cast<int32_t>(card.GetDWord(at)));
    for (int i = 0; i <= 10 && card.AreBytesAvailable(at, 1); ++i, ++at) error->SetSQLWarn(i, static_cast<char>(card.GetByte(at)));
    auto readVcs = [&](std::string& out) {
        if (!card.AreBytesAvailable(at, 2)) return false;
        const WORD n = card.GetWord(at);
        at += 2;
        if (!card.AreBytesAvailable(at, n)) return false;
        out.assign(reinterpret_cast<const char*>(card.GetData()) + at, n);
        at += n;
        return true;
    };
    std::string rdb, mixed, single;
    if (readVcs(rdb)) error->SetSQLRDBName(CStringW(vyk::mfc::Utf8ToUtf16(rdb)).GetString());
    if (readVcs(mixed) && readVcs(single)) {
        const std::string& msg = mixed.empty() ? single : mixed;
        // This server separates the tokens with X'14'.
        error->SetSQLErrMsgDelim(0x14);
        error->SetSQLErrMsg(reinterpret_cast<const unsigned char*>(msg.data()), static_cast<WORD>(msg.size()));
    }
    return CError::NewSQLError(error);
}

class RealServerError : public kverror_test::ProductStrings {
protected:
    void SetUp() override {
        ProductStrings::SetUp();
        if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "no DRDA server on this machine";
        m_peer = std::make_unique<vyktest::DrdaPeer>(std::filesystem::path(getenv("VYK_HOME")) / "drda");
        m_conv = std::make_unique<Conversation>(*m_peer);
        ASSERT_TRUE(m_conv->IsOpen());
    }
    void TearDown() override {
        m_conv.reset();
        m_peer.reset();
        ProductStrings::TearDown();
    }
    std::unique_ptr<vyktest::DrdaPeer> m_peer;
    std::unique_ptr<Conversation> m_conv;
};

} // namespace

TEST_F(RealServerError, MissingTableGivesAnErrorWithTheServersSqlcodeAndSqlstate) {
    CEXCSAT excsat;
    excsat.SetEXTNAM(u"kverror-test");
    excsat.SetSRVCLSNM(u"KVERROR");
    excsat.SetSRVNAM(u"localhost");
    excsat.SetSRVRLSLV(Ebcdic(u"KVE01000"));
    excsat.SetMGRLevel(0x1403, 7);
    excsat.SetMGRLevel(0x2407, 7);
    excsat.SetMGRLevel(0x240F, 7);
    excsat.SetMGRLevel(0x1440, 7);
    excsat.SetMGRLevel(0x1474, 5);
    ASSERT_NE(Find<CEXCSATRD>(m_conv->Exchange({{&excsat, CDSS::RQSDSS, 1}})), nullptr) << m_peer->Log();

    CACCSEC accsec;
    accsec.SetRDBNAM(kRdbName);
    accsec.AddSECMECValue(CSECMEC::USRIDPWD);
    ASSERT_NE(Find<CACCSECRD>(m_conv->Exchange({{&accsec, CDSS::RQSDSS, 2}})), nullptr);

    CSECCHK secchk;
    secchk.SetRDBNAM(kRdbName);
    secchk.AddSECMECValue(CSECMEC::USRIDPWD);
    secchk.SetUSRID(Ebcdic(u"TESTER"));
    secchk.SetPASSWORD(u"secret");
    auto* secchkrm = Find<CSECCHKRM>(m_conv->Exchange({{&secchk, CDSS::RQSDSS, 3}}));
    ASSERT_NE(secchkrm, nullptr);
    ASSERT_EQ(secchkrm->GetSECCHKCD(), 0);

    CACCRDB accrdb;
    accrdb.SetRDBNAM(kRdbName);
    accrdb.SetRDBACCCL(0x2407);
    accrdb.SetPRDID(Ebcdic(u"DNC10142"));
    accrdb.SetTYPDEFNAM(CTYPDEFNAM::ENV_JVM);
    accrdb.SetTYPDEFOVRSingle(1208);
    accrdb.SetTYPDEFOVRDouble(1200);
    accrdb.SetTYPDEFOVRMixed(1208);
    accrdb.SetCRRTKN(Ebcdic(u"KVERR.TEST01"));
    ASSERT_NE(Find<CACCRDBRM>(m_conv->Exchange({{&accrdb, CDSS::RQSDSS, 4}})), nullptr);

    CEXCSQLIMM imm;
    CPKGNAMCSN pkg;
    pkg.SetLocation(kRdbName);
    pkg.SetCollectionID(u"NULLID");
    pkg.SetPackageName(u"SYSSH200");
    pkg.SetConsistencyToken(Ebcdic(u"SYSLVL01"));
    pkg.SetSectionNumber(1);
    imm.SetPKGNAMCSN(&pkg);
    const std::string sql = "DELETE FROM APP.NO_SUCH_TABLE";
    CByteStream text;
    text.SetByte(0, 0x00);
    text.SetDWord(1, static_cast<DWORD>(sql.size()));
    text.Append(sql.data(), static_cast<DWORD>(sql.size()));
    text.SetByte(text.GetLength(), 0xFF);
    CBytesDDM stt(0x2414);
    stt.SetData(text);
    const auto reply = m_conv->Exchange({{&imm, CDSS::RQSDSS, 10}, {&stt, CDSS::OBJDSS, 10}});

    CBytesDDM* card = nullptr;
    for (CDDM* o : reply)
        if (o->GetCodePoint() == 0x2408) card = dynamic_cast<CBytesDDM*>(o);
    ASSERT_NE(card, nullptr) << m_peer->Log();
    ASSERT_NE(card->GetData(), nullptr);
    CError* error = SqlErrorFromSqlcard(*card->GetData());
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(error->GetType(), CError::SQL);
    const auto* sqlError = static_cast<const CSQLError*>(error);
    // This server's code and state for a table that does not exist.
    EXPECT_EQ(sqlError->GetSQLCode(), -20001);
    EXPECT_EQ(Utf8(sqlError->GetSQLState()), "42X05");
    EXPECT_TRUE(error->IsSQLError());
    EXPECT_FALSE(error->IsSQLSuccessOrWarning());
    EXPECT_EQ(error->GetHelpID(), 40137u);
    // No product table for this server: the generic text with the tokens, the table named in them.
    CStringW message;
    error->GetString(message);
    EXPECT_EQ(Utf8(message).rfind("SQL error -20001 (42X05):", 0), 0u) << Utf8(message);
    EXPECT_NE(Utf8(message).find("NO_SUCH_TABLE"), std::string::npos) << Utf8(message);
    CError::Delete(&error);
}
