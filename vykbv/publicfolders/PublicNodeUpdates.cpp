// The change list of the public folders and the node-level checks and updates of a save.
#include <algorithm>

#include "platform/com/conversions.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/publicfolders/PublicSave.h"

namespace vykbv {

using vyk::com::Variant;

namespace {

// Keeps each server's list of pending public-folder changes and provides the checks and statements
// a save uses to touch, verify and delete nodes. Recording appends to PublicChanges, and the walks
// over that list begin at index 1. TouchChangedPublicNodes later goes through the list and marks
// its entries checked. A permission check runs from CheckPublicNodeWritable through NodePasses,
// which reads the server row and compares its stamp with the one after the "?" in the tree tag.
// The calls share g.Public.SaveStamp, the stamp of the running save, and g.Public.bNoRowFound,
// which tells a missing row from other failures.
forms::Node* FindNode(Globals& g, const std::string& key) {
    return g.MainWindow ? g.MainWindow->ReportTreeView().Nodes().Find(key) : nullptr;
}

ServerEntry* EntryOf(Globals& g, std::int16_t server) {
    // Servers count from 1, so index 0 and negative values give null, as does an index past the
    // list.
    if (server < 1 || static_cast<std::size_t>(server) >= g.ServerList.size()) return nullptr;
    return &g.ServerList[static_cast<std::size_t>(server)];
}

} // namespace

void RollbackStatementServer(Globals& g, std::int16_t server) {
    // The rollback goes to the entry StatementServer names for this server, which need not be the
    // server passed in.
    if (ServerEntry* e = EntryOf(g, StatementServer(g, server))) {
        try {
            // A rollback that raises VbError is ignored, so callers already on a failure path can
            // still return their own result.
            if (!e->oProduct.IsNothing()) e->oProduct.Call("rollback");
        } catch (const vyk::com::VbError&) {
        }
    }
}

void RecordPublicChange(Globals& g, std::int16_t server, const std::string& key, bool remove, bool publish, bool move,
                        bool rewrite, const std::string& oldParentKey) {
    ServerEntry* e = EntryOf(g, server);
    if (!e) return;
    if (remove && key.rfind("*??S", 0) != 0) return;
    // One rewrite per key is enough. The loop runs from the last entry down to index 1: with three
    // entries it looks at 2, then 1.
    if (rewrite)
        for (std::size_t i = e->PublicChanges.size(); i-- > 1;)
            if (e->PublicChanges[i].NodeKey == key && e->PublicChanges[i].bRewrite) return;
    e->bPublicChanged = true;
    PublicChange c;
    c.NodeKey = key;
    forms::Node* node = FindNode(g, key);
    // The image is read now, while recording. A key that is not in the tree gives false.
    c.bRootFolder = node && node->Image() == "FolderR";
    c.bRemove = remove;
    c.bPublish = publish;
    c.bMove = move;
    c.bRewrite = rewrite;
    if (move) {
        c.NodeIndex = key;
        c.OldParentKey = oldParentKey;
    }
    e->PublicChanges.push_back(c);
}

// Has to run while the node is still in the tree, because the server is found by climbing from the
// node to its "FolderR" ancestor. Without such an ancestor the server stays 0 and nothing is
// recorded.
void RecordPublicNodeDeletion(Globals& g, const std::string& key) {
    forms::Node* node = FindNode(g, key);
    if (!node || node->Image() == "Public") return;
    std::int16_t server = 0;
    for (forms::Node* n = node; n;) {
        if (n->Image() == "FolderR") {
            server = ServerIndexFromKey(n->Key());
            break;
        }
        n = n->Parent();
        if (!n || n->Image() == "PublicServer") break;
    }
    if (server == 0) return;
    RecordPublicChange(g, server, key, true, false, false, false, std::string());
}

void EnableSaveChangesToPublicFavs(Globals& g, const std::string& nodeKey) {
    forms::Node* node = FindNode(g, nodeKey);
    std::int16_t server = 0;
    if (!node || !IsPublicReportNode(g, node->Key(), server)) return;
    if (ServerEntry* e = EntryOf(g, server)) e->bPublicChanged = true;
    // A final "Y" after the stamp marks the node as changed locally: "YYNN?123" becomes
    // "YYNN?123Y". It is added once, and IsPublicNodeCurrent strips it before it compares stamps.
    if (node->Tag().empty() || node->Tag().back() != 'Y') node->SetTag(node->Tag() + "Y");
    MainForm(g)->MenuSetUP();
}

// Splits a node path into its id and parent path (" ROOT" for a top-level node).
static void IdAndParent(const std::string& nodePath, std::string& id, std::string& parent) {
    // "3:7:12" gives id "12" and parent "3:7:". The parent keeps its last colon, the form in which
    // the statements take it.
    const std::size_t colon = nodePath.rfind(':');
    id = colon == std::string::npos ? nodePath : nodePath.substr(colon + 1);
    parent = colon == std::string::npos ? std::string(" ROOT") : nodePath.substr(0, colon + 1);
}

// Mode "N" runs statement 15 with the save stamp alone and ignores nodePath. Any other mode runs
// statement 14 for one node, where the root folder is the row with id " ROOT" below parent "TOP".
bool TouchPublicRow(Globals& g, const std::string& nodePath, std::int16_t server, const std::string& mode) {
    if (mode == "N") return RunSlot(g, 15, server, {Variant(g.Public.SaveStamp)});
    std::string id = " ROOT", parent = "TOP";
    if (nodePath != " ROOT") IdAndParent(nodePath, id, parent);
    return RunSlot(g, 14, server, {Variant(id), Variant(parent)}, nullptr, nodePath == " ROOT");
}

static bool TouchPublicNode(Globals& g, const std::string& nodePath, std::int16_t server) {
    if (nodePath.empty()) return true;
    if (TouchPublicRow(g, nodePath, server, "Y")) return true;
    // A missing row does not roll back, so that TouchChangedPublicNodes can still insert the root
    // row within the same unit of work.
    if (!g.Public.bNoRowFound) RollbackStatementServer(g, server);
    return false;
}

// Marks every entry with this key, so a node that was changed several times is touched once: if
// entries 1 and 3 share a key, entry 3 is skipped after entry 1.
static void MarkChangesChecked(Globals& g, const std::string& key, std::int16_t server) {
    if (ServerEntry* e = EntryOf(g, server))
        for (std::size_t i = 1; i < e->PublicChanges.size(); ++i)
            if (e->PublicChanges[i].NodeKey == key) e->PublicChanges[i].bChecked = true;
}

bool TouchChangedPublicNodes(Globals& g, std::int16_t server) {
    ServerEntry* e = EntryOf(g, server);
    if (!e) return false;
    for (std::size_t i = 1; i < e->PublicChanges.size(); ++i) {
        const PublicChange c = e->PublicChanges[i];
        // A node to be published has no row on the server yet, so there is nothing to touch.
        if (c.bPublish || c.bChecked || c.NodeKey.rfind("*??S", 0) != 0) continue;
        if (c.bRootFolder) {
            // Cleared first, so that a miss left by an earlier statement is not taken for a
            // missing root row.
            g.Public.bNoRowFound = false;
            if (!TouchPublicNode(g, " ROOT", server)) {
                // A failure other than a missing root row ends the pass: the save must not commit.
                if (!g.Public.bNoRowFound) return false;
                g.Public.bNoRowFound = false;
                // The root row is inserted with empty text and sequence number 0, and its stamp is
                // remembered as the server's root stamp.
                if (!RunSlot(g, 3, server, {Variant(std::string(" ROOT")), Variant(std::string("TOP")), Variant(std::string()),
                                        Variant(std::int32_t(0)), Variant(g.Public.SaveStamp)}))
                    return false;
                g.Public.RootStamps[server] = g.Public.SaveStamp;
            }
        } else {
            std::string parentPath, nodePath;
            if (!SplitPublicNodeKey(parentPath, nodePath, c.NodeKey)) return false;
            if (!TouchPublicNode(g, nodePath, server)) return false;
        }
        e->PublicChanges[i].bChecked = true;
        MarkChangesChecked(g, c.NodeKey, server);
    }
    return true;
}

// The empty path has no effect, since mode "N" does not look at it.
bool StampPublicRoot(Globals& g, std::int16_t server) { return TouchPublicRow(g, std::string(), server, "N"); }

bool ReadPublicNodeRow(Globals& g, std::string nodeId, const std::string& parentPath, std::int16_t server,
                       std::string& stamp, bool& mayChange, bool& secondRight, bool& owner) {
    if (!nodeId.empty() && nodeId[0] == ':') nodeId.erase(0, 1);
    PublicRows rows;
    // The first row must have at least five columns. On false the output parameters keep the
    // values the caller gave them.
    if (!RunSlot(g, 13, server, {Variant(nodeId), Variant(parentPath)}, &rows) || rows.empty() || rows[0].size() < 5)
        return false;
    mayChange = rows[0][0] == "Y";
    secondRight = rows[0][1] == "Y";
    stamp = rows[0][2];
    // The node is owned when columns four and five are equal; trimming keeps blanks around either
    // name from spoiling the comparison.
    owner = text::Trim(rows[0][3]) == text::Trim(rows[0][4]);
    return true;
}

void SplitPublicPath(const std::string& path, const std::string& nodeIdIn, std::string& nodeId, std::string& parentPath) {
    // A given id is taken as it stands and the whole path is its parent; otherwise the id is cut
    // from the end of the path.
    if (!nodeIdIn.empty()) {
        nodeId = nodeIdIn;
        parentPath = path;
        return;
    }
    // A path whose only colon is its last character is a top-level node: "7:" gives id "7" and
    // parent " ROOT".
    const std::size_t first = path.find(':');
    if (first != std::string::npos && first + 1 == path.size()) {
        nodeId = path.substr(0, first);
        parentPath = " ROOT";
        return;
    }
    std::string p = path;
    if (!p.empty() && p.back() == ':') p.pop_back();
    std::string parentPart, nodePath;
    // The "+" is put in front because SplitPublicNodeKey treats a key without one as the root.
    // "3:7:12:" loses its last colon here and ends as parent "3:7:" and id "12".
    SplitPublicNodeKey(parentPart, nodePath, "+" + p);
    parentPath = parentPart + ":";
    nodeId = p.size() >= parentPath.size() ? p.substr(parentPath.size()) : p;
}

bool IsPublicNodeCurrent(Globals& g, const std::string& rowStamp, const std::string& nodeKey,
                         const std::string& tagOverride) {
    std::string tag = tagOverride;
    // A tag passed in replaces the tree's, so a node no longer in the tree can still be compared.
    // Without either there is no local stamp to contradict the row, and the node passes.
    if (tag.empty()) {
        forms::Node* node = FindNode(g, nodeKey);
        if (!node) return true;
        tag = node->Tag();
    }
    const std::size_t q = tag.find('?');
    std::string stamp = q == std::string::npos ? tag : tag.substr(q + 1);
    if (!stamp.empty() && stamp.back() == 'Y') stamp.pop_back();
    // The save's own stamp passes as well, because an earlier step of the same save may already
    // have stamped the row. For the tag "YYNN?123Y" the stamp compared is "123".
    return stamp == rowStamp || stamp == g.Public.SaveStamp;
}

static std::string TreeKeyOf(std::int16_t server, const std::string& id, const std::string& parent) {
    return "*??S" + std::to_string(server) + "+" + (parent == " ROOT" ? std::string() : parent) + id;
}

// One node must pass: its row found (or, on a level-5 server, allowed to be missing), a right to
// change it or ownership, and the stamp the tree holds.
static bool NodePasses(Globals& g, const std::string& id, const std::string& parent, std::int16_t server,
                       const std::string& tagOverride, bool missingFails) {
    std::string stamp;
    bool mayChange = false, second = false, owner = false;
    if (!ReadPublicNodeRow(g, id, parent, server, stamp, mayChange, second, owner)) {
        const ServerEntry* e = EntryOf(g, server);
        return !missingFails && e && e->bSqlLevelAbove4;
    }
    if (!mayChange && !owner) return false;
    return IsPublicNodeCurrent(g, stamp, TreeKeyOf(server, id, parent), tagOverride);
}

// Checks up to three nodes in turn: the node itself, its container and, with checkOther, the
// parent it came from. In a move parentPath is the new parent and otherPath the old one, so the
// node's own row is looked up below otherPath, where the server still has it. For a publish isNew
// is set and nodeId names the target folder, which leaves the container check alone.
bool CheckPublicNodeWritable(Globals& g, std::string nodeId, std::string parentPath, std::int16_t server, bool isNew,
                             bool checkOther, const std::string& otherPath, const std::string& tagOverride) {
    if (!nodeId.empty() && nodeId[0] == ':') nodeId.erase(0, 1);
    // Parent paths end in a colon in the rows and tree keys, so a missing one is added before any
    // look-up.
    if (parentPath != " ROOT" && (parentPath.empty() || parentPath.back() != ':')) parentPath += ":";
    if (!isNew && !nodeId.empty() && nodeId[0] != '*') {
        if (!NodePasses(g, nodeId, checkOther ? otherPath : parentPath, server, tagOverride, false)) return false;
    }
    // The container: the new parent of a move, else the node named (for a publish, its target folder).
    // A target directly below the root folder is checked too; only the root folder itself passes.
    const bool containerIsRoot = otherPath.empty() ? nodeId == " ROOT" : parentPath == " ROOT";
    if (!containerIsRoot && nodeId != " ROOT") {
        std::string id, parent;
        SplitPublicPath(parentPath, otherPath.empty() ? nodeId : std::string(), id, parent);
        if (!NodePasses(g, id, parent, server, std::string(), false)) return false;
    }
    if (checkOther && !otherPath.empty() && otherPath != " ROOT") {
        std::string id, parent;
        SplitPublicPath(otherPath, std::string(), id, parent);
        // An old parent that has left the tree is not checked. One still in the tree must have its
        // row, whatever the server's level.
        if (!FindNode(g, TreeKeyOf(server, id, parent))) return true;
        if (!NodePasses(g, id, parent, server, std::string(), true)) return false;
    }
    return true;
}

bool RemovePublicNode(Globals& g, const std::string& key, std::int16_t server, const std::string& tagOverride,
                      bool firstStatementOnly) {
    const std::size_t plus = key.find('+');
    std::string parentPart, nodePath;
    if (!SplitPublicNodeKey(parentPart, nodePath, key)) return false;
    const bool underRoot = nodePath.find(':') == std::string::npos;
    const std::string rootKey = key.substr(0, plus);
    const std::string parentKey = underRoot ? rootKey : rootKey + "+" + parentPart;
    // A node removed with a removed ancestor has no parent in the tree any more: its rows went with it.
    if (!FindNode(g, parentKey)) return true;
    const std::string id = underRoot ? nodePath : nodePath.substr(parentPart.size() + 1);
    const std::string parent = underRoot ? std::string(" ROOT") : parentPart + ":";
    if (!CheckPublicNodeWritable(g, id, parent, server, false, false, std::string(), tagOverride)) {
        RollbackStatementServer(g, server);
        return false;
    }
    // Matches descendants only: "3:7:12:%" covers "3:7:12:4" but not the sibling "3:7:120", thanks
    // to the colon before the wildcard.
    const std::string pattern = (underRoot ? std::string() : parent) + id + ":%";
    if (!RunSlot(g, 6, server, {Variant(id), Variant(parent), Variant(pattern)})) return false;
    // ReinsertMovedPublicNode stops here, because AddNodeAuth has already run statement 7 for the
    // moved subtree.
    if (firstStatementOnly) return true;
    return RunSlot(g, 7, server, {Variant(id), Variant(parent), Variant(pattern)});
}

// The second tag letter is the write right and the fourth ownership. An owner may delete the whole
// subtree, so "NNNY" passes without a look at the children. With the write right alone, each child
// whose key holds a "+" must pass in turn.
bool CanDeletePublicNodes(const forms::Node& node) {
    const std::string& tag = node.Tag();
    const bool write = tag.size() > 1 && tag[1] == 'Y';
    const bool owner = tag.size() > 3 && tag[3] == 'Y';
    if (!write && !owner) return false;
    if (!owner)
        for (const forms::Node* c = node.Child(); c; c = c->Next())
            if (c->Key().find('+') != std::string::npos && !CanDeletePublicNodes(*c)) return false;
    return true;
}

} // namespace vykbv
