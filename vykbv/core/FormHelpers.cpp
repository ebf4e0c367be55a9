// The hourglass pointer, the output application look-ups and the cancel server's creation.
#include "vykbv/core/FormHelpers.h"

#include "platform/com/activation.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

void HourglassOn(Globals& g) {
    if (g.bUnattended || g.bScheduledRun) return;
    g.bHourglass = true;
}

void HourglassOff(Globals& g) {
    if (g.bUnattended || g.bScheduledRun) return;
    g.bHourglass = false;
}

std::string GetOutputApplication(Globals& g, const std::string& textIn, bool lookUp) {
    if (!lookUp) return text::Trim(textIn).empty() ? std::string("NotePad") : textIn;
    BuildOutputAppTable(g);
    const std::string wanted = text::Trim(textIn);
    for (const auto& row : g.OutputAppTable) {
        if (text::Trim(row[0]) == wanted) return row[1];
    }
    return std::string();
}

std::string GetOutputApplicationText(Globals& g, const std::string& typeWord) {
    BuildOutputAppTable(g);
    for (const auto& row : g.OutputAppTable) {
        if (row[1] == typeWord) return row[0].empty() ? LoadResString(31) : row[0];
    }
    return LoadResString(31);
}

std::string CancelServerRegisterCommandLine(const Globals& g) {
    return "\"" + CancelServerProgramPath(g) + "\" /regserver";
}

vyk::com::Object CreateCancelServer(Globals& g) {
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        // Not registered (or registered to another copy): register this copy's program once.
    }
    RunAndWait(CancelServerRegisterCommandLine(g));
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        return vyk::com::Object();
    }
}

} // namespace vykbv
