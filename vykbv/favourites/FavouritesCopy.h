// Copying a piece of the report tree into the favourites: each copied node becomes a new
// favourite with its own key, values and tree node; folders become stacks.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// The options of one copy. bReverseOrder is shared by the whole walk: a folder-like source sets
// it and it stays set for the rest of the copy.
struct SubtreeCopyOptions {
    std::string strServer;                 // written as Server of every new favourite
    bool bNSQuery = false;                 // carried through; it does not change the copy
    bool bReverseOrder = false;
    bool bReturnTopNewKey = false;
    bool bPublicReportBeingCopied = false; // names, images and values come from the source favourite
    bool bPastingFavsToFAv = false;        // every node is copied, without the rights test
    bool bLocalQuery = false;              // a new report for a local query file, no source node
    std::string sLocalQryDesc;             // that report's name
};

// The copy context: the key of the top node of the current copy and the running node count.
class FavouritesCopier {
public:
    FavouritesCopier(Globals& g, forms::TreeView& tree) : g_(g), tree_(tree) {}

    // Copies the source (nullptr for a local query) below the receiving key, then its children.
    // Gives the key of the new top node when bReturnTopNewKey is set, else the empty text.
    std::string IterateAddRegKeyAndNodes(const forms::Node* source, const std::string& strParentKey,
                                         SubtreeCopyOptions& options, bool bFirstItemBeingCopied);

    // The number of nodes in the subtree of the node with that key, the node itself included,
    // added to the running count (cleared first with reset).
    int CountSubtreeNodes(const std::string& key, bool reset);

    // True when the last copy wrote its top node's favourite: a copy that wrote nothing must not
    // be followed by the deletion of a cut source.
    bool TopWritten() const { return topWritten_; }
    const std::string& TopKey() const { return topKey_; }

    // Called once for each source node copied (the progress bar's step).
    std::function<void()> OnStep;

private:
    struct Classified;
    Classified Classify(const forms::Node* source, SubtreeCopyOptions& options) const;
    forms::Node* Place(const std::string& strParentKey, const std::string& key, const std::string& name,
                       const std::string& image, bool& stackCase);
    std::string CopyApplication() const;
    std::string ServerNameOf(const forms::Node& node) const;
    bool UnderServerFolder(const forms::Node& node, int folderText) const;

    Globals& g_;
    forms::TreeView& tree_;
    std::string topKey_;
    bool topWritten_ = false;
    int count_ = 0;
};

} // namespace vykbv
