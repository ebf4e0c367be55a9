// Finding a report's variables before a run: the properties dialog prepares the query or the
// procedure on the product, learns its variable names, frees it again, and then prompts for the
// values (FrmVariables), presses the prompt's Run button unseen, or runs the report at once.
#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/forms/Constants.h"
#include "platform/forms/Screen.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/core/MainWindowHost.h"
#include "platform/forms/TreeView.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/FrmVariables.h"

namespace vykbv {
namespace {

using vyk::com::ByRef;
using vyk::com::Variant;

// Prepares a query or procedure on the product object, learns its variable names into
// g_.PromptedVariables and releases the handle before anything is asked. QuerySetUp and RunProc
// then either return to a caller that wanted only the names, show or press the FrmVariables
// prompt, or go straight to the report. Both start with the cancel window and test the cancel flag
// right after the handle is requested. The helpers above them keep the cancel window, the
// hourglass and g_.bCancelled in step with the modal windows. A false result is not always a
// failure: it also follows a prompt or a directly started query report.
std::string SelectedText(const Globals& g) {
    if (!g.MainWindow) return std::string();
    const forms::Node* node = g.MainWindow->ReportTreeView().SelectedItem();
    return node ? node->Text() : std::string();
}

// Shows the cancel window over the run with the report's name as its caption.
void ShowRunCancelWindow(Globals& g, forms::Form* parent) {
    const std::string caption = SelectedText(g);
    // A window that is already up only gets the new caption; its owner is left alone.
    if (CancelWindowShowing(g)) {
        SetCancelWindow(g, true, caption, 0, false, false, 0, nullptr);
        return;
    }
    HWND owner = nullptr;
    // An unattended run gives the cancel window no owner. Otherwise a visible parent form comes
    // before the main window.
    if (!g.bUnattended) {
        if (parent && parent->Visible()) owner = parent->hWndIfLoaded();
        else if (g.MainWindow) owner = g.MainWindow->Window().hWndIfLoaded();
    }
    if (owner) SetParentWindow(g, CancelWindowHandle(g), owner);
    SetCancelWindow(g, true, caption, 0, false, false, 0, owner);
}

void HideRunCancelWindow(Globals& g, const std::string& caption) {
    SetCancelWindow(g, false, caption, 0, false, false, 0, nullptr);
}

std::vector<std::string> TextList(const Variant& value) {
    std::vector<std::string> items;
    // Anything but an array gives an empty list, which the callers treat as no variables.
    if (!value.IsArray()) return items;
    const vyk::com::SafeArray& array = value.Array();
    // The bounds come from the array itself and both ends count: bounds 1 to 3 give three names.
    for (LONG i = array.LBound(); i <= array.UBound(); ++i) items.push_back(::CStr(array[i]));
    return items;
}

// The notice before values are asked only to learn a query's column names (unless the user turned
// it off); false when the user cancelled it.
bool ColumnNoticeAccepted(Globals& g, forms::Form* owner) {
    const std::string off = GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bChart_NeedtoSetVarValues");
    if (text::Trim(off) == "1") return true;
    HourglassOff(g);
    // Cleared first, so that a set flag after the notice can only come from the notice.
    g.bCancelled = false;
    {
        frmYes notice(g);
        notice.sMainMessage = LoadResString(41036);
        notice.lHelpContextID = 41037;
        notice.sCaption = LoadResString(41037);
        notice.sChkNoMoreMessages = LoadResString(41038);
        notice.bChartCalledMe = true;
        notice.Show(vbModal, owner);
    }
    if (g.bCancelled) {
        // Declining the notice is reported through the return value alone; the flag does not stay
        // set for later steps.
        g.bCancelled = false;
        return false;
    }
    // The prompt that follows counts as cancelled until its own Run confirms it.
    g.bCancelled = true;
    HourglassOn(g);
    return true;
}

void ShowPromptModally(Globals& g, FrmVariables& prompt, forms::Form* owner) {
    if (owner) prompt.Move(owner->Left(), owner->Top());
    // The wait cursor goes off before the modal call, which does not return until the prompt is
    // closed.
    HourglassOff(g);
    prompt.Show(vbModal, owner);
}

} // namespace

bool frmTabProp::QuerySetUp(vyk::com::Object& productObject, bool bTabVariables, bool bOnlyGettingColumns,
                            bool& bHasVars, forms::Form* frmParent, const std::string& sKey) {
    (void)sKey;
    if (Visible() && !frmParent) frmParent = this;
    ShowRunCancelWindow(g_, frmParent);
    // Text in SQLQuery wins over g_.sCurrentObject, so a caller that means the object must clear
    // SQLQuery first, as ReadEntryVariables does.
    std::string object = SQLQuery.empty() ? g_.sCurrentObject : SQLQuery;
    std::string verb;
    iQueryHandle = InitQueryForObject(g_, productObject, object, "", false, verb);
    const bool cancelPressed = CheckCancelFlag(g_, productObject);
    // Only a cancel during a look-up ends silently here. In other runs it joins the failed handle
    // below and gives an error message.
    if (cancelPressed && bTabVariables) {
        // The person stopped the look-up of a tab's set-up: nothing failed, and the tab's caller
        // goes back to where the person was.
        if (iQueryHandle >= 0) {
            std::int32_t handle = iQueryHandle;
            // The handle may be valid although the person cancelled, so it is freed before the
            // roll-back.
            run::Quietly(productObject, "FreeQuery", ByRef(handle));
            iQueryHandle = -1;
        }
        run::Quietly(productObject, "rollback");
        HideRunCancelWindow(g_, SQLQuery + g_.sCurrentObject);
        // GatherRunVariables compares this flag before and after each entry to tell a cancel from
        // an ordinary false.
        g_.bCancelled = true;
        return false;
    }
    if (cancelPressed || iQueryHandle < 0) {
        std::string message = LoadResString(19000) + "\r" +
                              InsertStrings({"<" + run::LastErrorString(productObject) + ">", txtReportName.Text()},
                                            LoadResString(30130));
        SetMessageFlags();
        // ReadEntryVariables sets this flag while gathering, so a report that cannot be prepared
        // shows no box there.
        bool noBox = bSurpressAllErrorMessages;
        std::string header = txtReportName.Text();
        ShowErrorMessage(g_, Variant(productObject), message, noBox, false, header, 0, false, false);
        return false;
    }

    std::int32_t handle = iQueryHandle;
    try {
        g_.bStaticQuery = ::CBool(productObject.Call("isstatic", ByRef(handle)));
    } catch (const vyk::com::VbError&) {
        // A product that cannot answer is treated as holding a query that is not static, which
        // leads to the GetVariables request below.
        g_.bStaticQuery = false;
    }
    g_.bQueryHasVariables = false;
    std::vector<std::string> names;
    long result = -1;
    try {
        // A static query whose header already lists variables needs no request to the product; the
        // result is set to 0 by hand to pass the same test as a successful call.
        if (g_.bStaticQuery && g_.LocalQueryHeader.StaticSQL && g_.LocalQueryHeader.NumVars >= 1) {
            for (const auto& v : g_.LocalQueryHeader.Vars) names.push_back(v.Name);
            result = 0;
        } else {
            Variant list;
            result = ::CLng(productObject.Call(g_.bStaticQuery ? "GetHostVariableNames" : "GetVariables", ByRef(handle),
                                               ByRef(list)));
            names = TextList(list);
        }
    } catch (const vyk::com::VbError&) {
        // A failing name request is a query without variables: the run goes on.
        result = -1;
    }
    // Everything is released before the prompt opens, so no query stays open while the person
    // types. The handle is then set to -1 to mark it as gone.
    run::Quietly(productObject, "Close", ByRef(handle));
    run::Quietly(productObject, "FreeQuery", ByRef(handle));
    run::Quietly(productObject, "rollback");
    iQueryHandle = -1;

    // Names count only with result 0. A failed request or an empty list falls through to the run
    // without variables.
    if (result == 0 && !names.empty()) {
        g_.PromptedVariables.clear();
        for (const std::string& name : names) g_.PromptedVariables.push_back({name, "", ""});
        g_.bQueryHasVariables = true;
        // The look-up stops here: the names are in g_.PromptedVariables for the caller, and true
        // means there is at least one.
        if (bTabVariables) {
            run::Quietly(productObject, "rollback");
            return true;
        }
        auto prompt = std::make_unique<FrmVariables>(g_, this);
        prompt->bRunningAStack = bRunningstack;
        prompt->Load();
        if (g_.bRunFromMainWindow) {
            const bool place = g_.MainWindow && g_.MainWindow->Window().WindowState() != vbMinimized && !g_.bUnattended;
            if (place) prompt->Move(g_.MainWindow->Window().Left(), g_.MainWindow->Window().Top());
            // With nothing to show, or in a scheduled run, the button is pressed by code, so the
            // prompt's own Run handling still takes place without a window.
            if (!prompt->bAnyVariablesVisible || g_.bScheduledRun) {
                prompt->FinishedButton.SetValue(true);
            } else {
                HideRunCancelWindow(g_, SQLQuery + g_.sCurrentObject);
                if (g_.bUnattended) Screen.SetMousePointer(0);
                prompt->Show(vbModal, g_.bUnattended || g_.MainWindow == nullptr ? nullptr : &g_.MainWindow->Window());
            }
        } else {
            // Set before the button can be pressed or the form shown, since either one starts the
            // prompt's handling.
            prompt->bGettingColHeaders = bOnlyGettingColumns;
            if (!prompt->bAnyVariablesVisible || g_.bScheduledRun) {
                prompt->FinishedButton.SetValue(true);
            } else {
                if (bOnlyGettingColumns && !ColumnNoticeAccepted(g_, frmParent ? frmParent : this)) return false;
                HideRunCancelWindow(g_, SQLQuery + g_.sCurrentObject);
                ShowPromptModally(g_, *prompt, frmParent ? frmParent : this);
            }
        }
        prompt.reset();
        // When only columns are wanted, bHasVars tells the caller that variables were involved,
        // and the result says whether the prompt was confirmed.
        if (bOnlyGettingColumns) {
            HideRunCancelWindow(g_, SQLQuery + g_.sCurrentObject);
            bHasVars = true;
            return !g_.bCancelled;
        }
        return false;
    }

    if (bOnlyGettingColumns) {
        run::Quietly(productObject, "rollback");
        HideRunCancelWindow(g_, SQLQuery + g_.sCurrentObject);
        return true;
    }
    // A look-up that found no names returns false, the same as a failed one, and must not start
    // the report.
    if (bTabVariables) {
        run::Quietly(productObject, "rollback");
        return false;
    }
    RunQueryReport(g_, *this, productObject, g_.bDataOnly, g_.bUseNamedForm, g_.sOutputAppText);
    HourglassOff(g_);
    return false;
}

bool frmTabProp::RunProc(vyk::com::Object& productObject, const std::string& procedureName, bool bGetVariables) {
    bProcVariablesCancel = false;
    ShowRunCancelWindow(g_, this);
    std::int32_t handle = -1;
    try {
        std::int16_t kind = 3;
        std::string name = procedureName;
        handle = ::CLng(productObject.Call("InitializeProc", ByRef(kind), ByRef(name)));
    } catch (const vyk::com::VbError&) {
        handle = -1;
    }
    // The cancel flag is tested even when the handle is good, so a cancelled procedure is freed
    // and reported like a failed one.
    if (CheckCancelFlag(g_, productObject) || handle < 0) {
        run::Quietly(productObject, "FreeProc", ByRef(handle));
        std::string message = InsertStrings({run::LastErrorString(productObject)}, LoadResString(19008));
        bool noBox = bSurpressAllErrorMessages;
        std::string header;
        ShowErrorMessage(g_, Variant(productObject), message, noBox, false, header, 0, false, false);
        run::Quietly(productObject, "rollback");
        return false;
    }
    long result = -1;
    std::vector<std::string> names;
    try {
        Variant list;
        result = ::CLng(productObject.Call("GetProcVariables", ByRef(handle), ByRef(list)));
        names = TextList(list);
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    // Any result but -1 sets the flag for now; a non-empty name list then corrects it below.
    if (result != -1) bProcVariables = true;
    bool listed = false;
    if (result == 0 && !names.empty()) {
        listed = true;
        g_.PromptedVariables.clear();
        // The output path is the run code's own substitution variable, never asked for.
        for (const std::string& name : names)
            if (name != "&VRXQW_PROC_OUTPUT") g_.PromptedVariables.push_back({name, "", ""});
        // A procedure that lists only the output variable leaves no rows, so the flag turns false
        // and the report runs without a prompt.
        bProcVariables = !g_.PromptedVariables.empty();
    }
    run::Quietly(productObject, "FreeProc", ByRef(handle));
    run::Quietly(productObject, "rollback");
    // For a look-up, true means at least one variable has to be asked for; the procedure is not
    // run.
    if (bGetVariables) return listed && bProcVariables;

    if (listed && bProcVariables) {
        auto prompt = std::make_unique<FrmVariables>(g_, this);
        prompt->Load();
        // Three ways: over this dialog when it started the run, a pressed button when nothing is
        // visible or the run is scheduled, and otherwise over the main window.
        if (prompt->bAnyVariablesVisible && !g_.bRunFromMainWindow && !g_.bScheduledRun) {
            ShowPromptModally(g_, *prompt, this);
        } else if (!prompt->bAnyVariablesVisible || g_.bScheduledRun) {
            prompt->FinishedButton.SetValue(true);
        } else {
            HourglassOff(g_);
            prompt->Show(vbModal, g_.bUnattended || g_.MainWindow == nullptr ? nullptr : &g_.MainWindow->Window());
        }
        return false;
    }
    const bool ran = RunProcReport(g_, *this, productObject);
    return ran;
}

} // namespace vykbv
