// The public report folders' small services the program core relies on: splitting a message at
// carriage returns and telling whether a tree node lies in a public report folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

} // namespace vykbv
