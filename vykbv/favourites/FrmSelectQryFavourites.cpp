// The main window's commands that change the personal favourites: new folders, renaming, report
// shortcut files, moves to and removal from the recycle bin, and moving a favourite back to the
// favourites root. Commands of the favourites organisation that are not built yet say so.
#include <algorithm>

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/RegistrySettings.h"
#include "platform/forms/text_util.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/TextFiles.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"

namespace vykbv {
namespace {


void CollectSubtree(forms::Node& node, std::vector<forms::Node*>& out) {
    out.push_back(&node);
    for (forms::Node* c = node.Child(); c; c = c->Next()) CollectSubtree(*c, out);
}

// A favourite that owns a scheduled job's variable set ("S" and a number) must not vanish while
// its jobs stay with the scheduler.
// A change inside a public folder: its server has changes to save, and the changed node (when
// given) carries the trailing "Y" that the save looks for.
void MarkPublicChange(Globals& g, forms::Node* changed, std::int16_t server) {
    if (server > 0 && static_cast<std::size_t>(server) < g.ServerList.size())
        g.ServerList[static_cast<std::size_t>(server)].bPublicChanged = true;
    if (changed && (changed->Tag().empty() || changed->Tag().back() != 'Y')) changed->SetTag(changed->Tag() + "Y");
}

bool HasJobVariableSet(Globals& g, const std::string& key) {
    for (const std::string& name : SubKeyNames(FavoriteKeyPath(g, key)))
        if (!name.empty() && name[0] == 'S') return true;
    return false;
}

} // namespace

void FrmSelectQry::SetUpFavouritesEvents() {
    TreeView1.OnBeforeLabelEdit = [this](int& cancel) { TreeView1_BeforeLabelEdit(cancel); };
    TreeView1.OnAfterLabelEdit = [this](int& cancel, std::string& text) { TreeView1_AfterLabelEdit(cancel, text); };
}

void FrmSelectQry::NewFolderFavourites_Click() {
    forms::Node* parent = TreeView1.SelectedItem();
    if (!parent) return;
    const std::string parentKey = parent->Key();
    // A folder inside a public folder keeps the public key's path after its first ":".
    std::string suffix;
    const std::size_t colon = parentKey.find(':');
    if (text::StartsWith(parentKey, "*") && colon != std::string::npos) suffix = parentKey.substr(colon + 1);
    std::string prefix;
    const std::string key = NewFavoriteKey(g_, prefix, suffix);
    const std::string text = LoadResString(113);
    forms::Node& folder = TreeView1.Nodes().Add(parent, tvwChild, key, text, "StackClosed");
    folder.SetExpandedImage("StackOpen");
    folder.EnsureVisible();
    folder.SetSorted(false);
    std::string application = "Stack";
    CreateFavoriteEntry(g_, "", application, key, text, "", false, false, false, "", false);
    StackSaveOrder(g_, parentKey, TreeView1);
    std::int16_t server = 0;
    if (IsPublicReportNode(g_, key, server)) {
        folder.SetTag("YYYY");
        MarkPublicChange(g_, parent->Image() == "FolderR" ? parent : nullptr, server);
    }
    TreeView1.SetSelectedItem(&folder);
    TreeView1_NodeClick(folder);
    // The first request arms the new node, the second starts the edit of its name.
    TreeView1.StartLabelEdit();
    TreeView1.StartLabelEdit();
}

void FrmSelectQry::mRename_Click() {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    sKeyToEdit = node->Key();
    TreeView1.StartLabelEdit();
}

void FrmSelectQry::TreeView1_BeforeLabelEdit(int& cancel) {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node || !mrRename.Enabled()) {
        cancel = 1;
        return;
    }
    const std::string& key = node->Key();
    if (text::StartsWith(key, "*") && key.find('+') != std::string::npos && node->Tag().size() > 1 && node->Tag()[1] == 'N') {
        cancel = 1;
        return;
    }
    // Only an armed favourite is edited: a request for another node refuses and arms that node,
    // so a person's first click on a selected text arms it and the second edits it.
    if (sKeyToEdit != key || !text::StartsWith(key, "*") || key == "*WASTE") cancel = 1;
    if (key != sKeyToEdit) sKeyToEdit = key;
    else sKeyToEdit.clear();
}

void FrmSelectQry::TreeView1_AfterLabelEdit(int& cancel, std::string& newText) {
    forms::Node* node = TreeView1.SelectedItem();
    const std::string name = text::Trim(newText);
    if (!node || name.empty()) {
        cancel = 1;
        return;
    }
    if (g_.bVortiqEnabled) {
        if (!IsStackMemberNameUnique(TreeView1, name)) {
            MsgBox(InsertStrings({name}, LoadResString(41104)), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
            cancel = 1;
            return;
        }
    }
    newText = forms::text::Mid(name, 0, 200);
    SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, node->Key()), "Description", newText);
    std::int16_t server = 0;
    if (IsPublicReportNode(g_, node->Key(), server)) {
        // The folder's save writes the new name back to the server.
        MarkPublicChange(g_, node, server);
        MenuSetUP();
    }
}

void FrmSelectQry::mPPF_File_Click() {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    CommonDialog1.SetFileName("");
    CommonDialog1.SetFilter(LoadResString(601));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(600));
    CommonDialog1.SetInitDir(GetLastFilePath(g_));
    CommonDialog1.SetFlags(cdlOFNOverwritePrompt | cdlOFNHideReadOnly | cdlOFNPathMustExist);
    CommonDialog1.SetCancelError(true);
    try {
        CommonDialog1.ShowSave();
    } catch (const vyk::com::VbError&) {
        return; // cancelled
    }
    std::string path = CommonDialog1.FileName();
    if (path.empty()) return;
    SaveLastFilePath(g_, path, false);
    // A run-list file: the favourite's text on the first line, then an empty line.
    std::string content = node->Text() + "\r\n\r\n";
    WriteTextFile(content, path, TextFileEncoding::Ansi);
}

std::string FrmSelectQry::GetLocalQuery(bool bDoNotAddToTree) {
    if (!bDoNotAddToTree) {
        // Making reports for the chosen files needs the favourites' node copying, not built yet.
        CommandNotAvailable(mLocalQuery);
        return "";
    }
    CommonDialog1.SetFileName("");
    CommonDialog1.SetFilter(LoadResString(41065));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(41066));
    CommonDialog1.SetInitDir(GetLastFilePath(g_));
    CommonDialog1.SetFlags(2101252); // one file, long names, the file must exist, no read-only box
    CommonDialog1.SetCancelError(true);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        return ""; // cancelled
    }
    return CommonDialog1.FileName();
}

void FrmSelectQry::mDelete_Click() {
    std::string key = TreeView1.SelectedItem() ? TreeView1.SelectedItem()->Key() : std::string();
    DeleteSelectedNode(key, false);
}

void FrmSelectQry::DeleteSelectedNode(std::string& sKey, bool bClearCutSource) {
    forms::Node* node = TreeView1.Nodes().Find(sKey);
    if (!node) return;
    TreeView1.SetSelectedItem(node);
    std::int16_t server = 0;
    const bool personal = sKey == "FAV" || (text::StartsWith(sKey, "*") && sKey.find('+') == std::string::npos &&
                                            node->Image() != "FolderR" && !IsPublicReportNode(g_, sKey, server));
    if (!personal) {
        // Public nodes and catalogue objects are deleted by the public folders' save and on the
        // server: neither is part of this build yet.
        CommandNotAvailable(mDelete);
        (void)bClearCutSource;
        return;
    }
    const std::string favourites = text::UCase(LoadResString(100) + "\\" + LoadResString(101));
    if (text::UCase(node->FullPath()).rfind(favourites, 0) == 0) MoveToTrash(false);
    else EmptyTrash(sKey == "*WASTE");
}

void FrmSelectQry::MoveToTrash(bool bSilent) {
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    if (node->Key() != "FAV") {
        MoveNodeToTrash();
        return;
    }
    if (node->Children() == 0) return;
    if (!bSilent && MsgBox(LoadResString(1225), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle, ProgramHelpFile(g_),
                           1225) != vbYes)
        return;
    while (forms::Node* first = node->Child()) {
        TreeView1.SetSelectedItem(first);
        MoveNodeToTrash();
    }
}

void FrmSelectQry::MoveNodeToTrash() {
    forms::Node* node = TreeView1.SelectedItem();
    forms::Node* waste = TreeView1.Nodes().Find("*WASTE");
    if (!node || !waste || node == waste || !node->Parent()) return;
    LockWindowUpdate(TreeView1.hWnd());
    g_.bSuppressTreeEvents = true;
    forms::Node* parent = node->Parent();
    const std::string parentKey = parent->Key(), parentImage = parent->Image();
    forms::Node* next = parent->Children() < 2 ? parent : (node->Next() ? node->Next() : node->Previous());
    try {
        node->SetParent(waste);
    } catch (const vyk::com::VbError&) {
        // A move the tree refuses leaves the node where it was; the orders are rewritten anyway.
    }
    if (parentImage == "Start" || text::StartsWith(parentImage, "Stack")) StackSaveOrder(g_, parentKey, TreeView1);
    StackSaveOrder(g_, "*WASTE", TreeView1);
    g_.bSuppressTreeEvents = false;
    if (next) {
        TreeView1.SetSelectedItem(next);
        TreeView1.SetDropHighlight(next);
    }
    if (forms::Node* portal = TreeView1.Nodes().Find("PORTAL")) portal->EnsureVisible();
    (next ? next : node)->EnsureVisible();
    LockWindowUpdate(nullptr);
    Refresh();
    MenuSetUP();
}

void FrmSelectQry::EmptyTrash(bool bAll) {
    forms::Node* waste = TreeView1.Nodes().Find("*WASTE");
    forms::Node* selected = TreeView1.SelectedItem();
    if (!waste || (!bAll && (!selected || selected == waste))) return;
    HourglassOn(g_);
    const std::string parentKey = !bAll && selected->Parent() ? selected->Parent()->Key() : std::string();
    // The scheduled jobs of a removed favourite go with it; when they cannot be removed the
    // favourite stays, so that no job is left to run a report that is gone.
    std::vector<forms::Node*> scope;
    if (bAll) {
        for (forms::Node* c = waste->Child(); c; c = c->Next()) CollectSubtree(*c, scope);
    } else {
        CollectSubtree(*selected, scope);
    }
    for (const forms::Node* n : scope)
        if (HasJobVariableSet(g_, n->Key()) && !RemoveFavouriteJobs(g_, n->Key())) {
            HourglassOff(g_);
            MsgBox(LoadResString(40002), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
            return;
        }
    if (waste->Children() == 0) {
        HourglassOff(g_);
        return;
    }
    g_.bSuppressTreeEvents = true;
    if (bAll) {
        const std::string before = selected ? selected->Key() : std::string();
        for (int n = waste->Children(); n > 0 && waste->Child(); --n) RemoveFavorites(*waste->Child());
        forms::Node* again = before.empty() ? nullptr : TreeView1.Nodes().Find(before);
        forms::Node* take = again && again->Parent() ? again : waste;
        TreeView1.SetSelectedItem(take);
        TreeView1.SetDropHighlight(take);
    } else {
        RemoveFavorites(*selected);
    }
    StackSaveOrder(g_, "*WASTE", TreeView1);
    if (!parentKey.empty() && parentKey != "*WASTE") StackSaveOrder(g_, parentKey, TreeView1);
    const forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if ((!fav || fav->Children() == 0) && waste->Children() == 0)
        DeleteRegKey(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "Favorites");
    g_.bSuppressTreeEvents = false;
    MenuSetUP();
    HourglassOff(g_);
}

void FrmSelectQry::RemoveFavorites(forms::Node& node) {
    forms::Node* take = nullptr;
    if (node.Key() != "*WASTE") take = node.Next() ? node.Next() : (node.Previous() ? node.Previous() : node.Parent());
    std::vector<forms::Node*> subtree;
    CollectSubtree(node, subtree);
    std::vector<std::string> keys;
    for (const forms::Node* n : subtree) keys.push_back(n->Key());
    const bool single = keys.size() == 1;
    TreeView1.Nodes().Remove(node);
    for (const std::string& key : keys) DeleteKeyTree(FavoriteKeyPath(g_, key));
    if (single) {
        // The removed favourite's open note window closes without saving.
        for (std::size_t i = 1; i < g_.ReportNoteWindows.size(); ++i) {
            auto* window = dynamic_cast<frmVykText*>(g_.ReportNoteWindows[i]);
            if (!window || window->sKey != keys.front()) continue;
            window->cmdSave.SetEnabled(false);
            window->cmdOK.SetValue(true);
            if (i < g_.ReportNoteWindows.size()) g_.ReportNoteWindows[i] = nullptr;
        }
    }
    if (!take) take = TreeView1.SelectedItem();
    if (!take) return;
    TreeView1.SetSelectedItem(take);
    TreeView1.SetDropHighlight(take);
    g_.bSuppressTreeEvents = false;
    TreeView1_NodeClick(*take);
    g_.bSuppressTreeEvents = true;
}

void FrmSelectQry::mEmptyTrash_Click() {
    HourglassOn(g_);
    EmptyTrash(true);
    HourglassOff(g_);
}

void FrmSelectQry::AddFavorites_Click() {
    forms::Node* node = TreeView1.SelectedItem();
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if (!node || !fav) return;
    const std::string& key = node->Key();
    std::int16_t server = 0;
    const bool personal = text::StartsWith(key, "*") && key.find('+') == std::string::npos && node->Image() != "FolderR" &&
                          !IsPublicReportNode(g_, key, server);
    if (!personal || key == "*WASTE" || !node->Parent()) {
        // Copying a catalogue object or a public report into the favourites is not built yet.
        CommandNotAvailable(AddFavorites);
        return;
    }
    const std::string parentKey = node->Parent()->Key();
    g_.bSuppressTreeEvents = true;
    try {
        node->SetParent(fav);
    } catch (const vyk::com::VbError&) {
        // "FAV" or one of its folders cannot move under itself: nothing moved.
    }
    StackSaveOrder(g_, "FAV", TreeView1);
    StackSaveOrder(g_, parentKey, TreeView1);
    g_.bSuppressTreeEvents = false;
    TreeView1.SetSelectedItem(node);
    node->EnsureVisible();
    MenuSetUP();
}

// Paste, local query reports and the favourites files belong to parts of the favourites
// organisation not built yet.
void FrmSelectQry::mPaste_Click() { CommandNotAvailable(mPaste); }
void FrmSelectQry::mLocalQuery_Click() { GetLocalQuery(false); }
void FrmSelectQry::Export_Click() { CommandNotAvailable(Export); }
void FrmSelectQry::Import_Click() { CommandNotAvailable(Import); }

} // namespace vykbv
