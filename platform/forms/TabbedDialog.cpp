// The tabbed dialog: tabs with captions, visibility and enabled state, and the current tab.
#include "platform/forms/TabbedDialog.h"

#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

// Keeps one state record per tab, counted from 0, and the number of the current tab. Check guards
// the methods that take a tab number from code, while a person's click outside the range is
// ignored. Changes of the current tab meet in ChangeTo, which raises the tab click event with the
// previous number, whether the cause is code, a person, a hidden tab or a smaller tab count.
TabbedDialog::TabbedDialog(Form& owner, std::string name, int index) : Control(owner, std::move(name), index) {
    SetTabs(3);
}

void TabbedDialog::Check(int tab) const {
    if (tab < 0 || tab >= Tabs()) RaiseVbError(380, {}, TypeName());
}

void TabbedDialog::SetTabs(int count) {
    // At least one tab must remain, since Caption and SetCaption index the current tab without a
    // check.
    if (count < 1) RaiseVbError(380, {}, TypeName());
    size_t old = tabs_.size();
    tabs_.resize(static_cast<size_t>(count));
    // Only added tabs get a default caption; going from 3 to 5 names the new ones "Tab 3" and "Tab
    // 4" and leaves the others alone.
    for (size_t i = old; i < tabs_.size(); ++i) tabs_[i].caption = "Tab " + std::to_string(i);
    if (current_ >= count) ChangeTo(count - 1);
}

void TabbedDialog::ChangeTo(int tab) {
    if (tab == current_) return;
    int previous = current_;
    // Set before the event, so a handler already sees the new tab and gets the old one as its
    // argument.
    current_ = tab;
    RaiseEvent(OnTabClick, previous);
}

void TabbedDialog::SetTab(int tab) {
    Check(tab);
    // Code cannot select a hidden tab but can select a disabled one; only a person's click is
    // stopped by the disabled state.
    if (!tabs_[static_cast<size_t>(tab)].visible) RaiseVbError(380, {}, TypeName());
    ChangeTo(tab);
}

std::string TabbedDialog::Caption() const { return tabs_[static_cast<size_t>(current_)].caption; }
void TabbedDialog::SetCaption(const std::string& v) { tabs_[static_cast<size_t>(current_)].caption = v; }

std::string TabbedDialog::TabCaption(int tab) const {
    Check(tab);
    return tabs_[static_cast<size_t>(tab)].caption;
}

void TabbedDialog::SetTabCaption(int tab, std::string v) {
    Check(tab);
    tabs_[static_cast<size_t>(tab)].caption = std::move(v);
}

bool TabbedDialog::TabVisible(int tab) const {
    Check(tab);
    return tabs_[static_cast<size_t>(tab)].visible;
}

void TabbedDialog::SetTabVisible(int tab, bool v) {
    Check(tab);
    tabs_[static_cast<size_t>(tab)].visible = v;
    if (!v && tab == current_) {
        // The current tab went away: the next visible one (after it, else before it) comes up.
        for (int i = 1; i < Tabs(); ++i) {
            // The search wraps round: hiding tab 2 of four tries 3, then 0, then 1. If none is
            // visible, the current tab stays as it is.
            int next = (tab + i) % Tabs();
            if (tabs_[static_cast<size_t>(next)].visible) {
                ChangeTo(next);
                return;
            }
        }
    }
}

bool TabbedDialog::TabEnabled(int tab) const {
    Check(tab);
    return tabs_[static_cast<size_t>(tab)].enabled;
}

void TabbedDialog::SetTabEnabled(int tab, bool v) {
    Check(tab);
    tabs_[static_cast<size_t>(tab)].enabled = v;
}

const Picture& TabbedDialog::TabPicture(int tab) const {
    Check(tab);
    return tabs_[static_cast<size_t>(tab)].picture;
}

void TabbedDialog::SetTabPicture(int tab, Picture p) {
    Check(tab);
    tabs_[static_cast<size_t>(tab)].picture = std::move(p);
}

bool TabbedDialog::IsTabOnTop(int tab) const { return tab == current_; }

void TabbedDialog::UserClickTab(int tab) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || tab < 0 || tab >= Tabs() || DivertedToCapture()) return;
    FocusByPerson();
    const TabState& t = tabs_[static_cast<size_t>(tab)];
    // Tested after the focus has moved, so a click on a disabled tab still brings the focus here.
    if (!t.visible || !t.enabled) return;
    // A handler sees mouse down, then the tab click, then mouse up; on the current tab the middle
    // one is left out.
    RaiseEvent(OnMouseDown, vbLeftButton, 0, 0.0, 0.0);
    ChangeTo(tab);
    RaiseEvent(OnMouseUp, vbLeftButton, 0, 0.0, 0.0);
}

void TabbedDialog::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Tab=" << current_ << " Tabs=" << Tabs();
    for (int i = 0; i < Tabs(); ++i) {
        const TabState& t = tabs_[static_cast<size_t>(i)];
        out << "\n    [" << i << "] \"" << t.caption << '"' << (t.visible ? "" : " hidden") << (t.enabled ? "" : " disabled");
    }
    out << '\n';
}

} // namespace forms
