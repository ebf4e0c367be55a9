// VB's Collection: an ordered list of values with optional text keys, usable from C++ and late bound.
//
// Stands in for the VB runtime's Collection object. Items count from 1; keys compare without
// regard to case (ASCII), as VB's do. An object of this process, called on one thread at a time.
// Errors as VB raises them: 5 for a missing key or a bad argument, 9 for an index out of range,
// 457 for a key already in use. Late bound it answers Add, Item (the default member), Remove,
// Count and for-each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace vyk::com {

class Collection final : public Dispatchable<Collection> {
public:
    static ComPtr<Collection> Make() { return MakeObject<Collection>(); }
    static const MemberTable<Collection>& Members();

    // before/after: an index (from 1) or a key of an existing item; at most one may be given.
    void Add(const Variant& item, std::optional<std::string> key = std::nullopt,
             std::optional<Variant> before = std::nullopt, std::optional<Variant> after = std::nullopt);
    // index: a number (from 1) or a key text.
    Variant Item(const Variant& index) const;
    void Remove(const Variant& index);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    bool Contains(std::string_view key) const;
    std::vector<Variant> Items() const;

private:
    struct Entry {
        Variant value;
        std::optional<std::string> key;
    };
    std::size_t PositionOf(const Variant& index) const; // 0-based; raises 5 or 9
    void LateAdd(const Variant& item, std::optional<std::string> key, std::optional<Variant> before,
                 std::optional<Variant> after) {
        Add(item, std::move(key), std::move(before), std::move(after));
    }
    Variant LateItem(const Variant& index) { return Item(index); }
    void LateRemove(const Variant& index) { Remove(index); }
    std::int32_t LateCount() { return Count(); }

    std::vector<Entry> items_;
};

} // namespace vyk::com
