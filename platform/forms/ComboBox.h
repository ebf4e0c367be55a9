// The combo box control: a drop-down combo (typing allowed), a simple combo, or a drop-down
// list that only takes listed items.
//
// Stands in for the Visual Basic combo box. State lives in the control object; not thread-safe.
#pragma once

#include <string>

#include "platform/forms/ListControl.h"

namespace forms {

class ComboBox : public ListControl {
public:
    ComboBox(Form& owner, std::string name, int index = -1) : ListControl(owner, std::move(name), index) {}
    const char* TypeName() const override { return "ComboBox"; }

    // vbComboDropdown (0), vbComboSimple (1), vbComboDropdownList (2); a design-time property.
    int Style() const { return style_; }
    void SetStyle(int v) { style_ = v; }

    const std::string& Text() const { return text_; }
    // Drop-down list: the text must name an item (ignoring case), which becomes current (Click
    // when it changes); any other text raises error 383 and changes nothing. Other styles: the
    // edit text changes (Change when it differs) and ListIndex follows an exactly equal item.
    void SetText(const std::string& value);
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelLength() const { return selLength_; }
    void SetSelLength(int v);
    std::string SelText() const;
    int Locked() const { return locked_; }
    void SetLocked(bool v) { locked_ = v; }
    // Only a simple combo's height can be set; the drop-down styles keep theirs (as Windows).
    void SetHeight(double v) override;

    std::function<void()> OnChange;
    std::function<void()> OnDropDown;

    // What a person does: picks an item from the list (Click), or types into the edit part of an
    // editable combo (KeyPress per character, Change).
    void UserSelect(int index);
    void UserType(const std::string& text);

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

protected:
    void IndexChanged(bool raiseEvents) override;
    void DefaultKeyPress(int keyAscii) override;

private:
    int style_ = vbComboDropdown;
    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
    bool locked_ = false;
};

} // namespace forms
