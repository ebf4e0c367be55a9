// Public folders retrieved from the package into the favourites store and the report tree.
#include "vykbv/publicfolders/PublicFolderTree.h"

#include <cctype>
#include <set>

#include "platform/forms/MsgBox.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Gives null while there is no main window, so callers test the result before touching the tree;
// the store can still be written without it.
forms::TreeView* TreeOf(Globals& g) { return g.MainWindow ? &g.MainWindow->ReportTreeView() : nullptr; }

bool AllDigits(const std::string& s) {
    // An empty string is refused, which is what makes ValidNodePath reject doubled, leading and
    // trailing colons.
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A node path as the server gives it: " ROOT", or ids of digits joined by ":".
bool ValidNodePath(const std::string& path) {
    if (path == " ROOT") return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        // For "12:7" the pieces are "12" and then "7". For "12:" the second piece is empty and the
        // path is refused.
        if (!AllDigits(path.substr(start, colon == std::string::npos ? std::string::npos : colon - start))) return false;
        if (colon == std::string::npos) return true;
        start = colon + 1;
    }
}

// Callers drop only the refused row or value and go on with the rest.
void LogRefused(Globals& g, const std::string& what) {
    std::string message = LoadResString(41086) + "\r" + what;
    std::string header;
    bool noBox = true;
    ShowErrorMessage(g, vyk::com::Variant(), message, noBox, true, header, 0, false, false);
}

void Save(Globals& g, const std::string& key, const std::string& name, const std::string& value) {
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value);
}

// The children of a public entry as tree nodes; recursing into stacks when asked.
void LoadPublicChildren(Globals& g, forms::TreeView& tree, const std::string& parentKey, bool recursive,
                        std::set<std::string>& onPath) {
    // onPath holds the keys from the starting folder down to the current one. A failed insert
    // means the stored child lists loop back on themselves, and the recursion stops there.
    if (!onPath.insert(parentKey).second) return;
    const std::vector<std::string> children = ReadChildList(g, parentKey);
    for (std::size_t n = 0; n < children.size(); ++n) {
        const std::string& key = children[n];
        // The child list comes from the store, so each key is checked before it becomes a node. A
        // key already in the tree is skipped because node keys must be unique there.
        if (!IsValidPublicNodeKey(key) || tree.Nodes().Exists(key) || onPath.count(key)) continue;
        // The number follows the position in the stored list, not the count of nodes added: if the
        // second child is skipped, the third is still passed as "Open3".
        if (!AddFavoriteNode(g, key, parentKey, tree, "Favorites\\", "Open" + std::to_string(n + 1), true, recursive,
                             false))
            continue;
        if (recursive && tree.Nodes()(key).Image() == "StackClosed") LoadPublicChildren(g, tree, key, true, onPath);
    }
    // Only ancestors count as a loop, so the key is released once its branch is done.
    onPath.erase(parentKey);
}

// A folder not yet retrieved has one child carrying string 111. The count is tested first, so
// Child() is not null when its text is read.
bool HasOnlyPlaceholder(const forms::Node& node) {
    return node.Children() == 1 && node.Child()->Text() == LoadResString(111);
}

// The flag ends up false whatever it was on entry, so a caller that needs tree events held back
// must set it again.
void ExpandShown(Globals& g, forms::Node& node) {
    g.bSuppressTreeEvents = true;
    ExpandNodeTree(node);
    node.EnsureVisible();
    g.bSuppressTreeEvents = false;
}

// Walks the siblings from first onwards and goes down only into folders that already have real
// children. Retrieval replaces what is below n but leaves n itself in place, so the step to Next()
// still works.
void RetrievePlaceholderFolders(Globals& g, forms::Node* first, std::int16_t server, bool subtree) {
    for (forms::Node* n = first; n; n = n->Next()) {
        if (HasOnlyPlaceholder(*n)) RetrievePublicFolder(g, n->Key(), server, subtree);
        else if (n->Child()) RetrievePlaceholderFolders(g, n->Child(), server, subtree);
    }
}

} // namespace

bool IsValidPublicNodeKey(const std::string& key) {
    if (key.rfind("*??S", 0) != 0) return false;
    const std::size_t plus = key.find('+');
    if (plus == std::string::npos || !AllDigits(key.substr(4, plus - 4))) return false;
    const std::string path = key.substr(plus + 1);
    return path != " ROOT" && ValidNodePath(path);
}

void PreparePublicServer(Globals& g, std::int16_t server, const std::string& serverName) {
    InitPublicReportPackage(g, text::Trim(serverName), server, 0);
    // Index 0 is not accepted as a server. The resize leaves exactly one element in PublicChanges,
    // keeping the first if there was one.
    if (server > 0 && static_cast<std::size_t>(server) < g.ServerList.size())
        g.ServerList[static_cast<std::size_t>(server)].PublicChanges.resize(1);
}

bool SplitPublicNodeKey(std::string& parentPath, std::string& nodePath, const std::string& key) {
    const std::size_t plus = key.find('+');
    nodePath = plus == std::string::npos ? key : key.substr(plus + 1);
    if (plus == std::string::npos) {
        parentPath = " ROOT";
        return true;
    }
    const std::size_t colon = nodePath.rfind(':');
    if (colon != std::string::npos) parentPath = nodePath.substr(0, colon);
    return true;
}

// Builds four letters: the first characters of columns 1 to 3, then Y if columns 4 and 5 are
// equal, otherwise N. Thus "Y", "N", "N" with equal columns gives "YNNY". The search begins at
// start and moves it forward, so successive calls must ask for paths in the order of the rights
// rows.
void GetRightsTag(const PublicRows& rightsRows, const std::string& nodePath, std::string& tag, std::size_t& start) {
    tag = "NNNN";
    // The caller passes the path trimmed, so the root arrives here without its leading blank.
    if (nodePath == "ROOT") {
        tag = "YNNN";
        return;
    }
    const auto path = [&](std::size_t i) { return rightsRows[i].empty() ? std::string() : rightsRows[i][0]; };
    const auto cell = [&](std::size_t i, std::size_t c) {
        return c < rightsRows[i].size() ? text::Trim(rightsRows[i][c]) : std::string();
    };
    for (std::size_t i = start; i < rightsRows.size(); ++i) {
        const std::string p = path(i);
        if (p == nodePath) {
            std::size_t chosen = i;
            // A PUBLIC row gives way to a following row for the same path. Among the rows from
            // there on, the first whose columns 4 and 5 are equal wins.
            if (cell(i, 4) == "PUBLIC" && i + 1 < rightsRows.size() && path(i + 1) == nodePath) chosen = i + 1;
            for (std::size_t j = chosen; j < rightsRows.size() && path(j) == nodePath; ++j) {
                if (cell(j, 4) == cell(j, 5)) {
                    chosen = j;
                    break;
                }
            }
            start = chosen + 1;
            tag = cell(chosen, 1).substr(0, 1) + cell(chosen, 2).substr(0, 1) + cell(chosen, 3).substr(0, 1) +
                  (cell(chosen, 4) == cell(chosen, 5) ? "Y" : "N");
            // An empty cell adds no letter and would shift the others, so a short tag falls back
            // to no rights.
            if (tag.size() != 4) tag = "NNNN";
            return;
        }
        // A greater path of the same length means the wanted one has been passed, so the tag stays
        // "NNNN". Lengths must match because text order puts "12" before "9".
        if (p.size() == nodePath.size() && p > nodePath) {
            if (i > 0) start = i - 1;
            return;
        }
    }
}

// Each row holds a path, a sequence number, name and value pairs separated by CR, and a time
// stamp. A node may span several adjacent rows. The rows go into the store first, and the tree is
// then filled from the store.
void LoadPublicFolderRows(Globals& g, const std::string& folderKey, const PublicRows& folderRows,
                          const PublicRows& rightsRows, bool rootMode, bool subtree, bool limit54Set,
                          bool noRightsRows) {
    forms::TreeView* tree = TreeOf(g);
    const std::size_t plus = folderKey.find('+');
    const std::string head = rootMode || plus == std::string::npos ? folderKey + "+" : folderKey.substr(0, plus + 1);
    const std::string rootKey = head.substr(0, head.size() - 1);
    std::size_t start = 0;
    std::string tag = "NNNN";
    for (std::size_t r = 0; r < folderRows.size(); ++r) {
        const PublicRows::value_type& row = folderRows[r];
        if (row.size() < 4) continue;
        const std::string& path = row[0];
        if (!ValidNodePath(path)) {
            LogRefused(g, path);
            continue;
        }
        const std::string key = path == " ROOT" ? rootKey : head + path;
        // Sequence 0 is a node's first row. Its later rows keep the tag found here, and the rights
        // search advances once per node.
        if (text::Trim(row[1]) == "0") {
            if (limit54Set && noRightsRows) tag = "NNNN";
            else GetRightsTag(rightsRows, text::Trim(path), tag, start);
        }
        std::vector<std::string> pieces;
        // A false result ends the whole load: rows already handled stay saved, and the steps after
        // the loop are not reached.
        if (!SplitAtCR(row[2], pieces)) return;
        // Names and values alternate; a last name without a value is ignored.
        for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
            std::string value = pieces[i + 1];
            if (text::StartsWith(pieces[i], "Open")) {
                if (!AllDigits(text::Trim(value))) {
                    LogRefused(g, path + ":" + value);
                    continue;
                }
                value = head + (path == " ROOT" ? std::string() : path + ":") + text::Trim(value);
            }
            Save(g, key, pieces[i], value);
        }
        // Rows of one node are adjacent, so a change of path closes it. The tag, stamp and
        // sequence are then written once, the latter two from its last row.
        const bool lastOfNode = r + 1 == folderRows.size() || folderRows[r + 1].empty() || folderRows[r + 1][0] != path;
        if (lastOfNode) {
            Save(g, key, "Perm", tag);
            Save(g, key, "TIMESTAMP", row[3]);
            Save(g, key, "Seq", text::Trim(row[1]));
            if (path == " ROOT") {
                const std::int16_t server = ServerIndexFromKey(rootKey);
                g.Public.RootStamps[server] = row[3];
            }
        }
    }
    if (tree && tree->Nodes().Exists(folderKey)) {
        std::set<std::string> onPath;
        // A root load fills one level only, even when a subtree is asked for.
        LoadPublicChildren(g, *tree, folderKey, subtree && !rootMode, onPath);
    }
    // The root's stamp is kept in RootStamps, in memory; its stored copy and its rights are
    // removed again after the loop has written them.
    DeleteRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, rootKey), "TIMESTAMP");
    DeleteRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, rootKey), "Perm");
}

// Missing means a bad index, no connection or a failed folder read; Alone means a statement
// reported no rows; Failed means the rights could not be read.
PublicRootFill LoadPublicRoot(Globals& g, std::int16_t server, const std::string& rootKey) {
    if (server < 1 || static_cast<std::size_t>(server) >= g.ServerList.size()) return PublicRootFill::Missing;
    ServerEntry& entry = g.ServerList[static_cast<std::size_t>(server)];
    // A server listed without its node's preparation gets its package identity here.
    if (entry.ServerPackage.sCollectionID.empty()) {
        // The product names the collection of a server it has signed on to at least once.
        if (!EnsureServerConnected(g, StatementServer(g, server), true)) return PublicRootFill::Missing;
        InitPublicReportPackage(g, text::Trim(entry.sServer), server, 0);
    }
    entry.bPublicChanged = false;
    entry.PublicChanges.resize(1);
    // Dropped before reading, so a failed load leaves no stamp from an earlier one.
    g.Public.RootStamps.erase(server);
    // The connection used may belong to another entry of ServerList, so the connected flag and
    // product object are taken from that entry.
    const std::int16_t runServer = StatementServer(g, server);
    if (g.ServerList[static_cast<std::size_t>(runServer)].bConnected)
        ResetServerObject(g.ServerList[static_cast<std::size_t>(runServer)].oProduct);
    PublicRows folders, rights;
    bool noFolders = false, noRights = false;
    if (!RunPublicReportStatement(g, 25, folders, server, noFolders, false, true, false))
        return noFolders ? PublicRootFill::Alone : PublicRootFill::Missing;
    SetHostVar(g, 23, 1, vyk::com::Variant(std::string(" ROOT")));
    const bool rightsRead = RunPublicReportStatement(g, 23, rights, server, noRights, false, true, false);
    // With iLimit54 set, unreadable rights do not stop the load; an empty rights list then leaves
    // the folders at "NNNN".
    if (!rightsRead && !entry.iLimit54) return noRights ? PublicRootFill::Alone : PublicRootFill::Failed;
    LoadPublicFolderRows(g, rootKey, folders, rightsRead ? rights : PublicRows{}, true, false, entry.iLimit54, noRights);
    // Hiding the server now cleans its public favourites' entries out of the store.
    entry.bPublicFoldersLoaded = true;
    return PublicRootFill::Loaded;
}

// Reads the folder rows, then the rights rows, and replaces the placeholder only when both are
// settled. A key without "+", such as a server root, is ignored here.
void RetrievePublicFolder(Globals& g, const std::string& key, std::int16_t server, bool subtree) {
    forms::TreeView* tree = TreeOf(g);
    if (!tree || key.find('+') == std::string::npos) return;
    std::string parentPath, nodePath;
    SplitPublicNodeKey(parentPath, nodePath, key);
    std::string parentInput = " ROOT", nodeId = nodePath;
    if (nodePath.find(':') != std::string::npos) {
        // For "12:7:4" the parent input is "12:7:" and the id "4". A top folder "12" keeps the
        // parent " ROOT" and its whole path as id.
        parentInput = parentPath + ":";
        nodeId = nodePath.substr(parentInput.size());
    }
    const int folderSlot = subtree ? 2 : 1, rightsSlot = subtree ? 24 : 23;
    for (int slot : {folderSlot, rightsSlot}) {
        if (subtree) {
            SetHostVar(g, slot, 1, vyk::com::Variant(nodeId));
            SetHostVar(g, slot, 2, vyk::com::Variant(parentInput));
            // The pattern "12:7:4:%" matches everything below the folder but not a sibling such as
            // "12:7:41".
            SetHostVar(g, slot, 3, vyk::com::Variant(nodePath + ":%"));
        } else {
            SetHostVar(g, slot, 1, vyk::com::Variant(nodePath == " ROOT" ? nodePath : nodePath + ":"));
        }
    }
    PublicRows folders, rights;
    bool noFolders = false, noRights = false;
    const bool ok = RunPublicReportStatement(g, folderSlot, folders, server, noFolders, false, false, false);
    forms::Node* node = tree->Nodes().Find(key);
    if (!node) return;
    if (ok) {
        const bool rightsOk = RunPublicReportStatement(g, rightsSlot, rights, server, noRights, false, false, false);
        // A report of no rights rows is an answer, not a failure: the folders are shown with
        // "NNNN".
        if (rightsOk || noRights) {
            if (HasOnlyPlaceholder(*node)) tree->Nodes().Remove(*node->Child());
            LoadPublicFolderRows(g, key, folders, rights, false, subtree, false, false);
        } else {
            // The rights could not be read: the folder stays unretrieved rather than shown without them.
            MsgBox(InsertStrings({node->Text()}, LoadResString(41260)), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
            node->SetExpanded(false);
            return;
        }
    } else if (node->Children() == 1) {
        // A cancelled retrieval closes the folder without a message and keeps the placeholder, so
        // it can be opened again.
        if (g.Public.bExpandingPFCancelledPressed) {
            node->SetExpanded(false);
            return;
        }
        // The folder is really empty, so the placeholder goes.
        if (noFolders) {
            tree->Nodes().Remove(*node->Child());
        } else {
            // A failed retrieval keeps the placeholder: an empty-looking folder would lose its
            // children at the next save of its child list.
            MsgBox(InsertStrings({node->Text()}, LoadResString(41260)), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
            node->SetExpanded(false);
            return;
        }
    }
    if (subtree) {
        if (forms::Node* again = tree->Nodes().Find(key)) ExpandShown(g, *again);
    }
}

// Looks at first, the siblings after it and everything below them, and stops at the first sign of
// a change.
bool SubtreeHasLocalChanges(const forms::Node* first) {
    const std::string retrieving = LoadResString(111);
    for (const forms::Node* n = first; n; n = n->Next()) {
        const std::string& key = n->Key();
        const bool publicKey = key.find('+') != std::string::npos;
        if (!publicKey && n->Text() != retrieving) return true;
        if (!n->Tag().empty() && n->Tag().back() == 'Y') return true;
        if (publicKey && n->Parent() && key.find(n->Parent()->Key()) == std::string::npos) return true;
        if (n->Child() && SubtreeHasLocalChanges(n->Child())) return true;
    }
    return false;
}

// A folder holding only the placeholder is retrieved, one level or whole. One already filled is
// touched only for a whole subtree, and then only if parts of it are still missing.
void mPackages_Click(Globals& g, forms::Node& node) {
    forms::TreeView* tree = TreeOf(g);
    if (!tree) return;
    const std::string key = node.Key();
    const std::int16_t server = ServerIndexFromKey(key);
    const bool subtree = IsShiftDown() || g.Public.bDrillDownForPF;
    if (HasOnlyPlaceholder(node)) {
        RetrievePublicFolder(g, key, server, subtree);
        return;
    }
    if (!subtree) return;
    bool notWrite = false;
    if (!NotAllNodesBroughBack(node, notWrite, true)) {
        ExpandShown(g, node);
        return;
    }
    if (SubtreeHasLocalChanges(&node)) {
        // Local changes would be lost in a rebuild, so only the folders still holding a
        // placeholder are filled in.
        RetrievePlaceholderFolders(g, node.Child(), server, true);
    } else {
        g.bSuppressTreeEvents = true;
        while (node.Child()) tree->Nodes().Remove(*node.Child());
        // The retrieval writes the subtree's entries anew; keys of nodes no longer listed go too.
        tree->Nodes().Add(&node, tvwChild, NewFavoriteKey(g), LoadResString(111)).EnsureVisible();
        g.bSuppressTreeEvents = false;
        // A null handle releases any lock on window drawing, so the tree can repaint while the
        // retrieval runs.
        LockWindowUpdate(nullptr);
        RetrievePublicFolder(g, key, server, true);
    }
    // Looked up again by key, since the retrieval changes the tree.
    if (forms::Node* again = tree->Nodes().Find(key)) ExpandShown(g, *again);
}

// False means the user declined. True means the retrieval was started, not that it succeeded.
bool ShowfrmWarningForRetrievingPublicReports(Globals& g, forms::Node& node, bool, bool doNotPrompt) {
    if (!doNotPrompt) {
        const int answer = MsgBox(LoadResString(30007), vbYesNo | vbInformation | g.MsgBoxRtlFlags, g.AppTitle,
                                  ProgramHelpFile(g), 30007);
        if (answer != vbYes) return false;
    }
    // Makes mPackages_Click take the whole subtree without Shift being held; it must be cleared
    // afterwards, or later clicks would do the same.
    g.Public.bDrillDownForPF = true;
    HourglassOn(g);
    mPackages_Click(g, node);
    g.Public.bDrillDownForPF = false;
    HourglassOff(g);
    return true;
}

// Checks the drop target first and then the node itself. False means the user declined and the
// caller should stop; without a tree or the node there is nothing to retrieve, so the answer is
// true.
bool EnsurePublicNodesRetrieved(Globals& g, forms::Node& nodeToCheck) {
    forms::TreeView* tree = TreeOf(g);
    if (!tree) return true;
    // The key is copied because the first retrieval may remove nodeToCheck, which is not used
    // after this.
    const std::string key = nodeToCheck.Key();
    std::int16_t server = 0;
    bool agreed = false;
    if (forms::Node* target = tree->DropHighlight()) {
        if (IsPublicReportNode(g, target->Key(), server) && text::StartsWith(target->Image(), "Stack") &&
            HasOnlyPlaceholder(*target)) {
            LockWindowUpdate(nullptr);
            HourglassOff(g);
            if (!ShowfrmWarningForRetrievingPublicReports(g, *target, false, false)) {
                g.bSuppressTreeEvents = false;
                return false;
            }
            agreed = true;
        }
    }
    // The retrieval may have rebuilt the subtree the node lies in.
    forms::Node* node = tree->Nodes().Find(key);
    if (!node) return true;
    bool notWrite = false;
    if (IsPublicReportNode(g, key, server) && text::StartsWith(node->Image(), "Stack") &&
        NotAllNodesBroughBack(*node, notWrite, true)) {
        HourglassOff(g);
        LockWindowUpdate(nullptr);
        // Consent given for the drop target covers this node too, so the question is asked once.
        if (!ShowfrmWarningForRetrievingPublicReports(g, *node, false, agreed)) {
            g.bSuppressTreeEvents = false;
            return false;
        }
    }
    return true;
}

void ReloadPublicRoot(Globals& g, std::int16_t server) {
    forms::TreeView* tree = TreeOf(g);
    const std::string rootKey = "*??S" + std::to_string(server);
    if (server < 1 || static_cast<std::size_t>(server) >= g.ServerList.size()) return;
    if (tree) {
        if (forms::Node* root = tree->Nodes().Find(rootKey)) {
            g.bSuppressTreeEvents = true;
            while (root->Child()) tree->Nodes().Remove(*root->Child());
            g.bSuppressTreeEvents = false;
        }
    }
    // Every entry of this server's public folders goes; the retrieval writes them anew.
    for (const std::string& sub : SubKeyNames(g.SettingsRoot + "Favorites")) {
        if (sub.compare(0, rootKey.size(), rootKey) != 0) continue;
        if (sub.size() != rootKey.size() && sub[rootKey.size()] != '+') continue;
        DeleteKeyTree(g.SettingsRoot + "Favorites\\" + sub);
    }
    // Without a root node in the tree the stored entries are still deleted, but nothing is read
    // back.
    if (tree && tree->Nodes().Exists(rootKey)) LoadPublicRoot(g, server, rootKey);
}

} // namespace vykbv
