// The family's application base.
#include "platform/lumviewer/framekit.h"

#include "platform/forms/MsgBox.h"

#include <filesystem>
#include "platform/mfc/module.h"
#include "viewer/chartassets/chartassets.h"

IMPLEMENT_DYNAMIC(LvApplication, CWinApp)

LvApplication::LvApplication() = default;
LvApplication::~LvApplication() = default;

BOOL LvApplication::InitInstance() {
    OnNewRegistrySettings();
    SetRegistryKey(GetAppKeyName().GetString());
    // The family's library is found by name; plotter and the programs search it after their own.
    const std::string library = GetResourceDLLName().GetString();
    if ((library == "chartassets" ? chartassets::Module() : vyk::mfc::LoadResourceLibrary(library)) == nullptr) return FALSE;
    CreateSplashScreen();
    if (!preCommandLineOperations()) return FALSE;
    if (!InitDocTemplates()) return FALSE;
    if (!RegisterOleTemplateServer(GetOleAppType())) return FALSE;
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
    constexpr int kNone = -0x7FFFFFFF;
    const int left = static_cast<int>(GetProfileInt("Placement", "Left", kNone));
    if (left == kNone) return FALSE;
    bMaximized = GetProfileInt("Placement", "Maximized", 0) != 0;
    rcNormal = RECT{left, static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Top", 0))),
                    static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Right", 0))),
                    static_cast<LONG>(static_cast<int>(GetProfileInt("Placement", "Bottom", 0)))};
    return rcNormal.right > rcNormal.left && rcNormal.bottom > rcNormal.top;
}

int LumMessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return MsgBox(lpszText != nullptr ? lpszText : "", static_cast<int>(nType), lpszCaption != nullptr ? lpszCaption : "");
}
