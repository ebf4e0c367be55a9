// The Internet Mail Wizard that Prompt runs: up to four pages (introduction, message,
// attachments, server) that edit a message and write each page's values back when it is left.
#pragma once

#include "platform/kvbytstr/CDialogEx.h"
#include "services/kvmail/CMessage.h"

#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define PSWIZB_BACK 0x1u
#define PSWIZB_NEXT 0x2u
#define PSWIZB_FINISH 0x4u

class CMessageWizard;

// A page of the wizard: the message it edits (borrowed) and the sheet's wizard buttons.
class CMessagePage : public CPropertyPageExtKV {
public:
    CMessagePage(UINT nIDTemplate, CMessage* pMessage) : CPropertyPageExtKV(nIDTemplate), m_pMessage(pMessage) {}
    BOOL OnInitDialog() override;
    // Finish on this page; FALSE keeps the wizard open.
    virtual BOOL OnWizardFinish() { return OnKillActive(); }

protected:
    CMessageWizard* Wizard() const;
    CMessage* m_pMessage;
};

class CPageStart : public CMessagePage {
public:
    explicit CPageStart(CMessage* pMessage);
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    int m_bSkipIntro = 0;
    BOOL m_bFirstActivation = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPageMessage : public CMessagePage {
public:
    explicit CPageMessage(CMessage* pMessage) : CMessagePage(136, pMessage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    CStringA m_strTo, m_strCc, m_strSubject, m_strMessage, m_strFrom;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPageAttachments : public CMessagePage {
public:
    explicit CPageAttachments(CMessage* pMessage) : CMessagePage(135, pMessage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCmdMsg(UINT nID) override;

private:
    struct Row {
        std::string path, contentType, disposition;
    };
    void AddRow(const Row& row);
    void ShowRows();
    std::vector<Row> m_rows;
};

class CPageSend : public CMessagePage {
public:
    explicit CPageSend(CMessage* pMessage) : CMessagePage(147, pMessage) {}
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    CStringA m_strServer;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CMessageWizard : public CPropertySheetExtKV {
    DECLARE_DYNAMIC(CMessageWizard)

public:
    explicit CMessageWizard(CMessage* pMessage);
    // ID_WIZFINISH when finished, IDCANCEL when cancelled.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID) override;
    // PSWIZB_ flags: Back enabled, Next or Finish shown.
    void SetWizardButtons(DWORD dwFlags);
    void EnableButton(UINT nID, BOOL bEnable);

    CPageStart m_pageStart;
    CPageMessage m_pageMessage;
    CPageAttachments m_pageAttachments;
    CPageSend m_pageSend;
};

// The Add Attachment dialog: a file name, its content type and disposition.
class CAddAttachmentDlg : public CDialogEx {
    DECLARE_DYNAMIC(CAddAttachmentDlg)

public:
    CAddAttachmentDlg() : CDialogEx(144) {}
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID) override;
    void OnOK() override;
    CStringA m_strFileName, m_strContentType, m_strContentDisposition;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // What leaving the file name field does: the type the machine knows, the default disposition.
    void UpdateFromFileName();
};

// The wizard's split of a To or Cc text: each piece ends at its first comma, or, only when it has
// none, at its first semicolon; pieces are trimmed and empty ones dropped.
std::vector<std::string> SplitAddresses(std::string_view text);

// The component's dialog templates, registered in its resource module.
void RegisterMailTemplates(HINSTANCE hModule);
