// The list view control: list items with sub-items, column headers with widths, sorting by a
// column, check boxes, selection (single or multiple), hit testing.
//
// Stands in for the common-control list view as Visual Basic wraps it. State lives in the
// control object; items and headers are owned by their collections, and a pointer to one
// borrows (it dangles once removed). Not thread-safe. Errors as Visual Basic's: 35600 index out
// of bounds, 35601 element not found, 35602 key not unique, 380 invalid property value.
// Deliberate difference: in report view each row is RowHeight twips high, under a header row of
// the same height, so HitTest is exact.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class ListView;
class ImageList;

class ListItem {
public:
    const std::string& Text() const { return text_; }
    void SetText(std::string v);
    const std::string& Key() const { return key_; }
    void SetKey(const std::string& key);
    // Sub-items count from 1 up to the number of column headers less one; beyond that error 380.
    std::string SubItems(int index) const;
    void SetSubItems(int index, std::string value);
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string v) { tag_ = std::move(v); }
    // Selecting from code raises no ItemClick; in a single-selection list it unselects the rest.
    bool Selected() const { return selected_; }
    void SetSelected(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    bool Ghosted() const { return ghosted_; }
    void SetGhosted(bool v) { ghosted_ = v; }
    bool Bold() const { return bold_; }
    void SetBold(bool v) { bold_ = v; }
    const std::string& Icon() const { return icon_; }
    void SetIcon(std::string v) { icon_ = std::move(v); }
    const std::string& SmallIcon() const { return smallIcon_; }
    void SetSmallIcon(std::string v) { smallIcon_ = std::move(v); }
    // 1-based position in the list as shown (after sorting).
    int Index() const;
    // Makes the row visible (scrolls); returns true when it had to.
    bool EnsureVisible();

private:
    friend class ListView;
    friend class ListItemCollection;
    explicit ListItem(ListView& lv) : lv_(&lv) {}
    ListView* lv_;
    std::string text_, key_, tag_, icon_, smallIcon_;
    std::vector<std::string> subItems_;
    bool selected_ = false, checked_ = false, ghosted_ = false, bold_ = false;
};

class ColumnHeader {
public:
    const std::string& Text() const { return text_; }
    void SetText(std::string v) { text_ = std::move(v); }
    const std::string& Key() const { return key_; }
    double Width() const { return width_; }
    void SetWidth(double v) { width_ = v; }
    int Alignment() const { return alignment_; }
    void SetAlignment(int v) { alignment_ = v; }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string v) { tag_ = std::move(v); }
    // 1-based position among the headers; SubItemIndex is Index - 1.
    int Index() const;
    int SubItemIndex() const { return Index() - 1; }

private:
    friend class ListView;
    friend class ColumnHeaderCollection;
    explicit ColumnHeader(ListView& lv) : lv_(&lv) {}
    ListView* lv_;
    std::string text_, key_, tag_;
    double width_ = 1440;
    int alignment_ = 0;
};

class ListItemCollection {
public:
    explicit ListItemCollection(ListView& lv) : lv_(&lv) {}
    // index 1..Count+1 (or -1 for the end, or the sorted place when the list is sorted).
    ListItem& Add(int index = -1, const std::string& key = "", const std::string& text = "",
                  const std::string& icon = "", const std::string& smallIcon = "");
    void Remove(const KeyOrIndex& which);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    ListItem& operator()(const KeyOrIndex& which) const;
    ListItem& Item(const KeyOrIndex& which) const { return (*this)(which); }
    ListItem* Find(const std::string& key) const;
    // Finds an item whose text starts with (partial) or equals text, ignoring case; nullptr.
    ListItem* FindItem(const std::string& text, bool partial = false) const;

private:
    friend class ListView;
    friend class ListItem;
    int Position(const ListItem& item) const;
    ListView* lv_;
    std::vector<std::unique_ptr<ListItem>> items_;
};

class ColumnHeaderCollection {
public:
    explicit ColumnHeaderCollection(ListView& lv) : lv_(&lv) {}
    ColumnHeader& Add(int index = -1, const std::string& key = "", const std::string& text = "",
                      double width = -1, int alignment = 0);
    void Remove(const KeyOrIndex& which);
    void Clear();
    int Count() const { return static_cast<int>(headers_.size()); }
    ColumnHeader& operator()(const KeyOrIndex& which) const;
    ColumnHeader& Item(const KeyOrIndex& which) const { return (*this)(which); }

private:
    friend class ColumnHeader;
    friend class ListView;
    int Position(const ColumnHeader& header) const;
    ListView* lv_;
    std::vector<std::unique_ptr<ColumnHeader>> headers_;
};

class ListView : public Control {
    friend class ListItem;

public:
    ListView(Form& owner, std::string name, int index = -1);
    ~ListView() override;
    const char* TypeName() const override { return "ListView"; }
    bool CanTakeFocus() const override { return true; }

    ListItemCollection& ListItems() { return items_; }
    const ListItemCollection& ListItems() const { return items_; }
    ColumnHeaderCollection& ColumnHeaders() { return headers_; }
    const ColumnHeaderCollection& ColumnHeaders() const { return headers_; }

    int View() const { return view_; }
    void SetView(int v) { view_ = v; }
    // While Sorted is set the items are kept in order of the SortKey column (0 the item text,
    // n sub-item n), ignoring case, ascending or descending by SortOrder.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int SortKey() const { return sortKey_; }
    void SetSortKey(int v);
    int SortOrder() const { return sortOrder_; }
    void SetSortOrder(int v);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v) { multiSelect_ = v; }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v) { checkboxes_ = v; }
    bool FullRowSelect() const { return fullRowSelect_; }
    void SetFullRowSelect(bool v) { fullRowSelect_ = v; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v) { hideSelection_ = v; }
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool v) { gridLines_ = v; }
    int LabelEdit() const { return labelEdit_; }
    void SetLabelEdit(int v) { labelEdit_ = v; }
    ImageList* Icons() const { return icons_; }
    void SetIcons(ImageList* v) { icons_ = v; }
    ImageList* SmallIcons() const { return smallIcons_; }
    void SetSmallIcons(ImageList* v) { smallIcons_ = v; }
    // The extended style bits (LVM_SETEXTENDEDLISTVIEWSTYLE); full-row select is 0x20.
    DWORD ExtendedStyle() const { return extendedStyle_; }
    void SetExtendedStyle(DWORD mask, DWORD style);

    // The focused/selected item, or nullptr. Setting selects it (no ItemClick).
    ListItem* SelectedItem() const { return selectedItem_; }
    void SetSelectedItem(ListItem* item);
    ListItem* DropHighlight() const { return dropHighlight_; }
    void SetDropHighlight(ListItem* item) { dropHighlight_ = item; }
    double RowHeight() const { return rowHeight_; }
    void SetRowHeight(double v) { rowHeight_ = v; }
    int TopIndex() const { return topIndex_; }
    void SetTopIndex(int v) { topIndex_ = v; }
    // The item whose row covers y (below the header row in report view), or nullptr.
    ListItem* HitTest(double x, double y) const;
    void StartLabelEdit();

    std::function<void(ListItem& Item)> OnItemClick;
    std::function<void(ListItem& Item)> OnItemCheck;
    // The selected item changed by the person's hand, with the mouse or the keys (the list
    // control's item-changed notification, which a framework dialog answers); not raised for a
    // selection made from code.
    std::function<void()> OnSelectionChange;
    std::function<void(ColumnHeader& Header)> OnColumnClick;
    std::function<void(int& Cancel)> OnBeforeLabelEdit;
    std::function<void(int& Cancel, std::string& NewString)> OnAfterLabelEdit;

    // What a person does. Clicking an item: MouseDown, selection (Ctrl adds to a
    // multi-selection), ItemClick, Click, MouseUp. Clicking a header raises ColumnClick. The
    // keys Up, Down, Home, End, Page Up and Page Down select the item they reach alone.
    void UserClickItem(ListItem& item, int button = vbLeftButton, int shift = 0);
    void UserDblClickItem(ListItem& item);
    void UserClickColumn(ColumnHeader& header);
    void UserCheckItem(ListItem& item, bool checked);

    void Dump(std::ostream& out) const override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void DefaultKeyDown(int keyCode, int shift) override;

public:

    // Used by items and collections.
    void Resort();
    void ItemRemoved(ListItem& item);
    void ItemSelectedChanged(ListItem& item);

private:
    ListItemCollection items_;
    ColumnHeaderCollection headers_;
    int view_ = lvwIcon;
    bool sorted_ = false;
    int sortKey_ = 0;
    int sortOrder_ = lvwAscending;
    bool multiSelect_ = false, checkboxes_ = false, fullRowSelect_ = false, hideSelection_ = true;
    bool gridLines_ = false;
    int labelEdit_ = lvwAutomatic;
    ImageList* icons_ = nullptr;
    ImageList* smallIcons_ = nullptr;
    DWORD extendedStyle_ = 0;
    ListItem* selectedItem_ = nullptr;
    ListItem* dropHighlight_ = nullptr;
    double rowHeight_ = 240;
    int topIndex_ = 0;
};

} // namespace forms
