// The batch progress window: shown modally by a long favourites batch, it starts the batch from its
// one-shot timer once it is on the screen, steps its bar while the batch runs and unloads itself at
// the end. Modes built here: the copy of a subtree into the favourites and the removal of
// favourites from the recycle bin.
#pragma once

#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class FrmSelectQry;

class frmProgress : public forms::Form {
public:
    // The main window whose tree the batch works on; it outlives this window.
    frmProgress(Globals& g, FrmSelectQry& main);

    forms::Label lblHowFar{*this, "lblHowFar"};
    forms::ProgressBar ProgressBar1{*this, "ProgressBar1"};
    forms::Timer Timer1{*this, "Timer1"};

    // The caption of the copy and trash modes.
    std::string sCleaningCaption;
    // The number of nodes the batch touches: the bar's maximum.
    long iNumberOfNodes = 0;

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

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(int& Cancel) override;

private:
    void Timer1_Timer();
    // The bar from 1 to n, and to 2 when n is 1; a maximum the bar refuses leaves it as it was.
    void SetBarRange(long n);
    void CopyFavoritesSubtree();
    void RemoveTrashFavorites();

    Globals& g_;
    FrmSelectQry& main_;
};

} // namespace vykbv
