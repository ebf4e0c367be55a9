// The tree clipboard: what the last Cut or Copy in the report tree took, classified by kind, and the
// ancestor test that keeps a folder from being pasted into itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/TreeView.h"

namespace vykbv {

struct TreeClipboard {
    bool bCut = false;
    std::string sSourceKey;       // key of the source node, empty when nothing was cut or copied
    bool bFavorite = false;       // a personal favourite: the key begins with "*" and holds no "+"
    bool bTable = false;          // a catalogue object or folder of that kind
    bool bQuery = false;
    bool bVykForm = false;
    bool bTableEditorForm = false;
    bool bProcedure = false;
    bool bPublicReport = false;   // a public node: none of the kinds above
    bool bPublicNoWrite = false;
    bool bLeafObject = false;
    bool bKindFolder = false;
    bool bContainer = false;      // has children (or is the favourites root), not a kind folder
    std::int16_t iSourceServer = 0;
    std::int16_t iToServer = 0;   // the target server of a paste onto the server side
    bool bBlankOwner = false;
    bool bOwnerPrompted = false;  // a copy batch of this paste asks no further owner
};

// Clears the clipboard and fills it from the tree's selected node: "Cut" sets bCut. Nothing is
// taken when no node is selected.
void SetCutCopySource(TreeClipboard& clipboard, const forms::TreeView& tree, const std::string& mode);

// True when `second`'s key is the key of `first` or of one of its ancestors; the walk stops at the
// node keyed "PORTAL" or at the root. `first` is advanced up the tree.
bool IsNodeUnder(const forms::Node*& first, const forms::Node& second);

} // namespace vykbv
