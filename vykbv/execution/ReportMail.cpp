// The mail step after a run, as far as this build has a mail object.
#include "vykbv/execution/ReportMail.h"

#include "vykbv/core/ErrorReport.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

bool SendReportMail(Globals& g, frmTabProp& dialog, bool& mailRequested, const std::string& attachment,
                    std::string& errorText) {
    (void)attachment;
    const bool due = (dialog.chkSendEmailUI.Value() == 1 && !g.bScheduledRun) ||
                     (dialog.chkSendEmailJob.Value() == 1 && g.bScheduledRun);
    dialog.oMailClient = vyk::com::Variant();
    if (!due) return false;
    mailRequested = true;
    // Without the mail wrapper there is no mail object: the creation's failure is the outcome.
    errorText = kMailObjectNotCreated;
    return false;
}

std::string MailAfterRun(Globals& g, frmTabProp& dialog, const std::string& attachment) {
    std::string error;
    bool requested = false;
    if (SendReportMail(g, dialog, requested, attachment, error)) return LoadResString(40004);
    if (!requested) return std::string();
    std::string text = LoadResString(40005) + " " + error, shown = text, header;
    bool noBox = dialog.bSurpressAllErrorMessages;
    ShowErrorMessage(g, vyk::com::Variant(), shown, noBox, false, header, 0, true, false);
    return text;
}

} // namespace vykbv
