// Deleting catalogue objects on their server from the report tree: a kind folder, an owner folder or
// one object, with the warning before a folder, the question for each object, and the emptied owner
// folders removed.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// The Delete command on a catalogue node of the tree (kind folder, owner folder or object). The
// objects are deleted through the query product of their server, each after its question (Yes, No or
// No to all), or without questions when the folder's warning was confirmed with its box ticked: then
// `batch`, when given, deletes them (the progress window's delete mode) with the kind text.
void DeleteCatalogueNode(Globals& g, forms::TreeView& tree, forms::Form& owner, const std::string& sKey,
                         const std::function<void(const std::string& sKindText)>& batch = {});

// Deletes the objects below the node (depth first), asking about each unless g.bNoMessages; stops
// at No to all. An owner folder left empty is removed; a kind folder stays.
void DeleteServerObjectsUnder(Globals& g, forms::TreeView& tree, forms::Form& owner, const std::string& sKey,
                              const std::string& sKindText);

} // namespace vykbv
