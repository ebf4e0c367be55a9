// Ombrel's frame as a person meets it on a desktop: a window of the form runtime that stands for
// the frame, its view drawn in it (the viewer control takes the mouse there), the toolbars'
// buttons over the bars' places, the frame's accelerators on the keyboard. Closing the window
// closes the frame. State: the one frame window; the user-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "viewer/ombrel/Ombrel.h"

namespace ombrel {

class FrameWindow : public forms::Form {
public:
    FrameWindow(LvOmbrel& app, LvMainFrame& frame);
    ~FrameWindow() override;
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // The toolbar buttons' enabled and checked states as the frame's command routing answers them.
    void UpdateButtons();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    struct Button {
        std::unique_ptr<forms::CommandButton> control;
        UINT command;
        const CToolBar* bar;
        std::size_t index;  // in the bar's buttons
    };
    void PlaceButtons();

    LvOmbrel& app_;
    LvMainFrame& frame_;
    std::vector<Button> buttons_;
};

} // namespace ombrel
