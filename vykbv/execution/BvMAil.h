// BvMAil, the program's wrapper of one internet mail message of the mail component, and
// SetUpMailFromReg, which fills it from a favourite's stored mail values.
//
// The wrapper is an automation object of its own (the report properties dialog keeps it in its
// oMailClient value); it drives the component late bound by its ProgID. It remembers the SMTP
// server name, which lives under HKEY_CURRENT_USER "Software\Harbek\Vyk for Windows\Email
// Options" for both brands. Failures never raise out of it: they leave sErrMessage.
#pragma once

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// The mail options key, below HKEY_CURRENT_USER.
inline constexpr const char* kEmailOptionsKey = "Software\\Harbek\\Vyk for Windows\\Email Options";
// The text a mail object that cannot be created leaves as its error.
inline constexpr const char* kMailObjectNotCreated = "Unable to Create KVMail object.";

class BvMAil final : public vyk::com::Dispatchable<BvMAil> {
public:
    // Creates the component's message, reads the SMTP server name and gives the message the
    // product's help file; when any step fails the message stays unset and sErrMessage says so.
    explicit BvMAil(Globals& g);

    static const vyk::com::MemberTable<BvMAil>& Members();

    // Sends with the stored server, the program's title for an empty subject and the component's
    // failures raised, so that the server's refusal becomes sErrMessage. True only when sent.
    bool eSend();
    bool bObjectCreatedSuccessfully() const { return !message_.IsNothing(); }
    const std::string& sErrMessage() const { return sErrMessage_; }
    bool WasAlreadySetUpFromReg = false;
    bool WasWizardUsed() const { return wasWizardUsed_; }

    // Writing removes the attachment entries that are empty texts, then adds the file (each write
    // adds one more); reading lists them.
    void SetEAttachment(const std::string& path);
    std::vector<std::string> eAttachment() const;
    std::string eMessage() const;
    void SetEMessage(const std::string& text);
    std::string eSubject() const;
    void SetESubject(const std::string& text);
    std::string eFrom() const;
    void SetEFrom(const std::string& text);
    // Writing adds one address; reading lists them, indexed from 0.
    void AddECC(const std::string& address);
    std::vector<std::string> eCC() const;
    void AddETo(const std::string& address);
    std::vector<std::string> eTo() const;

    // Runs the component's wizard without its attachments page; a finished wizard's server and
    // introduction choice are stored. False when cancelled, and at once in an unattended or
    // scheduled run, where nobody could answer it.
    bool MySetUpWizard();

    const std::string& SmtpServer() const { return smtpServer_; }

private:
    std::vector<std::string> List(const char* member) const;
    std::string Text(const char* member) const;
    void SetText(const char* member, const std::string& text);
    void AddAddress(const char* member, const std::string& address);

    Globals& g_;
    vyk::com::Object message_;
    std::string smtpServer_;
    bool wasWizardUsed_ = false;
    std::string sErrMessage_;
};

// Fills the message from the favourite's values: subject "eS", body "eB" and sender "eF"
// (trimmed, set also when empty), then the recipients "eT0", "eT1", ... and the copies "eC0", ...
// up to the first empty number. WasAlreadySetUpFromReg is set when a recipient was read.
void SetUpMailFromReg(Globals& g, const std::string& favoriteKey, BvMAil& mail);

// The dialog's mail object, made when the dialog holds none (its oMailClient value).
BvMAil& MailClientOf(Globals& g, frmTabProp& dialog);

} // namespace vykbv
