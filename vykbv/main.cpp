// The VykBv program: one Globals for the process, the form runtime on the real clock, Main, the
// message loop until the main window is gone, and the exit status the start came to.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/forms/App.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Renderer.h"
#include "platform/forms/Runtime.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace {

// The command line after the program name, as VB's Command$ gives it.
std::string ArgumentsOf(const std::string& line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

} // namespace

int main(int argc, char** argv) {
    (void)argc;
    try {
        forms::UnattendedHost host;
        forms::ScopedRuntime runtime(host, false);
        // The brand follows the name the program was started under, so a link keeps its own name.
        if (argv[0] != nullptr && std::string(argv[0]).find('/') != std::string::npos)
            forms::SetProgramFile(std::filesystem::absolute(argv[0]).lexically_normal().string());

        vykbv::Globals g;
        g.AppPath = App.Path();
        g.AppEXEName = App.EXEName();
        g.CommandLine = ArgumentsOf(GetCommandLineA());
        // Only a start that waits for a person shows windows; one that runs on its own (a run list,
        // a schedule) stays without them. A separate process is started by a person's Run in the
        // window: its main window stays hidden, but what it asks and what went wrong reach that
        // person in its boxes, as they would on the desktop it was started from.
        vykbv::Globals probe;
        probe.CommandLine = g.CommandLine;
        vykbv::ParseCommandLine(probe);
        // Nobody looks for the windows of a start that runs on its own: they stay out of the
        // machine's window table, whose every write takes its file locks.
        const bool unattended = vykbv::IsUnattendedStart(probe);
        if (unattended) vyk::windows::KeepWindowsPrivate();
        // The program speaks Hebrew: so do the window system's own buttons and file dialogs.
        forms::ScopedPresentation presentation(!unattended || vykbv::IsSeparateProcessStart(probe), "he");
        int code = vykbv::kExitSuccess;
        try {
            auto mainWindow = vykbv::Main(g, vykbv::MakeFrmSelectQry);
            code = forms::MessageLoop::Get().Run();
        } catch (const forms::ProgramEnd& end) {
            code = end.Code();
        }
        return vykbv::EndOfStartStatus(g, code);
    } catch (const std::exception& e) {
        std::cerr << "vykbv: " << e.what() << "\n";
        return 1;
    }
}
