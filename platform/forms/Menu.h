// Menus: items with Caption, Enabled, Visible and Checked and a Click event, nested into menu
// bars and sub-menus, shown as pop-up menus with Form::PopupMenu.
//
// Stands in for the Visual Basic menu control. State lives in the menu objects, members of the
// form; not thread-safe. A menu item is a member of the form like any control, and control
// arrays of menu items work (ControlArray<Menu>).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class Menu : public Control {
public:
    // parent is the menu this item drops down from, nullptr for a top-level (menu bar) item.
    Menu(Form& owner, std::string name, int index = -1, Menu* parent = nullptr);
    Menu(Form& owner, std::string name, Menu* parent) : Menu(owner, std::move(name), -1, parent) {}
    ~Menu() override;
    const char* TypeName() const override { return "Menu"; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    const std::string& Shortcut() const { return shortcut_; }
    void SetShortcut(std::string v) { shortcut_ = std::move(v); }
    Menu* ParentMenu() const { return parentMenu_; }
    // Hangs the item under another menu (nullptr: the menu bar); used for the elements of a menu
    // control array, whose run-time elements then follow their first element.
    void SetParentMenu(Menu* parent);
    const std::vector<Menu*>& Items() const { return items_; }
    // A sub-item by name, nullptr when none.
    Menu* Item(const std::string& name) const;

    // What a person does: clicks the item. Only an enabled, visible item whose parents are
    // enabled and visible reacts (the menu shown by PopupMenu counts as visible while it is up):
    // a parent's Click (the drop-down opening) runs first, then the item's. Returns true when
    // the item reacted.
    bool UserChoose();
    void UserClick() override { UserChoose(); }

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;

private:
    std::string caption_;
    bool checked_ = false;
    std::string shortcut_;
    Menu* parentMenu_;
    std::vector<Menu*> items_;
};

} // namespace forms
