// The server chooser: lists the visible servers; OK hands the selected one back (after a question
// when it changes a report's server), Cancel none in mapping mode and nothing in editing mode.
#include "vykbv/mainwindow/frmServer.h"

#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Help.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

frmServer::frmServer(Globals& g, std::string& sServerName)
    : forms::Form("frmServer"), g_(g), sServerName_(sServerName) {
    SetCaption("בחירת שרת");
    SetHelpContextID(20000);
    SetKeyPreview(true);
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    forms::ApplyLayout(*this, Layout());
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("&ביטול");
    cmdCancel.SetCancel(true);
    cmdHelp.SetCaption("&עזרה");
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] {
        if (!bEditingServer) sServerName_.clear();
        Unload();
    };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
    lstServers.OnDblClick = [this] { cmdOK.SetValue(true); };
}

void frmServer::Form_Load() {
    lstServers.Clear();
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i)
        if (!g_.ServerList[i].bHidden) lstServers.AddItem(g_.ServerList[i].sServer);
    if (lstServers.ListCount() > 0) lstServers.SetListIndex(0);
    if (bEditingServer) {
        SetHelpContextID(26000);
        lblServer.SetCaption(InsertStrings({sServerName_}, LoadResString(41092)));
        SetCaption(LoadResString(41093));
        for (int i = 0; i < lstServers.ListCount(); ++i)
            if (lstServers.List(i) == sServerName_) {
                lstServers.SetListIndex(i);
                break;
            }
    } else {
        lblServer.SetCaption(InsertStrings({sServerName_}, LoadResString(41040)));
        // From here the name is the answer: a window closed without OK answers none.
        sServerName_.clear();
    }
    if (bViewOnly) lstServers.SetEnabled(false);
}

void frmServer::cmdOK_Click() {
    const std::string selected = lstServers.ListIndex() >= 0 ? lstServers.Text() : std::string();
    if (!bEditingServer) {
        // Nothing selected counts as no choice, so the caller never gets a name that is not listed.
        sServerName_ = selected;
    } else if (lstServers.Enabled() && !selected.empty() && selected != sServerName_) {
        // Another server may make the report's run fail: only a confirmed change is handed back.
        if (MsgBox(LoadResString(41095), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle, ProgramHelpFile(g_),
                   HelpContextID()) == vbYes)
            sServerName_ = selected;
    }
    Unload();
}

void frmServer::Form_KeyDown(int& keyCode, int) {
    if (keyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
