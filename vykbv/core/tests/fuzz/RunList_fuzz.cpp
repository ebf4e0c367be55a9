// Fuzz entry: any bytes as a run-list file (".VKS"), read through the command line that names it.
// Each entry after the first must be a non-empty line of valid UTF-8 without a line end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/testing/fuzz_support.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string path = vyktest::WriteFuzzInput("fuzz.VKS", data, size).string();
    vykbv::Globals g;
    g.CommandLine = "\"" + path + "\"";
    vykbv::ParseCommandLine(g);

    if (!g.bShortcutRun || !g.bUnattended) vyktest::FuzzInvariantBroken("a run-list start is not unattended");
    if (g.RunList.empty() || !g.RunList[0].empty()) vyktest::FuzzInvariantBroken("run list entry 0 is not empty");
    std::size_t kept = 0;
    for (std::size_t i = 1; i < g.RunList.size(); ++i) {
        const std::string& entry = g.RunList[i];
        if (entry.empty()) vyktest::FuzzInvariantBroken("an empty run-list entry");
        if (entry.find_first_of("\r\n") != std::string::npos) vyktest::FuzzInvariantBroken("an entry holds a line end");
        if (!vykbv::text::IsValidUtf8(entry)) vyktest::FuzzInvariantBroken("an entry is not UTF-8");
        kept += 1;
    }
    // Every entry comes from at least one byte of its own line.
    if (kept > size) vyktest::FuzzInvariantBroken("more entries than bytes");
    return 0;
}
