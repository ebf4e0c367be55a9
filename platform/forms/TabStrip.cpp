// The tab strip: its tabs and the selected one.
#include "platform/forms/TabStrip.h"

#include <algorithm>
#include <ostream>

#include "platform/forms/errors.h"

namespace forms {

namespace {
// Owns the tabs through unique_ptr, so a Tab keeps its address while others are inserted or
// removed, and the selection can be a plain pointer to one of them. A tab's index is not stored
// but searched for by address. Selecting from code and a person's click both end in
// SetSelectedItem, which raises Click; adding, removing and clearing tabs set the selection
// directly, without that event.
constexpr const char* kSource = "TabStrip";
}

int Tab::Index() const { return strip_->Position(*this) + 1; }
bool Tab::Selected() const { return strip_->selected_ == this; }
void Tab::SetSelected(bool v) {
    // False is ignored: a tab is deselected by selecting another one.
    if (v) strip_->SetSelectedItem(this);
}

int TabStrip::Position(const Tab& tab) const {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == &tab) return static_cast<int>(i);
    return -1;
}

Tab& TabStrip::AddTab(int index, const std::string& key, const std::string& caption, const std::string& image) {
    if (index != -1 && (index < 1 || index > TabCount() + 1)) RaiseVbError(35600, {}, kSource);
    if (!key.empty())
        for (auto& t : tabs_)
            if (t->key_ == key) RaiseVbError(35602, {}, kSource);
    std::unique_ptr<Tab> tab(new Tab(*this));
    tab->key_ = key;
    tab->caption_ = caption;
    tab->image_ = image;
    Tab& ref = *tab;
    size_t at = index == -1 ? tabs_.size() : static_cast<size_t>(index - 1);
    tabs_.insert(tabs_.begin() + static_cast<long>(at), std::move(tab));
    if (!selected_) selected_ = &ref;
    return ref;
}

void TabStrip::RemoveTab(const KeyOrIndex& which) {
    Tab& t = Tabs(which);
    int pos = Position(t);
    // Taken before the erase, which destroys the tab that t refers to.
    bool wasSelected = selected_ == &t;
    tabs_.erase(tabs_.begin() + pos);
    // The tab that moved into the freed position is selected, or the last one if there is none:
    // removing the selected third of three gives min(2, 1) = 1, the second tab.
    if (wasSelected) selected_ = tabs_.empty() ? nullptr : tabs_[static_cast<size_t>(std::min<int>(pos, TabCount() - 1))].get();
}

void TabStrip::ClearTabs() {
    tabs_.clear();
    selected_ = nullptr;
}

Tab& TabStrip::Tabs(const KeyOrIndex& which) const {
    if (which.IsKey()) {
        for (auto& t : tabs_)
            if (t->key_ == which.Key()) return *t;
        RaiseVbError(35601, {}, kSource);
    }
    if (!which.IsIndex()) RaiseVbError(35601, {}, kSource);
    int i = which.Index();
    if (i < 1 || i > TabCount()) RaiseVbError(35600, {}, kSource);
    return *tabs_[static_cast<size_t>(i - 1)];
}

void TabStrip::SetSelectedItem(Tab* tab) {
    // A null tab passes and clears the selection; a tab of another strip is refused.
    if (tab && Position(*tab) < 0) RaiseVbError(35601, {}, kSource);
    if (tab == selected_) return;
    selected_ = tab;
    RaiseEvent(OnClick);
}

void TabStrip::UserClickTab(Tab& tab) {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    // Clicking the selected tab still moves the focus, but raises neither BeforeClick nor Click.
    if (&tab == selected_) return;
    int cancel = 0;
    RaiseEvent(OnBeforeClick, cancel);
    if (cancel != 0) return;
    SetSelectedItem(&tab);
}

void TabStrip::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Tabs=" << TabCount() << " Selected=" << (selected_ ? selected_->Index() : 0);
    for (auto& t : tabs_) out << " \"" << t->caption_ << '"';
    out << '\n';
}

} // namespace forms
