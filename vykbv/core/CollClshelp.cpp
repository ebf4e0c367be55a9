// The help topic classes over the automation layer's keyed collection.
#include "vykbv/core/CollClshelp.h"

namespace vykbv {
namespace {

// Every item of the collection was put there by Add, so it is a clsHelpfile.
vyk::com::ComPtr<clsHelpfile> AsTopic(const vyk::com::Variant& item) {
    return vyk::com::ComPtr<clsHelpfile>(static_cast<clsHelpfile*>(item.pdispVal()));
}

} // namespace

const vyk::com::MemberTable<clsHelpfile>& clsHelpfile::Members() {
    // The table is a function-local static, so it is built on the first call and the same one is
    // returned from then on.
    static const vyk::com::MemberTable<clsHelpfile> table{
        vyk::com::Field<clsHelpfile>("sIndex", &clsHelpfile::sIndex),
        vyk::com::Field<clsHelpfile>("sFileName", &clsHelpfile::sFileName),
    };
    return table;
}

CollClshelp::CollClshelp() : collection_(vyk::com::Collection::Make()) {}

vyk::com::ComPtr<clsHelpfile> CollClshelp::Add(const std::string& sFileName, const std::string& sIndex) {
    auto topic = vyk::com::MakeObject<clsHelpfile>();
    topic->sFileName = sFileName;
    topic->sIndex = sIndex;
    // The item is stored as an IDispatch pointer because AsTopic reads pdispVal and casts it
    // straight back, without a check. An item of another class put into this collection would
    // break Item, Find and NewEnum.
    vyk::com::Variant item(static_cast<IDispatch*>(topic.get()));
    // Topics without an index go in unkeyed, so Find cannot reach them and they are left to a
    // position or NewEnum.
    if (sIndex.empty())
        collection_->Add(item);
    else
        collection_->Add(item, sIndex);
    return topic;
}

vyk::com::ComPtr<clsHelpfile> CollClshelp::Item(const vyk::com::Variant& index) const {
    return AsTopic(collection_->Item(index));
}

vyk::com::ComPtr<clsHelpfile> CollClshelp::Find(const std::string& key) const {
    // Contains is asked first because Item raises an error for a missing key.
    if (key.empty() || !collection_->Contains(key)) return {};
    return AsTopic(collection_->Item(vyk::com::Variant(key)));
}

std::vector<vyk::com::ComPtr<clsHelpfile>> CollClshelp::NewEnum() const {
    // The caller loops over a separate list, so adding or removing topics meanwhile does not
    // disturb the loop.
    std::vector<vyk::com::ComPtr<clsHelpfile>> topics;
    for (const auto& item : collection_->Items()) topics.push_back(AsTopic(item));
    return topics;
}

} // namespace vykbv
