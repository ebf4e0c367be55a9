// The batch progress window: shown modally by a long batch, it starts the batch from its one-shot
// timer once it is on the screen, steps its bar while the batch runs and unloads itself at the end.
// Its modes: the clean-up of favourite keys without a tree node, the copy of a subtree into the
// favourites, the removal of favourites from the recycle bin, the reading of the scheduled jobs, and
// the two object batches that delete catalogue objects on their server or copy them to another
// server, each object in turn, with a cancel window of the window's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/Globals.h"
#include "vykbv/favourites/TreeClipboard.h"

namespace vykbv {

class FrmSelectQry;
class FrmSaveObject;

class frmProgress : public forms::Form {
public:
    // The main window whose tree, clipboard and favourites the batch works on; it outlives this window.
    frmProgress(Globals& g, FrmSelectQry& main);
    // Where every control sits (frmProgressLayout.cpp).
    static const forms::FormLayout& Layout();
    // The object batches and the jobs mode need only a tree and the paste's source; the clean-up,
    // subtree-copy and trash modes need the main window's constructor.
    frmProgress(Globals& g, forms::TreeView& tree, TreeClipboard& cutCopySource);

    forms::Label lblHowFar{*this, "lblHowFar"};
    forms::ProgressBar ProgressBar1{*this, "ProgressBar1"};
    forms::Timer Timer1{*this, "Timer1"};

    // The caption of the clean-up, copy and trash modes.
    std::string sCleaningCaption;
    // The number of nodes the batch touches: the bar's maximum.
    long iNumberOfNodes = 0;

    // Clean-up of the favourite keys listed in g.RegEnumArray (column 1): the copies of server
    // iServerCleaningUp's public favourites, or with 0 every key that no favourite reaches.
    bool bCleaningUpRegOrPasting = false;
    int iServerCleaningUp = 0;
    bool bJustPublicFavs = false;

    // Copy of the subtree of nodx below strParentKey; the flags are the copy's options.
    bool bCopyingPublicfavs = false;
    const forms::Node* nodx = nullptr;
    std::string strParentKey;
    std::string strServer;
    bool bNSQuery = false, bReverseOrder = false, bReturnTopNewKey = false, bPublicReportBeingCopied = false,
         bPastingFavsToFAv = false;
    // Out: the key of the new top node (with bReturnTopNewKey) and whether its favourite was written.
    std::string sTopKey;
    bool bTopWritten = false;

    // Removal from the recycle bin: everything in it (bDeleteingAllTrash) or the selected node.
    bool bDeletingTrash = false;
    bool bDeleteingAllTrash = false;

    // Reading the scheduled jobs of sComputerName for the jobs window: cTaskHolder is the scheduling
    // back end's job listing (report key, computer), which fills that window's list and drives this
    // window's bar. Cleared when the mode runs.
    bool bFrmAllSchJobscalledMe = false;
    std::string sComputerName;
    std::function<void(const std::string& sReportKey, std::string& sComputerName)> cTaskHolder;

    // Deletion of the objects below the tree's selected node (an owner or a kind folder).
    bool bDeleteObjects = false;
    // Copy of the objects of g.CopyKeyList from the source's server to its iToServer; sType is the
    // copy window's kind word ("Forms", "Proc", "Query" or "Table").
    bool bCopyObjects = false;
    std::string sType;
    // Out, copy mode: every listed object was copied (none skipped, failed or cancelled).
    bool bEveryObjectCopied = false;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(int& Cancel) override;

private:
    void Timer1_Timer();
    // The bar from 1 to n, and to 2 when n is 1; a maximum the bar refuses leaves it as it was.
    void SetBarRange(long n);
    void CleanUpFavoriteKeys();
    void CopyFavoritesSubtree();
    void RemoveTrashFavorites();
    void ListScheduledJobs();
    void ObjectBatch();
    void DeleteObjects(long total);
    void DeleteOwnerObjects(forms::Node& node, long& count, long total, const std::string& kindText);
    void CopyObjects(long total);
    // Copies the object of the key through the copy window; true when it reached the target.
    bool CopyServerObject(FrmSaveObject& window, const std::string& key);
    void PromptCopy(FrmSaveObject& window);
    void ShowOwnCancelWindow();
    // While this window is hidden its cancel window, a child of it, is out of the person's reach:
    // the copy window then shows one of its own.
    void HideOwnCancelWindow();
    void ShowCount(long count, long total);
    void frmProgressMm_complete();

    Globals& g_;
    FrmSelectQry* main_ = nullptr;
    forms::TreeView& tree_;
    TreeClipboard& cutCopySource_;
    CancelServer frmProgressMm;
    std::string sLastOwner;
    bool bPromptOwner = false;
};

} // namespace vykbv
