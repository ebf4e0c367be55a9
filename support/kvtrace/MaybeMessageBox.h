// MaybeMessageBox and CMsgBox: a message box whose answer the user can have remembered.
//
// The box is a dialog laid out at run time (template 208 of the caller's resources, an empty
// frame): the caller's button labels (strings 32974-32982), an implied icon, the message, and a
// check box (string 32976) "do not show again". A ticked box stores the answer (never IDCANCEL)
// as a DWORD under the profile section "SuppressedMessages" and the caller's key; later calls with
// that key return it without a box. Every call is traced (CTraceManager::TraceMessageBox). Text is
// measured with the dialog font's fixed metrics (6 pixels a character, 13 a line). User-interface
// thread only.
#pragma once

#include "platform/forms/Control.h"
#include "platform/kvbytstr/CDialogEx.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/types.h"

#include <vector>


// The message-box template and the ids of the box's own controls.
#define IDD_MSGBOX 208
#define IDC_MSGBOX_TEXT 100
#define IDC_MSGBOX_CHECK 101
#define IDC_MSGBOX_ICON (-1)

class CMsgBox : public CDialogEx {
    DECLARE_DYNAMIC(CMsgBox)

public:
    explicit CMsgBox(CWnd* pParent = nullptr);
    ~CMsgBox() override;

    // Shows the box from the default resource module; the id of the button that closed it.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override;
    // The layout places every control for its reading order itself: nothing to mirror afterwards.
    void RepositionControls() override {}
    // The help command (WM_COMMANDHELP): the help id's page, or the index without one.
    BOOL OnCommandHelp();

    CStringA m_strText;
    UINT m_nType = MB_OK;
    UINT m_nHelpID = 0;
    bool m_bContextHelp = false;
    BOOL m_bTicked = FALSE;
    BOOL m_bRightToLeft = FALSE;

    // The layout's results, read by tests: the text control's width and height, the client size.
    LONG m_nTextWidth = 0;
    LONG m_nTextHeight = 0;
    CSize m_clientSize;

protected:
    void OnYes();
    void OnNo();
    void OnAbort();
    void OnIgnore();
    void OnRetry();
    void OnCheck();
    // Makes the box's font (the default dialog font).
    void CreateFontA();
    DECLARE_MESSAGE_MAP()

private:
    forms::StdFont m_font;
    bool m_bHasFont = false;
};

// The remembered answer for key in scope, or the answer of a box shown now (see the file comment).
int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, LPCSTR lpszText, UINT nType, UINT nHelpID, bool bContextHelp);
// The text is string nTextID of the current resource module; a help id of 0 means nTextID.
int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, UINT nTextID, UINT nType, UINT nHelpID, bool bContextHelp);
// The text is string nTextID of hModule (null: the default resource module); the help id as given.
int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, UINT nTextID, HINSTANCE hModule, UINT nType, UINT nHelpID,
                    bool bContextHelp);
