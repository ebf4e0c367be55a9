// What the program core reads of the main window's report tree: a node's text, image, parent and
// children, found by key. The main window implements it over its tree view; tests use a small table.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vykbv {

// The facts of one tree node that core routines rely on.
struct TreeNodeFacts {
    std::string Key;
    std::string Text;
    std::string Image;      // the image key, e.g. "StackClosed", "FolderR"
    std::string ParentKey;  // empty at the root
    std::vector<std::string> ChildTexts; // the children's texts, first to last
    std::string NextSiblingKey;   // empty for the last child
    std::string NextSiblingImage;
};

class ReportTree {
public:
    virtual ~ReportTree() = default;
    // The node with this key, or nothing when the tree has none.
    virtual std::optional<TreeNodeFacts> FindNode(const std::string& key) const = 0;
    // The selected node, or nothing when none is selected.
    virtual std::optional<TreeNodeFacts> SelectedNode() const = 0;
    // Lets the person choose a local query file. With bDoNotAddToTree only the chosen file's full
    // path is returned (empty when cancelled); otherwise reports are made for the chosen files
    // below the selected node and the result is empty.
    virtual std::string GetLocalQuery(bool bDoNotAddToTree) = 0;
};

} // namespace vykbv
