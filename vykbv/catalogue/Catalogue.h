// The server catalogue in the report tree: the kind folders and the public report root that a
// signed-on server node shows, chosen by the object-list filter and the server's resource limits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// The key of server n's kind folder: the upper-cased server key, ":" and the upper-cased key word.
std::string CatalogNodeKey(const std::string& serverKey, const std::string& keyWord);

// Builds the children of a signed-on server node. An empty refresh type or "All" adds every kind
// folder the filter allows plus the public report root; a folder image ("FormFolder", "FolderR",
// "VykFormFolder", "ProcFolder", "QueryFolder", "TableFolder") adds that one folder; with an owner
// no folder is added. While it works the server's placeholder reads "retrieving" and the busy lock
// holds; afterwards the placeholder is gone when a folder was added, or reads "signing on" again
// so the next expansion tries again. True when the fill ran to its end.
bool FillServerFolders(Globals& g, std::string& serverKey, forms::TreeView& tree, const std::string& refreshType,
                       const std::string& owner);

// Lists the server's objects of one kind (object-type code 256 tables, 512 procedures, 1024 forms,
// 2048 queries) whose owner and name match the patterns, and builds their owner and object nodes
// under the folder. True when the list was fetched (also when empty); false after a failed
// sign-on (no message), a cancel (message 40021) or a failed list (the product's error text).
bool LoadServerObjects(Globals& g, const std::string& ownerPattern, const std::string& namePattern, std::int32_t code,
                       const std::string& keyWord, const std::string& folderKey, forms::TreeView& tree,
                       const std::string& objectImage, std::int16_t serverIndex, bool showCancelWindow);

// One owner node per run of rows with the same owner, the objects below it, each entered in
// g.CatalogObjects with its name and comment. rows: full name and comment, sorted by full name.
void AddObjectNodes(Globals& g, const std::vector<std::array<std::string, 2>>& rows, const std::string& keyWord,
                    const std::string& folderKey, forms::TreeView& tree, const std::string& objectImage);

// The owner part of a full object name (a quoted owner keeps its quotes and inner dots); one
// blank when the name has none.
std::string GetObjectOwner(const std::string& fullName);

} // namespace vykbv
