// The family's application base.
#include "platform/lumviewer/framekit.h"

#include "platform/forms/MsgBox.h"

#include <filesystem>
#include <memory>
#include "platform/mfc/module.h"
#include "viewer/chartassets/chartassets.h"

// Runs a charting program's start and end and shows its about box. InitInstance calls the
// program's hooks in a fixed order, and a null resource library or a FALSE from a checked hook
// ends the start there. A control manager it installs stays in place until the destructor takes it
// out, which the flag m_bOwnOccManager decides. OnCmdMsg tries the about command before the
// framework's own routing. Window placements are written and read back as five profile values.
IMPLEMENT_DYNAMIC(LvApplication, CWinApp)

namespace {

// The family's own resources: the about box's template.
HINSTANCE FramekitModule() {
    // Looks the module up first, so later calls get the handle registered by the first one.
    HINSTANCE module = vyk::mfc::FindResourceModule("LvFramekit");
    return module != nullptr ? module : vyk::mfc::RegisterResourceModule("LvFramekit");
}

} // namespace

IMPLEMENT_DYNAMIC(LvAboutBox, CDialog)

LvAboutBox::LvAboutBox() : CDialog(kTemplate) {}

INT_PTR LvAboutBox::DoModal() {
    CWinApp* app = AfxGetApp();
    // No application, or one with an empty name, gives the caption "About Lumivar".
    const std::string name = app != nullptr && !app->m_pszAppName.IsEmpty() ? app->m_pszAppName.GetString() : "Lumivar";
    using vyk::mfc::ControlKind;
    vyk::mfc::DialogTemplate about;
    about.caption = "About " + name;
    about.size = CSize{320, 130};
    about.items = {{kIdName, ControlKind::Static, name, CRect(16, 16, 300, 36)},
                   {kIdFamily, ControlKind::Static, "A viewer of Lumivar worlds", CRect(16, 40, 300, 60)},
                   {IDOK, ControlKind::DefPushButton, "OK", CRect(224, 84, 300, 108)}};
    const HINSTANCE module = FramekitModule();
    vyk::mfc::RegisterDialogTemplate(module, kTemplate, std::move(about));
    return DoModalFrom(module);
}

LvApplication::LvApplication() = default;

LvApplication::~LvApplication() {
    // Without this the framework would go on asking a manager that may be gone with the program.
    if (m_bOwnOccManager) AfxEnableControlContainer(nullptr);
}

BOOL LvApplication::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    static const vyk::mfc::CommandEntry<LvApplication> kCommands[] = {
        vyk::mfc::OnCommand<LvApplication>(ID_APP_ABOUT, &LvApplication::OnAppAbout),
    };
    if (vyk::mfc::RouteCommand(this, kCommands, nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CWinApp::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void LvApplication::OnAppAbout() {
    std::unique_ptr<CDialog> about(OnNewAboutDlg());
    if (about != nullptr) about->DoModal();
}

BOOL LvApplication::InitInstance() {
    OnNewRegistrySettings();
    SetRegistryKey(GetAppKeyName().GetString());
    // The family's library is found by name; plotter and the programs search it after their own.
    const std::string library = GetResourceDLLName().GetString();
    if ((library == "chartassets" ? chartassets::Module() : vyk::mfc::LoadResourceLibrary(library)) == nullptr) return FALSE;
    if (COccManager* manager = GetOccManager()) {
        AfxEnableControlContainer(manager);
        m_bOwnOccManager = TRUE;
    }
    CreateSplashScreen();
    if (!preCommandLineOperations()) return FALSE;
    if (!InitDocTemplates()) return FALSE;
    if (!RegisterOleTemplateServer(GetOleAppType())) return FALSE;
    // Given -x, /p and plan.lum with no file /p, the first two are skipped and plan.lum is opened.
    // The return leaves later arguments unread, and a document that fails to open makes the start
    // fail.
    for (const std::string& a : m_args) {
        // A switch starts with '-', or with '/' when no such file exists (paths start so here too).
        if (a.empty() || a[0] == '-' || (a[0] == '/' && !std::filesystem::exists(a))) continue;
        return OpenDocumentFile(a.c_str()) != nullptr;
    }
    if (StartsWithDocument()) OnFileNew();
    return TRUE;
}

int LvApplication::ExitInstance() {
    StopSplashing();
    return 0;
}

BOOL LvApplication::RegisterOleTemplateServer(int nOleAppType) {
    m_nRegisteredType = nOleAppType;
    return TRUE;
}

BOOL LvApplication::CreateSplashScreen() {
    m_bSplashing = TRUE;
    return TRUE;
}

void LvApplication::StopSplashing() {
    // A repeated call does nothing, so SplashStops counts ended splashes, not calls.
    if (!m_bSplashing) return;
    m_bSplashing = FALSE;
    ++m_nSplashStops;
}

void LvApplication::SaveWindowPlacement(BOOL bMaximized, const RECT& rcNormal) {
    WriteProfileInt("Placement", "Maximized", bMaximized ? 1 : 0);
    WriteProfileInt("Placement", "Left", rcNormal.left);
    WriteProfileInt("Placement", "Top", rcNormal.top);
    WriteProfileInt("Placement", "Right", rcNormal.right);
    WriteProfileInt("Placement", "Bottom", rcNormal.bottom);
}

BOOL LvApplication::GetPrevWindowPlacement(BOOL& bMaximized, RECT& rcNormal) const {
    // Stands for a missing value; 0 or -1 would not do, since a window on a monitor to the left
    // has a negative left edge.
    constexpr int kNone = -0x7FFFFFFF;
    const int left = static_cast<int>(GetProfileInt("Placement", "Left", kNone));
    if (left == kNone) return FALSE;
    // From here both outputs are overwritten even if the answer is FALSE, as with a Left of 10 and
    // no Right, which reads as 0.
    bMaximized = GetProfileInt("Placement", "Maximized", 0) != 0;
    rcNormal = RECT{left, static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Top", 0))),
                    static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Right", 0))),
                    static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Bottom", 0)))};
    return rcNormal.right > rcNormal.left && rcNormal.bottom > rcNormal.top;
}

int LumMessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return MsgBox(lpszText != nullptr ? lpszText : "", static_cast<int>(nType), lpszCaption != nullptr ? lpszCaption : "");
}
