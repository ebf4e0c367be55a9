// The list box control: items, selection (single or multiple), and check-box style.
//
// Stands in for the Visual Basic list box. State lives in the control object; not thread-safe.
#pragma once

#include <string>

#include "platform/forms/ListControl.h"

namespace forms {

class ListBox : public ListControl {
public:
    ListBox(Form& owner, std::string name, int index = -1) : ListControl(owner, std::move(name), index) {}
    const char* TypeName() const override { return "ListBox"; }

    // The current item's text, "" when none.
    std::string Text() const { return List(ListIndex()); }
    // Makes the first item equal to text (ignoring case) current; nothing matches: ListIndex -1.
    void SetText(const std::string& text);
    // 0 none, 1 simple, 2 extended.
    int MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(int v) { multiSelect_ = v; }
    // 0 standard, 1 check boxes.
    int Style() const { return style_; }
    void SetStyle(int v) { style_ = v; }
    // Error 381 outside the list. In a single-selection list selecting an item makes it current
    // (and raises Click); in a multi-selection list it raises Click when it changes.
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    int SelCount() const;

    // ItemCheck(Index): a check-box style item changed from the person.
    std::function<void(int Index)> OnItemCheck;

    // What a person does: clicks the item at index (selects it; Click), double-clicks it.
    void UserSelect(int index);
    void UserDblClickItem(int index);

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

protected:
    void IndexChanged(bool raiseEvents) override;

private:
    int multiSelect_ = 0;
    int style_ = 0;
};

} // namespace forms
