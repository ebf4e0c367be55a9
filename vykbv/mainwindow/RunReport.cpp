// The main window's run path: how every run of a tree node starts (another copy, a stack, or the
// properties dialog loaded hidden with its Run and Cancel buttons pressed), and the stack's member
// loop.
#include <memory>

#include "platform/forms/MessageLoop.h"
#include "platform/forms/winproc.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/VykSpecific.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

std::string TrimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool IsStackImage(const forms::Node& node) { return node.Image().rfind("Stack", 0) == 0; }

bool WantsSeparateMemory(Globals& g, const std::string& key) {
    return TrimBlanks(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "bUseSeperateMemory")) == "1";
}

// The server a favourite names, by its stored "Server" value; false when the list has no such server.
bool FavoriteServerIndex(Globals& g, const std::string& key, std::int16_t& index) {
    const std::string server = GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Server");
    return !server.empty() && GetServerIndex(g, server, index) && index > 0;
}

} // namespace

void FrmSelectQry::ReportRun_Click() {
    TreeView1.Refresh();
    DoEvents();
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const std::string key = node->Key();
    const bool runListStart = g_.bRunListStarted;

    if (IsStackImage(*node)) {
        if (sStackKey.empty() && !g_.bUnattended && !runListStart && WantsSeparateMemory(g_, key)) {
            RunInSeparateProcess(g_, key);
            return;
        }
        sStackKey = key;
    } else {
        if (WantsSeparateMemory(g_, key) && !g_.bUnattended && !runListStart) {
            RunInSeparateProcess(g_, key);
            return;
        }
        sStackKey.clear();
    }

    ChangeMenuDisableEnable(false);
    bool noMessages = false, noErrors = false, noFile = false;
    RunSelectedReport(noMessages, noErrors, noFile);

    g_.bCancelAll = false;
    SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    ChangeMenuDisableEnable(true);
    TreeView1.Refresh();
    LockWindowUpdate(nullptr);

    if (!sStackKey.empty()) bFolderNeedsReportsAttached = false;
    g_.StackRun = StackRunState{};
    if (bRunInSepMemAndSignOnCancelled) Exit_Click();
    sStackKey.clear();

    g_.bSuppressTreeEvents = true;
    Form_Activate();
    g_.bSuppressTreeEvents = false;
}

void FrmSelectQry::RunSelectedReport(bool& bSuppressMessages, bool& bSuppressAllErrors, bool& bDoNotShowFile) {
    g_.bCancelled = false;
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    if (IsStackImage(*node)) {
        RunStack(*node);
        return;
    }
    const std::string key = node->Key();
    std::int16_t serverIndex = 0;
    if (!key.empty() && key[0] == '*') {
        if (!FavoriteServerIndex(g_, key, serverIndex)) return;
    } else {
        serverIndex = ServerIndexFromKey(key);
    }
    const bool connected = EnsureServerConnected(g_, serverIndex, true);
    SetMousePointer(0);
    if (!connected) return;

    if (!node->Visible()) {
        if (!g_.bUnattended) node->EnsureVisible();
        DoEvents();
    }

    bRefreshOnActivate = true;
    auto dialog = std::make_unique<frmTabProp>(g_);
    if (!sStackKey.empty()) {
        dialog->bRunningstack = true;
        dialog->bSurpressMessages = bSuppressMessages;
        dialog->bSurpressAllErrorMessages = bSuppressAllErrors;
        dialog->bDoNotShowFile = bDoNotShowFile;
    } else if (g_.bScheduledRun) {
        dialog->bSurpressMessages = true;
        dialog->bSurpressAllErrorMessages = true;
        dialog->bDoNotShowFile = true;
    }
    dialog->Load();
    if (g_.bCancelled) {
        g_.bCancelled = false;
    } else if (dialog->Loaded()) {
        dialog->Cmd(0).SetValue(true);
    }
    if (dialog->Loaded()) dialog->Cmd(3).SetValue(true);
    dialog.reset();

    if (forms::Node* selected = TreeView1.SelectedItem()) TreeView1_NodeClick(*selected);
    Form_Activate();
}

void FrmSelectQry::RunStack(forms::Node& node) {
    if (bRunInSepMemAndSignOnCancelled) return;
    const std::string key = node.Key();
    const std::string path = FavoriteKeyPath(g_, key);
    if (key == sStackKey) {
        g_.StackRun = StackRunState{};
        g_.StackRun.StackKey = key;
        g_.StackRun.bNotStopOnError = GetRegValue(g_, HKEY_CURRENT_USER, path, "bNotStopOnError") == "1";
    }
    const std::string topPath = FavoriteKeyPath(g_, sStackKey);
    bool noInfo = g_.bScheduledRun || GetRegValue(g_, HKEY_CURRENT_USER, topPath, "bChkNoSuccessMessages") == "1";
    bool noReports = GetRegValue(g_, HKEY_CURRENT_USER, topPath, "bStackShowlastReport") == "1";

    forms::Node* child = node.Child();
    if (!child) return;
    g_.bSuppressTreeEvents = true;
    while (child && !g_.bCancelAll && !g_.StackRun.bStopStack) {
        TreeView1.SetSelectedItem(child);
        child->EnsureVisible();
        LockWindowUpdate(nullptr);
        TreeView1.SetDropHighlight(child);
        bool suppress = true;
        RunSelectedReport(suppress, noInfo, noReports);
        if (g_.bCancelAll || g_.StackRun.bStopStack) break;
        child = child->Next();
    }
    g_.bSuppressTreeEvents = false;
}

} // namespace vykbv
