// Ombrel as a program: opens the world named on the command line in its frame and carries out
// the steps given after it in order, as a person would, then writes what the view shows.
//
//   ombrel <world.lum> [steps]
//   --size <w>x<h>         the frame's size in pixels (before the steps)
//   --command <id>         a command of the frame (menus, toolbars: 32779 reload ... 32789 back)
//   --click <x>,<y>        the left button at a point of the view (what it does depends on the mode)
//   --key <code>           a key press (virtual key code)
//   --mouse <x>,<y>        the mouse moved to a point of the view: prints the coordinate panes
//   --svg <file>, --png <file>   what the view shows now
//   --print                prints the view on the default printer (the spool folder)
// Message boxes are answered unattended and written to standard output.
#include "viewer/ombrel/Ombrel.h"

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/drawing.h"
#include "platform/lumviewer/control.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool Pair(const std::string& text, char sep, int& a, int& b) { return std::sscanf(text.c_str(), sep == 'x' ? "%dx%d" : "%d,%d", &a, &b) == 2; }

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::cerr << "usage: ombrel <world.lum> [--size WxH] [--command ID] [--click X,Y] [--key CODE] [--mouse X,Y] [--svg F] [--png F] [--print]\n";
        return 2;
    }
    forms::UnattendedHost host(std::cout);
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
        } else if (a == "--click" && Pair(v, ',', x, y)) {
            view->Control().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            view->Control().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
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
            CWnd* control = view->Control().GetControlWindow();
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
