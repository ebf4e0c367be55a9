// The tab strip control: a row of tabs (caption, key, tag, image); selecting a tab from code or
// by the person raises Click when the selection changes (BeforeClick may cancel a person's
// choice).
//
// Stands in for the common-control tab strip as Visual Basic wraps it. State lives in the
// control object; not thread-safe. Errors: 35600 index out of bounds, 35601 element not found,
// 35602 key not unique.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class TabStrip;

class Tab {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v) { caption_ = std::move(v); }
    const std::string& Key() const { return key_; }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string v) { tag_ = std::move(v); }
    const std::string& Image() const { return image_; }
    void SetImage(std::string v) { image_ = std::move(v); }
    const std::string& ToolTipText() const { return toolTip_; }
    void SetToolTipText(std::string v) { toolTip_ = std::move(v); }
    int Index() const;
    bool Selected() const;
    // Selecting from code raises Click when it changes the selection.
    void SetSelected(bool v);

private:
    friend class TabStrip;
    explicit Tab(TabStrip& s) : strip_(&s) {}
    TabStrip* strip_;
    std::string caption_, key_, tag_, image_, toolTip_;
};

class TabStrip : public Control {
public:
    TabStrip(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "TabStrip"; }
    bool CanTakeFocus() const override { return true; }

    // The Tabs collection: index 1..Count+1 or -1 for the end. The first tab added is selected.
    Tab& AddTab(int index = -1, const std::string& key = "", const std::string& caption = "",
                const std::string& image = "");
    void RemoveTab(const KeyOrIndex& which);
    void ClearTabs();
    int TabCount() const { return static_cast<int>(tabs_.size()); }
    Tab& Tabs(const KeyOrIndex& which) const;

    Tab* SelectedItem() const { return selected_; }
    // Raises Click when the selection changes.
    void SetSelectedItem(Tab* tab);

    std::function<void()> OnChange;
    std::function<void(int& Cancel)> OnBeforeClick;

    // A person's click on a tab: BeforeClick (may cancel), then selection and Click.
    void UserClickTab(Tab& tab);

    void Dump(std::ostream& out) const override;

private:
    friend class Tab;
    int Position(const Tab& tab) const;
    std::vector<std::unique_ptr<Tab>> tabs_;
    Tab* selected_ = nullptr;
};

} // namespace forms
