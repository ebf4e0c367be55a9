// The save of public-folder changes: the tree walk, the two passes and the commit per server.
#include "vykbv/publicfolders/PublicSave.h"

#include <algorithm>
#include <cmath>

#include "platform/com/conversions.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

namespace {

forms::Node* FindNode(Globals& g, const std::string& key) {
    return g.MainWindow ? g.MainWindow->ReportTreeView().Nodes().Find(key) : nullptr;
}

// A trailing 'Y' in the tag marks a folder that has to be rewritten. CollectTreeChanges turns the
// mark into a recorded change, and MarkParentRewrite sets it together with one.
bool EndsInMarker(const forms::Node& node) { return !node.Tag().empty() && node.Tag().back() == 'Y'; }

void DropMarker(forms::Node& node) {
    if (EndsInMarker(node)) node.SetTag(node.Tag().substr(0, node.Tag().size() - 1));
}

// Resource text 111 is what the tree shows in place of children that have not been retrieved. The
// save must not take such a child for a real entry when it stores a folder's order.
bool HasOnlyPlaceholderChild(const forms::Node& node) {
    return node.Children() == 1 && node.Child()->Text() == LoadResString(111);
}

// A rewrite is checked as removals and moves are: the user's right and the stamp the tree holds.
bool CheckRewrite(Globals& g, const PublicChange& c, std::int16_t server) {
    if (c.bRootFolder) {
        std::string stamp;
        bool mayChange = false, second = false, owner = false;
        if (!ReadPublicNodeRow(g, " ROOT", "TOP", server, stamp, mayChange, second, owner)) return false;
        const auto known = g.Public.RootStamps.find(server);
        // The stamp may be the one known from the last read or write, or this save's own, which
        // means that the row was already written during the running save.
        const bool current = stamp == g.Public.SaveStamp || (known != g.Public.RootStamps.end() && known->second == stamp);
        return mayChange && current;
    }
    std::string parentPart, nodePath;
    if (!SplitPublicNodeKey(parentPart, nodePath, c.NodeKey)) return false;
    // A path without a colon lies directly under the root and is itself the id. Otherwise, with
    // parent part "A" and path "A:B", the id is "B" and the parent is "A:".
    const bool underRoot = nodePath.find(':') == std::string::npos;
    const std::string id = underRoot ? nodePath : nodePath.substr(parentPart.size() + 1);
    const std::string parent = underRoot ? std::string(" ROOT") : parentPart + ":";
    std::string stamp;
    bool mayChange = false, second = false, owner = false;
    if (!ReadPublicNodeRow(g, id, parent, server, stamp, mayChange, second, owner)) return false;
    // Here ownership is enough in place of the right to change; for the root folder above, only
    // that right counts.
    return (mayChange || owner) && IsPublicNodeCurrent(g, stamp, c.NodeKey, std::string());
}

// Used by the first pass for the parent of a published or moved node; the second pass then does
// the rewrite. The marker test keeps a parent with several changed children from being recorded
// once for each of them.
void MarkParentRewrite(Globals& g, std::int16_t server, const std::string& parentKey) {
    forms::Node* parent = FindNode(g, parentKey);
    if (!parent || parent->Image() == "FolderR" || EndsInMarker(*parent)) return;
    RecordPublicChange(g, server, parentKey, false, false, false, true, std::string());
    parent->SetTag(parent->Tag() + "Y");
}

// The save's progress on the cancel window; a window that cannot show it does not stop the save.
void ShowSaveProgress(Globals& g) {
    FrmSelectQry* window = MainForm(g);
    if (g.Mm.IsNothing() || !window) return;
    try {
        g.Mm.Call("ShowProgress", true, static_cast<std::int32_t>(window->Width()), static_cast<std::int32_t>(window->Height()),
                  static_cast<std::int32_t>(window->Left()), static_cast<std::int32_t>(window->Top()));
    } catch (const vyk::com::VbError&) {
    }
}

void SetProgressMax(Globals& g, std::size_t max) {
    if (g.Mm.IsNothing()) return;
    try {
        g.Mm.Call("SetProgressMax", static_cast<std::int32_t>(max == 1 ? 2 : max));
    } catch (const vyk::com::VbError&) {
    }
}

long ProgressValue(Globals& g) {
    if (g.Mm.IsNothing()) return 0;
    try {
        return ::CLng(g.Mm.Get("ProgressValue"));
    } catch (const vyk::com::VbError&) {
        return 0;
    }
}

void SetProgressValue(Globals& g, long value) {
    if (!g.Mm.IsNothing()) {
        try {
            g.Mm.Let("ProgressValue", static_cast<std::int32_t>(value));
        } catch (const vyk::com::VbError&) {
        }
    }
    // The window is repainted even when there is no progress object.
    if (FrmSelectQry* window = MainForm(g)) window->Refresh();
}

} // namespace

std::string ParentKeyFromNodeKey(const std::string& key, std::int16_t server) {
    const std::string root = "*??S" + std::to_string(server);
    for (std::size_t n = key.size(); n-- > 0;) {
        if (key.compare(0, n, root) == 0 && n == root.size()) return root;
        if (key[n] == ':') return key.substr(0, n);
    }
    return std::string();
}

// Compares where a node hangs now with the parent its key names, since the key keeps the old place
// until the move is saved. Works through the node, its siblings and their children; thisNodeOnly
// limits it to the single node.
void CollectTreeChanges(Globals& g, std::int16_t server, forms::Node* node, bool ancestorMoved, bool thisNodeOnly) {
    const std::string retrieving = LoadResString(111);
    for (forms::Node* n = node; n; n = thisNodeOnly ? nullptr : n->Next()) {
        bool moved = false;
        if (n->Key().rfind("*??S", 0) != 0) {
            if (n->Text() != retrieving) RecordPublicChange(g, server, n->Key(), false, true, false, false, std::string());
        } else {
            if (EndsInMarker(*n)) {
                RecordPublicChange(g, server, n->Key(), false, false, false, true, std::string());
                DropMarker(*n);
            }
            if (n->Image() != "FolderR") {
                const std::string expected = ParentKeyFromNodeKey(n->Key(), server);
                const bool elsewhere = n->Parent() && n->Parent()->Key() != expected;
                // Nodes below a moved one are recorded as moves too, because their keys contain
                // the old path. Their old parent stays empty, as they still hang under the same
                // folder.
                if (elsewhere || ancestorMoved) {
                    moved = true;
                    RecordPublicChange(g, server, n->Key(), false, false, true, false, elsewhere ? expected : std::string());
                    // The folder the node has left must be rewritten as well, because it has lost
                    // a child.
                    if (elsewhere) RecordPublicChange(g, server, expected, false, false, false, true, std::string());
                }
            }
        }
        if (!thisNodeOnly && n->Child()) CollectTreeChanges(g, server, n->Child(), moved, false);
    }
}

// Unless plain is set, a random number from 1 to 32000 follows the server's time, so two saves
// that read the same time will hardly ever share a stamp.
bool GetServerTimestamp(Globals& g, std::string& out, std::int16_t server, bool showErrors, bool plain) {
    PublicRows rows;
    bool noRows = false;
    if (!RunPublicReportStatement(g, 17, rows, server, noRows, false, showErrors, false)) return false;
    if (rows.empty() || rows[0].empty() || rows[0][0].empty()) return false;
    if (plain) {
        out = rows[0][0];
        return true;
    }
    std::uniform_int_distribution<int> draw(1, 32000);
    out = rows[0][0] + " " + std::to_string(draw(g.FavoriteKeyRandom));
    return true;
}

// Collects the changes from the tree, publishes and moves in a first pass, rewrites and removes in
// a second, then stamps the root and commits. Most failures just return false: the caller does the
// rollback, or resets the server objects after a cancel.
bool SaveServerPublicChanges(Globals& g, std::int16_t server) {
    ServerEntry& entry = g.ServerList[static_cast<std::size_t>(server)];
    g.Public.NodeAuthCollection.clear();
    const std::string rootKey = "*??S" + std::to_string(server);
    forms::Node* root = FindNode(g, rootKey);
    if (root) {
        // The root is visited alone, since walking on to its siblings would leave this server's
        // part of the tree. Its children are then walked in full.
        CollectTreeChanges(g, server, root, false, true);
        if (root->Child()) CollectTreeChanges(g, server, root->Child(), false, false);
    }
    // Element 0 of PublicChanges is unused, so the count is the size less one. That is why the
    // list is emptied with resize(1): an empty vector would make this subtraction wrap around.
    const std::size_t n = entry.PublicChanges.size() - 1;
    // Nothing recordable: there is nothing to write and nothing to commit.
    if (n == 0) return true;
    ShowSaveProgress(g);
    SetProgressMax(g, n);
    const std::int16_t runServer = StatementServer(g, server);
    ServerEntry& run = g.ServerList[static_cast<std::size_t>(runServer)];
    if (run.bConnected && !run.oProduct.IsNothing()) ResetServerObject(run.oProduct);
    g.LastErrorHelpId.clear();
    // The first attempt is silent. If it fails, the server is marked as not connected, which makes
    // the runner ask ConnectServer for a connection again, and the second attempt may show its
    // error.
    if (!GetServerTimestamp(g, g.Public.SaveStamp, server, false, false)) {
        run.bConnected = false;
        if (!GetServerTimestamp(g, g.Public.SaveStamp, server, true, false)) return false;
    }
    if (!TouchChangedPublicNodes(g, server)) return false;

    // The bound stays at the count from before the pass, so parent rewrites recorded on the way
    // wait for the second pass.
    for (std::size_t i = 1; i <= n && i < entry.PublicChanges.size(); ++i) {
        // A copy, because the calls below can record further changes, and a growing vector would
        // invalidate a reference.
        PublicChange c = entry.PublicChanges[i];
        if (c.bPublish) {
            forms::Node* node = FindNode(g, c.NodeKey);
            if (!node) continue;
            const std::string parentKey = node->Parent() ? node->Parent()->Key() : std::string();
            std::string key = c.NodeKey;
            if (!SavePublicNode(g, key, server, true, false, false, false)) return false;
            MarkParentRewrite(g, server, parentKey);
        } else if (c.bMove) {
            if (!FindNode(g, c.NodeKey)) continue;
            std::string key = c.NodeKey;
            if (!MovePublicNode(g, key, server, c.OldParentKey, i)) return false;
            forms::Node* node = FindNode(g, key);
            // Taken only after the move, which may have recorded changes, and no longer used once
            // MarkParentRewrite runs. The entry gets the node's new key and, if the node has
            // children, becomes a rewrite for the second pass.
            PublicChange& stored = entry.PublicChanges[i];
            stored.NodeKey = key;
            stored.bRewrite = node && node->Children() > 0;
            stored.bMove = false;
            stored.OldParentKey.clear();
            if (node && node->Parent()) MarkParentRewrite(g, server, node->Parent()->Key());
        }
        // The first pass fills at most three quarters of the bar: change 4 gives 3. Change 1 would
        // give 0 and is raised to 1.
        SetProgressValue(g, std::max(1L, static_cast<long>(static_cast<double>(i) * 0.75)));
    }

    const std::size_t m = entry.PublicChanges.size() - 1;
    // Moves the bar to the longer list without a jump: a value of 3 out of 4 changes becomes 6
    // when there are now 8.
    long value = static_cast<long>(static_cast<double>(ProgressValue(g)) / static_cast<double>(n) * static_cast<double>(m));
    SetProgressMax(g, m);
    if (value != 0) SetProgressValue(g, value);
    std::size_t processed = 0;
    // Runs from the end of the list, so rewrites appended by the first pass come before the
    // earlier entries.
    for (std::size_t i = m; i >= 1; --i) {
        if (++processed % 4 == 0 && value < static_cast<long>(m)) SetProgressValue(g, ++value);
        const PublicChange c = entry.PublicChanges[i];
        if (c.bRewrite) {
            forms::Node* node = FindNode(g, c.NodeKey);
            if (node) {
                if (!CheckRewrite(g, c, server)) {
                    RollbackStatementServer(g, server);
                    return false;
                }
                // A folder whose children were never retrieved keeps its stored order; the tree
                // has only the placeholder to offer.
                if (!HasOnlyPlaceholderChild(*node) && g.MainWindow)
                    StackSaveOrder(g, c.NodeKey, g.MainWindow->ReportTreeView());
                std::string key = c.NodeKey;
                if (!SavePublicNode(g, key, server, false, c.bRootFolder, false, false)) return false;
                // The node is looked up again because saving takes the key by reference and may
                // have changed it.
                if (forms::Node* again = FindNode(g, key)) DropMarker(*again);
            }
        } else if (c.bRemove && c.NodeKey.rfind("*??S", 0) == 0) {
            // Reached only for keys with the server prefix. An entry that is also marked as a
            // rewrite took the branch above and is not removed.
            if (!RemovePublicNode(g, c.NodeKey, server, std::string(), false)) return false;
        }
    }
    if (!StampPublicRoot(g, server)) {
        RollbackStatementServer(g, server);
        return false;
    }
    entry.PublicChanges.resize(1);
    long committed = -1;
    try {
        committed = ::CLng(run.oProduct.Call("commit"));
    } catch (const vyk::com::VbError&) {
        committed = -1;
    }
    // A commit the server refused saved nothing: the save has failed.
    if (committed != 0) return false;
    // Stored only after the commit, so that CheckRewrite compares the root with a stamp the server
    // really holds.
    g.Public.RootStamps[server] = g.Public.SaveStamp;
    return true;
}

// Each changed server is saved and committed by itself. A failure is reported and that server's
// tree reloaded, then the loop goes on, so other servers' changes are still saved.
void SaveChangesToPublicReports(Globals& g) {
    FrmSelectQry* window = MainForm(g);
    if (window) window->ChangeMenuDisableEnable(false);
    for (std::size_t i = 1; i < g.ServerList.size(); ++i) {
        ServerEntry& entry = g.ServerList[i];
        if (!entry.bPublicChanged) continue;
        const std::int16_t server = static_cast<std::int16_t>(i);
        entry.bPublicChanged = false;
        SetCancelWindow(g, true, LoadResString(110), 0, true, true, 0, window ? window->hWnd() : nullptr);
        g.bSavingPublicFavorites = true;
        bool saved = false;
        // An error raised anywhere in the save is treated like a returned false and takes the same
        // path of messages, rollback and reload.
        try {
            saved = SaveServerPublicChanges(g, server);
        } catch (const vyk::com::VbError&) {
            saved = false;
        }
        if (!saved) {
            if (g.bCancelAll) {
                // After a cancel the server objects are reset instead of rolled back, and the flag
                // is cleared so that the next server's save does not start out cancelled.
                ResetAllServerObjects(g, false);
                g.bCancelAll = false;
                MsgBox(LoadResString(40020), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
            } else {
                if (g.LastErrorHelpId != "231288")
                    MsgBox(LoadResString(30157), vbCritical | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 30157);
                g.LastErrorHelpId.clear();
                RollbackStatementServer(g, server);
            }
            // The tree and the store still show edits the server does not hold: they are dropped and
            // the server's public folders retrieved anew.
            g.bSavingPublicFavorites = false;
            entry.PublicChanges.resize(1);
            MsgBox(InsertStrings({entry.sServer}, LoadResString(41261)), vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
            ReloadPublicRoot(g, server);
        }
        g.bSavingPublicFavorites = false;
        entry.PublicChanges.resize(1);
        entry.bPublicChanged = false;
    }
    // The loop has no early return, so the cancel window is closed and the menus are enabled again
    // after failed saves too.
    SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
    if (window) {
        window->ChangeMenuDisableEnable(true);
        window->MenuSetUP();
    }
    HourglassOff(g);
}

} // namespace vykbv
