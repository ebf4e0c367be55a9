// A report tree for tests: nodes kept in a table, looked up by key.
#pragma once

#include <map>

#include "vykbv/core/ReportTree.h"

namespace vykbv::testing {

class FakeTree : public ReportTree {
public:
    // Add a parent before its children. A child added first creates a blank parent entry, and
    // adding the parent later overwrites that entry together with its child texts.
    void Add(const std::string& key, const std::string& text, const std::string& image,
             const std::string& parentKey = std::string()) {
        nodes_[key] = TreeNodeFacts{key, text, image, parentKey, {}, {}, {}};
        if (!parentKey.empty()) {
            auto& children = childKeys_[parentKey];
            if (!children.empty()) {
                // The child added before this one gets the link: after A and then B under one
                // parent, A's next sibling is B.
                nodes_[children.back()].NextSiblingKey = key;
                nodes_[children.back()].NextSiblingImage = image;
            }
            children.push_back(key);
            nodes_[parentKey].ChildTexts.push_back(text);
        }
    }
    // Just the key is kept and it is looked up on demand, so an unknown key gives no selected
    // node.
    void Select(const std::string& key) { selected_ = key; }

    std::optional<TreeNodeFacts> FindNode(const std::string& key) const override {
        auto it = nodes_.find(key);
        if (it == nodes_.end()) return std::nullopt;
        // The caller gets a copy, which does not follow later calls of Add.
        return it->second;
    }
    std::optional<TreeNodeFacts> SelectedNode() const override { return FindNode(selected_); }
    // The file the person "chooses"; every choice is recorded.
    std::string GetLocalQuery(bool bDoNotAddToTree) override {
        choices.push_back(bDoNotAddToTree);
        return chosenLocalQuery;
    }
    std::string chosenLocalQuery;
    std::vector<bool> choices;

private:
    std::map<std::string, TreeNodeFacts> nodes_;
    std::map<std::string, std::vector<std::string>> childKeys_;
    std::string selected_;
};

} // namespace vykbv::testing
