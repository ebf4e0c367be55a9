// The object-list filter dialog: what its load shows from the stored filter, the immediate close for
// a server whose product objects are not offered, the select and form-filter modes, and what OK stores.
#include "vykbv/catalogue/frmFilter.h"

#include "platform/com/conversions.h"
#include "platform/win32/window.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The stored flags by check box index.
constexpr const char* kFlags[] = {"bTable", "bQuery", "bPublicReports", "bTarvForms", "bShowOptions", "bProc", "bForm"};

// The same record holds the owner and name patterns, the flags and the User-ID that serves as the
// default owner.
std::string UserInfo(const Globals& g) { return g.SettingsRoot + "UserInfo"; }

} // namespace

// Nothing typed becomes "%", and a purely numeric name is put in double quotes: 123 turns into
// "123". Applying it again changes nothing, because the quoted text is no longer numeric.
std::string StoredFilterPattern(const std::string& typed) {
    if (typed.empty()) return "%";
    if (::IsNumeric(vyk::com::Variant(typed))) return "\"" + typed + "\"";
    return typed;
}

frmFilter::frmFilter(Globals& g) : forms::Form("frmFilter"), g_(g) {
    SetCaption("אפשרויות מסנן");
    SetRightToLeft(true);
    SetBorderStyle(3);
    SetHelpContextID(10000);
    lblOwner.SetCaption("בעלים של האובייקט:");
    lblName.SetCaption("שם האובייקט:");
    // The order must match kFlags, as the box index selects both the caption and the registry
    // value. Index 4 is not a kind of object but the choice to show this window at each server
    // opening, which is why several loops leave it out.
    const char* captions[] = {"הצגת טבלאות",           "הצגת שאילתות Vyk",          "הצגת מועדפים ציבוריים",
                              "הצגת טפסי עורך הטבלאות", "הצגת חלון זה בכל פתיחת שרת", "הצגת פרוצדורות Vyk",
                              "הצגת טפסי Vyk"};
    chkObject.OnEach([this, &captions](forms::CheckBox& box) {
        box.SetCaption(captions[box.Index()]);
        box.OnClick = [this] { UpdateOKButton(); };
    });
    chkSelectAll.SetCaption("בחירת הכל");
    chkSelectAll.OnClick = [this] { chkSelectAll_Click(); };
    const char* types[] = {"שאילתות", "טבלאות", "פרוצדורות", "שאילתות מקומיות"};
    ChkType.OnEach([this, &types](forms::OptionButton& option) {
        option.SetCaption(types[option.Index()]);
        option.SetVisible(false);
        // The tag is read at the click, not here, because Form_Load sets the tags only later. The
        // result goes straight into the caller's string, if a pointer was given.
        option.OnClick = [this, i = option.Index()] {
            if (bSelectObject && pFilterType) *pFilterType = ChkType(i).Tag();
        };
    });
    // Agrees with the "Query" that LoadSteps puts into the caller's string, so the type is right
    // even if no option is clicked.
    ChkType(0).SetValue(true);
    for (forms::TextBox* box : {&txtOwner, &txtName})
        box->OnGotFocus = [box] {
            box->SetSelStart(0);
            box->SetSelLength(static_cast<int>(box->Text().size()));
        };
    forms::ApplyLayout(*this, Layout());
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("&ביטול");
    // Escape answers Cancel, as in every other dialog of the program.
    cmdCancel.SetCancel(true);
    Command1.SetCaption("&עזרה");
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] {
        g_.bDialogCancelled = true;
        Unload();
    };
    Command1.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
}

void frmFilter::UpdateOKButton() {
    if (bFrmLoading) return;
    bool any = false;
    // OK needs at least one kind of object; box 4 does not count. Hidden and disabled boxes do,
    // since only their values are read.
    for (int i : {0, 1, 2, 3, 5, 6}) any = any || chkObject(i).Value() == 1;
    cmdOK.SetEnabled(any);
}

void frmFilter::Form_Load() {
    InitFormAppearance(g_, *this);
    // While this is set, UpdateOKButton and chkSelectAll_Click return at once, so filling the
    // boxes cannot trigger them halfway.
    bFrmLoading = true;
    const char* tags[] = {"Query", "Table", "Proc", "Local"};
    for (int i = 0; i < 4; ++i) ChkType(i).SetTag(tags[i]);
    // Starts as cancelled, so closing the window by its close box counts as Cancel. Only OK and
    // the immediate close in LoadSteps clear it.
    g_.bDialogCancelled = true;
    std::string owner = GetRegValue(g_, HKEY_CURRENT_USER, UserInfo(g_), "ObjectOwner");
    // The owner is proposed in three steps: the last stored pattern, then the user's own ID, then
    // "%".
    if (owner.empty()) owner = GetRegValue(g_, HKEY_CURRENT_USER, UserInfo(g_), "User-ID");
    txtOwner.SetText(owner.empty() ? "%" : owner);
    const std::string name = GetRegValue(g_, HKEY_CURRENT_USER, UserInfo(g_), "ObjectName");
    txtName.SetText(name.empty() ? "%" : name);
    // From here a step that fails is passed over and the load goes on.
    try {
        LoadSteps();
    } catch (...) {
    }
}

void frmFilter::LoadSteps() {
    const auto flag = [this](int box) {
        return VariantToBool(GetRegValue(g_, HKEY_CURRENT_USER, UserInfo(g_), kFlags[box]));
    };
    bool found = false;
    // Box 4 is read separately below, so that it alone does not count as a stored choice of kinds.
    for (int box : {0, 1, 3, 2, 6, 5})
        if (flag(box)) {
            chkObject(box).SetValue(1);
            found = true;
        }
    if (flag(4)) chkObject(4).SetValue(1);
    // Assumed on, then dropped at the first box that is not. With no kind stored, all seven boxes
    // are ticked and this one stays on; with only bTable stored, box 0 is ticked and this one goes
    // off. Box 4 counts here too.
    chkSelectAll.SetValue(1);
    for (int box = 0; box <= 6; ++box) {
        if (!found) chkObject(box).SetValue(1);
        if (chkObject(box).Value() != 1) chkSelectAll.SetValue(0);
    }

    // Guards both uses of ServerList below; index 0 is treated as no server.
    const bool known = iServerIndex > 0 && static_cast<std::size_t>(iServerIndex) < g_.ServerList.size();
    if (sWhoCalled == "Main" && known) {
        const ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(iServerIndex)];
        if (entry.bConnected && !entry.iLimit53) {
            // Only the public report root can be listed: there is nothing to choose.
            Unload();
            // Lets the caller go on as after OK, with the stored filter unchanged; Form_Load had
            // set the flag to true.
            g_.bDialogCancelled = false;
            return;
        }
    }
    if (sWhoCalled != "Main" || bDisableAllChoices) {
        chkObject.OnEach([](forms::CheckBox& box) { box.SetEnabled(false); });
        chkSelectAll.SetEnabled(false);
        // Comes after the loop, which has just disabled this box with the others. Whether to show
        // the window again stays the user's choice even when the kinds are fixed.
        chkObject(4).SetEnabled(true);
        SetHelpContextID(4000);
        SetCaption(LoadResString(4000));
    }
    if (bSelectObject) {
        chkObject.OnEach([](forms::CheckBox& box) { box.SetVisible(false); });
        chkSelectAll.SetVisible(false);
        ChkType.OnEach([](forms::OptionButton& option) { option.SetVisible(true); });
        if (pFilterType) *pFilterType = "Query";
        SetHeight(3500);
        for (forms::CommandButton* b : {&cmdOK, &cmdCancel, &Command1}) b->SetTop(2600);
    } else {
        // Must be cleared before the call, which would otherwise return without setting the OK
        // button.
        bFrmLoading = false;
        UpdateOKButton();
        if (sWhoCalled != "Main") {
            SetCaption(LoadResString(4001));
            SetHeight(2000);
            for (forms::CommandButton* b : {&cmdOK, &cmdCancel, &Command1}) b->SetTop(1100);
            for (int box : {0, 1, 5, 6, 2, 3}) chkObject(box).SetVisible(false);
        }
    }
    // The owner is fixed to the selected node's text. cmdOK_Click skips storing it in this case,
    // so the user's own stored pattern survives.
    if (bDisableOwner) {
        txtOwner.SetEnabled(false);
        txtOwner.SetText(sSelectedNodeText);
    }
    // Both facts of the server being opened: its own catalogue location and its own type.
    if (sWhoCalled == "Main" && !bMenuCalledSoDoNotLImitChoices && known) {
        const ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(iServerIndex)];
        if (entry.sCatalogServer.empty() && entry.bOdbcServer) {
            // The kinds are locked with the query box forced on; the others keep the values loaded
            // above.
            chkObject.OnEach([](forms::CheckBox& box) { box.SetEnabled(false); });
            chkSelectAll.SetEnabled(false);
            chkObject(1).SetValue(1);
        }
    }
    bFrmLoading = false;
}

void frmFilter::cmdOK_Click() {
    // The patterns are written back into the boxes first, because the saves below read them from
    // there.
    txtOwner.SetText(StoredFilterPattern(txtOwner.Text()));
    txtName.SetText(StoredFilterPattern(txtName.Text()));
    if (!bDisableOwner) SaveRegValueText(g_, HKEY_CURRENT_USER, UserInfo(g_), "ObjectOwner", txtOwner.Text());
    SaveRegValueText(g_, HKEY_CURRENT_USER, UserInfo(g_), "ObjectName", txtName.Text());
    if (bSelectObject) {
        // Choosing an object hands its type over in g and leaves the stored flags alone; the check
        // boxes were hidden, so their values are no choice of the user's.
        g_.sObjectChooserType = pFilterType ? *pFilterType : std::string("Query");
    } else {
        for (int box = 0; box <= 6; ++box)
            SaveRegValueText(g_, HKEY_CURRENT_USER, UserInfo(g_), kFlags[box], std::to_string(chkObject(box).Value()));
    }
    g_.bDialogCancelled = false;
    Unload();
}

// Copies its own state to the six kinds and leaves box 4 as it is. The link runs one way: clicking
// a single kind updates the OK button but not this box.
void frmFilter::chkSelectAll_Click() {
    if (bFrmLoading) return;
    for (int box : {0, 1, 2, 3, 5, 6}) chkObject(box).SetValue(chkSelectAll.Value());
}

void frmFilter::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmFilter::Form_KeyDown(int& KeyCode, int) {
    // Asks the form for its topic instead of using a fixed number, because LoadSteps may have
    // changed it from 10000 to 4000.
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
