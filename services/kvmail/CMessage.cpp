// The internet mail message object: construction, properties and lists (sending is in CMessageSend.cpp).
#include "services/kvmail/CMessage.h"

#include "platform/com/vberror.h"
#include "platform/win32/codepage.h"
#include "platform/win32/registry.h"
#include "services/kvmail/CMailApp.h"

#include <algorithm>
#include <cstring>

using vyk::com::Variant;
using vyk::codepage::AnsiToUtf8;
using vyk::codepage::Utf8ToAnsi;

// Holds one message's fields and lists between automation calls, from the default server found at
// construction to the values the sender reads. Strings arrive as UTF-8: sender, server, charset,
// addresses and header fields are stored as ANSI text, while subject, body and file paths stay as
// given. The setters accept what they get; line breaks and malformed addresses are refused when
// Send runs. Removal compares stored text, so a value is converted for removal just as it was when
// added. The dispatch map at the end ties the automation names to the methods.
IMPLEMENT_DYNAMIC(CMessage, CCmdTarget)

namespace {

// The upper bound is the count minus one, so an empty list asks for bounds 0 to -1, an array of no
// elements. Entries are ANSI text and turn back into UTF-8 here.
Variant TextArray(const std::vector<std::string>& texts) {
    vyk::com::SafeArray a = vyk::com::SafeArray::Vector(VT_BSTR, 0, static_cast<LONG>(texts.size()) - 1);
    for (std::size_t i = 0; i < texts.size(); ++i) a.Elements()[i] = Variant(AnsiToUtf8(texts[i]));
    return Variant(std::move(a));
}

// An address added twice is gone after one call, since std::remove moves the kept entries forward
// and erase cuts off the whole tail. The match is exact, including case, and a value not in the
// list changes nothing.
void RemoveAll(std::vector<std::string>& list, const std::string& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// An optional text argument: missing (empty or not passed) gives nothing; FALSE when the value
// cannot be made a text.
bool OptionalText(const Variant& v, std::string& text) {
    const Variant& value = v.Deref();
    // Cleared before the missing test, so a caller that reuses a string does not see its old text
    // when true is returned for a missing argument.
    text.clear();
    if (value.IsEmpty() || value.IsMissing()) return true;
    try {
        text = ::CStr(value);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The socket starts with all bits set, the value of INVALID_SOCKET, which Send requires before it
// opens one. The module lock comes last: if an earlier step throws, the destructor does not run
// and no lock is left behind.
CMessage::CMessage() : m_hSocket(~static_cast<std::uintptr_t>(0)) {
    EnableAutomation();
    ReadDefaultServer();
    CMailApp::Get().LockModule();
}

CMessage::~CMessage() { CMailApp::Get().UnlockModule(); }

// The object frees itself after its last reference, so it must have been created with new.
void CMessage::OnFinalRelease() { delete this; }

// The first mail account of the current user that has both a text server and a numeric port wins.
// Failing that, an older key supplies the server alone and the port keeps its default of 25. With
// neither, the server stays empty and Send refuses until one is set.
void CMessage::ReadDefaultServer() {
    HKEY hAccounts = nullptr;
    bool found = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts", 0, KEY_READ,
                      &hAccounts) == ERROR_SUCCESS) {
        DWORD subKeys = 0, longest = 0;
        if (RegQueryInfoKeyA(hAccounts, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            // The longest length leaves out the terminating null: a longest name of 8 gives 10
            // characters, enough for 8 and the null.
            std::vector<char> name(longest + 2);
            for (DWORD i = 0; i < subKeys && !found; ++i) {
                // RegEnumKeyExA overwrites the length with that of the name it found, so it is set
                // again for each subkey; otherwise a short name would make the buffer look too
                // small for the next one.
                DWORD length = static_cast<DWORD>(name.size());
                if (RegEnumKeyExA(hAccounts, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    continue;
                HKEY hAccount = nullptr;
                if (RegOpenKeyExA(hAccounts, name.data(), 0, KEY_READ, &hAccount) != ERROR_SUCCESS) continue;
                char server[260] = {};
                // One byte less than the buffer is offered. The last byte keeps its zero, so a
                // registry string stored without a null still ends inside the array.
                DWORD type = 0, size = sizeof server - 1, port = 0, portType = 0, portSize = sizeof port;
                // Both values must be present and of the right type before a member is touched, so
                // an account with a server but no port is passed over whole.
                if (RegQueryValueExA(hAccount, "SMTP Server", nullptr, &type, reinterpret_cast<LPBYTE>(server), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ &&
                    RegQueryValueExA(hAccount, "SMTP Port", nullptr, &portType, reinterpret_cast<LPBYTE>(&port),
                                     &portSize) == ERROR_SUCCESS &&
                    portType == REG_DWORD) {
                    // The size now holds the stored byte count, which may include the null;
                    // strnlen stops at whichever comes first.
                    m_strServer.assign(server, strnlen(server, size));
                    m_nPort = static_cast<std::uint16_t>(port & 0xFFFF);
                    found = true;
                }
                RegCloseKey(hAccount);
            }
        }
        RegCloseKey(hAccounts);
    }
    if (found) return;
    HKEY hMail = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Mail and News\\Mail", 0, KEY_READ, &hMail) ==
        ERROR_SUCCESS) {
        char server[260] = {};
        DWORD type = 0, size = sizeof server - 1;
        if (RegQueryValueExA(hMail, "Default SMTP Server", nullptr, &type, reinterpret_cast<LPBYTE>(server), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            m_strServer.assign(server, strnlen(server, size));
        RegCloseKey(hMail);
    }
}

std::string CMessage::GetFrom() { return AnsiToUtf8(m_strFrom); }
void CMessage::SetFrom(std::string value) { m_strFrom = Utf8ToAnsi(value); }
std::string CMessage::GetSubject() { return m_strSubject; }
void CMessage::SetSubject(std::string value) { m_strSubject = std::move(value); }
std::string CMessage::GetBody() { return m_strBody; }
void CMessage::SetBody(std::string value) { m_strBody = std::move(value); }
std::string CMessage::GetBodyFile() { return m_strBodyFile; }
void CMessage::SetBodyFile(std::string value) { m_strBodyFile = std::move(value); }
std::string CMessage::GetServer() { return AnsiToUtf8(m_strServer); }
void CMessage::SetServer(std::string value) { m_strServer = Utf8ToAnsi(value); }
// The automation type is a signed 16-bit number, so ports above 32767 read as negative: 40000
// comes out as -25536, and setting -25536 stores 40000 again.
std::int16_t CMessage::GetPort() { return static_cast<std::int16_t>(m_nPort); }
void CMessage::SetPort(std::int16_t value) { m_nPort = static_cast<std::uint16_t>(value); }
bool CMessage::GetReturnErrors() { return m_bReturnErrors != FALSE; }
void CMessage::SetReturnErrors(bool value) { m_bReturnErrors = value; }
bool CMessage::GetUseQuotedPrintable() { return m_bUseQuotedPrintable != FALSE; }
void CMessage::SetUseQuotedPrintable(bool value) { m_bUseQuotedPrintable = value; }
bool CMessage::GetSuppressPromptIntro() { return m_bSuppressPromptIntro != FALSE; }
void CMessage::SetSuppressPromptIntro(bool value) { m_bSuppressPromptIntro = value; }
bool CMessage::GetSuppressPromptAttachments() { return m_bSuppressPromptAttachments != FALSE; }
void CMessage::SetSuppressPromptAttachments(bool value) { m_bSuppressPromptAttachments = value; }
std::string CMessage::GetCharSet() { return m_strCharSet; }
void CMessage::SetCharSet(std::string value) { m_strCharSet = Utf8ToAnsi(value); }

// Duplicates are kept, in order of adding; an address added twice gets two RCPT commands.
void CMessage::AddRecipient(std::string bstrAddress) { m_Recipients.push_back(Utf8ToAnsi(bstrAddress)); }
void CMessage::RemoveRecipient(std::string bstrAddress) { RemoveAll(m_Recipients, Utf8ToAnsi(bstrAddress)); }
Variant CMessage::GetRecipients() { return TextArray(m_Recipients); }
void CMessage::AddCC(std::string bstrAddress) { m_Copies.push_back(Utf8ToAnsi(bstrAddress)); }
void CMessage::RemoveCC(std::string bstrAddress) { RemoveAll(m_Copies, Utf8ToAnsi(bstrAddress)); }
Variant CMessage::GetCCs() { return TextArray(m_Copies); }

// A second call with the same name replaces the value. Names are compared byte by byte, so Date
// and date are two entries here, though the sender treats them alike when it looks for a given
// field.
void CMessage::AddHeaderField(std::string bstrName, std::string bstrValue) {
    m_HeaderFields[Utf8ToAnsi(bstrName)] = Utf8ToAnsi(bstrValue);
}
void CMessage::RemoveHeaderField(std::string bstrName) { m_HeaderFields.erase(Utf8ToAnsi(bstrName)); }
Variant CMessage::GetHeaderFields() {
    std::vector<std::string> fields;
    for (const auto& [name, value] : m_HeaderFields) fields.push_back(name + ": " + value);
    return TextArray(fields);
}

// An optional argument that cannot become text makes the call return without adding anything and
// without an error. The file's contents are read when the message is sent.
void CMessage::AddAttachment(std::string bstrFileName, const Variant& vaContentType, const Variant& vaContentDisposition) {
    std::string contentType, disposition;
    if (!OptionalText(vaContentType, contentType)) return;
    if (contentType.empty()) contentType = LookUpContentType(bstrFileName);
    if (!OptionalText(vaContentDisposition, disposition)) return;
    // The display name is the path's own name, encoded for the header when the message is sent.
    const std::string fileName = FileNameOfPath(bstrFileName);
    const std::string dispositionText = Utf8ToAnsi(disposition);
    auto record = std::make_unique<CAttachment>(bstrFileName.c_str(), fileName.c_str(), Utf8ToAnsi(contentType).c_str(),
                                                dispositionText.c_str());
    m_Attachments.push_back(std::move(record));
}

void CMessage::RemoveAttachment(std::string bstrFileName) {
    std::erase_if(m_Attachments, [&](const std::unique_ptr<CAttachment>& a) { return a->GetPath() == bstrFileName; });
}

// Paths are stored unconverted, so TextArray, which converts from ANSI, is not used here.
Variant CMessage::GetAttachments() {
    vyk::com::SafeArray a = vyk::com::SafeArray::Vector(VT_BSTR, 0, static_cast<LONG>(m_Attachments.size()) - 1);
    for (std::size_t i = 0; i < m_Attachments.size(); ++i) a.Elements()[i] = Variant(m_Attachments[i]->GetPath());
    return Variant(std::move(a));
}

// The path belongs to the application object: setting it through one message changes it for the
// others in the process.
std::string CMessage::GetHelpFile() { return CMailApp::Get().m_strHelpFilePath; }
void CMessage::SetHelpFile(std::string value) { CMailApp::Get().m_strHelpFilePath = std::move(value); }

// Used by the sender when no charset was set. The name labels bytes converted to the ANSI code
// page, so it has to describe that page.
std::string CharSetOfCodePage(UINT nCodePage) {
    switch (nCodePage) {
    case 874: return "windows-874";
    case 932: return "shift-jis";
    case 936: return "gb2312";
    case 949: return "ks_c_5601";
    case 950: return "big5";
    case 1250: return "windows-1250";
    case 1253: case 1254: case 1255: case 1256: case 1257: case 1258: return "windows-" + std::to_string(nCodePage);
    default: return "ISO-8859-1";
    }
}

// In MFC an entry without an explicit id is numbered by its place in the map, so inserting or
// moving one renumbers others for clients that stored the ids.
BEGIN_DISPATCH_MAP(CMessage, CCmdTarget)
    DISP_PROPERTY_EX(CMessage, "From", GetFrom, SetFrom, VT_BSTR)
    DISP_PROPERTY_EX(CMessage, "Subject", GetSubject, SetSubject, VT_BSTR)
    DISP_PROPERTY_EX(CMessage, "Body", GetBody, SetBody, VT_BSTR)
    DISP_PROPERTY_EX(CMessage, "BodyFile", GetBodyFile, SetBodyFile, VT_BSTR)
    DISP_PROPERTY_EX(CMessage, "Server", GetServer, SetServer, VT_BSTR)
    DISP_PROPERTY_EX(CMessage, "Port", GetPort, SetPort, VT_I2)
    DISP_PROPERTY_EX(CMessage, "ReturnErrors", GetReturnErrors, SetReturnErrors, VT_BOOL)
    DISP_PROPERTY_EX(CMessage, "UseQuotedPrintable", GetUseQuotedPrintable, SetUseQuotedPrintable, VT_BOOL)
    DISP_PROPERTY_EX(CMessage, "SuppressPromptIntro", GetSuppressPromptIntro, SetSuppressPromptIntro, VT_BOOL)
    DISP_PROPERTY_EX(CMessage, "SuppressPromptAttachments", GetSuppressPromptAttachments, SetSuppressPromptAttachments, VT_BOOL)
    DISP_PROPERTY_EX(CMessage, "CharSet", GetCharSet, SetCharSet, VT_BSTR)
    DISP_FUNCTION(CMessage, "AddRecipient", AddRecipient, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "RemoveRecipient", RemoveRecipient, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "GetRecipients", GetRecipients, VT_VARIANT, VTS_NONE)
    DISP_FUNCTION(CMessage, "AddCC", AddCC, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "RemoveCC", RemoveCC, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "GetCCs", GetCCs, VT_VARIANT, VTS_NONE)
    DISP_FUNCTION(CMessage, "AddHeaderField", AddHeaderField, VT_EMPTY, VTS_BSTR VTS_BSTR)
    DISP_FUNCTION(CMessage, "RemoveHeaderField", RemoveHeaderField, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "GetHeaderFields", GetHeaderFields, VT_VARIANT, VTS_NONE)
    DISP_FUNCTION(CMessage, "AddAttachment", AddAttachment, VT_EMPTY, VTS_BSTR VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION(CMessage, "RemoveAttachment", RemoveAttachment, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CMessage, "GetAttachments", GetAttachments, VT_VARIANT, VTS_NONE)
    DISP_FUNCTION(CMessage, "Send", Send, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CMessage, "Prompt", Prompt, VT_BOOL, VTS_NONE)
    DISP_PROPERTY_EX(CMessage, "HelpFile", GetHelpFile, SetHelpFile, VT_BSTR)
END_DISPATCH_MAP()
