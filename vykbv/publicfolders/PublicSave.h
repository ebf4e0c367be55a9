// Saving public-folder changes: the per-server change list, the node-level checks and writes of a
// save (touch, rights and timestamp check, removal, writing rows and rights, moves), and the save
// driver that runs them in one unit of work per server and commits or rolls back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// --- the change list ---------------------------------------------------------------------------
void RecordPublicChange(Globals& g, std::int16_t server, const std::string& key, bool remove, bool publish, bool move,
                        bool rewrite, const std::string& oldParentKey);
// Records the removal of a public node about to leave the tree.
void RecordPublicNodeDeletion(Globals& g, const std::string& key);
// Marks the public node of the key changed and its server pending. A window that changed one node
// (a report's note, open while the person goes on in the tree) names that node, not the selection.
void EnableSaveChangesToPublicFavs(Globals& g, const std::string& nodeKey);

// --- node checks and updates -------------------------------------------------------------------
// Rolls back the unit of work on the product object that runs the server's package statements.
void RollbackStatementServer(Globals& g, std::int16_t server);
bool TouchPublicRow(Globals& g, const std::string& nodePath, std::int16_t server, const std::string& mode);
bool TouchChangedPublicNodes(Globals& g, std::int16_t server);
bool StampPublicRoot(Globals& g, std::int16_t server);
bool ReadPublicNodeRow(Globals& g, std::string nodeId, const std::string& parentPath, std::int16_t server,
                       std::string& stamp, bool& mayChange, bool& secondRight, bool& owner);
void SplitPublicPath(const std::string& path, const std::string& nodeIdIn, std::string& nodeId, std::string& parentPath);
bool IsPublicNodeCurrent(Globals& g, const std::string& rowStamp, const std::string& nodeKey,
                         const std::string& tagOverride);
bool CheckPublicNodeWritable(Globals& g, std::string nodeId, std::string parentPath, std::int16_t server, bool isNew,
                             bool checkOther, const std::string& otherPath, const std::string& tagOverride);
bool RemovePublicNode(Globals& g, const std::string& key, std::int16_t server, const std::string& tagOverride,
                      bool firstStatementOnly);

// --- writing nodes -----------------------------------------------------------------------------
// Writes the node (root folder, existing node, or a favourite published into a public folder, which
// gets its public key in `key`). True when written or nothing is to be written.
bool SavePublicNode(Globals& g, std::string& key, std::int16_t server, bool publish, bool rootFolder, bool asNew,
                    bool keepRights);
// The node text in chunks of less than 3000 characters each.
bool BuildPublicNodeText(Globals& g, std::vector<std::string>& chunks, const std::vector<std::array<std::string, 2>>& pairs,
                         const std::string& key);
std::string PathUpToLastColon(const std::string& path);

// --- moves -------------------------------------------------------------------------------------
// Moves the node below its new tree parent; `key` becomes its new key. True when moved or nothing to move.
bool MovePublicNode(Globals& g, std::string& key, std::int16_t server, const std::string& oldParentKey, std::size_t change);

// --- the save ----------------------------------------------------------------------------------
bool SaveServerPublicChanges(Globals& g, std::int16_t server);
void CollectTreeChanges(Globals& g, std::int16_t server, forms::Node* node, bool ancestorMoved, bool thisNodeOnly);
std::string ParentKeyFromNodeKey(const std::string& key, std::int16_t server);
bool GetServerTimestamp(Globals& g, std::string& out, std::int16_t server, bool showErrors, bool plain);
// The rights test before a public node is removed: write right or ownership, through its subtree
// unless owned.
bool CanDeletePublicNodes(const forms::Node& node);

} // namespace vykbv
