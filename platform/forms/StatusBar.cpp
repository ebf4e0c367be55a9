// The status bar's panels and the toolbar's buttons.
#include "platform/forms/StatusBar.h"

#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

namespace {

// Keeps the panels and buttons in vectors and finds them through one shared lookup, by exact key
// or by an index counted from 1. The add methods refuse a key already in use, so a key search has
// at most one match among items added that way. References returned here point into the vectors,
// so a later insertion can invalidate them. A person's click on a button ends in the ButtonClick
// event.
template <class T>
T& Lookup(std::vector<T>& items, const KeyOrIndex& which, const char* source) {
    if (which.IsKey()) {
        for (auto& i : items)
            if (i.Key == which.Key()) return i;
        RaiseVbError(35601, {}, source);
    }
    // An argument that is neither a key nor an index is reported like an unknown key.
    if (!which.IsIndex()) RaiseVbError(35601, {}, source);
    int i = which.Index();
    if (i < 1 || i > static_cast<int>(items.size())) RaiseVbError(35600, {}, source);
    return items[static_cast<size_t>(i - 1)];
}

} // namespace

StatusBar::StatusBar(Form& owner, std::string name, int index) : Control(owner, std::move(name), index) {
    // This panel takes position 1, so the first AddPanel with the default index creates panel 2.
    panels_.emplace_back();
}

Panel& StatusBar::Panels(const KeyOrIndex& which) { return Lookup(panels_, which, "StatusBar"); }

Panel& StatusBar::AddPanel(int index, const std::string& key, const std::string& text) {
    if (index != -1 && (index < 1 || index > PanelCount() + 1)) RaiseVbError(35600, {}, TypeName());
    // Empty keys are exempt from the uniqueness test, so many items may go without one.
    if (!key.empty())
        for (auto& p : panels_)
            if (p.Key == key) RaiseVbError(35602, {}, TypeName());
    // An index of Count + 1 appends just as -1 does: with two panels, 3 becomes offset 2, the end.
    size_t at = index == -1 ? panels_.size() : static_cast<size_t>(index - 1);
    panels_.insert(panels_.begin() + static_cast<long>(at), Panel{text, key, 1440});
    return panels_[at];
}

void StatusBar::Dump(std::ostream& out) const {
    DumpCommon(out);
    for (const auto& p : panels_) out << " |" << p.Text;
    out << '\n';
}

ToolbarButton& Toolbar::AddButton(int index, const std::string& key, const std::string& caption,
                                  const std::string& image) {
    if (index != -1 && (index < 1 || index > ButtonCount() + 1)) RaiseVbError(35600, {}, TypeName());
    if (!key.empty())
        for (auto& b : buttons_)
            if (b.Key == key) RaiseVbError(35602, {}, TypeName());
    size_t at = index == -1 ? buttons_.size() : static_cast<size_t>(index - 1);
    ToolbarButton b;
    b.Key = key;
    b.Caption = caption;
    b.Image = image;
    buttons_.insert(buttons_.begin() + static_cast<long>(at), b);
    // An insertion shifts the buttons behind it, so the stored numbers are rewritten: inserting at
    // 2 among three turns the old 2 and 3 into 3 and 4.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i].Index = static_cast<int>(i) + 1;
    return buttons_[at];
}

ToolbarButton& Toolbar::Buttons(const KeyOrIndex& which) { return Lookup(buttons_, which, "Toolbar"); }

void Toolbar::UserClickButton(ToolbarButton& button) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || !button.Enabled || !button.Visible || DivertedToCapture())
        return;
    RaiseEvent(OnButtonClick, button);
}

void Toolbar::Dump(std::ostream& out) const {
    DumpCommon(out);
    for (const auto& b : buttons_) out << " [" << b.Key << (b.Enabled ? "" : " disabled") << ']';
    out << '\n';
}

} // namespace forms
