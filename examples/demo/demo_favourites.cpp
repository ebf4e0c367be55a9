// The demo's report: prints, from the machine folder ($VYK_HOME), where each run of the history put
// its output and the value a run remembered for a variable.
//
// Usage: vyk_demo_favourites history [AFTER]   (AFTER: a run's yyyyMMddhhmmss stamp; it and earlier runs are left out)
//        vyk_demo_favourites newest            (the stamp of the newest run recorded, nothing when none)
//        vyk_demo_favourites remembered NAME   (the value the last run passed for a variable)
#include <cstdio>
#include <string>

#include "vykbv/core/Brand.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace {

using vykbv::Globals;

// Stamps may run ahead of the clock (runs of one second take the next free ones), so a run is told
// apart from earlier ones by the newest stamp recorded before it, not by the time it started.
int History(Globals& g, const std::string& after) {
    const std::string root = g.SettingsRoot + "ReportsRun";
    if (!vykbv::EnumUserRegSubKeys(g, root, "")) {
        std::printf("no runs recorded\n");
        return 0;
    }
    for (const vykbv::RegEnumRow& row : g.RegEnumArray) {
        if (row[1].empty() || row[1] <= after) continue;
        const std::string path = root + "\\" + row[1];
        auto value = [&](const char* name) { return vykbv::GetRegValue(g, HKEY_CURRENT_USER, path, name); };
        const std::string location = value("Location");
        std::printf("%s  %-30s -> %s\n", value("Date").c_str(), value("ReportName").c_str(),
                    location.empty() || location == " " ? "(no output file)" : location.c_str());
    }
    return 0;
}

int Newest(Globals& g) {
    std::string newest;
    if (vykbv::EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", ""))
        for (const vykbv::RegEnumRow& row : g.RegEnumArray)
            if (row[1] > newest) newest = row[1];
    if (!newest.empty()) std::printf("%s\n", newest.c_str());
    return 0;
}

int Remembered(Globals& g, const std::string& name) {
    const std::string value = vykbv::GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Variables", name);
    std::printf("%s = %s\n", name.c_str(), value.empty() ? "(none)" : value.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Globals g;
    g.AppEXEName = "vykbv"; // the first brand's settings root, as the program itself uses
    vykbv::SetBrandSettings(g);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "remembered" && argc == 3) return Remembered(g, argv[2]);
    if (command == "history" && argc <= 3) return History(g, argc == 3 ? argv[2] : "");
    if (command == "newest" && argc == 2) return Newest(g);
    std::fprintf(stderr, "usage: %s history [AFTER] | newest | remembered NAME\n", argv[0]);
    return 2;
}
