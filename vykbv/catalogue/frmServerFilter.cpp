// The hidden servers dialog: the marks shown at load, select and clear all, and what OK applies.
#include "vykbv/catalogue/frmServerFilter.h"

#include <cstdlib>

#include "platform/forms/MsgBox.h"
#include "platform/win32/window.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Lets the user mark servers in a check list and applies the marks only on OK. Row n - 1 of the
// list stands for ServerList[n], in loading as in reading back. cmdOK_Click goes through the
// servers three times: to collect those with unsaved public changes, to take over the marks, and
// to store them and bring the main window's tree into line. bHiddenChanged and bInTree in each
// ServerEntry carry the result of the second pass to the third.
frmServerFilter::frmServerFilter(Globals& g, FrmSelectQry& mainWindow)
    : forms::Form("frmServerFilter"), g_(g), main_(mainWindow) {
    SetCaption("בחירת השרתים להסתרה");
    SetRightToLeft(true);
    SetBorderStyle(3);
    SetHelpContextID(25000);
    Label1.SetCaption("נא לסמן את השרתים שיש להסתיר");
    lstServers.SetStyle(1);
    cmdSelectAll(0).SetCaption("בחירת ה&כל");
    cmdSelectAll(1).SetCaption("&ניקוי הכל");
    cmdSelectAll.OnEach([this](forms::CommandButton& b) {
        b.OnClick = [this, i = b.Index()] {
            // The current row is noted and put back after the loop, because setting marks can move
            // it; -1 means there was none.
            const int current = lstServers.ListIndex();
            for (int item = 0; item < lstServers.ListCount(); ++item) lstServers.SetSelected(item, i == 0);
            if (current >= 0) lstServers.SetListIndex(current);
        };
    });
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("&ביטול");
    cmdCancel.SetCancel(true);
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] { Unload(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, 25000); };
}

void frmServerFilter::Form_Load() {
    InitFormAppearance(g_, *this);
    // Entry 0 is skipped, so a ServerList of size 4 gives rows 0 to 2. The rows must stay in this
    // order, as cmdOK_Click finds a server by its position.
    for (std::size_t n = 1; n < g_.ServerList.size(); ++n) {
        lstServers.AddItem(g_.ServerList[n].sServer);
        lstServers.SetSelected(static_cast<int>(n - 1), g_.ServerList[n].bHidden);
    }
    if (lstServers.ListCount() > 0) {
        // The first item becomes current without its mark changing.
        const bool mark = lstServers.Selected(0);
        lstServers.SetListIndex(0);
        lstServers.SetSelected(0, mark);
    }
}

void frmServerFilter::cmdOK_Click() {
    std::string pending;
    for (std::size_t n = 1; n < g_.ServerList.size(); ++n) {
        const ServerEntry& e = g_.ServerList[n];
        // Only servers going from shown to hidden count. If these are 2 and 5, the text becomes
        // ",2,5".
        if (lstServers.Selected(static_cast<int>(n - 1)) != e.bHidden && !e.bHidden && e.bPublicChanged)
            pending += "," + std::to_string(n);
    }
    // This comes before any mark is taken over, so Cancel leaves every server as it was, though
    // the dialog still closes.
    if (!pending.empty() && !SavePublicChangesBeforeHiding(pending)) {
        Unload();
        return;
    }
    bool anyShown = false, anyChanged = false;
    for (std::size_t n = 1; n < g_.ServerList.size(); ++n) {
        ServerEntry& e = g_.ServerList[n];
        const bool checked = lstServers.Selected(static_cast<int>(n - 1));
        if (checked != e.bHidden) {
            e.bHiddenChanged = true;
            anyChanged = true;
            // Must come before bHidden is overwritten: a server shown until now is noted as in the
            // tree, which sends it to the removing branch below.
            if (!e.bHidden) e.bInTree = true;
            e.bHidden = checked;
        }
        anyShown = anyShown || !e.bHidden;
    }
    forms::TreeView& tree = main_.TreeView1;
    bool addedPublic = false;
    forms::Node* portal = tree.Nodes().Find("PORTAL");
    // The public branch has to exist before the next loop, which adds server nodes only where it
    // finds "PUBLIC".
    if (anyShown && portal && portal->Children() == 2 && !tree.Nodes().Exists("PUBLIC")) {
        forms::Node& pub = tree.Nodes().Add("FAV", tvwNext, "PUBLIC", LoadResString(102), "PublicServer");
        pub.SetExpandedImage("PublicServerOpen");
        pub.EnsureVisible();
        pub.SetSorted(true);
        addedPublic = true;
    }
    if (anyChanged) {
        for (std::size_t n = 1; n < g_.ServerList.size(); ++n) {
            ServerEntry& e = g_.ServerList[n];
            if (!e.bHiddenChanged) continue;
            // The mark is stored as "-1" for hidden and "0" for shown, under the server's name.
            SaveRegValueText(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "Servers", e.sServer, e.bHidden ? "-1" : "0");
            if (!e.bHidden && !e.bInTree) {
                e.bInTree = true;
                if (tree.Nodes().Exists("PUBLIC") && !tree.Nodes().Exists("S" + std::to_string(n)))
                    main_.AddServerNode(static_cast<int>(n), e.sServer);
            } else if (e.bHidden && e.bInTree) {
                // Servers with unsaved public changes are left out here, since
                // SavePublicChangesBeforeHiding has cleaned their copies already.
                if (e.bPublicFoldersLoaded && !e.bPublicChanged) main_.RegCleanUp(true, static_cast<int>(n));
                if (forms::Node* node = tree.Nodes().Find("S" + std::to_string(n))) tree.Nodes().Remove(*node);
                e.bInTree = false;
            }
            // Reset so that a later OK handles only its own changes.
            e.bHiddenChanged = false;
        }
    }
    if (!anyShown)
        if (forms::Node* pub = tree.Nodes().Find("PUBLIC"); pub && pub->Children() == 0) tree.Nodes().Remove(*pub);
    // The new branch is opened only now that its server nodes have been added.
    if (addedPublic)
        if (forms::Node* pub = tree.Nodes().Find("PUBLIC")) pub->SetExpanded(true);
    Unload();
}

bool frmServerFilter::SavePublicChangesBeforeHiding(const std::string& servers) {
    const int answer =
        MsgBox(LoadResString(41046), vbYesNoCancel | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle);
    if (answer == vbCancel) return false;
    if (answer == vbYes) {
        Hide();
        // Saving must come before the cleaning below; after No the cleaning runs without it.
        SaveChangesToPublicReports(g_);
    }
    // The leading comma is skipped. ",2,5" starts at position 1 and yields "2", then starts at 3,
    // finds no further comma, yields "5" and stops.
    std::size_t start = servers.empty() || servers[0] != ',' ? 0 : 1;
    while (start < servers.size()) {
        const std::size_t comma = servers.find(',', start);
        const std::string number = servers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!number.empty()) main_.RegCleanUp(true, std::atoi(number.c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

void frmServerFilter::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmServerFilter::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, 25000);
}

} // namespace vykbv
