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
#include "platform/forms/CommonDialog.h"
#include "platform/forms/DataObject.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Menu.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "platform/win32/types.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/favourites/FavouritesCopy.h"
#include "vykbv/favourites/TreeClipboard.h"

namespace vykbv {

class FrmSelectQry : public forms::Form, public ReportTree, public MainWindowHost {
public:
    explicit FrmSelectQry(Globals& g);
    ~FrmSelectQry() override;

    // MainWindowHost.
    forms::Form& Window() override { return *this; }
    forms::TreeView& ReportTreeView() override { return TreeView1; }
    bool IsRenameEnabled() const override { return mRename.Enabled(); }
    void EnableSaveChangesToPublicFavs(const std::string& nodeKey) override;
    void EnableTimer1() override { Timer1.SetEnabled(true); }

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
    // Set before every hidden dialog run: activation then repeats the selected node's click.
    bool bRefreshOnActivate = false;
    // Set by the properties dialog when it closes visible: the next activation brings this window
    // to the front.
    bool bSetFocusOnFrmSelectQry = false;
    // Carries a server name into the server chooser and the chosen server out.
    std::string sServerName;
    // Set by the properties dialog when Run was pressed on a stack: run it once the dialog closed.
    bool bRunStackCalledFromTabProp = false;
    // The separate-process and scheduled runs of the command line; Timer1 then ends the program.
    void RunFromCommandLine();
    // Runs the first node below parentKey, depth first, whose upper-cased text equals text.
    void RunFavoriteByText(const std::string& parentKey, const std::string& text, bool bReset, bool& bFound);
    // The run-list start: each line's favourite in turn, then the end of the program.
    void RunRunList();
    // Set by the properties command: Timer1 opens the properties dialog of the selected node.
    bool bShowPropertiesPending = false;
    // Set with it by a drop that links a form to a table, query or report: the dialog Timer1
    // opens takes the form named by the tree clipboard. Used up by that opening.
    bool bDroppedFormPending = false;
    // Timer1's opening of the properties dialog; false when the tick is to end here.
    bool ShowPendingProperties();
    // ---- End of the run path ----------------------------------------------------------------

    // Controls.
    forms::ImageList ImageList1{*this, "ImageList1"};
    forms::TreeView TreeView1{*this, "TreeView1"};
    forms::TextBox Text1{*this, "Text1"}; // the hidden control that holds the capture while busy
    forms::Timer Timer1{*this, "Timer1"};
    forms::Timer Timer2{*this, "Timer2"};
    // The menu bar, in display order.
    forms::Menu mnuFile{*this, "mnuFile"};
    forms::Menu ReportRun{*this, "ReportRun", &mnuFile};
    forms::Menu ReportProperties{*this, "ReportProperties", &mnuFile};
    forms::Menu AddFavorites{*this, "AddFavorites", &mnuFile};
    forms::Menu mPPF_File{*this, "mPPF_File", &mnuFile};
    forms::Menu mSaveReport{*this, "mSaveReport", &mnuFile};
    forms::Menu mLocalQuery{*this, "mLocalQuery", &mnuFile};
    forms::Menu NewFolderFavourites{*this, "NewFolderFavourites", &mnuFile};
    forms::Menu mEmptyTrash{*this, "mEmptyTrash", &mnuFile};
    forms::Menu Exit{*this, "Exit", &mnuFile};
    forms::Menu mnuEdit{*this, "mnuEdit"};
    forms::Menu mCut{*this, "mCut", &mnuEdit};
    forms::Menu mCopy{*this, "mCopy", &mnuEdit};
    forms::Menu mPaste{*this, "mPaste", &mnuEdit};
    forms::Menu mDelete{*this, "mDelete", &mnuEdit};
    forms::Menu mRename{*this, "mRename", &mnuEdit};
    forms::Menu mViewEditServer{*this, "mViewEditServer", &mnuEdit};
    forms::Menu mnuView{*this, "mnuView"};
    forms::Menu what1{*this, "what1", &mnuView};
    forms::Menu what{*this, "what", &mnuView};
    forms::Menu mViewVykObject{*this, "mViewVykObject", &mnuView};
    forms::Menu mReportNotes{*this, "mReportNotes", &mnuView};
    forms::Menu mFilter{*this, "mFilter", &mnuView};
    forms::Menu mServerFilter{*this, "mServerFilter", &mnuView};
    forms::Menu mFont{*this, "mFont", &mnuView};
    forms::Menu mFontSize0{*this, "mFontSize", 0, &mFont};
    forms::Menu mFontSize1{*this, "mFontSize", 1, &mFont};
    forms::Menu mFontSize2{*this, "mFontSize", 2, &mFont};
    forms::Menu mFontSize3{*this, "mFontSize", 3, &mFont};
    forms::Menu mFontSize4{*this, "mFontSize", 4, &mFont};
    forms::Menu mSchJobs{*this, "mSchJobs", &mnuView};
    forms::Menu mJobsRun{*this, "mJobsRun", &mnuView};
    forms::Menu mErrorLog{*this, "mErrorLog", &mnuView};
    forms::Menu RefreshServer{*this, "RefreshServer", &mnuView};
    forms::Menu mTools{*this, "mTools"};
    forms::Menu mSetUserInformation{*this, "mSetUserInformation", &mTools};
    forms::Menu LaunchVyk{*this, "LaunchVyk", &mTools};
    forms::Menu Export{*this, "Export", &mTools};
    forms::Menu Import{*this, "Import", &mTools};
    forms::Menu mGlobalOptions{*this, "mGlobalOptions", &mTools};
    forms::Menu mnuHelp{*this, "mnuHelp"};
    forms::Menu mHelpContents{*this, "mHelpContents", &mnuHelp};
    forms::Menu mHelpGettingStarted{*this, "mHelpGettingStarted", &mnuHelp};
    forms::Menu mHelpSearch{*this, "mHelpSearch", &mnuHelp};
    forms::Menu mAbout{*this, "mAbout", &mnuHelp};
    // The right-button menu: hidden, shown only as the tree's context menu; its items are the
    // menu bar's twins and receive the same state from MenuSetUP.
    forms::Menu mrRight{*this, "mrRight"};
    forms::Menu mrRun{*this, "mrRun", &mrRight};
    forms::Menu mrProperties{*this, "mrProperties", &mrRight};
    forms::Menu mrfavorites{*this, "mrfavorites", &mrRight};
    forms::Menu mrPPF_File{*this, "mrPPF_File", &mrRight};
    forms::Menu mrFolder{*this, "mrFolder", &mrRight};
    forms::Menu mrLocalQuery{*this, "mrLocalQuery", &mrRight};
    forms::Menu mrCut{*this, "mrCut", &mrRight};
    forms::Menu mrCopy{*this, "mrCopy", &mrRight};
    forms::Menu mrPaste{*this, "mrPaste", &mrRight};
    forms::Menu mrDelete{*this, "mrDelete", &mrRight};
    forms::Menu mrRename{*this, "mrRename", &mrRight};
    forms::Menu mrView{*this, "mrView", &mrRight};
    forms::Menu mrComments{*this, "mrComments", &mrView};
    forms::Menu mrComments1{*this, "mrComments1", &mrView};
    forms::Menu mrViewVykObject{*this, "mrViewVykObject", &mrView};
    forms::Menu mr_ReportNotes{*this, "mr_ReportNotes", &mrView};
    forms::Menu mrViewEditServer{*this, "mrViewEditServer", &mrView};
    forms::Menu mrRefresh{*this, "mrRefresh", &mrView};
    // Never shown: its enabled state marks a server that is not open yet.
    forms::Menu OpenServer{*this, "OpenServer"};

    // The single-instance semaphore when this copy created it, else null.
    HANDLE lInstanceSemaphore = nullptr;
    // The user id from the settings, "%" when none is stored.
    std::string sUserId;
    // True while the busy lock holds.
    bool bRunning = false;
    // True when the load could not add a favourite node (the clean-up then leaves the store alone).
    bool bFavoriteLoadFailed = false;

    // The busy lock: False takes it (bRunning, the mouse captured by Text1), True releases it. The
    // menus keep their state; clicks reach the capture holder while the lock holds.
    void ChangeMenuDisableEnable(bool enable) override;
    // Sets the node-dependent commands and their right-button twins to what the selected node, its
    // rights tag, its server's resource limits, the tree clipboard and pending public changes allow.
    void MenuSetUP();

    // The last Cut or Copy in the tree.
    TreeClipboard Clipboard;
    // Shift was down at the last key release in the window; drag and drop reads it.
    bool bShift = false;
    // A drag of a tree node is under way.
    bool bInDrag = false;
    // A running copy of the desktop query program was found.
    bool bDoNotLaunchVyk = false;

    // Menu commands carried out by the main window.
    void mFontSize_Click(int index);
    void what_Click();
    void mSetUserInformation_Click();
    void LaunchVyk_Click();
    void mErrorLog_Click();
    void OpenServer_Click();
    // The object-list filter dialog before a server is opened or refreshed; false when cancelled.
    bool ShowServerFilter(std::int16_t serverIndex, bool disableAllChoices, bool disableOwner);
    // A server node under "PUBLIC" with its placeholder child, for server n of the list.
    void AddServerNode(int n, const std::string& name);
    void RefreshServer_Click();
    // The properties command: resolves and signs on the selected report's server, then leaves the
    // dialog to Timer1 (bShowPropertiesPending). Nothing is opened when either fails.
    void mrProperties_Click();
    // Shows the selected report's server in the server chooser and stores a changed choice as the
    // favourite's "Server"; view only for a static local query or a public report without write
    // or owner right.
    void ViewEditServer();

    // ---- Favourites organisation (defined in vykbv/favourites/FrmSelectQryFavourites.cpp) ------
    forms::CommonDialog CommonDialog1{*this, "CommonDialog1"};
    // The key of the node whose label edit is armed; empty when none.
    std::string sKeyToEdit;
    void NewFolderFavourites_Click();
    void mRename_Click();
    void mPPF_File_Click();
    void mLocalQuery_Click();
    void AddFavorites_Click();
    void mPaste_Click();
    void mDelete_Click();
    void mEmptyTrash_Click();
    void Export_Click();
    void Import_Click();
    // Deletes the node with the key as the Delete command does; with bClearCutSource the tree
    // clipboard is emptied after a deletion that was carried out.
    void DeleteSelectedNode(std::string& sKey, bool bClearCutSource);
    // The delete of a public node (or of a public root's children): rights tested, the question
    // asked, each removal recorded for the server's save.
    void DeletePublicNode(const std::string& sKey, bool bClearCutSource);
    // Sends the selected personal favourite with its subtree to the recycle bin; on "FAV" every
    // favourite, after a question unless bSilent.
    void MoveToTrash(bool bSilent);
    // Removes everything in the recycle bin (bAll) or the selected node in it, for good, in the
    // batch progress window.
    void EmptyTrash(bool bAll);
    // Removes the node with its subtree from the tree and the store and selects a neighbour; the
    // text window of a removed lone favourite closes without saving.
    void RemoveFavorites(forms::Node& node);
    void TreeView1_BeforeLabelEdit(int& Cancel);
    void TreeView1_AfterLabelEdit(int& Cancel, std::string& NewString);
    // Copies the source's subtree (nullptr: a new local query report) below the receiving key
    // with the tree's own events idle. Gives the new top key when options.bReturnTopNewKey is set;
    // `written` tells whether the top node's favourite was written.
    std::string CopyDraggedItems(const forms::Node* source, const std::string& strParentKey,
                                 SubtreeCopyOptions& options, bool& written);
    // Pastes the tree clipboard's source onto the drop-highlighted node. A cut personal favourite
    // pasted into a personal folder, the favourites root or the recycle bin is moved there, key and
    // subtree unchanged, and stays selected; any other cut source is deleted only after a copy that
    // wrote its top favourite, and the copy is then selected.
    void PasteCutCopySource();
    // The move of a cut personal favourite into the folder as its first child; both child lists
    // are written in one store transaction.
    void MoveCutFavourite(forms::Node& source, forms::Node& into);
    // False, after message 1240 and with the clipboard emptied, when the source node is gone.
    bool CutCopySourceExists();
    // Asks for the file and writes the export of the node in a collection mode (1 the reports of
    // its level, 2 the report alone, 3 the folder with its contents, 4 the folder alone).
    void ExportFavoritesFile(const forms::Node& node, int mode);
    // The export warning with its overwrite box: true for Yes or No (g.WarningAnswers says which),
    // false with `cancelled` set for Cancel or the close box.
    bool ConfirmFavoritesExport(const std::string& message, std::int32_t helpContext, bool& cancelled);
    // Imports one favourites file below the favourites root and rebuilds the root; a refused file
    // changes nothing.
    void ImportFavoritesFile(const std::string& path);
    // Drag and drop in the tree (defined in vykbv/favourites/FrmSelectQryDragDrop.cpp). A drag
    // starts on the first move with the left button down over a node that may be dragged; the
    // verdict of each target is bDropRefused, refused until a target is allowed.
    void TreeView1_MouseMove(int button, int shift, double x, double y);
    void TreeView1_DragOver(forms::Control& source, double x, double y, int state);
    void TreeView1_DragDrop(forms::Control& source, double x, double y);
    // Files dragged from the desktop: ".QRY" files become local query reports.
    void TreeView1_OLEDragOver(forms::DataObject& data, int& effect);
    void TreeView1_OLEDragDrop(forms::DataObject& data, int& effect);
    // Applies the drop rules to one target: sets bDropRefused and the drag icon.
    void EvaluateDropTarget(forms::Node& target);
    // Whether a node may go into the public node for the server's index.
    bool CanDropIntoPublicNode(const forms::Node& target, int serverIndex);
    bool bDropRefused = true;
    // The pointer at the last drag-over.
    double DragX = 0, DragY = 0;
    // ---- End of favourites organisation --------------------------------------------------------
    // Registry clean-up of the favourites store. For all favourites (no server): keys that are no
    // favourite, every public copy, and favourites that no child list reachable from "FAV" or
    // "*WASTE" names (skipped when the load could not add a node). For server n: that server's
    // public copies only.
    // The keys are removed by the progress window in its clean-up mode.
    void RegCleanUp(bool bJustPublicFavs = false, int iServerCleaningUp = 0);
    // The clean-up's rule for one listed key; `referenced` (the keys the child lists reach) is read
    // on first need and kept for the next keys of the same clean-up.
    bool FavoriteKeyToRemove(const std::string& key, bool bJustPublicFavs, int iServerCleaningUp,
                             std::optional<std::set<std::string>>& referenced);
    // The load's clean-up of all favourites, by the same rule, without a window.
    void DeleteOrphanFavoriteKeys();
    void SaveWindowPlacement();
    void SaveVariablesInReg() override;
    void Exit_Click();
    // The handler of the cancel server's complete event: the person pressed its button.
    void mm_complete(std::int32_t number);
    // A fresh cancel server owned by this window (after another window owned the cancel window).
    bool RenewCancelServer();

    // Builds a signed-on server's folders (kind folders and public root) under its node: the
    // catalogue fill, given the server key, the tree, the refresh kind and the owner; true when it
    // ran to its end. The catalogue's FillServerFolders unless replaced.
    std::function<bool(const std::string&, forms::TreeView&, const std::string&, const std::string&)>
        FillServerFolders;
    // The first server whose name matches, without regard to case; 0 when none.
    int ResolveServerName(std::string& name) const;

    // Tree events.
    void TreeView1_Collapse(forms::Node& node);
    void TreeView1_Expand(forms::Node& node);
    void TreeView1_NodeClick(forms::Node& node);
    void TreeView1_DblClick();
    void TreeView1_KeyDown(int& keyCode, int shift);
    // The Delete key: the personal favourites go to the recycle bin, the bin's items go for good,
    // public reports and catalogue objects through the Delete command.
    void DeleteKeyOnNode();
    void TreeView1_KeyUp(int& keyCode, int shift);
    void TreeView1_MouseDown(int button, int shift, double x, double y);
    // The node under the mouse at the last mouse-down.
    forms::Node* nodx = nullptr;
    // A node Timer2 is to collapse.
    forms::Node* Node = nullptr;

    // ReportTree.
    std::optional<TreeNodeFacts> FindNode(const std::string& key) const override;
    std::optional<TreeNodeFacts> SelectedNode() const override;
    std::string GetLocalQuery(bool bDoNotAddToTree) override;

    // The tree as text (one node a line, indented by depth), for the demo and the tests.
    std::string TreeText() const;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_KeyUp(int& KeyCode, int Shift) override;
    void Form_MouseDown(int Button, int Shift, double X, double Y) override;

private:
    // The cancel server object that g.Mm holds, with its complete event connected.
    CancelServer mm_;
    bool StartUp();
    bool ActivatePreviousInstance(const std::string& hwndText);
    bool HideThisServer(const ServerEntry& entry);
    void BuildTree();
    void RestorePlacement();
    void Timer1_Timer();
    // The paste of catalogue objects left for Timer1: the copy batch in the progress window, then
    // the deletion of a cut source whose objects were all copied.
    void RunPendingPaste();
    bool bPastePending = false;
    std::string sPendingCopyType;
    // Timer1 collapses the selected node 100 ms from now and lets tree events through again.
    void RequestDeferredCollapse();
    bool bCollapsePending = false;
    void CollectReferencedKeys(const std::string& parentKey, std::set<std::string>& keys);
    // The favourites' load, a walk of the store in tree order (each list's entries in turn, a stack's
    // own list below it before its later siblings): "FAV" first, then "*WASTE". A start that shows
    // its tree walks it to the end at once; a start that shows none (a run list, a schedule, a
    // separate process) walks only as far as the favourite it runs, so what it has loaded is always
    // the first part of the whole tree in that order, and every search in tree order finds there
    // what it would find in the whole tree.
    struct FavouriteListWalk {
        std::string parentKey;
        std::vector<std::string> children;
        std::size_t next = 0;
    };
    std::vector<FavouriteListWalk> favouriteWalk_;
    std::vector<std::string> favouriteRootsToWalk_;
    std::set<std::string> favouriteWalkPath_;
    // Begins the walk of the next root; false when none is left.
    bool BeginNextFavouriteRoot();
    // One step of the walk: the node it added (nullptr when the step added none).
    forms::Node* StepFavouriteWalk();
    // Walks on until a node of the given root for which `wanted` holds is on the tree, with every
    // node below it; gives it, or nullptr when the walk ended (or left that root) without one. An
    // empty root accepts a node of any root.
    forms::Node* LoadFavouritesUntil(const std::function<bool(const forms::Node&)>& wanted,
                                     const std::string& root);
    // Loads what is left below a node the walk has reached.
    void FinishFavouriteSubtree(const forms::Node& node);
    void LoadAllFavourites();
    bool FavouritesWalkDone() const { return favouriteWalk_.empty() && favouriteRootsToWalk_.empty(); }
    // The first node below FAV, in tree order, whose text in capitals is `upperText`, loading as far as needed.
    forms::Node* LoadFavouriteByText(const std::string& upperText);
    // Favourite keys the load found in the store and put on the tree (each one its clean-up keeps).
    long favoriteKeysFound_ = 0;
    // Signs the server of the node on and builds its folders of the refresh kind (and owner).
    void FillServer(forms::Node& node, const std::string& refreshType, const std::string& owner, bool showErrors);
    void Timer2_Timer();
    // Gives the capture back to Text1 while the busy lock holds.
    void KeepCapture();
    // Set only while the double-click handler raises the node click: the one way a click runs.
    bool doubleClick_ = false;
    // Wires every menu item's caption and Click handler.
    void SetUpMenus();
    // MenuSetUP's steps by node kind.
    void SetCopyCutDelete(bool copy, bool cut, bool del);
    void EnableReportNotes();
    void EnableNewFolder();
    void EnablePropertiesAndRun(const forms::Node& node);
    void EnableServerRefresh();
    void EnablePasteByObjectKind(const forms::Node& node, int serverIndex);
    void SetCommentToggleMenus(const forms::Node& node);
    void SetServerNodeMenus(const forms::Node& node);
    void SetFavoritesRootMenus(const forms::Node& node);
    void SetPersonalFavoriteMenus(const forms::Node& node);
    void SetPublicNodeMenus(forms::Node& node, int serverIndex);
    bool IsPersonalFolder(const forms::Node& node) const;
    bool IsPasteTargetOutsideSource(const std::string& sourceKey) const;
    // Repaints and lets the message loop run once, so a popped-up menu is gone before its command.
    void RepaintAndYield();
    bool IsPublicReportReadOnly();
    void MoveNodeToTrash();
    void ShowDropTarget(double x, double y);
    // Presses and releases one key through the keyboard queue: the edge scrolling of a drag.
    void SendAKey(int keyCode);
    // The drop's move of a personal or public node; a step that fails leaves the others to run.
    void MoveDroppedNode(forms::Node*& source, forms::Node& target, std::string& oldParentKey);
    // The drop's copy into the favourites; false when the drop ends without the common end.
    bool CopyDroppedNode(forms::Node& source, forms::Node& target);
    // The properties command for the selected node, whose dialog links the form the tree
    // clipboard names.
    void OpenPropertiesWithDroppedForm();
    // Every local query report made from a list of files below the receiving key.
    void MakeLocalQueryReport(const std::string& file, const std::string& display, const std::string& receiving,
                              bool& written, std::string& key);
    // The previous drag-over's pointer Y and found key; the drag start clears the key.
    double LastDragY_ = 0;
    std::string LastDropKey_;
    // The tree's label-edit events of the favourites organisation.
    void SetUpFavouritesEvents();
    // Tells the user that a command of a part of the program not built yet is not available.
    void CommandNotAvailable(const forms::Menu& item);
    // The tree's font size index that carries the tick.
    int fontSizeIndex_ = 0;
    // Ends the process at once (no unload handler runs): exit code 0 when a running copy took over,
    // 1 when start-up failed.
    [[noreturn]] void EndProcess(int exitCode);

    Globals& g_;
    bool singleInstanceTestMade_ = false;
    bool bFavoriteFound_ = false; // the found flag of RunFavoriteByText
};

// The main window registered in g.MainWindow, as the window itself, for the rooms above it (the
// only kind of main window the program makes), or null before it loaded.
inline FrmSelectQry* MainForm(const Globals& g) { return static_cast<FrmSelectQry*>(g.MainWindow); }

// The main window as the program's start makes it (the maker that Main takes).
std::unique_ptr<MainWindowHost> MakeFrmSelectQry(Globals& g);

} // namespace vykbv
