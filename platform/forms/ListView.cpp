// The list view: items with sub-items, column headers, sorting, selection and hit testing.
#include "platform/forms/ListView.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/forms/errors.h"
#include "platform/forms/text_util.h"
#include "platform/forms/winproc.h"

namespace forms {

namespace {
// Keeps rows and column headers in two owning vectors and exposes them through 1-based
// collections. Items call back to the control when their text or selection changes or they are
// removed, so it can re-sort, enforce single selection and drop pointers it borrowed. Sorting
// reorders the owning vector itself, so an item's Index is its place as shown. Clicks and keys
// write the selection flags directly and raise events; selection from code goes through the
// callbacks and raises none.
constexpr const char* kSource = "ListView";
}

// ListItem

void ListItem::SetText(std::string v) {
    text_ = std::move(v);
    if (lv_->Sorted()) lv_->Resort();
}

void ListItem::SetKey(const std::string& key) {
    // Setting the same key again must return here, or the search below would find this very item
    // and report a duplicate.
    if (key == key_) return;
    // Empty keys skip the uniqueness test, so many items can have none.
    if (!key.empty() && lv_->ListItems().Find(key)) RaiseVbError(35602, {}, kSource);
    key_ = key;
}

std::string ListItem::SubItems(int index) const {
    // Column 1 shows the item text, so four headers allow sub-items 1 to 3. With no header or only
    // one, the limit is 1 and every index fails.
    if (index < 1 || index >= std::max(1, lv_->ColumnHeaders().Count())) RaiseVbError(380, {}, kSource);
    size_t i = static_cast<size_t>(index - 1);
    // The vector grows only when a sub-item is set, so a valid column that was never filled reads
    // as an empty string.
    return i < subItems_.size() ? subItems_[i] : std::string();
}

void ListItem::SetSubItems(int index, std::string value) {
    if (index < 1 || index >= std::max(1, lv_->ColumnHeaders().Count())) RaiseVbError(380, {}, kSource);
    size_t i = static_cast<size_t>(index - 1);
    // Setting sub-item 3 on an item with none makes three entries, the first two empty.
    if (subItems_.size() <= i) subItems_.resize(i + 1);
    subItems_[i] = std::move(value);
    // SortKey n means sub-item n, so a change in another column can't alter the order and needs no
    // sort.
    if (lv_->Sorted() && lv_->SortKey() == index) lv_->Resort();
}

void ListItem::SetSelected(bool v) {
    if (v == selected_) return;
    selected_ = v;
    // The flag is set first because the control reads it to decide whether to unselect the other
    // items.
    lv_->ItemSelectedChanged(*this);
}

int ListItem::Index() const { return lv_->ListItems().Position(*this) + 1; }

bool ListItem::EnsureVisible() {
    int row = Index() - 1;
    // One row is taken off for the header: height 2400 with rows of 240 gives 10 - 1 = 9. A row
    // height of zero gives 0, which turns off the downward scroll below.
    int shown = lv_->RowHeight() > 0 ? static_cast<int>(lv_->Height() / lv_->RowHeight()) - 1 : 0;
    if (row < lv_->TopIndex()) {
        lv_->SetTopIndex(row);
        return true;
    }
    if (shown > 0 && row >= lv_->TopIndex() + shown) {
        // Puts the row last in the visible range: row 12 with 9 shown sets the top to 4, so rows 4
        // to 12 show.
        lv_->SetTopIndex(row - shown + 1);
        return true;
    }
    return false;
}

// ColumnHeader

int ColumnHeader::Index() const { return lv_->ColumnHeaders().Position(*this) + 1; }

// ListItemCollection

int ListItemCollection::Position(const ListItem& item) const {
    // Compares addresses, not contents, so two items with the same text stay distinct. The result
    // is 0-based, and -1 means the item isn't in this list.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<int>(i);
    return -1;
}

ListItem& ListItemCollection::Add(int index, const std::string& key, const std::string& text, const std::string& icon,
                                  const std::string& smallIcon) {
    if (index != -1 && (index < 1 || index > Count() + 1)) RaiseVbError(35600, {}, kSource);
    if (!key.empty() && Find(key)) RaiseVbError(35602, {}, kSource);
    std::unique_ptr<ListItem> item(new ListItem(*lv_));
    item->key_ = key;
    item->text_ = text;
    item->icon_ = icon;
    item->smallIcon_ = smallIcon;
    // The reference is taken before the pointer is moved into the vector. It stays valid through
    // growth and sorting, which move the owning pointers and not the items.
    ListItem& ref = *item;
    size_t at = index == -1 ? items_.size() : static_cast<size_t>(index - 1);
    items_.insert(items_.begin() + static_cast<long>(at), std::move(item));
    // In a sorted list the requested index only decides where the new item stands among those with
    // an equal sort text.
    if (lv_->Sorted()) lv_->Resort();
    return ref;
}

void ListItemCollection::Remove(const KeyOrIndex& which) {
    ListItem& item = (*this)(which);
    // Must come before the erase, which destroys the item: the control compares its address with
    // the pointers it borrowed and clears those that match.
    lv_->ItemRemoved(item);
    items_.erase(items_.begin() + Position(item));
}

void ListItemCollection::Clear() {
    for (auto& i : items_) lv_->ItemRemoved(*i);
    items_.clear();
}

ListItem& ListItemCollection::operator()(const KeyOrIndex& which) const {
    // A key that isn't found, or a value that is neither key nor index, raises 35601; an index
    // outside 1 to Count raises 35600.
    if (which.IsKey()) {
        ListItem* i = Find(which.Key());
        if (!i) RaiseVbError(35601, {}, kSource);
        return *i;
    }
    if (!which.IsIndex()) RaiseVbError(35601, {}, kSource);
    int i = which.Index();
    if (i < 1 || i > Count()) RaiseVbError(35600, {}, kSource);
    return *items_[static_cast<size_t>(i - 1)];
}

ListItem* ListItemCollection::Find(const std::string& key) const {
    // An empty key means the item has none, so it matches nothing. Other keys are compared with
    // regard to case, unlike the text search in FindItem.
    if (key.empty()) return nullptr;
    for (auto& i : items_)
        if (i->key_ == key) return i.get();
    return nullptr;
}

ListItem* ListItemCollection::FindItem(const std::string& s, bool partial) const {
    for (auto& i : items_) {
        // A partial search cuts the item's text to the length of s before comparing. The first
        // match in shown order wins, so sorting can change the result.
        if (partial ? text::EqualNoCase(text::Mid(i->text_, 0, text::Length(s)), s) : text::EqualNoCase(i->text_, s))
            return i.get();
    }
    return nullptr;
}

// ColumnHeaderCollection

int ColumnHeaderCollection::Position(const ColumnHeader& header) const {
    for (size_t i = 0; i < headers_.size(); ++i)
        if (headers_[i].get() == &header) return static_cast<int>(i);
    return -1;
}

ColumnHeader& ColumnHeaderCollection::Add(int index, const std::string& key, const std::string& text, double width,
                                          int alignment) {
    if (index != -1 && (index < 1 || index > Count() + 1)) RaiseVbError(35600, {}, kSource);
    if (!key.empty())
        for (auto& h : headers_)
            if (h->key_ == key) RaiseVbError(35602, {}, kSource);
    std::unique_ptr<ColumnHeader> h(new ColumnHeader(*lv_));
    h->key_ = key;
    h->text_ = text;
    // A negative width, the default argument, keeps the header's initial 1440.
    if (width >= 0) h->width_ = width;
    h->alignment_ = alignment;
    ColumnHeader& ref = *h;
    size_t at = index == -1 ? headers_.size() : static_cast<size_t>(index - 1);
    headers_.insert(headers_.begin() + static_cast<long>(at), std::move(h));
    return ref;
}

void ColumnHeaderCollection::Remove(const KeyOrIndex& which) {
    ColumnHeader& h = (*this)(which);
    headers_.erase(headers_.begin() + Position(h));
}

void ColumnHeaderCollection::Clear() { headers_.clear(); }

ColumnHeader& ColumnHeaderCollection::operator()(const KeyOrIndex& which) const {
    if (which.IsKey()) {
        for (auto& h : headers_)
            if (h->key_ == which.Key()) return *h;
        RaiseVbError(35601, {}, kSource);
    }
    if (!which.IsIndex()) RaiseVbError(35601, {}, kSource);
    int i = which.Index();
    if (i < 1 || i > Count()) RaiseVbError(35600, {}, kSource);
    return *headers_[static_cast<size_t>(i - 1)];
}

// ListView

ListView::ListView(Form& owner, std::string name, int index)
    : Control(owner, std::move(name), index), items_(*this), headers_(*this) {}

ListView::~ListView() = default;

void ListView::SetSorted(bool v) {
    // Turning sorting off leaves the items in their present order; nothing restores the order of
    // insertion.
    sorted_ = v;
    if (v) Resort();
}

void ListView::SetSortKey(int v) {
    // Only negative keys are refused. A key past an item's stored sub-items is allowed and sorts
    // that item as empty text.
    if (v < 0) RaiseVbError(380, {}, kSource);
    sortKey_ = v;
    if (sorted_) Resort();
}

void ListView::SetSortOrder(int v) {
    if (v != lvwAscending && v != lvwDescending) RaiseVbError(380, {}, kSource);
    sortOrder_ = v;
    if (sorted_) Resort();
}

void ListView::Resort() {
    auto keyOf = [this](const ListItem& i) -> const std::string& {
        // keyOf returns a reference, so the empty text for a missing sub-item must outlive the
        // call.
        static const std::string empty;
        if (sortKey_ == 0) return i.text_;
        size_t s = static_cast<size_t>(sortKey_ - 1);
        return s < i.subItems_.size() ? i.subItems_[s] : empty;
    };
    bool descending = sortOrder_ == lvwDescending;
    std::stable_sort(items_.items_.begin(), items_.items_.end(), [&](const auto& a, const auto& b) {
        int c = text::CompareNoCase(keyOf(*a), keyOf(*b));
        // Descending swaps the test and doesn't reverse the result, so equal items keep their
        // relative order both ways. Both tests are strict, as stable_sort requires.
        return descending ? c > 0 : c < 0;
    });
}

void ListView::SetExtendedStyle(DWORD mask, DWORD style) {
    // A zero mask means every bit, so style replaces the whole value. Otherwise only masked bits
    // change: 0x21 with mask 0x20 and style 0 becomes 0x01.
    if (mask == 0) mask = 0xFFFFFFFFu;
    extendedStyle_ = (extendedStyle_ & ~mask) | (style & mask);
    fullRowSelect_ = (extendedStyle_ & LVS_EX_FULLROWSELECT) != 0;
}

LRESULT ListView::HandleMessage(UINT msg, WPARAM w, LPARAM l) {
    if (msg == LVM_SETEXTENDEDLISTVIEWSTYLE) {
        // Saved before the change because the message answers with the previous style.
        DWORD before = extendedStyle_;
        SetExtendedStyle(static_cast<DWORD>(w), static_cast<DWORD>(l));
        return static_cast<LRESULT>(before);
    }
    if (msg == LVM_GETEXTENDEDLISTVIEWSTYLE) return static_cast<LRESULT>(extendedStyle_);
    return Control::HandleMessage(msg, w, l);
}

void ListView::SetSelectedItem(ListItem* item) {
    if (item && items_.Position(*item) < 0) RaiseVbError(35601, {}, kSource);
    if (!item) {
        selectedItem_ = nullptr;
        return;
    }
    item->SetSelected(true);
    // Needed even after SetSelected, which returns early for an item already selected; in a
    // multiple selection this is what makes such an item the current one.
    selectedItem_ = item;
}

void ListView::ItemSelectedChanged(ListItem& item) {
    if (item.selected_) {
        if (!multiSelect_)
            for (auto& i : items_.items_)
                if (i.get() != &item) i->selected_ = false;
        selectedItem_ = &item;
    }
}

void ListView::ItemRemoved(ListItem& item) {
    // Both pointers only borrow the item, so they must be cleared before its collection destroys
    // it.
    if (selectedItem_ == &item) selectedItem_ = nullptr;
    if (dropHighlight_ == &item) dropHighlight_ = nullptr;
}

ListItem* ListView::HitTest(double, double y) const {
    if (rowHeight_ <= 0) return nullptr;
    double top = view_ == lvwReport ? rowHeight_ : 0;
    if (y < top) return nullptr;
    // With rows of 240 in report view, top index 2 and y = 500, (500 - 240) / 240 rounds down to
    // 1, and 1 + 2 gives row 3, the fourth item. The horizontal position plays no part.
    size_t row = static_cast<size_t>(std::floor((y - top) / rowHeight_)) + static_cast<size_t>(topIndex_);
    return row < items_.items_.size() ? items_.items_[row].get() : nullptr;
}

void ListView::StartLabelEdit() {
    int cancel = 0;
    RaiseEvent(OnBeforeLabelEdit, cancel);
}

void ListView::UserClickItem(ListItem& item, int button, int shift) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture(button, shift)) return;
    FocusByPerson();
    int pos = items_.Position(item);
    // An item that isn't in this list ends the click before any mouse event is raised.
    if (pos < 0) return;
    // The middle of the item's row, the inverse of HitTest: position 3 with top index 1 and rows
    // of 240 in report view gives 240 + 480 + 120 = 840.
    double y = (view_ == lvwReport ? rowHeight_ : 0) + (pos - topIndex_) * rowHeight_ + rowHeight_ / 2;
    RaiseEvent(OnMouseDown, button, shift, 0.0, y);
    // Taken after MouseDown, so a selection change made by its handler doesn't count as one made
    // by this click.
    const bool wasSelected = item.selected_;
    const ListItem* before = selectedItem_;
    // Ctrl toggles just this item, and only in a multiple selection; any other click selects it
    // alone.
    if (multiSelect_ && (shift & vbCtrlMask)) {
        item.selected_ = !item.selected_;
        if (item.selected_) selectedItem_ = &item;
    } else {
        for (auto& i : items_.items_) i->selected_ = i.get() == &item;
        selectedItem_ = &item;
    }
    if (item.selected_ != wasSelected || selectedItem_ != before) RaiseEvent(OnSelectionChange);
    RaiseEvent(OnItemClick, item);
    RaiseEvent(OnMouseUp, button, shift, 0.0, y);
    RaiseEvent(OnClick);
}

void ListView::DefaultKeyDown(int keyCode, int shift) {
    const int count = static_cast<int>(items_.items_.size());
    // The same row count as in EnsureVisible, but at least 1 so that a page key always moves. The
    // inner max keeps a zero row height from dividing by zero.
    const int page = std::max(1, static_cast<int>(Height() / std::max(1.0, rowHeight_)) - 1);
    const int at = selectedItem_ != nullptr ? items_.Position(*selectedItem_) : -1;
    int to = -1;
    switch (keyCode) {
    // With no current item, the arrow and page keys go to the first row. Otherwise the target is
    // clamped, so the keys stop at the ends and don't wrap.
    case vbKeyDown: to = at < 0 ? 0 : std::min(count - 1, at + 1); break;
    case vbKeyUp: to = at < 0 ? 0 : std::max(0, at - 1); break;
    case vbKeyHome: to = 0; break;
    case vbKeyEnd: to = count - 1; break;
    case vbKeyPageDown: to = at < 0 ? 0 : std::min(count - 1, at + page); break;
    case vbKeyPageUp: to = at < 0 ? 0 : std::max(0, at - page); break;
    default: Control::DefaultKeyDown(keyCode, shift); return;
    }
    // In an empty list End gives -1 but Down with no current item gives 0, so both tests are
    // needed before indexing.
    if (count == 0 || to < 0) return;
    ListItem* reached = items_.items_[static_cast<std::size_t>(to)].get();
    bool changed = selectedItem_ != reached;
    for (auto& i : items_.items_) {
        const bool on = i.get() == reached;
        // Also counts flags that differ, so reducing a multiple selection to its current item is
        // reported although that item stays the same.
        changed = changed || i->selected_ != on;
        i->selected_ = on;
    }
    selectedItem_ = reached;
    if (to < topIndex_) topIndex_ = to;
    else if (to >= topIndex_ + page) topIndex_ = to - page + 1;
    if (changed) RaiseEvent(OnSelectionChange);
}

void ListView::UserDblClickItem(ListItem& item) {
    UserClickItem(item);
    // Tested again because handlers run by the click may have disabled or hidden the control.
    if (EffectivelyEnabled() && EffectivelyVisible()) RaiseEvent(OnDblClick);
}

void ListView::UserClickColumn(ColumnHeader& header) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    // Only reports the click; any sorting by this column is up to the handler.
    RaiseEvent(OnColumnClick, header);
}

void ListView::UserCheckItem(ListItem& item, bool checked) {
    // Setting the state it already has raises nothing, so ItemCheck reports real changes only.
    // SetChecked, used from code, raises no event.
    if (!EffectivelyEnabled() || !EffectivelyVisible() || !checkboxes_ || item.checked_ == checked) return;
    item.checked_ = checked;
    RaiseEvent(OnItemCheck, item);
}

void ListView::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " View=" << view_ << " Sorted=" << (sorted_ ? "True" : "False") << " SortKey=" << sortKey_
        << " SortOrder=" << sortOrder_ << " Columns=";
    // Counts from 1 because the collection's call operator takes 1-based indexes. Each column
    // prints as text:width, separated by bars.
    for (int i = 1; i <= headers_.Count(); ++i) out << (i > 1 ? "|" : "") << headers_(i).Text() << ':' << headers_(i).Width();
    out << '\n';
    for (auto& i : items_.items_) {
        out << "    [" << i->key_ << "] \"" << i->text_ << '"';
        for (auto& s : i->subItems_) out << " | \"" << s << '"';
        if (i->selected_) out << " Selected";
        if (i->checked_) out << " Checked";
        out << '\n';
    }
}

} // namespace forms
