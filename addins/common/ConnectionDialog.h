// The add-ins' connection dialog: up while the desktop program is found or started and serves
// the request, showing its status, and ended by its answer or by the person's Cancel. Each add-in
// gives its own template, ids and texts; the first error of a run is the one kept.
#pragma once

#include "addins/common/DesktopClient.h"

#include "platform/mfc/CDialog.h"

#include <memory>
#include <string>

namespace addins {

// A control's box in a dialog template, given in dialog units.
inline CRect DialogUnitsBox(int x, int y, int cx, int cy) {
    return CRect(vyk::mfc::DialogUnitsToPixelsX(x), vyk::mfc::DialogUnitsToPixelsY(y), vyk::mfc::DialogUnitsToPixelsX(x + cx),
                 vyk::mfc::DialogUnitsToPixelsY(y + cy));
}

// The ids an add-in's resources give the dialog.
struct ConnectionDialogIds {
    UINT templateId = 0;
    int statusControl = 0;
    UINT connectCommand = 0;   // what the dialog posts to itself at initialisation
    UINT helpCommand = 0;      // a button that opens help (helpContext), or does nothing when 0
    UINT initialText = 0;      // the status text at initialisation (0: none)
    UINT startingText = 0;
    UINT waitingText = 0;
    // Message ids of the faults.
    UINT notAccepted = 0, startNotFound = 0, startNoMemory = 0, startFailed = 0, requestFailed = 0,
         blockNotOpened = 0, blockNotViewed = 0;
    // Set: the waiting text never shows (the status counts as shown from the start).
    bool statusShownAtStart = false;
    // Set: the named transfer file ends the dialog with OK even after an error.
    bool doneEndsWithOk = false;
    std::string helpFile;
    int helpContext = 0;
};

class ConnectionDialog : public CDialog, public DesktopClientDialog {
    DECLARE_DYNAMIC(ConnectionDialog)

public:
    // `module` holds the template and the texts; it must outlive the dialog.
    ConnectionDialog(HINSTANCE module, ConnectionDialogIds ids, DesktopClientOptions options, CWnd* pParent = nullptr);
    ~ConnectionDialog() override;

    // IDOK once the desktop program named a file (see doneEndsWithOk), IDCANCEL otherwise, -1
    // when the template is missing.
    INT_PTR DoModal() override;

    // The first error's message id, 0 for none.
    UINT GetFirstError() const { return m_nFirstError; }
    std::string GetErrorText() const;
    const std::string& GetTransferFile() const { return m_strTransferFile; }
    std::string LoadText(UINT id) const;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCmdMsg(UINT nID) override;

    void ShowStarting() override;
    void ShowWaiting() override;
    void ShowStatus(const std::string& text) override;
    void RecordFault(ClientFault fault) override;
    void EndConnection(bool done) override;

private:
    void SetStatus(const std::string& text);
    void RecordError(UINT id);
    // The person ended the dialog before the answer: the attached program is told.
    void EndByPerson(int result);

    HINSTANCE m_hModule;
    ConnectionDialogIds m_ids;
    DesktopClientOptions m_options;
    std::string m_strStatus;
    UINT m_nFirstError = 0;
    std::string m_strTransferFile;
    BOOL m_bStatusShown = FALSE;
    std::unique_ptr<DesktopClient> m_pClient;
    // Held while the dialog is up: what it posts to itself runs only then.
    std::shared_ptr<bool> m_pUp;
};

} // namespace addins
