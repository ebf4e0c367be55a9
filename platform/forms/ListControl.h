// What the list box and the combo box share: the list of items with their item data, sorted or
// in insertion order, and the current index.
//
// Stands in for the list part of the Visual Basic list and combo boxes. State lives in the
// control object; not thread-safe. Sorted lists order items without regard to case, as the
// Windows list controls do; equal items keep their insertion order.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class ListControl : public Control {
public:
    using Control::Control;
    bool CanTakeFocus() const override { return true; }

    // Adds an item at index (or at its sorted place, or at the end); index outside 0..ListCount
    // raises error 5. NewIndex is where it went. The current item stays the same item.
    void AddItem(const std::string& item, int index = -1);
    // Removes the item at index; error 5 when there is none. Removing the current item leaves
    // no item current (ListIndex -1) and raises nothing.
    void RemoveItem(int index);
    // Removes every item; ListIndex becomes -1.
    void Clear();
    // The item text at index; "" outside the list, as Visual Basic gives.
    std::string List(int index) const;
    // Replaces an item's text; error 381 outside the list.
    void SetList(int index, const std::string& item);
    int ListCount() const { return static_cast<int>(items_.size()); }
    int ListIndex() const { return listIndex_; }
    // -1..ListCount-1, else error 380. Raises Click when the index changes.
    void SetListIndex(int index);
    int ItemData(int index) const;      // error 381 outside the list
    void SetItemData(int index, int value);
    int NewIndex() const { return newIndex_; }
    bool Sorted() const { return sorted_; }
    // Sorted is a design-time property; setting it sorts the items already there.
    void SetSorted(bool v);
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int v);
    // The index of the first item equal to text ignoring case, from start; -1 when none
    // (LB_FINDSTRINGEXACT / CB_FINDSTRINGEXACT).
    int FindExact(const std::string& text, int start = 0) const;

    void CopyPropertiesFrom(const Control& other) override;

protected:
    // The item is selected (ListIndex moved); the combo box updates its text here.
    virtual void IndexChanged(bool raiseEvents);
    void SetListIndexSilently(int index) { listIndex_ = index; }
    void DumpList(std::ostream& out) const;

    struct Item {
        std::string text;
        int data = 0;
        bool selected = false;
    };
    std::vector<Item> items_;

private:
    int listIndex_ = -1;
    int newIndex_ = -1;
    bool sorted_ = false;
    int topIndex_ = 0;
};

} // namespace forms
