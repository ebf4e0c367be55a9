// A report's mail settings as the Miscellaneous tab of the report properties dialog edits them:
// the three switches, the message values and the set-up step, kept apart from the dialog so that
// its controls only pass values in and out.
#pragma once

#include <string>

#include "vykbv/core/Globals.h"
#include "vykbv/execution/BvMAil.h"

namespace vykbv {

// The check-box values (0 clear, 1 ticked, 2 grey) of "eRSend", "eJSend" and "eJAtt".
struct MailSwitches {
    int sendAfterRun = 0;        // chkSendEmailUI
    int sendAfterScheduled = 0;  // chkSendEmailJob
    int attachOutput = 0;        // chkAttachreport
};

// A box is ticked only for the stored text "1"; a report in a public folder never mails after a
// scheduled run.
MailSwitches ReadMailSwitches(Globals& g, const std::string& favoriteKey, bool inPublicFolder);
// Writes the three values as "0", "1" or "2"; false when a write failed.
bool WriteMailSwitches(Globals& g, const std::string& favoriteKey, const MailSwitches& switches);

// Writes the message values of the mail object under the favourite: "eS", "eF", "eB", one "eTn"
// per recipient and one "eCn" per copy from 0, deleting the numbered values an earlier save left
// beyond the new count (up to the first missing number). Always 0, as the save expects.
int SaveMailValues(Globals& g, const std::string& favoriteKey, BvMAil& mail);

// What the set-up step of the mail controls came to; the tab acts on it.
enum class MailSetUp {
    ComponentMissing,  // disable and clear the three boxes and the button (the text was shown)
    AlreadySetUp,      // asked from a send box for a message already set up: no wizard
    WizardFinished,    // the message holds the person's entries
    WizardCancelled,   // from a send box: clear both send boxes; from the button: nothing
};
// SetUpEmail: fills the object from the stored values once, then runs the wizard unless a send
// box asked and the message is already set up. A missing component shows its text (critical, the
// program's right-to-left flags, no title of its own).
MailSetUp SetUpEmail(Globals& g, BvMAil& mail, const std::string& favoriteKey, bool fromCheckBox);

} // namespace vykbv
