// The product adapter: objects, sign-on, requests, cancel and reset, server indexes from keys.
#include "vykbv/core/Help.h"
#include "vykbv/core/VykAdapter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/com/vbstrings.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Screen.h"
#include "platform/win32/version.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/winproc.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/core/ReportDialogView.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/mainwindow/ServerResolution.h"

namespace vykbv {
namespace {

// The whole-number value of a numeric text (blanks around it allowed, halves rounded to even as
// the 16-bit conversion does); false when it is no number or does not fit.
bool NumericValue(const std::string& s, std::int16_t& out) {
    const std::string t = text::Trim(s);
    if (t.empty()) return false;
    // strtod alone would also take "1e5", "0x10", "inf" and "nan"; the filter lets through digits,
    // points and signs alone, so those forms count as no number.
    for (const char c : t) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-')) return false;
    }
    char* end = nullptr;
    const double number = std::strtod(t.c_str(), &end);
    // Texts such as "1-2" or "1.2.3" pass the filter but stop strtod early; the whole text has to
    // be consumed for the number to count.
    if (end == t.c_str() || *end != '\0') return false;
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range is tested after
    // rounding, so 32767.4 is accepted as 32767 while 32767.5 becomes 32768 and is refused. `out`
    // is written only on success.
    const double rounded = std::nearbyint(number);
    if (rounded < -32768.0 || rounded > 32767.0) return false;
    out = static_cast<std::int16_t>(rounded);
    return true;
}

// Tries the whole text as a number first and then just the part before the stop character, so both
// "7" and "7:abc" give 7. The result is 0 when neither is a number, an index that Entry refuses.
std::int16_t IndexOf(const std::string& rest, char stop) {
    std::int16_t n = 0;
    if (NumericValue(rest, n)) return n;
    const std::size_t at = rest.find(stop);
    if (at != std::string::npos && NumericValue(rest.substr(0, at), n)) return n;
    return 0;
}

} // namespace

std::int16_t ServerIndexFromKey(const std::string& key) {
    if (text::StartsWith(key, "*??S")) return IndexOf(key.substr(4), '+');
    if (key.size() < 2) return 0;
    return IndexOf(key.substr(1), ':');
}

namespace {

using vyk::com::ByRef;
using vyk::com::Object;
using vyk::com::Variant;

// Bounds check for the server list: position 0 is not a server, so valid indexes run from 1 to
// size - 1. The other functions turn an index into an entry here and treat a null result as "no
// such server".
ServerEntry* Entry(Globals& g, std::int16_t serverIndex) {
    if (serverIndex < 1 || static_cast<std::size_t>(serverIndex) >= g.ServerList.size()) return nullptr;
    return &g.ServerList[static_cast<std::size_t>(serverIndex)];
}

// A limit converted to a flag: true for a non-zero number, false for 0 or what is no number.
bool LimitFlag(const Variant& value) {
    try {
        return ::CDbl(value) != 0.0;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

// Gives an empty text when the product cannot even be asked, so building an error message cannot
// itself raise another product error.
std::string LastError(const Object& product) {
    try {
        return ::CStr(product.Call("GetLastErrorString"));
    } catch (const vyk::com::VbError&) {
        return std::string();
    }
}

void Report(Globals& g, const Object& product, std::string message, bool noBox) {
    std::string header;
    ShowErrorMessage(g, Variant(product), message, noBox, false, header, 0, false, false);
}

// A product call whose failure the caller does not care about.
template <class... A>
void Quietly(const Object& product, std::string_view member, A&&... args) {
    // Swallows VbError and drops the call's result; other exceptions still pass through. Clean-up
    // sequences rely on this, because a failing "rollback" must not keep the calls after it from
    // running.
    try {
        product.Call(member, std::forward<A>(args)...);
    } catch (const vyk::com::VbError&) {
    }
}

// Picks the window that owns the sign-on prompt, in a fixed order of precedence: with
// bFrmTabPropVisibile set it is FormPlace or TabPropPlace, then AllSchJobsPlace, and
// MainWindowPlace when none of the flags is set. The result refers to a record inside g, not to a
// copy.
const SignOnWindow& OwnerOfSignOn(const Globals& g) {
    if (g.bFrmTabPropVisibile) return g.bFrmFormVisible ? g.FormPlace : g.TabPropPlace;
    if (g.bFrmAllSchJobsVisible) return g.AllSchJobsPlace;
    return g.MainWindowPlace;
}

std::int32_t Handle32(HWND h) { return static_cast<std::int32_t>(vyk::windows::HandleToNumber(h)); }

} // namespace

// Creates the object in g.ProductObject, replacing what was there. A non-empty classKey asks for
// the registry path of the class and is overwritten with it; an empty one stays empty. An
// unattended run uses the single-use program id whatever the caller passes. The message flags are
// set first because the failure box below needs them.
bool CreateProductObject(Globals& g, std::string& classKey, bool singleUse) {
    g.MsgBoxRtlFlags = g.bRightToLeft ? 0x180000 : 0;
    const std::string progId = ProductProgId(g, singleUse || g.bUnattended);
    if (!classKey.empty()) classKey = ProductProgId(g, false) + "\\CLSID";
    try {
        g.ProductObject = vyk::com::CreateObject(progId);
        return true;
    } catch (const vyk::com::VbError&) {
        MsgBox(LoadResString(30158), vbOKOnly | g.MsgBoxRtlFlags, g.AppTitle);
        return false;
    }
}

namespace {

// Gives the entry an object: the start-up object the first time, a new one afterwards.
bool TakeObject(Globals& g, ServerEntry& entry) {
    // The object made at start-up can be given away once. The first call finds it and sets
    // bProductObjectHandedOver; later calls find either no object or that flag and create a new
    // one.
    if (g.ProductObject.IsNothing() || g.bProductObjectHandedOver) {
        std::string noKey;
        if (!CreateProductObject(g, noKey, false)) return false;
    } else {
        g.bProductObjectHandedOver = true;
    }
    // Ownership moves to the entry and the shared slot is emptied, so no two servers work through
    // the same object.
    entry.oProduct = std::move(g.ProductObject);
    g.ProductObject = Object();
    return true;
}

} // namespace

// Guarantees an object but no sign-on; the entry may still be unconnected afterwards. Use
// EnsureServerConnected when requests are to be sent.
bool EnsureServerObject(Globals& g, std::int16_t serverIndex) {
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return false;
    if (!entry->oProduct.IsNothing()) return true;
    return TakeObject(g, *entry);
}

// Signs on to one server: settles a pending cancel-all, finds or creates the object, puts up the
// cancel window, calls the product, and on success reads the server's limits and type into its
// entry. False means not connected, with errorText filled where a reason is known. On success the
// cancel window may still be showing, and closing it is then up to the caller.
bool ConnectServer(Globals& g, std::string& serverName, std::int16_t serverIndex, bool showErrors,
                   std::string& errorText, bool newObject, bool keepIfConnected) {
    // A cancel-all left over from earlier work is settled before anything else. With the flag
    // still set, CheckCancelFlag would report this new sign-on as cancelled even if it succeeded.
    if (g.bCancelAll) {
        ResetAllServerObjects(g, true);
        g.bCancelAll = false;
    }
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return false;
    // An existing connection is reused. Unless the caller asks to keep it as it is, the server is
    // reinitialised first, and a failure of that call does not change the result.
    if (entry->bConnected) {
        if (!keepIfConnected) Quietly(entry->oProduct, "Reinitializeserver");
        return true;
    }
    // Dropping the entry's object first makes the next test true, so TakeObject supplies another
    // one.
    if (newObject) entry->oProduct = Object();
    if (entry->oProduct.IsNothing() && !TakeObject(g, *entry)) return false;
    const Object product = entry->oProduct;

    const SignOnWindow& owner = OwnerOfSignOn(g);
    // Remembered before this function opens a window of its own: a cancel window the caller
    // already had up must not be opened again here, nor closed after a successful sign-on.
    const bool wasShowing = CancelWindowShowing(g);
    if (entry->bPromptSignOn || !g.bUnattended) {
        HourglassOff(g);
        Quietly(product, "SetParent", Handle32(owner.hWnd));
    }
    // Failures in this block are ignored, since a missing cancel window is no reason to give up
    // the sign-on. An attended run passes the owner's size and position, an unattended one the
    // screen's size with position 0, 0.
    if (!wasShowing && !g.Mm.IsNothing()) {
        const HWND cancelWindow = CancelWindowHandle(g);
        if (!g.bUnattended && cancelWindow != nullptr) SetParentWindow(g, cancelWindow, owner.hWnd);
        try {
            g.Mm.Call("SetOwnerWindow", Handle32(owner.hWnd));
            if (!g.bUnattended) {
                g.Mm.Call("ShowCancel", true, LoadResString(112), 0, true, true, 0, true,
                          static_cast<std::int32_t>(owner.Width), static_cast<std::int32_t>(owner.Height),
                          static_cast<std::int32_t>(owner.Left), static_cast<std::int32_t>(owner.Top), true);
            } else {
                g.Mm.Call("ShowCancel", true, LoadResString(112), 0, true, true, 0, true,
                          static_cast<std::int32_t>(::Screen.Width()),
                          static_cast<std::int32_t>(::Screen.Height()), 0, 0, false);
            }
        } catch (const vyk::com::VbError&) {
        }
    }
    // Asked again because the block above may have opened a window or failed to. The product's
    // parent becomes the cancel window if one is up, otherwise the owner.
    const bool showingNow = CancelWindowShowing(g);
    Quietly(product, "SetParent", Handle32(showingNow ? CancelWindowHandle(g) : owner.hWnd));

    // Stays -1 when the call throws, so an exception and a non-zero return end in the same failure
    // branch. The server name and the prompt flag go by reference and may come back changed.
    long result = -1;
    try {
        result = ::CLng(product.Call("InitializeServer", ByRef(serverName), "", "", ByRef(entry->bPromptSignOn),
                                     vyk::com::Missing(), ByRef(g.bScheduledRun)));
    } catch (const vyk::com::VbError& e) {
        errorText = e.Description();
    }
    if (newObject && !wasShowing) SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);

    // The cancel check stands first on purpose: it clears the product's flag as a side effect, and
    // with the operands swapped a failed sign-on would skip it and leave the flag set for the next
    // request.
    if (CheckCancelFlag(g, product) || result != 0) {
        SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
        // A cancel-all ends without a message, since the user asked for it. The other servers keep
        // their objects and are only reset; this entry loses its object, so its next sign-on
        // begins with another. Clearing bCancelAll marks the request as dealt with.
        if (g.bCancelAll) {
            if (!g.StackRun.StackKey.empty()) g.StackRun.bStopStack = true;
            ResetAllServerObjects(g, false);
            g.bCancelAll = false;
            entry->oProduct = Object();
            entry->bPromptSignOn = false;
            return false;
        }
        // An ordinary failure stops the running stack unless the stack is set to go on after
        // errors. The product's own text takes precedence over the exception's description. The
        // box appears only when the caller wants errors shown and the run is not a scheduled one.
        if (!g.StackRun.bNotStopOnError) g.StackRun.bStopStack = true;
        const std::string productText = LastError(product);
        if (!productText.empty()) errorText = productText;
        Report(g, product, LoadResString(19011) + errorText, !(showErrors && !g.bScheduledRun));
        entry->bConnected = entry->bSavedConnected;
        entry->bPromptSignOn = false;
        entry->bSavedConnected = false;
        return false;
    }

    entry->bPromptSignOn = false;
    entry->bConnected = true;
    // A limit that cannot be read counts as not granted, as the re-read below treats it.
    const auto flagOf = [&](std::int16_t id, bool& field) {
        try {
            Variant v;
            GetResourceLimitValue(id, v, product);
            field = LimitFlag(v);
            return true;
        } catch (const vyk::com::VbError&) {
            field = false;
            return false;
        }
    };
    flagOf(35, entry->iLimit35);
    flagOf(37, entry->iLimit37);
    // Limit 36 is a text rather than a number, so it cannot go through flagOf; a failed read
    // leaves it empty.
    try {
        Variant v;
        GetResourceLimitValue(36, v, product);
        entry->sLimit36 = ::CStr(v);
    } catch (const vyk::com::VbError&) {
        entry->sLimit36.clear();
    }
    flagOf(54, entry->iLimit54);
    flagOf(55, entry->iLimit55);
    flagOf(53, entry->iLimit53);
    try {
        Variant v;
        GetResourceLimitValue(45, v, product);
        if (::CLng(v) != 1) entry->bLimit45Restricted = true;
    } catch (const vyk::com::VbError&) {
        entry->bLimit45Restricted = false;
    }
    // Reads limits 35, 37, 36 and 45 a second time but stops at the first failure, so the values
    // set above stand for the limits it does not reach.
    ReadResourceLimits(g, serverIndex, product);
    ReadServerType(g, serverIndex, product);
    return true;
}

// Brings a server to a usable state before a request. One already connected still goes through
// ConnectServer, which reinitialises it, so work left open there from an earlier request should
// not be counted on.
bool EnsureServerConnected(Globals& g, std::int16_t serverIndex, bool showErrors) {
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return false;
    std::string errorText;
    if (entry->bConnected) return ConnectServer(g, entry->sServer, serverIndex, showErrors, errorText, false, false);
    // The caller's cancel window is closed for the sign-on, so that ConnectServer finds none and
    // opens its own over the right owner. Afterwards the earlier state is restored: shown again if
    // it was showing, otherwise the one ConnectServer opened is closed. After a failed sign-on it
    // is not shown again.
    const bool wasShowing = CancelWindowShowing(g);
    if (wasShowing) SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
    if (!ConnectServer(g, entry->sServer, serverIndex, showErrors, errorText, false, false)) return false;
    SetCancelWindow(g, wasShowing, std::string(), 0, false, false, 0, nullptr);
    return true;
}

bool GetResourceLimitValue(std::int16_t limitId, Variant& value, const Object& product) {
    std::int16_t id = limitId;
    std::int32_t number = 0;
    // The call has to come before the "ResourceLimit" property is read, because for limit 36 the
    // text is fetched from that property while the other limits arrive in `number`. A VbError
    // passes to the caller, so true is the only value returned.
    product.Call("GetResourceLimit", ByRef(id), ByRef(number));
    if (limitId == 36) value = Variant(::CStr(product.Get("ResourceLimit")));
    else value = Variant(number);
    return true;
}

// Reads the limits one after another and gives up at the first that fails: that field is cleared
// and the later ones keep the values they had. A failure at 37, for example, leaves sLimit36 and
// bLimit45Restricted untouched.
void ReadResourceLimits(Globals& g, std::int16_t serverIndex, const Object& product) {
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return;
    Variant v;
    try {
        GetResourceLimitValue(35, v, product);
        entry->iLimit35 = LimitFlag(v);
    } catch (const vyk::com::VbError&) {
        entry->iLimit35 = false;
        return;
    }
    try {
        GetResourceLimitValue(37, v, product);
        entry->iLimit37 = LimitFlag(v);
    } catch (const vyk::com::VbError&) {
        entry->iLimit37 = false;
        return;
    }
    try {
        GetResourceLimitValue(36, v, product);
        entry->sLimit36 = ::CStr(v);
    } catch (const vyk::com::VbError&) {
        entry->sLimit36.clear();
        return;
    }
    try {
        GetResourceLimitValue(45, v, product);
    } catch (const vyk::com::VbError&) {
        entry->bLimit45Restricted = false;
        return;
    }
    // A value that was read but is no number counts as restricted, whereas a failed read above
    // counts as not restricted. Any number other than 1 restricts.
    try {
        if (::CLng(v) != 1) entry->bLimit45Restricted = true;
    } catch (const vyk::com::VbError&) {
        entry->bLimit45Restricted = true;
    }
}

void ReadServerType(Globals& g, std::int16_t serverIndex, const Object& product) {
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return;
    try {
        std::string name = entry->sServer;
        const std::string type = ::CStr(product.Call("getServerType", ByRef(name)));
        if (type == "ODBC") entry->bOdbcServer = true;
        // Expects "SQL" followed by a two-digit level: "SQL09" sets the flag, "SQL03" does not.
        // The length test guarantees both characters, and the digit tests keep std::stoi from
        // throwing an exception that the VbError handler below would not catch.
        if (type.size() >= 5 && type.compare(0, 3, "SQL") == 0) {
            const std::string level = type.substr(3, 2);
            if (std::isdigit(static_cast<unsigned char>(level[0])) &&
                std::isdigit(static_cast<unsigned char>(level[1])) && std::stoi(level) > 4)
                entry->bSqlLevelAbove4 = true;
        }
        // Stands inside the same try block, so the catalog is not looked up when the server type
        // could not be read.
        ReadCatalogLocation(g, serverIndex, product);
    } catch (const vyk::com::VbError&) {
    }
}

void ReadCatalogLocation(Globals& g, std::int16_t serverIndex, const Object& product) {
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return;
    try {
        // A copy is passed because the call may write to its argument; it is refreshed before the
        // second call, and the server name in the entry stays intact.
        std::string name = entry->sServer;
        entry->iCatalogID = ::CInt(product.Call("GetCatalogID", ByRef(name)));
        name = entry->sServer;
        const std::string catalogServer = ::CStr(product.Call("GetCatalogServerName", ByRef(name)));
        // The catalog counts as remote when it lies on another server or has a non-zero id. A
        // local one with id 0 leaves the remote fields alone.
        if (catalogServer != entry->sServer || entry->iCatalogID != 0) {
            entry->bRemoteCatalog = true;
            entry->sCatalogServer = catalogServer;
            GetServerIndex(g, catalogServer, entry->iCatalogServerIndex);
            if (g.InitPublicReportPackage)
                g.InitPublicReportPackage(catalogServer, entry->iCatalogServerIndex, serverIndex);
        }
    } catch (const vyk::com::VbError&) {
    }
}

// Works on the start-up object, so it has to run before TakeObject gives that object to a server;
// afterwards the slot is empty and the result is an empty list with ok false and no error text. A
// caller should therefore test ok, not the list's size.
std::vector<std::string> FetchServerList(Globals& g, bool& ok, std::string& errorText) {
    ok = false;
    std::vector<std::string> names;
    if (g.ProductObject.IsNothing()) return names;
    try {
        Variant list{std::string()};
        const long result = ::CLng(g.ProductObject.Call("Getserverlist", ByRef(list)));
        if (result != 0) {
            errorText = LastError(g.ProductObject);
            return names;
        }
        // A zero result without an array is a success with no names. The bounds are read from the
        // array because its lower bound need not be 0.
        if (list.IsArray()) {
            const vyk::com::SafeArray& array = list.Array();
            for (LONG i = array.LBound(); i <= array.UBound(); ++i) names.push_back(::CStr(array[i]));
        }
    } catch (const vyk::com::VbError& e) {
        errorText = e.Description();
        return names;
    }
    SortListNoCase(names);
    ok = true;
    return names;
}

// Prepares a query for use and returns its handle, or -1 on failure. The text may be an SQL
// statement, the name of a stored query or the path of a local file; with an empty text the path
// is looked up from the favorite and handed back in queryText.
std::int32_t InitQueryForObject(Globals& g, const Object& product, std::string& queryText, const std::string& favoriteKey,
                                bool headerOnly, std::string& verb) {
    if (queryText.empty() && !favoriteKey.empty()) {
        std::string server, errorText, path;
        bool isLocal = false;
        if (!LoadLocalQuery(g, server, favoriteKey, errorText, path, isLocal, false)) return -1;
        queryText = path;
    }
    // The kind is decided on an upper-case copy: "select * from A.B" gives 0, "C:\Q\sales.qry"
    // gives 2, and a plain name like "USER.REPORT" gives 1. The SELECT test goes first, so a
    // statement that happens to contain ".QRY" is not opened as a file.
    const std::string upper = text::UCase(queryText);
    std::int16_t kind = 1;
    bool staticLocal = false;
    if (upper.find("SELECT * FROM") != std::string::npos) {
        kind = 0;
    } else if (upper.find(".QRY") != std::string::npos) {
        kind = 2;
        std::string sql, errorText;
        // The SQL read here is not used; the call is made for g.LocalQueryHeader and for learning
        // whether the file holds a static query.
        if (!ReadLocalQueryFile(g, sql, queryText, errorText, 1, staticLocal)) return -1;
    }
    // The header belongs to the local query file read last; another object has none.
    if (kind != 2) g.LocalQueryHeader = LocalQueryHeaderRecord{};
    // Tested only now, so that the header is already up to date for the new query even when there
    // is no object to run it.
    if (product.IsNothing()) return -1;
    try {
        if (!staticLocal) return ::CLng(product.Call("InitializeQuery", ByRef(kind), ByRef(queryText)));
        // For a static local query the header alone answers what the caller wants to know: the
        // verb is taken from it and 0 is returned as success without calling the product.
        if (headerOnly) {
            verb = g.LocalQueryHeader.Verb;
            return 0;
        }
        return InitializeLocalStaticQuery(g, product);
    } catch (const vyk::com::VbError&) {
        return -1;
    }
}

// Tells from the statement's verb whether a query delivers rows. With keepOpen the caller's handle
// is used and left open; without it a negative handle is first replaced by a newly initialised
// query, and the query is closed and rolled back at the end, even one the caller had opened.
bool QueryReturnsRows(Globals& g, std::string& queryText, std::int32_t& queryHandle, const Object& product,
                      bool keepOpen, std::string& message) {
    // Any negative handle is a failed initialisation, not an open query.
    if (!keepOpen && queryHandle < 0) {
        std::string verb;
        queryHandle = InitQueryForObject(g, product, queryText, std::string(), true, verb);
        if (queryHandle < 0) {
            Quietly(product, "rollback");
            Report(g, product, LoadResString(19000) + LastError(product), false);
            return false;
        }
    }
    // The verb in the header of the local file read last comes first, and the product is asked
    // only when that is empty. If asking fails too, the verb stays empty and the answer is "no
    // rows".
    std::string verb = g.LocalQueryHeader.Verb;
    if (verb.empty()) {
        try {
            std::int32_t h = queryHandle;
            verb = ::CStr(product.Call("GetQueryVerb", ByRef(h)));
        } catch (const vyk::com::VbError&) {
        }
    }
    bool rows = false;
    const std::string word = text::UCase(::LTrim(verb));
    if (word.empty()) rows = false;
    else if (text::StartsWith(word, "SELECT") || text::StartsWith(word, "VALUES") || text::StartsWith(word, "WITH"))
        rows = true;
    else if (text::StartsWith(word, "CALL")) message = LoadResString(41001);
    if (!keepOpen) {
        Quietly(product, "Close", queryHandle);
        Quietly(product, "rollback");
    }
    return rows;
}

// Binds one value to the open query. Success needs both a zero result and no cancel, so a value
// the product accepted still counts as failed when the user cancelled meanwhile. The value is
// copied because the product receives it by reference.
bool AddHostVarValue(Globals& g, const Object& product, std::int32_t& queryHandle, std::int16_t type,
                     const Variant& value, bool showErrors) {
    long result = -1;
    try {
        Variant v = value;
        result = ::CLng(product.Call("AddHostVariable", ByRef(queryHandle), ByRef(type), ByRef(v)));
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    if (!CheckCancelFlag(g, product) && result == 0) return true;
    Report(g, product, LoadResString(30157) + "\r" + LoadResString(19012) + "\r" + LastError(product), !showErrors);
    return false;
}

// Fetches the text of a query or procedure, leaving nothing open on the server. Failing to
// initialise the object is reported, with a box if showErrors is set; an object that opens but
// yields no text returns false without any message.
bool GetObjectText(Globals& g, std::string& objectName, const Object& product, bool isQuery, std::string& textOut,
                   bool showErrors) {
    std::string failure;
    if (isQuery) {
        std::string verb;
        const std::int32_t h = InitQueryForObject(g, product, objectName, std::string(), true, verb);
        if (h >= 0) {
            try {
                std::int32_t handle = h;
                // A static query shows a fixed message in place of its SQL text, and that message
                // counts as a text found.
                if (::CBool(product.Call("isstatic", ByRef(handle)))) textOut = LoadResString(41091);
                else textOut = ::CStr(product.Call("getquerytext", ByRef(handle)));
            } catch (const vyk::com::VbError&) {
                textOut.clear();
            }
            Quietly(product, "Close", h);
            Quietly(product, "rollback");
            return !textOut.empty();
        }
        Quietly(product, "rollback");
        failure = LoadResString(19000) + LastError(product);
    } else {
        std::int32_t h = -1;
        try {
            std::int16_t kind = 3;
            std::string name = objectName;
            h = ::CLng(product.Call("InitializeProc", ByRef(kind), ByRef(name)));
        } catch (const vyk::com::VbError&) {
            h = -1;
        }
        if (h >= 0) {
            try {
                std::int32_t handle = h;
                textOut = ::CStr(product.Call("getProcText", ByRef(handle)));
            } catch (const vyk::com::VbError&) {
                textOut.clear();
            }
            // Procedures are released with "FreeProc" where queries use "Close"; the rollback then
            // ends the work on the server in both branches.
            Quietly(product, "FreeProc", h);
            Quietly(product, "rollback");
            return !textOut.empty();
        }
        Quietly(product, "rollback");
        failure = InsertStrings({LastError(product)}, LoadResString(19008));
    }
    Report(g, product, failure, !showErrors);
    return false;
}

// Answers whether the running request was cancelled, combining the product's own flag with the
// program-wide bCancelAll. Asking is not neutral: the product's flag is cleared once seen, so a
// second call may answer differently. bCancelAll is left set for the caller to settle.
bool CheckCancelFlag(Globals& g, const Object& product) {
    bool cancelled = false;
    try {
        cancelled = ::CBool(product.Call("GetCancelFlag"));
    } catch (const vyk::com::VbError&) {
        cancelled = false;
    }
    if (!cancelled && !g.bCancelAll) return false;
    // One request was cancelled, not everything. While public favorites are being saved the cancel
    // is cleared and ignored; otherwise the server is reinitialised before the caller learns of
    // it.
    if (cancelled && !g.bCancelAll) {
        Quietly(product, "SetCancelFlag", false);
        if (g.bSavingPublicFavorites) return false;
        Quietly(product, "Reinitializeserver");
        return true;
    }
    // With both flags set the stack's setting to go on after errors is respected; with bCancelAll
    // alone, below, the stack is stopped regardless.
    if (cancelled) {
        if (!g.StackRun.bNotStopOnError) g.StackRun.bStopStack = true;
        Quietly(product, "SetCancelFlag", false);
        return true;
    }
    g.StackRun.bStopStack = true;
    return true;
}

// Stops the work on all servers. The flag is raised before the loop so that a cancel check made
// meanwhile already sees it, and it stays raised afterwards: the next ConnectServer drops the
// objects and clears it. Entries without an object are skipped.
void CancelAllRequests(Globals& g) {
    g.bCancelAll = true;
    for (std::size_t i = 1; i < g.ServerList.size(); ++i) {
        const Object product = g.ServerList[i].oProduct;
        if (product.IsNothing()) continue;
        Quietly(product, "Cancel");
        Quietly(product, "rollback");
        Quietly(product, "Reinitializeserver");
        // Cleared last, so that the next request on this object does not begin as a cancelled one.
        Quietly(product, "SetCancelFlag", false);
    }
}

void ResetServerObject(const Object& product) {
    Quietly(product, "Close", 0);
    Quietly(product, "rollback");
    Quietly(product, "Reinitializeserver");
    Quietly(product, "SetCancelFlag", false);
}

// With `drop` the objects are released and the entries marked unconnected, so each server needs a
// new sign-on. Without it objects and connection marks stay, and only the pending work, the last
// error and the cancel flag are cleared.
void ResetAllServerObjects(Globals& g, bool drop) {
    for (std::size_t i = 1; i < g.ServerList.size(); ++i) {
        ServerEntry& entry = g.ServerList[i];
        if (entry.oProduct.IsNothing()) continue;
        if (drop) {
            entry.oProduct = Object();
            entry.bConnected = false;
        } else {
            const Object product = entry.oProduct;
            Quietly(product, "SetCancelFlag", false);
            Quietly(product, "ResetLastError");
            Quietly(product, "rollback");
            Quietly(product, "Reinitializeserver");
        }
    }
}

// Follows the registry from the class key to the class id and on to the program file, then
// searches that file's version block. A step that finds nothing ends in an empty text. The class
// key is of the form CreateProductObject hands back.
std::string GetProductVersion(Globals& g, const std::string& classKey) {
    const std::string classId = ReadRegValueOnce(g, HKEY_CLASSES_ROOT, classKey, std::string());
    if (classId.empty()) return std::string();
    const std::string program =
        ReadRegValueOnce(g, HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\LocalServer32", std::string());
    if (program.empty()) return std::string();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
    if (size == 0) return std::string();
    std::vector<char> block(size, '\0');
    if (!GetFileVersionInfoA(program.c_str(), handle, size - 1, block.data())) return std::string();
    // The block holds two-byte characters; without the zero bytes an ASCII name such as
    // "FileVersion" becomes a plain run of letters that find can match.
    std::string textOut;
    for (const char c : block)
        if (c != '\0') textOut += c;
    const std::size_t at = textOut.find("FileVersion");
    if (at == std::string::npos) return std::string();
    // Skips the 11 letters of the name and takes at most 20 characters. These may run into the
    // data that follows, so the text is cut at the first byte 7 or, without one, at the first byte
    // 8.
    std::string version = textOut.substr(std::min(textOut.size(), at + 11), 20);
    std::size_t cut = version.find('\x07');
    if (cut == std::string::npos) cut = version.find('\x08');
    if (cut != std::string::npos) version.resize(cut);
    return version;
}

namespace {

// "Col" and the smallest number from 1 that no heading equals, compared in upper case.
std::string FreeColumnName(const std::vector<std::string>& headings) {
    for (int e = 1;; ++e) {
        const std::string name = "COL" + std::to_string(e);
        bool taken = false;
        for (const std::string& h : headings) taken = taken || text::UCase(h) == name;
        if (!taken) return "Col" + std::to_string(e);
    }
}

void CloseAndFree(const Object& product, std::int32_t handle) {
    Quietly(product, "Close", handle);
    Quietly(product, "FreeQuery", handle);
    Quietly(product, "rollback");
}

} // namespace

// Finds a query's column headings without fetching rows: connect, set up, initialise, supply the
// variables, open or prepare, read the headings, release. The dialog supplies the variables, so
// the function can bring up windows and end with false when one of those steps fails.
bool GetQueryColumnNames(Globals& g, ReportDialogView& dialog, Variant& names, std::int16_t& count, std::int16_t serverIndex,
                         forms::Form* parentWindow, const std::string& objectName, const std::string& sqlText) {
    if (!EnsureServerConnected(g, serverIndex, true)) return false;
    HourglassOn(g);
    Object product = g.ServerList[static_cast<std::size_t>(serverIndex)].oProduct;
    bool hasVars = false;
    if (!dialog.QuerySetUp(product, false, true, hasVars, parentWindow, std::string())) {
        SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
        HourglassOff(g);
        return false;
    }
    std::string queryText = sqlText.empty() ? objectName : sqlText;
    std::string verb;
    // Initialised in full rather than header-only, because the handle is needed by the calls that
    // follow.
    const std::int32_t handle = InitQueryForObject(g, product, queryText, std::string(), false, verb);
    if (handle < 0) {
        Report(g, product, LoadResString(19000) + LastError(product), false);
        HourglassOff(g);
        return false;
    }
    bool isStatic = false;
    try {
        std::int32_t h = handle;
        isStatic = ::CBool(product.Call("isstatic", ByRef(h)));
    } catch (const vyk::com::VbError&) {
        isStatic = false;
    }
    if (!dialog.SetQueryVariables(product, SelectedNodeKey(g), static_cast<std::int16_t>(handle), hasVars)) {
        HourglassOff(g);
        return false;
    }
    long opened = -1;
    try {
        std::int32_t h = handle;
        // A static query is opened and any other only prepared, as the headings are read from the
        // handle afterwards. Both calls return 0 on success.
        opened = isStatic ? ::CLng(product.Call("Open", ByRef(h), 0, false)) : ::CLng(product.Call("Prepare", ByRef(h)));
    } catch (const vyk::com::VbError&) {
        opened = -1;
    }
    if (opened != 0) {
        Report(g, product, LoadResString(19003) + LastError(product), false);
        CloseAndFree(product, handle);
        HourglassOff(g);
        return false;
    }
    // Starts as a string, so that the IsArray test below tells whether the product really
    // delivered headings.
    names = Variant(std::string());
    long headed = -1;
    try {
        std::int32_t h = handle;
        headed = ::CLng(product.Call("GetColumnHeadings", ByRef(h), ByRef(names)));
    } catch (const vyk::com::VbError&) {
        headed = -1;
    }
    count = 0;
    if (names.IsArray()) {
        vyk::com::SafeArray& array = names.Array();
        if (headed == 0) {
            std::vector<std::string> headings;
            for (LONG i = array.LBound(); i <= array.UBound(); ++i) headings.push_back(::CStr(array[i]));
            for (std::size_t i = 0; i < headings.size(); ++i) {
                if (!headings[i].empty()) continue;
                // Each new name goes back into the list before the next is chosen, so two blanks
                // never get the same one: "", "COL1", "" becomes "Col2", "COL1", "Col3".
                headings[i] = FreeColumnName(headings);
                array[array.LBound() + static_cast<LONG>(i)] = Variant(headings[i]);
            }
        }
        // This is the upper bound, not a number of elements: an array from 1 to 4 gives 4, one
        // from 0 to 4 also gives 4. Without an array the count stays 0 and the call still
        // succeeds.
        count = static_cast<std::int16_t>(array.UBound());
    }
    CloseAndFree(product, handle);
    HourglassOff(g);
    return true;
}

// Deletes one object on the server and takes its node out of the tree. The server is found from
// the node's key and also becomes the current one. With `quiet` a batch gets no message boxes from
// the deletion itself, though a failed sign-on may still show one.
bool DeleteServerObject(Globals& g, const std::string& nodeKey, std::string& objectName, std::string& objectKind,
                        bool quiet) {
    const std::int16_t serverIndex = ServerIndexFromKey(nodeKey);
    g.iCurrentServerIndex = serverIndex;
    ServerEntry* entry = Entry(g, serverIndex);
    if (entry == nullptr) return false;
    if (!entry->bConnected) {
        // The sign-on's prompt and cancel window must not sit under the batch's modal progress window.
        forms::Form* progress = nullptr;
        for (forms::Form* form : forms::MessageLoop::Get().Forms())
            if (form->Name() == "frmProgress") progress = form;
        const bool hidden = progress != nullptr && progress->Visible();
        if (hidden) progress->SetVisible(false);
        std::string errorText;
        const bool connected = ConnectServer(g, entry->sServer, serverIndex, true, errorText, true, false);
        // A failed sign-on ends the whole batch: cancel-all resets the other servers too and
        // leaves its flag up, which later cancel checks can see.
        if (!connected) CancelAllRequests(g);
        // Shown again even after a failed sign-on, so that the batch ends in its own window.
        if (hidden && progress->Loaded()) progress->SetVisible(true);
        if (!connected) return false;
    }
    const Object product = entry->oProduct;
    long result = -1;
    try {
        std::string name = objectName;
        result = ::CLng(product.Call("DeleteVykObject", ByRef(name)));
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    std::string header = LoadResString(40011);
    if (CheckCancelFlag(g, product) || result != 0) {
        std::string message = LoadResString(40013) + " " + LastError(product);
        bool noBox = quiet;
        ShowErrorMessage(g, Variant(product), message, noBox, true, header, 0, false, false);
        Quietly(product, "rollback");
        return false;
    }
    // The first letter is raised in the caller's own string, since it opens the message; the test
    // keeps an empty kind from being indexed.
    if (!objectKind.empty())
        objectKind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(objectKind[0])));
    std::string message = InsertStrings({objectKind, objectName, entry->sServer}, LoadResString(40012));
    // ShowErrorMessage is told not to show a box for the success message; unless the caller wants
    // quiet, the box below does that.
    bool noBox = true;
    ShowErrorMessage(g, Variant(product), message, noBox, true, header, 0, false, false);
    if (!quiet) MsgBox(message, vbOKOnly | g.MsgBoxRtlFlags, g.AppTitle);
    if (g.MainWindow != nullptr) {
        forms::TreeView& tree = g.MainWindow->ReportTreeView();
        // Painting of the tree is held back while the node is removed, and the call with nullptr
        // releases it. Only one window can be locked at a time, so the two calls have to stay
        // paired.
        LockWindowUpdate(tree.hWnd());
        if (tree.Nodes().Exists(nodeKey)) tree.Nodes().Remove(nodeKey);
        DoEvents();
        LockWindowUpdate(nullptr);
    }
    return true;
}

// Finds the text behind a tree node along one of three paths: a local query file, a favorite, or
// an object listed under a server. textOut must come in empty, because a text already there keeps
// the product from being asked. A path passed in localQueryPath replaces the one stored for the
// favorite.
bool GetNodeObjectText(Globals& g, const forms::Node& node, std::string& textOut, std::string& label,
                       std::string& title, std::string& errorText, forms::Form*, bool showErrors,
                       std::string& localQueryPath, bool& staticLocalQuery, bool& localQuery) {
    try {
        const std::string key = node.Key();
        const std::string favoritePath = g.SettingsRoot + "Favorites\\" + key;
        if (localQueryPath.empty()) localQueryPath = GetRegValue(g, HKEY_CURRENT_USER, favoritePath, "LocalQuery");
        const auto reportUnreadable = [&](const std::string& reason) {
            std::string message = InsertStrings({localQueryPath, reason}, LoadResString(41069));
            std::string header = node.Text();
            bool noBox = false;
            ShowErrorMessage(g, Variant(), message, noBox, false, header, 0, false, false);
        };
        std::string objectName;
        std::string server;
        int kindString = 1253;
        bool isStatic = false;
        std::string found;
        // A local file is read without signing on to a server, so its text can be shown while
        // unconnected.
        if (text::UCase(localQueryPath).find(".QRY") != std::string::npos) {
            localQuery = true;
            bool isLocal = false;
            if (!LoadLocalQuery(g, server, key, errorText, localQueryPath, isLocal, false)) return false;
            std::string sql;
            if (!ReadLocalQueryFile(g, sql, localQueryPath, errorText, 1, isStatic)) {
                reportUnreadable(errorText);
                return false;
            }
            textOut = sql;
            objectName = localQueryPath;
        } else {
            if (!localQueryPath.empty()) {
                if (!ReadLocalQueryFile(g, server, localQueryPath, errorText, 0, isStatic)) {
                    reportUnreadable(errorText);
                    return false;
                }
                objectName = localQueryPath;
            }
            const bool favorite = text::StartsWith(key, "*");
            if (favorite) {
                std::string tag = key;
                int index = 0;
                std::string none, noPath;
                bool prompt = false, ignore = false;
                if (!bServerExists(g, tag, index, none, noPath, prompt, ignore)) return false;
            } else {
                g.iCurrentServerIndex = ServerIndexFromKey(key);
            }
            // Both branches meet here: a server node has just set the current index from its key,
            // while for a favorite it is read as it stands after bServerExists.
            const std::int16_t serverIndex = static_cast<std::int16_t>(g.iCurrentServerIndex);
            if (!EnsureServerConnected(g, serverIndex, true)) {
                HourglassOff(g);
                return false;
            }
            HourglassOn(g);
            bool isQuery = true;
            if (favorite) {
                objectName = GetRegValue(g, HKEY_CURRENT_USER, favoritePath, "Query");
                // For a table the text is composed here and no request is sent for it, since
                // textOut is no longer empty further down. A procedure only changes the label and
                // sends GetObjectText down its procedure branch.
                if (VariantToBool(GetRegValue(g, HKEY_CURRENT_USER, favoritePath, "IsTable"))) {
                    kindString = 1251;
                    textOut = "SELECT * FROM " + objectName;
                } else if (VariantToBool(GetRegValue(g, HKEY_CURRENT_USER, favoritePath, "IsProc"))) {
                    kindString = 1257;
                    isQuery = false;
                }
            } else {
                const std::string& tag = node.Tag();
                std::string form, procedure;
                GetQueryAndForm(g, tag.size() > 2 ? tag.substr(2) : std::string(), form, objectName, procedure, key);
                const forms::Node* parent = node.Parent();
                // What a server node stands for is read from its parent's image name: "Proc" marks
                // procedures, "Tabl" tables, and anything else, including a missing parent, is
                // taken as a query.
                const std::string image = parent != nullptr ? parent->Image() : std::string();
                if (text::StartsWith(image, "Proc")) {
                    kindString = 1257;
                    isQuery = false;
                } else if (text::StartsWith(image, "Tabl")) {
                    kindString = 1251;
                    textOut = "SELECT * FROM " + objectName;
                }
            }
            if (textOut.empty()) {
                ServerEntry* entry = Entry(g, serverIndex);
                if (entry == nullptr ||
                    !GetObjectText(g, objectName, entry->oProduct, isQuery, textOut, showErrors))
                    return false;
            }
        }
        label = text::Trim(InsertStrings({LoadResString(kindString), objectName}, LoadResString(41014)));
        title = LoadResString(kindString == 1257 ? 41016 : 41015);
        // A static local query gets a title naming its server, in place of the general one chosen
        // just above.
        if (isStatic && localQuery) {
            staticLocalQuery = true;
            title = InsertStrings({server}, LoadResString(41089));
        }
        return true;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

void ViewSelectedObjectText(Globals& g, forms::Form& parentWindow, std::string& localQueryPath, bool* sqlSavedFlag) {
    if (g.MainWindow == nullptr || g.MainWindow->ReportTreeView().SelectedItem() == nullptr) return;
    const forms::Node& node = *g.MainWindow->ReportTreeView().SelectedItem();
    std::string textOut, label, title, errorText;
    bool staticLocal = false, local = false;
    if (!GetNodeObjectText(g, node, textOut, label, title, errorText, &parentWindow, true, localQueryPath, staticLocal,
                           local)) {
        HourglassOff(g);
        return;
    }
    // The permission is tested after the text is fetched because the sign-on inside that call is
    // what fills iLimit53. Local files belong to no server and are shown without the test.
    if (!local && g.iCurrentServerIndex != 0) {
        const ServerEntry* entry = Entry(g, static_cast<std::int16_t>(g.iCurrentServerIndex));
        if (entry != nullptr && !entry->iLimit53) {
            HourglassOff(g);
            MsgBox(LoadResString(41106), g.MsgBoxRtlFlags | vbInformation, g.AppTitle, ProgramHelpFile(g), 41106);
            return;
        }
    }
    frmVykText window(g);
    // The window takes its content from these fields, so they are set before Load. It is shown
    // modally, and the local object therefore lives until the user closes it; sqlSavedFlag must
    // stay valid for as long.
    window.frm_txtToDisplay = textOut;
    window.frm_lblToDisplay = label;
    window.frm_TitleToDisplay = title;
    window.sParentName = parentWindow.Name();
    window.bIamAStaticLocalQuery = staticLocal;
    window.pSQLChangesSavedToLocalQuery = sqlSavedFlag;
    window.Load();
    HourglassOff(g);
    DoEvents();
    window.Show(vbModal, &parentWindow);
    DoEvents();
}

} // namespace vykbv
