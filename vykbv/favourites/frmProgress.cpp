// The batch progress window's load, its one-shot timer and the two batches it runs itself.
#include "vykbv/favourites/frmProgress.h"

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/win32/window.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/favourites/FavouritesCopy.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {
namespace {

long SubtreeSize(const forms::Node& node) {
    long n = 1;
    for (const forms::Node* c = node.Child(); c; c = c->Next()) n += SubtreeSize(*c);
    return n;
}

} // namespace

frmProgress::frmProgress(Globals& g, FrmSelectQry& main) : forms::Form("frmProgress"), g_(g), main_(main) {
    SetCaption("התקדמות העתקה");
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetBorderStyle(4); // fixed tool window
    SetShowInTaskbar(false);
    SetWidth(4680);
    SetHeight(1395);
    lblHowFar.SetRightToLeft(true);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

void frmProgress::Form_Load() {
    ApplySystemFont(g_, *this);
    if (bCopyingPublicfavs || bDeletingTrash) {
        SetHeight(1325);
        SetCaption(sCleaningCaption);
    }
    Timer1.SetEnabled(true);
}

void frmProgress::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmProgress::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

void frmProgress::Form_Unload(int&) { HourglassOff(g_); }

void frmProgress::Timer1_Timer() {
    Timer1.SetEnabled(false);
    // The window is painted before the work starts.
    Refresh();
    DoEvents();
    DoEvents();
    if (bCopyingPublicfavs) CopyFavoritesSubtree();
    else if (bDeletingTrash) RemoveTrashFavorites();
    Unload();
}

void frmProgress::SetBarRange(long n) {
    try {
        ProgressBar1.SetMin(1);
        ProgressBar1.SetMax(n == 1 ? 2 : static_cast<double>(n));
    } catch (const vyk::com::VbError&) {
        // A maximum the bar refuses (none to count): the bar stays as it was.
    }
}

void frmProgress::CopyFavoritesSubtree() {
    SetBarRange(iNumberOfNodes);
    FavouritesCopier copier(g_, main_.TreeView1);
    copier.OnStep = [this] { StepProgressBar(ProgressBar1, *this, 0); };
    SubtreeCopyOptions options;
    options.strServer = strServer;
    options.bNSQuery = bNSQuery;
    options.bReverseOrder = bReverseOrder;
    options.bReturnTopNewKey = bReturnTopNewKey;
    options.bPublicReportBeingCopied = bPublicReportBeingCopied;
    options.bPastingFavsToFAv = bPastingFavsToFAv;
    sTopKey = copier.IterateAddRegKeyAndNodes(nodx, strParentKey, options, true);
    bTopWritten = copier.TopWritten();
}

void frmProgress::RemoveTrashFavorites() {
    SetBarRange(iNumberOfNodes);
    forms::TreeView& tree = main_.TreeView1;
    long done = 0;
    auto remove = [&](forms::Node& node) {
        done += SubtreeSize(node);
        main_.RemoveFavorites(node);
        StepProgressBar(ProgressBar1, *this, done);
    };
    if (bDeleteingAllTrash) {
        const std::string before = tree.SelectedItem() ? tree.SelectedItem()->Key() : std::string();
        forms::Node* waste = tree.Nodes().Find("*WASTE");
        for (int n = waste ? waste->Children() : 0; n > 0; --n) {
            waste = tree.Nodes().Find("*WASTE");
            if (!waste || !waste->Child()) break;
            remove(*waste->Child());
        }
        forms::Node* again = before.empty() ? nullptr : tree.Nodes().Find(before);
        forms::Node* take = again && again->Parent() ? again : tree.Nodes().Find("*WASTE");
        if (take) {
            tree.SetSelectedItem(take);
            tree.SetDropHighlight(take);
        }
    } else if (forms::Node* selected = tree.SelectedItem()) {
        remove(*selected);
    }
    HourglassOff(g_);
}

} // namespace vykbv
