// The server catalogue in the report tree: the kind folders and the public report root that a
// signed-on server node shows, chosen by the object-list filter and the server's resource limits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"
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

// Closes a fill, complete or cut short: selects the server (an "All" or first fill, or when no folder
// was made) or the last folder made, removes the placeholder when a folder came or gives it back the
// "signing on" text, hides the cancel window and releases the busy lock. After an early end every
// product object is reset and this server's object dropped, so its next use signs on afresh.
bool FinishServerFill(Globals& g, forms::Node* placeholder, const std::string& refreshType, forms::Node* last,
                      forms::Node& placedAgainst, std::int16_t serverIndex, forms::TreeView& tree, bool completed);

// Shows the main window's cancel window with the caption ("retrieving" when empty) over the window:
// at the given place (twips) when `place`, else where it stands. Errors are ignored.
void ShowCancelOver(Globals& g, HWND window, long width, long height, long left, long top, bool place,
                    const std::string& caption = std::string());

// The same over the main window: placed over it when the cancel window was not showing yet.
void ShowCancelOverMainWindow(Globals& g, const std::string& caption = std::string());

// The statement of the table editor's forms: owner and name LIKE the upper-cased patterns (each an SQL
// literal with its apostrophes doubled), the first row of each form, by owner and name.
std::string ObjectViewQuery(const std::string& ownerPattern, const std::string& namePattern);

// The table editor's forms as an object list (full name, empty comment; an owner holding a dot is
// quoted). True with rows, or when the statement could not be started (logged, list empty); false
// when nothing matched, a fetch failed (logged) or the request was cancelled.
bool GetTableEditorFormList(Globals& g, const std::string& ownerPattern, const std::string& namePattern,
                            vyk::com::Variant& list, const vyk::com::Object& product);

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

// The full name of a catalogue object from its node's tag: the tag after its marker "q?", or the
// whole tag when it has no such marker.
std::string CatalogObjectName(const forms::Node& node);

} // namespace vykbv
