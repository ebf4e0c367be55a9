// The report properties dialog's editing: the handlers of the General, Formatting, Output,
// Procedure and Miscellaneous tabs. Each one keeps its tab consistent and records what the user
// changed in its own row of the pending-change table; only the save writes the report's record.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/file.h"
#include "platform/win32/window.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/BvMAil.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/execution/MailSettings.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/output/FrmChoosePath.h"
#include "vykbv/output/frmPrint.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Null when there is no main window or no node is selected, so callers test the result before they
// use it and fall back to an empty text or key.
forms::Node* SelectedTreeNode(const Globals& g) {
    return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr;
}

// Only a match at the very start counts: an image "StackOpen" passes, "MyStack" does not. A null
// node gives false, so callers can pass a missing parent straight in.
bool IsStackNode(const forms::Node* node) { return node && node->Image().rfind("Stack", 0) == 0; }

std::string Digits(int value) { return std::to_string(value); }

// A whole number of digits only, as the row limit and the stored positions are.
bool IsWholeNumber(const std::string& text) {
    // Refused before the loop, which would let an empty text through. Signs and blanks fail the
    // digit test, so callers trim first: "250" passes, "-5" and " 250" do not.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

long OwnerHandle(forms::Form& form) { return static_cast<long>(vyk::windows::HandleToNumber(form.hWnd())); }

// Either kind of separator at the end is accepted as it is; otherwise "/" is added, so "D:\out"
// becomes "D:\out/". An empty folder would turn into "/", which is why the browse handler leaves
// before calling this with one.
std::string WithSeparator(const std::string& folder) {
    return !folder.empty() && vyk::path::IsSeparator(folder.back()) ? folder : folder + "/";
}

// Everything up to and including the last separator; empty when there is none.
std::string FolderOf(const std::string& path) {
    // For "C:\out\sales.txt" the cut falls on the second backslash and the result is "C:\out\"; a
    // bare "sales.txt" gives an empty text.
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

} // namespace

// ---- The pending-change table.

void frmTabProp::RecordChange(int row, const char* name, const std::string& value) {
    // Each setting owns one fixed row, so a later change replaces the earlier one and just the
    // last value is kept. The row is not checked against the table's size, so a new setting needs
    // a number that is free and within it.
    aChangedValues[static_cast<std::size_t>(row)] = ChangedValue{name, value};
}

// Going back to the loaded value withdraws the change by clearing the row's name; the old value
// may stay behind in the row, so the name alone tells whether a change is pending. With "0"
// loaded, ticking a box records "1", and unticking it empties the row again.
void frmTabProp::RecordIfChanged(int row, const char* name, const std::string& value, const std::string& loaded) {
    if (value != loaded) RecordChange(row, name, value);
    else aChangedValues[static_cast<std::size_t>(row)].Name.clear();
}

// ---- Run-behaviour options and the dialog's help.

void frmTabProp::ChkNoMessages_Click() {
    // The control's Tag holds the value the report was loaded with. It is trimmed so that blanks
    // around the stored digit do not count as a change.
    RecordIfChanged(20, "bChkNoSuccessMessages", Digits(ChkNoMessages.Value()), text::Trim(ChkNoMessages.Tag()));
}

void frmTabProp::chkSurpressAllMsg_Click() {
    RecordIfChanged(30, "bSurpressAllMsg", Digits(chkSurpressAllMsg.Value()), text::Trim(chkSurpressAllMsg.Tag()));
}

void frmTabProp::chkStackShowLast_Click() {
    RecordIfChanged(31, "bStackShowlastReport", Digits(chkStackShowLast.Value()), text::Trim(chkStackShowLast.Tag()));
}

void frmTabProp::chkPromptUpFront_Click() {
    RecordIfChanged(16, "bStackVariablePromptUpFront", Digits(chkPromptUpFront.Value()),
                    text::Trim(chkPromptUpFront.Tag()));
}

void frmTabProp::chkColumnHeaders_Click() {
    RecordIfChanged(21, "bCheckColumnHeaders", Digits(chkColumnHeaders.Value()), text::Trim(chkColumnHeaders.Tag()));
}

void frmTabProp::chkStopOnError_Click() { RecordChange(37, "bNotStopOnError", Digits(chkStopOnError.Value())); }

// The text comes from one of three places: a table gets a SELECT built from its name, a static
// local query gives the SQL kept in LocalQueryHeader, and anything else is read from the server,
// which must then be connected.
void frmTabProp::chkViewVykObjectText_Click() {
    if (chkViewVykObjectText.Value() != 1) {
        txtVykText.SetVisible(false);
        return;
    }
    // Servers count from 1, so index 0 means none is chosen. The upper bound is tested as well
    // because the next line reads the list at this index.
    const bool known = iServerIndex > 0 && iServerIndex < static_cast<int>(g_.ServerList.size());
    if (!known || !g_.ServerList[static_cast<std::size_t>(iServerIndex)].iLimit53) {
        MsgBox(LoadResString(41106), vbInformation | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 41106);
        // Clearing the box runs this handler again, and that second pass takes the first branch
        // and hides the text.
        chkViewVykObjectText.SetValue(0);
        return;
    }
    const std::string type = lblType.Caption();
    std::string objectText;
    if (type == "Table:") {
        objectText = "SELECT * FROM " + txtObject.Text();
    } else {
        const auto index = static_cast<std::int16_t>(iServerIndex);
        if (!EnsureServerObject(g_, index)) return;
        if (!EnsureServerConnected(g_, index, false)) {
            HourglassOff(g_);
            return;
        }
        if (g_.LocalQueryHeader.StaticSQL) {
            objectText = g_.LocalQueryHeader.SQLText;
        } else {
            std::string name = txtObject.Text();
            std::string text;
            if (!GetObjectText(g_, name, g_.ServerList[static_cast<std::size_t>(iServerIndex)].oProduct,
                               type != "Procedure:", text, true)) {
                chkViewVykObjectText.SetValue(0);
                return;
            }
            objectText = text;
        }
    }
    txtVykText.SetText(objectText);
    txtVykText.SetVisible(true);
}

void frmTabProp::cmdHelp_Click() {
    ShowHelpTopic(g_, HelpContextID(), std::to_string(vyk::windows::HandleToNumber(hWnd())));
}

// ---- General tab.

void frmTabProp::txtReportName_Change() {
    // While bFormLoading is set the dialog is filling its own controls. Those events are not the
    // user's and must not reach the pending-change table.
    if (bFormLoading) return;
    const std::string name = txtReportName.Text();
    // Without a name the report cannot be kept: nothing else may be edited until it has one.
    Tabstrip1.SetEnabled(!name.empty());
    if (name.empty()) return;
    // The name shown in the tree serves as the loaded value here, not the Tag. With no node
    // selected the comparison is with an empty text, so a typed name counts as a change.
    forms::Node* node = SelectedTreeNode(g_);
    RecordIfChanged(0, "Description", name, node ? node->Text() : std::string());
}

// Names must differ only among the direct children of one stack; under another kind of parent, or
// none, the answer is true at once. The report's own node is skipped by its pointer, or an
// unchanged name would clash with itself. The comparison is case-sensitive, so "Sales" and "sales"
// may stand side by side.
bool frmTabProp::ReportNameUniqueInStack(const std::string& name) const {
    forms::Node* node = SelectedTreeNode(g_);
    forms::Node* parent = node ? node->Parent() : nullptr;
    if (!IsStackNode(parent)) return true;
    for (forms::Node* sibling = parent->Child(); sibling; sibling = sibling->Next())
        if (sibling != node && sibling->Text() == name) return false;
    return true;
}

void frmTabProp::txtReportName_LostFocus() {
    if (bFormLoading) return;
    const std::string name = txtReportName.Text();
    if (name.empty()) {
        // A hidden window or a disabled box cannot take the focus, so both are tested before the
        // user is sent back to the name.
        if (Visible() && txtReportName.Enabled()) txtReportName.SetFocus();
        return;
    }
    if (g_.bVortiqEnabled && !ReportNameUniqueInStack(name)) {
        MsgBox(InsertStrings({name}, LoadResString(41104)), vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        // A refused name is not saved, though the change handler recorded it while it was typed.
        aChangedValues[0].Name.clear();
        if (Visible() && txtReportName.Enabled()) txtReportName.SetFocus();
        return;
    }
    forms::Node* node = SelectedTreeNode(g_);
    RecordIfChanged(0, "Description", name, node ? node->Text() : std::string());
}

// Turns the chosen name into an index of ServerList. The search starts at 1 because entry 0 is not
// a server, and the first match wins if a name occurs twice. A name that is not in the list leaves
// index and pending change untouched.
void frmTabProp::cmbServer_Click() {
    if (bFormLoading) return;
    const std::string chosen = cmbServer.Text();
    int found = -1;
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i)
        if (g_.ServerList[i].sServer == chosen) {
            found = static_cast<int>(i);
            break;
        }
    if (found < 0) return;
    if (found != iServerIndex) {
        // The variables belong to the object on the former server, so they must be set up afresh.
        // Clicking the server that is already chosen skips this and keeps them.
        bVariablesSetUp = false;
        RecordIfChanged(1, "Server", chosen, g_.sCurrentServer);
    }
    iServerIndex = found;
}

void frmTabProp::txtObject_Change() {
    if (bFormLoading) return;
    bVariablesSetUp = false;
    // Tab 4 holds the variables, which a table does not have.
    Tabstrip1.SetTabEnabled(4, lblType.Caption() != "Table:");
    RecordIfChanged(3, "Query", txtObject.Text(), txtObject.Tag());
}

void frmTabProp::lblType_Change() {
    // Cleared ahead of the loading test, so a type set by the dialog itself also makes the
    // variables stale, though it is not recorded as a change.
    bVariablesSetUp = false;
    if (bFormLoading) return;
    RecordIfChanged(2, "ObjectType", lblType.Caption(), lblType.Tag());
}

void frmTabProp::lblForm_Change() { RecordIfChanged(6, "Form", lblForm.Caption(), lblForm.Tag()); }

// ---- Formatting tab.

void frmTabProp::OptUseForm_Click(int Index) {
    if (bFormLoading) return;
    if (Index != 2 && CmbOutput.Text() == LoadResString(36)) {
        // Access takes plain data only.
        MsgBox(LoadResString(41108), vbInformation | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 41108);
        OptUseForm(2).SetValue(true);
        return;
    }
    // A form option without a form opens the chooser at once. If the user leaves it without
    // picking one, the default formatting is set instead, and this call ends before it records
    // anything for index 0.
    if (Index == 0 && text::Trim(lblForm.Caption()).empty()) {
        cmdAddForm_Click(0);
        if (text::Trim(lblForm.Caption()).empty()) {
            OptUseForm(1).SetValue(true);
            if (Visible() && OptUseForm(1).Enabled()) OptUseForm(1).SetFocus();
            return;
        }
    }
    cmdAddForm(0).SetEnabled(Index == 0);
    RefreshOutputButtons();
    // The choice is read back from the buttons because the chooser run above may have moved it.
    // Index stands just when no button is set. The Tag of button 0 holds the loaded choice for the
    // whole group.
    int chosen = Index;
    for (int i : {0, 1, 2})
        if (OptUseForm(i).Value()) chosen = i;
    RecordIfChanged(5, "UseForm", Digits(chosen), text::Trim(OptUseForm(0).Tag()));
    if (CmbOutput.Text() == LoadResString(37)) CmdOptions.SetEnabled(true);
}

// Index 0 picks a form, 1 a procedure and 2 an object of the kind chosen in the filter dialog. The
// order is fixed: a usable server, the filter, then either a local query or a connection followed
// by the modal chooser, and last the tabs are brought in line. Cancelling the filter or failing to
// connect returns before a control has been changed.
void frmTabProp::cmdAddForm_Click(int Index) {
    const bool known = iServerIndex > 0 && iServerIndex < static_cast<int>(g_.ServerList.size());
    if (!known || !EnsureServerObject(g_, static_cast<std::int16_t>(iServerIndex))) return;
    if (!g_.ServerList[static_cast<std::size_t>(iServerIndex)].iLimit53) {
        MsgBox(LoadResString(41106), vbInformation | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 41106);
        return;
    }
    if (Index == 0 && CmbOutput.Text() == LoadResString(36)) {
        MsgBox(LoadResString(41108), vbInformation | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 41108);
        OptUseForm(2).SetValue(true);
        return;
    }
    {
        // The filter gets a pointer to the dialog's own sFilterType, so the kind it picks outlives
        // the block that destroys the filter. Load may end with the form not loaded, and then it
        // is not shown.
        frmFilter filter(g_);
        filter.bSelectObject = Index != 0;
        filter.pFilterType = &sFilterType;
        filter.Load();
        if (filter.Loaded()) filter.Show(vbModal, this);
        filter.bSelectObject = false;
    }
    if (g_.bDialogCancelled) return;
    // Cleared only after the filter was accepted. A StaticSQL flag left from an earlier local
    // query would make the object text come from the old SQL and keep the server list locked for
    // the new object.
    g_.LocalQueryHeader = LocalQueryHeaderRecord{};
    // A local query comes from the tree's file choice, so neither the connection nor the chooser
    // below is needed. A refused or failed choice leaves the tabs alone.
    if (Index == 2 && sFilterType == "Local") {
        if (ChooseLocalQuery()) ResetForChosenObject(Index);
        return;
    }
    if (!EnsureServerConnected(g_, static_cast<std::int16_t>(iServerIndex), true)) return;
    g_.sCurrentServerName = g_.ServerList[static_cast<std::size_t>(iServerIndex)].sServer;
    ObjectChooserContext context;
    context.iServerIndex = static_cast<std::int16_t>(iServerIndex);
    context.sOutputText = CmbOutput.Text();
    context.bFormattingTab = Tabstrip1.Tab() == 1;
    context.pDialog = this;
    frmForm chooser(g_, context);
    chooser.sType = Index == 0 ? "Form" : Index == 1 ? "Proc" : sFilterType;
    // The pointer refers to a local object and must be set back to null once the modal call
    // returns, before the chooser goes out of scope.
    g_.ActiveObjectChooser = &chooser;
    chooser.Load();
    chooser.Show(vbModal, this);
    g_.ActiveObjectChooser = nullptr;
    const ObjectChooserChoice& choice = chooser.Choice;
    if (choice.bChosen) {
        bNSQuery = choice.bNSQuery;
        lblNonSelect.SetVisible(choice.bNSQuery);
        if (chooser.sType == "Form") {
            lblForm.SetCaption(choice.sFullName);
            // A form is not a procedure: an sApp left at "Proc" would make ResetForChosenObject
            // toggle the procedure box.
            sApp.clear();
        } else {
            txtObject.SetText(choice.sFullName);
            lblType.SetCaption(choice.sTypeCaption);
            SQLQuery = choice.SQLQuery;
            sApp = choice.sApp;
        }
        // Called directly because the caption may be the same as before and then raise no change
        // of its own, while the variables are stale in either case.
        lblType_Change();
    }
    // A cancelled chooser keeps the object, and the tabs are still brought in line with it.
    ResetForChosenObject(Index);
}

// Drops what was derived from the old query text. The text box is refreshed by unticking and
// ticking its check box, whose handler reads the text anew; the variables grid is cut to one row,
// and the cleared flags mark variables and schedule as not set up.
void frmTabProp::ForgetTabsOfTheOldText() {
    if (chkViewVykObjectText.Value() == 1) {
        chkViewVykObjectText.SetValue(0);
        chkViewVykObjectText.SetValue(1);
    }
    bVariablesSetUp = false;
    MSFlexGrid1.SetRows(1);
    Tabstrip1.SetTabEnabled(4, true);
    bScheduleSetUp = false;
}

// The order matters: the tabs are rebuilt first, then a missing format choice gets its default,
// and only then does CmbOutput_Click enable controls according to those choices.
void frmTabProp::ResetForChosenObject(int Index) {
    ResetTabsForNewObject(Index);
    if (!OptUseForm(0).Value() && !OptUseForm(1).Value() && !OptUseForm(2).Value()) {
        OptUseForm(1).SetValue(true);
        optProcOutput(optProcOutput(0).Value() ? 0 : 1).SetValue(true);
    }
    CmbOutput_Click();
    ForgetTabsOfTheOldText();
    if (sApp == "Proc") {
        // Twice: its Click handler runs for each change and the value ends where it was.
        ChkProcHasOutput.SetValue(ChkProcHasOutput.Value() == 1 ? 0 : 1);
        ChkProcHasOutput.SetValue(ChkProcHasOutput.Value() == 1 ? 0 : 1);
    }
    bProcVariables = false;
    // A static query is bound to its server, so the list is locked for it and freed for anything
    // else.
    cmbServer.SetEnabled(!g_.LocalQueryHeader.StaticSQL);
}

// False means cancelled, unreadable or without a usable server. The controls are filled only after
// those three checks, so on a false result the dialog still shows the former object.
bool frmTabProp::ChooseLocalQuery() {
    std::string path = g_.Tree ? g_.Tree->GetLocalQuery(true) : std::string();
    if (path.empty()) return false;
    std::string server, errorText;
    bool isLocal = false;
    LoadLocalQuery(g_, server, std::string(), errorText, path, isLocal, false);
    if (!errorText.empty()) {
        MsgBox(errorText, vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
        return false;
    }
    std::string noKey;
    int index = 0;
    bool prompt = true, ignoreStored = false;
    if (!bServerExists(g_, noKey, index, server, path, prompt, ignoreStored)) return false;
    txtObject.SetText(path);
    cmbServer.SetText(server);
    lblType.SetCaption("Query:");
    LblObject.SetCaption(GetObjectLabelCaption(lblType.Caption()));
    g_.sCurrentObject = path;
    SQLQuery.clear();
    // The whole header: a static query keeps the server it was bound on.
    std::string sql;
    bool isStatic = false;
    ReadLocalQueryFile(g_, sql, path, errorText, 1, isStatic);
    cmbServer.SetEnabled(!g_.LocalQueryHeader.StaticSQL);
    lblType_Change();
    return true;
}

// The editor reports a save through the flag whose address it is given. Without a save nothing is
// stale and the tabs stay. The flag is lowered again at once, so that the next edit does not start
// with this one's result.
void frmTabProp::mr_EditLocalQuery_Click() {
    std::string path = txtObject.Text();
    ViewSelectedObjectText(g_, *this, path, &bSQLChangesSavedToLocalQuery);
    if (!bSQLChangesSavedToLocalQuery) return;
    bSQLChangesSavedToLocalQuery = false;
    ForgetTabsOfTheOldText();
    int tab = Tabstrip1.Tab();
    // When tab 4 or 6 is on view, no click will come to refill what was just dropped, so its
    // handler is run by hand.
    if (tab == 4 || tab == 6) Tabstrip1_Click(tab);
}

void frmTabProp::mr_ReportNotes_Click() { ShowReportNote(g_, *this); }

// Goes down two levels from the PUBLIC node, to the servers and then their folders. A folder whose
// image is sType itself has its leaves changed without a further look. One whose image starts with
// "Folder" can hold mixed objects, so there each leaf is judged by what it stores.
void frmTabProp::ChangeDefaultIcon(const std::string& sType, const std::string& sIcon) {
    if (!g_.MainWindow) return;
    forms::Node* servers = MainForm(g_)->TreeView1.Nodes().Find("PUBLIC");
    if (!servers) return;
    for (forms::Node* server = servers->Child(); server; server = server->Next()) {
        for (forms::Node* folder = server->Child(); folder; folder = folder->Next()) {
            if (folder->Image() == sType) SetIconsUnderNode(*folder, sType, sIcon, false);
            else if (folder->Image().rfind("Folder", 0) == 0) SetIconsUnderNode(*folder, sType, sIcon, true);
        }
    }
}

// Works depth first and changes leaves only; a node with children keeps its image. An empty icon
// name leaves the branch as it is. In folder mode a leaf whose own image starts with "Folder" is
// an empty folder and is passed over.
void frmTabProp::SetIconsUnderNode(forms::Node& node, const std::string& sType, const std::string& sIcon,
                                   bool folderMode) {
    if (!node.Child() || sIcon.empty()) return;
    for (forms::Node* child = node.Child(); child; child = child->Next()) {
        if (child->Child()) {
            SetIconsUnderNode(*child, sType, sIcon, folderMode);
        } else if (!folderMode) {
            child->SetImage(sIcon);
        } else if (child->Image().rfind("Folder", 0) != 0) {
            std::string form, query, procedure;
            GetQueryAndForm(g_, child->Tag(), form, query, procedure, child->Key());
            // The stored form tells the two kinds apart: "*DATA", in any case, marks plain data
            // and belongs to "TableFolder", any other form to "QueryFolder". So an entry stored
            // with "*data" takes the new icon when sType is "TableFolder" and keeps its old one
            // when it is "QueryFolder".
            const bool dataOnly = text::UCase(form) == "*DATA";
            if ((dataOnly && sType == "TableFolder") || (!dataOnly && sType == "QueryFolder")) child->SetImage(sIcon);
        }
    }
}

// ---- Output tab.

bool frmTabProp::IsOfficeDataTarget() {
    const std::string shown = CmbOutput.Text();
    return shown == LoadResString(36) || shown == LoadResString(35) || shown == LoadResString(34);
}

// Returns a row of the application table, or -1 when nothing fits. Column 2 holds the ending and
// column 0 the name shown in the combo box. The last three characters are compared in upper case,
// so "C:\out\list.txt" looks for "TXT"; when two rows share an ending, the first one wins.
int frmTabProp::FirstApplicationFitting(const std::string& path) {
    BuildOutputAppTable(g_);
    // A shorter path has no three-letter ending, and the subtraction in the next line would wrap
    // around.
    if (path.size() < 3) return -1;
    const std::string ending = text::UCase(path.substr(path.size() - 3));
    for (std::size_t row = 0; row < 7 && row < g_.OutputAppTable.size(); ++row)
        if (text::UCase(g_.OutputAppTable[row][2]) == ending) return static_cast<int>(row);
    return -1;
}

// Tests the path against the application now shown. An empty path fits none, so callers that treat
// "no file yet" differently test for it themselves.
bool frmTabProp::ApplicationFitsFile(const std::string& path) {
    const int row = FirstApplicationFitting(path);
    return row >= 0 && g_.OutputAppTable[static_cast<std::size_t>(row)][0] == CmbOutput.Text();
}

void frmTabProp::SelectApplicationFitting(const std::string& path) {
    const int row = FirstApplicationFitting(path);
    if (row < 0) return;
    const int index = CmbOutput.FindExact(g_.OutputAppTable[static_cast<std::size_t>(row)][0]);
    // The index is set only when it differs, so the combo box's click handler is not run for a
    // choice that already stands.
    if (index >= 0 && index != CmbOutput.ListIndex()) CmbOutput.SetListIndex(index);
}

// Brings the Output tab in line with the chosen application and then records it. A file target
// first gets the whole frame enabled and is then narrowed by the file option; the printer gets the
// frame disabled. Reversing those steps would let the frame call undo the finer settings. The
// template controls come last, for both cases.
void frmTabProp::CmbOutput_Click() {
    if (bFormLoading) return;
    const bool printer = CmbOutput.Text() == LoadResString(37);
    if (!printer) {
        ChkViewFile.SetEnabled(true);
        chkOverWrite.SetEnabled(true);
        EnableFrameControls(frmOutPut, true);
        const bool temporary = OptFile(0).Value();
        chkUseTempDirOnLocalMachine.SetEnabled(temporary);
        txtStartFileName.SetEnabled(temporary);
        cmbAppend.SetEnabled(temporary);
        CmdExplorer(0).SetEnabled(!temporary);
        // Browsing for a folder makes sense only for a temporary file whose folder the report
        // names itself. With the temporary option on and the local-folder box ticked, the button
        // stays disabled.
        CmdExplorer(1).SetEnabled(temporary && chkUseTempDirOnLocalMachine.Value() != 1);
        OptUseForm(2).SetEnabled(true);
        if (CmbOutput.Text() != LoadResString(36)) {
            lblForm.SetEnabled(true);
            OptUseForm(1).SetEnabled(true);
            OptUseForm(0).SetEnabled(true);
            const std::string form = text::UCase(text::Trim(g_.sCurrentForm));
            if (!form.empty() && form != "*DATA") cmdAddForm(0).SetEnabled(true);
        } else {
            // Access takes plain data, so that option is forced and the form's label goes grey;
            // the form name itself stays in the label.
            OptUseForm(2).SetValue(true);
            lblForm.SetEnabled(false);
        }
        // Only a person can choose another file, so a hidden run keeps the loaded settings.
        const std::string file = text::Trim(txtFileLocation(0).Text());
        if (Visible() && OptFile(1).Value() && !file.empty() && !ApplicationFitsFile(file) && Tabstrip1.TabEnabled(2))
            CmdExplorer_Click(0);
        RefreshOutputButtons();
    } else {
        EnableFrameControls(frmOutPut, false);
        ChkViewFile.SetEnabled(false);
        chkOverWrite.SetEnabled(false);
        CmdOptions.SetEnabled(true);
        // The printer formats: data only becomes the default formatting for the run, while the
        // stored choice stays as it was.
        if (OptUseForm(2).Value()) {
            const bool wasLoading = bFormLoading;
            // With bFormLoading raised, OptUseForm_Click returns at its first line and row 5 is
            // left alone.
            bFormLoading = true;
            OptUseForm(1).SetValue(true);
            bFormLoading = wasLoading;
        }
        OptUseForm(2).SetEnabled(false);
        OptUseForm(1).SetEnabled(true);
        OptUseForm(0).SetEnabled(true);
        chkColumnHeaders.SetEnabled(false);
    }
    // A stack has no application of its own to store, so row 7 is left alone for it. For a report
    // the value stored is what GetOutputApplication returns for the shown name, not the localised
    // text.
    if (!IsStackNode(SelectedTreeNode(g_)))
        RecordChange(7, "Application", GetOutputApplication(g_, CmbOutput.Text(), true));
    const bool office = IsOfficeDataTarget();
    // Done before the controls are enabled below: a template for another application is dropped
    // here, and templateOn must see the box as it stands afterwards. Clearing it runs
    // chkTemplate_Click, which records the change.
    if (office && chkTemplate.Value() == 1 && !ApplicationFitsFile(text::Trim(txtFileLocation(1).Text())))
        chkTemplate.SetValue(0);
    chkTemplate.SetEnabled(office);
    const bool templateOn = office && chkTemplate.Value() == 1;
    txtFileLocation(1).SetEnabled(templateOn);
    CmdExplorer(3).SetEnabled(templateOn);
}

// Column headers are a choice only for plain data. Access forces them on and locks the box; with a
// form or the default formatting the box is locked but keeps its value.
void frmTabProp::RefreshOutputButtons() {
    if (bFormLoading) return;
    const std::string type = GetOutputApplication(g_, CmbOutput.Text(), true);
    if (OptUseForm(2).Value()) {
        if (type == "Access") {
            chkColumnHeaders.SetValue(1);
            chkColumnHeaders.SetEnabled(false);
        } else {
            chkColumnHeaders.SetEnabled(true);
        }
    } else {
        chkColumnHeaders.SetEnabled(false);
    }
    if (CmbOutput.Text() == LoadResString(37)) {
        CmdOptions.SetEnabled(true);
        return;
    }
    const std::string file = text::Trim(txtFileLocation(0).Text());
    // A fixed file that is empty or does not fit the application matches neither branch, and the
    // button keeps the state the caller gave it.
    if (OptFile(1).Value() && !file.empty() && ApplicationFitsFile(file)) CmdOptions.SetEnabled(IsOfficeDataTarget());
    else if (OptFile(0).Value()) CmdOptions.SetEnabled(IsOfficeDataTarget());
}

void frmTabProp::WarnTemplateIsTarget() {
    MsgBox(LoadResString(41113), vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
}

// Index 0 writes to a temporary file, 1 to a fixed one. The two sets of controls exclude each
// other, so each branch disables what the other one needs.
void frmTabProp::OptFile_Click(int Index) {
    if (bFormLoading) return;
    if (Index == 1) {
        chkUseTempDirOnLocalMachine.SetEnabled(false);
        txtStartFileName.SetEnabled(false);
        cmbAppend.SetEnabled(false);
        CmdExplorer(1).SetEnabled(false);
        CmdExplorer(0).SetEnabled(true);
        ChkViewFile.SetEnabled(true);
        // Only a person can choose the file; a hidden dialog keeps what it was given.
        const std::string file = text::Trim(txtFileLocation(0).Text());
        if (Visible() && (file.empty() || !ApplicationFitsFile(file))) {
            CmdExplorer_Click(0);
            if (text::Trim(txtFileLocation(0).Text()).empty()) {
                OptFile(0).SetValue(true); // runs this handler for the temporary file
                // The nested call has already set the controls and recorded "0" for the temporary
                // file; going on would apply the fixed-file steps over it.
                return;
            }
        }
        CmdOptions.SetEnabled(true);
    } else {
        CmdExplorer(0).SetEnabled(false);
        CmdOptions.SetEnabled(false);
        txtStartFileName.SetEnabled(true);
        cmbAppend.SetEnabled(true);
        chkUseTempDirOnLocalMachine.SetEnabled(true);
        CmdExplorer(1).SetEnabled(chkUseTempDirOnLocalMachine.Value() != 1);
    }
    RefreshOutputButtons();
    RecordChange(8, "bUseFile", OptFile(1).Value() ? "1" : "0");
}

void frmTabProp::OptFile_GotFocus(int Index) {
    (void)Index;
    SkipHiddenVariablesTab();
}

// Acts only while tab 4 is on view with its first box disabled. Focus that reaches an output or
// procedure control in that state is moved on to the first control of tab 5.
void frmTabProp::SkipHiddenVariablesTab() {
    if (Tabstrip1.Tab() != 4 || ChkVariables(0).Enabled()) return;
    Tabstrip1.SetTab(5);
    FocusFirstControlOfTab(5);
}

// Index 0 picks the output file, 3 the template, 1 the temporary folder for output and 2 the one
// for procedures. The boxes are numbered differently: buttons 1 and 2 belong to txtTempDir 0 and
// 1, buttons 0 and 3 to txtFileLocation 0 and 1.
void frmTabProp::CmdExplorer_Click(int Index) {
    if (Index == 1 || Index == 2) {
        forms::TextBox& box = txtTempDir(Index == 1 ? 0 : 1);
        const std::string folder = BrowseForFolder(OwnerHandle(*this), LoadResString(7071), box.Text());
        if (folder.empty()) return;
        // The ending separator is needed because txtStartFileName_LostFocus appends the file name
        // to this text directly.
        const std::string shown = WithSeparator(folder);
        box.SetText(shown);
        SaveLastFilePath(g_, shown, true);
        return;
    }
    const bool templateFile = Index == 3;
    forms::TextBox& box = txtFileLocation(templateFile ? 1 : 0);
    std::string filter, title, extension;
    GetExtensionOfApp(g_, filter, title, extension, CmbOutput.Text(), templateFile ? 3 : 0);
    const std::string current = text::Trim(box.Text());
    std::string start = current;
    if (current.empty() || !ApplicationFitsFile(current)) start = vyk::path::Join(GetLastFilePath(g_), "*" + extension);
    CommonDialog1.SetFileName(start);
    CommonDialog1.SetFilter(filter);
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(title);
    CommonDialog1.SetDefaultExt(extension);
    // Makes Cancel raise an error, which the handler below takes as "keep the present file".
    CommonDialog1.SetCancelError(true);
    CommonDialog1.SetFlags(templateFile ? 0x1004 : 0x2004);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        // Changing the application can open this dialog because the file no longer fits. After a
        // cancel the application goes back to one that fits the file still in the box; the combo
        // box's handler then finds a match and does not ask again.
        if (!templateFile) SelectApplicationFitting(text::Trim(txtFileLocation(0).Text()));
        return;
    }
    std::string chosen = CommonDialog1.FileName();
    const std::string other = txtFileLocation(templateFile ? 0 : 1).Text();
    if (!chosen.empty() && chosen == other) WarnTemplateIsTarget();
    box.SetText(chosen);
    SaveLastFilePath(g_, FolderOf(txtFileLocation(0).Text()), true);
    // A new target is created empty here; a template has to bring its own content and is left
    // alone.
    if (!templateFile) CreateEmptyTargetFile(g_, extension, chosen);
}

// For an application the options dialog needs the target file to exist, so a missing fixed file is
// created first if the user agrees. Answering no empties the path and ends the call without a
// recorded command line. The printer has no file and goes straight to its own settings.
void frmTabProp::CmdOptions_Click() {
    if (bFormLoading) return;
    if (CmbOutput.Text() != LoadResString(37)) {
        if (OptFile(1).Value() && !FileExists(txtFileLocation(0).Text())) {
            const int answer = MsgBox(InsertStrings({txtFileLocation(0).Text()}, LoadResString(30122)),
                                      vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle);
            if (answer != vbYes) {
                txtFileLocation(0).SetText("");
                CheckButtons();
                return;
            }
            std::string path = txtFileLocation(0).Text();
            // The last four characters serve as the extension, put in lower case:
            // "C:\out\LIST.TXT" gives ".txt". The cast to unsigned char matters because
            // std::tolower is undefined for negative values.
            std::string ext = text::Right(path, 4);
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!CreateEmptyTargetFile(g_, ext, path)) return;
        }
    }
    try {
        if (CmbOutput.Text() != LoadResString(37)) {
            ShowTargetOptions(g_, *this);
        } else {
            ShowReportPrintSettings(g_, *this);
        }
    } catch (const vyk::com::VbError&) {
        // A target or print dialog that fails to come up leaves the settings as they were.
    }
    RecordChange(17, "CommandLine", sCreatedCommandLine);
}

void frmTabProp::chkOverWrite_Click() {
    if (bFormLoading) return;
    RecordIfChanged(14, "OverWrite", Digits(chkOverWrite.Value()), text::Trim(chkOverWrite.Tag()));
}

void frmTabProp::ChkViewFile_Click() {
    if (bFormLoading) return;
    RecordIfChanged(13, "bViewFile", Digits(ChkViewFile.Value()), text::Trim(ChkViewFile.Tag()));
}

void frmTabProp::cmbAppend_Click() {
    if (bFormLoading) return;
    // The position in the list is stored, not the text, so reordering the entries would change the
    // meaning of saved reports.
    RecordIfChanged(11, "TempEnd", Digits(cmbAppend.ListIndex()), text::Trim(cmbAppend.Tag()));
}

void frmTabProp::txtFileLocation_Change(int Index) {
    if (Index == 0) RecordIfChanged(12, "FileLocation", txtFileLocation(0).Text(), txtFileLocation(0).Tag());
    else RecordChange(38, "TempPlateFileLocation", txtFileLocation(1).Text());
}

void frmTabProp::txtStartFileName_Change() {
    RecordIfChanged(10, "TempBegin", txtStartFileName.Text(), txtStartFileName.Tag());
}

// Checks the name by trying it: a file that already exists counts as usable, otherwise one is
// created and removed again. Empty names and names with a separator, such as "sub/list", are
// refused without a try, as they would lead out of the chosen folder. A refusal shows a message
// and returns the focus to the box.
void frmTabProp::txtStartFileName_LostFocus() {
    const std::string folder =
        txtTempDir(0).Text() == LoadResString(41003) ? GetTempDirectory(g_) : txtTempDir(0).Text();
    const std::string start = txtStartFileName.Text();
    const std::string path = folder + start;
    bool usable = false;
    if (!start.empty() && start.find_first_of("\\/") == std::string::npos) {
        if (FileExists(path)) {
            // Mode "wx" fails when the file exists, so a file that appears between the two steps
            // is not emptied.
            usable = true;
        } else if (FILE* f = std::fopen(path.c_str(), "wx")) {
            std::fclose(f);
            std::string error;
            RemoveFile(path, error);
            usable = true;
        }
    }
    if (usable) return;
    MsgBox(InsertStrings({start}, LoadResString(30126)), vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle,
           g_.OwnHelpFile, 30126);
    if (Visible() && txtStartFileName.Enabled()) txtStartFileName.SetFocus();
}

void frmTabProp::txtTempDir_Change(int Index) {
    forms::TextBox& box = txtTempDir(Index);
    // While the machine's own temporary folder is used, the box shows a placeholder and its Tag
    // keeps the folder the report names.
    const std::string folder = box.Text() == LoadResString(41003) ? box.Tag() : box.Text();
    if (Index == 0) RecordChange(9, "TempDir", folder);
    else RecordChange(25, "ProcTempDir", folder);
}

void frmTabProp::chkTemplate_Click() {
    // Recorded before the check. If the tick is then refused, clearing the box runs this handler
    // again and overwrites row 39 with "0".
    RecordChange(39, "ChkTemplate", Digits(chkTemplate.Value()));
    bool on = chkTemplate.Value() == 1;
    // Only a person's tick is checked against the application (and may choose another template).
    if (on && !bFormLoading && Visible() && !ApplicationFitsFile(text::Trim(txtFileLocation(1).Text()))) {
        CmdExplorer_Click(3);
        if (!ApplicationFitsFile(text::Trim(txtFileLocation(1).Text()))) {
            chkTemplate.SetValue(0); // runs this handler for the unchecked box
            return;
        }
    }
    txtFileLocation(1).SetEnabled(on);
    CmdExplorer(3).SetEnabled(on);
}

// Shared by the output and procedure folders. Ticking parks the folder in the box's Tag and shows
// a placeholder; unticking brings it back, or the temporary directory when nothing was parked.
void frmTabProp::UseLocalTempFolder(forms::CheckBox& box, forms::TextBox& folder, forms::CommandButton& browse,
                                    int row, const char* name) {
    RecordChange(row, name, Digits(box.Value()));
    if (box.Value() == 1) {
        // The Tag must be set before the text changes, because txtTempDir_Change reads the folder
        // from it as soon as it sees the placeholder. With "D:\out/" in the box, that folder goes
        // to the Tag and is what gets recorded. The test keeps a second tick from parking the
        // placeholder itself.
        if (folder.Text() != LoadResString(41003)) folder.SetTag(folder.Text());
        folder.SetText(LoadResString(41003));
        browse.SetEnabled(false);
    } else {
        const std::string kept = folder.Tag();
        folder.SetText(kept.empty() ? GetTempDirectory(g_) : kept);
        browse.SetEnabled(true);
    }
}

void frmTabProp::chkUseTempDirOnLocalMachine_Click() {
    UseLocalTempFolder(chkUseTempDirOnLocalMachine, txtTempDir(0), CmdExplorer(1), 35, "bLocalTempDir");
}

// ---- Procedure tab.

void frmTabProp::chkProcUseTempLocalDir_Click() {
    UseLocalTempFolder(chkProcUseTempLocalDir, txtTempDir(1), CmdExplorer(2), 36, "bProcUseTempLocalDir");
}

// Switches three groups of controls, one flag each. The flags are non-const references, so callers
// pass named variables, not literals, though their values are not changed here. The folder button
// depends on more than these flags and is worked out at the end.
void frmTabProp::EnableProcOutputGroups(bool& bTempFile, bool& bFixedFile, bool& bSpecificFile) {
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &chkProcOutput(0), &lblProcStartFilename, &lblProcEndFileName, &TxtProcStartFilename,
             &chkProcUseTempLocalDir, &CmbProcEndFileName, &lblExtension, &cmbExtension, &txtTempDir(1)})
        c->SetEnabled(bTempFile);
    cmdProcOutput(0).SetEnabled(bFixedFile);
    lblProcOutput.SetEnabled(bFixedFile);
    chkProcOutput(1).SetEnabled(bSpecificFile);
    cmdProcOutput(1).SetEnabled(bSpecificFile);
    txtVarProcOutput.SetEnabled(bSpecificFile);
    RefreshProcFolderButton();
}

// The button is for a folder the user may name: the path comes from the variable, a temporary file
// is used, and the local folder is not ticked. If one of the three fails, it is disabled.
void frmTabProp::RefreshProcFolderButton() {
    CmdExplorer(2).SetEnabled(chkProcUseTempLocalDir.Value() != 1 && chkProcOutput(0).Value() &&
                              optProcOutput(0).Value());
}

void frmTabProp::ChkProcHasOutput_Click() {
    if (ChkProcHasOutput.Value() == 1) {
        bool off = false, off2 = false, off3 = false;
        EnableProcOutputGroups(off, off2, off3);
        optProcOutput(0).SetEnabled(false);
        optProcOutput(1).SetEnabled(false);
        ChkProcPostProcesssing.SetEnabled(false);
        // Needed after the group call, since RefreshProcFolderButton looks at the values of the
        // options and not at this box, and may have enabled the button just before.
        CmdExplorer(2).SetEnabled(false);
    } else {
        optProcOutput(0).SetEnabled(true);
        optProcOutput(1).SetEnabled(true);
        ChkProcPostProcesssing.SetEnabled(true);
        // The option's own handler is run for the current choice, so the groups come back as they
        // were before the box was ticked.
        optProcOutput_Click(optProcOutput(0).Value() ? 0 : 1);
    }
    RecordIfChanged(22, "bCheckProcOutput", Digits(ChkProcHasOutput.Value()), text::Trim(ChkProcHasOutput.Tag()));
}

void frmTabProp::ChkProcHasOutput_GotFocus() { SkipHiddenVariablesTab(); }

// Index 0 passes the path in a variable, 1 uses a fixed file. The enabling also runs while the
// dialog loads, so the controls start out right; asking for a file and recording wait until
// loading is over.
void frmTabProp::optProcOutput_Click(int Index) {
    bool temporary = Index == 0 && chkProcOutput(0).Value();
    bool fixed = Index == 1;
    bool specific = Index == 0 && chkProcOutput(1).Value();
    EnableFrameControls(frmProcVarOutput, Index == 0);
    EnableProcOutputGroups(temporary, fixed, specific);
    // The group call has disabled the button of the way not chosen. Both must stay available under
    // index 0, or the user could not switch between temporary and specific file.
    chkProcOutput(0).SetEnabled(Index == 0);
    chkProcOutput(1).SetEnabled(Index == 0);
    if (bFormLoading) return;
    if (Index == 1 && lblProcOutput.Caption().empty() && Visible()) {
        cmdProcOutput_Click(0);
        if (lblProcOutput.Caption().empty()) {
            optProcOutput(0).SetValue(true); // runs this handler for the variable's path
            return;
        }
    }
    RefreshProcFolderButton();
    RecordChange(24, "OptProcOutput", optProcOutput(1).Value() ? "1" : "0");
}

void frmTabProp::chkProcOutput_Click(int Index) {
    bool temporary = Index == 0;
    bool fixed = false;
    bool specific = Index == 1;
    EnableProcOutputGroups(temporary, fixed, specific);
    chkProcOutput(0).SetEnabled(true);
    chkProcOutput(1).SetEnabled(true);
    if (bFormLoading) return;
    if (Index == 1 && txtVarProcOutput.Text().empty() && Visible()) {
        cmdProcOutput_Click(1);
        if (txtVarProcOutput.Text().empty()) {
            // With the flag raised, the nested click still sets the groups for the temporary file
            // but returns before it records. The flag can simply be lowered afterwards, because
            // this point is reached only when it was down; row 33 then gets "0" below.
            bFormLoading = true;
            chkProcOutput(0).SetValue(true);
            bFormLoading = false;
        }
    }
    RefreshProcFolderButton();
    RecordChange(33, "chkProcOutput", chkProcOutput(1).Value() ? "1" : "0");
}

void frmTabProp::ChkProcPostProcesssing_Click() {
    RecordIfChanged(23, "bCheckProcPostProcessing", Digits(ChkProcPostProcesssing.Value()),
                    text::Trim(ChkProcPostProcesssing.Tag()));
}

// The three built-in patterns are stored as their position and any other as typed: "*.htm" becomes
// "1", while "*.xml" stays "*.xml". The order of the array is thus part of the saved format.
void frmTabProp::RecordExtension() {
    static constexpr const char* kBuiltIn[] = {"*.csv", "*.htm", "*.txt"};
    const std::string shown = cmbExtension.Text();
    for (int i = 0; i < 3; ++i)
        if (shown == kBuiltIn[i]) {
            RecordChange(32, "sExten", Digits(i));
            return;
        }
    RecordChange(32, "sExten", shown);
}

void frmTabProp::cmbExtension_Click() {
    if (!bFormLoading) RecordExtension();
}

void frmTabProp::cmbExtension_LostFocus() {
    // Catches an extension typed into the box, which raises no list click.
    if (!bFormLoading) RecordExtension();
}

void frmTabProp::CmbProcEndFileName_Click() {
    if (bFormLoading) return;
    RecordIfChanged(27, "ProcTempEnd", Digits(CmbProcEndFileName.ListIndex()), text::Trim(CmbProcEndFileName.Tag()));
}

void frmTabProp::cmdProcOutput_Click(int Index) {
    const std::string current = Index == 1 ? txtVarProcOutput.Text() : lblProcOutput.Caption();
    CommonDialog1.SetFileName(current.empty() ? vyk::path::Join(GetLastFilePath(g_), "*.txt") : current);
    CommonDialog1.SetFilter(LoadResString(30120));
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(LoadResString(30121));
    CommonDialog1.SetDefaultExt("");
    CommonDialog1.SetCancelError(true);
    CommonDialog1.SetFlags(0x2004);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        return;
    }
    const std::string chosen = CommonDialog1.FileName();
    // Setting the text or the caption raises that control's change handler, and there the new path
    // is recorded.
    if (Index == 1) txtVarProcOutput.SetText(chosen);
    else lblProcOutput.SetCaption(chosen);
    SaveLastFilePath(g_, FolderOf(chosen), true);
}

// Only index 2, an object of a freely chosen kind, changes which tabs apply: 1 and 2 for tables
// and queries, 3 for procedures. Any index ends with the buttons checked and, for a fixed file,
// with the application matched to that file.
void frmTabProp::ResetTabsForNewObject(int Index) {
    if (Index == 2) {
        forms::Node* node = SelectedTreeNode(g_);
        const std::string key = node ? node->Key() : std::string();
        const bool procedure = lblType.Caption() == "Procedure:";
        Tabstrip1.SetTabEnabled(1, !procedure);
        Tabstrip1.SetTabEnabled(2, !procedure);
        Tabstrip1.SetTabEnabled(3, procedure);
        // Refilling the combo box and the tabs would otherwise count as the user's changes. The
        // flag comes down before the procedure box is toggled, because the option handler behind
        // it records only when it is down.
        bFormLoading = true;
        std::string selection = sApp;
        FillOutputCombo(g_, selection, CmbOutput, "aOutputOptions", procedure || bNSQuery);
        if (!procedure) {
            // Each tab is set up from the stored report once. A second object chosen in the same
            // dialog must not overwrite what the user has entered there since.
            if (!bOutputTabSetUp) {
                SetUpOutputOptions(key, lblForm.Caption(), false);
                bOutputTabSetUp = true;
            }
            bFormLoading = false;
        } else {
            if (!bProctabSetUp) {
                TabProcSetUP(key);
                bProctabSetUp = true;
                ChkProcHasOutput_Click();
            }
            bFormLoading = false;
            // Twice, so that the groups follow the box while its value stays.
            ChkProcHasOutput.SetValue(ChkProcHasOutput.Value() == 1 ? 0 : 1);
            ChkProcHasOutput.SetValue(ChkProcHasOutput.Value() == 1 ? 0 : 1);
        }
        // Comes after the choice by kind and overrides it: with bNSQuery set, the formatting,
        // output and procedure tabs are all closed.
        if (bNSQuery)
            for (int tab : {1, 2, 3}) Tabstrip1.SetTabEnabled(tab, false);
    }
    CheckButtons();
    if (OptFile(1).Value() && CmbOutput.Text() != "Proc") SelectApplicationFitting(text::Trim(txtFileLocation(0).Text()));
}

void frmTabProp::lblProcOutput_Change() {
    RecordIfChanged(28, "ProcFileLocation", lblProcOutput.Caption(), lblProcOutput.Tag());
}

void frmTabProp::TxtProcStartFilename_Change() {
    RecordIfChanged(26, "ProcTempBegin", TxtProcStartFilename.Text(), TxtProcStartFilename.Tag());
}

void frmTabProp::txtVarProcOutput_Change() {
    RecordIfChanged(34, "ProcFixedVarLocation", txtVarProcOutput.Text(), txtVarProcOutput.Tag());
}

// ---- Miscellaneous tab and mail.

void frmTabProp::ChkSeperateMemorySpace_Click() {
    RecordChange(18, "bUseSeperateMemory", Digits(ChkSeperateMemorySpace.Value()));
}

void frmTabProp::txtRowLimit_Change() {
    if (bFormLoading) return;
    std::string limit = txtRowLimit.Text();
    const std::string number = text::Trim(limit);
    // The run hands the limit on as a 32-bit number: anything else means no limit.
    if (!IsWholeNumber(number) || number.size() > 10 ||
        std::strtoll(number.c_str(), nullptr, 10) > std::numeric_limits<std::int32_t>::max()) {
        // Text that is not a limit is wiped, and the nested call records the empty value. A box
        // that is already empty would raise no such call, so it falls through and is recorded
        // here.
        if (!limit.empty()) {
            txtRowLimit.SetText(""); // runs this handler for the empty limit
            return;
        }
        limit.clear();
    }
    RecordIfChanged(19, "RowLimit", limit, txtRowLimit.Tag());
}

void frmTabProp::txtRowLimit_LostFocus() { txtRowLimit_Change(); }

// The scroll bar serves as a pair of step buttons resting at 100: a value below steps the limit up
// by 100, one above steps it down. From "250" the steps lead to 350 or 150, and from "50" down to
// 0. Without a limit, up starts at 100 and down does nothing.
void frmTabProp::VScroll1_Change() {
    if (VScroll1.Value() == 100) return;
    const std::string limit = text::Trim(txtRowLimit.Text());
    const bool numeric = IsWholeNumber(limit) && limit.size() <= 10;
    const long long current = numeric ? std::strtoll(limit.c_str(), nullptr, 10) : 0;
    if (VScroll1.Value() < 100) {
        const long long up = numeric ? current + 100 : 100;
        // Worked out in 64 bits and then capped, so 2147483600 goes to 2147483647 and does not
        // overflow.
        txtRowLimit.SetText(std::to_string(std::min<long long>(up, std::numeric_limits<std::int32_t>::max())));
    } else if (numeric) {
        txtRowLimit.SetText(std::to_string(std::max<long long>(current - 100, 0)));
    }
    // Back to the middle so that the next click has room either way. The change event this raises
    // ends at the first line.
    VScroll1.SetValue(100);
}

// bCheckBox tells whether a tick or the mail button asked for the set-up. Without the mail
// component the mail controls are cleared and disabled for good. A cancelled wizard takes back the
// ticks only when a tick started it, as the button must not alter them. Clearing the boxes does
// not lead back here, since their handlers act on a value of 1.
void frmTabProp::SetUpEmail(bool bCheckBox) {
    forms::Node* node = SelectedTreeNode(g_);
    BvMAil& mail = MailClientOf(g_, *this);
    // The namespace is spelled out because the member of the same name would hide the free
    // function.
    switch (vykbv::SetUpEmail(g_, mail, node ? node->Key() : std::string(), bCheckBox)) {
    case MailSetUp::ComponentMissing:
        for (forms::CheckBox* box : {&chkSendEmailUI, &chkSendEmailJob, &chkAttachreport}) {
            box->SetEnabled(false);
            box->SetValue(0);
        }
        cmdEmail.SetEnabled(false);
        break;
    case MailSetUp::WizardCancelled:
        if (bCheckBox) {
            chkSendEmailUI.SetValue(0);
            chkSendEmailJob.SetValue(0);
        }
        break;
    case MailSetUp::AlreadySetUp:
    case MailSetUp::WizardFinished:
        break;
    }
}

// A hidden dialog carries a run: nobody is there to set up a message.
void frmTabProp::chkSendEmailUI_Click() {
    if (!bFormLoading && Visible() && chkSendEmailUI.Value() == 1) SetUpEmail(true);
}

void frmTabProp::chkSendEmailJob_Click() {
    if (!bFormLoading && Visible() && chkSendEmailJob.Value() == 1) SetUpEmail(true);
}

void frmTabProp::cmdEmail_Click() {
    if (!bFormLoading) SetUpEmail(false);
}

void frmTabProp::chkAttachreport_GotFocus() { SetCmdTabStops(false); }

void frmTabProp::cmdEmail_GotFocus() { SetCmdTabStops(true); }

int frmTabProp::SaveMailValues(const std::string& key) { return vykbv::SaveMailValues(g_, key, MailClientOf(g_, *this)); }

} // namespace vykbv
