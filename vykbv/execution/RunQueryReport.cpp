// The run settings every report run derives from the loaded properties dialog.
#include "vykbv/execution/RunQueryReport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "vykbv/core/Files.h"
#include "vykbv/properties/frmTabProp.h"

namespace vykbv {

long RunRowLimit(const frmTabProp& dialog) {
    const std::string& text = dialog.txtRowLimit.Text();
    auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    auto e = text.find_last_not_of(' ');
    const std::string digits = text.substr(b, e - b + 1);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    errno = 0;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    // A number the Open cannot take is no limit rather than a wrapped-around one.
    if (errno == ERANGE || value > INT_MAX) return 0;
    return value;
}

bool RunViewFlag(const Globals& g, const frmTabProp& dialog) {
    if (g.bScheduledRun) return false;
    if (dialog.bRunningstack) return !dialog.bDoNotShowFile;
    return dialog.ChkViewFile.Value() == 1;
}

} // namespace vykbv

namespace vykbv {

void RunInSeparateProcess(Globals& g, const std::string& nodeKey) {
    // The program file keeps its Windows name where one exists beside us; on this system the
    // built program has no extension.
    std::string program = g.AppPath + "/" + g.AppEXEName + ".exe";
    if (!FileExists(program)) program = g.AppPath + "/" + g.AppEXEName;
    const std::string parameters = "\"SEPMEM /N " + nodeKey + "\"";
    ShellOpenFile(g, program, program, parameters, false);
}

} // namespace vykbv
