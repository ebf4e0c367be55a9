// CErrorDialog: the modal dialog that shows an error object with up to two context lines, and
// frees the error; errors of the user-cancel type are traced but not shown.
//
// The dialog's template (108) belongs to the calling product's resources: an icon (10209), the
// text placeholder (10210), OK (1), Copy (10207) and Help (10208). Copy puts the whole text on the
// clipboard; Help opens the topic 0x30000 plus the help id. User-interface thread only.
#pragma once

#include "kverror/CError.h"
#include "platform/kvbytstr/CDialogEx.h"

// The dialog's buttons: Ctrl+C on any of them copies the error, as if Copy were clicked.
class CCopyErrorButton : public CButton {
    DECLARE_DYNAMIC(CCopyErrorButton)

public:
    UINT OnGetDlgCode() override;
};

class CErrorDialog : public CDialogEx {
    DECLARE_DYNAMIC(CErrorDialog)

public:
    enum : UINT { IDD = 108, IDC_ICON = 10209, IDC_TEXT = 10210, IDC_COPY = 10207, IDC_HELPBUTTON = 10208 };
    static constexpr DWORD kHelpBase = 0x30000;

    explicit CErrorDialog(CWnd* pParent = nullptr);

    // Shows the error and frees it (the shared out-of-memory error excepted); error becomes null.
    static void ShowError(CError*& error, UINT id1 = 0, HINSTANCE module1 = nullptr, UINT id2 = 0,
                          HINSTANCE module2 = nullptr);
    void Show(CError*& error, UINT id1, HINSTANCE module1, UINT id2, HINSTANCE module2);

    void SetContextLine1(const CStringW& text);
    void SetContextLine1(UINT nID, HINSTANCE hModule);
    void SetContextLine2(const CStringW& text);
    void SetContextLine2(UINT nID, HINSTANCE hModule);
    void SetError(const CStringW& text, UINT nHelpID);
    void SetError(UINT nID, HINSTANCE hModule);
    void SetError(const CError* pError);

    // The "Message" trace record of the error shown (nothing while MessagesTraceLevel is 0).
    void Trace() const;
    // Traces the message; a suppressed (user-cancel) error returns IDOK without showing anything.
    INT_PTR DoModal(HINSTANCE hResource) override;
    INT_PTR DoModal() override { return DoModal(nullptr); }
    BOOL OnInitDialog() override;
    // F1: nothing while another window is active; the error's topic for a window request.
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override;

    // What is shown and copied (built when the dialog opens).
    const CStringW& GetDialogText() const { return m_strDialogText; }
    BOOL IsSuppressed() const { return m_bSuppressed; }
    UINT GetHelpIdOfError() const { return m_nHelpID; }
    const CStringW& GetErrorText() const { return m_strError; }

    void OnCopyButton();
    void OnHelpButton();
    BOOL OnCommandHelp();

    // The dialog text as it is composed from the context lines and the error text.
    static CStringW ComposeText(const CStringW& line1, const CStringW& line2, const CStringW& error);
    // Height in pixels the text needs when wrapped at width pixels, in the dialog font (6 by 13).
    static LONG MeasureTextHeight(const CStringW& text, LONG width);

    DECLARE_MESSAGE_MAP()

protected:
    // Binds the icon, the text placeholder and the three buttons.
    void DoDataExchange(CDataExchange* pDX) override;

private:
    CStatic m_icon;
    CStatic m_text;
    CCopyErrorButton m_btnOK, m_btnCopy, m_btnHelp;
    CStringW m_strDialogText;
    BOOL m_bSuppressed = FALSE;
    CStringW m_strLine1, m_strLine2, m_strError;
    UINT m_nHelpID = 0;
    BOOL m_bRightToLeft = FALSE;
};
