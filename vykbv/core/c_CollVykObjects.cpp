// The catalogue object collection and the name/comment switch of tree nodes.
#include "vykbv/core/c_CollVykObjects.h"

#include <algorithm>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Text.h"

namespace vykbv {

// Keeps objects in the order they were added, with a second index from upper-cased key to object,
// and uses them to switch tree nodes between name and comment. The list owns the objects and the
// key index only points at them, so adding and removing must update both. Lookups take a position
// from 1 or a key in any case. The switch finds a node's object by the node's key and relies on
// the object's displayed flag to know which text is showing.
std::vector<c_CollVykObjects::Slot>::iterator c_CollVykObjects::Find(const forms::KeyOrIndex& indexOrKey) {
    if (indexOrKey.IsIndex()) {
        const int i = indexOrKey.Index();
        if (i < 1 || i > Count()) return items_.end();
        return items_.begin() + (i - 1);
    }
    if (!indexOrKey.IsKey() || indexOrKey.Key().empty()) return items_.end();
    const auto found = byKey_.find(text::UCase(indexOrKey.Key()));
    if (found == byKey_.end()) return items_.end();
    return std::find_if(items_.begin(), items_.end(), [&](const Slot& s) { return s.item.get() == found->second; });
}

c_VykObjects& c_CollVykObjects::Add(const std::string& Key, const std::string& sName, const std::string& sComment,
                                    bool bCommentDisplayed) {
    // A duplicate key replaces the earlier object; the new one goes to the end, so the positions
    // of those after the old one drop by one.
    if (!Key.empty() && byKey_.count(text::UCase(Key)) > 0) Remove(Key);
    auto item = std::make_unique<c_VykObjects>();
    item->Key = Key;
    item->set_sName(sName);
    item->set_sComment(sComment);
    item->set_bCommentDisplayed(bCommentDisplayed);
    if (!Key.empty()) byKey_[text::UCase(Key)] = item.get();
    items_.push_back(Slot{!Key.empty(), std::move(item)});
    // The reference stays valid while the list grows, because each object has its own allocation;
    // it ends when the object is removed or replaced.
    return *items_.back().item;
}

// A key is answered straight from the key index, without the scan of the list that Find needs to
// produce an iterator.
c_VykObjects* c_CollVykObjects::Item(const forms::KeyOrIndex& indexOrKey) {
    if (indexOrKey.IsKey()) {
        if (indexOrKey.Key().empty()) return nullptr;
        const auto found = byKey_.find(text::UCase(indexOrKey.Key()));
        return found == byKey_.end() ? nullptr : found->second;
    }
    const auto it = Find(indexOrKey);
    return it == items_.end() ? nullptr : it->item.get();
}

bool c_CollVykObjects::Remove(const forms::KeyOrIndex& indexOrKey) {
    const auto it = Find(indexOrKey);
    if (it == items_.end()) return false;
    // The index entry goes first, while the object still exists to supply its key. That key must
    // be unchanged since Add, or the index would keep a pointer to a destroyed object.
    if (it->keyed) byKey_.erase(text::UCase(it->item->Key));
    items_.erase(it);
    return true;
}

// The pointers are a snapshot in list order and remain owned by the collection.
std::vector<c_VykObjects*> c_CollVykObjects::NewEnum() const {
    std::vector<c_VykObjects*> out;
    for (const Slot& s : items_) out.push_back(s.item.get());
    return out;
}

void ShowObjectComment(c_CollVykObjects& objects, forms::Node& node) {
    c_VykObjects* object = objects.Item(node.Key());
    if (object == nullptr || object->bCommentDisplayed()) return;
    // The flag is set even when the comment is empty and the node keeps its name, so
    // ShowObjectName can later reset it in the same way.
    object->set_bCommentDisplayed(true);
    if (!object->sComment().empty()) node.SetText(object->sComment());
}

void ShowObjectName(c_CollVykObjects& objects, forms::Node& node) {
    c_VykObjects* object = objects.Item(node.Key());
    if (object == nullptr || !object->bCommentDisplayed()) return;
    object->set_bCommentDisplayed(false);
    if (!object->sComment().empty()) node.SetText(object->sName());
}

void ShowNodeComments(c_CollVykObjects& objects, forms::Node* node, bool showComments, bool thisNodeOnly,
                      bool thisNodeOnly2) {
    // Siblings are walked in a loop and only children recurse, so a long folder costs no stack.
    while (node != nullptr) {
        if (showComments) ShowObjectComment(objects, *node);
        else ShowObjectName(objects, *node);
        // Both limits are passed as false, so they restrict only the starting level: the node's
        // whole subtree is switched even when its siblings are not.
        if (node->Child() != nullptr) ShowNodeComments(objects, node->Child(), showComments, false, false);
        if (thisNodeOnly || thisNodeOnly2) return;
        node = node->Next();
    }
}

} // namespace vykbv
