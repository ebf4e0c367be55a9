// The main window's commands that change the personal favourites: new folders, renaming, report
// shortcut files, moves to and removal from the recycle bin, and moving a favourite back to the
// favourites root, cut, copy and paste, local query reports, and the favourites files.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "platform/win32/registry.h"
#include "vykbv/catalogue/CatalogueDelete.h"
#include "vykbv/catalogue/ObjectCopy.h"
#include "vykbv/core/Help.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FrmImport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/RegistrySettings.h"
#include "platform/forms/text_util.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/TextFiles.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/favourites/FavouritesFile.h"
#include "vykbv/favourites/frmProgress.h"
#include "vykbv/favourites/TreeClipboard.h"
#include "vykbv/favourites/TreeEdits.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicSave.h"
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
bool HasJobVariableSet(Globals& g, const std::string& key) {
    for (const std::string& name : SubKeyNames(FavoriteKeyPath(g, key)))
        if (!name.empty() && name[0] == 'S') return true;
    return false;
}

// The nodes a delete of a public node removes: the children of a public root, else the node.
std::vector<forms::Node*> PublicDeletion(forms::Node& node) {
    std::vector<forms::Node*> tops;
    if (node.Image() != "FolderR") tops.push_back(&node);
    else
        for (forms::Node* c = node.Child(); c; c = c->Next()) tops.push_back(c);
    return tops;
}

// A node already on the server that the user does not own: its subtree is examined for rights.
bool NeedsRightsTest(const forms::Node& node) {
    return node.Key().rfind("*??S", 0) == 0 && !(node.Tag().size() > 3 && node.Tag()[3] == 'Y');
}

// The rights test before public nodes are removed: a node the user owns goes with everything below
// it; any other node on the server needs its whole subtree retrieved and the write right (or
// ownership) throughout. Nodes not saved to the server yet are the user's own. False when the
// delete must not go on (message 30115, or the user declined the retrieval).
bool MayDeletePublicNodes(Globals& g, forms::TreeView& tree, const std::string& key) {
    forms::Node* node = tree.Nodes().Find(key);
    if (!node) return false;
    std::vector<forms::Node*> tops = PublicDeletion(*node);
    if (std::none_of(tops.begin(), tops.end(), [](const forms::Node* t) { return NeedsRightsTest(*t); })) return true;
    bool notWrite = false;
    if (node->Image() == "FolderR") {
        if (NotAllNodesBroughBack(*node, notWrite, true) && !ShowfrmWarningForRetrievingPublicReports(g, *node, false, false))
            return false;
    } else if (!EnsurePublicNodesRetrieved(g, *node)) {
        return false;
    }
    node = tree.Nodes().Find(key);
    if (!node) return false;
    tops = PublicDeletion(*node);
    for (forms::Node* top : tops) {
        if (!NeedsRightsTest(*top)) continue;
        // A folder whose retrieval failed cannot show that every report in it may go.
        if (!CanDeletePublicNodes(*top) || NotAllNodesBroughBack(*top, notWrite, true)) {
            MsgBox(LoadResString(30115), vbInformation | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 30115);
            return false;
        }
    }
    return true;
}

} // namespace

void MarkPublicChange(Globals& g, forms::Node* changed, std::int16_t server) {
    if (server > 0 && static_cast<std::size_t>(server) < g.ServerList.size())
        g.ServerList[static_cast<std::size_t>(server)].bPublicChanged = true;
    if (changed && (changed->Tag().empty() || changed->Tag().back() != 'Y')) changed->SetTag(changed->Tag() + "Y");
}

std::string ServerNameAt(const Globals& g, int index) {
    if (index <= 0 || static_cast<std::size_t>(index) >= g.ServerList.size()) return std::string();
    return g.ServerList[static_cast<std::size_t>(index)].sServer;
}

bool ChildrenRetrieved(const forms::Node& node) {
    for (const forms::Node* c = node.Child(); c; c = c->Next())
        if (c->Text() == LoadResString(111)) return false;
    return true;
}

bool SubtreeRetrieved(const forms::Node& node) {
    if (!ChildrenRetrieved(node)) return false;
    for (const forms::Node* c = node.Child(); c; c = c->Next())
        if (!SubtreeRetrieved(*c)) return false;
    return true;
}

void SaveSubtreeTags(Globals& g, const forms::Node* node) {
    for (; node; node = node->Next()) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, node->Key()), "sTag", node->Tag());
        if (node->Child()) SaveSubtreeTags(g, node->Child());
    }
}

void FrmSelectQry::SetUpFavouritesEvents() {
    TreeView1.OnBeforeLabelEdit = [this](int& cancel) { TreeView1_BeforeLabelEdit(cancel); };
    TreeView1.OnAfterLabelEdit = [this](int& cancel, std::string& text) { TreeView1_AfterLabelEdit(cancel, text); };
    TreeView1.OnMouseMove = [this](int button, int shift, double x, double y) { TreeView1_MouseMove(button, shift, x, y); };
    TreeView1.OnDragOver = [this](forms::Control& source, double x, double y, int state) {
        TreeView1_DragOver(source, x, y, state);
    };
    TreeView1.OnDragDrop = [this](forms::Control& source, double x, double y) { TreeView1_DragDrop(source, x, y); };
    TreeView1.SetOLEDropMode(vbOLEDropManual);
    TreeView1.OnOLEDragOver = [this](forms::DataObject& data, int& effect, int, int, double, double, int) {
        TreeView1_OLEDragOver(data, effect);
    };
    TreeView1.OnOLEDragDrop = [this](forms::DataObject& data, int& effect, int, int, double, double) {
        TreeView1_OLEDragDrop(data, effect);
    };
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
    {
        // The entry and its place in the parent's list come or go together.
        vyk::registry::WriteGroup group;
        CreateFavoriteEntry(g_, "", application, key, text, "", false, false, false, "", false);
        StackSaveOrder(g_, parentKey, TreeView1);
    }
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
    const forms::Node* selected = TreeView1.SelectedItem();
    const std::string receiving = selected ? selected->Key() : std::string("FAV");
    CommonDialog1.SetFileName("");
    CommonDialog1.SetFilter(LoadResString(41065));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(41066));
    CommonDialog1.SetInitDir(GetLastFilePath(g_));
    // Reports: explorer style, several files; the path alone: one file. Both need long names, an
    // existing file and no read-only box.
    CommonDialog1.SetFlags(bDoNotAddToTree ? 2101252 : 2626052);
    CommonDialog1.SetCancelError(true);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        return ""; // cancelled
    }
    const std::string answer = CommonDialog1.FileName();
    if (bDoNotAddToTree) return answer;
    if (answer.empty()) return "";

    // Several files come as the folder and the names, separated by NUL characters. The path is
    // kept as chosen: file names are compared in upper case only.
    std::vector<std::string> pieces;
    std::string folder;
    const bool several = answer.find('\0') != std::string::npos;
    std::string chosenExtension = ".qry";
    const char separator = answer.find('/') != std::string::npos ? '/' : '\\';
    if (several) {
        std::size_t start = 0;
        for (std::size_t nul; (nul = answer.find('\0', start)) != std::string::npos; start = nul + 1)
            pieces.push_back(answer.substr(start, nul - start));
        pieces.push_back(answer.substr(start));
        folder = pieces.front();
        pieces.erase(pieces.begin());
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        SaveLastFilePath(g_, folder + separator, true);
    } else {
        const std::size_t last = answer.find_last_of("\\/");
        folder = last == std::string::npos ? std::string() : answer.substr(0, last + 1);
        std::string name = text::Trim(last == std::string::npos ? answer : answer.substr(last + 1));
        // The file keeps the extension's case as chosen: "top.QRY" is not "top.qry" here.
        if (name.size() >= 4 && text::UCase(name.substr(name.size() - 4)) == ".QRY") {
            chosenExtension = name.substr(name.size() - 4);
            name.resize(name.size() - 4);
        }
        pieces.push_back(name);
        SaveLastFilePath(g_, folder, true);
    }
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [](const std::string& p) { return text::Trim(p).empty(); }),
                 pieces.end());
    if (pieces.empty()) return "";
    SortListNoCase(pieces);
    HourglassOn(g_);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const std::string piece = text::Trim(*it);
        const bool named = text::UCase(piece).find(".QRY") != std::string::npos;
        std::string file, display;
        if (several) {
            // A listed file without the extension names no query file.
            if (!named) continue;
            file = folder + separator + piece;
            display = text::UCase(piece);
        } else {
            file = folder + piece + chosenExtension;
            display = text::UCase(piece) + ".qry";
        }
        bool written = false;
        std::string key;
        MakeLocalQueryReport(file, InsertStrings({display}, LoadResString(41071)), receiving, written, key);
        if (written && !several)
            if (forms::Node* node = TreeView1.Nodes().Find(key)) node->SetTag(file + "/// \\\\\\" + node->Image());
    }
    if (receiving != "FAV")
        if (forms::Node* node = TreeView1.Nodes().Find(receiving)) node->SetExpanded(true);
    HourglassOff(g_);
    return "";
}

void FrmSelectQry::MakeLocalQueryReport(const std::string& file, const std::string& display,
                                        const std::string& receiving, bool& written, std::string& key) {
    written = false;
    std::string server, errorText;
    bool isStatic = false;
    if (!ReadLocalQueryFile(g_, server, file, errorText, 0, isStatic)) {
        vyk::com::Variant none;
        std::string message = InsertStrings({file}, LoadResString(41067));
        std::string header = LoadResString(41068);
        bool noBox = false;
        ShowErrorMessage(g_, none, message, noBox, false, header, 41067, false, false);
        return;
    }
    SubtreeCopyOptions options;
    options.strServer = server;
    options.bReturnTopNewKey = true;
    options.bLocalQuery = true;
    options.sLocalQryDesc = display;
    vyk::registry::WriteGroup group;
    key = CopyDraggedItems(nullptr, receiving, options, written);
    if (written) SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key), "LocalQuery", file);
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
        // Catalogue objects are deleted on their server; public nodes leave the tree now and the
        // server at the public folders' save.
        if (sKey.find('+') == std::string::npos && node->Image() != "FolderR" && !IsPublicReportNode(g_, sKey, server)) {
            DeleteCatalogueNode(g_, TreeView1, *this, sKey, [this](const std::string& kindText) {
                frmProgress progress(g_, *this);
                progress.sType = kindText;
                progress.bDeleteObjects = true;
                progress.Show(vbModal, this);
            });
            if (bClearCutSource) Clipboard = TreeClipboard{};
            return;
        }
        DeletePublicNode(sKey, bClearCutSource);
        return;
    }
    const std::string favourites = text::UCase(LoadResString(100) + "\\" + LoadResString(101));
    if (text::UCase(node->FullPath()).rfind(favourites, 0) == 0) MoveToTrash(false);
    else EmptyTrash(sKey == "*WASTE");
}

void FrmSelectQry::DeletePublicNode(const std::string& sKey, bool bClearCutSource) {
    if (!MayDeletePublicNodes(g_, TreeView1, sKey)) return;
    forms::Node* node = TreeView1.Nodes().Find(sKey);
    if (!node) return;
    TreeView1.SetSelectedItem(node);
    {
        frmWarning warning(g_, nullptr);
        warning.bHideChkBox = true;
        warning.lHelpContextID = 1222;
        warning.sMessage = LoadResString(40000);
        warning.sChkMessage = LoadResString(1223);
        warning.bDeletingVykObject = true;
        g_.bCancelled = false;
        warning.Load();
        warning.Show(vbModal, this);
        if (g_.bCancelled) return;
    }
    node = TreeView1.Nodes().Find(sKey);
    if (!node) return;
    forms::Node* parent = node->Image() == "FolderR" ? node : node->Parent();
    if (!parent) return;
    const std::string parentKey = parent->Key();
    std::int16_t server = 0;
    IsPublicReportNode(g_, parentKey, server);
    g_.bSuppressTreeEvents = true;
    // Each removal is recorded before its node leaves the tree: the save finds the node no more.
    for (forms::Node* top : PublicDeletion(*node)) {
        const std::string key = top->Key();
        RecordPublicNodeDeletion(g_, key);
        TreeView1.Nodes().Remove(key);
    }
    StackSaveOrder(g_, parentKey, TreeView1);
    if (forms::Node* again = TreeView1.Nodes().Find(parentKey)) {
        MarkPublicChange(g_, again, server);
        TreeView1.SetSelectedItem(again);
        TreeView1.SetDropHighlight(again);
    }
    g_.bSuppressTreeEvents = false;
    MenuSetUP();
    if (bClearCutSource) Clipboard = TreeClipboard{};
    g_.bNoMessages = false;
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
    // Every favourite goes, or none does.
    vyk::registry::WriteGroup group;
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
    {
        // Listed in both folders or in neither would survive an end of the session between the two.
        vyk::registry::WriteGroup group;
        if (parentImage == "Start" || text::StartsWith(parentImage, "Stack")) StackSaveOrder(g_, parentKey, TreeView1);
        StackSaveOrder(g_, "*WASTE", TreeView1);
    }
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
    // The removal and the bin's new list are one change of the store.
    vyk::registry::WriteGroup group;
    {
        FavouritesCopier counter(g_, TreeView1);
        frmProgress progress(g_, *this);
        progress.iNumberOfNodes = counter.CountSubtreeNodes(bAll ? "*WASTE" : selected->Key(), true);
        progress.bDeletingTrash = true;
        progress.bDeleteingAllTrash = bAll;
        progress.sCleaningCaption = LoadResString(50);
        progress.Show(vbModal, this);
    }
    waste = TreeView1.Nodes().Find("*WASTE");
    if (!waste) {
        g_.bSuppressTreeEvents = false;
        return;
    }
    StackSaveOrder(g_, "*WASTE", TreeView1);
    if (!parentKey.empty() && parentKey != "*WASTE") StackSaveOrder(g_, parentKey, TreeView1);
    const forms::Node* fav = TreeView1.Nodes().Find("FAV");
    group.End();
    // Outside the transaction: the key goes only when nothing is left in it, and a key that still
    // holds entries refuses the delete, which would undo the removal above.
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
    RepaintAndYield();
    forms::Node* node = TreeView1.SelectedItem();
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if (!node || !fav || node == fav || !node->Parent() || node->Key() == "*WASTE") return;
    const std::string key = node->Key();
    std::int16_t server = 0;
    const bool isPublic = IsPublicReportNode(g_, key, server);
    LockWindowUpdate(TreeView1.hWnd());
    if (!isPublic && text::StartsWith(key, "*")) {
        const std::string parentKey = node->Parent()->Key();
        g_.bSuppressTreeEvents = true;
        try {
            node->SetParent(fav);
        } catch (const vyk::com::VbError&) {
            // "FAV" or one of its folders cannot move under itself: nothing moved.
        }
        vyk::registry::WriteGroup group;
        StackSaveOrder(g_, "FAV", TreeView1);
        StackSaveOrder(g_, parentKey, TreeView1);
        g_.bSuppressTreeEvents = false;
    } else {
        g_.iCurrentServerIndex = ServerIndexFromKey(key);
        SubtreeCopyOptions options;
        options.strServer = ServerNameAt(g_, g_.iCurrentServerIndex);
        options.bReturnTopNewKey = isPublic;
        options.bPublicReportBeingCopied = isPublic;
        bool written = false;
        CopyDraggedItems(node, "FAV", options, written);
    }
    TreeView1.SetSelectedItem(node);
    if (node->Parent()) node->Parent()->SetSorted(false);
    node->SetSorted(false);
    node->EnsureVisible();
    LockWindowUpdate(nullptr);
    TreeView1_NodeClick(*node);
    MenuSetUP();
}

std::string FrmSelectQry::CopyDraggedItems(const forms::Node* source, const std::string& strParentKey,
                                           SubtreeCopyOptions& options, bool& written) {
    HourglassOn(g_);
    g_.bSuppressTreeEvents = true;
    // A copy ended half way would leave a part of the subtree in the favourites: the store takes
    // the whole copy at once. The copy asks nobody, so nothing waits on a person meanwhile.
    vyk::registry::WriteGroup group;
    std::string top;
    if (!source) {
        // A new local query report is one node: no window for it.
        FavouritesCopier copier(g_, TreeView1);
        top = copier.IterateAddRegKeyAndNodes(nullptr, strParentKey, options, true);
        written = copier.TopWritten();
    } else {
        FavouritesCopier counter(g_, TreeView1);
        frmProgress progress(g_, *this);
        progress.iNumberOfNodes = counter.CountSubtreeNodes(source->Key(), true);
        progress.bCopyingPublicfavs = true;
        progress.sCleaningCaption = LoadResString(50);
        progress.nodx = source;
        progress.strParentKey = strParentKey;
        progress.strServer = options.strServer;
        progress.bNSQuery = options.bNSQuery;
        progress.bReverseOrder = options.bReverseOrder;
        progress.bReturnTopNewKey = options.bReturnTopNewKey;
        progress.bPublicReportBeingCopied = options.bPublicReportBeingCopied;
        progress.bPastingFavsToFAv = options.bPastingFavsToFAv;
        progress.Show(vbModal, this);
        top = progress.sTopKey;
        written = progress.bTopWritten;
    }
    if (group.End() != ERROR_SUCCESS) written = false;
    g_.bSuppressTreeEvents = false;
    HourglassOff(g_);
    return top;
}

bool FrmSelectQry::CutCopySourceExists() {
    if (TreeView1.Nodes().Find(Clipboard.sSourceKey)) return true;
    MsgBox(LoadResString(1240), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
    Clipboard = TreeClipboard{};
    MenuSetUP();
    return false;
}

void FrmSelectQry::PasteCutCopySource() {
    forms::Node* source = TreeView1.Nodes().Find(Clipboard.sSourceKey);
    if (!source) {
        MsgBox(LoadResString(1240), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 1240);
        Clipboard = TreeClipboard{};
        MenuSetUP();
        return;
    }
    forms::Node* target = TreeView1.DropHighlight();
    if (!target) return;
    const std::string targetKey = target->Key();
    std::int16_t targetServer = 0, sourceServer = 0;
    const bool publicTarget = IsPublicReportNode(g_, targetKey, targetServer);
    const bool publicSource = IsPublicReportNode(g_, Clipboard.sSourceKey, sourceServer);
    const bool favouritesSide = targetKey == "FAV" || text::StartsWith(targetKey, "*");
    if (!favouritesSide) {
        if (!Clipboard.bTable && !Clipboard.bQuery && !Clipboard.bVykForm && !Clipboard.bProcedure) {
            // Only catalogue objects are copied onto a server.
            CommandNotAvailable(mPaste);
            return;
        }
        CatalogueCopySource copy;
        copy.sKey = Clipboard.sSourceKey;
        copy.iServer = Clipboard.iSourceServer;
        copy.bTable = Clipboard.bTable;
        copy.bQuery = Clipboard.bQuery;
        copy.bVykForm = Clipboard.bVykForm;
        copy.bProcedure = Clipboard.bProcedure;
        copy.bSingleObject = Clipboard.bLeafObject;
        copy.bBlankOwner = Clipboard.bBlankOwner;
        TreeView1.SetSelectedItem(target);
        Clipboard.bOwnerPrompted = false;
        if (!PasteCatalogueObjects(g_, TreeView1, *this, copy, sPendingCopyType, Clipboard.iToServer)) return;
        // The copy runs from Timer1, once the menu command or the drop has returned.
        bPastePending = true;
        Timer1.SetEnabled(true);
        return;
    }
    HourglassOn(g_);
    if (publicTarget) {
        // A folder still being fetched is retrieved first. One whose retrieval failed (the user was
        // told) takes nothing: its save would drop the children the server holds.
        if (!EnsurePublicNodesRetrieved(g_, *target)) return;
        target = TreeView1.Nodes().Find(targetKey);
        source = TreeView1.Nodes().Find(Clipboard.sSourceKey);
        if (!target || !source || !ChildrenRetrieved(*target)) return;
    }
    if (Clipboard.bFavorite && !CutCopySourceExists()) return;
    const std::string sourceKey = Clipboard.sSourceKey;
    const bool container = targetKey == "FAV" || targetKey == "*WASTE" || text::StartsWith(target->Image(), "Stack");
    if (Clipboard.bCut && Clipboard.bFavorite && !publicSource && !publicTarget && container && sourceKey != "FAV" &&
        sourceKey != "*WASTE") {
        // A copy with the source sent to the recycle bin would leave the bin a second copy that no
        // restore brings back, and move the selection off what was pasted.
        HourglassOff(g_);
        MoveCutFavourite(*source, *target);
        return;
    }
    // The copy and the removal of a personal cut source are one change of the store: a session
    // ended between them would keep both.
    std::optional<vyk::registry::WriteGroup> whole;
    if (Clipboard.bCut && Clipboard.bFavorite && !publicSource) whole.emplace();
    SubtreeCopyOptions options;
    if (publicSource || Clipboard.bFavorite) {
        options.strServer = ServerNameAt(g_, g_.iCurrentServerIndex);
        options.bReturnTopNewKey = true;
        options.bPublicReportBeingCopied = true;
        options.bPastingFavsToFAv = Clipboard.bFavorite && !publicSource;
    } else {
        options.strServer = ServerNameAt(g_, Clipboard.iSourceServer);
    }
    bool written = false;
    const std::string top = CopyDraggedItems(source, targetKey, options, written);
    if (publicTarget && written) {
        // A public root carries the marker too, so that its child list is written back.
        MarkPublicChange(g_, target->Image() == "FolderR" ? target : nullptr, targetServer);
        mSaveReport.SetEnabled(true);
    }
    // A copy that wrote nothing keeps a cut source where it is.
    if (Clipboard.bCut && written) {
        HourglassOff(g_);
        std::string key = Clipboard.sSourceKey;
        TreeView1.SetSelectedItem(source);
        TreeView1.SetDropHighlight(source);
        DeleteSelectedNode(key, false);
        if (whole) whole->End();
        // The delete selected the source's neighbour; the next command is meant for the copy.
        if (forms::Node* copy = top.empty() ? nullptr : TreeView1.Nodes().Find(top)) {
            copy->EnsureVisible();
            TreeView1.SetSelectedItem(copy);
            TreeView1.SetDropHighlight(copy);
            TreeView1_NodeClick(*copy);
        }
    }
}

void FrmSelectQry::MoveCutFavourite(forms::Node& source, forms::Node& into) {
    forms::Node* oldParent = source.Parent();
    if (!oldParent || &source == &into) return;
    // A folder does not go inside itself or below it.
    const forms::Node* up = &into;
    if (IsNodeUnder(up, source)) return;
    const std::string intoKey = into.Key(), oldParentKey = oldParent->Key();
    // The receiving folder's children come after the moved one: moving each to the end again
    // keeps their order and their subtrees.
    std::vector<forms::Node*> after;
    for (forms::Node* c = into.Child(); c; c = c->Next())
        if (c != &source) after.push_back(c);
    LockWindowUpdate(TreeView1.hWnd());
    g_.bSuppressTreeEvents = true;
    try {
        source.SetParent(&into);
        for (forms::Node* n : after) n->SetParent(&into);
    } catch (const vyk::com::VbError&) {
        // The tree refused a step: the child lists below are written as the tree now stands.
    }
    {
        vyk::registry::WriteGroup group;
        StackSaveOrder(g_, intoKey, TreeView1);
        if (oldParentKey != intoKey) StackSaveOrder(g_, oldParentKey, TreeView1);
    }
    if (text::StartsWith(into.Image(), "Stack") && into.ExpandedImage().empty()) into.SetExpandedImage("StackOpen");
    into.SetExpanded(true);
    g_.bSuppressTreeEvents = false;
    source.EnsureVisible();
    LockWindowUpdate(nullptr);
    TreeView1.SetSelectedItem(&source);
    TreeView1.SetDropHighlight(&source);
    TreeView1_NodeClick(source);
    MenuSetUP();
}

void FrmSelectQry::mPaste_Click() {
    PasteCutCopySource();
    HourglassOff(g_);
}
void FrmSelectQry::mLocalQuery_Click() { GetLocalQuery(false); }

void FrmSelectQry::Export_Click() {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const bool isRoot = node->Key() == "FAV";
    const bool folder = isRoot || text::StartsWith(node->Image(), "Stack");
    // Each question is the export warning, whose box also chooses whether the import overwrites.
    auto ask = [&](int message) {
        bool cancelled = false;
        if (!ConfirmFavoritesExport(LoadResString(message), message, cancelled)) return vbCancel;
        return g_.WarningAnswers.bYes ? vbYes : vbNo;
    };
    int mode = 0;
    if (folder && node->Children() > 0) {
        const int answer = ask(1101);
        if (answer == vbYes) mode = 3;
        else if (answer == vbNo && !isRoot) mode = 4;
    } else if (folder) {
        if (isRoot) return;
        const int answer = ask(1100);
        if (answer == vbYes || answer == vbNo) mode = 4;
    } else if (!node->Parent() || node->Parent()->Children() < 2) {
        mode = 1;
    } else {
        int reports = 0;
        for (const forms::Node* c = node->Parent()->Child(); c; c = c->Next())
            if (!text::StartsWith(c->Image(), "Stack")) ++reports;
        if (reports <= 1) {
            mode = 2;
        } else {
            const int answer = ask(1102);
            if (answer == vbYes) mode = 1;
            else if (answer == vbNo) mode = 2;
        }
    }
    if (mode != 0) ExportFavoritesFile(*node, mode);
}

bool FrmSelectQry::ConfirmFavoritesExport(const std::string& message, std::int32_t helpContext, bool& cancelled) {
    frmWarning warning(g_, nullptr);
    warning.bExportFav = true;
    warning.sMessage = message;
    warning.lHelpContextID = helpContext;
    warning.Load();
    if (warning.Loaded()) warning.Show(vbModal, this);
    const bool answered = g_.WarningAnswers.bYes || g_.WarningAnswers.bNo;
    if (!answered) cancelled = true;
    return answered;
}

void FrmSelectQry::ExportFavoritesFile(const forms::Node& node, int mode) {
    CommonDialog1.SetFileName("");
    CommonDialog1.SetFilter(LoadResString(1215));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(1216));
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
    HourglassOn(g_);
    std::string content, badValue;
    // A carriage return inside a value would split its pair and shift every later one: no file.
    if (!FormatFavoritesExportFile(CollectExportRows(g_, node, mode), g_.bOverWriteExistingFavs, content, badValue)) {
        HourglassOff(g_);
        MsgBox(InsertStrings({badValue}, LoadResString(41211)), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
        return;
    }
    const bool written = WriteTextFile(content, path, TextFileEncoding::Ansi);
    HourglassOff(g_);
    if (!written) {
        ShowErrorMessage(g_, InsertStrings({path}, LoadResString(41212)));
        return;
    }
    MsgBox(LoadResString(1218), g_.MsgBoxRtlFlags, g_.AppTitle);
}

void FrmSelectQry::Import_Click() {
    CommonDialog1.SetFileName("");
    CommonDialog1.SetFilter(LoadResString(1210));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(1211));
    CommonDialog1.SetInitDir(GetLastFilePath(g_));
    CommonDialog1.SetFlags(4100); // the file must exist, no read-only box
    CommonDialog1.SetCancelError(true);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        return; // cancelled
    }
    const std::string path = CommonDialog1.FileName();
    if (path.empty()) return;
    Refresh();
    SaveLastFilePath(g_, path, false);
    HourglassOn(g_);
    ImportFavoritesFile(path);
    HourglassOff(g_);
}

void FrmSelectQry::ImportFavoritesFile(const std::string& path) {
    // An import the start was given that does not reach its end is a failure of the start: its
    // exit status says so (EndOfStartStatus looks for this entry).
    struct NoteStartImportFailure {
        Globals& g;
        const std::string& path;
        bool imported = false;
        ~NoteStartImportFailure() {
            if (!imported && path == g.sImportAtStart)
                g.FailedReports.push_back(InsertStrings({LoadResString(1209), path}, LoadResString(41014)));
        }
    } noteFailure{g_, path};
    // The note that an import runs stays up until the import ends, whichever way.
    HourglassOn(g_);
    FrmImport note(g_);
    note.Show(vbModeless, this);
    note.Refresh();
    DoEvents();
    struct CloseNote {
        FrmImport& note;
        ~CloseNote() {
            if (note.Loaded()) note.Unload();
        }
    } closeNote{note};
    const auto failed = [&](const std::string& reason) {
        HourglassOff(g_);
        MsgBox(LoadResString(1209) + "\r" + reason, g_.MsgBoxRtlFlags, g_.AppTitle);
    };
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            failed(path);
            return;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    FavoritesImport import;
    std::string reason;
    switch (ParseFavoritesImport(TextOfFileBytes(bytes), import, reason)) {
    case ImportCheck::NotAFavouritesFile:
        HourglassOff(g_);
        MsgBox(LoadResString(1213), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 1213);
        return;
    case ImportCheck::BadCount:
        HourglassOff(g_);
        MsgBox(LoadResString(1214), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
        return;
    // The file is named: a start given it ends with this message alone.
    case ImportCheck::Refused: failed(reason + " (\u200E" + path + "\u200F)"); return;
    case ImportCheck::Ok: break;
    }
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if (!fav) return;
    // Servers are mapped before anything is stored, so that a refused mapping leaves no trace.
    std::vector<std::pair<std::string, std::string>> mapping{{"", ""}};
    for (ImportedEntry& entry : import.entries)
        for (ExportRow& row : entry.values)
            if (row.name == "Server" && !MapServerName(g_, row.value, &mapping)) {
                failed(row.value);
                return;
            }
    const bool overwrite = import.overwrite && fav->Children() > 0;
    if (overwrite &&
        MsgBox(LoadResString(1103), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 1103) != vbYes)
        return;
    // From here the import is one change of the store, the old favourites' move to the recycle
    // bin included: a session ended at any moment leaves the favourites of before or of after.
    std::optional<vyk::registry::WriteGroup> whole(std::in_place);
    std::vector<std::string> before;
    if (overwrite) {
        for (const forms::Node* c = fav->Child(); c; c = c->Next()) before.push_back(c->Key());
        TreeView1.SetSelectedItem(fav);
        TreeView1.SetDropHighlight(fav);
        MoveToTrash(true);
    }
    if (!StoreFavoritesImport(g_, import, reason)) {
        whole.reset();
        // The store took nothing back to the bin; neither does the tree.
        g_.bSuppressTreeEvents = true;
        for (const std::string& key : before)
            if (forms::Node* node = TreeView1.Nodes().Find(key)) try {
                    node->SetParent(fav);
                } catch (const vyk::com::VbError&) {
                    // Left where it is; the next start shows it where the store keeps it.
                }
        g_.bSuppressTreeEvents = false;
        failed(reason);
        return;
    }
    HourglassOn(g_);
    LockWindowUpdate(TreeView1.hWnd());
    const std::string text = fav->Text(), image = fav->Image(), expanded = fav->ExpandedImage();
    TreeView1.Nodes().Remove(fav->Key());
    forms::Node& root = TreeView1.Nodes().Exists("PUBLIC") ? TreeView1.Nodes().Add("PUBLIC", tvwPrevious, "FAV", text, image)
                                                           : TreeView1.Nodes().Add("PORTAL", tvwChild, "FAV", text, image);
    if (!expanded.empty()) root.SetExpandedImage(expanded);
    root.SetSorted(false);
    g_.bSuppressTreeEvents = true;
    MoveEntriesUnderKey(g_, "FAV", true);
    whole.reset();
    g_.RegEnumArray.assign(1, RegEnumRow{});
    vykbv::LoadFavoritesTree(g_, "FAV", TreeView1, false, true, false, false);
    g_.bSuppressTreeEvents = false;
    root.SetExpanded(true);
    root.EnsureVisible();
    LockWindowUpdate(nullptr);
    TreeView1.SetSelectedItem(&root);
    note.Unload();
    HourglassOff(g_);
    noteFailure.imported = true;
    MsgBox(LoadResString(1212), g_.MsgBoxRtlFlags, g_.AppTitle);
    MenuSetUP();
}

} // namespace vykbv
