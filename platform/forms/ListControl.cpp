// The list of the list and combo boxes, and what each adds: selection, edit text, typing.
#include "platform/forms/ListControl.h"

#include <algorithm>
#include <ostream>

#include "platform/forms/ComboBox.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/errors.h"
#include "platform/forms/text_util.h"

namespace forms {

// ListControl

void ListControl::AddItem(const std::string& item, int index) {
    int count = ListCount();
    // The index may be -1, to let the list choose the place, or 0 to count, where count appends.
    // With three items 3 is accepted and 4 raises error 5.
    if (index < -1 || index > count) RaiseVbError(5, {}, TypeName());
    int at;
    if (index >= 0) {
        at = index;
    } else if (sorted_) {
        // Finds the place after all items that compare equal, so duplicates stay in the order they
        // were added: "b" added to "A", "B", "c" goes to position 2.
        auto it = std::upper_bound(items_.begin(), items_.end(), item, [](const std::string& v, const Item& e) {
            return text::CompareNoCase(v, e.text) < 0;
        });
        at = static_cast<int>(it - items_.begin());
    } else {
        at = count;
    }
    items_.insert(items_.begin() + at, Item{item, 0, false});
    newIndex_ = at;
    // Keeps the same item current when one is put at or before it: with listIndex_ 2, an insertion
    // at 2 makes it 3. With nothing current, -1 stays -1.
    if (listIndex_ >= at) ++listIndex_;
}

void ListControl::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) RaiseVbError(5, {}, TypeName());
    items_.erase(items_.begin() + index);
    // Removing the current item leaves none current, and the hook lets the derived class refresh
    // its flags or text without a Click. Removing an earlier item only moves the index down by
    // one.
    if (listIndex_ == index) {
        listIndex_ = -1;
        IndexChanged(false);
    } else if (listIndex_ > index) {
        --listIndex_;
    }
    if (newIndex_ >= ListCount()) newIndex_ = -1;
}

void ListControl::Clear() {
    items_.clear();
    // Remembered before the reset, so the hook runs only when an item really was current.
    bool had = listIndex_ != -1;
    listIndex_ = -1;
    newIndex_ = -1;
    topIndex_ = 0;
    if (had) IndexChanged(false);
}

std::string ListControl::List(int index) const {
    // An index outside the list gives an empty string, not an error as in ItemData. ListBox::Text
    // relies on this when ListIndex is -1.
    if (index < 0 || index >= ListCount()) return {};
    return items_[static_cast<size_t>(index)].text;
}

void ListControl::SetList(int index, const std::string& item) {
    if (index < 0 || index >= ListCount()) RaiseVbError(381, {}, TypeName());
    items_[static_cast<size_t>(index)].text = item;
    // A combo box shows the current item's text, so it must hear of the new wording; no Click is
    // raised.
    if (index == listIndex_) IndexChanged(false);
}

void ListControl::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) RaiseVbError(380, {}, TypeName());
    // Choosing the item that is already current raises no Click, which is why ComboBox::UserSelect
    // raises it itself in that case.
    if (index == listIndex_) return;
    listIndex_ = index;
    IndexChanged(true);
}

int ListControl::ItemData(int index) const {
    if (index < 0 || index >= ListCount()) RaiseVbError(381, {}, TypeName());
    return items_[static_cast<size_t>(index)].data;
}

void ListControl::SetItemData(int index, int value) {
    if (index < 0 || index >= ListCount()) RaiseVbError(381, {}, TypeName());
    items_[static_cast<size_t>(index)].data = value;
}

void ListControl::SetSorted(bool v) {
    sorted_ = v;
    if (!v || items_.empty()) return;
    // Sorting moves the items, so the current one is remembered by text and ItemData and looked up
    // afterwards. If several items share both, the first becomes current.
    std::string current = List(listIndex_);
    int currentData = listIndex_ >= 0 ? items_[static_cast<size_t>(listIndex_)].data : 0;
    // The sort ignores case and is stable, so items that differ only in case keep their order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return text::CompareNoCase(a.text, b.text) < 0; });
    if (listIndex_ >= 0) {
        for (int i = 0; i < ListCount(); ++i)
            if (items_[static_cast<size_t>(i)].text == current && items_[static_cast<size_t>(i)].data == currentData) {
                listIndex_ = i;
                break;
            }
    }
}

void ListControl::SetTopIndex(int v) {
    // The lower bound of 1 lets 0 be set on an empty list, where every index would otherwise be
    // refused.
    if (v < 0 || v >= std::max(1, ListCount())) RaiseVbError(380, {}, TypeName());
    topIndex_ = v;
}

// A negative start counts as 0, and a start past the end finds nothing and gives -1.
int ListControl::FindExact(const std::string& s, int start) const {
    for (int i = std::max(0, start); i < ListCount(); ++i)
        if (text::EqualNoCase(items_[static_cast<size_t>(i)].text, s)) return i;
    return -1;
}

// Overrides bring their own state up to date first and call this last, so a Click handler sees
// flags and text that match the new index.
void ListControl::IndexChanged(bool raiseEvents) {
    if (raiseEvents) RaiseEvent(OnClick);
}

void ListControl::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    // Only the setting is copied. The items and the current index are not, and items already here
    // are not sorted.
    if (auto* o = dynamic_cast<const ListControl*>(&other)) sorted_ = o->sorted_;
}

// Leaves the last line open; the Dump methods that call this end it.
void ListControl::DumpList(std::ostream& out) const {
    out << " ListIndex=" << listIndex_ << " ListCount=" << ListCount();
    for (int i = 0; i < ListCount(); ++i) {
        const Item& it = items_[static_cast<size_t>(i)];
        out << "\n    [" << i << "] \"" << it.text << '"';
        if (it.data) out << " ItemData=" << it.data;
        if (it.selected) out << " Selected";
    }
}

// ListBox

void ListBox::SetText(const std::string& s) { SetListIndex(FindExact(s)); }

bool ListBox::Selected(int index) const {
    if (index < 0 || index >= ListCount()) RaiseVbError(381, {}, TypeName());
    return items_[static_cast<size_t>(index)].selected;
}

void ListBox::SetSelected(int index, bool value) {
    if (index < 0 || index >= ListCount()) RaiseVbError(381, {}, TypeName());
    // In single selection the flags follow ListIndex, so the change goes through SetListIndex.
    // Deselecting an item that is not current does nothing.
    if (multiSelect_ == 0) {
        if (value) SetListIndex(index);
        else if (ListIndex() == index) SetListIndex(-1);
        return;
    }
    Item& it = items_[static_cast<size_t>(index)];
    if (it.selected == value) return;
    it.selected = value;
    SetListIndexSilently(index);
    RaiseEvent(OnClick);
}

int ListBox::SelCount() const {
    int n = 0;
    for (auto& it : items_) n += it.selected ? 1 : 0;
    return n;
}

void ListBox::IndexChanged(bool raiseEvents) {
    if (multiSelect_ == 0) {
        // Rebuilds every flag from ListIndex, so at most one item is selected and -1 clears them
        // all. In multiple selection the flags are independent and stay untouched.
        for (size_t i = 0; i < items_.size(); ++i) items_[i].selected = static_cast<int>(i) == ListIndex();
    }
    ListControl::IndexChanged(raiseEvents);
}

void ListBox::UserSelect(int index) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || index < 0 || index >= ListCount() || DivertedToCapture())
        return;
    FocusByPerson();
    UserMouseDown(vbLeftButton, 0, 0, 0);
    if (style_ == 1) {
        Item& it = items_[static_cast<size_t>(index)];
        it.selected = !it.selected;
        RaiseEvent(OnItemCheck, index);
    }
    if (multiSelect_ != 0) {
        // A check-box list has already flipped the flag above; flipping it again here would undo
        // the click.
        if (style_ != 1) items_[static_cast<size_t>(index)].selected = !items_[static_cast<size_t>(index)].selected;
        SetListIndexSilently(index);
        RaiseEvent(OnClick);
    } else if (index != ListIndex()) {
        SetListIndex(index);
    }
    UserMouseUp(vbLeftButton, 0, 0, 0);
}

void ListBox::UserDblClickItem(int index) {
    UserSelect(index);
    // Tested again because handlers run by UserSelect may have disabled or hidden the list.
    if (EffectivelyEnabled() && EffectivelyVisible()) RaiseEvent(OnDblClick);
}

void ListBox::Dump(std::ostream& out) const {
    DumpCommon(out);
    DumpList(out);
    out << '\n';
}

void ListBox::CopyPropertiesFrom(const Control& other) {
    ListControl::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const ListBox*>(&other)) {
        multiSelect_ = o->multiSelect_;
        style_ = o->style_;
    }
}

// ComboBox

void ComboBox::SetText(const std::string& value) {
    // This style takes only text that is in the list, compared without case, and raises error 383
    // otherwise. A new choice is reported as Click through SetListIndex, not as Change.
    if (style_ == vbComboDropdownList) {
        int i = FindExact(value);
        if (i < 0) RaiseVbError(383, {}, TypeName());
        SetListIndex(i);
        return;
    }
    // The other styles accept free text. An item must match it exactly, case included, to become
    // current; the first match is taken, and -1 stands for none.
    int match = -1;
    for (int i = 0; i < ListCount(); ++i)
        if (List(i) == value) {
            match = i;
            break;
        }
    SetListIndexSilently(match);
    if (value == text_) return;
    text_ = value;
    selStart_ = text::Length(text_);
    selLength_ = 0;
    RaiseEvent(OnChange);
}

void ComboBox::SetSelStart(int v) {
    if (v < 0) RaiseVbError(380, {}, TypeName());
    // Clamped to the text, so 10 in a five-character text becomes 5. Moving the start also drops
    // the selection.
    selStart_ = std::min(v, text::Length(text_));
    selLength_ = 0;
}

void ComboBox::SetSelLength(int v) {
    if (v < 0) RaiseVbError(380, {}, TypeName());
    // Limited to what follows the start: five characters with start 3 leave room for 2, so 9
    // becomes 2.
    selLength_ = std::min(v, text::Length(text_) - selStart_);
}

std::string ComboBox::SelText() const { return text::Mid(text_, selStart_, selLength_); }

void ComboBox::SetHeight(double v) {
    // The other styles ignore the assignment without raising an error.
    if (style_ == vbComboSimple) Control::SetHeight(v);
}

void ComboBox::IndexChanged(bool raiseEvents) {
    // With no current item a drop-down list goes blank, while the editable styles keep their text,
    // so removing the current item does not wipe what the edit part shows.
    std::string next = ListIndex() >= 0 ? List(ListIndex()) : (style_ == vbComboDropdownList ? std::string() : text_);
    text_ = next;
    selStart_ = 0;
    selLength_ = text::Length(text_);
    ListControl::IndexChanged(raiseEvents);
}

void ComboBox::UserSelect(int index) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || index < 0 || index >= ListCount() || DivertedToCapture())
        return;
    FocusByPerson();
    RaiseEvent(OnDropDown);
    if (index != ListIndex()) SetListIndex(index);
    else RaiseEvent(OnClick); // picking the current item again still clicks
}

void ComboBox::DefaultKeyPress(int keyAscii) {
    if (style_ == vbComboDropdownList || locked_) return;
    std::string before = text_;
    // The selection counts characters but text_ is cut by bytes, so both ends are converted first.
    // They differ as soon as a character before them takes more than one byte.
    size_t b = text::ByteOffset(text_, selStart_);
    size_t e = text::ByteOffset(text_, selStart_ + selLength_);
    if (keyAscii == vbKeyBack) {
        // Without a selection, Backspace widens the cut to the character before the caret: "abc"
        // with the caret at 2 becomes "ac" with the caret at 1. With a selection only the selected
        // part goes, and at position 0 nothing changes.
        if (selLength_ == 0 && selStart_ > 0) b = text::ByteOffset(text_, selStart_ - 1), --selStart_;
        text_ = text_.substr(0, b) + text_.substr(e);
    } else if (keyAscii >= 32) {
        text_ = text_.substr(0, b) + static_cast<char>(keyAscii) + text_.substr(e);
        ++selStart_;
    } else {
        // Other control characters leave text and selection as they are.
        return;
    }
    selLength_ = 0;
    // Typing "a" over a selected "a" changes nothing and raises no Change. Otherwise the old index
    // is dropped and set again only if an item equals the new text, case included; among equal
    // items the last one wins.
    if (text_ != before) {
        SetListIndexSilently(-1);
        for (int i = 0; i < ListCount(); ++i)
            if (List(i) == text_) SetListIndexSilently(i);
        RaiseEvent(OnChange);
    }
}

void ComboBox::UserType(const std::string& s) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    FocusByPerson();
    // ASCII characters go through KeyPress; others arrive as composed text, as from an input
    // method, one Change per character.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            UserKeyPress(c);
            ++i;
            continue;
        }
        // Collects the lead byte and its UTF-8 continuation bytes, so a character is inserted
        // whole: a two-byte character gives j = i + 2.
        size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        // This path does not go through DefaultKeyPress, so it repeats that method's refusal for
        // drop-down lists and locked boxes.
        if (style_ != vbComboDropdownList && !locked_) {
            size_t b = text::ByteOffset(text_, selStart_);
            size_t e = text::ByteOffset(text_, selStart_ + selLength_);
            text_ = text_.substr(0, b) + s.substr(i, j - i) + text_.substr(e);
            ++selStart_;
            selLength_ = 0;
            SetListIndexSilently(-1);
            for (int k = 0; k < ListCount(); ++k)
                if (List(k) == text_) SetListIndexSilently(k);
            RaiseEvent(OnChange);
        }
        // Moves on even when the character was refused; otherwise the loop would never end.
        i = j;
    }
}

void ComboBox::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Style=" << style_ << " Text=\"" << text_ << '"';
    DumpList(out);
    out << '\n';
}

void ComboBox::CopyPropertiesFrom(const Control& other) {
    ListControl::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const ComboBox*>(&other)) {
        // The text and the selection in it are not carried over, only these two settings.
        style_ = o->style_;
        locked_ = o->locked_;
    }
}

} // namespace forms
