// The favourites in the report tree: loading a stored favourite folder's children into the tree
// view, one node per favourite, from the Open<n> lists under Favorites\.
#pragma once

#include <string>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Adds the children listed under the parent's entry below the parent node; with recursive, their
// children too. A child whose node could not be added is not descended into, and an entry met
// twice on one walk (a cyclic list) is not walked again. With skipExisting, children already in
// the tree are passed over.
void LoadFavoritesTree(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool isPublic, bool recursive,
                       bool placeholder, bool skipExisting);

// A personal favourite's values as its node takes them, read through one handle.
struct FavoriteEntry {
    bool found = false; // the entry's key exists (a list may name one that does not)
    std::string description, query, form, application;
};
FavoriteEntry ReadFavoriteEntry(Globals& g, const std::string& entryPath);

// Adds one favourite's node below the parent's and gives it (nullptr when none was added). A public
// entry without a description is dropped from its parent's list (childValueName) instead. Failures
// are shown in an information box (string 30130) and give nullptr. `keyFound`, when given, tells
// whether the favourite's own key exists (a list may name one that does not).
forms::Node* AddFavoriteNode(Globals& g, const std::string& childKey, const std::string& parentKey,
                             forms::TreeView& tree, const std::string& storePath, const std::string& childValueName,
                             bool isPublic, bool recursive, bool placeholder, bool* keyFound = nullptr);
// The same for a personal favourite read before: a list's entries can all be read first and their
// nodes made after, as the same values give the same nodes and failures.
forms::Node* AddFavoriteNode(Globals& g, const FavoriteEntry& entry, const std::string& childKey,
                             const std::string& parentKey, forms::TreeView& tree);

// Adds the children listed under the parent's entry below its node, as a drag and drop brings them
// in: "Form" and "Stack" (also an empty application) keep their images, "ReportClosed" stays a
// report. With storedTag the entry's sTag (then deleted) is the tag. With recursive, stacks are
// descended into. Errors reach the caller (a key listed twice among them).
void AddChildNodes(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool recursive, bool storedTag);

// The kind of a catalogue folder for messages, from its image key ("TableFolder", "ProcFolder", ...,
// or a key beginning with such a word); empty for any other key.
std::string GetFolderTypeText(const std::string& imageKey);

// False when another member of the stack holding the tree's selected node already has exactly this
// text (letter case counts); true outside a stack.
bool IsStackMemberNameUnique(const forms::TreeView& tree, const std::string& name);

// Sets found when the node, one of its following siblings, or a node below those that are stacks is
// not a stack; callers read found. Returns true only when such a node is on the first level.
bool ContainsReportNode(const forms::Node* node, bool& found);

} // namespace vykbv
