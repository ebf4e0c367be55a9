// The favourites store: one registry key per entry below SettingsRoot & "Favorites\", how entry
// keys are drawn, how a parent lists its children (Open1, Open2, ...), and the operations that
// append a child, move an entry's values to a new key, rekey an imported subtree and copy values.
//
// Values move and copy; subkeys (the job variable sets "S<n>") never do.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "vykbv/core/Globals.h"

namespace forms {
class TreeView;
}

namespace vykbv {

// SettingsRoot & "Favorites\" & key.
std::string FavoriteKeyPath(const Globals& g, const std::string& key);

// A free key: prefix ("*??" when empty, in the caller's variable too), a number 1..10,000,000 and
// the suffix. A key is taken when its registry key exists at all or when this copy handed it out
// before; nothing is written.
std::string NewFavoriteKey(Globals& g, std::string& prefix, const std::string& suffix = std::string());
std::string NewFavoriteKey(Globals& g);

// The parent's children in display order: Open1, Open2, ... up to the first missing or empty one.
std::vector<std::string> ReadChildList(Globals& g, const std::string& parentKey);

// Adds the child at the end of the parent's child list. Values after a gap in the old list, which
// are not part of it, are removed so that they cannot come back as children.
bool AppendChildKey(Globals& g, const std::string& parentKey, const std::string& childKey);

// Removes every Open<n> value of the parent, then writes Open1..Open<n> with the children; a write
// that fails does not stop the others. True when every child was written.
bool RewriteChildList(Globals& g, const std::string& parentKey, const std::vector<std::string>& children);

// Deletes the values Open1, Open2, ... of the key (a full path below HKEY_CURRENT_USER) until the
// first one that is not there. Values after a gap stay; RewriteChildList removes those too.
void DeleteAllOpenKeysforAGivenNode(Globals& g, const std::string& keyPath);

// Rewrites the parent's child list from the tree: its node's children, first to last. A parent
// without children ends with no child list; one the tree does not hold keeps its stored list.
// A list that could not be written whole is reported (message 41216 naming the parent).
void StackSaveOrder(Globals& g, const std::string& parentKey, const forms::TreeView& tree);

// Moves all values of one entry to another key, each exactly as stored: every value is written to
// the target first ("++FAV" becomes "FAV"), and only when all writes succeeded is the source key
// removed. On a failed write
// the values written are taken back and the source stays whole. A source with subkeys keeps its
// values and subkeys (its key cannot be removed) and the target gets the values too.
bool MoveEntryValues(Globals& g, const std::string& sourceKey, const std::string& targetKey);

// Gives every descendant of the entry a new key, recursively; a child whose move fails keeps its
// old key in the list.
void RekeyChildEntries(Globals& g, const std::string& entryKey);

// Moves every imported top-level entry listed in rows 1.. of g.RegEnumArray to a new key appended
// under the parent (FAV when useParent is false), then rekeys its subtree.
void MoveEntriesUnderKey(Globals& g, const std::string& parentKey, bool useParent);

// Copies the values of one entry to another key, each exactly as stored. When the source's tree node is an unfetched
// public stack the child list ("Open..." values) is not copied. With returnPairs the table gets one
// row per source value, filled with name and value for each value copied.
void CopyEntryValues(Globals& g, const std::string& sourceKey, const std::string& targetKey, bool returnPairs,
                     std::vector<std::array<std::string, 2>>& pairs);

} // namespace vykbv
