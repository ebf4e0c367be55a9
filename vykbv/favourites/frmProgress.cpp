// The batch progress window's load, its one-shot timer and the batches it frames or runs itself.
#include "vykbv/favourites/frmProgress.h"

#include <optional>
#include <set>

#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/win32/window.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/FrmSaveObject.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/favourites/FavouritesCopy.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Counts the node itself plus all its descendants, but not its siblings: a folder with two leaves
// gives 3, a lone leaf 1.
long SubtreeSize(const forms::Node& node) {
    long n = 1;
    for (const forms::Node* c = node.Child(); c; c = c->Next()) n += SubtreeSize(*c);
    return n;
}

// Matches by prefix, so every image name beginning with "Server" counts, and null gives false.
// IsCatalogueObject asks for exactly "Server" instead.
bool IsServerNode(const forms::Node* node) { return node && text::StartsWith(node->Image(), "Server"); }

// An object in an owner folder of a kind folder of a server.
bool IsCatalogueObject(const forms::Node* node) {
    // Each ancestor is tested before it is followed, so a node too near the root gives false. The
    // steps up are owner, kind folder, server.
    return node && node->Parent() && node->Parent()->Parent() && node->Parent()->Parent()->Parent() &&
           node->Parent()->Parent()->Parent()->Image() == "Server";
}

void SetBarValue(forms::ProgressBar& bar, long value) {
    try {
        bar.SetValue(static_cast<double>(value));
    } catch (const vyk::com::VbError&) {
        // A count outside the bar's range leaves it where it is.
    }
}

// Gives null both when there is no cancel server and when asking it fails, so callers have one
// test. The cast to 32 unsigned bits turns a negative number into the same bit pattern before it
// becomes a handle.
HWND CancelWindowOf(const CancelServer& server) {
    if (server.IsNothing()) return nullptr;
    try {
        return vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(server.Object().Get("WindowHandle"))));
    } catch (const vyk::com::VbError&) {
        return nullptr;
    }
}

// A server that fails to answer counts as not showing, so ShowOwnCancelWindow still tries to show
// it.
bool CancelWindowShowingOf(const CancelServer& server) {
    if (server.IsNothing()) return false;
    try {
        return ::CBool(server.Object().Call("IsShowing"));
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

} // namespace

// Only this constructor sets main_. The clean-up and trash modes return at once without it,
// because they call the main window's own favourites methods.
frmProgress::frmProgress(Globals& g, FrmSelectQry& main) : frmProgress(g, main.TreeView1, main.Clipboard) {
    main_ = &main;
}

frmProgress::frmProgress(Globals& g, forms::TreeView& tree, TreeClipboard& cutCopySource)
    : forms::Form("frmProgress"), g_(g), tree_(tree), cutCopySource_(cutCopySource) {
    SetCaption("התקדמות העתקה");
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetBorderStyle(4); // fixed tool window
    SetShowInTaskbar(false);
    SetControlBox(false);
    forms::ApplyLayout(*this, Layout());
    lblHowFar.SetRightToLeft(true);
    lblHowFar.SetAlignment(1);
    // The timer stays off until Form_Load enables it, so no batch can start before the window is
    // loaded and the caller has set the mode flags.
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

void frmProgress::Form_Load() {
    ApplySystemFont(g_, *this);
    g_.bStopAllCopying = false;
    // The jobs mode is not among these, so like the object batches it gets a cancel server of its
    // own below.
    const bool framing = bCleaningUpRegOrPasting || bCopyingPublicfavs || bDeletingTrash;
    if (bDeleteObjects) SetCaption(LoadResString(9001));
    if (framing) {
        SetHeight(1325);
        SetCaption(sCleaningCaption);
    } else {
        frmProgressMm.Create(g_, hWnd(), [this](std::int32_t) { frmProgressMm_complete(); });
    }
    Timer1.SetEnabled(true);
}

void frmProgress::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmProgress::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

void frmProgress::Form_Unload(int&) {
    frmProgressMm.Release();
    HourglassOff(g_);
}

void frmProgress::frmProgressMm_complete() { CancelAllRequests(g_); }

void frmProgress::Timer1_Timer() {
    // Switched off first: the DoEvents calls below, and those in the batch, pump messages, and
    // another tick would start the batch again inside itself.
    Timer1.SetEnabled(false);
    // The window is painted before the work starts.
    Refresh();
    DoEvents();
    DoEvents();
    // The first flag that is set wins. With none of the four set the object batch runs, and there
    // bDeleteObjects alone decides between deleting and copying.
    if (bCleaningUpRegOrPasting) CleanUpFavoriteKeys();
    else if (bCopyingPublicfavs) CopyFavoritesSubtree();
    else if (bDeletingTrash) RemoveTrashFavorites();
    else if (bFrmAllSchJobscalledMe) ListScheduledJobs();
    else ObjectBatch();
    // ObjectBatch has already unloaded the window when it gets here; the other modes rely on this
    // line.
    if (Loaded()) Unload();
}

void frmProgress::SetBarRange(long n) {
    try {
        ProgressBar1.SetMin(1);
        // The minimum is 1, so a single item needs a maximum of 2 to leave the bar any width.
        ProgressBar1.SetMax(n == 1 ? 2 : static_cast<double>(n));
    } catch (const vyk::com::VbError&) {
        // A maximum the bar refuses (none to count): the bar stays as it was.
    }
}

void frmProgress::ShowCount(long count, long total) {
    lblHowFar.SetCaption(InsertStrings({std::to_string(count), std::to_string(total)}, LoadResString(9002)));
}

void frmProgress::CleanUpFavoriteKeys() {
    if (!main_) return;
    // n is the last index, not the number of rows: five rows give 4, and an empty array gives -1,
    // so the loop does not run.
    const long n = static_cast<long>(g_.RegEnumArray.size()) - 1;
    SetBarRange(n);
    const std::string root = g_.SettingsRoot + "Favorites\\";
    // Declared outside the loop and passed to each call, so a set built for one key can serve the
    // keys after it.
    std::optional<std::set<std::string>> referenced;
    for (long i = 0; i <= n; ++i) {
        const std::string key = g_.RegEnumArray[static_cast<std::size_t>(i)][1];
        if (main_->FavoriteKeyToRemove(key, bJustPublicFavs, iServerCleaningUp, referenced)) DeleteKeyTree(root + key);
        // Row 0 is handled without a step because the bar begins at 1.
        if (i > 0) StepProgressBar(ProgressBar1, *this, i);
    }
}

void frmProgress::CopyFavoritesSubtree() {
    SetBarRange(iNumberOfNodes);
    FavouritesCopier copier(g_, tree_);
    // The copier's step carries no count, so 0 is passed here where the other modes pass their
    // position.
    copier.OnStep = [this] { StepProgressBar(ProgressBar1, *this, 0); };
    SubtreeCopyOptions options;
    options.strServer = strServer;
    options.bNSQuery = bNSQuery;
    options.bReverseOrder = bReverseOrder;
    options.bReturnTopNewKey = bReturnTopNewKey;
    options.bPublicReportBeingCopied = bPublicReportBeingCopied;
    options.bPastingFavsToFAv = bPastingFavsToFAv;
    sTopKey = copier.IterateAddRegKeyAndNodes(nodx, strParentKey, options, true);
    // Read after the copy has run; the copier is local, so its result has to be stored in the
    // window for the caller.
    bTopWritten = copier.TopWritten();
}

void frmProgress::RemoveTrashFavorites() {
    if (!main_) return;
    SetBarRange(iNumberOfNodes);
    long done = 0;
    auto remove = [&](forms::Node& node) {
        // The size is taken before the removal, while the node and its descendants can still be
        // walked. The bar therefore advances by whole subtrees: removing a folder with two leaves
        // moves it by 3.
        done += SubtreeSize(node);
        main_->RemoveFavorites(node);
        StepProgressBar(ProgressBar1, *this, done);
    };
    if (bDeleteingAllTrash) {
        // The selection is remembered by key, since a pointer could refer to a node that the
        // removals below take out of the tree.
        const std::string before = tree_.SelectedItem() ? tree_.SelectedItem()->Key() : std::string();
        forms::Node* waste = tree_.Nodes().Find("*WASTE");
        // The number of passes is fixed at the start, so a child that fails to go away cannot keep
        // the loop running forever. The bin is looked up again on each pass because a removal may
        // change the tree.
        for (int n = waste ? waste->Children() : 0; n > 0; --n) {
            waste = tree_.Nodes().Find("*WASTE");
            if (!waste || !waste->Child()) break;
            remove(*waste->Child());
        }
        forms::Node* again = before.empty() ? nullptr : tree_.Nodes().Find(before);
        // The old selection is restored if it still exists and has a parent; otherwise the recycle
        // bin is selected.
        forms::Node* take = again && again->Parent() ? again : tree_.Nodes().Find("*WASTE");
        if (take) {
            tree_.SetSelectedItem(take);
            tree_.SetDropHighlight(take);
        }
    } else if (forms::Node* selected = tree_.SelectedItem()) {
        remove(*selected);
    }
    HourglassOff(g_);
}

void frmProgress::ListScheduledJobs() {
    bFrmAllSchJobscalledMe = false;
    SetCaption(LoadResString(30104));
    // The listing takes the computer name by non-const reference; with a local copy, a change it
    // makes does not reach sComputerName.
    std::string computer = sComputerName;
    if (cTaskHolder) cTaskHolder(std::string(), computer);
    HourglassOff(g_);
}

void frmProgress::ShowOwnCancelWindow() {
    if (frmProgressMm.IsNothing() || CancelWindowShowingOf(frmProgressMm)) return;
    try {
        // The window is made a child of this one before it is shown. A null handle skips that step
        // but not the showing.
        if (HWND window = CancelWindowOf(frmProgressMm)) SetParentWindow(g_, window, hWnd());
        frmProgressMm.Object().Call("ShowCancel", true, std::string(), 0, false, false, true, false, 0, 0, 0, 0, false);
    } catch (const vyk::com::VbError&) {
        // Without its cancel window the batch still runs; the copy window's Cancel all stops it.
    }
    if (Visible()) SetFocus();
}

void frmProgress::HideOwnCancelWindow() {
    if (frmProgressMm.IsNothing()) return;
    try {
        frmProgressMm.Object().Call("ShowCancel", false, std::string(), 0, false, false, 0, false, 0, 0, 0, 0, false);
    } catch (const vyk::com::VbError&) {
    }
}

void frmProgress::ObjectBatch() {
    long total = 0;
    forms::Node* selected = tree_.SelectedItem();
    if (bDeleteObjects) {
        // For a kind folder the objects are its grandchildren, so owners with 3 and 4 objects give
        // 7. For an owner they are its own children.
        if (selected && IsServerNode(selected->Parent())) {
            for (const forms::Node* c = selected->Child(); c; c = c->Next()) total += c->Children();
        } else if (selected) {
            total = selected->Children();
        }
    } else {
        // Entry 0 of the list is not an object, so a list of four entries holds three; CopyObjects
        // likewise starts at 1.
        total = g_.CopyKeyList.empty() ? 0 : static_cast<long>(g_.CopyKeyList.size()) - 1;
    }
    SetBarRange(total == 0 ? 2 : total);
    g_.bSuppressTreeEvents = true;
    // The cancel window is made a child of this window; the cancel window's owner is given back after.
    const HWND cancelOwner = g_.CancelOwnerWindow;
    ShowOwnCancelWindow();
    // Taken before the batch, because a deletion can remove the selected node and its key with it.
    const std::int16_t server = selected ? ServerIndexFromKey(selected->Key()) : 0;
    if (bDeleteObjects) DeleteObjects(total);
    else CopyObjects(total);

    g_.bSuppressTreeEvents = false;
    Hide();
    DoEvents();
    if (!frmProgressMm.IsNothing()) {
        if (HWND window = CancelWindowOf(frmProgressMm)) SetParentWindow(g_, window, hWnd());
        frmProgressMm.Release();
    }
    g_.CancelOwnerWindow = cancelOwner;
    // The main window's cancel window may have been shown over this window by a sign-on: it gets a
    // fresh one of its own.
    FrmSelectQry* main = main_ ? main_ : (g_.MainWindow ? MainForm(g_) : nullptr);
    // An object batch built from a tree alone has no main_, so the main window in the globals
    // stands in. If that is missing too, nothing is renewed.
    if (main) {
        DoEvents();
        main->RenewCancelServer();
    }
    if (g_.bCancelAll) {
        // The flag has to last until here, since the batch loops read it to stop; left set, it
        // would stop the next batch as well.
        g_.bCancelAll = false;
        if (!bDeleteObjects) {
            ResetAllServerObjects(g_, true);
        } else {
            ResetAllServerObjects(g_, false);
            // Index 0 stands for no server, which is also what a missing selection gives.
            // Otherwise the entry is marked as disconnected and its object dropped after a
            // cancelled deletion.
            if (server > 0 && static_cast<std::size_t>(server) < g_.ServerList.size()) {
                ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(server)];
                entry.oProduct = vyk::com::Object();
                entry.bConnected = false;
            }
        }
    }
    if (Loaded()) Unload();
}

void frmProgress::DeleteObjects(long total) {
    forms::Node* selected = tree_.SelectedItem();
    if (!selected) return;
    const std::string kindText = GetFolderTypeText(selected->Image());
    // Kept so that the owner can be looked up again after its objects are deleted: events run
    // meanwhile, and a node that is gone is then found as null.
    const std::string key = selected->Key();
    long count = 0;
    const auto removeIfEmpty = [this](forms::Node* node) {
        // An owner whose objects could not all be deleted stays, so that what is left stays listed.
        if (!node || node->Children() > 0) return;
        // Painting of the tree is held back during the removal, and the call with null releases
        // it. The two must stay paired.
        LockWindowUpdate(tree_.hWnd());
        tree_.Nodes().Remove(*node);
        LockWindowUpdate(nullptr);
    };
    if (!IsServerNode(selected->Parent())) {
        tree_.SetDropHighlight(selected);
        DeleteOwnerObjects(*selected, count, total, kindText);
        removeIfEmpty(tree_.Nodes().Find(key));
    } else {
        for (forms::Node* owner = selected->Child(); owner;) {
            owner->SetExpanded(true);
            tree_.SetDropHighlight(owner);
            DeleteOwnerObjects(*owner, count, total, kindText);
            // Read before removeIfEmpty, after which the owner may no longer exist.
            forms::Node* next = owner->Next();
            removeIfEmpty(owner);
            if (g_.bCancelAll || !next) break;
            owner = next;
        }
    }
    tree_.Refresh();
}

void frmProgress::DeleteOwnerObjects(forms::Node& node, long& count, long total, const std::string& kindText) {
    for (forms::Node* child = node.Child(); child;) {
        // Fetched before the deletion, which may take the child out of the tree.
        forms::Node* next = child->Next();
        std::string name = CatalogObjectName(*child), kind = kindText;
        DeleteServerObject(g_, child->Key(), name, kind, true);
        DoEvents();
        // Leaves before counting, so the object in hand at a cancel is not shown as done. The
        // count runs on across owners because it is passed by reference.
        if (g_.bCancelAll) return;
        ++count;
        ShowCount(count, total);
        StepProgressBar(ProgressBar1, *this, count);
        child = next;
    }
}

void frmProgress::CopyObjects(long total) {
    g_.CopySettings.bCopyBatchRunning = true;
    long listed = 0, copied = 0;
    {
        // One copy window serves the whole batch: CopyServerObject loads it for the first object
        // and sets it up again for later ones. The block ends its life before the results are
        // worked out.
        FrmSaveObject window(g_, tree_);
        for (long i = 1; i <= total; ++i) {
            ShowCount(i - 1, total);
            // Skipped for the first object, as 0 lies below the bar's minimum of 1.
            if (i > 1) SetBarValue(ProgressBar1, i - 1);
            DoEvents();
            const std::string key = g_.CopyKeyList[static_cast<std::size_t>(i)];
            // A leaf that is no object (an owner without objects) is counted but not copied.
            if (IsCatalogueObject(tree_.Nodes().Find(key))) {
                ++listed;
                window.sCopyType = sType;
                window.iFromServer = cutCopySource_.iSourceServer;
                window.iTooServer = cutCopySource_.iToServer;
                if (CopyServerObject(window, key)) ++copied;
                if (g_.bCancelAll) break;
            }
            ShowCount(i, total);
            SetBarValue(ProgressBar1, i);
            DoEvents();
            if (g_.bCancelAll) break;
        }
        if (window.Loaded()) window.Unload();
    }
    g_.CopyKeyList.clear();
    // Keys that are no catalogue object do not count against success: five keys with one empty
    // owner give listed 4, and 4 copies make this true. With no object at all, or after a cancel,
    // it is false.
    bEveryObjectCopied = !g_.bCancelAll && listed > 0 && copied == listed;
    g_.CopySettings.bCopyBatchRunning = false;
}

bool frmProgress::CopyServerObject(FrmSaveObject& window, const std::string& key) {
    const forms::Node* node = tree_.Nodes().Find(key);
    if (!node) return false;
    const std::string name = CatalogObjectName(*node);
    SetCaption(InsertStrings({name}, LoadResString(41012)));
    window.sCopyKey = key;
    if (window.bIamLoaded && window.Loaded()) window.SetUpForm();
    else window.Load();
    if (g_.bCancelAll) return false;
    CopySettingsRecord& s = g_.CopySettings;
    // Saves without showing the window. True means the save failed, not that it worked; the
    // failure flag is cleared so that it cannot be taken for the next object's.
    const auto saveHidden = [&] {
        window.cmdSave.SetValue(true);
        if (!s.bCopyFailedSilently) return false;
        s.bCopyFailedSilently = false;
        HourglassOff(g_);
        return true;
    };
    // Mode 0 asks for every object, mode 1 at an owner's first object, and other modes save hidden
    // and ask only after a failure.
    if (s.iPromptMode == 0) {
        HourglassOff(g_);
        // The copy window stands in for this window for the rest of the batch.
        Hide();
        HideOwnCancelWindow();
        DoEvents();
        window.Show(vbModal, this);
        DoEvents();
        HourglassOn(g_);
    } else if (s.iPromptMode == 1) {
        if (cutCopySource_.bBlankOwner) {
            bPromptOwner = true;
        } else {
            // The owner is the part before the first dot, or the whole name without one. Unquoted
            // owners are compared in upper case, so scott.EMP and SCOTT.DEPT share an owner, while
            // a quoted one keeps its case.
            std::string owner = name.substr(0, name.find('.'));
            if (owner.empty() || owner[0] != '"') owner = text::UCase(owner);
            if (owner != sLastOwner) {
                sLastOwner = owner;
                bPromptOwner = true;
            } else {
                cutCopySource_.bOwnerPrompted = true;
                bPromptOwner = false;
            }
        }
        // bOwnerPrompted overrides bPromptOwner: once it is set, the remaining objects are saved
        // hidden. A blank owner sets it at its first prompt and so asks once.
        if (bPromptOwner && !cutCopySource_.bOwnerPrompted) {
            if (cutCopySource_.bBlankOwner) cutCopySource_.bOwnerPrompted = true;
            HourglassOff(g_);
            PromptCopy(window);
        } else {
            ShowOwnCancelWindow();
            if (saveHidden()) {
                if (s.bSuppressCopyErrors) {
                    window.cmdCancel(0).SetValue(true);
                } else {
                    DoEvents();
                    window.Show(vbModal, this);
                    DoEvents();
                }
                // saveHidden switched the hourglass off on failure; the batch goes on, so it is
                // switched on again.
                HourglassOn(g_);
            }
        }
    } else if (saveHidden()) {
        if (s.bSuppressCopyErrors) window.cmdCancel(0).SetValue(true);
        else PromptCopy(window);
    }
    return window.bCopied;
}

// Unlike mode 0, this brings the progress window back after the prompt. Show comes before
// ShowOwnCancelWindow, which returns the focus only to a visible window.
void frmProgress::PromptCopy(FrmSaveObject& window) {
    Hide();
    HideOwnCancelWindow();
    DoEvents();
    window.Show(vbModal, this);
    DoEvents();
    Show();
    ShowOwnCancelWindow();
}

} // namespace vykbv
