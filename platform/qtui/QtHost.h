// The interactive Host: a person at the screen answers. Message boxes, input boxes and the common
// dialogs are real dialogs; a modal form waits on the window system's input; a pop-up menu is a
// real menu at the mouse pointer.
#pragma once

#include <QStringList>

#include "platform/forms/Host.h"

namespace qtui {

class QtRenderer;

class QtHost : public forms::Host {
public:
    explicit QtHost(QtRenderer& renderer) : renderer_(renderer) {}

    int MessageBox(const forms::MessageBoxShown& box) override;
    std::optional<std::string> InputBox(const forms::InputBoxShown& box) override;
    forms::DialogAnswer Dialog(const forms::DialogShown& dialog) override;
    void ModalShown(forms::Form& form) override;
    bool ModalIdle(forms::Form& form) override;
    void PopupMenuShown(forms::Form& form, forms::Menu& menu) override;
    void HelpShown(const std::string& helpFile, int context) override;

private:
    QtRenderer& renderer_;
};

// What the help window says for a topic whose help file is not installed here.
QString HelpTopicText(const std::string& helpFile, int context);

// The Visual Basic filter ("Text (*.txt)|*.txt|All|*.*") as the file dialog's name filters.
QStringList NameFilters(const std::string& filter);

} // namespace qtui
