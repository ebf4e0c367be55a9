// The server catalogue in the report tree: the kind folders and the public report root that a
// signed-on server node shows, chosen by the object-list filter and the server's resource limits.
#pragma once

#include <string>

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

} // namespace vykbv
