// The mail message's properties, lists and defaults, through its automation interface.
#include "services/kvmail/tests/MailTest.h"

#include "platform/win32/registry.h"
#include "services/kvmail/CMessage.h"

#include <cstring>

namespace {

using vyk::com::Object;
using vyk::com::Variant;
using vyktest::Texts;

// Adds nothing to MailTest: each test starts with its own machine folder and a message created
// before the test writes any registry values.
class CMessageTest : public vyktest::MailTest {};

// Writes one mail account under the current user. A null server or port leaves that value out, and
// the port's type and size are passed through unchanged, so a test can build incomplete or oddly
// typed accounts.
void SetAccount(const char* name, const char* server, const BYTE* port, DWORD portType, DWORD portSize) {
    const std::string path = std::string("Software\\Microsoft\\Internet Account Manager\\Accounts\\") + name;
    HKEY key = nullptr;
    // A failed assertion here returns from this helper only; the calling test is marked as failed
    // but goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating null, which belongs to the data of a REG_SZ value.
    if (server)
        RegSetValueExA(key, "SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server),
                       static_cast<DWORD>(std::strlen(server) + 1));
    if (port) RegSetValueExA(key, "SMTP Port", 0, portType, port, portSize);
    RegCloseKey(key);
}

TEST_F(CMessageTest, FreshMessageDefaults) {
    EXPECT_EQ(::CStr(message.Get("Server")), "");
    EXPECT_EQ(::CLng(message.Get("Port")), 25);
    EXPECT_TRUE(::CBool(message.Get("ReturnErrors")));
    EXPECT_FALSE(::CBool(message.Get("UseQuotedPrintable")));
    EXPECT_EQ(::CStr(message.Get("CharSet")), "");
    const Variant recipients = message.Call("GetRecipients");
    // An empty list still comes back as an array, so a caller can walk it without a special case.
    ASSERT_TRUE(recipients.IsArray());
    EXPECT_TRUE(Texts(recipients).empty());
}

// The first account has no port and the second has its port as text, so both are passed over
// whole; server and port are then taken together from the third.
TEST_F(CMessageTest, ServerFromTheFirstAccountWithServerAndNumericPort) {
    const DWORD port = 2525;
    const char textPort[] = "26";
    SetAccount("00000001", "noport.example", nullptr, 0, 0);
    SetAccount("00000002", "textport.example", reinterpret_cast<const BYTE*>(textPort), REG_SZ, sizeof textPort);
    SetAccount("00000003", "mail.example", reinterpret_cast<const BYTE*>(&port), REG_DWORD, sizeof port);
    // The fixture's message was made before the accounts existed, so a new object is needed to
    // pick them up.
    Object fresh = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    EXPECT_EQ(::CStr(fresh.Get("Server")), "mail.example");
    EXPECT_EQ(::CLng(fresh.Get("Port")), 2525);
}

// No account is written here, so the server comes from the older key. That key is given no port,
// and the default of 25 remains.
TEST_F(CMessageTest, ServerFromTheOlderMailKeyWhenNoAccountHasBoth) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Mail and News\\Mail", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char server[] = "relay.example";
    RegSetValueExA(key, "Default SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
    RegCloseKey(key);
    Object fresh = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    EXPECT_EQ(::CStr(fresh.Get("Server")), "relay.example");
    EXPECT_EQ(::CLng(fresh.Get("Port")), 25);
}

// The list is a, b, a. The upper-case spelling matches nothing and leaves three entries; the exact
// one removes both copies of a in a single call. Removing an address that is not listed changes
// nothing.
TEST_F(CMessageTest, RemovingTakesEveryExactMatchOnly) {
    message.Call("AddRecipient", "a@x.example");
    message.Call("AddRecipient", "b@x.example");
    message.Call("AddRecipient", "a@x.example");
    message.Call("RemoveRecipient", "A@X.EXAMPLE");
    EXPECT_EQ(Texts(message.Call("GetRecipients")).size(), 3u);
    message.Call("RemoveRecipient", "a@x.example");
    EXPECT_EQ(Texts(message.Call("GetRecipients")), std::vector<std::string>{"b@x.example"});
    message.Call("AddCC", "c@x.example");
    message.Call("RemoveCC", "nobody");
    EXPECT_EQ(Texts(message.Call("GetCCs")), std::vector<std::string>{"c@x.example"});
}

// A second value under the same name takes the place of the first, so X-Report appears once. The
// fields are returned as "name: value", and not in the order they were added: X-Other comes first
// although it was added last.
TEST_F(CMessageTest, HeaderFieldOfTheSameNameIsReplaced) {
    message.Call("AddHeaderField", "X-Report", "first");
    message.Call("AddHeaderField", "X-Report", "second");
    message.Call("AddHeaderField", "X-Other", "v");
    EXPECT_EQ(Texts(message.Call("GetHeaderFields")),
              (std::vector<std::string>{"X-Other: v", "X-Report: second"}));
    message.Call("RemoveHeaderField", "X-Other");
    EXPECT_EQ(Texts(message.Call("GetHeaderFields")), std::vector<std::string>{"X-Report: second"});
}

TEST_F(CMessageTest, AttachmentsKeepPathsAndAnUnconvertibleTypeAddsNothing) {
    message.Call("AddAttachment", "/out/a.txt");
    message.Call("AddAttachment", "/out/b.bin", "application/x-test", "inline");
    // The message object stands where the content type belongs. It cannot be turned into text, so
    // the whole attachment is dropped and the list stays at two paths.
    message.Call("AddAttachment", "/out/c.txt", message);  // an object that is no text
    EXPECT_EQ(Texts(message.Call("GetAttachments")), (std::vector<std::string>{"/out/a.txt", "/out/b.bin"}));
    // The same path may be listed twice; the removal that follows takes out both entries.
    message.Call("AddAttachment", "/out/a.txt");
    message.Call("RemoveAttachment", "/out/a.txt");
    EXPECT_EQ(Texts(message.Call("GetAttachments")), std::vector<std::string>{"/out/b.bin"});
}

// Non-ASCII text and an embedded quotation mark must pass through the automation strings and come
// back unchanged.
TEST_F(CMessageTest, TextPropertiesRoundTripHebrew) {
    message.Let("Subject", "דו\"ח מכירות");
    message.Let("Body", "שורה ראשונה");
    message.Let("HelpFile", "/usr/share/help/vyk.chm");
    EXPECT_EQ(::CStr(message.Get("Subject")), "דו\"ח מכירות");
    EXPECT_EQ(::CStr(message.Get("Body")), "שורה ראשונה");
    EXPECT_EQ(::CStr(message.Get("HelpFile")), "/usr/share/help/vyk.chm");
}

// Code pages 1255 and 1250 give "windows-" and the number, while 932 has a name of its own.
TEST(CharSetOfCodePage, Table) {
    EXPECT_EQ(CharSetOfCodePage(1255), "windows-1255");
    EXPECT_EQ(CharSetOfCodePage(932), "shift-jis");
    EXPECT_EQ(CharSetOfCodePage(1251), "ISO-8859-1");
    EXPECT_EQ(CharSetOfCodePage(1252), "ISO-8859-1");
    EXPECT_EQ(CharSetOfCodePage(1250), "windows-1250");
}

} // namespace
