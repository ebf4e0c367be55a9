// Writing public nodes to the server, the authorisation records of moved nodes, and moves.
#include <array>

#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/publicfolders/PublicSave.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

using vyk::com::Variant;
using Pairs = std::vector<std::array<std::string, 2>>;

namespace {

// Writes public nodes from their registry values to the server and keeps tree key, tag, registry
// entry and rows in step. SavePublicNode gathers a node's values, has BuildPublicNodeText cut them
// into chunks, stores one row per chunk and then deals with the rights. MovePublicNode gives the
// node a new id below its new parent and either changes its rows in place or, above level 4,
// inserts them anew and removes the old ones. Rights read for a moved subtree stay in
// g.Public.NodeAuthCollection, where the nodes below it find them later. g.Public.SaveStamp must
// be set beforehand, since rows and tags take it.
forms::Node* FindNode(Globals& g, const std::string& key) {
    return g.MainWindow ? g.MainWindow->ReportTreeView().Nodes().Find(key) : nullptr;
}

bool LevelAbove4(const Globals& g, std::int16_t server) {
    return server > 0 && static_cast<std::size_t>(server) < g.ServerList.size() &&
           g.ServerList[static_cast<std::size_t>(server)].bSqlLevelAbove4;
}

std::string Value(Globals& g, const std::string& key, const std::string& name) {
    return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
}

std::string RootKey(std::int16_t server) { return "*??S" + std::to_string(server); }

// Keeps the four rights letters and the "?" and replaces the rest, including a final change mark:
// "YYNN?123Y" with stamp "456" becomes "YYNN?456".
std::string Stamped(const std::string& tag, const std::string& stamp) { return tag.substr(0, 5) + stamp; }

// The next child id below the parent entry, written back at once; -1 when the 16-bit counter is spent.
long NextChildId(Globals& g, const std::string& parentKey) {
    // A counter of "7" gives id 8; an empty counter or one with other characters than digits
    // starts at 0.
    const std::string counter = text::Trim(Value(g, parentKey, "MAXNOCHILDREN"));
    long id = 0;
    bool numeric = !counter.empty();
    for (char c : counter) numeric = numeric && c >= '0' && c <= '9';
    if (numeric && counter.size() < 8) id = std::stol(counter) + 1;
    // Returns before the counter is written, so a parent whose counter stands at 32767 keeps it
    // and goes on refusing new children.
    if (id > 32767) return -1;
    // Written before the node itself is stored, so the next child saved below this parent gets
    // another id even if this save fails.
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, parentKey), "MAXNOCHILDREN", std::to_string(id));
    return id;
}

Pairs ReadPairs(Globals& g, const std::string& key, bool& opened) {
    Pairs pairs;
    // The flag tells a missing registry key from one without values; both give an empty list.
    opened = OpenRegKey(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key));
    if (!opened) return pairs;
    std::vector<std::string> names;
    EnumRegValueNames(g, names);
    // The key's unnamed default value is left out.
    for (const std::string& n : names)
        if (!n.empty()) pairs.push_back({n, Value(g, key, n)});
    return pairs;
}

bool UpdatePublicNodeRow(Globals& g, const std::string& id, const std::string& parent, std::int16_t server,
                         const std::string& chunk, int seq, bool owner) {
    // The two statements take their variables in different orders: the sequence number comes last
    // in 27 and third in 9. The argument lists cannot be exchanged.
    if (owner)
        return RunSlot(g, 27, server, {Variant(parent), Variant(chunk), Variant(g.Public.SaveStamp), Variant(id),
                                   Variant(parent), Variant(std::int32_t(seq))});
    return RunSlot(g, 9, server, {Variant(parent), Variant(chunk), Variant(std::int32_t(seq)), Variant(g.Public.SaveStamp),
                              Variant(id), Variant(parent)});
}

bool InsertPublicNodeRow(Globals& g, const std::string& id, const std::string& parent, std::int16_t server,
                         const std::string& chunk, int seq) {
    return RunSlot(g, 3, server, {Variant(id), Variant(parent), Variant(chunk), Variant(std::int32_t(seq)),
                              Variant(g.Public.SaveStamp)});
}

bool WritePublicNodeRows(Globals& g, const std::string& id, const std::string& parent, const std::string& key,
                         std::int16_t server, bool exists, const Pairs& pairs) {
    std::vector<std::string> chunks;
    if (!BuildPublicNodeText(g, chunks, pairs, key)) return false;
    // BuildPublicNodeText gives at least one chunk, so last is 0 or more and a node without values
    // still gets a row.
    const int last = static_cast<int>(chunks.size()) - 1;
    const bool above4 = LevelAbove4(g, server);
    int stored = 0;
    if (exists && above4) {
        // Every row goes and is written again; a node without rows is no failure here.
        g.Public.bNoRowFound = false;
        // Statement 28 deletes the rows numbered above the value given; -1 therefore removes them
        // all, row 0 included.
        if (!RunSlot(g, 28, server, {Variant(id), Variant(parent), Variant(std::int32_t(-1))}, nullptr, true) &&
            !g.Public.bNoRowFound)
            return false;
    } else if (exists) {
        // Seq holds the number of the last row written before, and has to be read before it is
        // overwritten below. With Seq 2 and two new chunks, last is 1: row 2 is deleted, rows 0
        // and 1 are updated. With Seq 0 and three chunks, row 0 is updated and rows 1 and 2 are
        // inserted.
        const std::string seq = text::Trim(Value(g, key, "Seq"));
        stored = seq.empty() ? 0 : std::atoi(seq.c_str());
        if (last < stored && !RunSlot(g, 28, server, {Variant(id), Variant(parent), Variant(std::int32_t(last))})) return false;
    }
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Seq", std::to_string(last));
    forms::Node* node = FindNode(g, key);
    // The fourth tag letter chooses the owner's update statement in UpdatePublicNodeRow.
    const bool owner = node && node->Tag().size() > 3 && node->Tag()[3] == 'Y';
    for (int e = 0; e <= last; ++e) {
        const bool ok = exists && !above4 && e <= stored
                            ? UpdatePublicNodeRow(g, id, parent, server, chunks[static_cast<std::size_t>(e)], e, owner)
                            : InsertPublicNodeRow(g, id, parent, server, chunks[static_cast<std::size_t>(e)], e);
        // A node with only some of its chunks would be unreadable, so the first failing row rolls
        // back the unit of work.
        if (!ok) {
            RollbackStatementServer(g, server);
            return false;
        }
    }
    // Whoever creates a node has all rights to it. SavePublicNode puts the former tag back when
    // the node was only moved.
    if (!exists && node) node->SetTag("YYYY?" + g.Public.SaveStamp);
    return true;
}

bool WritePublicNodeRights(Globals& g, const std::string& id, const std::string& parent, std::int16_t server,
                           const Pairs& pairs, const std::string& key, bool existing, bool keepRights) {
    const std::string path = FavoriteKeyPath(g, key);
    // The value "S_" set to "Y" marks rights edited locally. Without it a new node gets the
    // default record with three "Y", and an existing node's rights rows stay untouched.
    const bool edited = text::Trim(Value(g, key, "S_")) == "Y";
    if (!edited && !existing)
        return RunSlot(g, 4, server, {Variant(id), Variant(parent), Variant(std::string("Y")), Variant(std::string("Y")),
                                  Variant(std::string("Y"))});
    if (!edited) return true;
    // The old rights rows go first, since those below are inserted, not updated. A moved node
    // above level 4 needs no deletion: AddNodeAuth has removed its rows already.
    if (existing && (!LevelAbove4(g, server) || !keepRights) && !RunSlot(g, 19, server, {Variant(id), Variant(parent)}))
        return false;
    const std::string owner = text::Trim(Value(g, key, "SOwner"));
    DeleteRegValue(g, HKEY_CURRENT_USER, path, "SOwner");
    forms::Node* node = FindNode(g, key);
    bool ownerWritten = false;
    const auto yn = [](char c) { return std::string(c == '1' ? "Y" : "N"); };
    for (const auto& [name, value] : pairs) {
        // The name must be longer than the prefix, which leaves out the "S_" mark itself. The
        // value holds four flags, one character that is passed over, and the grantee: "1100-GRP1"
        // gives "Y", "Y", "N", no ownership, and "GRP1".
        if (name.size() <= 2 || text::UCase(name.substr(0, 2)) != "S_" || value.size() < 5) continue;
        const std::string grantee = value.substr(5);
        if (!RunSlot(g, 26, server, {Variant(id), Variant(parent), Variant(grantee), Variant(yn(value[0])), Variant(yn(value[1])),
                                 Variant(yn(value[2])), Variant(owner)}))
            return false;
        // The fourth flag marks the owner's own record, and the node's tag takes its letters from
        // that one.
        if (value[3] == '1') {
            ownerWritten = true;
            if (node) node->SetTag(yn(value[0]) + yn(value[1]) + yn(value[2]) + "Y?" + g.Public.SaveStamp);
        }
        // A record that was sent is removed, so the next save does not send it again.
        DeleteRegValue(g, HKEY_CURRENT_USER, path, name);
    }
    // The owner needs a record even without rights of their own; it is written with three "N", and
    // the tag then shows ownership alone.
    if (!ownerWritten) {
        if (!RunSlot(g, 26, server, {Variant(id), Variant(parent), Variant(owner), Variant(std::string("N")),
                                 Variant(std::string("N")), Variant(std::string("N")), Variant(owner)}))
            return false;
        if (node) node->SetTag("NNNY?" + g.Public.SaveStamp);
    }
    // The mark goes last: when a statement above fails, the rights still count as edited.
    DeleteRegValue(g, HKEY_CURRENT_USER, path, "S_");
    return true;
}

bool SavePublicNodeValues(Globals& g, const std::string& id, const std::string& parent, const std::string& key,
                          std::int16_t server, Pairs& pairs, bool exists) {
    bool opened = false;
    pairs = ReadPairs(g, key, opened);
    // A node without its registry key fails here, before its rows on the server are touched.
    if (!opened) return false;
    return WritePublicNodeRows(g, id, parent, key, server, exists, pairs);
}

// --- authorisation records ---------------------------------------------------------------------

PF_NodeAuth* FindNodeAuth(Globals& g, const std::string& path) {
    // The exact path is tried first, then a record of an ancestor, which holds the rows of its
    // whole subtree. The colon keeps a record for "3:1" from covering "3:12".
    for (auto& r : g.Public.NodeAuthCollection)
        if (r->ParentChildID() == path) return r.get();
    for (auto& r : g.Public.NodeAuthCollection)
        if (path.rfind(r->ParentChildID() + ":", 0) == 0) return r.get();
    return nullptr;
}

std::string Pattern(const std::string& id, const std::string& parent) {
    return (parent == " ROOT" ? std::string() : parent) + id + ":%";
}

// The record covering the node; rows read (and deleted on the server) once per moved subtree.
PF_NodeAuth* AddNodeAuth(Globals& g, const std::string& parentId, const std::string& nodeId, std::int16_t server,
                         bool deleteExisting) {
    const std::string path = parentId == " ROOT" ? nodeId : parentId + nodeId;
    // A node below an already recorded one runs no statement: its rows were read, and deleted
    // where asked for, together with the ancestor's.
    if (PF_NodeAuth* found = FindNodeAuth(g, path)) return found;
    PublicRows rows;
    bool noRows = false;
    // The three variables have to be set before statement 30 runs. The third is the pattern for
    // the descendants.
    SetHostVar(g, 30, 1, Variant(nodeId));
    SetHostVar(g, 30, 2, Variant(parentId));
    SetHostVar(g, 30, 3, Variant(Pattern(nodeId, parentId)));
    // A node without rights rows gives an empty record: its move must not fail for that.
    if (!RunPublicReportStatement(g, 30, rows, server, noRows, false, false, false)) {
        if (!noRows) return nullptr;
        rows.clear();
    }
    auto record = std::make_unique<PF_NodeAuth>();
    record->NodeId = nodeId;
    record->ParentId = parentId;
    record->resultSet = std::move(rows);
    record->ServerID = server;
    g.Public.NodeAuthCollection.push_back(std::move(record));
    // The collection owns the record and callers only borrow the pointer. Since it holds pointers,
    // adding further records does not move this one.
    PF_NodeAuth* added = g.Public.NodeAuthCollection.back().get();
    // The deletion comes after the rows are safely in the record, which from here on is their only
    // copy on the client.
    if (deleteExisting && !added->resultSet.empty()) {
        g.Public.bNoRowFound = false;
        if (!RunSlot(g, 7, server, {Variant(nodeId), Variant(parentId), Variant(Pattern(nodeId, parentId))}, nullptr, true) &&
            !g.Public.bNoRowFound)
            return nullptr;
    }
    return added;
}

bool InsertNodeAuthData(Globals& g, const PF_NodeAuth& record, const std::string& oldNode, const std::string& oldParent,
                        std::string newParent, const std::string& newId) {
    if (newParent != " ROOT" && (newParent.empty() || newParent.back() != ':')) newParent += ":";
    const std::string newKey =
        "*??S" + std::to_string(record.ServerID) + "+" + (newParent == " ROOT" ? std::string() : newParent) + newId;
    // Rights edited locally take precedence: WritePublicNodeRights writes those from the registry,
    // and the old rows are not carried over.
    if (text::Trim(Value(g, newKey, "S_")) == "Y") return true;
    const std::string path = oldParent == " ROOT" ? oldNode : oldParent + oldNode;
    for (const auto& row : record.resultSet) {
        // The record may cover a whole subtree, so only rows whose first column is this node's old
        // path are used.
        if (row.size() < 6 || row[0] != path) continue;
        // The columns are reordered to suit statement 26, which wants the grantee (column 4), the
        // three rights (1 to 3) and the owner (5).
        if (!RunSlot(g, 26, record.ServerID, {Variant(newId), Variant(newParent), Variant(row[4]), Variant(row[1]),
                                          Variant(row[2]), Variant(row[3]), Variant(row[5])}))
            return false;
    }
    return true;
}

bool ReinsertMovedPublicNode(Globals& g, const std::string& newId, const std::string& newParent,
                             const std::string& oldId, const std::string& oldParent, std::int16_t server,
                             const std::string& oldKey) {
    // The order matters: the rights are read before they are deleted and inserted below the new
    // id, then the old rows go, and last the node is written under its new key.
    PF_NodeAuth* record = AddNodeAuth(g, oldParent, oldId, server, true);
    if (!record) return false;
    if (!InsertNodeAuthData(g, *record, oldId, oldParent, newParent, newId)) return false;
    if (!RemovePublicNode(g, oldKey, server, std::string(), true)) return false;
    std::string key = RootKey(server) + "+" + (newParent == " ROOT" ? std::string() : newParent + ":") + newId;
    // asNew makes the rows inserts instead of updates, because nothing is stored under the new id
    // yet.
    return SavePublicNode(g, key, server, false, false, true, true);
}

} // namespace

std::string PathUpToLastColon(const std::string& path) {
    // "3:7:12" gives "3:7:"; a top-level id gives an empty text, which the callers turn into "
    // ROOT".
    const std::size_t colon = path.rfind(':');
    return colon == std::string::npos ? std::string() : path.substr(0, colon + 1);
}

bool BuildPublicNodeText(Globals& g, std::vector<std::string>& chunks, const Pairs& pairs, const std::string& key) {
    chunks.assign(1, std::string());
    std::size_t running = 0;
    std::string storedCount;
    const auto append = [&](const std::string& name, const std::string& value) {
        // Each pair is stored as name, carriage return, value, carriage return, hence the 2.
        const std::size_t length = name.size() + value.size() + 2;
        running += length;
        // A pair that would bring the chunk to 3000 characters opens the next one: after 2990
        // characters, a pair of 10 moves on while one of 9 still fits. Pairs are not split, so a
        // single longer pair makes a longer chunk.
        if (running >= 3000) {
            chunks.emplace_back();
            running = length;
        }
        chunks.back() += name + "\r" + value + "\r";
    };
    for (const auto& [name, value] : pairs) {
        // Held back here and appended last, with the number of children the tree shows.
        if (text::UCase(name) == "CHILDCOUNT") {
            storedCount = value;
            continue;
        }
        // Rights go to the server through WritePublicNodeRights and not as part of the node's
        // text.
        if (name.size() >= 2 && text::UCase(name.substr(0, 2)) == "S_") continue;
        if (text::StartsWith(name, "Open")) {
            std::string parentPart, nodePath;
            if (!SplitPublicNodeKey(parentPart, nodePath, value)) return false;
            append(name, !parentPart.empty() && parentPart != " ROOT" && nodePath.size() > parentPart.size()
                             ? nodePath.substr(parentPart.size() + 1)
                             : nodePath);
            continue;
        }
        append(name, value);
    }
    forms::Node* node = FindNode(g, key);
    if (node && node->Children() > 0) {
        // A folder showing only the "retrieving" placeholder counts one child, which says nothing
        // about its real number. With a stored count of "4" the text keeps "4" instead of "1".
        const bool unloaded = node->Children() == 1 && node->Child()->Text() == LoadResString(111);
        const std::string count = std::to_string(node->Children());
        append("CHILDCOUNT", unloaded && count != storedCount && !storedCount.empty() ? storedCount : count);
    }
    return true;
}

bool SavePublicNode(Globals& g, std::string& key, std::int16_t server, bool publish, bool rootFolder, bool asNew,
                    bool keepRights) {
    // A key without the public prefix belongs to a node the server does not have, so there is
    // nothing to save unless it is being published.
    if (key.rfind("*??S", 0) != 0 && !publish) return true;
    Pairs pairs;
    // The root folder's row always has id " ROOT" below "TOP"; it is saved as existing and has no
    // rights written here.
    if (rootFolder) return SavePublicNodeValues(g, " ROOT", "TOP", key, server, pairs, true);
    forms::Node* node = FindNode(g, key);
    if (publish) {
        if (!node || !node->Parent()) return false;
        const std::string parentKey = node->Parent()->Key();
        const bool intoRoot = parentKey.find('+') == std::string::npos;
        std::string parentPart, parentNodePath;
        SplitPublicNodeKey(parentPart, parentNodePath, parentKey);
        const long n = NextChildId(g, parentKey);
        if (n < 0) {
            MsgBox(InsertStrings({node->Parent()->Text()}, LoadResString(41262)), vbExclamation | g.MsgBoxRtlFlags,
                   g.AppTitle);
            return false;
        }
        const std::string id = std::to_string(n);
        const std::string newPath = intoRoot ? id : parentNodePath + ":" + id;
        const std::string parentPath = intoRoot ? std::string(" ROOT") : parentNodePath + ":";
        // The target folder is itself split for the check: "3:7" gives "3:" and "7", while a
        // top-level "3" gives an empty text, passed on as " ROOT", and "3".
        const std::string targetAbove = PathUpToLastColon(parentNodePath);
        const std::string targetId = intoRoot ? std::string(" ROOT") : parentNodePath.substr(targetAbove.size());
        // Runs before the tree and the registry entry change, so a refused publish leaves the node
        // where it was under its old key.
        if (!CheckPublicNodeWritable(g, targetId, targetAbove.empty() ? std::string(" ROOT") : targetAbove, server, true,
                                     false, std::string(), std::string())) {
            RollbackStatementServer(g, server);
            return false;
        }
        const std::string newKey = RootKey(server) + "+" + newPath;
        CopyEntryValues(g, key, newKey, true, pairs);
        Pairs copied;
        for (const auto& p : pairs)
            if (!p[0].empty()) copied.push_back(p);
        // The tree node takes the new key before the rows are written, because WritePublicNodeRows
        // finds it by that key to set its tag. The old registry entry goes only after its values
        // are copied.
        node->SetKey(newKey);
        DeleteKeyTree(FavoriteKeyPath(g, key));
        // The caller's key is replaced too, since the old one no longer names anything.
        key = newKey;
        if (!WritePublicNodeRows(g, id, parentPath, newKey, server, false, copied)) return false;
        return WritePublicNodeRights(g, id, parentPath, server, copied, newKey, false, false);
    }
    std::string parentPart, nodePath;
    if (!SplitPublicNodeKey(parentPart, nodePath, key)) return false;
    if (parentPart.empty()) parentPart = " ROOT";
    const std::string id = parentPart == " ROOT" ? nodePath : nodePath.substr(parentPart.size() + 1);
    // A node that has left the tree has nothing to write and counts as saved.
    if (!node) return true;
    const std::string parentPath = parentPart == " ROOT" ? parentPart : parentPart + ":";
    // The rights letters a moved node had stay on its tag: its rows keep the rights it had.
    const std::string before = node->Tag();
    if (!SavePublicNodeValues(g, id, parentPath, key, server, pairs, !asNew)) return false;
    if (asNew) node->SetTag(before);
    if (!WritePublicNodeRights(g, id, parentPath, server, pairs, key, true, keepRights)) return false;
    // The tag gets the stamp just written to the rows, so later checks find the node current; the
    // local change mark goes with the old stamp.
    node->SetTag(Stamped(node->Tag(), g.Public.SaveStamp));
    return true;
}

// Expects the node already below its new parent in the tree but still under its old key: the new
// path comes from the parent, the old one from key or oldParentKey. On return key is the new key.
bool MovePublicNode(Globals& g, std::string& key, std::int16_t server, const std::string& oldParentKey, std::size_t) {
    forms::Node* node = FindNode(g, key);
    if (!node) return false;
    // The root folder has a fixed place, so a move of it is nothing to do and no failure.
    if (node->Image() == "FolderR") return true;
    forms::Node* parent = node->Parent();
    if (!parent) return false;
    const std::string root = RootKey(server);
    std::string parentPart, newParentPath, currentPath;
    if (parent->Key() == root) newParentPath = " ROOT";
    else if (!SplitPublicNodeKey(parentPart, newParentPath, parent->Key())) return false;
    SplitPublicNodeKey(parentPart, currentPath, key);
    const long n = NextChildId(g, parent->Key());
    if (n < 0) {
        MsgBox(InsertStrings({parent->Text()}, LoadResString(41262)), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
        return false;
    }
    const std::string id = std::to_string(n);
    const std::string newPath = newParentPath == " ROOT" ? id : newParentPath + ":" + id;
    std::string oldParentPath;
    // A given oldParentKey decides the old place; without it the parent is cut from the old path,
    // "3:7:12" giving "3:7:".
    if (!oldParentKey.empty()) {
        std::string ignored, oldParentNodePath;
        SplitPublicNodeKey(ignored, oldParentNodePath, oldParentKey);
        oldParentPath = oldParentKey == root ? std::string(" ROOT") : oldParentNodePath + ":";
    } else {
        oldParentPath = PathUpToLastColon(currentPath);
        if (oldParentPath.empty()) oldParentPath = " ROOT";
    }
    // The old id is what follows the old parent path: "3:7:12" below "3:7:" gives "12". A path
    // that does not begin with that parent is taken whole.
    const std::string oldId =
        oldParentPath != " ROOT" && currentPath.rfind(oldParentPath, 0) == 0 ? currentPath.substr(oldParentPath.size())
                                                                            : currentPath;
    const std::string newParentWithColon = newParentPath == " ROOT" ? newParentPath : newParentPath + ":";
    // Checks node, new parent and old parent while the tree still has the old key, under which the
    // node's stamp is looked up.
    if (!CheckPublicNodeWritable(g, oldId, newParentWithColon, server, false, true, oldParentPath, std::string()))
        return false;
    const std::string oldKey = key;
    const std::string newKey = root + "+" + newPath;
    Pairs pairs;
    // The values are copied to the new key before the old entry is deleted; both saving paths
    // below rely on the new key.
    CopyEntryValues(g, oldKey, newKey, false, pairs);
    node->SetKey(newKey);
    DeleteKeyTree(FavoriteKeyPath(g, oldKey));
    key = newKey;
    bool moved = false;
    // Above level 4 the rows are inserted anew and the old ones deleted. Otherwise statements 20
    // and 21 give the existing rows their new id and parent, and 21 runs only when 20 succeeded.
    if (LevelAbove4(g, server)) {
        moved = ReinsertMovedPublicNode(g, id, newParentPath, oldId, oldParentPath, server, oldKey);
    } else {
        moved = RunSlot(g, 20, server, {Variant(id), Variant(newParentWithColon), Variant(g.Public.SaveStamp), Variant(oldId),
                                    Variant(oldParentPath)}) &&
                RunSlot(g, 21, server, {Variant(id), Variant(newParentWithColon), Variant(oldId), Variant(oldParentPath)});
    }
    if (!moved) return false;
    // Statements 20 and 21 do not touch the tree, so the new stamp is put on the tag here. The
    // rights letters stay as they were.
    if (forms::Node* now = FindNode(g, newKey)) now->SetTag(Stamped(now->Tag(), g.Public.SaveStamp));
    return true;
}

} // namespace vykbv
