// The report properties dialog's run command: the command buttons, the checks of the output paths
// before a run, and RunReport, which hands the loaded report to the variable step and the run code.
#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Constants.h"
#include "platform/win32/window.h"
#include "vykbv/core/EnumWindows.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/OutputFileName.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/RunVariables.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

forms::Node* SelectedTreeNode(const Globals& g) {
    return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr;
}

} // namespace

void frmTabProp::Cmd_Click(int Index) {
    // No header of an earlier local query file may reach this one's run.
    g_.LocalQueryHeader = LocalQueryHeaderRecord{};
    if (Index == 3) {
        Unload();
        return;
    }
    const bool interactive = !g_.bUnattended && !g_.bShortcutRun;
    if (Index == 2) {
        OfferSaveAs();
        DoEvents();
        HourglassOn(g_);
        const bool saved = SaveReportProperties(false);
        HourglassOff(g_);
        // A refused save keeps the dialog open, so nothing the user set is lost.
        if (saved) Unload();
        return;
    }
    if (Index != 0) return;
    // A hidden run never saves; a refused save does not run settings that could not be kept.
    if (Cmd(2).Enabled() && interactive && Visible() && !SaveReportProperties(false)) return;

    forms::Node* node = SelectedTreeNode(g_);
    const std::string key = node ? node->Key() : std::string();
    const bool topOfStack = g_.MainWindow && key == MainForm(g_)->sStackKey;
    if (ChkSeperateMemorySpace.Value() == 1 && interactive && (Visible() || topOfStack)) {
        RunInSeparateProcess(g_, key);
    } else if (Visible() && node && node->Image().rfind("Stack", 0) == 0) {
        if (g_.MainWindow) MainForm(g_)->bRunStackCalledFromTabProp = true;
        Unload();
        return;
    } else if (CmbOutput.Text() == LoadResString(37) || CheckOutputPaths()) {
        RunReport();
    }
    if (!Loaded()) return;
    CheckButtons();
    CmbOutput_Click();
    if (Visible()) Form_Activate();
}

bool frmTabProp::CheckOutputPaths() {
    std::string path;
    if (Tabstrip1.TabEnabled(3)) {
        if (ChkProcHasOutput.Value() != 1) {
            if (optProcOutput(1).Value()) {
                path = lblProcOutput.Caption();
            } else if (chkProcOutput(1).Value()) {
                path = txtVarProcOutput.Text();
            } else {
                // The temporary file goes into this folder, so this folder is the one to check.
                path = chkProcUseTempLocalDir.Value() == 1 ? GetTempDirectory(g_) : txtTempDir(1).Text();
                if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '/';
            }
        }
    } else if (OptFile(1).Value()) {
        path = txtFileLocation(0).Text();
    } else if (chkUseTempDirOnLocalMachine.Value() == 1) {
        path = GetTempDirectory(g_);
    } else {
        path = txtTempDir(0).Text();
    }

    bool ok = true;
    auto report = [&](int id, const std::string& insert) {
        SetMessageFlags();
        std::string message = InsertStrings({insert}, LoadResString(id));
        vyk::com::Variant none;
        bool noBox = bSurpressAllErrorMessages;
        std::string header;
        ShowErrorMessage(g_, none, message, noBox, false, header, 0, false, false);
        ok = false;
    };
    if (!path.empty()) {
        // A file path is checked by its folder; both separators count.
        std::string folder = path;
        const char last = folder.back();
        if (last != '\\' && last != '/') {
            const auto cut = folder.find_last_of("\\/");
            folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
        }
        std::string longName, error;
        if (folder.empty() || !FolderExists(folder, longName, false, error)) report(41002, folder);
    }
    if (chkTemplate.Value() == 1) {
        if (!FileExists(txtFileLocation(1).Text())) {
            report(41114, txtFileLocation(1).Text());
        } else if (OptFile(1).Value() && FileExists(txtFileLocation(0).Text()) && chkOverWrite.Value() != 1) {
            report(41115, txtFileLocation(0).Text());
        }
    }
    return ok;
}

void frmTabProp::RunReport() {
    if (g_.bCancelAll) ResetAllServerObjects(g_, false);
    if (iServerIndex < 0) return; // a stack has no server of its own
    if (iServerIndex == 0 || iServerIndex >= static_cast<int>(g_.ServerList.size())) {
        // The report's server is not in the server list: nothing to run it on, and the person is told.
        SetMessageFlags();
        run::ReportStep(g_, vyk::com::Object(), InsertStrings({g_.sCurrentServer}, LoadResString(41145)),
                        bSurpressAllErrorMessages);
        return;
    }
    if (!EnsureServerObject(g_, static_cast<std::int16_t>(iServerIndex))) return;
    vyk::com::Object product = g_.ServerList[iServerIndex].oProduct;
    bProcedure_ = lblType.Caption() == "Procedure:";
    SetMessageFlags();
    g_.sOutputAppText = CmbOutput.Text();
    g_.bUseNamedForm = OptUseForm(0).Value();
    const bool dataOnly = OptUseForm(2).Value();

    forms::Node* node = SelectedTreeNode(g_);
    const std::string key = node ? node->Key() : std::string();
    const bool favourite = !key.empty() && key[0] == '*';
    if (!favourite && !bProcedure_) {
        // A catalogue object run remembers its output application as the user's default.
        const std::string userInfo = g_.SettingsRoot + "UserInfo";
        // The catalogue's icons show each folder's default application, so they follow a new one.
        const std::string type = GetOutputApplication(g_, g_.sOutputAppText, true);
        if (dataOnly) {
            SaveRegValueText(g_, HKEY_CURRENT_USER, userInfo, "Data", type);
            if (type != g_.sDefaultDataApplication) {
                g_.sDefaultDataApplication = type;
                ChangeDefaultIcon("TableFolder", type);
            }
        } else if (g_.sOutputAppText == "NSQuery") {
            if (node) node->SetImage("NSQuery");
        } else {
            SaveRegValueText(g_, HKEY_CURRENT_USER, userInfo, "Report", type);
            if (type != g_.sDefaultReportApplication) {
                g_.sDefaultReportApplication = type;
                ChangeDefaultIcon("QueryFolder", type);
            }
        }
    } else if (favourite && !bProcedure_) {
        sCreatedCommandLine = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key), "CommandLine"));
    }

    if (OptFile(1).Value() && !CmdOptions.Enabled() && FileExists(txtFileLocation(0).Text()) &&
        chkOverWrite.Value() != 1) {
        bUserSaidOKToOverWrite = false;
        // Where nobody can answer, the report's "do not replace" stands.
        if (!RunMayAskToReplace(g_, *this)) {
            RefuseToReplace(g_, *this, vyk::com::Object(), txtFileLocation(0).Text());
            return;
        }
        DoEvents();
        g_.bCancelled = false;
        const bool replace = AskReplaceOutputFile(g_, *this, txtFileLocation(0).Text());
        DoEvents();
        if (!replace || g_.bCancelled) return;
        bUserSaidOKToOverWrite = true;
    }

    if (!EnsureServerConnected(g_, static_cast<std::int16_t>(iServerIndex), true)) return;
    if (bProcedure_) {
        sChkProc = favourite ? GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key), "Query") : g_.sCurrentObject;
        RunProc(product, sChkProc, false);
        HourglassOff(g_);
    } else {
        g_.bDataOnly = dataOnly;
        bool hasVars = false;
        QuerySetUp(product, false, false, hasVars, nullptr, std::string());
    }
    product = vyk::com::Object();
    if (g_.MainWindow && MainForm(g_)->sStackKey.empty() && CancelWindowShowing(g_))
        SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    if (g_.MainWindow) {
        if (HWND cancel = CancelWindowHandle(g_)) SetParentWindow(g_, cancel, MainForm(g_)->hWndIfLoaded());
    }
}

void frmTabProp::CheckButtons() {
    if (bFormLoading) return;
    if (CmdExplorer(0).Enabled() && !txtFileLocation(0).Text().empty()) ChkViewFile.SetEnabled(true);
    RefreshOutputButtons();
}

void frmTabProp::SetViewMenuItems() {
    if (g_.MainWindow) mr_ReportNotes.SetEnabled(MainForm(g_)->mReportNotes.Enabled());
    mr_EditLocalQuery.SetEnabled(text::UCase(text::Right(txtObject.Text(), 4)) == ".QRY");
}

void frmTabProp::Form_Activate() {
    Refresh();
    DoEvents();
    if (!Loaded()) return;
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    // A second copy started while the dialog is up brings the dialog forward.
    if (IsOwnWindowForeground(g_, hWnd()))
        BringWindowToFront(g_, hWnd(), WindowState() == vbMaximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

void frmTabProp::Form_MouseDown(int Button, int Shift, double X, double Y) {
    (void)Shift;
    if (Button != 2) return;
    if (RightToLeft()) {
        // The pop-up of a right-to-left window is drawn from its visible menu entry for the moment.
        LockWindowUpdate(hWnd());
        mr_View.SetVisible(true);
        Timer1.SetEnabled(true);
    }
    SetViewMenuItems();
    PopupMenu(mr_View, 0, X, Y);
}

void frmTabProp::Timer1_Timer() {
    Timer1.SetEnabled(false);
    if (bFocusGridPending) {
        bFocusGridPending = false;
        (Tabstrip1.Tab() == 8 ? MSFlexGrid2 : MSFlexGrid1).SetFocus();
    } else if (mr_View.Visible()) {
        mr_View.SetVisible(false);
        LockWindowUpdate(nullptr);
    }
}

void frmTabProp::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

void frmTabProp::Form_Unload(int& Cancel) {
    (void)Cancel;
    bVariablesSetUp = false;
    tmrScheduleService.SetEnabled(false);
    // The members gathered for this dialog are not those of the next report; a stack member's
    // dialog leaves the running stack's list alone.
    if (!bRunningstack) g_.RunReportList.assign(1, RunReportEntry{});
    g_.bRunReportListStarted = false;
    g_.bFrmTabPropVisibile = false;
    const bool visible = Visible();
    if (g_.MainWindow) MainForm(g_)->bSetFocusOnFrmSelectQry = visible;
    if (lstDOW.ListCount() > 0 && lvJobs.Enabled()) SaveColumnWidths(g_, Name(), lvJobs);
    if (lvUsers.Enabled()) SaveColumnWidths(g_, "Security", lvUsers);
    if (!visible) return;
    // The visible dialog owned the cancel window: a fresh one belongs to the main window again.
    if (g_.MainWindow) MainForm(g_)->RenewCancelServer();
}

bool frmTabProp::SetQueryVariables(const vyk::com::Object& product, const std::string& key, std::int16_t queryHandle,
                                   bool bHasVars) {
    SetGlobalVariables(g_, *this, key, product, true);
    return !bHasVars || SetReportVariables(g_, *this, product, queryHandle);
}

} // namespace vykbv
