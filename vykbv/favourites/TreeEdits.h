// Small steps the favourites commands of the main window share: the change marks of public
// folders, server names by index, and the test that a public folder's children are all here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// A change inside a public folder: its server has changes to save, and the changed node (when
// given) carries the trailing "Y" that the save looks for.
void MarkPublicChange(Globals& g, forms::Node* changed, std::int16_t server);

// The name of the server list's entry, empty for an index outside the list.
std::string ServerNameAt(const Globals& g, int index);

// False when a child of the node is the "retrieving" placeholder of a public folder whose children
// are still to be fetched: fetching them on demand is not part of this build, and a paste or drop
// into it, or a move of it, would lose the children.
bool ChildrenRetrieved(const forms::Node& node);

// The same test over the node's whole subtree.
bool SubtreeRetrieved(const forms::Node& node);

// Parks the tag of the node, of each later sibling and of all their descendants as the value
// "sTag" of their favourites, so that a rebuild of the subtree gives the nodes their tags back.
void SaveSubtreeTags(Globals& g, const forms::Node* node);

} // namespace vykbv
