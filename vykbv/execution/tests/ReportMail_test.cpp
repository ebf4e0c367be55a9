// The mail steps after a report run and a stack run, against a real SMTP server on loopback.
#include "platform/forms/Form.h"
#include "platform/testing/loopback.h"
#include "platform/testing/smtp_peer.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/MailSettings.h"
#include "vykbv/execution/ReportMail.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"

namespace vykbv {
namespace {

using vyktest::ParseMail;
using vyktest::SmtpPeer;

// Fixture for the mail steps. SetUp starts an SMTP peer on loopback and points the registry's mail
// settings at it. A test then stores message values under the report's favourite key, runs the
// report or calls the mail functions directly, and compares what the peer received with the output
// files, the log and the registry.
class ReportMailTest : public testing::SampleServerTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp here, so neither the base set-up nor the test body runs
        // and peer stays null.
        if (!SmtpPeer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        SampleServerTest::SetUp();
        // The mail component has to be registered before a test creates a BvMAil or a run sends
        // mail. The library is never closed, so its code stays loaded for the objects made from
        // it.
        void* library = dlopen(KVMAIL_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry(), S_OK);
        peer = std::make_unique<SmtpPeer>(machine_.Path() / "smtp");
        // The port is known only once the peer exists, so the account is written after it.
        UsePort(peer->Port());
        SaveRegValueText(g, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer", "127.0.0.1");
        key = FavoriteKeyPath(g, testing::kRunReportKey);
    }
    // The message takes its port from the mail account the machine has.
    void UsePort(int port) {
        // Creating a key that exists just opens it, so a test can call this again to move the
        // account to another port.
        HKEY account = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &account, nullptr);
        const char server[] = "127.0.0.1";
        const DWORD value = static_cast<DWORD>(port);
        // sizeof counts the terminating zero of the array, which REG_SZ data has to include.
        RegSetValueExA(account, "SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
        RegSetValueExA(account, "SMTP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(account);
    }
    void Store(const std::string& name, const std::string& value) { SaveRegValueText(g, HKEY_CURRENT_USER, key, name, value); }
    std::vector<std::filesystem::path> OutputFiles() {
        // Schema.ini is left out because it is not a report's output. Directory order is
        // unspecified, so the tests check for exactly one file before they use the first.
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().filename() != "Schema.ini") files.push_back(e.path());
        return files;
    }
    // The run's result is not looked at here; the tests judge it by the output folder, the log and
    // the peer's messages.
    void RunReport() {
        g.sCurrentObject = "Q.SALES_BY_CATEGORY";
        RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    }

    std::unique_ptr<SmtpPeer> peer;
    std::string key;
};

TEST_F(ReportMailTest, ReportRunMailsItsOutputAttachedByteForByte) {
    Store("eT0", "anna@vyk.example");
    Store("eT1", "ben@vyk.example");
    Store("eT3", "never@vyk.example");  // after the gap at 2: not read
    Store("eS", "  דוח מכירות  ");
    Store("eB", "הדוח מצורף.");
    Store("eF", "reports@vyk.example");
    dialog.chkSendEmailUI.SetValue(1);
    dialog.chkAttachreport.SetValue(1);
    dialog.bSurpressAllErrorMessages = true;
    RunReport();
    const auto outputs = OutputFiles();
    ASSERT_EQ(outputs.size(), 1u);
    const auto messages = peer->Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    // The envelope lists the sender from eF first, then the recipients eT0 and eT1 in number
    // order.
    EXPECT_EQ(peer->Envelope(messages[0]),
              (std::vector<std::string>{"reports@vyk.example", "anna@vyk.example", "ben@vyk.example"}));
    const auto mail = ParseMail(messages[0]);
    // The subject was stored with two spaces on each side and arrives trimmed.
    EXPECT_EQ(mail.headers.at("subject"), "דוח מכירות");
    ASSERT_EQ(mail.bodies.size(), 1u);
    // The body was stored without a line end; the message as received closes it with one.
    EXPECT_EQ(mail.bodies[0].bytes, "הדוח מצורף.\n");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, outputs[0].filename().string());
    EXPECT_EQ(mail.attachments[0].bytes, testing::ReadWholeFile(outputs[0]));
    EXPECT_NE(Log().find(LoadResString(40004)), std::string::npos) << Log();
    EXPECT_TRUE(dialog.oMailClient.IsEmpty()) << "the run releases the dialog's mail object";
}

// A mail failure must not undo the report: the output file and its history entry stay, and the log
// says that mailing failed.
TEST_F(ReportMailTest, FailedMailKeepsTheOutputAndNamesTheFailure) {
    Store("eT0", "anna@vyk.example");
    // This replaces the peer's port from SetUp, so the run's connection does not reach the peer.
    UsePort(vyktest::FreeLoopbackPort());
    dialog.chkSendEmailUI.SetValue(1);
    dialog.chkAttachreport.SetValue(1);
    dialog.bSurpressAllErrorMessages = true;
    RunReport();
    const auto outputs = OutputFiles();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(testing::ReadWholeFile(outputs[0]).empty());
    // The run is in the history with its output file.
    ASSERT_TRUE(EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", ""));
    std::vector<std::string> locations;
    // The loop walks a copy of the array, so nothing GetRegValue does to the globals can disturb
    // it. Rows with an empty name hold no entry.
    for (const RegEnumRow& row : std::vector<RegEnumRow>(g.RegEnumArray))
        if (!row[1].empty())
            locations.push_back(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + row[1], "Location"));
    EXPECT_EQ(locations, std::vector<std::string>{outputs[0].string()});
    // The completion text, logged after the failure's own report, carries the failure too.
    const std::string log = Log();
    // rfind takes the last completion text in the log, and the search for string 40005 starts
    // there. The failure's own earlier entry therefore cannot satisfy the check.
    const std::size_t completion = log.rfind(InsertStrings({testing::kRunReportText}, LoadResString(30125)));
    ASSERT_NE(completion, std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(40005) + " ", completion), std::string::npos) << log;
    EXPECT_EQ(log.find(kMailObjectNotCreated), std::string::npos);
    // A report without stored recipients is refused by the component, not sent.
    std::filesystem::remove(ErrorLogPath(g));
    // With the peer reachable again, the missing recipient is the one reason left for the second
    // run to fail.
    UsePort(peer->Port());
    DeleteRegValue(g, HKEY_CURRENT_USER, key, "eT0");
    RunReport();
    // The log file was deleted before this run, so a match here cannot come from the first
    // failure.
    EXPECT_NE(Log().find(LoadResString(40005) + " "), std::string::npos);
    EXPECT_TRUE(peer->Messages().empty());
}

// Each switch is tried against the wrong kind of run first: the job switch in an interactive run,
// then the UI switch in a scheduled one. Neither may send.
TEST_F(ReportMailTest, ScheduledAndInteractiveRunsMailOnlyByTheirOwnSwitch) {
    Store("eT0", "anna@vyk.example");
    dialog.chkSendEmailJob.SetValue(1);
    dialog.bSurpressAllErrorMessages = true;
    RunReport();
    g.bScheduledRun = true;
    dialog.chkSendEmailJob.SetValue(0);
    dialog.chkSendEmailUI.SetValue(1);
    RunReport();
    EXPECT_TRUE(peer->Messages(0).empty());
    // Both switches are now on in a scheduled run, and still just one message goes out.
    dialog.chkSendEmailJob.SetValue(1);
    RunReport();
    EXPECT_EQ(peer->Messages(1).size(), 1u);
}

TEST_F(ReportMailTest, StoredValuesFillTheMessageAndAnEmptySubjectIsTheTitle) {
    Store("eT1", "late@vyk.example");
    vyk::com::ComPtr<BvMAil> mail = vyk::com::MakeObject<BvMAil>(g);
    ASSERT_TRUE(mail->bObjectCreatedSuccessfully());
    // Only eT1 is stored, so reading stops at the missing eT0. The object stays unmarked, which
    // lets the second call below read the registry again.
    SetUpMailFromReg(g, testing::kRunReportKey, *mail);
    EXPECT_TRUE(mail->eTo().empty()) << "recipients start at number 0";
    EXPECT_FALSE(mail->WasAlreadySetUpFromReg);
    Store("eT0", "anna@vyk.example");
    Store("eC0", "carl@vyk.example");
    Store("eS", "");
    SetUpMailFromReg(g, testing::kRunReportKey, *mail);
    EXPECT_EQ(mail->eTo(), (std::vector<std::string>{"anna@vyk.example", "late@vyk.example"}));
    EXPECT_EQ(mail->eCC(), std::vector<std::string>{"carl@vyk.example"});
    EXPECT_TRUE(mail->WasAlreadySetUpFromReg);
    // Each call adds an attachment instead of replacing the last one. The files do not exist yet;
    // they are written before eSend, which reads them.
    mail->SetEAttachment((machine_.Path() / "a.txt").string());
    mail->SetEAttachment((machine_.Path() / "b.txt").string());
    EXPECT_EQ(mail->eAttachment().size(), 2u);
    std::ofstream(machine_.Path() / "a.txt") << "a";
    std::ofstream(machine_.Path() / "b.txt") << "b";
    ASSERT_TRUE(mail->eSend()) << mail->sErrMessage();
    const auto parsed = ParseMail(peer->Messages(1).at(0));
    // The subject was stored as empty, so the message carries resource string 1 instead.
    EXPECT_EQ(parsed.headers.at("subject"), LoadResString(1));
    EXPECT_EQ(parsed.attachments.size(), 2u);
}

TEST_F(ReportMailTest, SavedRecipientsReplaceTheStoredOnesExactly) {
    // Five old recipients against three new ones: saving has to clear the surplus numbers as well
    // as overwrite the first three.
    for (int n = 0; n < 5; ++n) Store("eT" + std::to_string(n), "old" + std::to_string(n) + "@vyk.example");
    Store("eC0", "oldcopy@vyk.example");
    vyk::com::ComPtr<BvMAil> mail = vyk::com::MakeObject<BvMAil>(g);
    for (const char* to : {"a@vyk.example", "b@vyk.example", "c@vyk.example"}) mail->AddETo(to);
    mail->SetESubject("Weekly");
    EXPECT_EQ(SaveMailValues(g, testing::kRunReportKey, *mail), 0);
    auto value = [&](const std::string& name) { return GetRegValue(g, HKEY_CURRENT_USER, key, name); };
    EXPECT_EQ(value("eT2"), "c@vyk.example");
    EXPECT_EQ(value("eT3"), "");
    EXPECT_EQ(value("eT4"), "");
    EXPECT_EQ(value("eC0"), "");
    EXPECT_EQ(value("eS"), "Weekly");
    MailSwitches on{1, 1, 0};
    ASSERT_TRUE(WriteMailSwitches(g, testing::kRunReportKey, on));
    // The last argument reads the switches as those of a public report, which turns
    // sendAfterScheduled off whatever is stored.
    const MailSwitches read = ReadMailSwitches(g, testing::kRunReportKey, true);
    EXPECT_EQ(read.sendAfterRun, 1);
    EXPECT_EQ(read.sendAfterScheduled, 0) << "a public report never mails after scheduled runs";
    EXPECT_EQ(read.attachOutput, 0);
}

TEST_F(ReportMailTest, StackMailSendsOnceAndPassesOverMissingFiles) {
    Store("eT0", "anna@vyk.example");
    const auto kept = machine_.Path() / "member1.txt";
    std::ofstream(kept) << "first member's rows\r\n";
    g.bUnattended = true;
    bool shown = false;
    // Of the three paths one exists, one is empty and one names no file. The last two are passed
    // over without failing the mail.
    const StackMailOutcome outcome = MailStackResult(
        g, testing::kRunReportKey, "Stack", true, {kept.string(), "", (machine_.Path() / "gone.txt").string()}, true, shown);
    EXPECT_TRUE(outcome.sent) << outcome.error;
    EXPECT_EQ(outcome.attachments, 1);
    // 19 characters of text plus the carriage return and line feed make 21 bytes.
    EXPECT_EQ(outcome.bytes, 21);
    const auto messages = peer->Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    const auto mail = ParseMail(messages[0]);
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].bytes, "first member's rows\r\n");
}

// With true as the last argument a stored recipient is enough and set-up ends there. The wizard
// test passes false with the same eT0 and gets the wizard.
TEST_F(ReportMailTest, SetUpFromACheckBoxAsksNoWizardForAStoredMessage) {
    Store("eT0", "anna@vyk.example");
    vyk::com::ComPtr<BvMAil> mail = vyk::com::MakeObject<BvMAil>(g);
    EXPECT_EQ(SetUpEmail(g, *mail, testing::kRunReportKey, true), MailSetUp::AlreadySetUp);
    EXPECT_EQ(mail->eTo().size(), 1u);
    // A second set-up does not read the stored recipients again.
    EXPECT_EQ(SetUpEmail(g, *mail, testing::kRunReportKey, true), MailSetUp::AlreadySetUp);
    EXPECT_EQ(mail->eTo().size(), 1u);
}

} // namespace
} // namespace vykbv

namespace vykbv {
namespace {

TEST_F(ReportMailTest, WizardCancelledStoresNothingAndIsNeverShownUnattended) {
    Store("eT0", "anna@vyk.example");
    int shown = 0;
    // The handler stands in for the user: it counts each showing and closes the form, which the
    // set-up takes as a cancel.
    host.WhenShownModally("CMessageWizard", [&](forms::Form& form) {
        ++shown;
        form.UserClose();
    });
    vyk::com::ComPtr<BvMAil> mail = vyk::com::MakeObject<BvMAil>(g);
    EXPECT_EQ(SetUpEmail(g, *mail, testing::kRunReportKey, false), MailSetUp::WizardCancelled);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(mail->WasWizardUsed());
    // Still the server that SetUp stored, so the cancelled wizard wrote nothing over it.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer"), "127.0.0.1");
    g.bScheduledRun = true;
    // In a scheduled run the wizard is refused before any form opens, so the count stays at 1.
    EXPECT_FALSE(mail->MySetUpWizard());
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace vykbv
