// The server chooser: lists the visible servers; OK hands the selected one back, Cancel none.
#include "vykbv/mainwindow/frmServer.h"

namespace vykbv {

frmServer::frmServer(Globals& g, std::string& sServerName)
    : forms::Form("frmServer"), g_(g), sServerName_(sServerName) {
    SetCaption("בחירת שרת");
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("&ביטול");
    cmdCancel.SetCancel(true);
    cmdOK.OnClick = [this] {
        // Nothing selected counts as no choice, so the caller never gets a name that is not listed.
        sServerName_ = lstServers.ListIndex() >= 0 ? lstServers.Text() : std::string();
        Unload();
    };
    cmdCancel.OnClick = [this] {
        sServerName_.clear();
        Unload();
    };
    lstServers.OnDblClick = [this] { cmdOK.SetValue(true); };
}

void frmServer::Form_Load() {
    lblServer.SetCaption(sServerName_);
    // From here the name is the answer: a window closed without OK answers none.
    sServerName_.clear();
    lstServers.Clear();
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i)
        if (!g_.ServerList[i].bHidden) lstServers.AddItem(g_.ServerList[i].sServer);
    if (lstServers.ListCount() > 0) lstServers.SetListIndex(0);
}

} // namespace vykbv
