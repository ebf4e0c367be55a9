// The catalogue objects shown in the report tree: for each object node its name, its comment and
// which of the two the node shows, kept in one keyed, ordered collection; and the walks that switch
// nodes between names and comments.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {
class Node;
}

namespace vykbv {

// One catalogue object; Key is its tree node key and its key in the collection (fixed once added).
class c_VykObjects {
public:
    std::string Key;
    const std::string& sName() const { return name_; }
    void set_sName(std::string v) { name_ = std::move(v); }
    const std::string& sComment() const { return comment_; }
    void set_sComment(std::string v) { comment_ = std::move(v); }
    bool bCommentDisplayed() const { return commentDisplayed_; }
    void set_bCommentDisplayed(bool v) { commentDisplayed_ = v; }

private:
    std::string name_;
    std::string comment_;
    bool commentDisplayed_ = false;
};

// An ordered collection of c_VykObjects with text keys (compared without regard to case, as a
// collection's keys are). Positions count from 1.
class c_CollVykObjects {
public:
    // Replaces an item of the same key (the new one goes to the end); an empty key adds an item
    // reachable only by position or enumeration. Returns the new item.
    c_VykObjects& Add(const std::string& Key, const std::string& sName, const std::string& sComment,
                      bool bCommentDisplayed);
    // The item, or nullptr when there is none (a failed lookup is no error).
    c_VykObjects* Item(const forms::KeyOrIndex& indexOrKey);
    int Count() const { return static_cast<int>(items_.size()); }
    // False when there is no such item.
    bool Remove(const forms::KeyOrIndex& indexOrKey);
    void Clear() {
        items_.clear();
        byKey_.clear();
    }

    // The items in order, for a for-each walk.
    std::vector<c_VykObjects*> NewEnum() const;

private:
    struct Slot {
        bool keyed = false;
        std::unique_ptr<c_VykObjects> item;
    };
    std::vector<Slot>::iterator Find(const forms::KeyOrIndex& indexOrKey);
    std::vector<Slot> items_;
    // The keyed items by upper-cased key: a server's fill adds thousands, and every tree walk looks
    // each node up.
    std::unordered_map<std::string, c_VykObjects*> byKey_;
};

// Switches the node and its descendants, and unless either node-only flag is set its following
// siblings with theirs, to comments (showComments) or to names.
void ShowNodeComments(c_CollVykObjects& objects, forms::Node* node, bool showComments, bool thisNodeOnly,
                      bool thisNodeOnly2);
// Switches one node; a node whose key is not in the collection is left alone. An object without
// a comment keeps its name as text, only its flag changes.
void ShowObjectComment(c_CollVykObjects& objects, forms::Node& node);
void ShowObjectName(c_CollVykObjects& objects, forms::Node& node);

} // namespace vykbv
