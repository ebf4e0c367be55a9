// The mail of unattended runs against scripted SMTP peers on loopback: the real program started by
// a run list and as a scheduled job, with peers that refuse for now, refuse for good, drop the
// connection in the middle of the message and stop answering; and recipients that would carry
// ESMTP parameters of their own.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/kvccsmgr/kvccsmgr.h"
#include "platform/testing/smtp_peer.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/execution/BvMAil.h"
#include "vykbv/execution/MailSettings.h"
#include "vykbv/mainwindow/tests/UnattendedRun.h"

namespace vykbv {
namespace {

using testing::AddFavourite;
using testing::PutValue;
using testing::ReadFile;
using vyktest::ParseMail;
using vyktest::SmtpPeer;

class UnattendedMailTest : public testing::UnattendedRunTest {
protected:
    void SetUp() override {
        if (!SmtpPeer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        UnattendedRunTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(testing::RegisterServerLibrary(KVMAIL_LIBRARY));
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer", "127.0.0.1"));
        // Short bounds and no wait between attempts, so that a stalled peer costs seconds.
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailRetries", 2, 0);
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailRetryDelay", 0, 0);
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailReplyTimeout", 2, 0);
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailMessageTimeout", 5, 0);
        key = AddFavourite(g, "Mailed report", "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3", File("mailed.txt"));
        ASSERT_FALSE(key.empty());
        ASSERT_TRUE(PutValue(g, key, "eT0", "anna@vyk.example"));
        ASSERT_TRUE(PutValue(g, key, "eF", "reports@vyk.example"));
        ASSERT_TRUE(PutValue(g, key, "eS", "Weekly customers"));
        ASSERT_TRUE(WriteMailSwitches(g, key, MailSwitches{1, 1, 1}));
        ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));
    }
    // The peer the mail account names, on its own port.
    std::unique_ptr<SmtpPeer> Peer(const std::string& script) {
        auto peer = std::make_unique<SmtpPeer>(machine_.Path() / ("peer-" + script + std::to_string(++peers)), script);
        HKEY account = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &account, nullptr);
        const char server[] = "127.0.0.1";
        const DWORD port = static_cast<DWORD>(peer->Port());
        RegSetValueExA(account, "SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
        RegSetValueExA(account, "SMTP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
        RegCloseKey(account);
        return peer;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::string key;
    int peers = 0;
};

TEST_F(UnattendedMailTest, AMailThatDoesNotGoFailsTheRunWithItsReasonLogged) {
    struct Case {
        const char* script;
        int attempts;        // connections that reached HELO
        const char* reason;  // in the log: the server's reply, or what became of the connection
    } cases[] = {
        {"tempfail", 3, "451 4.3.0 Mail server temporarily unavailable"},
        {"refuse_all", 1, "554 5.7.1 <anna@vyk.example>: Relay access denied"},
        {"drop_mid_data", 1, "closed the connection before the message was accepted"},
        {"stall_after_data", 1, "did not answer in time"},
    };
    const std::string list = RunListFile("Mailed report\r\n");
    for (const Case& c : cases) {
        for (const std::string& command : {list, "SCH/n " + key + "/v S1"}) {
            SCOPED_TRACE(std::string(c.script) + " " + command);
            auto peer = Peer(c.script);
            std::filesystem::remove(machine_.Path() / LoadResString(6001));
            const int historyBefore = testing::HistoryCount(g);
            const auto r = Run(command, 90);
            // A start that waited on the stalled peer for good would be killed (status 124).
            EXPECT_EQ(r.code, kExitReportFailed) << r.err;
            // The report itself ran: its output and its history entry are there.
            EXPECT_NE(ReadFile(File("mailed.txt")).find("Customer 0003"), std::string::npos);
            EXPECT_EQ(testing::HistoryCount(g), historyBefore + 1);
            // The failure is logged with its reason although the log option is off.
            const std::string log = Log();
            EXPECT_NE(log.find(LoadResString(40005)), std::string::npos) << log;
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
            EXPECT_NE(log.find(InsertStrings({command, "1"}, LoadResString(41120)).substr(0, 10)), std::string::npos);
            EXPECT_EQ(Count(peer->Transcript(), "HELO "), c.attempts) << peer->Transcript();
            EXPECT_TRUE(peer->Messages(0, std::chrono::seconds(0)).empty()) << "the peer kept no message";
        }
    }
}

TEST_F(UnattendedMailTest, ATemporaryRefusalIsRetriedAndTheMailArrivesOnce) {
    for (const std::string& command : {RunListFile("Mailed report\r\n"), "SCH/n " + key + "/v S1"}) {
        SCOPED_TRACE(command);
        auto peer = Peer("tempfail_once");
        const auto r = Run(command, 90);
        EXPECT_EQ(r.code, kExitSuccess) << r.err;
        EXPECT_EQ(Count(peer->Transcript(), "HELO "), 2);
        const auto messages = peer->Messages(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(peer->Envelope(messages[0]), (std::vector<std::string>{"reports@vyk.example", "anna@vyk.example"}));
        const auto mail = ParseMail(messages[0]);
        EXPECT_EQ(mail.headers.at("subject"), "Weekly customers");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].bytes, ReadFile(File("mailed.txt")));
    }
}

// A stored recipient that carries ESMTP parameters (or a second address) after its mailbox never
// reaches the server: the run fails and the log names the address.
TEST_F(UnattendedMailTest, ARecipientWithParametersOfItsOwnIsRefusedByName) {
    auto peer = Peer("accept");
    const std::string forged = "anna@vyk.example> NOTIFY=NEVER ORCPT=rfc822;boss@vyk.example";
    ASSERT_TRUE(PutValue(g, key, "eT1", forged));
    const auto r = Run(RunListFile("Mailed report\r\n"), 60);
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    const std::string log = Log();
    EXPECT_NE(log.find("\"" + forged + "\""), std::string::npos) << log;
    EXPECT_NE(log.find("To"), std::string::npos) << log;
    EXPECT_TRUE(peer->Messages(0, std::chrono::seconds(1)).empty());
    // A line break in the subject names the field, not a generic error.
    ASSERT_TRUE(PutValue(g, key, "eT1", "ben@vyk.example"));
    ASSERT_TRUE(PutValue(g, key, "eS", "Weekly\r\nBcc: boss@vyk.example"));
    std::filesystem::remove(machine_.Path() / LoadResString(6001));
    const auto again = Run(RunListFile("Mailed report\r\n"), 60);
    EXPECT_EQ(again.code, kExitReportFailed) << again.err;
    EXPECT_NE(Log().find("Subject holds a line break"), std::string::npos) << Log();
    EXPECT_TRUE(peer->Messages(0, std::chrono::seconds(1)).empty());
}

} // namespace
} // namespace vykbv
