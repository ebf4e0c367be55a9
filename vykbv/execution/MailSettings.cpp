// A report's mail settings: switches, message values and the set-up step of the mail controls.
#include "vykbv/execution/MailSettings.h"

#include "platform/forms/MsgBox.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbv {

MailSwitches ReadMailSwitches(Globals& g, const std::string& favoriteKey, bool inPublicFolder) {
    const std::string key = FavoriteKeyPath(g, favoriteKey);
    // Only an exact "1" is ticked; a missing value or " 1" reads as 0.
    auto ticked = [&](const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, key, name) == "1" ? 1 : 0; };
    MailSwitches s;
    s.sendAfterRun = ticked("eRSend");
    // A public folder reads as 0 whatever is stored, so writing these switches back with
    // WriteMailSwitches stores that 0.
    s.sendAfterScheduled = inPublicFolder ? 0 : ticked("eJSend");
    s.attachOutput = ticked("eJAtt");
    return s;
}

bool WriteMailSwitches(Globals& g, const std::string& favoriteKey, const MailSwitches& switches) {
    const std::string key = FavoriteKeyPath(g, favoriteKey);
    bool ok = true;
    // The results are joined with &= and not &&, so a failed write does not keep the later ones
    // from being tried.
    ok &= SaveRegValueText(g, HKEY_CURRENT_USER, key, "eRSend", std::to_string(switches.sendAfterRun));
    ok &= SaveRegValueText(g, HKEY_CURRENT_USER, key, "eJSend", std::to_string(switches.sendAfterScheduled));
    ok &= SaveRegValueText(g, HKEY_CURRENT_USER, key, "eJAtt", std::to_string(switches.attachOutput));
    return ok;
}

int SaveMailValues(Globals& g, const std::string& favoriteKey, BvMAil& mail) {
    const std::string key = FavoriteKeyPath(g, favoriteKey);
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "eS", mail.eSubject());
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "eF", mail.eFrom());
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "eB", mail.eMessage());
    auto writeList = [&](const std::vector<std::string>& list, const std::string& prefix) {
        std::size_t n = 0;
        for (; n < list.size(); ++n) SaveRegValueText(g, HKEY_CURRENT_USER, key, prefix + std::to_string(n), list[n]);
        // Clears what a longer earlier list left: with eT0 to eT3 stored and two recipients now,
        // eT2 and eT3 are deleted and eT4 ends the loop. Otherwise SetUpMailFromReg would read the
        // old addresses again.
        for (;; ++n) {
            const std::string name = prefix + std::to_string(n);
            if (GetRegValue(g, HKEY_CURRENT_USER, key, name).empty()) break;
            DeleteRegValue(g, HKEY_CURRENT_USER, key, name);
        }
    };
    writeList(mail.eTo(), "eT");
    writeList(mail.eCC(), "eC");
    return 0;
}

MailSetUp SetUpEmail(Globals& g, BvMAil& mail, const std::string& favoriteKey, bool fromCheckBox) {
    if (!mail.bObjectCreatedSuccessfully()) {
        MsgBox(mail.sErrMessage(), vbCritical | vbOKOnly | g.MsgBoxRtlFlags);
        return MailSetUp::ComponentMissing;
    }
    if (!mail.WasAlreadySetUpFromReg) SetUpMailFromReg(g, favoriteKey, mail);
    // A click on the check box does not bring the wizard up again for a mail already set up; other
    // callers always go on to it.
    if (fromCheckBox && (mail.WasWizardUsed() || mail.WasAlreadySetUpFromReg)) return MailSetUp::AlreadySetUp;
    if (mail.MySetUpWizard()) {
        // Keeps the next call from filling the message from the registry again, on top of what the
        // person entered.
        mail.WasAlreadySetUpFromReg = true;
        return MailSetUp::WizardFinished;
    }
    // Also the answer when the wizard failed or was not shown in an unattended or scheduled run.
    return MailSetUp::WizardCancelled;
}

} // namespace vykbv
