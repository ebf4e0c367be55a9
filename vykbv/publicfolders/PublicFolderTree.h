// Public report folders in the report tree: the server's public root filled from the package, the
// folders retrieved one level per expand (or a whole subtree with Shift), the rows turned into
// favourites entries and tree nodes with their rights tags.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// What a server node's addition prepares for the public folders: the server's own package identity
// and an empty change list.
void PreparePublicServer(Globals& g, std::int16_t server, const std::string& serverName);

// nodePath: everything after the key's first "+" (the whole key without one); parentPath: the node
// path up to its last ":" (kept as passed when it has none), " ROOT" for a key without "+".
bool SplitPublicNodeKey(std::string& parentPath, std::string& nodePath, const std::string& key);

// The server fill's public part for the root node `rootKey` ("*??S" and the index) just added:
// the pending changes are dropped, the root's rows and its children's rights are read (statements
// 25 and 23) and the children loaded, which marks the server's public folders loaded.
// Missing: statement 25 failed, the caller removes the root and goes on. Alone: no rows, the root
// stays empty. Failed: statement 23 failed on a server without limit 54, the caller removes the
// root and ends its fill.
enum class PublicRootFill { Missing, Alone, Loaded, Failed };
PublicRootFill LoadPublicRoot(Globals& g, std::int16_t server, const std::string& rootKey);

// The rows of a public folder into the favourites store and the tree. Rows whose node path or child
// ids are not digits joined by ":" (or " ROOT") are refused and logged.
void LoadPublicFolderRows(Globals& g, const std::string& folderKey, const PublicRows& folderRows,
                          const PublicRows& rightsRows, bool rootMode, bool subtree, bool limit54Set, bool noRightsRows);

// The rights tag of one node from the rights rows, searching from `start` (moved past the match).
void GetRightsTag(const PublicRows& rightsRows, const std::string& nodePath, std::string& tag, std::size_t& start);

// Expanding a public folder: retrieves it when it shows the placeholder, or its whole subtree while
// Shift is down (or bDrillDownForPF).
void mPackages_Click(Globals& g, forms::Node& node);

// Retrieves the folder's children (or its subtree). A failure other than an empty folder keeps the
// placeholder and tells the user (message 41260): an empty-looking folder would lose its children
// at the next save.
void RetrievePublicFolder(Globals& g, const std::string& key, std::int16_t server, bool subtree);

bool SubtreeHasLocalChanges(const forms::Node* first);

// Message 30007 and, on Yes, the whole subtree of `node` retrieved. False when the user declined.
bool ShowfrmWarningForRetrievingPublicReports(Globals& g, forms::Node& node, bool fromTabProp, bool doNotPrompt);

// Before a delete, paste or drop: the drop target's folder still being fetched, and the public
// stack `nodeToCheck` with parts of its subtree still being fetched, are retrieved whole after
// message 30007 (asked once). False when the user declined: nothing is retrieved and the caller
// gives up; the drawing lock is then released and bSuppressTreeEvents cleared.
bool EnsurePublicNodesRetrieved(Globals& g, forms::Node& nodeToCheck);

// Drops the local state of a server's public folders and retrieves its root again.
void ReloadPublicRoot(Globals& g, std::int16_t server);

// True for a key that names a public node of this form: "*??S", digits, "+", digits joined by ":".
bool IsValidPublicNodeKey(const std::string& key);

} // namespace vykbv
