// VB's Collection: ordered items with case-insensitive keys.
#include "platform/com/collection.h"

namespace vyk::com {

namespace {
constexpr long kDuplicateKey = 457;
} // namespace

// Built once, on the first call, and shared by all collections. The Late functions adapt the C++
// methods to late-bound calls.
const MemberTable<Collection>& Collection::Members() {
    static const MemberTable<Collection> table{
        Method<Collection>("Add", &Collection::LateAdd).Params({"Item", "Key", "Before", "After"}),
        Method<Collection>("Count", &Collection::LateCount),
        Method<Collection>("Item", &Collection::LateItem).Params({"Index"}).Default(),
        Method<Collection>("Remove", &Collection::LateRemove).Params({"Index"}),
        NewEnum<Collection>(&Collection::Items),
    };
    return table;
}

// Text is looked up as a key, even when it looks like a number: "2" finds the item keyed "2", not
// the second one. Items without a key are passed over.
std::size_t Collection::PositionOf(const Variant& index) const {
    const Variant& v = index.Deref();
    if (v.IsString()) {
        NameEqual eq;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].key && eq(*items_[i].key, v.Text())) return i;
        RaiseVbError(vbErrInvalidCall);
    }
    if (!v.IsNumberType()) RaiseVbError(vbErrTypeMismatch);
    // CLng rounds halves to even, so an index of 2.5 means item 2 and 3.5 means item 4.
    std::int32_t n = CLng(v);
    // The test against 1 comes first, so a negative number is not turned into a huge unsigned one.
    if (n < 1 || static_cast<std::size_t>(n) > items_.size()) RaiseVbError(vbErrSubscript);
    return static_cast<std::size_t>(n - 1);
}

// All checks and position lookups come before the insertion, so an error leaves the list
// unchanged. Adding before item 2 inserts at offset 1; adding after it inserts at offset 2, making
// the new item the third.
void Collection::Add(const Variant& item, std::optional<std::string> key, std::optional<Variant> before,
                     std::optional<Variant> after) {
    if (before && after) RaiseVbError(vbErrInvalidCall);
    if (key && Contains(*key)) RaiseVbError(kDuplicateKey, "This key is already associated with an element of this collection");
    std::size_t at = items_.size();
    if (before) at = PositionOf(*before);
    else if (after) at = PositionOf(*after) + 1;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Entry{item.Deref(), std::move(key)});
}

Variant Collection::Item(const Variant& index) const { return items_[PositionOf(index)].value; }

void Collection::Remove(const Variant& index) {
    std::size_t at = PositionOf(index);
    Entry removed = std::move(items_[at]); // released after the list is consistent again
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
}

bool Collection::Contains(std::string_view key) const {
    NameEqual eq;
    for (const Entry& e : items_)
        if (e.key && eq(*e.key, key)) return true;
    return false;
}

// Returns copies of the values, so later additions or removals do not disturb a caller walking the
// result.
std::vector<Variant> Collection::Items() const {
    std::vector<Variant> out;
    out.reserve(items_.size());
    for (const Entry& e : items_) out.push_back(e.value);
    return out;
}

} // namespace vyk::com
