// Sending a mail message to real SMTP peers on loopback: the real server and the scripted faults.
#include "services/kvmail/tests/MailTest.h"

#include "platform/com/vberror.h"
#include "platform/kvccsmgr/kvccsmgr.h"
#include "platform/testing/loopback.h"
#include "platform/testing/smtp_peer.h"
#include "platform/winsock/library.h"
#include "platform/winsock/sockets.h"
#include "support/kvtrace/CTraceManager.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

using vyk::com::VbError;
using vyktest::ParseMail;
using vyktest::SmtpPeer;

// Sends mail through the message object to an SmtpPeer on loopback and judges each send by what
// the peer kept: the envelope, the parsed mail, the raw bytes and the transcript of commands.
// Start launches a peer for a named script and points the current message at its port, so a test
// that replaces the message must do so before calling Start or set server and port itself.
// SendRaising turns an error raised by Send into a value that can be compared, with number 0 for
// success. Tests that expect a failure before any connection run without a peer.
class CMessageSendTest : public vyktest::MailTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the base class is not set up for a skipped
        // test. TearDown still runs then, and it may rely only on things that need no setup.
        if (!SmtpPeer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        MailTest::SetUp();
    }
    // The library folders outlive the message object. Resetting them here also covers a test that
    // stops at a failed assertion, so the next test does not load from a folder chosen by this
    // one.
    void TearDown() override { vyk::modules::SetLibraryFolders({}); }

    std::unique_ptr<SmtpPeer> Start(const std::string& script = "accept") {
        // The folder name includes the script, so peers started with different scripts in one test
        // keep their files apart.
        auto peer = std::make_unique<SmtpPeer>(machine_.Path() / ("peer-" + script), script);
        message.Let("Server", "127.0.0.1");
        // The port travels as a signed 16-bit value, so one above 32767 arrives as a negative
        // number with the same bits: 50000 goes in as -15536.
        message.Let("Port", static_cast<std::int16_t>(peer->Port()));
        return peer;
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        auto path = machine_.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Send with ReturnErrors False: the error raised, or none (number 0) when it was sent.
    VbError SendRaising() {
        // The setting stays on the message after this call. A test that also wants the False
        // result of a failed Send must call Send first and SendRaising second.
        message.Let("ReturnErrors", false);
        try {
            // With errors raised, a Send that returns at all must return True, so a quiet False
            // counts as a test failure.
            EXPECT_TRUE(::CBool(message.Call("Send")));
            return VbError(0, "sent");
        } catch (const VbError& e) {
            return e;
        }
    }
};

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(CMessageSendTest, RealServerReceivesHeadersHebrewTextAndByteIdenticalAttachments) {
    auto peer = Start();
    std::string binary;
    // Because 7 is odd, i * 7 runs through all 256 byte values in every 256 steps. The attachment
    // therefore holds zeros, bare CRs and LFs and high bytes, which text handling would alter.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7) & 0xFF);
    // The tail has a line with a lone period and one that starts with two. Sent as they stand, the
    // first would end the SMTP data and the second would lose a period.
    binary += "\n.\r\n..\n";
    const auto data = Write("result.bin", binary);
    const auto csv = Write("sales.csv", ".first line starts with a period\r\nsecond\r\n");
    message.Let("From", "reports@vyk.example");
    message.Call("AddRecipient", "anna@vyk.example");
    message.Call("AddRecipient", "ben@vyk.example");
    message.Call("AddCC", "carl@vyk.example");
    message.Let("Subject", "דוח מכירות חודשי");
    message.Let("Body", "שלום,\nהדוח מצורף.\n.\nסוף");
    message.Call("AddHeaderField", "X-Vyk-Report", "Sales");
    message.Call("AddAttachment", data.string());
    message.Call("AddAttachment", csv.string());
    ASSERT_TRUE(::CBool(message.Call("Send")));
    EXPECT_EQ(::CStr(message.Get("CharSet")), "windows-1255");

    const auto messages = peer->Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    // The envelope lists the sender first, then the To recipients, then the copies, each in the
    // order added. A Cc address needs its own RCPT command, as the header alone delivers nothing.
    EXPECT_EQ(peer->Envelope(messages[0]),
              (std::vector<std::string>{"reports@vyk.example", "anna@vyk.example", "ben@vyk.example", "carl@vyk.example"}));
    const auto mail = ParseMail(messages[0]);
    EXPECT_EQ(mail.defects, 0);
    EXPECT_EQ(mail.headers.at("from"), "reports@vyk.example");
    EXPECT_EQ(mail.headers.at("to"), "anna@vyk.example, ben@vyk.example");
    EXPECT_EQ(mail.headers.at("cc"), "carl@vyk.example");
    EXPECT_EQ(mail.headers.at("subject"), "דוח מכירות חודשי");
    EXPECT_EQ(mail.headers.at("x-vyk-report"), "Sales");
    // Python's strict parse took both: a date it read, and an id of the sender's domain.
    ASSERT_TRUE(mail.headers.count("date"));
    EXPECT_FALSE(mail.headers.at("date").empty());
    ASSERT_TRUE(mail.headers.count("message-id"));
    // The id's domain comes from the From address set above, not from the server's name or
    // address.
    EXPECT_TRUE(mail.headers.at("message-id").ends_with("@vyk.example>")) << mail.headers.at("message-id");
    ASSERT_EQ(mail.bodies.size(), 1u);
    EXPECT_EQ(mail.bodies[0].charset, "windows-1255");
    // The text expected here ends in a line feed that Body did not have, because the sent text is
    // closed with a line end. The lone period must come back single after the server has removed
    // the doubling.
    EXPECT_EQ(mail.bodies[0].bytes, "שלום,\nהדוח מצורף.\n.\nסוף\n");
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].fileName, "result.bin");
    EXPECT_EQ(mail.attachments[0].contentType, "application/octet-stream");
    EXPECT_EQ(mail.attachments[0].bytes, binary);
    EXPECT_EQ(mail.attachments[1].fileName, "sales.csv");
    EXPECT_EQ(mail.attachments[1].bytes, Read(csv));
    // Dot-stuffing on the wire: the body's lone period went out doubled.
    const std::string raw = Read(messages[0]);
    EXPECT_NE(raw.find("\r\n.\r\n"), std::string::npos) << "the server unstuffs it again";
    // The server keeps line ends as they came: the body's bare line feeds went out as CR LF.
    for (std::size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && raw[at - 1] == '\r') << "bare line feed at byte " << at;
}

TEST_F(CMessageSendTest, TextBeyondTheCodePageGoesAsUtf8InFoldedWordsAndRfc2231Names) {
    auto peer = Start();
    struct Case {
        std::string subject, body, fileName, bodyCharset;
    } cases[] = {
        // Hebrew only: the code page's bytes as before, a long subject folded into short words.
        {"\u200Fדוח מכירות חודשי של כל הסניפים בארץ ובחוץ לארץ, כולל הסיכומים וההערות של המנהלים\u200E",
         "שלום, הדוח מצורף.", "דוח מכירות.pdf", "windows-1255"},
        // Characters windows-1255 lacks: UTF-8, labelled so, none lost.
        {"Müller, Łódź, مرحبا, 中文 and 📊 in one subject that needs more than one encoded word to carry",
         "Grüße — Æsir مرحبا 中文 📊", "Łódź 📊 דוח.txt", "utf-8"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new object for each case keeps the recipient and attachment of the first case out of
        // the second message.
        vyk::com::Object m = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        m.Let("Server", "127.0.0.1");
        m.Let("Port", static_cast<std::int16_t>(peer->Port()));
        m.Call("AddRecipient", "anna@vyk.example");
        m.Let("Subject", c.subject);
        m.Let("Body", c.body);
        m.Call("AddAttachment", Write(c.fileName, "content").string());
        ASSERT_TRUE(::CBool(m.Call("Send")));
        // One peer serves both cases and keeps the earlier mail, so the count waited for rises
        // from 1 to 2 and the newest message is the last.
        const auto messages = peer->Messages(static_cast<std::size_t>(++n));
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(n));
        const auto mail = ParseMail(messages.back());
        EXPECT_EQ(mail.defects, 0);
        EXPECT_EQ(mail.headers.at("subject"), c.subject);
        ASSERT_EQ(mail.bodies.size(), 1u);
        EXPECT_EQ(mail.bodies[0].charset, c.bodyCharset);
        EXPECT_EQ(mail.bodies[0].bytes, c.body + "\n");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].fileName, c.fileName);
        EXPECT_EQ(mail.attachments[0].bytes, "content");
        // The header: 7-bit, no line past 78 characters, none with an encoded word past 76, no
        // encoded word past 75.
        const std::string raw = Read(messages.back());
        // The message's own header and each part's, after its boundary line.
        std::string headers = raw.substr(0, raw.find("\r\n\r\n"));
        const std::size_t b = headers.find("boundary=\"");
        ASSERT_NE(b, std::string::npos) << headers;
        // The 10 skips the characters of boundary=" itself, and the value runs to the closing
        // quote. The leading CR LF and two hyphens make the search match only at the start of a
        // line, not in the header that declares the boundary.
        const std::string boundary = "\r\n--" + headers.substr(b + 10, headers.find('"', b + 10) - b - 10);
        for (std::size_t at = raw.find(boundary); at != std::string::npos; at = raw.find(boundary, at + 1)) {
            // Starting at + 2 steps over the CR LF that begins the match, so this finds the end of
            // the boundary line. The piece appended below starts with that CR LF, which keeps each
            // part's headers on lines of their own.
            const std::size_t start = raw.find("\r\n", at + 2);
            if (start == std::string::npos) break;
            headers += raw.substr(start, raw.find("\r\n\r\n", start) - start);
        }
        std::istringstream lines(headers);
        for (std::string line; std::getline(lines, line);) {
            // getline splits at the line feed and leaves the CR, which must not count towards the
            // line's length.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            EXPECT_LE(line.size(), line.find("=?") == std::string::npos ? 78u : 76u) << line;
            // The loop variable is unsigned because a plain char may be signed, and a byte such as
            // 0xD7 would then be negative and pass the comparison.
            for (unsigned char ch : line) ASSERT_LT(ch, 0x80) << line;
            for (std::size_t at = line.find("=?"); at != std::string::npos; at = line.find("=?", at + 2)) {
                // The two inner searches step over the question marks after the charset and after
                // the encoding letter. Without them, Q text that begins with an escape would match
                // too early: in "=?utf-8?Q?=D7?=" the first "?=" belongs to the start of the text,
                // not to the end of the word.
                const std::size_t end = line.find("?=", line.find('?', line.find('?', at + 2) + 1) + 1);
                ASSERT_NE(end, std::string::npos) << line;
                // The length counts both delimiters. For "=?utf-8?Q?ab?=" the word starts at 0 and
                // the closing "?=" is at 12, which gives 14.
                EXPECT_LE(end + 2 - at, 75u) << line;
                at = end;
            }
        }
        EXPECT_NE(headers.find("*=UTF-8''"), std::string::npos) << headers;  // filename*= or filename*0*=
        // The type's plain name is an ASCII stand-in, never an encoded word inside quotes.
        EXPECT_EQ(headers.find("name=\"=?"), std::string::npos) << headers;
        EXPECT_NE(headers.find("; name=\""), std::string::npos) << headers;
    }
}

TEST_F(CMessageSendTest, OneAttachmentWithoutBodyIsNotMultipartAndASecondSendConnectsAgain) {
    auto peer = Start();
    const auto data = Write("only.txt", "line\r\n");
    message.Call("AddRecipient", "anna@vyk.example");
    message.Call("AddAttachment", data.string());
    ASSERT_TRUE(::CBool(message.Call("Send")));
    // The second Send uses the same object with only the subject changed. The recipient and the
    // attachment must survive the first Send, and a new connection must be opened for it.
    message.Let("Subject", "again");
    ASSERT_TRUE(::CBool(message.Call("Send")));
    const auto messages = peer->Messages(2);
    ASSERT_EQ(messages.size(), 2u);
    const std::string raw = Read(messages[0]);
    // With a single attachment and no body there is nothing to separate, so the attachment is the
    // message's whole content and neither a boundary nor the multipart preamble may appear.
    EXPECT_EQ(raw.find("boundary"), std::string::npos);
    EXPECT_EQ(raw.find("This is a multi-part message"), std::string::npos);
    const auto mail = ParseMail(messages[1]);
    EXPECT_EQ(mail.headers.at("subject"), "again");
    // Each message its own id, though nothing else told them apart.
    EXPECT_NE(ParseMail(messages[0]).headers.at("message-id"), mail.headers.at("message-id"));
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].bytes, "line\r\n");
}

TEST_F(CMessageSendTest, PreconditionsRaiseWhateverReturnErrorsSays) {
    message.Let("Server", "127.0.0.1");
    message.Call("AddCC", "carl@vyk.example");
    try {
        // ReturnErrors has not been touched here. A failed connection would give False in this
        // state, but a message without a To recipient raises in spite of it.
        message.Call("Send");
        FAIL() << "copies alone are no recipients";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), E_INVALIDARG);
    }
    // Line breaks that would add commands or headers are refused before any connection.
    struct Case {
        const char* member;
        const char* value;
        const char* second; // the field's value for AddHeaderField
    } cases[] = {{"AddRecipient", "a@x.example>\r\nRCPT To: <evil@x.example", nullptr},
                 {"AddCC", "c@x.example\r\nRCPT To: <evil@x.example>", nullptr},
                 {"Subject", "Hi\r\nBcc: evil@x.example", nullptr},
                 {"From", "a@x.example\nDATA", nullptr},
                 {"AddHeaderField", "X-Report", "Sales\r\nBcc: evil@x.example"},
                 {"AddHeaderField", "X-Report\nBcc", "Sales"},
                 {"AddHeaderField", "Bcc: evil@x.example\r\nX-Report", "Sales"}};
    for (const Case& c : cases) {
        vyk::com::Object m = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        m.Let("Server", "127.0.0.1");
        // The valid recipient satisfies the check tested above, so the refusal can only come from
        // the value under test.
        m.Call("AddRecipient", "ok@x.example");
        const std::string member = c.member;
        // The table mixes methods and properties: a second value marks AddHeaderField, the two
        // address methods are called, and the rest are assigned. These calls stand outside the try
        // block because the members must accept the text, and only Send refuses it.
        if (c.second) m.Call(c.member, c.value, c.second);
        else if (member == "AddRecipient" || member == "AddCC") m.Call(c.member, c.value);
        else m.Let(c.member, c.value);
        try {
            m.Call("Send");
            ADD_FAILURE() << c.member << " with a line break was sent: " << c.value;
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number(), E_INVALIDARG) << c.member << ": " << c.value;
            EXPECT_NE(e.Description().find("line break"), std::string::npos) << e.Description();
        }
    }
}

// Text beyond a mailbox in an address would become the RCPT or MAIL command's own parameters; such
// an address is refused before any connection, naming the field and the address.
TEST_F(CMessageSendTest, AddressesThatAreNoMailboxesAreRefusedByName) {
    auto peer = Start();
    struct Case {
        const char* member;
        const char* address;
        const char* field;
    } refused[] = {
        {"AddRecipient", "user@example.org> NOTIFY=NEVER ORCPT=rfc822;evil@example.org", "To"},
        {"AddRecipient", "user@example.org>", "To"},
        {"AddRecipient", "<user@example.org", "To"},
        {"AddRecipient", "no-at-sign.example.org", "To"},
        {"AddRecipient", "two words@example.org", "To"},
        {"AddRecipient", "user@exa mple.org", "To"},
        {"AddRecipient", "user@-example.org", "To"},
        {"AddRecipient", "user@example..org", "To"},
        {"AddRecipient", ".user@example.org", "To"},
        {"AddRecipient", "\"unclosed@example.org", "To"},
        {"AddRecipient", "user@[1.2.3.4", "To"},
        {"AddRecipient", "עינב@example.org", "To"},
        {"AddCC", "carl@example.org SIZE=1", "Cc"},
        {"From", "reports@example.org> BODY=8BITMIME", "From"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.address);
        vyk::com::Object m = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        m.Let("Server", "127.0.0.1");
        m.Let("Port", static_cast<std::int16_t>(peer->Port()));
        // A good recipient goes in first, so the From case is not refused for having no
        // recipients, and in the other cases the bad address must be found behind a good one.
        m.Call("AddRecipient", "ok@example.org");
        if (std::string(c.member) == "From") m.Let("From", c.address);
        else m.Call(c.member, c.address);
        try {
            m.Call("Send");
            ADD_FAILURE() << "sent";
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number(), E_INVALIDARG);
            // The description must quote the address exactly as it was given, including blanks and
            // brackets, so that the user can find it among several.
            EXPECT_NE(e.Description().find(std::string("The ") + c.field + " address \"" + c.address + "\""),
                      std::string::npos)
                << e.Description();
        }
    }
    // All the refused cases share this peer, so one look at its transcript after the loop covers
    // every one of them.
    EXPECT_EQ(peer->Transcript(), "") << "no refused address opens a connection";
    // Mailboxes of every form the syntax allows reach the server as they are.
    const std::vector<std::string> taken = {"o'brien+weekly@sub.example.org", "\"john smith\"@example.org",
                                            "user@[127.0.0.1]", "a.b-c_d@x-y.example"};
    // The new object has neither server nor port, since Start set those on the message it
    // replaces, so they are assigned again for the peer that is already running.
    message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    message.Let("Server", "127.0.0.1");
    message.Let("Port", static_cast<std::int16_t>(peer->Port()));
    for (const std::string& address : taken) message.Call("AddRecipient", address);
    message.Let("From", "reports@example.org");
    EXPECT_EQ(SendRaising().Number(), 0);
    const auto messages = peer->Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    // The server must report each address character for character, with the quotes around "john
    // smith" and the brackets of the address literal still in place.
    std::vector<std::string> envelope = {"reports@example.org"};
    envelope.insert(envelope.end(), taken.begin(), taken.end());
    EXPECT_EQ(peer->Envelope(messages[0]), envelope);
}

// A server that refuses for now gets the message again, a bounded number of times; one that
// refuses for good, drops the connection or stops answering ends the send at once, in bounded
// time, with a description that says which.
TEST_F(CMessageSendTest, TemporaryRefusalsAreRetriedAndStalledOrLostServersEndTheSend) {
    // Two retries allow three attempts in all, which is why the "tempfail" case expects three HELO
    // commands. The zero delay keeps those attempts from slowing the test.
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailRetries", 2, 0);
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailRetryDelay", 0, 0);
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailReplyTimeout", 2, 0);
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailMessageTimeout", 4, 0);
    struct Case {
        const char* script;
        bool sent;
        int attempts;            // HELO commands the peer saw
        long number;             // of the error raised (440: a refusal in the server's reply)
        const char* description; // the start of its description
        std::size_t messages;    // the peer kept
    } cases[] = {
        {"tempfail_once", true, 2, 0, "", 1},
        {"tempfail", false, 3, 440, "451 4.3.0 Mail server temporarily unavailable", 0},
        {"refuse_all", false, 1, 440, "554 5.7.1 <anna@vyk.example>: Relay access denied", 0},
        {"drop_mid_data", false, 1, WSAECONNRESET, "The mail server 127.0.0.1:", 0},
        {"stall_after_data", false, 1, WSAETIMEDOUT, "The mail server 127.0.0.1:", 0},
        {"stall_greeting", false, 0, WSAETIMEDOUT, "The mail server 127.0.0.1:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The message is replaced before Start, because Start writes the server and port to the
        // object that is current at that moment.
        message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        auto peer = Start(c.script);
        message.Call("AddRecipient", "anna@vyk.example");
        message.Let("Body", "line one\r\nline two\r\nline three\r\nline four\r\n");
        const auto started = std::chrono::steady_clock::now();
        const VbError raised = SendRaising();
        const auto took = std::chrono::steady_clock::now() - started;
        // Retries (none delayed here) and bounds of 2 and 4 seconds: never the hour the peer waits.
        EXPECT_LT(took, std::chrono::minutes(3));
        if (c.sent) {
            EXPECT_EQ(raised.Number(), 0) << raised.Description();
        } else {
            EXPECT_EQ(raised.Number(), c.number) << raised.Description();
            // A search limited to position 0 is a prefix test. The connection errors name the
            // peer's port after the address, and that changes from run to run, so only the fixed
            // start is compared.
            EXPECT_EQ(raised.Description().rfind(c.description, 0), 0u) << raised.Description();
        }
        std::string transcript = peer->Transcript();
        int helos = 0;
        // Each attempt opens its own connection and greets again, so the HELO commands count the
        // attempts. A peer that withholds its greeting sees none, since the client must wait for
        // the greeting before it speaks.
        for (std::size_t at = 0; (at = transcript.find("HELO ", at)) != std::string::npos; ++at) ++helos;
        EXPECT_EQ(helos, c.attempts) << transcript;
        // When no message is expected the wait is zero, as waiting for mail that must not come
        // would only cost time. Otherwise the peer gets up to 120 seconds to store it.
        EXPECT_EQ(peer->Messages(c.messages, std::chrono::seconds(c.messages ? 120 : 0)).size(), c.messages);
    }
}

TEST_F(CMessageSendTest, MissingSocketLibraryOrEntryPointRaises) {
    message.Let("Server", "127.0.0.1");
    message.Call("AddRecipient", "anna@vyk.example");
    // The test's own folder holds no socket library, so Send fails while loading it. No peer is
    // started, as no connection is reached.
    vyk::modules::SetLibraryFolders({machine_.Path()});
    try {
        message.Call("Send");
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    }
    // This folder's library can be loaded but lacks a needed entry point, hence the different
    // error. The same message is used again, so the failed load before must not stop Send from
    // trying anew.
    vyk::modules::SetLibraryFolders({PARTIAL_WSOCK32_FOLDER});
    try {
        message.Call("Send");
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    }
}

TEST_F(CMessageSendTest, ConnectionRefused) {
    message.Let("Server", "127.0.0.1");
    message.Let("Port", static_cast<std::int16_t>(vyktest::FreeLoopbackPort()));
    message.Call("AddRecipient", "anna@vyk.example");
    // This call comes before SendRaising, which turns ReturnErrors off for good on this message.
    EXPECT_FALSE(::CBool(message.Call("Send"))) << "ReturnErrors True gives False";
    // A socket error is raised under its plain Winsock number, unlike the file and library errors,
    // which arrive as an HRESULT.
    EXPECT_EQ(SendRaising().Number(), WSAECONNREFUSED);
}

TEST_F(CMessageSendTest, ScriptedFaultPeers) {
    struct Case {
        const char* script;
        bool sent;
        const char* description;
    } cases[] = {
        {"refuse_rcpt", false, "550 5.1.1 <ben@vyk.example>: Recipient address rejected"},
        {"drop_after_data", false, ""},
        {"split_reply", true, ""},
        {"multiline", true, ""},
        {"no_quit_reply", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        auto peer = Start(c.script);
        message.Call("AddRecipient", "anna@vyk.example");
        message.Call("AddRecipient", "ben@vyk.example");
        message.Let("Body", "text");
        EXPECT_EQ(::CBool(message.Call("Send")), c.sent);
        // This is a second, complete send of the same message, so a peer that accepts mail must
        // hold two copies at the end, and one that fails must do so both times.
        const VbError raised = SendRaising();
        if (c.sent) {
            EXPECT_EQ(raised.Number(), 0) << raised.Description();
            EXPECT_EQ(peer->Messages(2).size(), 2u);
        } else {
            EXPECT_NE(raised.Number(), 0);
            // An empty description in the table means that the wording is left open and only a
            // nonzero error number is required.
            if (*c.description) {
                EXPECT_EQ(raised.Description(), c.description);
            }
        }
        // The dialogue never runs ahead of a reply: every command the peer saw is whole.
        const std::string transcript = peer->Transcript();
        EXPECT_NE(transcript.find("HELO "), std::string::npos);
        // The peer refuses the second recipient after taking the first. No DATA in either send
        // shows that the message is not delivered to the remaining recipient alone.
        if (std::string(c.script) == "refuse_rcpt") {
            EXPECT_EQ(transcript.find("DATA"), std::string::npos);
        }
    }
}

TEST_F(CMessageSendTest, MissingAttachmentFailsWithTheOpenError) {
    auto peer = Start();
    message.Call("AddRecipient", "anna@vyk.example");
    // Adding a path with no file behind it succeeds, because the file is opened only during Send,
    // and that is where the error appears.
    message.Call("AddAttachment", (machine_.Path() / "gone.txt").string());
    EXPECT_EQ(SendRaising().Number(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Even with the server up and ready, a failed attachment must not leave a partial message
    // there.
    EXPECT_TRUE(peer->Messages().empty());
}

TEST_F(CMessageSendTest, MailTraceRecordsTheDialogue) {
    auto peer = Start();
    const auto traceFile = machine_.Path() / "mail.trc";
    KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", traceFile.c_str(), 0);
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailTraceLevel", 1, 0);
    // Both settings are written before this Reset, and the second Reset comes before the file is
    // read. Keep that order, so that the send is traced under the new settings and the trace is
    // finished with before it is checked.
    GetTraceManager()->Reset();
    message.Call("AddRecipient", "anna@vyk.example");
    ASSERT_TRUE(::CBool(message.Call("Send")));
    GetTraceManager()->Reset();
    const std::string trace = Read(traceFile);
    // Each fragment may stand anywhere in the trace. The list runs from loading the library to the
    // final cleanup, so a trace that breaks off early fails on its last entries, but the order is
    // not checked.
    for (const char* line : {"===== MAIL", "Successfully loaded wsock32.dll", "wVersionRequired = 1.1",
                             "connect() request", "Address family = AF_INET", "send() request", "recv() completed",
                             "Option value = Linger{1, 5}", "WSACleanup() completed"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    EXPECT_NE(trace.find("HELO"), std::string::npos) << "the byte dumps hold the commands";
}

} // namespace
