// The charting family's application base for its programs, and its message box.
//
// Stands in for the family's frame kit (LvApplication) and its message box (LumMessageBox),
// both outside the system. InitInstance: the new-settings hook, the registry key (the
// program's key-name hook), the family's texts joined to the resource chain (chartassets after
// the program's own strings), the control manager (GetOccManager), the splash screen, the command-line hook, the document templates,
// the OLE server registration with the program's application type, then the document named on
// the command line (SetCommandLine) or, when the program's start-with-a-document hook answers
// true, an empty one. Window placements live in the program's settings under "Placement".
// State: per application object; user-interface thread only.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/mfc/docview.h"
#include "platform/mfc/msgbox.h"

#include <string>
#include <vector>

// The family's about box: the program's name (the application's) and the family's line, with
// an OK button; the form is named "LvAboutBox".
class LvAboutBox : public CDialog {
    DECLARE_DYNAMIC(LvAboutBox)

public:
    static constexpr UINT kTemplate = 11003;
    static constexpr int kIdName = 1001, kIdFamily = 1002;
    LvAboutBox();
    INT_PTR DoModal() override;
};

class LvApplication : public CWinApp {
    DECLARE_DYNAMIC(LvApplication)

public:
    LvApplication();
    ~LvApplication() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The program's arguments (the first one that is not a switch names a document).
    void SetCommandLine(std::vector<std::string> args) { m_args = std::move(args); }

    // Hooks of the program.
    virtual CStringA GetAppKeyName() { return m_pszAppName; }
    virtual BOOL InitDocTemplates() { return FALSE; }
    virtual int GetOleAppType() { return 0; }
    // Whether the program starts with an empty document when no document is named.
    virtual BOOL StartsWithDocument() { return FALSE; }

    // Defaults the program may replace.
    virtual void OnNewRegistrySettings() {}
    virtual BOOL RegisterOleTemplateServer(int nOleAppType);
    virtual UINT GetSplashScreenBitmapID() { return 0; }
    virtual CStringA GetResourceDLLName() { return "chartassets"; }
    virtual BOOL CreateSplashScreen();
    virtual BOOL preCommandLineOperations() { return TRUE; }
    // The manager that makes the hosted controls (null: the framework's own).
    virtual COccManager* GetOccManager() { return nullptr; }
    // The about box the about command (ID_APP_ABOUT) shows, owned by the caller.
    virtual CDialog* OnNewAboutDlg() { return new LvAboutBox; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void StopSplashing();
    BOOL IsSplashing() const { return m_bSplashing; }
    int SplashStops() const { return m_nSplashStops; }
    int OleAppType() const { return m_nRegisteredType; }
    void SaveWindowPlacement(BOOL bMaximized, const RECT& rcNormal);
    BOOL GetPrevWindowPlacement(BOOL& bMaximized, RECT& rcNormal) const;

private:
    void OnAppAbout();
    std::vector<std::string> m_args;
    BOOL m_bOwnOccManager = FALSE;
    BOOL m_bSplashing = FALSE;
    int m_nSplashStops = 0;
    int m_nRegisteredType = 0;
};

// A modal message box with the caption and icon given (UTF-8 texts); answers the button chosen.
int LumMessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
