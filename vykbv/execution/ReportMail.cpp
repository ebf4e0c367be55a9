// The mail step after a run, as far as this build has a mail object.
#include "vykbv/execution/ReportMail.h"

#include "vykbv/properties/frmTabProp.h"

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

} // namespace vykbv
