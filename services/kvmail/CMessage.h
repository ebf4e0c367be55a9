// CMessage, the internet mail message: its automation members, its lists and its sending over SMTP.
//
// One creatable class ("Navrel.InternetMailMessage.1"). Text fields are kept as 8-bit text of
// the ANSI code page (converted from and to the automation strings), file paths as native file
// names. Send composes a MIME message and delivers it to the SMTP server through the socket
// library bound by name at run time; it refuses text that would carry a line break into an SMTP
// command or a header, and addresses that are no plain mailboxes, naming the field. Its waits are
// bounded (the connection, each reply, the whole dialogue) and a temporary (4xx) refusal is tried
// again a bounded number of times, by the user's mail options. A message is used on one thread;
// Send and Prompt block it.
#pragma once

#include "platform/com/variant.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CPtrList.h"
#include "platform/win32/types.h"
#include "services/kvmail/CAttachment.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CTraceManager;

class CMessage : public CCmdTarget {
    DECLARE_DYNAMIC(CMessage)

public:
    CMessage();
    ~CMessage() override;
    void OnFinalRelease() override;

    // Automation members, in dispatch order.
    std::string GetFrom();
    void SetFrom(std::string value);
    std::string GetSubject();
    void SetSubject(std::string value);
    std::string GetBody();
    void SetBody(std::string value);
    std::string GetBodyFile();
    void SetBodyFile(std::string value);
    std::string GetServer();
    void SetServer(std::string value);
    std::int16_t GetPort();
    void SetPort(std::int16_t value);
    bool GetReturnErrors();
    void SetReturnErrors(bool value);
    bool GetUseQuotedPrintable();
    void SetUseQuotedPrintable(bool value);
    bool GetSuppressPromptIntro();
    void SetSuppressPromptIntro(bool value);
    bool GetSuppressPromptAttachments();
    void SetSuppressPromptAttachments(bool value);
    std::string GetCharSet();
    void SetCharSet(std::string value);
    void AddRecipient(std::string bstrAddress);
    void RemoveRecipient(std::string bstrAddress);
    vyk::com::Variant GetRecipients();
    void AddCC(std::string bstrAddress);
    void RemoveCC(std::string bstrAddress);
    vyk::com::Variant GetCCs();
    void AddHeaderField(std::string bstrName, std::string bstrValue);
    void RemoveHeaderField(std::string bstrName);
    vyk::com::Variant GetHeaderFields();
    void AddAttachment(std::string bstrFileName, const vyk::com::Variant& vaContentType,
                       const vyk::com::Variant& vaContentDisposition);
    void RemoveAttachment(std::string bstrFileName);
    vyk::com::Variant GetAttachments();
    bool Send();
    bool Prompt();
    std::string GetHelpFile();
    void SetHelpFile(std::string value);

    // The fields as the wizard and the sender use them (8-bit ANSI text, native paths; the
    // subject, the body and the attachments' file names are UTF-8, put in the message's charset,
    // or UTF-8 where it lacks a character, when the message is composed).
    const std::vector<std::string>& Recipients() const { return m_Recipients; }
    const std::vector<std::string>& Copies() const { return m_Copies; }
    const std::vector<std::unique_ptr<CAttachment>>& Attachments() const { return m_Attachments; }
    std::string m_strFrom;
    std::string m_strSubject;
    std::string m_strBody;
    std::string m_strBodyFile;
    std::string m_strServer;
    std::uint16_t m_nPort = 25;
    std::string m_strCharSet;
    BOOL m_bReturnErrors = TRUE;
    BOOL m_bUseQuotedPrintable = FALSE;
    BOOL m_bSuppressPromptIntro = FALSE;
    BOOL m_bSuppressPromptAttachments = FALSE;
    void ClearRecipients() { m_Recipients.clear(); }
    void ClearCopies() { m_Copies.clear(); }
    void AppendRecipient(std::string address) { m_Recipients.push_back(std::move(address)); }
    void AppendCopy(std::string address) { m_Copies.push_back(std::move(address)); }

protected:
    DECLARE_DISPATCH_MAP()

private:
    friend class CSmtpSession;
    void ReadDefaultServer();

    std::vector<std::string> m_Recipients;
    std::vector<std::string> m_Copies;
    // Header fields in name order (the order GetHeaderFields and Send share).
    std::map<std::string, std::string> m_HeaderFields;
    std::vector<std::unique_ptr<CAttachment>> m_Attachments;

    // Send's own state.
    std::uintptr_t m_hSocket;
    BYTE m_bTraceOn = 0;
    CTraceManager* m_pTraceManager = nullptr;
    POSITION m_posTraceRecord = nullptr;
};

// The MIME charset of an ANSI code page ("windows-1255" for 1255, "ISO-8859-1" for 1252 and unknown pages).
std::string CharSetOfCodePage(UINT nCodePage);
