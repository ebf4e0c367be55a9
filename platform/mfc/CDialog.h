// CDialog, the framework's modal dialog, and CDataExchange, over a form shown modally.
//
// Stands in for the framework's dialog. DoModal builds a forms::Form named after the dialog's
// run-time class (so a test Host can act on it with WhenShownModally), creates the template's
// controls on it, runs OnInitDialog when the form loads, and shows it modally: the process's Host
// answers as the person would. The dialog stands over its owner (the parent window's form, else
// the window of SetOwnerWindow, else the form that is active) and opens centred on it, or on the
// screen without one, as the framework centres a dialog whose template gives no position. A
// group box holds the controls of the template that lie inside it (their rectangles stay the
// dialog's to the callers); statics wrap their text. A button click calls OnCmdMsg with its id (IDOK and IDCANCEL end the
// dialog through OnOK / OnCancel); Escape and the close box mean IDCANCEL; EndDialog hides the form,
// which ends the modal loop, and DoModal returns the result. State: per object; user-interface
// thread only. Differences from Windows: templates are registered data (see CWnd.h), not resources
// compiled into a module; DoModal gives -1 when the template is missing.
#pragma once

#include "platform/mfc/CWnd.h"

#include <map>
#include <memory>

class CDialog;

// What UpdateData passes to DoDataExchange.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // Marks the exchange failed (a DDX routine found a bad value); UpdateData then returns FALSE.
    void Fail() { m_bFailed = TRUE; }
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    BOOL m_bFailed = FALSE;
};

void DDX_Text(CDataExchange* pDX, int nIDC, CStringA& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Shows the dialog from the template in the default resource module; the result of EndDialog,
    // IDCANCEL when closed by the person, -1 when it could not be shown.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    // F1 on the dialog or a control; the base opens help for the control's help context, if any.
    virtual BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    virtual void OnOK();
    virtual void OnCancel();
    // Runs DoDataExchange; FALSE when a value failed validation.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Moves the focus to a control.
    void GotoDlgCtrl(CWnd* pWndCtrl);

    BOOL OnCmdMsg(UINT nID) override;

    // Creates a child control while the dialog is up (layouts that build their own controls).
    CWnd* CreateControl(const vyk::mfc::DialogItem& item);
    // The size of the dialog's client area in pixels (the frame comes around it).
    void SetWindowSize(LONG cx, LONG cy);
    CSize GetWindowSize() const { return m_size; }

    UINT GetTemplateID() const { return m_nIDTemplate; }
    // The window the dialog stands over when it has no parent window object: a window handle
    // (another component's window, given as a number). Null: the active form.
    void SetOwnerWindow(HWND hWndOwner) { m_hWndOwner = hWndOwner; }
    // The dialog shown on a form, for a test Host's callbacks; null for other forms.
    static CDialog* FromForm(forms::Form& form);

    // The form name DoModal uses: the run-time class name.
    std::string FormName() const;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Shows with the template of hModule (null: the default resource module).
    INT_PTR DoModalFrom(HINSTANCE hModule);

    // What the form runtime calls back.
    friend class CDialogForm;
    void HandleInitDialog();
    // The person pressed Escape or closed the window.
    void HandleCancelRequest();

    // Building and tearing down the window (also used by property sheets for their pages).
    bool CreateWindowFrom(const vyk::mfc::DialogTemplate& dialogTemplate, forms::Form* pHostForm);
    void DestroyChildren();
    // Shows the dialog's own form modally over its owner, centred on it.
    void ShowModalOverOwner();
    // Hides the dialog's controls (a property page that is not active), keeping which were
    // shown, or shows those again.
    void ShowChildren(bool bShow);

    UINT m_nIDTemplate;
    int m_nModalResult = -1;
    BOOL m_bEnding = FALSE;
    CSize m_size;
    std::unique_ptr<forms::Form> m_pOwnedForm;
    // Children by id, in creation order; the wrappers own their form controls.
    std::vector<std::unique_ptr<CWnd>> m_children;
    std::vector<std::unique_ptr<forms::Control>> m_controls;
    CWnd* m_pFocus = nullptr;
    HWND m_hWndOwner = nullptr;
    std::vector<forms::Control*> m_hiddenControls;

    friend class CWnd;
};
