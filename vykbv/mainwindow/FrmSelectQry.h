// The main window of VykBv: its start-up (brand, single-instance test, product and cancel objects,
// server list), the report tree of servers, personal favourites and the recycle bin, the busy lock,
// and the close that saves placement and remembered variables and releases what the copy holds.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/ReportTree.h"

namespace vykbv {

class FrmSelectQry : public forms::Form, public ReportTree {
public:
    explicit FrmSelectQry(Globals& g);
    ~FrmSelectQry() override;

    // ---- Run path (defined in RunReport.cpp) ------------------------------------------------
    // Runs the selected report or stack: the Run menu item, Enter and double click on the tree,
    // Timer1 and the command-line runs all come here.
    void ReportRun_Click();
    // Runs the selected node inside the program; the three flags are only read.
    void RunSelectedReport(bool& bSuppressMessages, bool& bSuppressAllErrors, bool& bDoNotShowFile);
    // Runs every member of a stack node in tree order.
    void RunStack(forms::Node& node);
    // Set by the properties dialog when an unattended stack run could not sign on.
    bool bRunInSepMemAndSignOnCancelled = false;
    // A stack wants its members' output files attached to its mail.
    bool bFolderNeedsReportsAttached = false;
    // Key of the report stack being run, empty for a single report.
    std::string sStackKey;
    // Set before every hidden dialog run: activation then repeats the selected node's click.
    bool bRefreshOnActivate = false;
    // ---- End of the run path ----------------------------------------------------------------

    // Controls.
    forms::TreeView TreeView1{*this, "TreeView1"};
    forms::TextBox Text1{*this, "Text1"}; // the hidden control that holds the capture while busy
    forms::Timer Timer1{*this, "Timer1"};
    forms::Menu mnuFile{*this, "mnuFile"};
    forms::Menu ReportRun{*this, "ReportRun", &mnuFile};
    forms::Menu OpenServer{*this, "OpenServer", &mnuFile};
    forms::Menu mRefresh{*this, "mRefresh", &mnuFile};
    forms::Menu mSignOnAgain{*this, "mSignOnAgain", &mnuFile};
    forms::Menu mSaveReport{*this, "mSaveReport", &mnuFile};
    forms::Menu mSchJobs{*this, "mSchJobs", &mnuFile};
    forms::Menu mHistory{*this, "mHistory", &mnuFile};
    forms::Menu Exit{*this, "Exit", &mnuFile};
    forms::Menu mnuHelp{*this, "mnuHelp"};
    forms::Menu mAbout{*this, "mAbout", &mnuHelp};

    // The single-instance semaphore when this copy created it, else null.
    HANDLE lInstanceSemaphore = nullptr;
    // The user id from the settings, "%" when none is stored.
    std::string sUserId;
    // True while the busy lock holds.
    bool bRunning = false;
    // True when the load could not add a favourite node (the clean-up then leaves the store alone).
    bool bFavoriteLoadFailed = false;

    // The busy lock: False disables the menus and takes the mouse, True restores them.
    void ChangeMenuDisableEnable(bool enable);
    // Sets the menus to what the selected node allows.
    void MenuSetUP();
    // Deletes favourite keys that no child list reachable from "FAV" or "*WASTE" names.
    void RegCleanUp();
    void SaveWindowPlacement();
    void SaveVariablesInReg();
    void Exit_Click();

    // Tree events.
    void TreeView1_Expand(forms::Node& node);
    void TreeView1_NodeClick(forms::Node& node);

    // ReportTree.
    std::optional<TreeNodeFacts> FindNode(const std::string& key) const override;
    std::optional<TreeNodeFacts> SelectedNode() const override;

    // The tree as text (one node a line, indented by depth), for the demo and the tests.
    std::string TreeText() const;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;

private:
    bool StartUp();
    void BuildTree();
    void AddServerNode(int n, const std::string& name);
    // Adds the stored children of parentKey under the node; returns false when one could not be added.
    bool LoadFavoritesTree(const std::string& parentKey, std::set<std::string>& onPath);
    void FillServer(forms::Node& serverNode);
    [[noreturn]] void EndProcess();

    Globals& g_;
    bool singleInstanceTestMade_ = false;
};

} // namespace vykbv
