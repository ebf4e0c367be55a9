// The mail wrapper over the mail component and its filling from a favourite's stored values.
#include "vykbv/execution/BvMAil.h"

#include "platform/com/activation.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

using vyk::com::CallArgs;
using vyk::com::Variant;

// The message is built in a local and moved into message_ only after the last step, so message_ is
// either fully prepared or Nothing, which the other methods test before they touch the component.
// The server name is read before the help file is set, so it can be present even when the message
// is not.
BvMAil::BvMAil(Globals& g) : g_(g) {
    try {
        vyk::com::Object message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
        smtpServer_ = GetRegValue(g_, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer");
        message.Let("HelpFile", g_.ProductHelpPath);
        message_ = std::move(message);
    } catch (const vyk::com::VbError&) {
        message_ = vyk::com::Object();
        sErrMessage_ = kMailObjectNotCreated;
    }
}

// Gives an empty list when there is no component. A failure part way through the enumeration ends
// it quietly, and the entries gathered so far are still returned.
std::vector<std::string> BvMAil::List(const char* member) const {
    std::vector<std::string> list;
    if (message_.IsNothing()) return list;
    try {
        vyk::com::ForEachIn(message_.Call(member), [&](const Variant& v) {
            list.push_back(::CStr(v));
            return true;
        });
    } catch (const vyk::com::VbError&) {
    }
    return list;
}

// An empty text can mean no component, a failed read or a value that really is empty; the caller
// cannot tell these apart from the result.
std::string BvMAil::Text(const char* member) const {
    if (message_.IsNothing()) return {};
    try {
        return ::CStr(message_.Get(member));
    } catch (const vyk::com::VbError&) {
        return {};
    }
}

// A value the component refuses is dropped without changing sErrMessage_; reading the property
// back is how a caller would notice.
void BvMAil::SetText(const char* member, const std::string& text) {
    if (message_.IsNothing()) return;
    try {
        message_.Let(member, text);
    } catch (const vyk::com::VbError&) {
    }
}

void BvMAil::SetEAttachment(const std::string& path) {
    if (message_.IsNothing()) return;
    try {
        // List hands back its own copy of the names, so removing entries inside the loop does not
        // disturb an enumeration in progress.
        for (const std::string& entry : List("GetAttachments"))
            if (entry.empty()) message_.Call("RemoveAttachment", entry);
        message_.Call("AddAttachment", path);
    } catch (const vyk::com::VbError&) {
    }
}

std::vector<std::string> BvMAil::eAttachment() const { return List("GetAttachments"); }
std::string BvMAil::eMessage() const { return Text("Body"); }
void BvMAil::SetEMessage(const std::string& text) { SetText("Body", text); }
std::string BvMAil::eSubject() const { return Text("Subject"); }
void BvMAil::SetESubject(const std::string& text) { SetText("Subject", text); }
std::string BvMAil::eFrom() const { return Text("From"); }
void BvMAil::SetEFrom(const std::string& text) { SetText("From", text); }

// The address goes by reference, as the program's late-bound call passes its variable.
void BvMAil::AddAddress(const char* member, const std::string& address) {
    if (message_.IsNothing()) return;
    try {
        // ByRef needs a variable that can be written to. The local copy serves for that, and
        // whatever the component writes into it ends here instead of reaching the caller's const
        // text.
        std::string value = address;
        message_.Call(member, vyk::com::ByRef(value));
    } catch (const vyk::com::VbError&) {
    }
}

void BvMAil::AddECC(const std::string& address) { AddAddress("AddCC", address); }
std::vector<std::string> BvMAil::eCC() const { return List("GetCCs"); }

void BvMAil::AddETo(const std::string& address) { AddAddress("AddRecipient", address); }
std::vector<std::string> BvMAil::eTo() const { return List("GetRecipients"); }

bool BvMAil::eSend() {
    if (message_.IsNothing()) return false;
    bool sent = false;
    try {
        // Set at each send, because MySetUpWizard may have replaced smtpServer_ since the message
        // was made.
        message_.Let("Server", smtpServer_);
        // The default goes into the message itself, so eSubject gives it from then on, and
        // SaveMailValues would store it as the subject.
        if (::CStr(message_.Get("Subject")).empty()) message_.Let("Subject", LoadResString(1));
        message_.Let("ReturnErrors", false);
        // Send can also answer false without raising; sErrMessage_ then keeps whatever it held
        // before this call.
        sent = ::CBool(message_.Call("Send"));
    } catch (const vyk::com::VbError& e) {
        sent = false;
        // An error without a description leaves the earlier text in place, so a known reason is
        // not overwritten by an empty one.
        if (!e.Description().empty()) sErrMessage_ = e.Description();
    }
    return sent;
}

bool BvMAil::MySetUpWizard() {
    if (message_.IsNothing() || g_.bUnattended || g_.bScheduledRun) return false;
    try {
        message_.Let("Server", smtpServer_);
        message_.Let("SuppressPromptAttachments", true);
        const std::string globalOptions = g_.SettingsRoot + "GlobalOptions";
        // The stored choice counts only when it is exactly "1" after trimming; a missing value
        // leaves the component's own setting untouched.
        if (text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, globalOptions, "bShowInet1")) == "1")
            message_.Let("SuppressPromptIntro", true);
        // A cancelled wizard leaves here, before the server or the introduction choice is stored
        // and before wasWizardUsed_ is set.
        if (!::CBool(message_.Call("Prompt"))) return false;
        wasWizardUsed_ = true;
        // Read back before saving, so that this object's next eSend and later objects, which read
        // the registry in their constructor, use the server the person entered.
        smtpServer_ = ::CStr(message_.Get("Server"));
        SaveRegValueText(g_, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer", smtpServer_);
        // Only the wish to skip the introduction is written. An unset choice stores nothing, so a
        // "1" from an earlier run stays.
        if (::CBool(message_.Get("SuppressPromptIntro")))
            SaveRegValueText(g_, HKEY_CURRENT_USER, globalOptions, "bShowInet1", "1");
        return true;
    } catch (const vyk::com::VbError& e) {
        if (!e.Description().empty()) sErrMessage_ = e.Description();
        return false;
    }
}

const vyk::com::MemberTable<BvMAil>& BvMAil::Members() {
    using vyk::com::Method;
    using vyk::com::Property;
    using vyk::com::PropertyGet;
    // Captured by value in the table's entries below: they outlive this call, and a reference to
    // this local would dangle.
    auto texts = [](const std::vector<std::string>& list) { return vyk::com::detail::ToResult(list); };
    // Built on the first call and shared by all BvMAil objects, so the entries take the object as
    // a parameter and hold no state of one. Setters find the assigned value in a[0]. Assigning
    // eCC, eTo or eAttachment adds an entry: two assignments to eTo leave two recipients.
    static const vyk::com::MemberTable<BvMAil> table{
        Method<BvMAil>("eSend", [](BvMAil& m, CallArgs&) { return Variant(m.eSend()); }),
        PropertyGet<BvMAil>("bObjectCreatedSuccessfully", [](BvMAil& m, CallArgs&) { return Variant(m.bObjectCreatedSuccessfully()); }),
        PropertyGet<BvMAil>("sErrMessage", [](BvMAil& m, CallArgs&) { return Variant(m.sErrMessage()); }),
        vyk::com::Field<BvMAil>("WasAlreadySetUpFromReg", &BvMAil::WasAlreadySetUpFromReg),
        PropertyGet<BvMAil>("WasWizardUsed", [](BvMAil& m, CallArgs&) { return Variant(m.WasWizardUsed()); }),
        Property<BvMAil>(
            "eAttachment", [texts](BvMAil& m, CallArgs&) { return texts(m.eAttachment()); },
            [](BvMAil& m, CallArgs& a) { return m.SetEAttachment(::CStr(a[0])), Variant(); }),
        Property<BvMAil>(
            "eMessage", [](BvMAil& m, CallArgs&) { return Variant(m.eMessage()); },
            [](BvMAil& m, CallArgs& a) { return m.SetEMessage(::CStr(a[0])), Variant(); }),
        Property<BvMAil>(
            "eSubject", [](BvMAil& m, CallArgs&) { return Variant(m.eSubject()); },
            [](BvMAil& m, CallArgs& a) { return m.SetESubject(::CStr(a[0])), Variant(); }),
        Property<BvMAil>(
            "eFrom", [](BvMAil& m, CallArgs&) { return Variant(m.eFrom()); },
            [](BvMAil& m, CallArgs& a) { return m.SetEFrom(::CStr(a[0])), Variant(); }),
        Property<BvMAil>(
            "eCC", [texts](BvMAil& m, CallArgs&) { return texts(m.eCC()); },
            [](BvMAil& m, CallArgs& a) { return m.AddECC(::CStr(a[0])), Variant(); }),
        Property<BvMAil>(
            "eTo", [texts](BvMAil& m, CallArgs&) { return texts(m.eTo()); },
            [](BvMAil& m, CallArgs& a) { return m.AddETo(::CStr(a[0])), Variant(); }),
        Method<BvMAil>("MySetUpWizard", [](BvMAil& m, CallArgs&) { return Variant(m.MySetUpWizard()); }),
    };
    return table;
}

// Subject, body and sender replace what the message holds, but addresses are added to those
// already there. Filling the same message twice would double them, which is why SetUpEmail tests
// WasAlreadySetUpFromReg first.
void SetUpMailFromReg(Globals& g, const std::string& favoriteKey, BvMAil& mail) {
    const std::string key = FavoriteKeyPath(g, favoriteKey);
    auto value = [&](const std::string& name) { return GetRegValue(g, HKEY_CURRENT_USER, key, name); };
    mail.SetESubject(text::Trim(value("eS")));
    mail.SetEMessage(text::Trim(value("eB")));
    mail.SetEFrom(text::Trim(value("eF")));
    // The numbers must run without a gap: with eT0, eT1 and eT3 stored, the loop stops at eT2 and
    // eT3 is not read. SaveMailValues writes them in that form.
    for (int n = 0;; ++n) {
        const std::string to = value("eT" + std::to_string(n));
        if (to.empty()) break;
        mail.AddETo(to);
        mail.WasAlreadySetUpFromReg = true;
    }
    for (int n = 0;; ++n) {
        const std::string cc = value("eC" + std::to_string(n));
        if (cc.empty()) break;
        mail.AddECC(cc);
    }
}

BvMAil& MailClientOf(Globals& g, frmTabProp& dialog) {
    // A held object of another type fails the cast and counts as none, so it is replaced below.
    if (BvMAil* held = dialog.oMailClient.IsObject()
                           ? dynamic_cast<BvMAil*>(vyk::com::Object::FromVariant(dialog.oMailClient).get())
                           : nullptr)
        return *held;
    vyk::com::ComPtr<BvMAil> made = vyk::com::MakeObject<BvMAil>(g);
    // The local pointer ends with this function, so the reference returned is good only while the
    // dialog keeps the object in oMailClient.
    dialog.oMailClient = Variant(static_cast<IDispatch*>(made.get()));
    return *made;
}

} // namespace vykbv
