// The tree view control: nodes with key, text, image keys, tag, parent, children and siblings,
// expansion, selection, full paths and indexes; adding relative to a node; label editing,
// hit testing and drag highlighting.
//
// Stands in for the common-control tree view as Visual Basic wraps it. State lives in the
// control object: every node is owned by the tree's node collection, which keeps them in the
// order they were added (their Index) and finds them by key in constant time. A Node* handed out
// borrows; it dangles once the node is removed. Not thread-safe. Errors are Visual Basic's:
// 35600 index out of bounds, 35601 element not found (an unknown key, relative or image key),
// 35602 key is not unique, 35603 invalid key (a key that is a number), 35613 no image list,
// 35614 a move that would make a node its own descendant. Deliberate difference: rows have a
// fixed height (RowHeight), so geometry is exact and testable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/forms/Control.h"
#include "platform/forms/DataObject.h"

namespace forms {

class ImageList;
class TreeView;

class Node {
public:
    const std::string& Key() const { return key_; }
    // A new key must be unique (35602) and not a number (35603); "" removes the key.
    void SetKey(const std::string& key);
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    // Image keys (or "" for none); a key the tree's image list does not hold raises 35601.
    const std::string& Image() const { return *image_; }
    void SetImage(const std::string& key);
    const std::string& SelectedImage() const { return *selectedImage_; }
    void SetSelectedImage(const std::string& key);
    const std::string& ExpandedImage() const { return *expandedImage_; }
    void SetExpandedImage(const std::string& key);
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool Bold() const { return bold_; }
    void SetBold(bool v) { bold_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }

    // Relatives; nullptr is Visual Basic's Nothing.
    Node* Parent() const;
    // Moves the node with its subtree to the end of newParent's children (nullptr: a root).
    // Error 35614 when newParent is the node itself or one of its descendants.
    void SetParent(Node* newParent);
    Node* Child() const { return firstChild_; }
    int Children() const { return childCount_; }
    Node* Next() const { return next_; }
    Node* Previous() const { return prev_; }
    Node* FirstSibling() const;
    Node* LastSibling() const;
    Node* Root() const;

    // Setting Expanded from code raises Expand or Collapse when it changes; the selection stays
    // where it is (a person's collapse moves it up to the collapsed node).
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool value);
    bool Selected() const;
    // Selecting from code raises no NodeClick.
    void SetSelected(bool value);
    // True when every ancestor is expanded.
    bool Visible() const;
    // Expands the ancestors (raising their Expand events) and scrolls the node into view.
    // Returns true when anything had to change.
    bool EnsureVisible();
    // The texts from the root down, joined by the tree's PathSeparator.
    std::string FullPath() const;
    // The node's 1-based position in the tree's node collection (the order nodes were added,
    // less removed ones).
    int Index() const;
    // Children sorted by text ignoring case when set to true (nodes added later are not sorted
    // until Sorted is set again).
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    TreeView& TreeViewControl() const { return *tree_; }
    // The picture a drag of this node shows (its image's drag image).
    Picture CreateDragImage() const;

private:
    friend class TreeView;
    friend class NodeCollection;
    Node(TreeView& tree) : tree_(&tree) {}
    void Unlink();
    void LinkAfter(Node* parent, Node* after);
    void SortChildren();
    bool IsSentinel() const;

    static const std::string& NoImage();

    TreeView* tree_;
    std::string key_, text_, tag_;
    // Image keys point into the tree's one copy of each key its nodes use: a large tree's nodes are a
    // quarter smaller than with a string apiece.
    const std::string* image_ = &NoImage();
    const std::string* selectedImage_ = &NoImage();
    const std::string* expandedImage_ = &NoImage();
    Node* parent_ = nullptr;
    Node* firstChild_ = nullptr;
    Node* lastChild_ = nullptr;
    Node* next_ = nullptr;
    Node* prev_ = nullptr;
    int childCount_ = 0;
    mutable int index_ = 0;
    bool bold_ = false, checked_ = false, expanded_ = false, sorted_ = false;
    bool removed_ = false;
};

// Nodes by key, in one array of slots (a key's hash beside its node) probed in turn: a large tree's
// build checks and files each key in one or two adjacent slots rather than a list node apiece.
class NodeKeyIndex {
public:
    Node* Find(std::string_view key) const;
    // False, and nothing changed, when a node with the same key is filed already.
    bool Insert(Node& node);
    void Erase(std::string_view key);

private:
    struct Slot {
        std::size_t hash = 0;
        Node* node = nullptr;
    };
    // The slot holding `key`, or the empty one that ends its run.
    std::size_t Probe(std::string_view key, std::size_t hash) const;
    void Grow();
    std::vector<Slot> slots_; // a power of two in size, at most three quarters full; empty until the first key
    std::size_t used_ = 0;
};

// The tree's Nodes collection.
class NodeCollection {
public:
    explicit NodeCollection(TreeView& tree) : tree_(&tree) {}
    // Adds a node relative to another (a key, an index or nullptr for none). Relationships:
    // tvwFirst/tvwLast (first or last sibling of the relative), tvwNext/tvwPrevious (right
    // after or before it), tvwChild (its last child); without a relative the node is a root
    // (tvwFirst and tvwLast then place it among the roots). Errors: a relative that does not
    // exist 35601, a duplicate key 35602, a numeric key 35603, an image key not in the image
    // list 35601 (35613 when the tree has no image list), a bad relationship 380.
    Node& Add(const KeyOrIndex& relative = {}, int relationship = tvwLast, const std::string& key = "",
              const std::string& text = "", const std::string& image = "", const std::string& selectedImage = "");
    Node& Add(Node* relative, int relationship, const std::string& key = "", const std::string& text = "",
              const std::string& image = "", const std::string& selectedImage = "");
    // Removes the node with its whole subtree; 35601 when missing. A removed selection leaves
    // the tree with no selected node.
    void Remove(const KeyOrIndex& which);
    void Remove(Node& node);
    void Clear();
    int Count() const { return count_; }
    // By key (35601 when missing) or 1-based index (35600 when out of range).
    Node& operator()(const KeyOrIndex& which) const;
    Node& operator()(const std::string& key) const;
    Node& operator()(const char* key) const { return (*this)(std::string_view(key)); }
    Node& operator()(std::string_view key) const;
    Node& operator()(int index) const;
    Node& Item(const KeyOrIndex& which) const { return (*this)(which); }
    // nullptr when there is no node with this key.
    Node* Find(std::string_view key) const;
    bool Exists(std::string_view key) const { return Find(key) != nullptr; }
    // Every node in Index order.
    std::vector<Node*> All() const;

private:
    friend class Node;
    friend class TreeView;
    void Renumber() const;
    void RemoveTree(Node& node);
    TreeView* tree_;
    mutable std::vector<std::unique_ptr<Node>> nodes_;
    mutable bool indexDirty_ = false;
    NodeKeyIndex byKey_;
    int count_ = 0;
};

class TreeView : public Control {
public:
    TreeView(Form& owner, std::string name, int index = -1);
    ~TreeView() override;
    const char* TypeName() const override { return "TreeView"; }
    bool CanTakeFocus() const override { return true; }

    NodeCollection& Nodes() { return nodes_; }
    const NodeCollection& Nodes() const { return nodes_; }

    // The selected node or nullptr. Setting it from code raises no NodeClick.
    Node* SelectedItem() const { return selected_; }
    void SetSelectedItem(Node* node);
    Node* DropHighlight() const { return dropHighlight_; }
    void SetDropHighlight(Node* node) { dropHighlight_ = node; }
    ImageList* ImageListControl() const { return imageList_; }
    void SetImageList(ImageList* list) { imageList_ = list; }
    const std::string& PathSeparator() const { return pathSeparator_; }
    void SetPathSeparator(std::string v) { pathSeparator_ = std::move(v); }
    int Style() const { return style_; }
    void SetStyle(int v) { style_ = v; }
    int LineStyle() const { return lineStyle_; }
    void SetLineStyle(int v) { lineStyle_ = v; }
    double Indentation() const { return indentation_; }
    void SetIndentation(double v) { indentation_ = v; }
    int LabelEdit() const { return labelEdit_; }
    void SetLabelEdit(int v) { labelEdit_ = v; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v) { hideSelection_ = v; }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v) { checkboxes_ = v; }
    bool SortedRoots() const { return sortedRoots_; }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }

    // Geometry: each visible row is RowHeight twips high; TopRow is the first row shown
    // (0-based among the visible nodes).
    double RowHeight() const { return rowHeight_; }
    void SetRowHeight(double v) { rowHeight_ = v; }
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    int VisibleCount() const;
    // The nodes a person sees (ancestors expanded), from the first root down.
    std::vector<Node*> VisibleNodes() const;
    // The node whose row covers y (twips from the control's top), or nullptr.
    Node* HitTest(double x, double y) const;
    // The y of a node's row (twips from the top), or -1 when it is not visible.
    double NodeTop(const Node& node) const;

    // Starts editing the selected node's label: BeforeLabelEdit(Cancel) runs; unless cancelled
    // the tree is editing until UserEditLabel or EndLabelEdit.
    void StartLabelEdit();
    bool IsEditingLabel() const { return editing_ != nullptr; }
    // Ends the edit: AfterLabelEdit(Cancel, NewString); unless cancelled the node takes the
    // (possibly changed) new string.
    void EndLabelEdit(const std::string& newText, bool cancelledByPerson = false);

    // Events.
    std::function<void(Node& node)> OnNodeClick;
    std::function<void(Node& node)> OnExpand;
    std::function<void(Node& node)> OnCollapse;
    std::function<void(Node& node)> OnNodeCheck;
    std::function<void(int& Cancel)> OnBeforeLabelEdit;
    std::function<void(int& Cancel, std::string& NewString)> OnAfterLabelEdit;
    // Data dragged from outside the program over the tree and dropped on it; raised only while
    // OLEDropMode is vbOLEDropManual. The handler sets Effect (vbDropEffectNone refuses).
    std::function<void(DataObject& Data, int& Effect, int Button, int Shift, double X, double Y, int State)>
        OnOLEDragOver;
    std::function<void(DataObject& Data, int& Effect, int Button, int Shift, double X, double Y)> OnOLEDragDrop;
    int OLEDropMode() const { return oleDropMode_; }
    void SetOLEDropMode(int v) { oleDropMode_ = v; }

    // What a person does. A click on a node: MouseDown, then the node becomes selected and
    // NodeClick runs, then MouseUp and Click (a right click too). Expanding with the
    // plus sign or the keyboard first sends TVN_ITEMEXPANDINGA to the form's window procedure
    // (a subclassed form sees it), then raises Expand or Collapse.
    void UserClickNode(Node& node, int button = vbLeftButton, int shift = 0);
    void UserDblClickNode(Node& node);
    // Clicks the plus or minus sign of a node that has children.
    void UserToggleNode(Node& node);
    // KeyDown then KeyUp. Arrow keys move the selection one visible node and scroll it into view
    // (no NodeClick: the tree's own KeyUp handler does that), Left/Right collapse/expand.
    void UserKeyOnTree(int keyCode, int shift = 0);
    void UserEditLabel(Node& node, const std::string& newText);
    // The person drags files from the desktop over the tree, or drops them there: the effect the
    // handler chose (vbDropEffectNone without a handler or with OLEDropMode off).
    int UserOLEDragOver(DataObject& data, double x, double y, int shift = 0, int state = vbOver);
    int UserOLEDragDrop(DataObject& data, double x, double y, int shift = 0);

    void Dump(std::ostream& out) const override;

    // Used by nodes.
    void NodeExpandedChanged(Node& node);
    // The tree's lasting copy of a valid image key ("" for none); raises for a key the image list lacks.
    const std::string& ValidatedImage(const std::string& key);
    void NodeRemoved(Node& node);

protected:
    void DefaultKeyDown(int keyCode, int shift) override;

private:
    void ExpandByPerson(Node& node, bool expand);
    friend class Node;
    friend class NodeCollection;
    Node sentinel_{*this}; // the invisible parent of the roots

    NodeCollection nodes_;
    Node* selected_ = nullptr;
    Node* dropHighlight_ = nullptr;
    Node* editing_ = nullptr;
    ImageList* imageList_ = nullptr;
    // The image keys nodes have named, each kept once, with the image list's revision at which the
    // key was last found there: a key found at the list's present revision needs no new search.
    std::unordered_map<std::string, std::uint64_t> imageKeys_;
    std::string pathSeparator_ = "\\";
    int style_ = tvwTreelinesPlusMinusPictureText;
    int lineStyle_ = 0;
    double indentation_ = 566;
    int labelEdit_ = tvwAutomatic;
    bool hideSelection_ = true;
    bool checkboxes_ = false;
    bool sortedRoots_ = false;
    int borderStyle_ = 0;
    double rowHeight_ = 240;
    int topRow_ = 0;
    int oleDropMode_ = vbOLEDropNone;
};

} // namespace forms
