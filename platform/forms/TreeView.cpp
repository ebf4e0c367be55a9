// The tree view: nodes linked into a tree, the keyed and indexed node collection, selection,
// expansion, geometry, label editing and the person's actions.
#include "platform/forms/TreeView.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/errors.h"
#include "platform/forms/text_util.h"
#include "platform/forms/winproc.h"

namespace forms {

namespace {

// Holds a tree of nodes and plays the person's actions on it. The node collection owns the nodes
// in the order they were added, while raw parent, child and sibling pointers form the tree under a
// hidden sentinel that is the parent of the top-level nodes. A separate hash index finds nodes by
// key. Removal only unlinks and marks nodes; Renumber later destroys them and closes the gaps in
// the indexes. Scrolling, hit testing and the Up and Down keys work on the list of rows that
// VisibleNodes rebuilds from the expanded nodes.
constexpr const char* kSource = "TreeView";

// Keys that read as a number (blanks, a sign, digits with at most one decimal point, an
// exponent) are refused: they could not be told from an index.
bool IsNumericKey(const std::string& key) {
    // One cursor moves over the key, and the key is numeric only if it reaches the end. " -1.5e3 "
    // is numeric; "12a" stops at the letter and is not.
    size_t i = 0, n = key.size();
    auto blanks = [&] {
        while (i < n && (key[i] == ' ' || key[i] == '\t')) ++i;
    };
    auto digits = [&] {
        size_t start = i;
        while (i < n && key[i] >= '0' && key[i] <= '9') ++i;
        return i - start;
    };
    blanks();
    if (i < n && (key[i] == '+' || key[i] == '-')) ++i;
    size_t whole = digits(), fraction = 0;
    if (i < n && key[i] == '.') {
        ++i;
        fraction = digits();
    }
    // At least one digit is needed on either side of the point: "5." and ".5" are numbers, "." and
    // "-" are not.
    if (whole + fraction == 0) return false;
    if (i < n && (key[i] == 'e' || key[i] == 'E')) {
        ++i;
        if (i < n && (key[i] == '+' || key[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    blanks();
    return i == n;
}

} // namespace

// Node

bool Node::IsSentinel() const { return this == &tree_->sentinel_; }

Node* Node::Parent() const { return parent_ && !parent_->IsSentinel() ? parent_ : nullptr; }

void Node::SetKey(const std::string& key) {
    // Setting the same key again must leave before the duplicate test, which would otherwise find
    // this very node. Both tests come before any change, so an error leaves the old key in place.
    if (key == key_) return;
    auto& byKey = tree_->nodes_.byKey_;
    if (!key.empty()) {
        if (IsNumericKey(key)) RaiseVbError(35603, {}, kSource);
        if (byKey.Find(key)) RaiseVbError(35602, {}, kSource);
    }
    // The index compares keys by reading them from the nodes, so the old entry has to go while
    // key_ still holds the old key, and the new one can be inserted only after the assignment.
    if (!key_.empty()) byKey.Erase(key_);
    key_ = key;
    if (!key_.empty()) byKey.Insert(*this);
}

// Points at the tree's own copy of the key, so nodes with the same image share one string.
void Node::SetImage(const std::string& key) { image_ = &tree_->ValidatedImage(key); }

const std::string& Node::NoImage() {
    static const std::string none;
    return none;
}

void Node::SetSelectedImage(const std::string& key) { selectedImage_ = &tree_->ValidatedImage(key); }

void Node::SetExpandedImage(const std::string& key) { expandedImage_ = &tree_->ValidatedImage(key); }

// Takes the node out of its sibling list and closes the gap. Its own children stay attached, so a
// whole branch moves or goes with it. A node without a parent is left alone.
void Node::Unlink() {
    Node* p = parent_;
    if (!p) return;
    if (prev_) prev_->next_ = next_;
    else p->firstChild_ = next_;
    if (next_) next_->prev_ = prev_;
    else p->lastChild_ = prev_;
    --p->childCount_;
    parent_ = prev_ = next_ = nullptr;
}

// Links this node under parent right after `after` (nullptr: as the first child).
void Node::LinkAfter(Node* parent, Node* after) {
    // Expects a detached node, since old links are overwritten without being repaired, and `after`
    // must be a child of parent.
    parent_ = parent;
    prev_ = after;
    next_ = after ? after->next_ : parent->firstChild_;
    if (prev_) prev_->next_ = this;
    else parent->firstChild_ = this;
    if (next_) next_->prev_ = this;
    else parent->lastChild_ = this;
    ++parent->childCount_;
}

void Node::SetParent(Node* newParent) {
    Node* target = newParent ? newParent : &tree_->sentinel_;
    // Walks from the target up to the top. Meeting this node means it would end up below itself,
    // as when A is moved under its own child B. The test runs before Unlink, so a refused move
    // changes nothing.
    for (Node* n = target; n; n = n->parent_)
        if (n == this) RaiseVbError(35614, {}, kSource);
    Unlink();
    // lastChild_ must be read after Unlink: a node that already was the target's last child would
    // otherwise be linked after itself.
    LinkAfter(target, target->lastChild_);
}

Node* Node::FirstSibling() const {
    Node* n = const_cast<Node*>(this);
    while (n->prev_) n = n->prev_;
    return n;
}

Node* Node::LastSibling() const {
    Node* n = const_cast<Node*>(this);
    while (n->next_) n = n->next_;
    return n;
}

Node* Node::Root() const {
    Node* n = const_cast<Node*>(this);
    while (n->parent_ && !n->parent_->IsSentinel()) n = n->parent_;
    return n;
}

void Node::SetExpanded(bool value) {
    if (value == expanded_) return;
    // The new state is stored before the event, so a handler sees it and setting the same value
    // again there does nothing.
    expanded_ = value;
    tree_->NodeExpandedChanged(*this);
}

Picture Node::CreateDragImage() const { return Picture{"drag:" + (image_->empty() ? text_ : *image_)}; }

bool Node::Selected() const { return tree_->selected_ == this; }

void Node::SetSelected(bool value) {
    // Clearing the flag on a node that isn't selected leaves the other node's selection alone.
    if (value) tree_->SetSelectedItem(this);
    else if (Selected()) tree_->SetSelectedItem(nullptr);
}

bool Node::Visible() const {
    // Only collapsed ancestors hide a node here; one that is merely scrolled out of view still
    // counts as visible.
    for (Node* p = parent_; p && !p->IsSentinel(); p = p->parent_)
        if (!p->expanded_) return false;
    return !removed_;
}

bool Node::EnsureVisible() {
    bool changed = false;
    std::vector<Node*> chain;
    for (Node* p = parent_; p && !p->IsSentinel(); p = p->parent_) chain.push_back(p);
    // The chain runs from the parent upwards, so it is walked backwards to expand the outermost
    // ancestor first, and the Expand events come in that order.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!(*it)->expanded_) {
            (*it)->SetExpanded(true);
            changed = true;
        }
    auto rows = tree_->VisibleNodes();
    auto pos = std::find(rows.begin(), rows.end(), this);
    if (pos != rows.end()) {
        int row = static_cast<int>(pos - rows.begin());
        int shown = tree_->VisibleCount();
        // Scrolls just far enough. With 10 rows shown from row 0, row 12 sets the top row to 12 -
        // 10 + 1 = 3, which makes it the last row shown; a row above the top becomes the top row.
        if (row < tree_->topRow_) {
            tree_->topRow_ = row;
            changed = true;
        } else if (shown > 0 && row >= tree_->topRow_ + shown) {
            tree_->topRow_ = row - shown + 1;
            changed = true;
        }
    }
    return changed;
}

std::string Node::FullPath() const {
    std::vector<const Node*> chain;
    for (const Node* n = this; n && !n->IsSentinel(); n = n->parent_) chain.push_back(n);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The second test matters when the outermost text is empty: out is still empty then, but
        // the separator must be written, so "" above "b" with separator "/" gives "/b".
        if (!out.empty() || it != chain.rbegin()) out += tree_->pathSeparator_;
        out += (*it)->text_;
    }
    return out;
}

int Node::Index() const {
    // Removals leave stored indexes out of date until they are renumbered.
    tree_->nodes_.Renumber();
    return index_;
}

void Node::SetSorted(bool v) {
    sorted_ = v;
    // Sorts the children present now; Add places later nodes by their relationship alone.
    if (v) SortChildren();
}

void Node::SortChildren() {
    std::vector<Node*> kids;
    // The children are collected first because relinking overwrites the next_ pointers this loop
    // follows. The sort is stable, so texts that differ only in case keep their order.
    for (Node* c = firstChild_; c; c = c->next_) kids.push_back(c);
    std::stable_sort(kids.begin(), kids.end(),
                     [](Node* a, Node* b) { return text::CompareNoCase(a->text_, b->text_) < 0; });
    // The list is rebuilt from empty; LinkAfter counts each child again, so the count must start
    // at 0.
    firstChild_ = lastChild_ = nullptr;
    childCount_ = 0;
    Node* after = nullptr;
    for (Node* k : kids) {
        k->parent_ = nullptr;
        k->LinkAfter(this, after);
        after = k;
    }
}

// NodeKeyIndex

std::size_t NodeKeyIndex::Probe(std::string_view key, std::size_t hash) const {
    // Returns the slot holding the key or, if it is absent, the empty slot where it belongs. The
    // mask works because Grow keeps the size a power of two, and the search ends because Insert
    // keeps at least a quarter of the slots empty. The table must not be empty.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].node && !(slots_[i].hash == hash && slots_[i].node->Key() == key)) i = (i + 1) & mask;
    return i;
}

Node* NodeKeyIndex::Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    return slots_[Probe(key, std::hash<std::string_view>()(key))].node;
}

bool NodeKeyIndex::Insert(Node& node) {
    // Grows before the table is more than three quarters full: 16 slots take 12 keys, and the 13th
    // (4 * 13 > 48) doubles them. An empty table grows here too. It must come before the probe,
    // since growing moves the slots.
    if (4 * (used_ + 1) > 3 * slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>()(node.Key());
    Slot& slot = slots_[Probe(node.Key(), hash)];
    if (slot.node) return false;
    slot = Slot{hash, &node};
    ++used_;
    return true;
}

void NodeKeyIndex::Erase(std::string_view key) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Probe(key, std::hash<std::string_view>()(key));
    if (!slots_[hole].node) return;
    // Later slots of the run move back into the hole unless their own slot lies after it, so
    // every key stays reachable from its slot without a marker left behind.
    for (std::size_t j = (hole + 1) & mask; slots_[j].node; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].hash & mask;
        // Tells whether home lies after the hole and up to j, going round the end of the table if
        // needed. With the hole at 14 and j at 1, an entry whose home is 15 stays, but one whose
        // home is 14 moves into the hole, because a search from 14 would stop at the empty slot.
        const bool stays = hole <= j ? hole < home && home <= j : hole < home || home <= j;
        if (stays) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole] = Slot{};
    --used_;
}

void NodeKeyIndex::Grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    // After the swap the new, empty table is in place and old holds the entries. Keys are already
    // unique, so each goes to the first free slot from its stored hash without comparing strings.
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.node) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].node) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

// NodeCollection

Node& NodeCollection::Add(const KeyOrIndex& relative, int relationship, const std::string& key,
                          const std::string& text, const std::string& image, const std::string& selectedImage) {
    // Stays null when relative is neither a key nor an index, which adds the node at the top
    // level.
    Node* rel = nullptr;
    if (relative.IsKey()) {
        rel = Find(relative.Key());
        if (!rel) RaiseVbError(35601, {}, kSource);
    } else if (relative.IsIndex()) {
        rel = &(*this)(relative);
    }
    return Add(rel, relationship, key, text, image, selectedImage);
}

Node& NodeCollection::Add(Node* relative, int relationship, const std::string& key, const std::string& text,
                          const std::string& image, const std::string& selectedImage) {
    if (relationship < tvwFirst || relationship > tvwChild) RaiseVbError(380, {}, kSource);
    if (relative && (relative->removed_ || relative->tree_ != tree_)) RaiseVbError(35601, {}, kSource);
    if (!key.empty() && IsNumericKey(key)) RaiseVbError(35603, {}, kSource);
    // Both images are checked before the node is created or its key indexed, so a bad image leaves
    // the collection as it was.
    const std::string& keptImage = tree_->ValidatedImage(image);
    const std::string& keptSelected = tree_->ValidatedImage(selectedImage);

    std::unique_ptr<Node> owned(new Node(*tree_));
    Node* node = owned.get();
    // The key has to be set before Insert, which reads it from the node.
    node->key_ = key;
    // One probe for the uniqueness test and the insertion; a duplicate discards the new node.
    if (!key.empty() && !byKey_.Insert(*node))
        RaiseVbError(35602, {}, kSource);
    node->text_ = text;
    node->image_ = &keptImage;
    node->selectedImage_ = &keptSelected;

    Node* root = &tree_->sentinel_;
    if (!relative) {
        // Without a relative, tvwFirst puts the node before the other top-level nodes and every
        // other relationship puts it at the end.
        if (relationship == tvwFirst) node->LinkAfter(root, nullptr);
        else node->LinkAfter(root, root->lastChild_);
    } else {
        Node* parent = relative->parent_;
        switch (relationship) {
        case tvwFirst: node->LinkAfter(parent, nullptr); break;
        case tvwLast: node->LinkAfter(parent, parent->lastChild_); break;
        case tvwNext: node->LinkAfter(parent, relative); break;
        // For a first sibling prev_ is null, which LinkAfter takes as "make it the first child".
        case tvwPrevious: node->LinkAfter(parent, relative->prev_); break;
        case tvwChild: node->LinkAfter(relative, relative->lastChild_); break;
        }
    }
    // Provisional while removed nodes still await Renumber: with 5 stored nodes, one of them
    // removed, the new node gets 6 and becomes 5 later.
    node->index_ = static_cast<int>(nodes_.size()) + 1;
    nodes_.push_back(std::move(owned));
    ++count_;
    return *node;
}

void NodeCollection::Remove(const KeyOrIndex& which) { Remove((*this)(which)); }

void NodeCollection::Remove(Node& node) {
    if (node.removed_ || node.tree_ != tree_) RaiseVbError(35601, {}, kSource);
    // Only the top node is cut off; the links inside the branch stay, because RemoveTree finds the
    // descendants through them.
    node.Unlink();
    RemoveTree(node);
    indexDirty_ = true;
}

void NodeCollection::RemoveTree(Node& node) {
    // Depth first without recursion, so a deep tree cannot exhaust the stack.
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* c = n->firstChild_; c; c = c->next_) stack.push_back(c);
        n->removed_ = true;
        if (!n->key_.empty()) byKey_.Erase(n->key_);
        --count_;
        // Lets the tree drop its selection, drop highlight and label edit if they point at this
        // node.
        tree_->NodeRemoved(*n);
    }
}

void NodeCollection::Clear() {
    Node& root = tree_->sentinel_;
    while (root.firstChild_) Remove(*root.firstChild_);
    // Destroys the removed nodes now instead of at the next access by index.
    Renumber();
}

Node& NodeCollection::operator()(const KeyOrIndex& which) const {
    if (which.IsKey()) {
        Node* n = Find(which.Key());
        if (!n) RaiseVbError(35601, {}, kSource);
        return *n;
    }
    if (!which.IsIndex()) RaiseVbError(35601, {}, kSource);
    // Pending removals must be settled first, or the range test and the position would count
    // removed nodes. Indexes start at 1.
    Renumber();
    int i = which.Index();
    if (i < 1 || i > static_cast<int>(nodes_.size())) RaiseVbError(35600, {}, kSource);
    return *nodes_[static_cast<size_t>(i - 1)];
}

Node& NodeCollection::operator()(const std::string& key) const { return (*this)(std::string_view(key)); }

Node& NodeCollection::operator()(std::string_view key) const {
    Node* n = Find(key);
    if (!n) RaiseVbError(35601, {}, kSource);
    return *n;
}

Node& NodeCollection::operator()(int index) const {
    Renumber();
    if (index < 1 || index > static_cast<int>(nodes_.size())) RaiseVbError(35600, {}, kSource);
    return *nodes_[static_cast<size_t>(index - 1)];
}

Node* NodeCollection::Find(std::string_view key) const { return byKey_.Find(key); }

std::vector<Node*> NodeCollection::All() const {
    // Drops removed nodes first. The result is in the order of adding, not in the order shown.
    Renumber();
    std::vector<Node*> out;
    out.reserve(nodes_.size());
    for (auto& n : nodes_) out.push_back(n.get());
    return out;
}

void NodeCollection::Renumber() const {
    if (!indexDirty_) return;
    // This is where removed nodes are destroyed; pointers to them are invalid from here on. The
    // remaining nodes keep their order and are numbered from 1 again.
    std::erase_if(nodes_, [](const std::unique_ptr<Node>& n) { return n->removed_; });
    int i = 0;
    for (auto& n : nodes_) n->index_ = ++i;
    indexDirty_ = false;
}

// TreeView

TreeView::TreeView(Form& owner, std::string name, int index)
    : Control(owner, std::move(name), index), nodes_(*this) {
    sentinel_.expanded_ = true;
}

TreeView::~TreeView() = default;

void TreeView::SetSelectedItem(Node* node) {
    // Null clears the selection; a removed node or one of another tree is refused. Selecting from
    // code raises no event.
    if (node && (node->removed_ || node->tree_ != this)) RaiseVbError(35601, {}, kSource);
    selected_ = node;
}

const std::string& TreeView::ValidatedImage(const std::string& key) {
    if (key.empty()) return Node::NoImage();
    if (!imageList_) RaiseVbError(35613, {}, kSource);
    const std::uint64_t revision = imageList_->Revision();
    auto kept = imageKeys_.find(key);
    // A key found earlier is accepted without asking the image list again as long as the list's
    // revision is the one recorded; after a change HasKey decides anew. The returned reference is
    // to the key in imageKeys_, which nodes keep a pointer to, so entries must not be erased while
    // nodes use them.
    if (kept != imageKeys_.end() && kept->second == revision) return kept->first;
    if (!imageList_->HasKey(key)) RaiseVbError(35601, {}, kSource);
    if (kept == imageKeys_.end()) kept = imageKeys_.emplace(key, revision).first;
    kept->second = revision;
    return kept->first;
}

void TreeView::NodeRemoved(Node& node) {
    if (selected_ == &node) selected_ = nullptr;
    if (dropHighlight_ == &node) dropHighlight_ = nullptr;
    if (editing_ == &node) editing_ = nullptr;
}

void TreeView::NodeExpandedChanged(Node& node) {
    if (node.expanded_) RaiseEvent(OnExpand, node);
    else RaiseEvent(OnCollapse, node);
}

void TreeView::SetTopRow(int row) {
    int rows = static_cast<int>(VisibleNodes().size());
    // Keeps the top row on an existing row: with 5 rows, 9 becomes 4; an empty tree gives 0.
    topRow_ = std::clamp(row, 0, std::max(0, rows - 1));
}

int TreeView::VisibleCount() const { return rowHeight_ > 0 ? static_cast<int>(Height() / rowHeight_) : 0; }

std::vector<Node*> TreeView::VisibleNodes() const {
    std::vector<Node*> out;
    std::vector<Node*> stack;
    // Children are pushed last to first so that they pop first to last, each followed by its own
    // open branch. Collapsed nodes are listed but their children are not.
    for (Node* c = sentinel_.lastChild_; c; c = c->prev_) stack.push_back(c);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        if (n->expanded_)
            for (Node* c = n->lastChild_; c; c = c->prev_) stack.push_back(c);
    }
    return out;
}

Node* TreeView::HitTest(double, double y) const {
    if (y < 0 || rowHeight_ <= 0) return nullptr;
    auto rows = VisibleNodes();
    // With rows 240 high and top row 3, y = 500 is floor(2.08) + 3 = row 5. The horizontal
    // position plays no part.
    size_t row = static_cast<size_t>(std::floor(y / rowHeight_)) + static_cast<size_t>(topRow_);
    return row < rows.size() ? rows[row] : nullptr;
}

double TreeView::NodeTop(const Node& node) const {
    auto rows = VisibleNodes();
    auto it = std::find(rows.begin(), rows.end(), &node);
    // -1 means the node is under a collapsed parent. Rows scrolled off above are negative too: row
    // 2 with top row 3 and height 240 gives -240.
    if (it == rows.end()) return -1;
    return (static_cast<double>(it - rows.begin()) - topRow_) * rowHeight_;
}

void TreeView::StartLabelEdit() {
    if (!selected_) return;
    int cancel = 0;
    RaiseEvent(OnBeforeLabelEdit, cancel);
    // selected_ is read after the event, so the edit applies to whatever node the handler left
    // selected.
    if (cancel == 0) editing_ = selected_;
}

void TreeView::EndLabelEdit(const std::string& newText, bool cancelledByPerson) {
    Node* node = editing_;
    // Cleared before the event, so an edit that the handler starts is not wiped out afterwards.
    editing_ = nullptr;
    if (!node) return;
    int cancel = cancelledByPerson ? 1 : 0;
    std::string text = newText;
    // The edit is of the node that was selected when it began: its AfterLabelEdit sees that node
    // as the selected one even when the person's click that ended the edit chose another, which
    // becomes the selected one afterwards.
    Node* later = selected_;
    if (!node->removed_) selected_ = node;
    RaiseEvent(OnAfterLabelEdit, cancel, text);
    if (cancel == 0 && !node->removed_) node->text_ = text;
    // The later choice is restored only if the handler left the selection on the edited node; a
    // selection made by the handler wins.
    if (selected_ == node && later != nullptr && later != node && !later->removed_) selected_ = later;
}

void TreeView::ExpandByPerson(Node& node, bool expand) {
    if (node.expanded_ == expand) return;
    // The form's window procedure hears of the expansion first (a subclassed main window locks
    // the tree's drawing there).
    NMTREEVIEWA notify{};
    notify.hdr.hwndFrom = hWnd();
    notify.hdr.code = static_cast<UINT>(TVN_ITEMEXPANDINGA);
    notify.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    if (HWND form = Parent().hWndIfLoaded())
        SendToFormProcedure(form, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    // Collapsing would hide a selected descendant, so the selection moves up to the collapsing
    // node first, and a Collapse handler already sees it there. Expanding or collapsing from code
    // through SetExpanded doesn't do this.
    if (!expand && selected_ && selected_ != &node) {
        for (Node* p = selected_->parent_; p && !p->IsSentinel(); p = p->parent_)
            if (p == &node) {
                selected_ = &node;
                break;
            }
    }
    node.SetExpanded(expand);
}

void TreeView::UserClickNode(Node& node, int button, int shift) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || node.removed_ || DivertedToCapture(button, shift)) return;
    FocusByPerson();
    // The press is reported at the middle of the row: a top of 480 and a height of 240 give 600.
    double y = NodeTop(node) + rowHeight_ / 2;
    double x = indentation_;
    const Node* editingBefore = editing_;
    RaiseEvent(OnMouseDown, button, shift, x, y);
    if (node.removed_) return;
    // A command run from the press (a right-button menu's new folder) may have selected another
    // node and begun editing its name: the click's own selection would take that away from it.
    const bool editBegunElsewhere = editing_ != nullptr && editing_ != editingBefore && editing_ != &node;
    if (!editBegunElsewhere) {
        selected_ = &node;
        RaiseEvent(OnNodeClick, node);
    }
    RaiseEvent(OnMouseUp, button, shift, x, y);
    RaiseEvent(OnClick);
}

void TreeView::UserDblClickNode(Node& node) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    // The complete click comes first, so handlers get MouseDown, NodeClick, MouseUp and Click
    // before DblClick.
    UserClickNode(node);
    RaiseEvent(OnDblClick);
    // A double click also toggles a node that has children, as the control does.
    if (!node.removed_ && node.firstChild_) ExpandByPerson(node, !node.expanded_);
}

void TreeView::UserToggleNode(Node& node) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || node.removed_ || DivertedToCapture()) return;
    FocusByPerson();
    // A node without children shows no plus sign: there is nothing to click.
    if (node.firstChild_) ExpandByPerson(node, !node.expanded_);
}

void TreeView::UserKeyOnTree(int keyCode, int shift) {
    UserKeyDown(keyCode, shift);
    UserKeyUp(keyCode, shift);
}

void TreeView::DefaultKeyDown(int code, int shift) {
    if (!selected_) {
        Control::DefaultKeyDown(code, shift);
        return;
    }
    auto rows = VisibleNodes();
    auto it = std::find(rows.begin(), rows.end(), selected_);
    if (code == vbKeyDown) {
        // A selected node hidden under a collapsed parent is not among the rows, and then Up and
        // Down do nothing.
        if (it != rows.end() && it + 1 != rows.end()) {
            selected_ = *(it + 1);
            selected_->EnsureVisible();
        }
    } else if (code == vbKeyUp) {
        if (it != rows.end() && it != rows.begin()) {
            selected_ = *(it - 1);
            selected_->EnsureVisible();
        }
    } else if (code == vbKeyRight) {
        // The first press opens a closed node and the next one goes to its first child; Left
        // mirrors this by closing the node and then going to its parent.
        if (selected_->firstChild_ && !selected_->expanded_) ExpandByPerson(*selected_, true);
        else if (selected_->firstChild_) selected_ = selected_->firstChild_;
    } else if (code == vbKeyLeft) {
        if (selected_->expanded_ && selected_->firstChild_) ExpandByPerson(*selected_, false);
        else if (selected_->parent_ && !selected_->parent_->IsSentinel()) selected_ = selected_->parent_;
    } else {
        Control::DefaultKeyDown(code, shift);
    }
}

void TreeView::UserEditLabel(Node& node, const std::string& newText) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || labelEdit_ != tvwAutomatic) return;
    selected_ = &node;
    StartLabelEdit();
    // Skipped when a cancelled BeforeLabelEdit left no edit open.
    if (editing_) EndLabelEdit(newText);
}

int TreeView::UserOLEDragOver(DataObject& data, double x, double y, int shift, int state) {
    // The effect stays "none" unless the drop mode is manual and the handler sets another one.
    int effect = vbDropEffectNone;
    if (!EffectivelyEnabled() || !EffectivelyVisible() || oleDropMode_ != vbOLEDropManual) return effect;
    RaiseEvent(OnOLEDragOver, data, effect, vbLeftButton, shift, x, y, state);
    return effect;
}

int TreeView::UserOLEDragDrop(DataObject& data, double x, double y, int shift) {
    int effect = vbDropEffectNone;
    if (!EffectivelyEnabled() || !EffectivelyVisible() || oleDropMode_ != vbOLEDropManual) return effect;
    RaiseEvent(OnOLEDragDrop, data, effect, vbLeftButton, shift, x, y);
    return effect;
}

void TreeView::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Nodes=" << nodes_.Count() << " SelectedItem=" << (selected_ ? selected_->key_ : std::string("Nothing"))
        << '\n';
    // Walks like VisibleNodes but enters collapsed nodes as well, so the dump shows the whole
    // tree. The depth travels with each node for the indent: depth 2 gives 4 + 2 * 2 = 8 blanks.
    std::vector<std::pair<Node*, int>> stack;
    for (Node* c = sentinel_.lastChild_; c; c = c->prev_) stack.emplace_back(c, 0);
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        out << "    " << std::string(static_cast<size_t>(depth) * 2, ' ') << '[' << n->key_ << "] \"" << n->text_ << '"';
        if (!n->image_->empty()) out << " Image=" << *n->image_;
        if (!n->tag_.empty()) out << " Tag=\"" << n->tag_ << '"';
        if (n->expanded_) out << " Expanded";
        out << '\n';
        for (Node* c = n->lastChild_; c; c = c->prev_) stack.emplace_back(c, depth + 1);
    }
}

} // namespace forms
