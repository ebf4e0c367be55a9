// Menu items: nesting, the person's choice, and the dump.
#include "platform/forms/Menu.h"

#include <algorithm>
#include <ostream>

#include "platform/forms/Form.h"
#include "platform/forms/errors.h"

namespace forms {

Menu::Menu(Form& owner, std::string name, int index, Menu* parent)
    : Control(owner, std::move(name), index), parentMenu_(parent) {
    if (parentMenu_) parentMenu_->items_.push_back(this);
    owner.AddMenu(this);
}

// Links are cut in both directions: the parent forgets this item, and the sub-items stay alive but
// become parentless, so neither side keeps a pointer to a destroyed menu.
Menu::~Menu() {
    if (parentMenu_) std::erase(parentMenu_->items_, this);
    for (Menu* m : items_) m->parentMenu_ = nullptr;
    Parent().RemoveMenu(this);
}

void Menu::SetParentMenu(Menu* parent) {
    // Walks up from the new parent and meets this item if the parent is the item itself or lies
    // beneath it. Such a cycle would make the upward walk in UserChoose endless, so the test comes
    // before any link changes. A null parent skips it.
    for (Menu* m = parent; m; m = m->parentMenu_)
        if (m == this) RaiseVbError(35614, {}, TypeName());
    if (parentMenu_) std::erase(parentMenu_->items_, this);
    parentMenu_ = parent;
    // The item goes to the end of the list, even when it is hung under the same parent again.
    if (parentMenu_) parentMenu_->items_.push_back(this);
}

Menu* Menu::Item(const std::string& name) const {
    for (Menu* m : items_)
        if (m->Name() == name) return m;
    return nullptr;
}

bool Menu::UserChoose() {
    if (DivertedToCapture()) return false;
    std::vector<Menu*> chain;
    for (Menu* m = this; m; m = m->parentMenu_) chain.push_back(m);
    // The whole chain is checked before the first Click is raised, so one disabled ancestor means
    // no handler runs at all.
    for (Menu* m : chain)
        if (!m->Enabled() || (!m->Visible() && m != Parent().ActivePopup())) return false;
    // Opening each drop-down on the way raises its Click, from the top down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) RaiseEvent((*it)->OnClick);
    return true;
}

void Menu::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Caption=\"" << caption_ << "\" Checked=" << (checked_ ? "True" : "False");
    if (parentMenu_) out << " Under=" << parentMenu_->Name();
    out << '\n';
}

void Menu::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const Menu*>(&other)) {
        caption_ = o->caption_;
        checked_ = o->checked_;
        // An item that already has a parent keeps it; otherwise it joins the source's parent, and
        // both sides of the link are set together.
        if (!parentMenu_ && o->parentMenu_) {
            parentMenu_ = o->parentMenu_;
            parentMenu_->items_.push_back(this);
        }
    }
}

} // namespace forms
