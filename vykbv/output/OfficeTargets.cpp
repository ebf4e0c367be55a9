// The Office hand-over as far as this build has it: the missing components' messages.
#include "vykbv/output/OfficeTargets.h"

#include "platform/com/activation.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/VykSpecific.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

void Report(Globals& g, std::string message, bool suppress) {
    std::string header;
    ShowErrorMessage(g, vyk::com::Variant(), message, suppress, false, header, 0, false, false);
}

} // namespace

bool ExportToOfficeTarget(Globals& g, frmTabProp&, const vyk::com::Object&, const std::string&, const std::string&,
                          long, long, bool, std::string&, bool suppress, const std::string&, bool,
                          const std::string&) {
    if (g.bCancelAll) {
        ResetAllServerObjects(g, false);
        return false;
    }
    Report(g, LoadResString(41013), suppress);
    return false;
}

bool SaveAsWordDocument(Globals& g, frmTabProp&, const std::string&, bool, std::string&, bool suppress) {
    Report(g, LoadResString(30131) + "\r" + LoadResString(30162), suppress);
    return false;
}

bool CreateAccessDatabase(Globals& g, const std::string& path) {
    try {
        vyk::com::Object access = vyk::com::CreateObject("Access.application");
        access.Call("NewCurrentDatabase", path);
        access.Call("CloseCurrentDatabase");
        access.Call("Quit");
        return true;
    } catch (const vyk::com::VbError& e) {
        MsgBox(InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130)) + "\r" + e.Description(),
               vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
        return false;
    }
}

bool CreateExcelWorkbook(Globals& g, const std::string&) {
    MsgBox(LoadResString(30155), vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
    return false;
}

bool CreateSprelliDocument(Globals& g, const std::string&) {
    MsgBox(LoadResString(30156), vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
    return false;
}

} // namespace vykbv
