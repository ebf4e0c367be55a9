// The mail steps after a report run and after a stack run.
#include "vykbv/core/Help.h"
#include "vykbv/execution/ReportMail.h"

#include <filesystem>

#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

bool SendReportMail(Globals& g, frmTabProp& dialog, bool& mailRequested, const std::string& attachment,
                    std::string& errorText) {
    // The scheduled flag picks which box counts: with chkSendEmailUI ticked and chkSendEmailJob
    // clear, an interactive run mails and a scheduled one does not.
    const bool due = (dialog.chkSendEmailUI.Value() == 1 && !g.bScheduledRun) ||
                     (dialog.chkSendEmailJob.Value() == 1 && g.bScheduledRun);
    if (!due) {
        dialog.oMailClient = vyk::com::Variant();
        return false;
    }
    // Set before the mail object is touched, because a false answer has two meanings: MailAfterRun
    // takes false with this flag unset as "no mail was due" and returns an empty line, and false
    // with it set as a failure to report.
    mailRequested = true;
    vyk::com::ComPtr<BvMAil> mail(&MailClientOf(g, dialog));
    if (mail->bObjectCreatedSuccessfully()) {
        // The mail object belongs to the dialog and may already carry its values, so the registry
        // fills it only when that has not happened yet.
        if (!mail->WasAlreadySetUpFromReg) SetUpMailFromReg(g, SelectedNodeKey(g), *mail);
        if (dialog.chkAttachreport.Value() == 1 && GetOutputApplication(g, dialog.CmbOutput.Text(), true) != "Printer" &&
            SelectedNodeImage(g) != "NSQuery" && !text::Trim(attachment).empty())
            mail->SetEAttachment(attachment);
        if (mail->eSend()) {
            dialog.oMailClient = vyk::com::Variant();
            return true;
        }
    }
    // Both a wrapper that could not be created and a send that failed arrive here. The text is
    // copied out before the dialog's object is cleared.
    errorText = mail->sErrMessage();
    dialog.oMailClient = vyk::com::Variant();
    return false;
}

std::string MailAfterRun(Globals& g, frmTabProp& dialog, const std::string& attachment) {
    std::string error;
    bool requested = false;
    if (SendReportMail(g, dialog, requested, attachment, error)) return LoadResString(40004);
    if (!requested) return std::string();
    // ShowErrorMessage takes its text by reference, so it gets the copy in `shown`; the failure
    // note and the returned line use `text` unchanged.
    std::string text = LoadResString(40005) + " " + error, shown = text, header;
    bool noBox = dialog.bSurpressAllErrorMessages;
    // Mail that did not go is lost unless someone learns of it: the failure is logged whatever the
    // log option says, and an unattended start ends with the status of a failed report.
    ShowErrorMessage(g, vyk::com::Variant(), shown, noBox, true, header, 0, false, false);
    NoteRunFailure(g, InsertStrings({SelectedNodeText(g)}, LoadResString(40007)) + ": " + text);
    return text;
}

// Unlike SendReportMail this works on a mail object of its own, filled from the stack's key, so no
// dialog is involved and the object is let go on return.
StackMailOutcome MailStackResult(Globals& g, const std::string& stackKey, const std::string& stackText, bool attach,
                                 const std::vector<std::string>& files, bool quiet, bool& missingShown) {
    StackMailOutcome outcome;
    vyk::com::ComPtr<BvMAil> mail = vyk::com::MakeObject<BvMAil>(g);
    if (!mail->bObjectCreatedSuccessfully()) {
        // The flag is the caller's and is set only once a box was really shown; later calls given
        // the same flag stay silent. The error text goes back in the outcome either way.
        if (!g.bUnattended && !quiet && !missingShown) {
            MsgBox(LoadResString(40005) + " " + mail->sErrMessage(), vbCritical | g.MsgBoxRtlFlags, g.AppTitle);
            missingShown = true;
        }
        outcome.error = mail->sErrMessage();
        return outcome;
    }
    SetUpMailFromReg(g, stackKey, *mail);
    if (attach) {
        for (const std::string& file : files) {
            // A member that printed or returned no rows left no file: nothing to attach for it.
            std::error_code ec;
            // With the error_code form a missing or unreadable path answers false instead of
            // throwing, so one bad file does not end the mail step.
            if (text::Trim(file).empty() || !std::filesystem::is_regular_file(file, ec)) continue;
            mail->SetEAttachment(file);
            ++outcome.attachments;
            const auto size = std::filesystem::file_size(file, ec);
            // The file is already attached and counted here; when its size cannot be read it
            // merely adds nothing to the total.
            if (!ec) outcome.bytes += static_cast<long long>(size);
        }
    }
    // The question is tied to `attach`, not to the number of files found: it is also asked with a
    // count of 0, while a mail without attachments goes out unasked.
    if (attach && !g.bUnattended) {
        const std::string globalOptions = g.SettingsRoot + "GlobalOptions";
        if (text::Trim(GetRegValue(g, HKEY_CURRENT_USER, globalOptions, "bShowFolderMail")) != "1") {
            HourglassOff(g);
            // The size is given in thousands of bytes, rounded to the nearest: 1499 bytes give 1,
            // 1500 give 2, and 499 give 0.
            const std::string question =
                InsertStrings({stackText, std::to_string(outcome.attachments), std::to_string((outcome.bytes + 500) / 1000)},
                              LoadResString(40016));
            const int answer = MsgBox(question, vbYesNo | vbQuestion | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 40016);
            HourglassOn(g);
            if (answer == vbYes) outcome.sent = mail->eSend();
            else outcome.attachments = 0;
        } else {
            outcome.sent = mail->eSend();
        }
    } else {
        outcome.sent = mail->eSend();
    }
    outcome.error = mail->sErrMessage();
    if (!outcome.sent) {
        std::string text = InsertStrings({stackText}, LoadResString(40017)) + "\r" + LoadResString(40005) + " " +
                           mail->sErrMessage();
        const bool ownQuiet =
            text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, stackKey), "bSurpressAllMsg")) == "1";
        // Shown only where the stack may show messages; logged and counted as a failure always.
        // The stack has run by now: this report stops nothing of it.
        bool noBox = quiet || ownQuiet;
        std::string header, logged = text;
        ShowErrorMessage(g, vyk::com::Variant(), logged, noBox, true, header, 0, false, true);
        NoteRunFailure(g, text);
    }
    return outcome;
}

} // namespace vykbv
