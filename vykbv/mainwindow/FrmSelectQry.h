// The main window of VykBv: its start-up (brand, single-instance test, product and cancel objects,
// server list), the report tree of servers, personal favourites and the recycle bin, the busy lock,
// and the close that saves placement and remembered variables and releases what the copy holds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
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
    // Starts the table editor on g.sCurrentObjectName of g.sCurrentServerName.
    void TarvFormLaunch(bool& bSuppressErrors);
    // Runs every member of a stack node in tree order.
    void RunStack(forms::Node& node);
    // Whether the stack sends mail after this kind of run ("eJSend" scheduled, else "eRSend"), and
    // whether it attaches the output files ("eJAtt").
    bool IsStackMailWanted(const std::string& key, bool& bSend, bool& bAttach);
    // Fills g.StackRun with the stack's options and global variable pairs.
    void ReadStackOptions(const std::string& key);
    // Whether the node lies below the stack of the record.
    bool IsUnderStack(const StackRunRecord& entry, forms::Node& node);
    // The up-front preparation of the stack's variables; false stops the stack.
    bool PrepareStackVariables(const std::string& stackKey);
    // Mails each stack's results and reports its run-time summary.
    void MailStackResults();
    std::string StackRunSummary(std::chrono::system_clock::time_point StartTime,
                                std::chrono::system_clock::time_point EndTime, const std::string& stackText,
                                int attachments, bool bSend, bool bSent, const std::string& mailError, long long bytes);
    // The entry's files, each once whatever its letter case; false when none was ever collected.
    bool CollectUniqueAttachments(std::vector<std::string>& list, std::size_t i);
    // Set by the properties dialog when an unattended stack run could not sign on.
    bool bRunInSepMemAndSignOnCancelled = false;
    // A stack wants its members' output files attached to its mail.
    bool bFolderNeedsReportsAttached = false;
    // The output file of the last stack member, collected for the stack's mail.
    std::string sFileLocationForAttachedReports;
    // Key of the report stack being run, empty for a single report.
    std::string sStackKey;
    // Set before every hidden dialog run: activation then repeats the selected node's click.
    bool bRefreshOnActivate = false;
    // Carries a server name into the server chooser and the chosen server out.
    std::string sServerName;
    // Set by the properties dialog when Run was pressed on a stack: run it once the dialog closed.
    bool bRunStackCalledFromTabProp = false;
    // The variable set of the scheduled job being run (the command line's "v" switch).
    std::string sStackSchJobSubKey;
    // The separate-process and scheduled runs of the command line; Timer1 then ends the program.
    void RunFromCommandLine();
    // Runs the first node below parentKey, depth first, whose upper-cased text equals text.
    void RunFavoriteByText(const std::string& parentKey, const std::string& text, bool bReset, bool& bFound);
    // The run-list start: each line's favourite in turn, then the end of the program.
    void RunRunList();
    // Set by the properties command: Timer1 opens the properties dialog of the selected node.
    bool bShowPropertiesPending = false;
    // Timer1's opening of the properties dialog; false when the tick is to end here.
    bool ShowPendingProperties();
    // ---- End of the run path ----------------------------------------------------------------

    // Controls.
    forms::ImageList ImageList1{*this, "ImageList1"};
    forms::TreeView TreeView1{*this, "TreeView1"};
    forms::TextBox Text1{*this, "Text1"}; // the hidden control that holds the capture while busy
    forms::Timer Timer1{*this, "Timer1"};
    forms::Menu mnuFile{*this, "mnuFile"};
    forms::Menu ReportRun{*this, "ReportRun", &mnuFile};
    forms::Menu AddFavorites{*this, "AddFavorites", &mnuFile};
    forms::Menu ReportProperties{*this, "ReportProperties", &mnuFile};
    forms::Menu NewFolderFavourites{*this, "NewFolderFavourites", &mnuFile};
    forms::Menu Export{*this, "Export", &mnuFile};
    forms::Menu mPPF_File{*this, "mPPF_File", &mnuFile};
    forms::Menu mLocalQuery{*this, "mLocalQuery", &mnuFile};
    forms::Menu mReportNotes{*this, "mReportNotes", &mnuFile};
    forms::Menu mEmptyTrash{*this, "mEmptyTrash", &mnuFile};
    forms::Menu OpenServer{*this, "OpenServer", &mnuFile};
    forms::Menu RefreshServer{*this, "RefreshServer", &mnuFile};
    forms::Menu mSetUserInformation{*this, "mSetUserInformation", &mnuFile};
    forms::Menu mSaveReport{*this, "mSaveReport", &mnuFile};
    forms::Menu mnuEdit{*this, "mnuEdit"};
    forms::Menu mCopy{*this, "mCopy", &mnuEdit};
    forms::Menu mCut{*this, "mCut", &mnuEdit};
    forms::Menu mDelete{*this, "mDelete", &mnuEdit};
    forms::Menu mPaste{*this, "mPaste", &mnuEdit};
    forms::Menu mRename{*this, "mRename", &mnuEdit};
    forms::Menu mnuView{*this, "mnuView"};
    forms::Menu mViewVykObject{*this, "mViewVykObject", &mnuView};
    forms::Menu mViewEditServer{*this, "mViewEditServer", &mnuView};
    // The right-button menu's items that differ from their menu bar twins.
    forms::Menu mnuRight{*this, "mnuRight"};
    forms::Menu mrRefresh{*this, "mrRefresh", &mnuRight};
    forms::Menu mrDelete{*this, "mrDelete", &mnuRight};
    forms::Menu mSchJobs{*this, "mSchJobs", &mnuFile};
    forms::Menu mJobsRun{*this, "mJobsRun", &mnuFile};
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
    // Registry clean-up of the favourites store. For all favourites (no server): keys that are no
    // favourite, every public copy, and favourites that no child list reachable from "FAV" or
    // "*WASTE" names (skipped when the load could not add a node). For server n: that server's
    // public copies only.
    void RegCleanUp(bool bJustPublicFavs = false, int iServerCleaningUp = 0);
    void SaveWindowPlacement();
    void SaveVariablesInReg();
    void Exit_Click();

    // Builds a signed-on server's folders (kind folders and public root) under its node: the
    // catalogue fill, given the server key, the tree, the refresh kind and the owner. When none is
    // set the server's placeholder is only removed.
    std::function<void(const std::string&, forms::TreeView&, const std::string&, const std::string&)>
        FillServerFolders;
    // The first server whose name matches, without regard to case; 0 when none.
    int ResolveServerName(std::string& name) const;
    // Drops a server's folders and gives it back its placeholder, to be filled on next expansion.
    void RefreshServerNode(forms::Node& node);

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
    bool ActivatePreviousInstance(const std::string& hwndText);
    bool HideThisServer(const ServerEntry& entry);
    void BuildTree();
    void RestorePlacement();
    void Timer1_Timer();
    int ServerIndexOfNode(const forms::Node& node) const;
    void CollectReferencedKeys(const std::string& parentKey, std::set<std::string>& keys);
    void AddServerNode(int n, const std::string& name);
    // Adds the stored children of parentKey under the node; returns false when one could not be added.
    bool LoadFavoritesTree(const std::string& parentKey, std::set<std::string>& onPath);
    void FillServer(forms::Node& serverNode);
    [[noreturn]] void EndProcess();

    Globals& g_;
    bool singleInstanceTestMade_ = false;
    bool bFavoriteFound_ = false; // the found flag of RunFavoriteByText
};

} // namespace vykbv
