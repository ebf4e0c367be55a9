// Sending an internet mail message: the socket library bound by name, the SMTP dialogue, the MIME
// composition, and the trace of every socket call.
#include "services/kvmail/CMessage.h"

#include "platform/com/vberror.h"
#include "platform/kvccsmgr/kvccsmgr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/system.h"
#include "platform/winsock/library.h"
#include "platform/winsock/sockets.h"
#include "services/kvmail/CMailApp.h"
#include "support/kvtrace/CTraceManager.h"

#include <chrono>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <initializer_list>
#include <memory>
#include <strings.h>
#include <thread>

namespace {

// Delivers a message over SMTP and turns failures into automation errors. Send creates a session
// whose Run checks the fields, binds the socket library, then starts it up and delivers, again
// after a temporary refusal. Delivery resolves the server, connects, and alternates Command and
// Expect; between the 354 reply and the final period, Compose writes headers, body and attachments
// through SendText and SendFile, which meet in SendWire. Low-level steps return a nonzero code,
// higher ones throw MailFailure. The socket and open trace record live in the message, the
// function table is shared by the process, and a deadline limits each attempt's dialogue.
const char kLibraryName[] = "wsock32.dll";

// The socket library's entries, bound by every Send (shared by the messages of the process).
struct SocketTable {
    LPFN_BIND bind;
    LPFN_CLOSESOCKET closesocket;
    LPFN_CONNECT connect;
    LPFN_GETHOSTBYADDR gethostbyaddr;
    LPFN_GETHOSTBYNAME gethostbyname;
    LPFN_GETSOCKNAME getsockname;
    LPFN_HTONL htonl;
    LPFN_HTONS htons;
    LPFN_INET_ADDR inet_addr;
    LPFN_INET_NTOA inet_ntoa;
    LPFN_RECV recv;
    LPFN_SEND send;
    LPFN_SETSOCKOPT setsockopt;
    LPFN_SOCKET socket;
    LPFN_WSACLEANUP WSACleanup;
    LPFN_WSAGETLASTERROR WSAGetLastError;
    LPFN_WSASTARTUP WSAStartup;
};
// Filled through the slots of kEntries by BindLibrary; calling through it before that would call a
// null pointer.
SocketTable ws{};

struct EntryName {
    const char* name;
    FARPROC* slot;
};
// Each row pairs an exported name with the address of its slot above. A function added to
// SocketTable needs a row here too, or its pointer stays null.
const EntryName kEntries[] = {
    {"bind", reinterpret_cast<FARPROC*>(&ws.bind)},
    {"closesocket", reinterpret_cast<FARPROC*>(&ws.closesocket)},
    {"connect", reinterpret_cast<FARPROC*>(&ws.connect)},
    {"gethostbyaddr", reinterpret_cast<FARPROC*>(&ws.gethostbyaddr)},
    {"gethostbyname", reinterpret_cast<FARPROC*>(&ws.gethostbyname)},
    {"getsockname", reinterpret_cast<FARPROC*>(&ws.getsockname)},
    {"htonl", reinterpret_cast<FARPROC*>(&ws.htonl)},
    {"htons", reinterpret_cast<FARPROC*>(&ws.htons)},
    {"inet_addr", reinterpret_cast<FARPROC*>(&ws.inet_addr)},
    {"inet_ntoa", reinterpret_cast<FARPROC*>(&ws.inet_ntoa)},
    {"recv", reinterpret_cast<FARPROC*>(&ws.recv)},
    {"send", reinterpret_cast<FARPROC*>(&ws.send)},
    {"setsockopt", reinterpret_cast<FARPROC*>(&ws.setsockopt)},
    {"socket", reinterpret_cast<FARPROC*>(&ws.socket)},
    {"WSACleanup", reinterpret_cast<FARPROC*>(&ws.WSACleanup)},
    {"WSAGetLastError", reinterpret_cast<FARPROC*>(&ws.WSAGetLastError)},
    {"WSAStartup", reinterpret_cast<FARPROC*>(&ws.WSAStartup)},
};

constexpr int kReplyBuffer = 1024;
// A reply longer than this is judged by what arrived: no SMTP reply comes near it.
constexpr std::size_t kLongestReply = 64 * 1024;
// Size of the line buffers for fgets, which keeps one byte for the null: up to 8191 bytes are read
// at a time, and a longer line comes in several pieces.
constexpr std::size_t kLineBuffer = 8192;

// A failure inside Send: an OLE exception (a status code alone) or a dispatch exception (a code
// and a description, the server's reply when the server refused a step).
struct MailFailure {
    // Separates a server's refusal from a plain status code when a retry is considered; Send
    // passes on the code and description of both kinds in the same way.
    bool dispatch;
    long code;
    std::string description;
};
[[noreturn]] void ThrowOle(long code) { throw MailFailure{false, code, {}}; }
[[noreturn]] void ThrowDispatch(long code, std::string description = {}) {
    throw MailFailure{true, code, std::move(description)};
}

// The first vsnprintf only measures. It works on a copy, because a va_list that has been read
// through cannot be used again for the real formatting. A formatting error gives empty text.
std::string Format(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size includes the null, which lands on the string's own terminator.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string Dotted(const in_addr& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%hu.%hu.%hu.%hu", static_cast<unsigned short>(a.S_un.S_un_b.s_b1),
                  static_cast<unsigned short>(a.S_un.S_un_b.s_b2), static_cast<unsigned short>(a.S_un.S_un_b.s_b3),
                  static_cast<unsigned short>(a.S_un.S_un_b.s_b4));
    return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool HasHighByte(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 128) return true;
    return false;
}

// Bare line feeds become CR LF; lone carriage returns too when loneCR is set.
std::string NormaliseLineEnds(std::string_view text, bool loneCR, bool& previousCR) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            if (!previousCR) out += '\r';
            out += '\n';
            previousCR = false;
        } else if (c == '\r') {
            out += '\r';
            if (loneCR && i + 1 < text.size() && text[i + 1] != '\n') {
                out += '\n';
                previousCR = false;
            } else {
                previousCR = true;
            }
        } else {
            out += c;
            previousCR = false;
        }
    }
    return out;
}

// The end of the first complete reply in the text (after its final line's LF), or npos. A final
// line is one whose fourth character is not a hyphen.
std::size_t CompleteReplyEnd(std::string_view text) {
    // Example: 250-a CR LF 250 b CR LF. The first line has a hyphen in fourth place, so the search
    // goes on at 7; the second has a space, and 14 is returned. A line of fewer than four
    // characters, such as a bare 250, also counts as final.
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) return std::string_view::npos;
        std::string_view line = text.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 4 || line[3] != '-') return lf + 1;
        pos = lf + 1;
    }
}

// Text of the message as it goes out: in the message's charset (the ANSI code page's, as the
// bytes have always been) while that holds every character, else in UTF-8 and labelled so.
struct MessageText {
    std::string bytes, charset;
    bool utf8 = false;
};
// The charset name does not choose the conversion: unless it names UTF-8, the bytes are those of
// the ANSI code page and the name is only their label. Text that does not fit the page stays UTF-8
// with a label to match, so characters are not lost.
MessageText InMessageCharset(const std::string& utf8, const std::string& charset) {
    const bool asUtf8 = strcasecmp(charset.c_str(), "utf-8") == 0 || strcasecmp(charset.c_str(), "utf8") == 0;
    if (!asUtf8 && vyk::codepage::FitsAnsi(utf8)) return {vyk::codepage::Utf8ToAnsi(utf8), charset, false};
    return {utf8, asUtf8 ? charset : std::string("utf-8"), true};
}

// The message's Date field (RFC 5322): the local time and its offset from UTC, with English day
// and month names whatever the locale.
std::string DateField(std::time_t now) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC. The sign is printed apart from the absolute minutes:
    // -12600 seconds is -210 minutes and prints as -0330, where dividing the signed number would
    // put a minus on both halves.
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

// The domain a Message-ID is made under: the sender's, else this machine's name.
std::string MessageIdDomain(const std::string& from) {
    // The last at sign counts, as a quoted local part may hold others. An address literal in
    // brackets fails the character test below, so the host name is tried for it.
    const std::size_t at = from.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : from.substr(at + 1);
    while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
    const auto fits = [](const std::string& d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-';
        });
    };
    if (fits(domain)) return domain;
    char host[256] = {};
    // One byte less than the buffer is offered, so a name that was cut short still ends in a zero.
    if (gethostname(host, sizeof host - 1) == 0 && fits(host)) return host;
    return "localhost";
}

// A file name for readers that take only the plain parameter: ASCII, each other character an
// underscore. The disposition's RFC 2231 name carries the real one; RFC 2047 forbids encoded words
// in a parameter.
std::string AsciiFileName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            // One underscore for a whole UTF-8 sequence.
            while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
            out += '_';
        } else {
            out += c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
        }
    }
    return out;
}

// A display name inside a quoted header parameter.
std::string Quoted(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A quotation mark in the text would otherwise end the parameter early, and a backslash
        // would swallow the character after it.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Why the text is no mailbox of an SMTP path (local part, "@", domain or address literal, in the
// ASCII syntax a server that was not offered international addresses takes), or null when it is
// one. Anything else would reach the RCPT or MAIL command as parameters of its own.
const char* MailboxFault(std::string_view address) {
    auto atext = [](unsigned char c) {
        // strchr also finds the terminating null of its list, so a zero byte has to be excluded
        // first.
        return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
    };
    // Searching from the end lets a quoted local part contain an at sign of its own.
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0) return "no local part and domain";
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    if (local.size() > 64) return "local part longer than 64";
    if (local.front() == '"') {
        if (local.size() < 2 || local.back() != '"') return "unclosed quoted local part";
        for (std::size_t i = 1; i + 1 < local.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(local[i]);
            if (c == '\\') {
                // The escape needs a character before the closing quote. In a five-character local
                // part of quote, a, b, backslash, quote, the backslash is at 3 and 3 + 2 reaches
                // the size: it would escape the closing quote itself.
                if (i + 2 >= local.size()) return "escape at the end of the quoted local part";
                const unsigned char next = static_cast<unsigned char>(local[++i]);
                if (next < 32 || next > 126) return "character outside the quoted local part's set";
            } else if (c < 32 || c > 126 || c == '"') {
                return "character outside the quoted local part's set";
            }
        }
    } else {
        // True where an atom must begin. A period seen in that state, or the end of the text
        // reached in it, means an empty atom, which refuses .a, a..b and a. alike.
        bool atomStart = true;
        for (const char ch : local) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c == '.') {
                if (atomStart) return "empty part of the local part";
                atomStart = true;
            } else if (atext(c)) {
                atomStart = false;
            } else {
                return "character not allowed in the local part";
            }
        }
        if (atomStart) return "empty part of the local part";
    }
    if (domain.empty()) return "no domain";
    if (domain.size() > 255) return "domain longer than 255";
    if (domain.front() == '[') {
        if (domain.back() != ']' || domain.size() < 3) return "unclosed address literal";
        for (const char ch : domain.substr(1, domain.size() - 2)) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 33 || c > 126 || c == '[' || c == ']' || c == '\\') return "character not allowed in the address literal";
        }
        return nullptr;
    }
    std::size_t labelStart = 0;
    // The loop runs one step past the last character, so the final label is checked as if a period
    // followed. A domain that ends in a period therefore leaves an empty label and is refused.
    for (std::size_t i = 0; i <= domain.size(); ++i) {
        if (i < domain.size() && domain[i] != '.') {
            const unsigned char c = static_cast<unsigned char>(domain[i]);
            if (!std::isalnum(c) && c != '-') return "character not allowed in the domain";
            continue;
        }
        const std::string_view label = domain.substr(labelStart, i - labelStart);
        if (label.empty()) return "empty label in the domain";
        if (label.size() > 63) return "domain label longer than 63";
        if (label.front() == '-' || label.back() == '-') return "domain label beginning or ending with a hyphen";
        labelStart = i + 1;
    }
    return nullptr;
}

// The component's text nID with %1, %2 ... replaced by the inserts.
std::string ComponentText(UINT nID, std::initializer_list<std::string> inserts) {
    std::string text = CMailApp::Get().LoadString(nID);
    int n = 0;
    for (const std::string& insert : inserts) {
        const std::string marker = "%" + std::to_string(++n);
        const std::size_t at = text.find(marker);
        if (at != std::string::npos) text.replace(at, marker.size(), insert);
    }
    return text;
}

// How long a send may take, from the user's mail options (seconds; 0 keeps the default). The
// defaults bound a run by minutes, not for ever, and leave a slow server its usual time.
struct MailLimits {
    DWORD connectSeconds = 30;   // the connection's set-up
    DWORD replySeconds = 300;    // each reply, and each send a stalled server would block
    DWORD messageSeconds = 900;  // one attempt's whole dialogue
    DWORD retries = 2;           // further attempts after a temporary (4xx) refusal
    DWORD retryDelaySeconds = 30;

    // Reads the user's options once per Run, so a change made during a send takes effect at the
    // next one.
    static MailLimits Read() {
        MailLimits l;
        // Zero is a valid setting for the number of retries and their delay. For the time limits
        // it means the default, because a socket timeout of zero tells Winsock to wait without
        // limit.
        auto value = [](const char* key, DWORD fallback, bool zeroAllowed) {
            const DWORD v = KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", key, fallback, 0);
            return v == 0 && !zeroAllowed ? fallback : v;
        };
        // A day at most: the socket takes its bounds in milliseconds of 32 bits.
        l.connectSeconds = std::min<DWORD>(value("MailConnectTimeout", l.connectSeconds, false), 86400);
        l.replySeconds = std::min<DWORD>(value("MailReplyTimeout", l.replySeconds, false), 86400);
        l.messageSeconds = std::min<DWORD>(value("MailMessageTimeout", l.messageSeconds, false), 86400);
        // A handful of attempts at most: a scheduled run must end.
        l.retries = std::min<DWORD>(value("MailRetries", l.retries, true), 10);
        l.retryDelaySeconds = std::min<DWORD>(value("MailRetryDelay", l.retryDelaySeconds, true), 3600);
        return l;
    }
};

// A reply that refuses for now: a 4xx code, which RFC 5321 asks the client to try again later.
bool IsTemporaryRefusal(bool dispatch, long code, const std::string& reply) {
    return dispatch && code == 0 && reply.size() >= 3 && reply[0] == '4' && std::isdigit(static_cast<unsigned char>(reply[1])) &&
           std::isdigit(static_cast<unsigned char>(reply[2]));
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

// One Send of one message.
class CSmtpSession {
public:
    explicit CSmtpSession(CMessage& message) : m(message) {}

    bool Run();

private:
    bool Tracing() const { return m.m_bTraceOn && m.m_pTraceManager; }
    void TraceLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void BeginRecord(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EndRecord();
    void TraceBytes(const void* data, std::size_t length);
    void TraceAddressLines(const sockaddr_in& address);
    void TraceSocketLine();
    void TraceLastError();

    void Preconditions();
    void BindLibrary();
    void StartUp();
    void Deliver();
    void Reset();
    void SetBound(int option, DWORD milliseconds, bool traced);
    int Bound(bool receive);
    [[noreturn]] void SocketFailure(int error);
    [[noreturn]] void SendFailure(int rc);
    void Compose();
    void Command(const std::string& text);
    void Expect(const char* code);
    void CloseSocket(int lingerSeconds);

    int SendText(std::string_view text, bool quotedPrintable);
    int SendWire(std::string_view bytes);
    int SendFile(const std::string& path, bool base64, bool quotedPrintable);
    int ReceiveReply(std::string& reply);

    CMessage& m;
    // A server may send more than one reply in a packet; the surplus is kept for the next
    // ReceiveReply instead of being lost.
    std::string m_strPending;   // bytes received past the last reply
    bool m_bInData = false;     // between the 354 reply and the end of data: lines are dot-stuffed
    // Kept between sends with m_bPreviousCR, since a line can end in one call and the next begin
    // in another.
    bool m_bLineStart = true;
    bool m_bAccepted = false;   // the server took the message (250 after the end of data)
    bool m_bPreviousCR = false;  // the last byte sent was a CR
    MailLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;  // of the attempt's whole dialogue
    DWORD m_nReceiveBound = 0, m_nSendBound = 0;       // what the socket holds now (ms)
    std::string m_strPeer;                             // the server as the failure texts name it
};

// Adds to the open trace record, or, when none is open, writes the text as a small record of its
// own. Steps outside a socket call can thus be traced without a BeginRecord.
void CSmtpSession::TraceLine(const char* format, ...) {
    if (!Tracing()) return;
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    if (m.m_posTraceRecord) {
        m.m_pTraceManager->Trace(m.m_posTraceRecord, text.c_str());
    } else {
        POSITION record = m.m_pTraceManager->StartTraceRecord("MAIL");
        m.m_pTraceManager->Trace(record, text.c_str());
        m.m_pTraceManager->EndTraceRecord(record);
    }
}

void CSmtpSession::BeginRecord(const char* format, ...) {
    if (!Tracing()) return;
    // An open record is closed first, so records do not nest and a missed EndRecord cannot mix two
    // calls.
    EndRecord();
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    m.m_posTraceRecord = m.m_pTraceManager->StartTraceRecord("MAIL");
    if (m.m_posTraceRecord) m.m_pTraceManager->Trace(m.m_posTraceRecord, text.c_str());
}

void CSmtpSession::EndRecord() {
    if (!Tracing() || !m.m_posTraceRecord) return;
    m.m_pTraceManager->EndTraceRecord(m.m_posTraceRecord);
    m.m_posTraceRecord = nullptr;
}

void CSmtpSession::TraceBytes(const void* data, std::size_t length) {
    if (Tracing() && m.m_posTraceRecord) m.m_pTraceManager->Trace(m.m_posTraceRecord, data, static_cast<DWORD>(length));
}

void CSmtpSession::TraceSocketLine() {
    if (m.m_hSocket == INVALID_SOCKET) TraceLine("Socket = INVALID_SOCKET\r\n");
    else TraceLine("Socket = %lu\r\n", static_cast<unsigned long>(m.m_hSocket));
}

void CSmtpSession::TraceAddressLines(const sockaddr_in& address) {
    TraceLine("Socket address:\r\n");
    if (address.sin_family == AF_INET) TraceLine("Address family = AF_INET\r\n");
    else TraceLine("Address family = %d\r\n", address.sin_family);
    TraceLine("Address = %s\r\n", Dotted(address.sin_addr).c_str());
    // The port is stored in network byte order and htons turns it back, as swapping two bytes
    // undoes itself; the bound table holds no ntohs.
    TraceLine("Port = %hu\r\n", static_cast<unsigned short>(ws.htons(address.sin_port)));
}

void CSmtpSession::TraceLastError() {
    if (Tracing()) TraceLine("WSALastError() = %lu\r\n", static_cast<unsigned long>(ws.WSAGetLastError()));
}

// Failures of the checks, of binding and of WSAStartup leave as exceptions whatever ReturnErrors
// says. A failed delivery obeys it: when set, Run returns false; otherwise the failure is thrown
// on to Send.
bool CSmtpSession::Run() {
    Preconditions();
    BindLibrary();
    m_limits = MailLimits::Read();
    for (DWORD attempt = 1;; ++attempt) {
        // Stays outside the try block, because a WSAStartup that failed must not be matched by the
        // WSACleanup below. Each attempt has its own start-up and clean-up.
        StartUp();
        try {
            Deliver();
            return true;
        } catch (const MailFailure& failure) {
            EndRecord();
            // A failure before the socket was opened leaves nothing to close. Linger 0 drops
            // unsent data and returns at once, as the dialogue is already lost.
            if (m.m_hSocket != INVALID_SOCKET) CloseSocket(0);
            BeginRecord("WSACleanup() request\r\n");
            EndRecord();
            ws.WSACleanup();
            BeginRecord("WSACleanup() completed\r\n");
            EndRecord();
            // A server that refuses for now gets the message again a little later, a bounded
            // number of times; anything else is final at once.
            if (!m_bAccepted && attempt <= m_limits.retries &&
                IsTemporaryRefusal(failure.dispatch, failure.code, failure.description)) {
                TraceLine("Temporary refusal \"%s\": attempt %lu of %lu in %lu seconds\r\n", failure.description.c_str(),
                          static_cast<unsigned long>(attempt + 1), static_cast<unsigned long>(m_limits.retries + 1),
                          static_cast<unsigned long>(m_limits.retryDelaySeconds));
                std::this_thread::sleep_for(std::chrono::seconds(m_limits.retryDelaySeconds));
                // With the default of 2 retries, attempts 1 and 2 may come here and a failure of
                // attempt 3 is final.
                Reset();
                continue;
            }
            if (m.m_bReturnErrors) return false;
            throw failure;
        }
    }
}

// Bytes left over from the old connection would otherwise be read as the new server's greeting.
// The deadline is not touched here because Deliver sets a fresh one.
void CSmtpSession::Reset() {
    m_strPending.clear();
    m_bInData = false;
    m_bLineStart = true;
    m_bAccepted = false;
    m_bPreviousCR = false;
    m_nReceiveBound = m_nSendBound = 0;
}

// Sets one timeout on the socket and remembers it, so Bound can leave out calls that would change
// nothing. It throws instead of returning a code, even when reached through SendWire or
// ReceiveReply.
void CSmtpSession::SetBound(int option, DWORD milliseconds, bool traced) {
    if (traced) {
        BeginRecord("setsockopt() request\r\n");
        TraceSocketLine();
        TraceLine("Level = SOL_SOCKET\r\nOption = %s\r\nOption value = %lu\r\n",
                  option == SO_RCVTIMEO ? "SO_RCVTIMEO" : "SO_SNDTIMEO", static_cast<unsigned long>(milliseconds));
        EndRecord();
    }
    const int rc = ws.setsockopt(m.m_hSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds),
                                 sizeof milliseconds);
    if (traced) {
        BeginRecord("setsockopt() completed, return value = %s\r\n", rc == 0 ? "0" : "SOCKET_ERROR");
        EndRecord();
    }
    // A socket that takes no bound could wait for ever: no send goes out on it.
    if (rc != 0) SocketFailure(ws.WSAGetLastError());
    (option == SO_RCVTIMEO ? m_nReceiveBound : m_nSendBound) = milliseconds;
}

// Narrows the socket's bound for the next receive or send to what is left of the whole dialogue's
// time; gives WSAETIMEDOUT when nothing is left.
int CSmtpSession::Bound(bool receive) {
    // Each wait is the smaller of the reply limit and the time left. With 300 seconds per reply,
    // 600 seconds left gives 300000 ms, already set, so no call is made; 120 seconds left gives
    // 120000 ms. Without this, a server that answers slowly at each step could stretch the
    // dialogue far past its limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    // Stops before a bound of zero could be set, which the socket would take as no limit.
    if (left.count() <= 0) return WSAETIMEDOUT;
    const DWORD own = m_limits.replySeconds * 1000;
    const DWORD wanted = static_cast<DWORD>(std::min<long long>(own, left.count()));
    DWORD& current = receive ? m_nReceiveBound : m_nSendBound;
    if (wanted != current) SetBound(receive ? SO_RCVTIMEO : SO_SNDTIMEO, wanted, false);
    return 0;
}

// Timeouts, lost connections and unreachable servers get a text naming the server; other errors
// carry their number with an empty description. The number is not 0, so a socket error is not
// taken for a temporary refusal.
void CSmtpSession::SocketFailure(int error) {
    std::string text;
    if (error == WSAETIMEDOUT)
        text = ComponentText(40228, {m_strPeer, std::to_string(m_limits.replySeconds), std::to_string(m_limits.messageSeconds)});
    else if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN || error == WSAENOTCONN)
        text = ComponentText(40229, {m_strPeer});
    else if (error == WSAECONNREFUSED || error == WSAEHOSTUNREACH || error == WSAENETUNREACH)
        text = ComponentText(40230, {m_strPeer, std::to_string(error)});
    ThrowDispatch(error, std::move(text));
}

// Runs before the library is loaded, so refused input causes no network traffic. It also runs
// once, ahead of the attempts, because the fields do not change between them.
void CSmtpSession::Preconditions() {
    if (m.m_Recipients.empty()) {
        TraceLine("No message recipients\r\n");
        ThrowOle(E_INVALIDARG);
    }
    if (m.m_strServer.empty()) {
        TraceLine("No server\r\n");
        ThrowOle(E_INVALIDARG);
    }
    // The constructor and the end of Send both leave INVALID_SOCKET here; another value means the
    // message still has a socket.
    if (m.m_hSocket != INVALID_SOCKET) {
        TraceLine("Socket is already set\r\n");
        ThrowOle(E_FAIL);
    }
    // A line break in anything that goes into a command or a header line would let the text
    // add commands, recipients or headers of its own; the refusal names the field.
    auto refuse = [this](const char* what) {
        TraceLine("Line break in %s\r\n", what);
        ThrowDispatch(E_INVALIDARG, ComponentText(40227, {what}));
    };
    if (HasLineBreak(m.m_strFrom)) refuse("From");
    for (const std::string& r : m.m_Recipients)
        if (HasLineBreak(r)) refuse("To");
    for (const std::string& c : m.m_Copies)
        if (HasLineBreak(c)) refuse("Cc");
    if (HasLineBreak(m.m_strSubject)) refuse("Subject");
    if (HasLineBreak(m.m_strCharSet)) refuse("CharSet");
    // The colon ends a header's name, so one inside the name would move the rest of it into the
    // value.
    for (const auto& [name, value] : m.m_HeaderFields)
        if (HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) refuse("a header field");
    for (const auto& a : m.m_Attachments)
        if (HasLineBreak(a->GetFileName()) || HasLineBreak(a->GetContentType()) ||
            HasLineBreak(a->GetContentDisposition()))
            refuse("an attachment's header");
    // Each address goes into a command between angle brackets: text beyond a mailbox would be
    // read as the command's parameters (NOTIFY=, ORCPT=, ...).
    auto check = [this](const char* field, const std::string& address) {
        if (const char* fault = MailboxFault(address)) {
            TraceLine("Not a mailbox in %s: %s\r\n", field, fault);
            ThrowDispatch(E_INVALIDARG, ComponentText(40226, {field, address, fault}));
        }
    };
    // An empty sender is allowed: it gives MAIL From with empty brackets, the null return path of
    // SMTP, and no From header.
    if (!m.m_strFrom.empty()) check("From", m.m_strFrom);
    for (const std::string& r : m.m_Recipients) check("To", r);
    for (const std::string& c : m.m_Copies) check("Cc", c);
}

void CSmtpSession::BindLibrary() {
    TraceLine("Loading %s\r\n", kLibraryName);
    HMODULE library = LoadLibraryA(kLibraryName);
    if (!library) {
        // Read before the trace is written, since other system calls may replace the last error.
        const DWORD error = GetLastError();
        TraceLine("Error loading %s: %lu\r\n", kLibraryName, static_cast<unsigned long>(error));
        ThrowOle(HRESULT_FROM_WIN32(static_cast<long>(error)));
    }
    // The loop goes on after a missing entry, so the trace names all that are absent before the
    // send is given up.
    bool missing = false;
    for (const EntryName& entry : kEntries) {
        *entry.slot = GetProcAddress(library, entry.name);
        if (!*entry.slot) {
            TraceLine("Missing %s entry point in wsock32.dll\r\n", entry.name);
            missing = true;
        }
    }
    if (missing) {
        FreeLibrary(library);
        ThrowOle(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    }
    TraceLine("Successfully loaded %s\r\n", kLibraryName);
}

void CSmtpSession::StartUp() {
    BeginRecord("WSAStartup() request\r\n");
    TraceLine("wVersionRequired = %d.%d\r\n", 1, 1);
    EndRecord();
    WSADATA data{};
    // WSAStartup returns its error directly; WSAGetLastError cannot be relied on until it has
    // succeeded.
    const int result = ws.WSAStartup(MAKEWORD(1, 1), &data);
    BeginRecord("WSAStartup() completed, return value = %s\r\n", "0");
    TraceLine("WSALastError() = %lu\r\n", static_cast<unsigned long>(result));
    EndRecord();
    if (result != 0) ThrowDispatch(result);
    // The choice is stored in the message, so the CharSet property returns it after the send and
    // later sends keep it.
    if (m.m_strCharSet.empty()) {
        m.m_strCharSet = CharSetOfCodePage(GetACP());
        TraceLine("Initializing CharSet to \"%s\"\r\n", m.m_strCharSet.c_str());
    }
}

// The linger time decides what happens to unsent data: 0 discards it at once, while 5 lets
// closesocket wait up to five seconds for the QUIT to leave. The results are not checked, as there
// is nothing more to do with the socket.
void CSmtpSession::CloseSocket(int lingerSeconds) {
    BeginRecord("setsockopt() request\r\n");
    TraceSocketLine();
    TraceLine("Level = SOL_SOCKET\r\nOption = SO_LINGER\r\nOption value = Linger{1, %d}\r\n", lingerSeconds);
    EndRecord();
    linger l{1, static_cast<std::uint16_t>(lingerSeconds)};
    ws.setsockopt(m.m_hSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    BeginRecord("setsockopt() completed\r\n");
    EndRecord();
    BeginRecord("closesocket() request\r\n");
    TraceSocketLine();
    EndRecord();
    ws.closesocket(m.m_hSocket);
    BeginRecord("closesocket() completed\r\n");
    EndRecord();
    // Tells Run's handler and the next Send that no socket is open, so it is not closed twice.
    m.m_hSocket = INVALID_SOCKET;
}

void CSmtpSession::Deliver() {
    m_strPeer = m.m_strServer + ":" + std::to_string(m.m_nPort);
    // Counted from here for each attempt, so name resolution and connecting use up part of the
    // time, but the delay between attempts does not.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_limits.messageSeconds);
    // Resolve the server.
    in_addr server{};
    BeginRecord("inet_addr() request\r\n");
    TraceLine("Address = %s\r\n", m.m_strServer.c_str());
    EndRecord();
    server.S_un.S_addr = static_cast<std::uint32_t>(ws.inet_addr(m.m_strServer.c_str()));
    // inet_addr understands dotted numbers only; a host name gives INADDR_NONE and is looked up
    // instead.
    if (server.S_un.S_addr == INADDR_NONE) {
        BeginRecord("inet_addr() completed, return value = %s\r\n", "INADDR_NONE");
        TraceLastError();
        EndRecord();
        BeginRecord("gethostbyname() request\r\n");
        TraceLine("Host name = %s\r\n", m.m_strServer.c_str());
        EndRecord();
        hostent* host = ws.gethostbyname(m.m_strServer.c_str());
        if (!host || !host->h_addr_list || !host->h_addr_list[0]) {
            const int error = ws.WSAGetLastError();
            BeginRecord("gethostbyname() completed, return value = %s\r\n", "NULL");
            TraceLastError();
            EndRecord();
            ThrowDispatch(error);
        }
        // The first address is used and copied out, because the hostent belongs to the library and
        // a later lookup may overwrite it.
        std::memcpy(&server, host->h_addr_list[0], sizeof server);
        BeginRecord("gethostbyname() completed, return value = %s\r\n", "non-NULL");
        TraceLine("Address = %s\r\n", Dotted(server).c_str());
        EndRecord();
    } else {
        BeginRecord("inet_addr() completed, return value = %s\r\n", ("[" + Dotted(server) + "]").c_str());
        EndRecord();
    }

    // Open and connect the socket.
    BeginRecord("socket() request\r\n");
    TraceLine("Address family = AF_INET\r\nSocket type = SOCK_STREAM\r\n");
    EndRecord();
    const SOCKET s = ws.socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        const int error = ws.WSAGetLastError();
        BeginRecord("socket() completed, return value = %s\r\n", "INVALID_SOCKET");
        TraceLastError();
        EndRecord();
        ThrowDispatch(error);
    }
    // Stored in the message at once, so that a failure in a later step finds the socket and closes
    // it.
    m.m_hSocket = s;
    BeginRecord("socket() completed, return value = %lu\r\n", static_cast<unsigned long>(s));
    EndRecord();
    // A server that never answers ends the send after the bounds, not the caller's run: the send
    // bound covers the connection's set-up first, each send after it.
    SetBound(SO_SNDTIMEO, m_limits.connectSeconds * 1000, true);
    SetBound(SO_RCVTIMEO, m_limits.replySeconds * 1000, true);

    auto addressCall = [this](const char* call, const sockaddr_in& address, bool isBind) {
        BeginRecord("%s() request\r\n", call);
        TraceSocketLine();
        TraceAddressLines(address);
        EndRecord();
        const int rc = isBind ? ws.bind(m.m_hSocket, reinterpret_cast<const sockaddr*>(&address), 16)
                              : ws.connect(m.m_hSocket, reinterpret_cast<const sockaddr*>(&address), 16);
        if (rc == SOCKET_ERROR) {
            const int error = ws.WSAGetLastError();
            BeginRecord("%s() completed, return value = %s\r\n", call, "SOCKET_ERROR");
            TraceLastError();
            EndRecord();
            SocketFailure(error);
        }
        BeginRecord("%s() completed, return value = %s\r\n", call, "0");
        EndRecord();
    };
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.S_un.S_addr = ws.htonl(INADDR_ANY);
    // Port 0 with INADDR_ANY lets the system choose the local port and address.
    local.sin_port = ws.htons(0);
    addressCall("bind", local, true);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = server;
    remote.sin_port = ws.htons(m.m_nPort);
    addressCall("connect", remote, false);
    // The connection is up, so the send bound changes from the connect limit, 30 seconds by
    // default, to the reply limit of 300. Bound narrows it later as the deadline comes near.
    SetBound(SO_SNDTIMEO, m_limits.replySeconds * 1000, false);

    BeginRecord("getsockname() request\r\n");
    TraceSocketLine();
    EndRecord();
    // Asked after connecting: only then is the local address the one facing the server, not the
    // unspecified address given to bind.
    sockaddr_in self{};
    int selfLength = 16;
    if (ws.getsockname(m.m_hSocket, reinterpret_cast<sockaddr*>(&self), &selfLength) == SOCKET_ERROR) {
        const int error = ws.WSAGetLastError();
        BeginRecord("getsockname() completed, return value = %s\r\n", "SOCKET_ERROR");
        TraceLastError();
        EndRecord();
        ThrowDispatch(error);
    }
    BeginRecord("getsockname() completed, return value = %s\r\n", "0");
    TraceAddressLines(self);
    EndRecord();

    // The name HELO gives for this end.
    std::string localName;
    BeginRecord("gethostbyaddr() request\r\n");
    TraceLine("Address = %s\r\n", Dotted(self.sin_addr).c_str());
    EndRecord();
    if (hostent* host = ws.gethostbyaddr(reinterpret_cast<const char*>(&self.sin_addr), 4, AF_INET); host && host->h_name) {
        // Copied before another library call can reuse the host entry. Without a name for the
        // address, the dotted number takes its place below.
        localName = host->h_name;
        BeginRecord("gethostbyaddr() completed, return value = %s\r\n", localName.c_str());
        EndRecord();
    } else {
        BeginRecord("gethostbyaddr() completed, return value = %s\r\n", "NULL");
        EndRecord();
        BeginRecord("inet_ntoa() request\r\n");
        TraceLine("Address = %s\r\n", Dotted(self.sin_addr).c_str());
        EndRecord();
        const char* dotted = ws.inet_ntoa(self.sin_addr);
        localName = dotted ? dotted : "";
        BeginRecord("inet_ntoa() completed, return value = %s\r\n", localName.c_str());
        EndRecord();
    }

    // The dialogue.
    Expect("220");
    // Each command waits for its reply before the next goes out. An unexpected reply throws from
    // Expect and ends this attempt.
    Command("HELO " + localName + "\r\n");
    Expect("250");
    Command("MAIL From: <" + m.m_strFrom + ">\r\n");
    Expect("250");
    // One refused address ends the attempt for the whole message. Nothing has been delivered by
    // then, as DATA comes later, so a retry repeats the full list.
    for (const std::string& r : m.m_Recipients) {
        Command("RCPT To: <" + r + ">\r\n");
        Expect("250");
    }
    // To SMTP a copy is one more recipient; the difference shows only in the To and Cc headers.
    for (const std::string& c : m.m_Copies) {
        Command("RCPT To: <" + c + ">\r\n");
        Expect("250");
    }
    Command("DATA\r\n");
    Expect("354");
    m_bInData = true;
    m_bLineStart = true;
    Compose();
    // Switched off before the end mark, or SendWire would double its period and the server would
    // go on waiting for data. The mark's leading CR LF ends the last line, so Compose may stop
    // without one.
    m_bInData = false;
    Command("\r\n.\r\n");
    Expect("250");
    m_bAccepted = true;
    // The message is delivered: a QUIT the server does not answer properly is only traced, so a
    // caller never sends the message a second time.
    try {
        Command("QUIT\r\n");
        Expect("221");
    } catch (const MailFailure& failure) {
        TraceLine("QUIT not answered with 221 after the message was accepted (%ld)\r\n", failure.code);
    }
    CloseSocket(5);
    BeginRecord("WSACleanup() request\r\n");
    EndRecord();
    ws.WSACleanup();
    BeginRecord("WSACleanup() completed\r\n");
    EndRecord();
}

// Sends text as it stands, with no encoding. Compose uses it for header lines too, where
// dot-stuffing applies because m_bInData is set.
void CSmtpSession::Command(const std::string& text) {
    if (const int rc = SendText(text, false); rc != 0) SendFailure(rc);
}

void CSmtpSession::SendFailure(int rc) {
    // A lost or stalled connection is named as such; other results keep their codes alone.
    if (rc == WSAETIMEDOUT || rc == WSAECONNRESET || rc == WSAECONNABORTED) SocketFailure(rc);
    ThrowOle(rc);
}

// Compares the first three characters of the reply. On a mismatch the whole reply becomes the
// description with code 0, the form IsTemporaryRefusal looks for.
void CSmtpSession::Expect(const char* code) {
    std::string reply;
    if (const int rc = ReceiveReply(reply); rc != 0) SocketFailure(rc);
    if (reply.size() < 3 || strncasecmp(reply.c_str(), code, 3) != 0) ThrowDispatch(0, reply);
}

// Writes headers, body and attachments in the order they appear in the message. A blank line
// separates headers from content, so each group's last header line ends in two CR LF pairs.
// Failures are thrown, which leaves the end mark unsent and the message undelivered.
void CSmtpSession::Compose() {
    auto send = [this](const std::string& text) { Command(text); };
    auto addressList = [](const std::vector<std::string>& list) {
        std::string out;
        // Addresses in a header are separated by commas; a semicolon would hide all but the first
        // from the receiving programs.
        for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", <" : "<") + list[i] + ">";
        return out;
    };
    send("To: " + addressList(m.m_Recipients) + "\r\n");
    if (!m.m_Copies.empty()) send("Cc: " + addressList(m.m_Copies) + "\r\n");
    if (!m.m_strSubject.empty()) {
        if (HasHighByte(m.m_strSubject)) {
            const MessageText subject = InMessageCharset(m.m_strSubject, m.m_strCharSet);
            send("Subject: " + EncodeWords(subject.bytes, subject.charset, subject.utf8, 9) + "\r\n");
        } else {
            send("Subject: " + m.m_strSubject + "\r\n");
        }
    }
    if (!m.m_strFrom.empty()) send("From: " + m.m_strFrom + "\r\n");
    // Date is required, and receivers mark mail without a Message-ID; a caller's own field stands.
    const auto given = [&](const char* field) {
        // Header names ignore case in mail while the map does not, so the search compares them
        // without case: a caller's field named date stops a second Date from being added.
        return std::any_of(m.m_HeaderFields.begin(), m.m_HeaderFields.end(),
                           [&](const auto& f) { return strcasecmp(f.first.c_str(), field) == 0; });
    };
    if (!given("Date")) send("Date: " + DateField(std::time(nullptr)) + "\r\n");
    if (!given("Message-ID")) {
        GUID id{};
        if (FAILED(CoCreateGuid(&id))) ThrowOle(E_FAIL);
        unsigned char bytes[sizeof id];
        std::memcpy(bytes, &id, sizeof id);
        std::string unique;
        // The 16 bytes of the GUID give 32 hexadecimal digits, unique for each attempt.
        for (const unsigned char b : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            unique += hex;
        }
        send("Message-ID: <" + unique + "@" + MessageIdDomain(m.m_strFrom) + ">\r\n");
    }
    for (const auto& [name, value] : m.m_HeaderFields) send(name + ": " + value + "\r\n");
    send("MIME-Version: 1.0\r\n");

    const bool hasBody = !m.m_strBodyFile.empty() || !m.m_strBody.empty();
    bool bodyIs8Bit = false;
    std::string bodyCharset = m.m_strCharSet;
    // The encoding header comes before the content, so the body file is read once here just to
    // find a high byte, and again by SendFile to send it.
    if (!m.m_strBodyFile.empty()) {
        File body(std::fopen(m.m_strBodyFile.c_str(), "rb"));
        if (!body) ThrowOle(2);
        std::unique_ptr<char[]> line(new char[kLineBuffer]);
        // The flag is tested before fgets, so the loop stops with the line that holds the first
        // high byte still in the buffer. The byte order mark test below depends on that.
        while (!bodyIs8Bit && std::fgets(line.get(), static_cast<int>(kLineBuffer), body.get()))
            bodyIs8Bit = HasHighByte(line.get());
        // A body file that says it is UTF-8 (its first line, the first with a high byte, opens
        // with the byte order mark) is labelled so.
        if (bodyIs8Bit && std::strncmp(line.get(), "\xEF\xBB\xBF", 3) == 0)
            bodyCharset = "utf-8";
        if (std::ferror(body.get())) ThrowOle(30);
    } else {
        bodyIs8Bit = HasHighByte(m.m_strBody);
    }
    const MessageText bodyText = InMessageCharset(m.m_strBody, m.m_strCharSet);
    // Text from memory is labelled with the charset it was really converted to. A body file is
    // sent in its own bytes, so it keeps the label chosen above.
    if (m.m_strBodyFile.empty()) bodyCharset = bodyText.charset;
    const std::size_t attachments = m.m_Attachments.size();
    // A body alone or a single attachment without a body is sent as one plain part. A body with
    // one attachment, or two attachments, needs boundaries.
    const bool multipart = attachments > 1 || (hasBody && attachments == 1);
    std::string boundary;
    if (multipart) {
        GUID guid{};
        if (FAILED(CoCreateGuid(&guid))) ThrowOle(E_FAIL);
        // Words of exactly 32 bits keep each group at eight digits, giving a boundary of 3 + 32 =
        // 35 characters, within the 70 MIME allows.
        std::uint32_t words[4];
        std::memcpy(words, &guid, sizeof words);
        char text[64];
        std::snprintf(text, sizeof text, "--=%08lX%08lX%08lX%08lX", static_cast<unsigned long>(words[0]),
                      static_cast<unsigned long>(words[1]), static_cast<unsigned long>(words[2]),
                      static_cast<unsigned long>(words[3]));
        boundary = text;
        send("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n");
        send("This is a multi-part message in MIME format.\r\n");
    }
    if (hasBody) {
        if (multipart) send("\r\n--" + boundary + "\r\n");
        send(bodyIs8Bit ? "Content-Type: text/plain; charset=" + bodyCharset + "\r\n"
                        : std::string("Content-Type: text/plain; charset=us-ascii\r\n"));
        if (m.m_bUseQuotedPrintable) send("Content-Transfer-Encoding: quoted-printable\r\n\r\n");
        else if (bodyIs8Bit) send("Content-Transfer-Encoding: 8bit\r\n\r\n");
        else send("Content-Transfer-Encoding: 7bit\r\n\r\n");
        const bool qp = m.m_bUseQuotedPrintable != FALSE;
        if (!m.m_strBodyFile.empty()) {
            if (const int rc = SendFile(m.m_strBodyFile, false, qp); rc != 0) SendFailure(rc);
        } else {
            bool previousCR = false;
            // A lone CR becomes a line break in plain text but is left in place for the
            // quoted-printable encoder.
            const std::string body = NormaliseLineEnds(bodyText.bytes, !qp, previousCR);
            if (const int rc = SendText(body, qp); rc != 0) SendFailure(rc);
            // Ends the last line when the body did not. The boundary that follows brings its own
            // CR LF, which MIME counts as part of the boundary and not of the text.
            if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) send("\r\n");
        }
    }
    for (const auto& a : m.m_Attachments) {
        if (multipart) send("\r\n--" + boundary + "\r\n");
        send(FoldAtParameters("Content-Type: " + a->GetContentType() + "; name=\"" +
                              Quoted(AsciiFileName(a->GetFileName())) + "\"") + "\r\n");
        send("Content-Transfer-Encoding: base64\r\n");
        send(FoldAtParameters("Content-Disposition: " + a->GetContentDisposition()) + "\r\n\r\n");
        if (const int rc = SendFile(a->GetPath(), true, false); rc != 0) SendFailure(rc);
    }
    // No line end is needed: the CR LF at the front of the end mark completes this line.
    if (multipart) send("\r\n--" + boundary + "--");
}

// The encoder reports the space it needs, null included, which is why one is subtracted. Short
// text fits the fixed buffer; longer text makes the first call fail, and the second uses a buffer
// of the reported size.
int CSmtpSession::SendText(std::string_view text, bool quotedPrintable) {
    if (!quotedPrintable) return SendWire(text);
    char fixed[1024];
    std::size_t needed = 0;
    if (EncodeQuotedPrintable(text, fixed, sizeof fixed, &needed)) return SendWire(std::string_view(fixed, needed - 1));
    std::unique_ptr<char[]> buffer(new char[needed]);
    EncodeQuotedPrintable(text, buffer.get(), needed, &needed);
    return SendWire(std::string_view(buffer.get(), needed - 1));
}

int CSmtpSession::SendWire(std::string_view bytes) {
    // Declared outside the block because bytes points into it until the send is done.
    std::string stuffed;
    if (m_bInData) {
        // A content line that begins with a period gets one more (the end of data is ours alone).
        stuffed.reserve(bytes.size() + 8);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Example: CR LF .x goes out as CR LF ..x, and the receiving server removes the extra
            // period. Without it, a line holding a single period would end the message early.
            if (m_bLineStart && bytes[i] == '.') stuffed += '.';
            stuffed += bytes[i];
            // Uses m_bPreviousCR as the byte before left it, so it must come before the next line
            // updates it. Only LF after CR starts a line.
            m_bLineStart = bytes[i] == '\n' && m_bPreviousCR;
            m_bPreviousCR = bytes[i] == '\r';
        }
        bytes = stuffed;
    }
    if (const int rc = Bound(false); rc != 0) return rc;
    BeginRecord("send() request\r\n");
    TraceSocketLine();
    TraceBytes(bytes.data(), bytes.size());
    EndRecord();
    const int sent = ws.send(m.m_hSocket, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent == SOCKET_ERROR) {
        const int error = ws.WSAGetLastError();
        BeginRecord("send() completed, return value = %s\r\n", "SOCKET_ERROR");
        TraceLastError();
        EndRecord();
        return error;
    }
    BeginRecord("send() completed, return value = %d\r\n", sent);
    EndRecord();
    // A partial send is treated as a failure; the rest is not sent in a second call.
    return static_cast<std::size_t>(sent) == bytes.size() ? 0 : static_cast<int>(E_FAIL);
}

// Returns 0 or a code for SendFailure. With base64 the file is first encoded into a temporary
// file, which is then sent line by line like a text file.
int CSmtpSession::SendFile(const std::string& path, bool base64, bool quotedPrintable) {
    std::string temporary;
    std::string source = path;
    if (base64) {
        char folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
        if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "sml", 0, name) == 0)
            return static_cast<int>(HRESULT_FROM_WIN32(static_cast<long>(GetLastError())));
        temporary = name;
        const HRESULT hr = EncodeFileBase64(path.c_str(), temporary.c_str());
        if (hr < 0) {
            // GetTempFileNameA has already created the file and the remover below does not exist
            // yet, so it is deleted by hand.
            std::remove(temporary.c_str());
            return static_cast<int>(hr);
        }
        source = temporary;
    }
    // Deletes the temporary file on each way out that follows. For a plain file the name is empty
    // and nothing is removed, so the caller's file stays. It is declared before the stream, so the
    // stream is closed first, as Windows refuses to delete a file held open this way.
    struct Remover {
        const std::string& file;
        ~Remover() {
            if (!file.empty()) std::remove(file.c_str());
        }
    } remover{temporary};
    File file(std::fopen(source.c_str(), "rb"));
    if (!file) return 2;
    std::unique_ptr<char[]> line(new char[kLineBuffer]);
    bool previousCR = false;
    for (;;) {
        const char* got = std::fgets(line.get(), static_cast<int>(kLineBuffer), file.get());
        if (!got) break;
        int rc;
        if (base64) {
            rc = SendText(std::string_view(line.get()), false);
        } else {
            // The CR state passes from piece to piece, which keeps pairs whole when a line is
            // longer than the buffer.
            const std::string text = NormaliseLineEnds(line.get(), !quotedPrintable, previousCR);
            rc = SendText(text, quotedPrintable);
        }
        if (rc != 0) return rc;
    }
    // fgets returns null both at the end and on a read error; ferror tells them apart, so a
    // half-read file is not reported as sent.
    return std::ferror(file.get()) ? 30 : 0;
}

// Returns 0 with a reply or a socket error code. Bytes kept from the last call are examined first,
// so a reply that already arrived needs no recv.
int CSmtpSession::ReceiveReply(std::string& reply) {
    std::string got = std::move(m_strPending);
    m_strPending.clear();
    char buffer[kReplyBuffer];
    std::size_t end;
    while ((end = CompleteReplyEnd(got)) == std::string::npos && got.size() < kLongestReply) {
        if (const int rc = Bound(true); rc != 0) return rc;
        BeginRecord("recv() request\r\n");
        TraceSocketLine();
        TraceLine("Buffer length = %d\r\nFlags = %d\r\n", kReplyBuffer - 1, 0);
        EndRecord();
        const int n = ws.recv(m.m_hSocket, buffer, kReplyBuffer - 1, 0);
        if (n == SOCKET_ERROR) {
            const int error = ws.WSAGetLastError();
            BeginRecord("recv() completed, return value = %s\r\n", "SOCKET_ERROR");
            TraceLastError();
            EndRecord();
            return error;
        }
        BeginRecord("recv() completed, return value = %d\r\n", n);
        TraceBytes(buffer, static_cast<std::size_t>(n));
        EndRecord();
        // The server closed: judge what it sent, and a close without a word as a lost connection.
        if (n == 0) {
            if (got.empty()) return WSAECONNRESET;
            // The end position is still npos here, so the incomplete text is handed over whole,
            // and Expect judges it by its first three characters.
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    if (end != std::string::npos) {
        // If 220 a CR LF 250 b CR LF arrives at once, the first seven bytes are this reply and the
        // rest waits for the next call.
        m_strPending = got.substr(end);
        got.resize(end);
    }
    // Removes the final line end, so it does not appear in the error description; the breaks
    // inside a reply of several lines stay.
    if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0) got.resize(got.size() - 2);
    else if (!got.empty() && got.back() == '\n') got.pop_back();
    reply = std::move(got);
    return 0;
}

// Reads the trace option anew for each send, runs the session and translates its exceptions. On
// the ways out handled here the socket field returns to INVALID_SOCKET, without which the next
// Send would be refused.
bool CMessage::Send() {
    m_bTraceOn = KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MailTraceLevel", 0, 0) > 0 ? 1 : 0;
    m_pTraceManager = m_bTraceOn ? GetTraceManager() : nullptr;
    try {
        CSmtpSession session(*this);
        const bool sent = session.Run();
        m_hSocket = INVALID_SOCKET;
        return sent;
    } catch (const MailFailure& failure) {
        // Run closes the open record for failures in Deliver; this covers those raised before it.
        if (m_pTraceManager && m_posTraceRecord) m_pTraceManager->EndTraceRecord(m_posTraceRecord);
        m_posTraceRecord = nullptr;
        m_hSocket = INVALID_SOCKET;
        // The description may hold a server reply or ANSI fields, so it is converted to UTF-8 for
        // the automation error.
        throw vyk::com::VbError(failure.code, vyk::codepage::AnsiToUtf8(failure.description),
                                CMailApp::Get().m_pszAppName);
    } catch (const std::bad_alloc&) {
        m_posTraceRecord = nullptr;
        m_hSocket = INVALID_SOCKET;
        throw vyk::com::VbError(E_OUTOFMEMORY, {}, CMailApp::Get().m_pszAppName);
    }
}
