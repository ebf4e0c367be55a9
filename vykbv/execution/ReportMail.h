// The mail step after a report run. The mail wrapper over the mail component is not part of this
// build yet, so a run whose report asks for mail learns that the mail object cannot be made.
#pragma once

#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// The text a mail object that cannot be created leaves as its error.
inline constexpr const char* kMailObjectNotCreated = "Unable to Create KVMail object.";

// Mails the run's result when the report asks for it in this kind of run (chkSendEmailUI outside
// a scheduled run, chkSendEmailJob in one): sets `mailRequested`, and answers whether the message
// was sent, with the failure text in `errorText`. The dialog's mail object is released either way.
bool SendReportMail(Globals& g, frmTabProp& dialog, bool& mailRequested, const std::string& attachment,
                    std::string& errorText);

// The mail step of a finished run: the line for the completion text (message 40004 when sent,
// 40005 with the failure text when sending failed, empty when no mail was due). A failure is also
// reported at once, without a log entry.
std::string MailAfterRun(Globals& g, frmTabProp& dialog, const std::string& attachment);

} // namespace vykbv
