// The tabbed dialog control: a fixed number of tabs, each a container of controls, with the
// current Tab, TabCaption, TabVisible and TabEnabled per tab; changing Tab raises
// Click(PreviousTab).
//
// Stands in for the tabbed dialog control. State lives in the control object; not thread-safe.
// Controls sit on a tab through Control::SetContainer(&dialog) and SetContainerTab(n); those on
// other tabs than the current one are not effectively visible. Errors: a tab number outside
// 0..Tabs-1 raises 380; a person cannot choose a hidden or disabled tab, code can choose a
// disabled one but a hidden one raises 380. Hiding the current tab moves to the next visible
// tab (Click).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class TabbedDialog : public Control {
public:
    TabbedDialog(Form& owner, std::string name, int index = -1);
    const char* TypeName() const override { return "SSTab"; }
    bool CanTakeFocus() const override { return true; }

    int Tabs() const { return static_cast<int>(tabs_.size()); }
    // Changing the number of tabs keeps the captions of the ones that stay.
    void SetTabs(int count);
    int TabsPerRow() const { return tabsPerRow_; }
    void SetTabsPerRow(int v) { tabsPerRow_ = v; }
    int Style() const { return style_; }
    void SetStyle(int v) { style_ = v; }

    int Tab() const { return current_; }
    // Raises Click(PreviousTab) when the current tab changes.
    void SetTab(int tab);
    // The current tab's caption.
    std::string Caption() const;
    void SetCaption(const std::string& v);
    std::string TabCaption(int tab) const;
    void SetTabCaption(int tab, std::string v);
    bool TabVisible(int tab) const;
    void SetTabVisible(int tab, bool v);
    bool TabEnabled(int tab) const;
    void SetTabEnabled(int tab, bool v);
    const Picture& TabPicture(int tab) const;
    void SetTabPicture(int tab, Picture p);

    // The Visual Basic Click(PreviousTab) event (named apart from the argument-less OnClick).
    std::function<void(int PreviousTab)> OnTabClick;

    // A person's click on a tab: ignored for a hidden or disabled tab, or the disabled control.
    void UserClickTab(int tab);

    void Dump(std::ostream& out) const override;
    bool IsTabOnTop(int tab) const override;

private:
    struct TabState {
        std::string caption;
        bool visible = true;
        bool enabled = true;
        Picture picture;
    };
    void Check(int tab) const;
    void ChangeTo(int tab);
    std::vector<TabState> tabs_;
    int current_ = 0;
    int tabsPerRow_ = 3;
    int style_ = 0;
};

} // namespace forms
