// Ombrel's frame window on the desktop.
#include "viewer/ombrel/FrameWindow.h"

#include <algorithm>
#include <string>

#include "platform/forms/Constants.h"

namespace ombrel {

namespace {

constexpr double kTwips = 15.0;

// The buttons draw no bitmaps here: each shows its command's tool tip as its caption.
std::string ButtonCaption(UINT command);

// A button's width in pixels: its caption with room for the check marks.
int ButtonWidth(UINT command) { return static_cast<int>(ButtonCaption(command).size() + 2) * 6 + 10; }

std::string ButtonCaption(UINT command) {
    switch (command) {
    case ID_FILE_OPEN: return "Open";
    case kCmdReload: return "Reload";
    case kCmdCancel: return "Cancel";
    case kCmdPrint: return "Print";
    case kCmdSelect: return "Selection Tool";
    case kCmdGrab: return "Grab Canvas";
    case kCmdPan: return "Pan";
    case kCmdZoomIn: return "Zoom in";
    case kCmdZoomOut: return "Zoom out";
    case kCmdRestoreZoom: return "Restore Zoom";
    case kCmdWormhole: return "Enter wormhole";
    case kCmdBack: return "Exit wormhole";
    default: return std::to_string(command);
    }
}

} // namespace

FrameWindow::FrameWindow(LvOmbrel& app, LvMainFrame& frame) : Form("frmOmbrel"), app_(app), frame_(frame) {
    // The document's title before the program's, as a frame that adds the document to its title shows them.
    CDocument* document = frame.GetActiveDocument();
    std::string title = document != nullptr ? document->GetTitle().GetString() : "";
    const std::string program = app.m_pszAppName.GetString();
    SetCaption(title.empty() ? program : title + " - " + program);
    SetKeyPreview(true);
    RECT client{};
    frame.GetClientRect(&client);
    // Wide enough for each bar's row of buttons.
    int widest = 0;
    for (const CToolBar* bar : {&frame.StandardBar(), &frame.NavigationBar()}) {
        int row = 0;
        for (const CToolBar::Button& b : bar->Buttons())
            if (b.id != ID_SEPARATOR) row += ButtonWidth(b.id);
        widest = std::max(widest, row);
    }
    SetWidth(std::max<int>(client.right - client.left, widest + 8) * kTwips);
    SetHeight((client.bottom - client.top) * kTwips);
    int serial = 0;
    for (const CToolBar* bar : {&frame.StandardBar(), &frame.NavigationBar()}) {
        for (std::size_t i = 0; i < bar->Buttons().size(); ++i) {
            const UINT command = bar->Buttons()[i].id;
            if (command == ID_SEPARATOR) continue;
            auto control = std::make_unique<forms::CommandButton>(*this, "cmdBar", ++serial);
            control->SetCaption(ButtonCaption(command));
            control->SetTabStop(false);
            control->OnClick = [this, command] {
                frame_.SendMessage(WM_COMMAND, command, 0);
                UpdateButtons();
            };
            buttons_.push_back({std::move(control), command, bar, i});
        }
    }
    frame.ShowChildrenOnForm(this);
    // The bars' own windows paint nothing; the buttons stand in their place.
    for (CWnd* bar : {static_cast<CWnd*>(&frame.ReBar()), static_cast<CWnd*>(&frame.StandardBar()),
                      static_cast<CWnd*>(&frame.NavigationBar())})
        bar->CWnd::ShowWindow(SW_HIDE);
}

FrameWindow::~FrameWindow() { frame_.ShowChildrenOnForm(nullptr); }

void FrameWindow::Form_Load() {
    PlaceButtons();
    UpdateButtons();
}

void FrameWindow::Form_Resize() {
    if (WindowState() == vbMinimized) return;
    frame_.SetWindowPos(0, 0, static_cast<int>(ScaleWidth() / kTwips), static_cast<int>(ScaleHeight() / kTwips));
    PlaceButtons();
}

void FrameWindow::Form_Unload(int& Cancel) {
    (void)Cancel;
    frame_.ShowChildrenOnForm(nullptr);
}

void FrameWindow::Form_KeyDown(int& KeyCode, int Shift) {
    // The frame's accelerators (Ctrl+P prints) and the view's keys, as its message loop gives them.
    if (KeyCode == 0) return;
    app_.ProcessKey(KeyCode, (Shift & vbCtrlMask) != 0, (Shift & vbShiftMask) != 0);
    KeyCode = 0;
    UpdateButtons();
}

void FrameWindow::PlaceButtons() {
    // The rebar stacks its bands from the frame's top, each as high as its bar.
    int top = 0;
    for (const CToolBar* bar : {&frame_.StandardBar(), &frame_.NavigationBar()}) {
        RECT at{};
        bar->GetClientRect(&at);
        const int height = static_cast<int>(at.bottom - at.top);
        int x = 0;
        for (Button& b : buttons_) {
            if (b.bar != bar) continue;
            const int width = ButtonWidth(b.command);
            b.control->Move(x * kTwips, top * kTwips, width * kTwips, height * kTwips);
            x += width;
        }
        top += height;
    }
}

void FrameWindow::UpdateButtons() {
    frame_.OnUpdateControlBars();
    for (Button& b : buttons_) {
        const CToolBar::Button& state = b.bar->Buttons()[b.index];
        b.control->SetEnabled(state.enabled != FALSE);
        const std::string caption = ButtonCaption(b.command);
        b.control->SetCaption(state.checked ? "[" + caption + "]" : caption);
    }
}

} // namespace ombrel
