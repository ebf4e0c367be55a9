// Ombrel as a program. Given only a world, it opens it in its frame window on the desktop for a
// person to work; without a display it says so and ends with status 3. Given steps after the world,
// it works unattended: it carries them out in order, as a person would, then writes what the view
// shows.
//
//   ombrel <world.lum> [steps]
//   --size <w>x<h>         the frame's size in pixels (before the steps)
//   --command <id>         a command of the frame (menus, toolbars: 32779 reload ... 32789 back)
//   --click <x>,<y>        the left button at a point of the view (what it does depends on the mode)
//   --key <code>           a key press (virtual key code)
//   --mouse <x>,<y>        the mouse moved to a point of the view: prints the coordinate panes
//   --fill <fields>        how the next dialog is filled in before its OK is pressed: a list of
//                          <label>=<value> (the field after that label: text, or the list item
//                          that starts so) and <caption> (a button or option clicked), split by ','
//                          e.g. --fill "Landscape,Left=0.5,Top=1" --command 57605 (page setup)
//   --svg <file>, --png <file>   what the view shows now (the print preview while it is up:
//                          57609 opens it; 58114/58115 next/previous page, 58117/58118 zoom in/out,
//                          58113 one or two pages, 58116 print, 58112 close)
//   --print                prints the view on the default printer (the spool folder)
// Message boxes and dialogs not filled are answered unattended and written to standard output.
#include "viewer/ombrel/FrameWindow.h"
#include "viewer/ombrel/Ombrel.h"

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Renderer.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/drawing.h"
#include "platform/lumviewer/control.h"
#include "platform/mfc/CDialog.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <sstream>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Plain(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
    return out;
}

// Fills a dialog as a person would, from --fill's list; answers what it could not find.
std::string FillDialog(CDialog& dialog, const std::string& fields) {
    using vyk::mfc::ControlKind;
    std::string missing;
    constexpr int kHighestId = 4000;  // the ids dialogs here use
    auto find = [&](const std::string& caption, bool label) -> int {
        for (int id = 1; id <= kHighestId; ++id) {
            CWnd* w = dialog.GetDlgItem(id);
            if (w == nullptr || Plain(w->GetWindowTextA().GetString()) != Plain(caption)) continue;
            const bool isLabel = w->GetKind() == ControlKind::Static;
            if (isLabel == label) return id;
        }
        return -1;
    };
    std::stringstream list(fields);
    std::string field;
    bool pressed = false;
    while (std::getline(list, field, ',')) {
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos) {
            const int id = find(field, false);
            CWnd* w = id > 0 ? dialog.GetDlgItem(id) : nullptr;
            if (w == nullptr || w->GetControl() == nullptr) {
                missing += " " + field;
                continue;
            }
            pressed = pressed || id == IDOK || id == IDCANCEL;
            w->GetControl()->UserClick();
            if (pressed) return missing;
            continue;
        }
        const std::string value = field.substr(eq + 1);
        const int label = find(field.substr(0, eq), true);
        CWnd* target = nullptr;
        for (int id = label + 1; label > 0 && id <= kHighestId && target == nullptr; ++id) target = dialog.GetDlgItem(id);
        if (target != nullptr && target->GetKind() == ControlKind::Edit) {
            target->SetWindowText(value.c_str());
        } else if (target != nullptr && target->GetKind() == ControlKind::ListBox) {
            int chosen = -1;
            for (int i = 0; i < target->GetCount() && chosen < 0; ++i)
                if (Plain(target->GetText(i).GetString()).rfind(Plain(value), 0) == 0) chosen = i;
            if (chosen < 0) missing += " " + field;
            else target->SetCurSel(chosen);
        } else {
            missing += " " + field;
        }
    }
    if (CWnd* ok = dialog.GetDlgItem(IDOK); ok != nullptr && ok->GetControl() != nullptr) ok->GetControl()->UserClick();
    return missing;
}

// The unattended person, who fills the dialogs the steps describe.
class StepHost : public forms::UnattendedHost {
public:
    explicit StepHost(std::ostream& out) : forms::UnattendedHost(out), out_(out) {}
    void Fill(std::string fields) { fills_.push_back(std::move(fields)); }
    void ModalShown(forms::Form& form) override {
        forms::UnattendedHost::ModalShown(form);
        CDialog* dialog = CDialog::FromForm(form);
        if (dialog == nullptr || fills_.empty()) return;
        const std::string fields = fills_.front();
        fills_.pop_front();
        const std::string missing = FillDialog(*dialog, fields);
        out_ << "filled " << form.Name() << ": " << fields << (missing.empty() ? "" : " (not found:" + missing + ")") << "\n";
    }

private:
    std::ostream& out_;
    std::deque<std::string> fills_;
};

constexpr int kNoDisplay = 3;

// The frame in its window until the person closes it.
int RunOnDesktop(const std::string& world) {
    forms::UnattendedHost quiet(std::cerr);
    forms::ScopedRuntime runtime(quiet, false);
    forms::ScopedPresentation presentation(true);
    if (!presentation.Windowed()) {
        std::cerr << "ombrel: no display to show the viewer on; give steps after the world (--png, --command ...) to work without one\n";
        return kNoDisplay;
    }
    ombrel::RegisterResources();
    LvOmbrel app;
    app.m_pszAppName = "Ombrel";
    app.SetCommandLine({world});
    if (!app.InitInstance()) {
        std::cerr << "ombrel: the world could not be opened\n";
        return 1;
    }
    auto* frame = dynamic_cast<LvMainFrame*>(app.m_pMainWnd);
    if (frame == nullptr) return 1;
    int code = 0;
    {
        ombrel::FrameWindow window(app, *frame);
        window.Show();
        try {
            code = forms::MessageLoop::Get().Run();
        } catch (const forms::ProgramEnd& end) {
            code = end.Code();
        }
    }
    frame->SendMessage(WM_CLOSE, 0, 0);
    app.ExitInstance();
    return code;
}

bool Pair(const std::string& text, char sep, int& a, int& b) { return std::sscanf(text.c_str(), sep == 'x' ? "%dx%d" : "%d,%d", &a, &b) == 2; }

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::cerr << "usage: ombrel <world.lum> [--size WxH] [--command ID] [--fill FIELDS] [--click X,Y] [--key CODE] [--mouse X,Y] [--svg F] [--png F] [--print]\n";
        return 2;
    }
    if (args.size() == 1) return RunOnDesktop(args[0]);
    StepHost host(std::cout);
    forms::ScopedRuntime runtime(host, false);
    ombrel::RegisterResources();
    LvOmbrel app;
    app.m_pszAppName = "Ombrel";
    app.SetCommandLine({args[0]});
    if (!app.InitInstance()) {
        std::cerr << "ombrel: the world could not be opened\n";
        return 1;
    }
    auto* frame = dynamic_cast<LvMainFrame*>(app.m_pMainWnd);
    auto* view = frame != nullptr ? dynamic_cast<LvBrowserView*>(frame->GetActiveView()) : nullptr;
    if (view == nullptr) return 1;
    int status = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string v = i + 1 < args.size() ? args[i + 1] : "";
        int x = 0, y = 0;
        if (a == "--size" && Pair(v, 'x', x, y)) {
            frame->SetWindowPos(0, 0, x, y);
        } else if (a == "--command" && !v.empty()) {
            frame->OnUpdateControlBars();
            frame->SendMessage(WM_COMMAND, static_cast<WPARAM>(std::stoul(v)), 0);
        } else if (a == "--fill" && !v.empty()) {
            host.Fill(v);
        } else if (a == "--click" && Pair(v, ',', x, y)) {
            CWnd* target = frame->GetPreview() != nullptr ? static_cast<CWnd*>(frame->GetPreview()) : view->Control().GetControlWindow();
            target->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            target->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        } else if (a == "--key" && !v.empty()) {
            app.ProcessKey(std::stoi(v, nullptr, 0));
        } else if (a == "--mouse" && Pair(v, ',', x, y)) {
            POINT screen{x, y};
            view->ClientToScreen(&screen);
            SetCursorPos(screen.x, screen.y);
            view->Control().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            frame->OnUpdateControlBars();
            const CStatusBar& bar = frame->StatusBar();
            std::cout << "x " << bar.GetPaneText(1).GetString() << " y " << bar.GetPaneText(2).GetString() << " zoom "
                      << bar.GetPaneText(3).GetString() << "\n";
        } else if ((a == "--svg" || a == "--png") && !v.empty()) {
            CWnd* control = frame->GetPreview() != nullptr ? static_cast<CWnd*>(frame->GetPreview()) : view->Control().GetControlWindow();
            control->Invalidate();
            control->UpdateWindow();
            const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(control->m_hWnd);
            bool ok = drawing != nullptr;
            if (ok && a == "--svg") {
                std::ofstream out(v);
                out << drawing->ToSvg();
                ok = static_cast<bool>(out);
            } else if (ok) {
                ok = drawing->WritePng(v);
            }
            if (!ok) std::cerr << "ombrel: cannot write " << v << "\n", status = 1;
        } else if (a == "--print") {
            frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
            for (const auto& job : vyk::mfc::PrintedJobs())
                for (const std::string& page : job.pages) std::cout << "printed " << page << "\n";
            continue;
        } else {
            std::cerr << "ombrel: unknown or incomplete step '" << a << "'\n";
            return 2;
        }
        ++i;
    }
    frame->OnUpdateControlBars();
    std::cout << "status: " << frame->GetMessageText().GetString() << "\n";
    frame->SendMessage(WM_CLOSE, 0, 0);
    app.ExitInstance();
    return status;
}
