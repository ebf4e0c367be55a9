// The members of the query product's automation object and its registration (see product.h).
#include "platform/vykwin/product.h"

#include <algorithm>
#include <optional>
#include <cmath>

#include "platform/com/activation.h"
#include "platform/com/pump.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/sql_text.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/codepage.h"

#include "platform/forms/Constants.h"
#include "platform/forms/Host.h"
#include "platform/forms/Printer.h"

namespace vyk::vykwin {
namespace {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::PropertyGet;
using vyk::com::SafeArray;
using vyk::com::Variant;
using M = vyk::com::Member<Product>;

// Turns automation calls into calls on the Session inside a Product, and its answers back into
// variants. A call enters at Invoke, where the test facility can log it, fail it or cancel first;
// a busy session then refuses all but the cancel and error members, and the rest goes to the
// member table. Table entries read their arguments by position and mostly return a status number,
// with lists and counts written into by-reference arguments. The constructor gives the session its
// ways out to the program: message pumping, the sign-on dialog and the printer. Callers fetch the
// reason for a failure separately, from the last error.
constexpr HRESULT kServerBusy = static_cast<HRESULT>(0x8001010Au);  // RPC_E_SERVERCALL_RETRYLATER

// A missing argument gives a blank value here and in the two helpers below (empty text, 0, False),
// so a caller may leave out trailing arguments. A value that cannot be converted still raises from
// the conversion.
std::string Str(CallArgs& a, size_t i) { return a.IsMissing(i) ? std::string() : ::CStr(a[i]); }
long Lng(CallArgs& a, size_t i) { return a.IsMissing(i) ? 0 : ::CLng(a[i]); }
bool Bool(CallArgs& a, size_t i) { return !a.IsMissing(i) && ::CBool(a[i]); }
Variant R(long v) { return Variant(static_cast<std::int32_t>(v)); }

// Missing, Empty and Null all become the engine's null. Text stays text and is not parsed as a
// number. Floating, currency and date values travel as double, so 2.5 keeps its fraction; the
// remaining types end as 64-bit whole numbers.
Value ToValue(const Variant& v) {
    if (v.IsMissing() || v.IsEmpty() || v.IsNull()) return std::monostate{};
    if (v.IsString()) return v.Text();
    switch (v.Type()) {
    case ::VT_R4:
    case ::VT_R8:
    case ::VT_CY:
    case ::VT_DATE: return ::CDbl(v);
    default: return static_cast<std::int64_t>(::CDbl(v));
    }
}

// The way back from ToValue. An engine null becomes Null and not Empty or blank text, so the
// caller can tell a null column from an empty one. The last line relies on text being the one kind
// left.
Variant FromValue(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return Variant::Null();
    if (const auto* i = std::get_if<std::int64_t>(&v)) return Variant(static_cast<long long>(*i));
    if (const auto* d = std::get_if<double>(&v)) return Variant(*d);
    return Variant(std::get<std::string>(v));
}

// The elements are variants that hold text, not bare strings, so the array has the same element
// type as the row arrays built further down.
Variant TextArray(const std::vector<std::string>& items) {
    std::vector<Variant> values;
    for (const auto& s : items) values.emplace_back(s);
    return Variant(SafeArray::FromValues(std::move(values), 0));
}

// Gives null when the variant holds no object or an object that is not a Product, and callers must
// test for that. The pointer is borrowed from the Product, so the caller's variant has to keep
// that object alive while the session is in use.
Session* SessionOf(const Variant& v) {
    vyk::com::Object object = vyk::com::Object::FromVariant(v);
    auto* product = dynamic_cast<Product*>(object.get());
    return product ? &product->Engine() : nullptr;
}

// Members a caller may reach while a statement of the object runs (the cancel path).
bool AllowedWhileBusy(const std::string& name) {
    // Compared in upper case because the table spells its names in mixed ways, such as
    // getlasterrorcode. A name added here must be written in capitals or it will not match.
    const std::string n = UpperAscii(name);
    return n == "CANCEL" || n == "GETCANCELFLAG" || n == "SETCANCELFLAG" || n == "GETLASTERRORSTRING" ||
           n == "GETLASTERRORCODE" || n == "GETLASTERRORTYPE" || n == "GETLASTERRORHELPID";
}

// The arguments as the call log shows them; a sign-on's password never appears.
std::string RenderArguments(const std::string& member, const DISPPARAMS* dp) {
    std::string out;
    if (!dp) return out;
    const bool signOn = UpperAscii(member) == "INITIALIZESERVER";
    // Automation passes arguments last first, so the walk runs backwards to print them in call
    // order. With six arguments, index 5 is position 0 and index 3 is position 2.
    for (UINT i = dp->cArgs; i-- > 0;) {
        const Variant& v = dp->rgvarg[i].Deref();
        const UINT position = dp->cArgs - 1 - i;
        std::string text;
        // Position 2 of InitializeServer is the password. Only an empty string is shown as it is;
        // anything else there, even a missing argument, prints as the placeholder. This test must
        // stay ahead of the others, or the text branch would print the value.
        if (signOn && position == 2 && !(v.IsString() && v.Text().empty())) text = "<password>";
        else if (v.IsMissing()) text = "<missing>";
        else if (v.IsArray()) text = "<array>";
        else if (v.IsObject()) text = "<object>";
        else if (v.IsNull()) text = "Null";
        else if (v.IsString()) text = "\"" + v.Text() + "\"";
        else {
            // A value that has no text form must not stop the call from being logged, so it is
            // shown by a placeholder.
            try {
                text = ::CStr(v);
            } catch (...) {
                text = "<value>";
            }
        }
        out += (out.empty() ? "" : ", ") + text;
    }
    return out;
}

int ExportDelimitedArgs(Session& s, long handle, const std::string& file, bool headings, const std::string& delimiter,
                        const std::string& qualifier, long codePage) {
    DelimitedOptions o;
    o.file = file;
    o.headings = headings;
    // An empty delimiter falls back to a comma, since columns need something between them. An
    // empty qualifier is passed on as it is, so a caller can ask for none.
    o.delimiter = delimiter.empty() ? "," : delimiter;
    o.qualifier = qualifier;
    o.codePage = static_cast<int>(codePage);
    return s.ExportDelimited(static_cast<int>(handle), o);
}

// Prints on the forms runtime's printer of that device name (the current one when the name is
// empty), leaving the program's current printer and its page settings as they were, under the
// job's title. The pages are laid out for what that printer's paper holds in the job's font and
// margins; a given number of characters wider than that is printed in a smaller size of the font,
// so that the whole line stands between the margins.
bool PrintOnFormsPrinter(const PrintJob& job) {
    const PrintOptions& o = job.options;
    int current = -1;
    struct Saved {
        std::string font;
        double size;
        bool bold, italic;
        int orientation, copies;
        double top, bottom, left, right;
    } saved{};
    bool changed = false;
    // Does nothing until the old settings have been read in full, so the zeros that saved starts
    // with are not written to a printer. The settings go back first, while the job's printer is
    // still current, and only then is the former printer chosen again.
    auto restore = [&] {
        if (!changed) return;
        Printer.SetFontName(saved.font);
        Printer.SetFontSize(saved.size);
        Printer.SetFontBold(saved.bold);
        Printer.SetFontItalic(saved.italic);
        Printer.SetOrientation(saved.orientation);
        Printer.SetCopies(saved.copies);
        Printer.SetMargins(saved.top, saved.bottom, saved.left, saved.right);
        if (current >= 0) forms::SetCurrentPrinter(current);
    };
    try {
        int target = -1;
        const std::string now = Printer.DeviceName();
        // Runs through the whole list because two places are wanted: the printer to use and the
        // one to return to. Names are compared without regard to ASCII case.
        for (int i = 0; i < Printers.Count(); ++i) {
            const std::string name = Printers(i).DeviceName;
            if (UpperAscii(name) == UpperAscii(now)) current = i;
            if (UpperAscii(name) == UpperAscii(o.printer)) target = i;
        }
        // A named printer that is not installed ends the job here, before anything has been
        // changed. With an empty name target stays -1 and the current printer is used.
        if (target < 0 && !o.printer.empty()) return false;
        if (target >= 0) forms::SetCurrentPrinter(target);
        // Read after the switch, so these are the settings in force on the job's printer, the same
        // ones that restore puts back.
        saved = {Printer.FontName(), Printer.FontSize(), Printer.FontBold(), Printer.FontItalic(), Printer.Orientation(),
                 Printer.Copies(), 0, 0, 0, 0};
        Printer.Margins(saved.top, saved.bottom, saved.left, saved.right);
        changed = true;
        if (!o.font.empty()) Printer.SetFontName(o.font);
        // A size of zero or less means none was given, and 10 points is used.
        Printer.SetFontSize(o.fontSize > 0 ? o.fontSize : 10);
        Printer.SetFontBold(o.bold);
        Printer.SetFontItalic(o.italic);
        Printer.SetOrientation(o.landscape ? 2 : 1);
        Printer.SetCopies(o.copies);
        Printer.SetMargins(o.top, o.bottom, o.left, o.right);
        Printer.SetJobTitle(job.title);
        // Measures with the font and size in force at the moment of the call, so it must be asked
        // again after each change of size. One X stands for every character: a width of 10000 with
        // an X of 120 gives 83. The floor of 1 keeps later layout from getting a width of zero.
        auto fitChars = [] { return static_cast<size_t>(std::max(1.0, std::floor(Printer.ScaleWidth() / Printer.TextWidth("X")))); };
        // A copy of the job only where the font cannot be made small enough for its width.
        std::optional<PrintJob> narrowed;
        if (o.pageWidth > 0 && fitChars() < static_cast<size_t>(o.pageWidth)) {
            // Down in tenths of a point from the size that would just hold them, to the face's
            // smallest; what still does not fit is cut at a whole character.
            double size = std::floor(Printer.FontSize() * static_cast<double>(fitChars()) / o.pageWidth * 10) / 10 + 0.1;
            // With 80 characters fitting at size 10 and 132 wanted, 10 * 80 / 132 is 6.06, cut to
            // 6.0. The 0.1 added above comes off in the first pass, so 6.0 is the first size
            // tried. Each pass measures again, because character widths need not shrink in exact
            // step with the size.
            do {
                size -= 0.1;
                Printer.SetFontSize(std::max(1.0, size));
            } while (size > 1 && fitChars() < static_cast<size_t>(o.pageWidth));
            if (fitChars() < static_cast<size_t>(o.pageWidth)) {
                // The job comes in as const, so the narrower width goes into a copy. At the
                // smallest size the page width becomes what really fits.
                narrowed = job;
                narrowed->options.pageWidth = static_cast<int>(fitChars());
            }
        }
        // Taken only now because the line height depends on the final font size. A job shrunk from
        // 10 to 6 points gets more lines on a page than it would have had before.
        const auto fitLines = static_cast<size_t>(std::max(1.0, std::floor(Printer.ScaleHeight() / Printer.TextHeight("X"))));
        const std::vector<std::string> pages = (narrowed ? *narrowed : job).Pages(fitLines, fitChars());
        for (size_t p = 0; p < pages.size(); ++p) {
            // A page break goes before each page except the first, so no blank sheet comes out at
            // the end.
            if (p) Printer.NewPage();
            // A page's text is its lines; Print ends the last with a line break of its own.
            std::string text = pages[p];
            if (!text.empty() && text.back() == '\n') text.pop_back();
            Printer.Print(text);
        }
        // The document is closed before the settings go back, so restoring them cannot alter pages
        // still being printed.
        Printer.EndDoc();
        restore();
        return true;
    } catch (...) {
        // The unfinished document is dropped first, then the settings go back. The inner catch
        // keeps a second failure from leaving the function, so the caller just gets false.
        try {
            Printer.KillDoc();
            restore();
        } catch (...) {
        }
        return false;
    }
}

// The product's sign-on dialog, answered through the Host: user id, password, then whether to keep
// the sign-on (No unless the person says Yes, so an unattended answer keeps nothing). It speaks the
// program's Hebrew. A right-to-left mark stands between a Latin name and the punctuation after it,
// and after a sentence's last mark, so the mark stays at the sentence's end read right to left
// (at its left), whichever direction the box takes its line in.
bool AskSignOn(const std::string& server, std::string& user, std::string& password, bool& keep) {
    forms::InputBoxShown box;
    box.Title = "התחברות לשרת " + server;
    box.Prompt = "זיהוי משתמש בשרת " + server + "\u200F:\u200F";
    // Offers the user id the caller already has, so the person may only need to confirm it.
    box.Default = user;
    const auto id = forms::CurrentHost().InputBox(box);
    if (!id) return false;
    // Stored before the password is asked for, since the next prompt names this user. If the
    // password box is then cancelled, the typed id stays in user while password and keep are
    // unchanged.
    user = *id;
    forms::InputBoxShown pass;
    pass.Title = box.Title;
    pass.Prompt = "הסיסמה של " + user + " בשרת " + server + "\u200F:\u200F";
    pass.Password = true;
    const auto pw = forms::CurrentHost().InputBox(pass);
    if (!pw) return false;
    password = *pw;
    forms::MessageBoxShown remember;
    remember.Title = box.Title;
    remember.Prompt = "לשמור את ההתחברות במחשב זה, כדי שהרצות הבאות, גם המתוזמנות, יתחברו לשרת " + server +
                      " בלי לשאול?\u200F";
    // The second button, No, is the default, so pressing Enter does not save the sign-on. The last
    // two flags align the text to the right and set right-to-left reading for the Hebrew.
    remember.Buttons = vbYesNo | vbQuestion | vbDefaultButton2 | vbMsgBoxRight | vbMsgBoxRtlReading;
    keep = forms::CurrentHost().MessageBox(remember) == vbYes;
    return true;
}

// Whether a person is there to answer the sign-on dialog: not in a process that runs on its own
// (its Host answers every box itself), where asking would only sign on with an empty password.
bool SomeoneToAsk() { return dynamic_cast<forms::UnattendedHost*>(&forms::CurrentHost()) == nullptr; }

} // namespace

// SomeoneToAsk is handed over as a function and not called here, so the host is looked at when the
// session asks and not when the object is made. The yield hook pumps pending work, which can bring
// a further call into this object while an earlier one is still going on; Invoke's busy test deals
// with those.
Product::Product(Brand brand) : brand_(brand) {
    session_.SetYieldHook([] { vyk::com::PumpPendingWork(); });
    session_.SetSignOnPrompt(AskSignOn, SomeoneToAsk);
    session_.SetPrinterSink(PrintOnFormsPrinter);
}

Product::~Product() = default;

std::string ProductHelpFilePath(Brand brand) {
    // Its own address identifies the module that contains this code, which need not be the running
    // program. From app/lib/x.dll the path goes up to app and down to app/bin. Whether the help
    // file exists is not checked.
    const std::filesystem::path library = vyk::system::ModulePath(reinterpret_cast<const void*>(&ProductHelpFilePath));
    const std::filesystem::path bin = (library.parent_path() / ".." / "bin").lexically_normal();
    return (bin / (brand == Brand::First ? "VykWIN.hlp" : "Wendle.hlp")).string();
}

HRESULT Product::Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                        EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    // An id that is not in the table skips this whole block and goes straight to the base class,
    // which answers for it.
    if (const M* m = Members().ById(dispIdMember)) {
        std::string server = session_.SignedOn() ? session_.ServerName() : "";
        // During a sign-on the session does not yet know the new server, so its name is taken from
        // the call. Arguments arrive last first, so the first one sits at cArgs - 1. If it cannot
        // be read as text, the name found above is kept and the call goes on. The member name is
        // matched here and in RenderArguments, so renaming it in the table means changing both.
        if (UpperAscii(m->name) == "INITIALIZESERVER" && pDispParams && pDispParams->cArgs > 0) {
            try {
                server = ::CStr(pDispParams->rgvarg[pDispParams->cArgs - 1].Deref());
            } catch (...) {
            }
        }
        testing::CallDecision decision;
        try {
            decision = testing::BeforeCall(server, m->name, RenderArguments(m->name, pDispParams));
        } catch (...) {
            return E_OUTOFMEMORY; // the call log is the only thing here that allocates
        }
        // The test facility's decisions come in a fixed order: the cancel first, then a failure
        // raised as a busy server, then a failure of the product.
        if (decision.cancelFirst) session_.Cancel();
        if (decision.fail && decision.failure.raise) return kServerBusy;
        if (decision.fail) {
            // This kind of failure looks like the product's own: the call succeeds for COM, the
            // result holds the failure value and the last error holds the reason. A caller that
            // ignores the result may pass no place for it, hence the null test.
            session_.SetError(decision.failure.code, decision.failure.type, decision.failure.text);
            if (pVarResult) *pVarResult = R(decision.failure.result);
            return S_OK;
        }
        // Checked before the dispatch, so a refused member has not touched the session and the
        // caller can simply try again.
        if (session_.Busy() && !AllowedWhileBusy(m->name)) return kServerBusy;
    }
    return Dispatchable<Product>::Invoke(dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

const vyk::com::MemberTable<Product>& Product::Members() {
    // Each member catches at its edge: a failure inside the product (a machine folder that cannot be
    // made, a full disk, no memory) becomes the product's last error and the member's failure value,
    // never an exception for the caller. Errors of the call itself (an argument of the wrong type)
    // are still raised, as the automation layer raises them.
    const auto Guard = [](auto fn, Variant failure) {
        // The function and its failure value are captured by copy, because the table is static and
        // outlives the call to Guard that made them.
        return [fn, failure](Product& p, CallArgs& a) -> Variant {
            try {
                return fn(p, a);
            } catch (const vyk::com::VbError&) {
                // Passed on as it is, so the caller sees an error of the call and the last error
                // keeps its former content.
                throw;
            } catch (const std::bad_alloc&) {
                // bad_alloc is itself a std::exception, so this handler has to stand before the
                // general one to give its own message.
                p.session_.SetError(kCodeFile, kErrorSystem, "The product ran out of memory.");
            } catch (const std::exception& e) {
                p.session_.SetError(kCodeFile, kErrorSystem, std::string("The product cannot do this: ") + e.what());
            } catch (...) {
                p.session_.SetError(kCodeFile, kErrorSystem, "The product cannot do this.");
            }
            return failure;
        };
    };
    static const vyk::com::MemberTable<Product> table{
        // --- servers and sign-on ---
        Method<Product>("InitializeServer", Guard([](Product& p, CallArgs& a) {
            // Arguments 0 to 2 are server, user and password; 3 and 5 are flags, and position 4 is
            // not read. Test scripts are loaded only after a successful sign-on, under the name
            // the session reports and not the text the caller typed.
            const int rc = p.session_.InitializeServer(Str(a, 0), Str(a, 1), Str(a, 2), Bool(a, 3), Bool(a, 5));
            if (rc == 0) testing::LoadServerScripts(p.session_.ServerName());
            return R(rc);
        }, R(-1))),
        Method<Product>("SetParent", Guard([](Product&, CallArgs&) { return R(0); }, R(-1))),
        Method<Product>("Reinitializeserver", Guard([](Product& p, CallArgs&) {
            p.session_.Reinitialize();
            return R(0);
        }, R(-1))),
        Method<Product>("Getserverlist", Guard([](Product& p, CallArgs& a) {
            const auto names = p.session_.ServerList();
            // An empty list counts as a failure, and the caller's array is then left as it was.
            if (names.empty()) return R(-1);
            a.Ref(0) = TextArray(names);
            return R(0);
        }, R(-1))),
        Method<Product>("GetResourceLimit", Guard([](Product& p, CallArgs& a) {
            const std::string text = p.session_.ResourceLimit(static_cast<int>(Lng(a, 0)));
            long value = 0;
            try {
                // The session gives the limit as text. stol throws on text with no leading number,
                // and value then stays 0; the member returns 0 in that case too.
                value = std::stol(text);
            } catch (...) {
            }
            if (!a.IsMissing(1)) a.Ref(1) = R(value);
            return R(0);
        }, R(-1))),
        PropertyGet<Product>("ResourceLimit", Guard([](Product& p, CallArgs&) { return Variant(p.session_.ResourceLimit(36)); }, Variant(std::string()))),
        Method<Product>("getServerType", Guard([](Product& p, CallArgs& a) { return Variant(p.session_.ServerType(Str(a, 0))); }, Variant(std::string()))),
        Method<Product>("GetCatalogID", Guard([](Product& p, CallArgs& a) { return R(p.session_.CatalogId(Str(a, 0))); }, R(-1))),
        Method<Product>("GetCatalogServerName",
                        Guard([](Product& p, CallArgs& a) { return Variant(p.session_.CatalogServerName(Str(a, 0))); }, Variant(std::string()))),
        Method<Product>("GetHelpFilePath", Guard([](Product& p, CallArgs&) { return Variant(ProductHelpFilePath(p.brand_)); }, Variant(std::string()))),
        Method<Product>("GetOption", Guard([](Product&, CallArgs& a) {
            // Option 0, the path of the settings file, is the one answered. Any other number gives
            // -1 and leaves the second argument alone.
            if (Lng(a, 0) != 0) return R(-1);
            if (!a.IsMissing(1)) a.Ref(1) = Variant(SettingsFile::Path().string());
            return R(0);
        }, R(-1))),
        // --- errors and cancel ---
        Method<Product>("GetLastErrorString", Guard([](Product& p, CallArgs&) { return Variant(p.session_.Error().text); }, Variant(std::string()))),
        Method<Product>("GetLastErrorHelpID", Guard([](Product& p, CallArgs&) { return R(p.session_.Error().helpId); }, R(-1))),
        Method<Product>("getlasterrorcode", Guard([](Product& p, CallArgs&) { return R(p.session_.Error().code); }, R(-1))),
        Method<Product>("GetLastErrorType", Guard([](Product& p, CallArgs&) { return R(p.session_.Error().type); }, R(-1))),
        Method<Product>("getlastsqlerror", Guard([](Product& p, CallArgs&) {
            const LastError& e = p.session_.Error();
            // Three elements in a fixed order: SQL code, SQL state, message. A blank state is
            // reported as 00000, the standard's state for success, so callers get five characters
            // there.
            return Variant(SafeArray::FromValues(
                {R(e.sqlCode), Variant(e.sqlState.empty() ? std::string("00000") : e.sqlState), Variant(e.text)}, 0));
        }, R(-1))),
        Method<Product>("ResetLastError", Guard([](Product& p, CallArgs&) {
            p.session_.ResetError();
            return R(0);
        }, R(-1))),
        Method<Product>("Cancel", Guard([](Product& p, CallArgs&) {
            p.session_.Cancel();
            return R(0);
        }, R(-1))),
        Method<Product>("GetCancelFlag", Guard([](Product& p, CallArgs&) { return Variant(p.session_.CancelFlag()); }, Variant(false))),
        Method<Product>("SetCancelFlag", Guard([](Product& p, CallArgs& a) {
            p.session_.SetCancelFlag(Bool(a, 0));
            return R(0);
        }, R(-1))),
        Method<Product>("commit", Guard([](Product& p, CallArgs&) { return R(p.session_.Commit()); }, R(-1))),
        Method<Product>("rollback", Guard([](Product& p, CallArgs&) { return R(p.session_.Rollback()); }, R(-1))),
        Method<Product>("SetGlobalVariable",
                        Guard([](Product& p, CallArgs& a) { return R(p.session_.SetGlobalVariable(Str(a, 0), Str(a, 1))); }, R(-1))),
        // --- queries ---
        Method<Product>("InitializeQuery",
                        Guard([](Product& p, CallArgs& a) { return R(p.session_.InitializeQuery(Lng(a, 0), Str(a, 1))); }, R(-1))),
        Method<Product>("InitializeStaticQuery", Guard([](Product& p, CallArgs& a) {
            return R(p.session_.InitializeStaticQuery(Str(a, 0), Str(a, 1), Str(a, 2), Str(a, 3)));
        }, R(-1))),
        Method<Product>("GetQueryVerb", Guard([](Product& p, CallArgs& a) { return Variant(p.session_.QueryVerb(Lng(a, 0))); }, Variant(std::string()))),
        Method<Product>("isstatic", Guard([](Product& p, CallArgs& a) { return Variant(p.session_.IsStatic(Lng(a, 0))); }, Variant(false))),
        Method<Product>("getquerytext", Guard([](Product& p, CallArgs& a) { return Variant(p.session_.QueryText(Lng(a, 0))); }, Variant(std::string()))),
        Method<Product>("GetVariables", Guard([](Product& p, CallArgs& a) {
            std::vector<std::string> names;
            const int rc = p.session_.GetVariables(Lng(a, 0), names);
            if (rc == 0 && !a.IsMissing(1)) a.Ref(1) = TextArray(names);
            return R(rc);
        }, R(-1))),
        Method<Product>("GetHostVariableNames", Guard([](Product& p, CallArgs& a) {
            std::vector<std::string> names;
            const int rc = p.session_.GetHostVariableNames(Lng(a, 0), names);
            if (rc == 0 && !a.IsMissing(1)) a.Ref(1) = TextArray(names);
            return R(rc);
        }, R(-1))),
        Method<Product>("SetVariable", Guard([](Product& p, CallArgs& a) {
            return R(p.session_.SetVariable(Lng(a, 0), Str(a, 1), Str(a, 2)));
        }, R(-1))),
        Method<Product>("SetHostVariable", Guard([](Product& p, CallArgs& a) {
            // The value goes through ToValue, so a missing or Null third argument sets the host
            // variable to null and does not leave it unset. AddHostVariable treats its value the
            // same way.
            return R(p.session_.SetHostVariable(Lng(a, 0), static_cast<int>(Lng(a, 1)), ToValue(a[2])));
        }, R(-1))),
        Method<Product>("AddHostVariable", Guard([](Product& p, CallArgs& a) {
            return R(p.session_.AddHostVariable(Lng(a, 0), static_cast<int>(Lng(a, 1)), ToValue(a[2])));
        }, R(-1))),
        Method<Product>("Prepare", Guard([](Product& p, CallArgs& a) { return R(p.session_.Prepare(Lng(a, 0))); }, R(-1))),
        Method<Product>("Open", Guard([](Product& p, CallArgs& a) { return R(p.session_.Open(Lng(a, 0), Lng(a, 1))); }, R(-1))),
        Method<Product>("FetchNextRows", Guard([](Product& p, CallArgs& a) {
            std::vector<std::vector<Value>> rows;
            // The count works both ways: it carries the number of rows wanted into the session and
            // the number the session reports back to the caller.
            long count = Lng(a, 2);
            const int rc = p.session_.FetchNextRows(Lng(a, 0), rows, count);
            if (rc == 0) {
                // The width is taken from the first row, so the rows must all have the same number
                // of columns. No rows gives an array of 0 by 0. Two rows of three columns are
                // reached as (0,0) to (1,2), row first.
                const ULONG columns = rows.empty() ? 0 : static_cast<ULONG>(rows[0].size());
                SafeArray array(::VT_VARIANT, {{static_cast<ULONG>(rows.size()), 0}, {columns, 0}});
                for (size_t r = 0; r < rows.size(); ++r)
                    for (size_t c = 0; c < rows[r].size(); ++c)
                        array.At({static_cast<LONG>(r), static_cast<LONG>(c)}) = FromValue(rows[r][c]);
                a.Ref(1) = Variant(std::move(array));
            }
            // Written even when the fetch fails, while the row array is replaced only on success.
            if (!a.IsMissing(2)) a.Ref(2) = R(count);
            return R(rc);
        }, R(-1))),
        Method<Product>("CompleteQuery", Guard([](Product& p, CallArgs& a) { return R(p.session_.CompleteQuery(Lng(a, 0))); }, R(-1))),
        Method<Product>("GetRowCount", Guard([](Product& p, CallArgs& a) { return R(p.session_.RowCount(Lng(a, 0))); }, R(-1))),
        Method<Product>("GetColumnCount", Guard([](Product& p, CallArgs& a) {
            // Returned as a 16-bit number, unlike the 32-bit results of the neighbouring members.
            return Variant(static_cast<std::int16_t>(p.session_.ColumnCount(Lng(a, 0))));
        }, R(-1))),
        Method<Product>("GetColumnHeadings", Guard([](Product& p, CallArgs& a) {
            std::vector<std::string> headings;
            const int rc = p.session_.ColumnHeadings(Lng(a, 0), headings);
            if (rc == 0 && !a.IsMissing(1)) a.Ref(1) = TextArray(headings);
            return R(rc);
        }, R(-1))),
        Method<Product>("GetColumnDataTypes", Guard([](Product& p, CallArgs& a) {
            std::vector<int> types;
            const int rc = p.session_.ColumnTypes(Lng(a, 0), types);
            if (rc == 0 && !a.IsMissing(1)) {
                std::vector<Variant> values;
                for (int t : types) values.push_back(R(t));
                a.Ref(1) = Variant(SafeArray::FromValues(std::move(values), 0));
            }
            return R(rc);
        }, R(-1))),
        Method<Product>("Execute", Guard([](Product& p, CallArgs& a) { return R(p.session_.Execute(Lng(a, 0))); }, R(-1))),
        Method<Product>("Close", Guard([](Product& p, CallArgs& a) { return R(p.session_.Close(Lng(a, 0))); }, R(-1))),
        Method<Product>("FreeQuery", Guard([](Product& p, CallArgs& a) { return R(p.session_.FreeQuery(Lng(a, 0))); }, R(-1))),
        // --- export and print ---
        // Export(handle, 0, 0, -1, -1, format, empty, empty, headings, file): format 1 HTML, else comma text.
        Method<Product>("Export", Guard([](Product& p, CallArgs& a) {
            // Argument 5 picks the format, 8 the headings and 9 the file. Every format other than
            // 1 becomes comma text with double quotes as the qualifier.
            if (Lng(a, 5) == 1) return R(p.session_.ExportHtml(Lng(a, 0), Str(a, 9), Bool(a, 8)));
            return R(ExportDelimitedArgs(p.session_, Lng(a, 0), Str(a, 9), Bool(a, 8), ",", "\"", 0));
        }, R(-1))),
        // ExportEx(handle, file, 0, 0, -1, -1, headings, True, 0, "", delimiter, qualifier, layout,
        //          True, True, sheet, sheet, code page, False)
        Method<Product>("ExportEx", Guard([](Product& p, CallArgs& a) {
            return R(ExportDelimitedArgs(p.session_, Lng(a, 0), Str(a, 1), Bool(a, 6), Str(a, 10), Str(a, 11),
                                         a.IsMissing(17) ? 0 : Lng(a, 17)));
        }, R(-1))),
        // ExportReport(handle, named form 0/1, form, file, -1, -1, False, False, html 0/1, True)
        Method<Product>("ExportReport", Guard([](Product& p, CallArgs& a) {
            // The form name counts only when argument 1 is 1; otherwise it is ignored and an empty
            // name goes to the session.
            return R(p.session_.ExportReport(Lng(a, 0), Lng(a, 1) == 1 ? Str(a, 2) : "", Str(a, 3), Lng(a, 8) == 1));
        }, R(-1))),
        // PrintReportEx(handle, named form, form, printer, use form settings, page length, page
        //   width, date and time, page numbers, False, "", font, size, bold, italic, script, top,
        //   bottom, left, right, orientation, copies)
        Method<Product>("PrintReportEx", Guard([](Product& p, CallArgs& a) {
            PrintOptions o;
            o.form = Lng(a, 1) == 1 ? Str(a, 2) : "";
            o.printer = Str(a, 3);
            o.useFormSettings = Bool(a, 4);
            o.pageLength = static_cast<int>(Lng(a, 5));
            o.pageWidth = static_cast<int>(Lng(a, 6));
            o.dateTime = Bool(a, 7);
            o.pageNumbers = Bool(a, 8);
            // A missing or empty font leaves the default that PrintOptions starts with. The size
            // below follows the same rule for zero and negative numbers.
            if (!a.IsMissing(11) && !Str(a, 11).empty()) o.font = Str(a, 11);
            if (!a.IsMissing(12) && Lng(a, 12) > 0) o.fontSize = static_cast<int>(Lng(a, 12));
            o.bold = !a.IsMissing(13) && Bool(a, 13);
            o.italic = !a.IsMissing(14) && Bool(a, 14);
            // Margins arrive in thousandths of an inch.
            double* margins[] = {&o.top, &o.bottom, &o.left, &o.right};
            // Arguments 16 to 19 must stay in the order of the array: top, bottom, left, right.
            // 500 becomes 0.5 inch, a negative number becomes 0, and a missing one keeps its
            // default.
            for (size_t i = 0; i < 4; ++i)
                if (!a.IsMissing(16 + i)) *margins[i] = std::max(0.0, ::CDbl(a[16 + i]) / 1000.0);
            // Here 1 means landscape, while the forms printer uses 2 for it; the flag in between
            // keeps the two numberings apart.
            o.landscape = Lng(a, 20) == 1;
            o.copies = a.IsMissing(21) ? 1 : static_cast<int>(Lng(a, 21));
            return R(p.session_.PrintReport(Lng(a, 0), o));
        }, R(-1))),
        // --- procedures ---
        Method<Product>("InitializeProc", Guard([](Product& p, CallArgs& a) { return R(p.session_.InitializeProc(Str(a, 1))); }, R(-1))),
        Method<Product>("getProcText", Guard([](Product& p, CallArgs& a) { return Variant(p.session_.ProcText(Lng(a, 0))); }, Variant(std::string()))),
        Method<Product>("GetProcVariables", Guard([](Product& p, CallArgs& a) {
            std::vector<std::string> names;
            const int rc = p.session_.GetProcVariables(Lng(a, 0), names);
            if (rc == 0 && !a.IsMissing(1)) a.Ref(1) = TextArray(names);
            return R(rc);
        }, R(-1))),
        Method<Product>("SetProcVariable", Guard([](Product& p, CallArgs& a) {
            return R(p.session_.SetProcVariable(Lng(a, 0), Str(a, 1), Str(a, 2)));
        }, R(-1))),
        Method<Product>("RunProc", Guard([](Product& p, CallArgs& a) { return R(p.session_.RunProc(Lng(a, 0))); }, R(-1))),
        Method<Product>("FreeProc", Guard([](Product& p, CallArgs& a) {
            // Returns 0 for an unknown handle as well, since erasing a number that is not there
            // does nothing.
            p.session_.FreeProc(Lng(a, 0));
            return R(0);
        }, R(-1))),
        // --- catalogue and copies ---
        Method<Product>("GetVykObjectList", Guard([](Product& p, CallArgs& a) {
            std::vector<std::pair<std::string, std::string>> list;
            const int rc = p.session_.ObjectList(Str(a, 0), Str(a, 1), static_cast<int>(Lng(a, 2)), list);
            if (rc == 0 && !a.IsMissing(3)) {
                // One row per object and two columns, filled from the pair's first and second
                // parts. An empty list still gives the caller an array, with no rows.
                SafeArray array(::VT_VARIANT, {{static_cast<ULONG>(list.size()), 0}, {2, 0}});
                for (size_t r = 0; r < list.size(); ++r) {
                    array.At({static_cast<LONG>(r), 0}) = Variant(list[r].first);
                    array.At({static_cast<LONG>(r), 1}) = Variant(list[r].second);
                }
                a.Ref(3) = Variant(std::move(array));
            }
            return R(rc);
        }, R(-1))),
        Method<Product>("DeleteVykObject", Guard([](Product& p, CallArgs& a) { return R(p.session_.DeleteObject(Str(a, 0))); }, R(-1))),
        Method<Product>("CopyVykObject", Guard([](Product& p, CallArgs& a) {
            // With argument 4 missing, the copy stays within this object's own session. Something
            // passed there that is not a Product gives -1 before any copying starts.
            Session* target = a.IsMissing(4) ? &p.session_ : SessionOf(a[4]);
            if (!target) return R(-1);
            return R(p.session_.CopyObject(Str(a, 0), Str(a, 1), Str(a, 2), Str(a, 3), *target, Bool(a, 5)));
        }, R(-1))),
        Method<Product>("FastSaveDataEx", Guard([](Product& p, CallArgs& a) {
            long rows = 0;
            // The same session is source and target here; SaveDataEx is the member that can write
            // to another one. The row count goes back to the caller whatever the result, and is 0
            // unless the session changed it.
            const int rc = p.session_.SaveAsTable(Lng(a, 0), Str(a, 2), Bool(a, 1), p.session_, 0, rows);
            if (!a.IsMissing(5)) a.Ref(5) = R(rows);
            return R(rc);
        }, R(-1))),
        Method<Product>("SaveDataEx", Guard([](Product& p, CallArgs& a) {
            Session* target = a.IsMissing(10) ? &p.session_ : SessionOf(a[10]);
            if (!target) return R(-1);
            // The session needs somewhere to put the row count, but this member does not hand it
            // back.
            long rows = 0;
            return R(p.session_.SaveAsTable(Lng(a, 0), Str(a, 6), Bool(a, 5), *target, Lng(a, 9), rows));
        }, R(-1))),
    };
    return table;
}

// Class ids of the four classes: both brands, multi-use and single-use. One implementation
// serves all of them; the second brand differs only in its help file's name.
static const vyk::com::ClassEntry kProductClasses[] = {
    vyk::com::Class<ProductFirstBrand>("{6B1E5C40-8A2F-4C1D-9E53-3F7A0B2C8D11}", "VykWin.Interfacemu.8",
                                       "Vyk for Windows automation (multi-use)", "../bin/vykwin"),
    vyk::com::Class<ProductFirstBrand>("{6B1E5C41-8A2F-4C1D-9E53-3F7A0B2C8D11}", "VykWin.Interfacesu.8",
                                       "Vyk for Windows automation (single-use)", "../bin/vykwin"),
    vyk::com::Class<ProductSecondBrand>("{6B1E5C42-8A2F-4C1D-9E53-3F7A0B2C8D11}", "QuillonWendle.Interfacemu.8",
                                        "Quillon Wendle automation (multi-use)", "../bin/vykwin"),
    vyk::com::Class<ProductSecondBrand>("{6B1E5C43-8A2F-4C1D-9E53-3F7A0B2C8D11}", "Quillonwendle.Interfacesu.8",
                                        "Quillon Wendle automation (single-use)", "../bin/vykwin"),
};

} // namespace vyk::vykwin

// Stands outside the namespace, so the class table is named in full. A class has to be listed in
// that table to be served from here.
VYK_COM_SERVER(vyk::vykwin::kProductClasses)
