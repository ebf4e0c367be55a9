// The status bar and the toolbar: a status bar's panels with their texts, a toolbar's buttons
// with key, caption, enabled state and a ButtonClick event.
//
// Stands in for the common-control status bar and toolbar as Visual Basic wraps them. State
// lives in the control objects; not thread-safe. Panels and buttons count from 1; an index
// outside raises 35600, an unknown key 35601.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

struct Panel {
    std::string Text;
    std::string Key;
    double Width = 1440;
};

class StatusBar : public Control {
public:
    StatusBar(Form& owner, std::string name, int index = -1);
    const char* TypeName() const override { return "StatusBar"; }

    // A status bar starts with one panel.
    Panel& Panels(const KeyOrIndex& which);
    Panel& AddPanel(int index = -1, const std::string& key = "", const std::string& text = "");
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(std::string v) { simpleText_ = std::move(v); }

    void Dump(std::ostream& out) const override;

private:
    std::vector<Panel> panels_;
    std::string simpleText_;
};

struct ToolbarButton {
    std::string Key;
    std::string Caption;
    std::string Image;
    std::string ToolTipText;
    bool Enabled = true;
    bool Visible = true;
    int Index = 0;
};

class Toolbar : public Control {
public:
    Toolbar(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "Toolbar"; }

    ToolbarButton& AddButton(int index = -1, const std::string& key = "", const std::string& caption = "",
                             const std::string& image = "");
    ToolbarButton& Buttons(const KeyOrIndex& which);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }

    std::function<void(ToolbarButton& Button)> OnButtonClick;
    // A person's click: ignored on a disabled or hidden button or toolbar.
    void UserClickButton(ToolbarButton& button);

    void Dump(std::ostream& out) const override;

private:
    std::vector<ToolbarButton> buttons_;
};

} // namespace forms
