// The mail steps after a run: a report's mail (SendReportMail, MailAfterRun) and the mail of one
// stack's collected results (MailStackResult).
#pragma once

#include <string>
#include <vector>

#include "vykbv/core/Globals.h"
#include "vykbv/execution/BvMAil.h"

namespace vykbv {

class frmTabProp;

// Mails the run's result when the report asks for it in this kind of run (chkSendEmailUI outside
// a scheduled run, chkSendEmailJob in one): sets `mailRequested`, and answers whether the message
// was sent, with the failure text in `errorText`. The output file is attached when the report
// asks for it, its output is not the printer and the node is not a statement without rows; an
// empty path attaches nothing. The dialog's mail object is released either way.
bool SendReportMail(Globals& g, frmTabProp& dialog, bool& mailRequested, const std::string& attachment,
                    std::string& errorText);

// The mail step of a finished run: the line for the completion text (message 40004 when sent,
// 40005 with the failure text when sending failed, empty when no mail was due). A failure is also
// reported at once: a box unless the run suppresses them, always an error-log entry, and in an
// unattended start a failed report for the exit status. The run's output and history entry are
// never touched.
std::string MailAfterRun(Globals& g, frmTabProp& dialog, const std::string& attachment);

// What mailing one stack's results came to, for its run summary.
struct StackMailOutcome {
    bool sent = false;
    int attachments = 0;
    long long bytes = 0;
    std::string error;
};

// Mails one stack's results: a message filled from the stack's own values, with the collected
// files attached when `attach` is set (files that are empty texts or no longer exist are passed
// over, not fatal). An unattended run sends without asking; otherwise, unless GlobalOptions
// "bShowFolderMail" is "1", question 40016 asks first. A wrapper that cannot be made is shown once
// per call (missingShown) unless unattended or quiet; a failed send is shown unless quiet or the
// stack's own "bSurpressAllMsg" is "1", and is always logged and noted as a failure of the start.
StackMailOutcome MailStackResult(Globals& g, const std::string& stackKey, const std::string& stackText, bool attach,
                                 const std::vector<std::string>& files, bool quiet, bool& missingShown);

} // namespace vykbv
