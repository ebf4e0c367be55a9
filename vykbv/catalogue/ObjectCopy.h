// The paste of catalogue objects onto a server's folder, by the menu's Paste or by drag and drop:
// the target's owner folder, the copy options and the list of objects to copy. The copy itself runs
// later, object by object, in the progress window's copy batch. The favourites organisation calls it
// for every catalogue source dropped or pasted on the server side of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// What was cut or copied: the source node, its server, its kind (exactly one flag set), whether it is
// one object, and whether its objects have no owner (the owner folder " ").
struct CatalogueCopySource {
    std::string sKey;
    std::int16_t iServer = 0;
    bool bTable = false;
    bool bQuery = false;
    bool bVykForm = false;
    bool bProcedure = false;
    bool bSingleObject = false;
    bool bBlankOwner = false;
};

// Prepares a paste onto the tree's selected node (a server, a kind folder, an owner folder or an
// object of the target server): selects the target's owner folder, shows the copy options unless a
// single object is copied, fills g.CopyKeyList with the keys of every leaf below the source, and
// leaves the copy window's kind word ("Forms", "Proc", "Query" or "Table") in sType and the target
// server in iToServer. False when the paste stopped first (a table onto a server without owners:
// message 41004; options cancelled; no source node); the copy options are then cleared.
bool PasteCatalogueObjects(Globals& g, forms::TreeView& tree, forms::Form& owner, const CatalogueCopySource& source,
                           std::string& sType, std::int16_t& iToServer);

// The keys of every leaf below the node (the node itself when it has none), depth first in tree order.
void CollectLeafKeys(const forms::TreeView& tree, const std::string& key, std::vector<std::string>& keys);

} // namespace vykbv
