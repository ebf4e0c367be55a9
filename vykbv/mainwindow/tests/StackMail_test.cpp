// A stack run through the main window mails its members' outputs once, against a real SMTP server
// on loopback: one message for the stack, each output file attached byte for byte, members that
// left no file passed over.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/smtp_peer.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/BvMAil.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyktest::ParseMail;
using vyktest::SmtpPeer;

class StackMailTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!SmtpPeer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        ASSERT_TRUE(testing::RegisterProductAndCancelServer());
        ASSERT_TRUE(testing::RegisterServerLibrary(KVMAIL_LIBRARY));
        peer = std::make_unique<SmtpPeer>(machine_.Path() / "smtp");
        g.AppEXEName = "vykbv";
        g.AppPath = "/opt/vyk/bin";
        SetBrandSettings(g);
        SaveRegValueText(g, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer", "127.0.0.1");
        // The message takes its port from the mail account the machine has.
        HKEY account = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &account, nullptr);
        const char server[] = "127.0.0.1";
        const DWORD port = static_cast<DWORD>(peer->Port());
        RegSetValueExA(account, "SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
        RegSetValueExA(account, "SMTP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
        RegCloseKey(account);
    }
    void TearDown() override {
        if (window) window->Unload();
    }
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(testing::PutValue(g, key, name, value));
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::unique_ptr<SmtpPeer> peer;
};

TEST_F(StackMailTest, StackRunSendsOneMessageWithEveryOutputThatExists) {
    const auto folder = machine_.Path();
    // The middle member names a query the server does not have: it fails and leaves no file.
    testing::AddStack(g, "*??500", "Month end",
                      {{"customers", "Q.CUSTOMER_LIST"}, {"broken", "Q.GONE"}, {"no orders", "Q.NO_ORDERS"}}, folder);
    Put("*??500", "bNotStopOnError", "1");
    Put("*??500", "bChkNoSuccessMessages", "1");
    Put("*??500", "eRSend", "1");
    Put("*??500", "eJAtt", "1");
    Put("*??500", "eT0", "anna@vyk.example");
    Put("*??500", "eS", "Month end");
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bShowFolderMail", "1"));
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find("*??500"));
    window->ReportRun_Click();

    const auto customers = folder / "customers.txt", noOrders = folder / "no orders.txt";
    ASSERT_TRUE(std::filesystem::exists(customers));
    ASSERT_TRUE(std::filesystem::exists(noOrders));
    EXPECT_FALSE(std::filesystem::exists(folder / "broken.txt"));
    const auto messages = peer->Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    // No second message turns up later either.
    EXPECT_EQ(peer->Messages(2, std::chrono::seconds(1)).size(), 1u);
    const auto mail = ParseMail(messages[0]);
    EXPECT_EQ(mail.headers.at("subject"), "Month end");
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].fileName, "customers.txt");
    EXPECT_EQ(mail.attachments[0].bytes, testing::ReadFile(customers));
    EXPECT_EQ(mail.attachments[1].fileName, "no orders.txt");
    EXPECT_EQ(mail.attachments[1].bytes, testing::ReadFile(noOrders));
    // The run's summary names the attachments sent, not a mail failure.
    bool failureShown = false;
    for (const auto& box : host.MessageBoxes())
        if (box.Prompt.find(LoadResString(40005)) != std::string::npos) failureShown = true;
    EXPECT_FALSE(failureShown);
}

} // namespace
} // namespace vykbv
