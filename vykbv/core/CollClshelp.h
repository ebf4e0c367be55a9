// The help topic classes: `clsHelpfile`, one topic, and `CollClshelp`, the keyed collection of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/collection.h"
#include "platform/com/dispatch.h"

namespace vykbv {

// One help topic: the context id as decimal text and the page name without extension.
class clsHelpfile final : public vyk::com::Dispatchable<clsHelpfile> {
public:
    static const vyk::com::MemberTable<clsHelpfile>& Members();

    std::string sIndex;
    std::string sFileName;
};

// A keyed collection of topics, keyed by `sIndex`; it owns an ordinary keyed collection for its
// whole life. Item, Count and Remove raise Visual Basic's collection errors (5, 9).
class CollClshelp {
public:
    CollClshelp();

    // Adds a topic under the key sIndex (without a key when sIndex is empty) and returns it.
    vyk::com::ComPtr<clsHelpfile> Add(const std::string& sFileName, const std::string& sIndex);
    // The topic at a key (text) or a 1-based position (number).
    vyk::com::ComPtr<clsHelpfile> Item(const vyk::com::Variant& index) const;
    // The topic at a key, or null when there is none: a missing key is not an error here.
    vyk::com::ComPtr<clsHelpfile> Find(const std::string& key) const;
    std::int32_t Count() const { return collection_->Count(); }
    void Remove(const vyk::com::Variant& index) { collection_->Remove(index); }
    // For each: the topics in their order.
    std::vector<vyk::com::ComPtr<clsHelpfile>> NewEnum() const;

private:
    vyk::com::ComPtr<vyk::com::Collection> collection_;
};

} // namespace vykbv
