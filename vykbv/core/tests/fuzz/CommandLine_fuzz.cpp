// Fuzz entry: any command line, as a scheduler, a shortcut or a person may pass it, read into the
// start flags and switches and checked for an unattended start. No input may crash, hang or
// leave the switch list in a shape the start-up code does not expect.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/testing/fuzz_support.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/StartUp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    vyktest::FuzzScratchFolder();
    vykbv::Globals g;
    g.CommandLine.assign(reinterpret_cast<const char*>(data), size);
    vykbv::ParseCommandLine(g);
    const std::string error = vykbv::StartSwitchesError(g);

    if (g.RunList.empty() || !g.RunList[0].empty()) vyktest::FuzzInvariantBroken("run list entry 0 is not empty");
    if (g.StartSwitches.empty() || !g.StartSwitches[0].empty())
        vyktest::FuzzInvariantBroken("switch entry 0 is not empty");
    if (g.StartSwitches.size() > 11) vyktest::FuzzInvariantBroken("more than ten switches");
    for (std::size_t i = 1; i < g.StartSwitches.size(); ++i)
        if (g.StartSwitches[i].empty() || g.StartSwitches[i].find('/') != std::string::npos)
            vyktest::FuzzInvariantBroken("a switch part is empty or holds a slash");
    if (g.bScheduledRun && !g.bUnattended) vyktest::FuzzInvariantBroken("a scheduled start that is attended");
    // A separate-process or scheduled start either has what it runs or ends on its message.
    if (g.bUnattended && !g.bShortcutRun && g.StartSwitches.size() < 3 && error.empty())
        vyktest::FuzzInvariantBroken("an unattended start without its switches passes the check");
    if (!vykbv::IsUnattendedStart(g) && !error.empty())
        vyktest::FuzzInvariantBroken("an interactive start is refused");
    return 0;
}
