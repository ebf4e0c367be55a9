// The object copy window: its set-up for one object, Save (the copy of table data or of a saved
// object through the query product), the failure report, and the copied object in the tree.
#include "vykbv/catalogue/FrmSaveObject.h"

#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/win32/window.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/CommitScope.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::ByRef;
using vyk::com::Object;
using vyk::com::Variant;

// Copies one catalogue object to an owner and name on the same or another server, then adds it to
// the tree. SetUpForm fills the controls from the source node (sCopyKey), the tree's selected item
// as target and g_.CopySettings. cmdSave_Click then runs CopyTableData or CopySavedObject, and
// ShowCopiedObject after a success. The window also serves a batch that saves it hidden, so
// closing and error boxes depend on the copy settings. sCopyOwner_ changes its meaning on the way:
// the source's owner during the copy, the target's owner afterwards.
bool IsServerImage(const forms::Node* node) { return node && text::StartsWith(node->Image(), "Server"); }

// The owner before the first dot, upper-cased unless it is quoted; one blank without a dot.
std::string OwnerOfName(const std::string& fullName) {
    const std::size_t dot = fullName.find('.');
    if (dot == std::string::npos) return " ";
    const std::string owner = fullName.substr(0, dot);
    return !owner.empty() && owner[0] == '"' ? owner : text::UCase(owner);
}

// Gives an empty text when the product itself raises an error, so that building a failure message
// cannot throw a second time.
std::string LastError(const Object& product) {
    try {
        return ::CStr(product.Call("GetLastErrorString"));
    } catch (const vyk::com::VbError&) {
        return std::string();
    }
}

// For clean-up calls, whose errors must not replace the outcome of the copy.
void Quietly(const Object& product, const char* member, std::int32_t handle) {
    try {
        product.Call(member, handle);
    } catch (const vyk::com::VbError&) {
    }
}

} // namespace

FrmSaveObject::FrmSaveObject(Globals& g, forms::TreeView& tree) : forms::Form("FrmSaveObject"), g_(g), tree_(tree) {
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    // The object and the two servers are given by the caller and are shown only, so these boxes
    // take no input.
    for (forms::TextBox* box : {&txtVykObject, &txtServer(0), &txtServer(1)}) {
        box->SetLocked(true);
        box->SetEnabled(false);
    }
    txtName.SetMaxLength(100);
    TxtSpace.SetMaxLength(8);
    // Stays off until SetUpForm has read the target server's entry.
    TxtSpace.SetEnabled(false);
    optReplaceData(0).SetCaption("החלפת כל הנתונים הקיימים");
    optReplaceData(1).SetCaption("הוספה לנתונים הקיימים");
    optReplaceData.OnEach([this](forms::OptionButton& o) { o.SetContainer(&frameData); });
    optReplaceData(1).SetValue(true);
    ChkQuery(1).SetCaption("החלפת האובייקט אם הוא קיים");
    ChkQuery(1).SetContainer(&frameData);
    lblVykObject.SetCaption("אובייקט:");
    lblFromServer.SetCaption("משרת:");
    lblTooServer.SetCaption("לשרת:");
    LblOwner.SetCaption("בעלים:");
    lblname.SetCaption("שם:");
    lblSpace.SetCaption("מרחב טבלאות:");
    lblCommit.SetCaption("שמירה אחרי כל ... שורות:");
    WireCommitScope(txtCommit, VScroll1);
    cmdSave.SetCaption("&שמירה");
    cmdCancel(0).SetCaption("&ביטול");
    // As the default button, Enter closes the window instead of starting a copy.
    cmdCancel(0).SetDefault(true);
    cmdCancel(1).SetCaption("ביטול ה&כל");
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    cmdSave.OnClick = [this] { cmdSave_Click(); };
    // The index is captured by value for each button: 0 closes this window, 1 also cancels the
    // remaining copies.
    cmdCancel.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { cmdCancel_Click(i); }; });
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
    txtName.OnChange = [this] { cmdSave.SetEnabled(!txtName.Text().empty()); };
    // A typed owner and one picked from the list both have to refresh bNewOwner_, hence the two
    // handlers.
    cmbOwner.OnChange = [this] { MatchOwner(); };
    cmbOwner.OnClick = [this] { MatchOwner(); };
}

void FrmSaveObject::Form_Load() {
    InitFormAppearance(g_, *this);
    SetUpForm();
    // Set even when SetUpForm stopped early, for example at a failed connection.
    bIamLoaded = true;
}

// Prepares the window for one object. sCopyKey, sCopyType, iFromServer and iTooServer must be set
// before, and the copy's target must be the tree's selected item.
void FrmSaveObject::SetUpForm() {
    const CopySettingsRecord& s = g_.CopySettings;
    bCopied = false;
    const forms::Node* source = tree_.Nodes().Find(sCopyKey);
    sSourceImage_ = source ? source->Image() : std::string();
    const std::string tag = source ? source->Tag() : std::string();
    // Cuts a two-character prefix whose second character is a question mark: "q?ANNA.SALES" gives
    // "ANNA.SALES". A tag without it is taken whole.
    sObjectName_ = tag.size() >= 2 && tag[1] == '?' ? tag.substr(2) : tag;
    txtVykObject.SetText(sObjectName_);
    // Server numbers count from 1; 0 or a number past the list gives an empty name instead of
    // reading outside it.
    const auto serverName = [this](std::int16_t n) {
        return n > 0 && static_cast<std::size_t>(n) < g_.ServerList.size() ? g_.ServerList[static_cast<std::size_t>(n)].sServer
                                                                             : std::string();
    };
    txtServer(0).SetText(serverName(iFromServer));
    txtServer(1).SetText(serverName(iTooServer));

    const forms::Node* target = tree_.SelectedItem();
    // Directly below a server the selected item is a kind folder, whose text names no owner.
    const bool kindFolder = target && IsServerImage(target->Parent());
    // Offers the owner folders beside the target, itself included; the FindExact test keeps an
    // owner from being listed twice.
    if (target && !kindFolder && target->Parent())
        for (const forms::Node* n = target->Parent()->Child(); n; n = n->Next())
            if (cmbOwner.FindExact(n->Text()) < 0) cmbOwner.AddItem(n->Text());

    std::string owner;
    // A single copy prefers the owner left by the last save in this window, so that a repeated
    // copy goes to the same place.
    if (s.bSingleObjectCopy) {
        // A kind folder's caption ("queries", "tables") names no owner: the object keeps its own.
        owner = !sCopyOwner_.empty() ? sCopyOwner_
                : kindFolder         ? OwnerOfName(sObjectName_)
                                     : (target ? text::Trim(target->Text()) : std::string());
        cmdCancel(1).SetEnabled(false);
    } else {
        // In a batch the owner is worked out afresh for each object. The order counts: the
        // object's own owner if that is to be kept, then the fixed owner from the settings, then
        // the target folder's text.
        sCopyOwner_.clear();
        if (s.bKeepObjectOwner) {
            owner = OwnerOfName(sObjectName_);
        } else if (!s.sUseThisOwner.empty()) {
            owner = s.sUseThisOwner;
        } else if (kindFolder) {
            // Nothing to use in its place: the objects keep their own owners from here on.
            g_.CopySettings.bKeepObjectOwner = true;
            owner = OwnerOfName(sObjectName_);
        } else {
            owner = target ? text::Trim(target->Text()) : std::string();
        }
    }
    cmbOwner.SetText(owner);
    MatchOwner();

    if (g_.bCopyFromBlankOwner) {
        txtName.SetText(!sObjectName_.empty() && sObjectName_[0] == '"' ? text::UCase(sObjectName_) : sObjectName_);
    } else {
        // One blank stands for no owner. Otherwise the owner and its dot are cut off: with the
        // owner part "ANNA", "ANNA.SALES" is cut at position 5 and leaves "SALES".
        const std::string ownerPart = GetObjectOwner(sObjectName_);
        txtName.SetText(ownerPart == " " ? sObjectName_ : sObjectName_.substr(ownerPart.size() + 1));
    }
    cmdSave.SetEnabled(!txtName.Text().empty());

    for (std::int16_t n : {iFromServer, iTooServer}) {
        if (n == iTooServer && (n == iFromServer || n == 0)) break;
        if (n <= 0 || static_cast<std::size_t>(n) >= g_.ServerList.size()) continue;
        ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(n)];
        if (entry.bConnected) continue;
        std::string name = entry.sServer, errorText;
        // A failed connection ends the set-up here, before the caption, the help topic and the
        // controls for the kind of object are set.
        if (!ConnectServer(g_, name, n, true, errorText, false, false)) {
            CancelAllRequests(g_);
            return;
        }
    }

    // Saved objects need only the replace box: table space, append or replace, and commit scope
    // belong to table data. The early return keeps the table set-up below from running for them.
    if (sCopyType != "Table") {
        SetHelpContextID(15000);
        ChkQuery(1).SetVisible(true);
        ChkQuery(1).SetValue(s.bAlwaysOverWrite ? 1 : 0);
        SetCaption(LoadResString(sCopyType == "Query" ? 18001 : sCopyType == "Proc" ? 18003 : 18002));
        for (forms::Control* c : std::initializer_list<forms::Control*>{&TxtSpace, &lblSpace, &optReplaceData(0),
                                                                        &optReplaceData(1), &txtCommit, &lblCommit,
                                                                        &VScroll1})
            c->SetVisible(false);
        return;
    }
    SetCaption(LoadResString(18000));
    SetHelpContextID(14000);
    ChkQuery(1).SetVisible(false);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&TxtSpace, &lblSpace, &optReplaceData(0),
                                                                    &optReplaceData(1), &txtCommit, &lblCommit,
                                                                    &VScroll1})
        c->SetVisible(true);
    // The target server's entry decides whether a table space may be typed and which one is
    // proposed.
    if (iTooServer > 0 && static_cast<std::size_t>(iTooServer) < g_.ServerList.size()) {
        const ServerEntry& to = g_.ServerList[static_cast<std::size_t>(iTooServer)];
        TxtSpace.SetEnabled(to.iLimit37);
        TxtSpace.SetText(to.sLimit36);
    }
    frameData.SetCaption(LoadResString(18004));
    bCanceled_ = false;
    // When everything has already been cancelled, the source's last error is reported and the
    // choices below are not filled in.
    if (g_.bCancelAll) {
        const Object product = g_.ServerList[static_cast<std::size_t>(iFromServer)].oProduct;
        std::string message = LastError(product), header;
        NowWhatRoutine(product, message, bCanceled_, header);
        return;
    }
    // Within one server CopyTableData uses FastSaveDataEx, which is given no commit scope, so the
    // field would have no effect.
    if (iFromServer == iTooServer)
        for (forms::Control* c : std::initializer_list<forms::Control*>{&txtCommit, &lblCommit, &VScroll1})
            c->SetVisible(false);
    // Button 1 appends, button 0 replaces: a single copy starts with appending, a batch follows
    // its setting.
    optReplaceData(s.bSingleObjectCopy || s.bAppendTableData ? 1 : 0).SetValue(true);
    txtCommit.SetText(s.sCommitScope);
}

// Sets bNewOwner_ for ShowCopiedObject, which creates an owner folder when it is true. Case is
// ignored, so "anna" matches a listed "ANNA".
void FrmSaveObject::MatchOwner() {
    bNewOwner_ = true;
    const std::string owner = text::UCase(cmbOwner.Text());
    for (int i = 0; i < cmbOwner.ListCount(); ++i)
        if (text::UCase(cmbOwner.List(i)) == owner) bNewOwner_ = false;
}

// Common end of a failed copy: rolls back, reports and notes a silent failure. Callers put the
// product's last error into the message beforehand, because the rollback is itself a call on the
// product.
void FrmSaveObject::NowWhatRoutine(const Object& product, std::string& sErrMessage, bool&, std::string& sErrMsgHeader) {
    try {
        // An error in the rollback is dropped so that the report of the real failure still
        // follows.
        product.Call("rollback");
    } catch (const vyk::com::VbError&) {
    }
    bool noBox = g_.CopySettings.bSuppressCopyErrors;
    ShowErrorMessage(g_, Variant(product), sErrMessage, noBox, false, sErrMsgHeader, 0, false,
                     g_.CopySettings.bSuppressCopyErrors);
    // With the error box suppressed the user has seen nothing, so in prompt modes 1 and 2 the flag
    // records that a copy failed.
    if ((g_.CopySettings.iPromptMode == 1 || g_.CopySettings.iPromptMode == 2) && g_.CopySettings.bSuppressCopyErrors)
        g_.CopySettings.bCopyFailedSilently = true;
}

// Reports a success through ShowErrorMessage with the box turned off. An empty product is allowed
// and is passed on as an empty Variant, as the copy within one server does.
void FrmSaveObject::LogCopy(const Object& product, std::string message) {
    std::string header = LoadResString(40009);
    bool noBox = true;
    ShowErrorMessage(g_, product.IsNothing() ? Variant() : Variant(product), message, noBox, true, header, 0, false,
                     false);
}

void FrmSaveObject::cmdSave_Click() {
    bCopied = false;
    // Read before Hide, because it tells a save by the user from one made on a hidden window by a
    // batch.
    const bool shown = Visible();
    Hide();
    DoEvents();
    // Both numbers index ServerList below. Leaving here keeps bCopied false and shows no message.
    if (iFromServer <= 0 || static_cast<std::size_t>(iFromServer) >= g_.ServerList.size() || iTooServer <= 0 ||
        static_cast<std::size_t>(iTooServer) >= g_.ServerList.size())
        return;
    const Object source = g_.ServerList[static_cast<std::size_t>(iFromServer)].oProduct;
    // Within one server both names stand for the same product object.
    const Object target = iTooServer != iFromServer ? g_.ServerList[static_cast<std::size_t>(iTooServer)].oProduct : source;
    const bool replace = sCopyType == "Table" ? optReplaceData(0).Value() : ChkQuery(1).Value() == 1;
    // CopySavedObject reads the source's owner from this member; ShowCopiedObject later overwrites
    // it with the target's owner.
    sCopyOwner_ = GetObjectOwner(sObjectName_);
    const std::string sourceName = sCopyOwner_ == " " ? sObjectName_ : sObjectName_.substr(sCopyOwner_.size() + 1);
    // The new number goes into the keys of the nodes added for this save and keeps them apart from
    // those of earlier saves.
    ++g_.lNodeCounter;
    // A copy of many rows takes long: the cancel window lets the user stop it meanwhile. Saved
    // hidden by a batch, the copy runs under the progress window's own cancel window.
    const bool ownCancelWindow = (shown || !g_.CopySettings.bCopyBatchRunning) && !CancelWindowShowing(g_);
    if (ownCancelWindow) ShowCancelOverMainWindow(g_, InsertStrings({sObjectName_}, LoadResString(41012)));
    // Takes the cancel window down on every way out, early returns and errors included, but only
    // if this save opened it.
    struct CancelWindowGuard {
        Globals& g;
        bool own;
        ~CancelWindowGuard() {
            if (own) SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
        }
    } guard{g_, ownCancelWindow};
    const std::string targetName = text::Trim(cmbOwner.Text()) + "." + text::Trim(txtName.Text());
    bool locked = false;
    try {
        const bool copied = sCopyType == "Table" ? CopyTableData(source, target, replace, targetName)
                                                 : CopySavedObject(source, target, replace, sourceName, targetName);
        // The copy routine has already reported its failure, and the tree is not locked yet.
        if (!copied) return;
        // Set before the call because ShowCopiedObject locks the tree's redrawing and has several
        // early returns. The unlock at the end then covers all of them, and an error caught below
        // too.
        locked = true;
        bCopied = true;
        ShowCopiedObject();
        // Presses the button from code, so the closing rule of cmdCancel_Click applies: the hidden
        // window is unloaded unless a batch is running.
        cmdCancel(0).SetValue(true);
    } catch (const vyk::com::VbError& e) {
        std::string message = InsertStrings({std::to_string(e.Number()), e.Source(), e.Description()}, LoadResString(41045));
        std::string header = LoadResString(40009);
        NowWhatRoutine(source, message, bCanceled_, header);
    }
    if (locked) LockWindowUpdate(nullptr);
}

// Selects all rows of the source table and saves them under the target name. The server does it
// alone when both ends are the same; otherwise the source product writes the rows through the
// target's product. Returns false only after the failure was reported.
bool FrmSaveObject::CopyTableData(const Object& source, const Object& target, bool replace, const std::string& targetName) {
    std::string queryText = "SELECT * FROM " + sObjectName_, verb;
    std::int32_t handle = InitQueryForObject(g_, source, queryText, std::string(), false, verb);
    std::string empty;
    std::int32_t rows = 0;
    // A step fails on a non-zero result or when the user has cancelled; the cancel flag is looked
    // at after each successful call, so a stop takes effect between steps.
    const auto failed = [&](long result) { return result != 0 || CheckCancelFlag(g_, source); };
    bool ok = handle >= 0 && !CheckCancelFlag(g_, source);
    // On one server the call also hands back the number of rows, which goes into the log message.
    if (ok && iFromServer == iTooServer) {
        bool flag = replace;
        std::string space = text::Trim(TxtSpace.Text()), name = targetName;
        ok = !failed(::CLng(source.Call("FastSaveDataEx", ByRef(handle), ByRef(flag), name, space, ByRef(empty), ByRef(rows))));
        if (ok)
            LogCopy(Object(), InsertStrings({std::to_string(rows), targetName}, LoadResString(30108)) + "\r" +
                                  InsertStrings({txtServer(0).Text(), txtServer(1).Text()}, LoadResString(40010)));
    } else if (ok) {
        std::int16_t zero = 0;
        // The query must be open before it can be completed; a failure of the first call skips the
        // second.
        ok = !failed(::CLng(source.Call("Open", ByRef(handle), zero, true))) &&
             !failed(::CLng(source.Call("CompleteQuery", ByRef(handle))));
        if (ok) {
            // An empty or non-numeric field gives commit scope 0. Other texts fit 32 bits, since
            // the field's own rule has limited them to that range.
            std::int32_t commit = ::IsNumeric(Variant(txtCommit.Text())) && !txtCommit.Text().empty()
                                      ? static_cast<std::int32_t>(::CLng(Variant(txtCommit.Text())))
                                      : 0;
            // Here the number of rows for the log comes from the completed query, read while its
            // handle is still open.
            rows = static_cast<std::int32_t>(::CLng(source.Call("GetRowCount", ByRef(handle))));
            bool flag = replace;
            std::int16_t a = 0, b = 0, c = -1, d = -1;
            Variant targetObject(target);
            std::string trimmed = text::Trim(empty);
            ok = !failed(::CLng(source.Call("SaveDataEx", ByRef(handle), a, b, c, d, ByRef(flag), targetName,
                                            TxtSpace.Text(), trimmed, ByRef(commit), ByRef(targetObject))));
            if (ok)
                LogCopy(source, InsertStrings({std::to_string(rows), targetName, txtServer(1).Text()}, LoadResString(30109)) +
                                    "\r" + InsertStrings({txtServer(0).Text(), txtServer(1).Text()}, LoadResString(40010)));
        }
    }
    // The query is ended either way, so a long batch of failing copies holds no queries on the server.
    if (handle >= 0) {
        // Closed before it is freed; a negative handle means no query was made, so there is
        // nothing to end.
        Quietly(source, "Close", handle);
        Quietly(source, "FreeQuery", handle);
    }
    if (ok) {
        // The copy already counts as done: an error in this rollback must not turn it into a
        // failure.
        try {
            source.Call("rollback");
        } catch (const vyk::com::VbError&) {
        }
        return true;
    }
    std::string message = InsertStrings({targetName}, LoadResString(40014)) + " " + LastError(source);
    std::string header = LoadResString(40009);
    NowWhatRoutine(source, message, bCanceled_, header);
    return false;
}

bool FrmSaveObject::CopySavedObject(const Object& source, const Object& target, bool replace,
                                    const std::string& sourceNameIn, const std::string& targetName) {
    // The call gets its arguments by reference, so it works on local copies and the members keep
    // their values. An empty name is passed as one blank.
    std::string owner = sCopyOwner_, name = sourceNameIn.empty() ? " " : sourceNameIn;
    bool flag = replace;
    Variant targetObject(target);
    const long result = ::CLng(source.Call("CopyVykObject", ByRef(owner), ByRef(name), text::Trim(cmbOwner.Text()),
                                           text::Trim(txtName.Text()), ByRef(targetObject), ByRef(flag)));
    if (result != 0 || CheckCancelFlag(g_, source)) {
        std::string message = InsertStrings({sObjectName_, targetName}, LoadResString(30105)) + "\r" + LastError(source);
        std::string header = LoadResString(40009);
        NowWhatRoutine(source, message, bCanceled_, header);
        return false;
    }
    // Picks the log text by kind: 30112 for a query, 30113 for forms, 30111 for the rest.
    const int first = sCopyType == "Query" ? 30112 : sCopyType == "Forms" ? 30113 : 30111;
    LogCopy(source, InsertStrings({sObjectName_}, LoadResString(first)) + "\r" +
                        InsertStrings({txtServer(0).Text(), txtServer(1).Text()}, LoadResString(40010)) + "\r" +
                        InsertStrings({sObjectName_, targetName}, LoadResString(30106)));
    return true;
}

// Adds the copy to the tree without reading the catalogue again, creating the owner folder if the
// owner is new. Redrawing is locked here and unlocked by cmdSave_Click, so this must be called
// from there.
void FrmSaveObject::ShowCopiedObject() {
    sCopyOwner_ = text::Trim(cmbOwner.Text());
    MatchOwner();
    LockWindowUpdate(tree_.hWnd());
    forms::Node* target = tree_.SelectedItem();
    if (!target) return;
    const std::string counter = std::to_string(g_.lNodeCounter);
    forms::Node* ownerFolder = nullptr;
    if (bNewOwner_) {
        forms::Node* parent = nullptr;
        std::string key;
        // On a kind folder the new owner goes below it: key "K" and owner "anna" give "K:ANNA". On
        // an owner folder it becomes a sibling, with the save's number in its key.
        if (IsServerImage(target->Parent())) {
            parent = target;
            key = target->Key() + ":" + text::UCase(cmbOwner.Text());
        } else if (target->Parent() && IsServerImage(target->Parent()->Parent())) {
            parent = target->Parent();
            key = parent->Key() + ";" + counter;
        }
        // A target that is neither a kind folder nor an owner folder has no place for a new owner.
        if (!parent) return;
        const std::string text = !cmbOwner.Text().empty() && cmbOwner.Text()[0] == '"' ? cmbOwner.Text()
                                                                                          : text::UCase(cmbOwner.Text());
        if (tree_.Nodes().Exists(key)) return;
        // The product's forms keep their owners under the folder's own kind word, as a fill of the
        // folder shows them: "Forms" is the table editor's, whose owner folder looks and acts apart.
        const std::string kindWord = sCopyType == "Forms" ? "VykForm" : sCopyType;
        forms::Node& folder = tree_.Nodes().Add(parent, tvwChild, key, text, kindWord + "Close");
        folder.SetExpandedImage(kindWord + "Open");
        folder.SetTag("q?");
        parent->SetSorted(true);
        // A folder just made has no children and would fail the test below, so the object's node
        // is asked for here.
        bAddObjectNode_ = true;
        tree_.SetSelectedItem(&folder);
        tree_.SetDropHighlight(&folder);
        ownerFolder = &folder;
        // Listed from now on, so the next MatchOwner no longer takes this owner for a new one.
        cmbOwner.AddItem(text);
    } else if (text::Trim(target->Text()) == sCopyOwner_) {
        ownerFolder = target;
    } else if (target->Parent()) {
        // A quoted owner must match a folder's text exactly; an unquoted one may also match in
        // upper case, as "anna" finds "ANNA".
        const bool quoted = !sCopyOwner_.empty() && sCopyOwner_[0] == '"';
        for (forms::Node* n = target->Parent()->Child(); n && !ownerFolder; n = n->Next())
            if (n->Text() == sCopyOwner_ || (!quoted && n->Text() == text::UCase(sCopyOwner_))) ownerFolder = n;
    }
    // The copy is done and logged; an owner folder that cannot be told apart by its text only stays
    // as it is in the tree.
    if (!ownerFolder) return;
    const std::string key = ownerFolder->Key() + counter;
    if (!bAddObjectNode_) {
        // An existing folder gets a node only if it already has children and none bears the new
        // name; replacing an object therefore adds no second node.
        if (ownerFolder->Children() > 0) {
            bAddObjectNode_ = true;
            for (const forms::Node* c = ownerFolder->Child(); c; c = c->Next())
                if (c->Text() == txtName.Text()) bAddObjectNode_ = false;
        }
    }
    if (bAddObjectNode_ && !tree_.Nodes().Exists(key)) {
        forms::Node& object = tree_.Nodes().Add(ownerFolder, tvwChild, key, txtName.Text(), sSourceImage_);
        // The same form SetUpForm reads, so the copy can itself be the source of a later copy.
        object.SetTag("q?" + cmbOwner.Text() + "." + txtName.Text());
        object.SetSorted(true);
        ownerFolder->SetSorted(true);
        object.EnsureVisible();
        g_.CatalogObjects.Add(key, txtName.Text(), "", false);
    }
    // Cleared for the next save, which would otherwise skip the test for a node of the same name.
    bAddObjectNode_ = false;
    if (forms::Node* selected = tree_.SelectedItem()) {
        selected->SetExpanded(true);
        selected->EnsureVisible();
    }
}

void FrmSaveObject::cmdCancel_Click(int index) {
    if (index == 1) g_.bCancelAll = true;
    // A hidden window stays loaded while a batch runs, so the batch can go on using it.
    if (Visible() || !g_.CopySettings.bCopyBatchRunning) Unload();
}

void FrmSaveObject::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void FrmSaveObject::Form_KeyDown(int& KeyCode, int) {
    // 112 is F1. The form sees the key before the focused control does because the constructor
    // turned on KeyPreview.
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
