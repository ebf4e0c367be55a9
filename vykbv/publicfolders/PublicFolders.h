// The public report folders' small services the program core relies on: splitting a message at
// carriage returns and telling whether a tree node lies in a public report folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Empties `pieces` and fills it with the pieces of `text` between carriage returns (a line feed
// after a carriage return stays at the start of the next piece). An empty text gives no pieces.
// Always true.
bool SplitAtCR(const std::string& text, std::vector<std::string>& pieces);

// True when the node with this key is imaged "FolderR" or has an ancestor imaged so; false for no
// node, for nodes imaged "Public" or "Start", and when the upward walk meets the root or a node
// imaged "Public". On true `serverIndex` is ServerIndexFromKey of that "FolderR" node's key.
bool IsPublicReportNode(Globals& g, const std::string& nodeKey, std::int16_t& serverIndex);

// Expands the node when it has children, and every descendant that has children.
void ExpandNodeTree(forms::Node& node);

// Walks from the node (with firstLoop: from its first child, false at once when it has none): each
// node, then its descendants depth first, then its following siblings. A "retrieving" placeholder
// (string 111) sets notWrite and ends the walk with true; a node whose key holds "S" and whose tag's
// second letter is not "Y" sets notWrite and the walk goes on. False when no placeholder is met.
bool NotAllNodesBroughBack(const forms::Node& node, bool& notWrite, bool firstLoop);

// Saves every server with pending public-folder changes, in list order, each in one unit of work
// committed or rolled back (message 30157, or 40020 after a cancel). After a failure the server's
// public folders are retrieved anew (message 41261): the local edits the server refused are gone.
void SaveChangesToPublicReports(Globals& g);

// Asks question 30116 (Yes, No, Cancel). Yes saves every pending change and gives true, No gives
// true, Cancel false.
bool saveChangestoPF(Globals& g, int serverIndex);

} // namespace vykbv
