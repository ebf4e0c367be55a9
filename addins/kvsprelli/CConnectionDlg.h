// The Sprelli add-in's connection dialog: it obtains a transfer file from the desktop program.
#pragma once

#include "addins/common/DesktopClient.h"

#include "platform/mfc/CDialog.h"

#include <memory>
#include <string>

namespace kvsprelli {

class CConnectionDlg : public CDialog, public addins::DesktopClientDialog {
    DECLARE_DYNAMIC(CConnectionDlg)

public:
    CConnectionDlg(CWnd* pParent, std::string clientApplicationName);
    ~CConnectionDlg() override;

    // The dialog from the library's own template; IDOK once the desktop program named a file and
    // no error was recorded.
    INT_PTR DoModal() override;

    const std::string& GetErrorText() const { return m_strError; }
    const std::string& GetTransferFile() const { return m_strTransferFile; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnCmdMsg(UINT nID) override;

    // What the protocol client asks of the dialog.
    void ShowStarting() override;
    void ShowWaiting() override;
    void ShowStatus(const std::string& text) override;
    void RecordFault(addins::ClientFault fault) override;
    void EndConnection(bool done) override;

private:
    void SetStatus(const std::string& text);
    // The first error of the run is the one kept.
    void RecordError(UINT id);

    std::string m_strStatus;
    std::string m_strError;
    std::string m_strTransferFile;
    BOOL m_bStatusShown = FALSE;
    std::string m_strClientApplicationName;
    std::unique_ptr<addins::DesktopClient> m_pClient;
};

} // namespace kvsprelli
