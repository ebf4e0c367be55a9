// The report properties dialog's tabs: moving between them (the tabs filled on first use, help
// ids and the focus), the Variables and Global-variables tabs' buttons, and the Security tab's
// list of entries and rights.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>

#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/GatherRunVariables.h"
#include "vykbv/variables/VariablesTab.h"
#include "vykbv/variables/frmDate.h"
#include "vykbv/variables/frmVarList.h"

namespace vykbv {
namespace {

// Tabs 0 to 8 take part in the focus rule; the Vortiq tab is never entered that way.
constexpr int kFocusTabs = 9;

// The result may be null, for one when there is no main window, so callers test the node before
// using it.
forms::Node* SelectedTreeNode(const Globals& g) {
    return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr;
}

// The search starts and ends at position 0, so this is a prefix test. A null node gives false,
// which lets callers use the node without a further test once this has returned true.
bool IsStackNode(const forms::Node* node) { return node && node->Image().rfind("Stack", 0) == 0; }

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut falls on a
    // character's first byte and never inside one. With count 8 and nine plain letters, the ninth
    // letter at index 8 finds chars equal to 8, and the first eight are returned.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) return text.substr(0, i);
    }
    return text;
}

// Expects a number that is not negative and keeps its last two digits: 7 gives "07" and 123 gives
// "23".
std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10); }

} // namespace

// ---- Tab navigation.

void frmTabProp::Tabstrip1_Click(int& PreviousTab) {
    // Tab changes made while the form loads must neither fill a tab nor count as the previous tab.
    if (bFormLoading) return;
    // Kept for two later uses: Tabstrip1_GotFocus takes its direction from it, and a Security tab
    // that cannot be filled sends the user back to it.
    iPreviousTab = PreviousTab;
    const int tab = Tabstrip1.Tab();
    // Each tab has its own block of a hundred help ids, so tab 4 gives 2400. A stack replaces that
    // with 2450 further down.
    SetHelpContextID(2000 + 100 * tab);
    // The other tabs need no filling on first use.
    if (tab != 4 && tab != 6 && tab != 7) return;
    forms::Node* node = SelectedTreeNode(g_);
    const bool stack = IsStackNode(node);
    vyk::com::Object product;
    // A stack has no server object of its own here, so product stays empty for it. For the rest,
    // index 0 is refused like a negative one: valid servers start at 1.
    if (!stack) {
        if (iServerIndex <= 0 || iServerIndex >= static_cast<int>(g_.ServerList.size())) return;
        if (!EnsureServerObject(g_, static_cast<std::int16_t>(iServerIndex))) return;
        product = g_.ServerList[static_cast<std::size_t>(iServerIndex)].oProduct;
    }
    if (tab == 4) {
        if (stack) SetHelpContextID(2450);
        if (!bVariablesSetUp) {
            g_.RunReportList.clear();
            g_.bRunReportListStarted = false;
            HourglassOn(g_);
            bool cancelled = false;
            bool filled = false;
            if (stack) {
                // Cleared first, so that a set flag after the gathering can only come from this
                // run and tells a cancelled prompt from a plain failure.
                g_.bCancelled = false;
                const std::string jobSet = g_.MainWindow ? MainForm(g_)->sStackSchJobSubKey : std::string();
                filled = GatherRunVariables(g_, *this, node->Key(), bRunningstack, false, jobSet);
                cmdPropigate.SetVisible(filled);
                if (!filled && g_.bCancelled) {
                    // In an unattended run the main window is told of the cancel through this
                    // flag.
                    if (g_.bUnattended && g_.MainWindow) MainForm(g_)->bRunInSepMemAndSignOnCancelled = true;
                    cancelled = true;
                }
            } else {
                filled = TabVariablesSetup(product, false, false);
            }
            // Without variables the grid is still laid out, then disabled together with its check
            // box and reset button.
            if (!filled) {
                std::int16_t columns = stack ? 4 : 0;
                SetUpVariableGrid(g_, -1, MSFlexGrid1, columns);
            }
            MSFlexGrid1.SetEnabled(filled);
            ChkVariables(0).SetEnabled(filled);
            CmdResetVariableValues.SetEnabled(filled);
            // A plain failure also counts as set up, so the disabled grid stays and the work is
            // not repeated at each visit. Only a cancel leaves the flag down.
            if (!cancelled) bVariablesSetUp = true;
            HourglassOff(g_);
            // The next visit to the tab asks again after a cancelled prompt.
            if (cancelled) Tabstrip1.SetTab(PreviousTab);
        }
        // This also runs on visits where the tab was filled before, so a cancel window still
        // showing is closed in either case.
        if (CancelWindowShowing(g_)) SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
        return;
    }
    if (tab == 6) {
        if (!Tabstrip1.TabEnabled(6) || bScheduleSetUp) return;
        HourglassOn(g_);
        RestoreColumnWidths(g_, Name(), lvJobs);
        // A new job starts from the time now, which the spin bars then move; it shows at once,
        // while the service is looked at.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        lblHours.SetCaption(TwoDigits(local.tm_hour));
        lblMinutes.SetCaption(TwoDigits(local.tm_min));
        // As on the Variables tab, the flag is cleared so that a cancel during the set-up can be
        // told from a failure.
        g_.bCancelled = false;
        const bool ready = TabScheduleSetUp(product);
        HourglassOff(g_);
        if (!ready && g_.bCancelled) {
            // A cancelled prompt is no failure: the tab stays unfilled and asks again next time.
            bScheduleSetUp = false;
            Tabstrip1.SetTab(PreviousTab);
            return;
        }
        if (!ready) {
            // After a failure the tab counts as set up with its controls off, so it is not tried
            // again on the next click. The timer below is switched on only when the set-up is
            // waiting for the service.
            for (forms::Control* c : ScheduleControls()) c->SetEnabled(false);
            bScheduleSetUp = true;
            // A service that is only stopped may be started while the dialog is up.
            tmrScheduleService.SetEnabled(bScheduleWaitsForService_);
            return;
        }
        bScheduleSetUp = true;
        UpdateAddJobButton(nullptr);
        return;
    }
    // The list's enabled state doubles as the mark that the tab is filled: TabSecuritySetUp
    // enables it, and later visits stop here.
    if (!Tabstrip1.TabEnabled(7) || lvUsers.Enabled()) return;
    if (TabSecuritySetUp()) {
        RestoreColumnWidths(g_, "Security", lvUsers);
    } else {
        // The tab is disabled before the move back, so it cannot be filled again by another click.
        Tabstrip1.SetTabEnabled(7, false);
        Tabstrip1.SetTab(iPreviousTab);
    }
}

void frmTabProp::Tabstrip1_GotFocus() {
    const int current = Tabstrip1.Tab();
    if (!Tabstrip1.TabEnabled(current)) {
        // One full round at most: with no usable tab the focus stays where it is.
        const int step = current > iPreviousTab ? 1 : kFocusTabs - 1;
        int found = -1;
        for (int tried = 1, tab = current; tried <= kFocusTabs; ++tried) {
            // A step of 8 modulo 9 is one tab back: from 5, (5 + 8) % 9 gives 4, and from 0 it
            // gives 8. The inner modulo first brings a current tab of 9 or more into the range 0
            // to 8.
            tab = (tab % kFocusTabs + step) % kFocusTabs;
            if (Tabstrip1.TabEnabled(tab)) {
                found = tab;
                break;
            }
        }
        if (found < 0) return;
        Tabstrip1.SetTab(found);
    }
    FocusFirstControlOfTab(Tabstrip1.Tab());
    // Updated last, because the search above needs the old value to know which way the user was
    // moving.
    iPreviousTab = Tabstrip1.Tab();
}

void frmTabProp::Tabstrip1_MouseDown(int Button, int Shift, double X, double Y) { Form_MouseDown(Button, Shift, X, Y); }

// ---- The Variables tab.

bool frmTabProp::TabVariablesSetup(vyk::com::Object& oLocalVyk, bool bStackCalledMe, bool bSchJobLookUp) {
    (void)bSchJobLookUp; // the stack's gathering fills its own grid and job values
    // For a call from the stack there is nothing to do here, and the answer is success.
    if (bStackCalledMe) return true;
    // A table takes no variables, so the caller shows the disabled grid.
    if (lblType.Caption() == "Table:") return false;
    if (!EnsureServerConnected(g_, static_cast<std::int16_t>(iServerIndex), true)) return false;
    bool hasVars = false;
    const bool found = lblType.Caption() == "Procedure:" ? RunProc(oLocalVyk, txtObject.Text(), true)
                                                          : QuerySetUp(oLocalVyk, true, false, hasVars, this, std::string());
    // Finding the object is not enough: with no prompted variables the grid is left alone and the
    // caller disables it.
    if (!found || g_.PromptedVariables.empty()) return false;
    forms::Node* node = SelectedTreeNode(g_);
    FillReportVariableGrid(g_, MSFlexGrid1, node ? node->Key() : std::string(), Image_checkBox);
    return true;
}

// The value column is the last but one: with 5 columns it is column 3, since 3 + 2 = 5. Cell moves
// made while the grid is being saved are ignored, so they do not switch the buttons.
void frmTabProp::MSFlexGrid1_EnterCell() {
    if (bSavingGrid_) return;
    bool valueColumn = MSFlexGrid1.Cols() == MSFlexGrid1.Col() + 2;
    EnableVariableButtons(valueColumn);
}

// The argument is also an output: on return it tells whether the copy button was enabled, not what
// was passed in. Callers therefore hand over a variable they can afford to have changed.
void frmTabProp::EnableVariableButtons(bool& bEnable) {
    cmdDate.SetEnabled(bEnable);
    cmdVarList.SetEnabled(bEnable);
    // Copying makes sense only if another row shares the variable's name, so the twin is looked
    // for once the cell is known to be a value cell.
    if (bEnable) bEnable = CurrentRowHasTwin(MSFlexGrid1);
    cmdPropigate.SetEnabled(bEnable);
}

void frmTabProp::cmdDate_Click() {
    {
        frmDate dialog(g_);
        dialog.Load();
        // The grid, the flag and the server index are all handed over before NowSetUp runs. The
        // enclosing block destroys the dialog before the focus goes back to the grid.
        dialog.setMSflex(MSFlexGrid1);
        dialog.bPlaceDataInArray = MSFlexGrid1.Cols() == 5;
        dialog.iServerIndex = iServerIndex;
        dialog.NowSetUp();
        dialog.Show(vbModal, this);
    }
    // The focus cannot go to a hidden or disabled control, and either state may hold by the time
    // the dialog closes.
    if (Visible() && MSFlexGrid1.Enabled()) MSFlexGrid1.SetFocus();
}

void frmTabProp::cmdVarList_Click() {
    {
        frmVarList dialog(g_);
        // Unlike in cmdDate_Click, the flag and the grid are given before Load, so they are in
        // place while the dialog loads.
        dialog.bPlaceDataInArray = MSFlexGrid1.Cols() == 5;
        dialog.setMSflex(MSFlexGrid1, &Image_checkBox);
        dialog.Load();
        dialog.Show(vbModal, this);
    }
    FocusGridSoon();
}

void frmTabProp::CmdResetVariableValues_Click() { ClearVariableValues(MSFlexGrid1); }

void frmTabProp::cmdPropigate_Click() {
    // Copying overwrites the values of other rows, so it is done only after a Yes.
    const int answer = MsgBox(LoadResString(41098), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle);
    if (answer != vbYes) return;
    CopyValueToSameNamedRows(g_, MSFlexGrid1, TxtInput.Text(), Image_checkBox);
}

// Only notes the wish and starts the timer: the focus has not moved yet when this returns.
void frmTabProp::FocusGridSoon() {
    bFocusGridPending = true;
    Timer1.SetEnabled(true);
}

// The edit box being visible is the sign of an edit in progress. Its text goes into the grid's
// current cell, so this must run before the current row changes or a row is removed; otherwise the
// text would land in the wrong row.
void frmTabProp::CommitGlobalVariableEdit() {
    if (!Textx1.Visible()) return;
    MSFlexGrid2.SetText(Textx1.Text());
    Textx1.SetVisible(false);
}

void frmTabProp::cmdAddVar_Click() {
    CommitGlobalVariableEdit();
    // An empty list is kept as a header and one blank row of height 0. The first variable added
    // therefore only uncovers that row; later ones append a row.
    if (MSFlexGrid2.Rows() == 2 && MSFlexGrid2.RowHeight(1) == 0) MSFlexGrid2.SetRowHeight(1, 285);
    else MSFlexGrid2.SetRows(MSFlexGrid2.Rows() + 1);
    cmdRemove.SetEnabled(true);
    // The new row, or the uncovered one, is the last and becomes the current one.
    MSFlexGrid2.SetRow(MSFlexGrid2.Rows() - 1);
    SetGlobalVarColWidth();
    FocusGridSoon();
}

void frmTabProp::cmdRemove_Click() {
    CommitGlobalVariableEdit();
    // The last data row is never removed, only blanked and hidden, which is the state
    // cmdAddVar_Click looks for. Raising the count to 2 first makes sure that row 1 exists for the
    // writes below.
    if (MSFlexGrid2.Rows() <= 2) {
        if (MSFlexGrid2.Rows() < 2) MSFlexGrid2.SetRows(2);
        MSFlexGrid2.SetTextMatrix(1, 1, "");
        MSFlexGrid2.SetTextMatrix(1, 2, "");
        MSFlexGrid2.SetRowHeight(1, 0);
        // With the list empty there is nothing to remove; cmdAddVar_Click turns the button on
        // again.
        cmdRemove.SetEnabled(false);
    } else if (MSFlexGrid2.Row() > 0) {
        MSFlexGrid2.RemoveItem(MSFlexGrid2.Row());
    }
    SetGlobalVarColWidth();
    FocusGridSoon();
}

// The second column gets half the grid less a margin and any vertical scroll bar: a width of 6000
// gives 3000 - 110 = 2890, and a bar of 255 brings it to 2635. It is called after rows come or go,
// since that can make the bar appear or vanish. A very narrow grid gives 0, not a negative width.
void frmTabProp::SetGlobalVarColWidth() {
    double margin = 110;
    std::int32_t barWidth = 0;
    if (HasScrollBar(1, MSFlexGrid2.hWnd(), true, barWidth)) margin += barWidth;
    MSFlexGrid2.SetColWidth(2, std::max(0.0, std::round(MSFlexGrid2.Width() / 2 - margin)));
}

// ---- The Security tab.

bool frmTabProp::TabSecuritySetUp() {
    try {
        forms::Node* node = SelectedTreeNode(g_);
        if (!node) return false;
        if (!node->Child()) chkCascadeDown.SetEnabled(false);
        const std::string key = node->Key();
        std::int16_t server = 0;
        // Only the server number is used. It starts at 0, so a key that yields no server is
        // refused by the next test.
        IsPublicReportNode(g_, key, server);
        if (server < 1 || static_cast<std::size_t>(server) >= g_.ServerList.size()) return false;

        // The users that may be given rights, and the signed-on user, as the server lists them.
        PublicRows users;
        bool noRows = false;
        bool listed = false;
        cmbUsers.Clear();
        // In each row the first field is a user and the second the signed-on user. The comparison
        // records whether the signed-on user is among those listed, so that the name is not added
        // twice below.
        if (RunPublicReportStatement(g_, 16, users, server, noRows, false, true, false)) {
            cmbUsers.AddItem(LoadResString(40022));
            for (const auto& row : users) {
                if (row.size() < 2) continue;
                cmbUsers.AddItem(text::Trim(row[0]));
                if (text::Trim(row[0]) == text::Trim(row[1])) listed = true;
            }
        } else {
            noRows = false;
            users.clear();
            // When the list cannot be read, a second statement still has to supply the signed-on
            // user. Failing is accepted if it merely found no rows; the user is then empty.
            if (!RunPublicReportStatement(g_, 29, users, server, noRows, false, false, false) && !noRows) return false;
            cmbUsers.AddItem(LoadResString(40022));
        }
        const std::string user = !users.empty() && users[0].size() > 1 ? text::Trim(users[0][1]) : std::string();
        if (!listed && !user.empty()) cmbUsers.AddItem(user);
        // The list's tag holds the signed-on user from here on. cmdOwnship_Click takes the new
        // owner from it.
        lvUsers.SetTag(user);
        if (g_.MainWindow)
            if (forms::Node* serverNode = MainForm(g_)->TreeView1.Nodes().Find("S" + std::to_string(server)))
                serverNode->SetTag(user);
        cmbUsers.SetText(user);
        // Also marks the tab as filled for Tabstrip1_Click.
        lvUsers.SetEnabled(true);
        lvUsers.SetFullRowSelect(true);

        const std::string path = FavoriteKeyPath(g_, key);
        bool ownerFound = false;
        bool pending = false;
        // Reads rights that StorePermissions put in the registry. In "1001?USERA" the first three
        // characters are the rights, the fourth is the owner mark, the fifth a separator and the
        // rest the name. The first missing or too short value ends the list, so the numbers must
        // run without a gap.
        for (int n = 1;; ++n) {
            const std::string v = GetRegValue(g_, HKEY_CURRENT_USER, path, "S_" + std::to_string(n));
            if (v.size() < 5) break;
            pending = true;
            forms::ListItem& item = lvUsers.ListItems().Add(-1, "", v.substr(5));
            item.SetTag(v.substr(0, 3));
            const bool owner = v[3] == '1';
            item.SetSubItems(1, RightsText(v.substr(0, 3), owner));
            if (owner) {
                sPublicReportOwner = item.Text();
                ownerFound = true;
            }
        }
        PublicRows grants;
        bool grantsRead = false;
        if (!pending && key.rfind("*??S", 0) != 0) {
            for (int i : {0, 1, 2}) chkPermissions(i).SetValue(1);
            forms::ListItem& item = lvUsers.ListItems().Add(-1, "", cmbUsers.Text());
            item.SetTag("111");
            item.SetSubItems(1, RightsText("111", true));
            sPublicReportOwner = lvUsers.Tag();
            ownerFound = true;
            bPermissionsChanged = true;
        } else if (!pending) {
            std::string parentPath, nodePath, id, parent = " ROOT";
            SplitPublicNodeKey(parentPath, nodePath, key);
            id = nodePath;
            // For a path such as "A:B:C" the id is "C" and the parent comes from the split key
            // with a colon added. A path without a colon is its own id, under the default parent "
            // ROOT", whose leading blank is part of the value.
            if (nodePath.find(':') != std::string::npos) {
                id = nodePath.substr(nodePath.rfind(':') + 1);
                parent = parentPath + ":";
            }
            // Both values must be set before the statement that reads them runs.
            SetHostVar(g_, 22, 1, vyk::com::Variant(id));
            SetHostVar(g_, 22, 2, vyk::com::Variant(parent));
            noRows = false;
            if (!RunPublicReportStatement(g_, 22, grants, server, noRows, false, false, false)) return false;
            grantsRead = true;
            // The mark "Y" is left by StorePermissions. It means the stored list replaces the
            // server's, so the server's rows are not shown, but they are still searched for the
            // owner.
            const bool edited = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, "S_")) == "Y";
            for (const auto& row : grants) {
                if (row.size() < 5) continue;
                const std::string grantee = text::Trim(row[0]);
                // Three Y or N fields become one digit each: Y, Y, N gives "110".
                const std::string digits = std::string(row[1] == "Y" ? "1" : "0") + (row[2] == "Y" ? "1" : "0") +
                                           (row[3] == "Y" ? "1" : "0");
                const bool owner = text::Trim(row[4]) == grantee;
                if (!edited) {
                    forms::ListItem& item = lvUsers.ListItems().Add(-1, "", grantee);
                    item.SetTag(digits);
                    item.SetSubItems(1, RightsText(digits, owner));
                }
                if (owner) {
                    sPublicReportOwner = grantee;
                    ownerFound = true;
                    // The signed-on user already owns the report, so there is no ownership to
                    // take.
                    if (grantee == user) cmdOwnship.SetEnabled(false);
                }
            }
        }
        // The list should show an owner even if no entry named one. The name comes from the first
        // row read, or else from the user box, and the entry gets no rights beyond the owner word.
        if (!ownerFound) {
            const std::string owner = grantsRead && !grants.empty() && grants[0].size() > 4 ? text::Trim(grants[0][4])
                                                                                            : text::Trim(cmbUsers.Text());
            forms::ListItem& item = lvUsers.ListItems().Add(-1, "", owner);
            item.SetTag("000");
            item.SetSubItems(1, LoadResString(7766));
            sPublicReportOwner = owner;
            cmdOwnship.SetEnabled(false);
        }
        if (lvUsers.ListItems().Count() > 0) {
            forms::ListItem& first = lvUsers.ListItems()(1);
            first.SetSelected(true);
            lvUsers.SetSelectedItem(&first);
            lvUsers.SetDropHighlight(&first);
            // Called directly so that the check boxes show the rights of the first entry at once.
            lvUsers_ItemClick(first);
        }
        cmbUsers_Click();
        if (!g_.ServerList[static_cast<std::size_t>(server)].iLimit55 || key.rfind("*??S", 0) != 0)
            cmdOwnship.SetEnabled(false);
        UpdateRemoveButton();
        // Comes last, because the calls above may have enabled buttons that a read-only report
        // must have off.
        if (bReadOnlyPublicReport) EnableSecurityControls(false);
        return true;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

void frmTabProp::EnableSecurityControls(bool enabled) {
    cmbUsers.SetEnabled(enabled);
    for (int i : {0, 1, 2}) {
        cmdAddRemove(i).SetEnabled(enabled);
        chkPermissions(i).SetEnabled(enabled);
    }
    forms::Node* node = SelectedTreeNode(g_);
    // The cascade box is only ever turned on here, and only for a node with children; passing
    // false leaves it as it is.
    if (enabled && node && node->Child()) chkCascadeDown.SetEnabled(true);
}

// Builds the comma-separated words for the list's second column. "110" for an owner gives strings
// 7763, 7764 and 7766. Digits beyond the text's end count as no right.
std::string frmTabProp::RightsText(const std::string& digits, bool owner) const {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (static_cast<std::size_t>(i) < digits.size() && digits[static_cast<std::size_t>(i)] == '1')
            text += (text.empty() ? "" : ",") + LoadResString(7763 + i);
    }
    if (owner) text += (text.empty() ? "" : ",") + LoadResString(7766);
    return text;
}

// The owner is known by the word in the rights column, so code that rewrites that column must put
// the word back. The test for an empty word matters because an empty text is found in every
// string, which would make each entry an owner.
bool frmTabProp::IsOwnerEntry(const forms::ListItem& item) const {
    const std::string ownerWord = LoadResString(7766);
    return !ownerWord.empty() && item.SubItems(1).find(ownerWord) != std::string::npos;
}

// Several entries may be selected, and one owner among them is enough to block removal. The drop
// highlight is moved to the selected entry as well, and cmdAddRemove_Click reads it afterwards.
void frmTabProp::UpdateRemoveButton() {
    forms::ListItem* selected = lvUsers.SelectedItem();
    lvUsers.SetDropHighlight(selected);
    bool removable = selected != nullptr;
    for (int i = 1; i <= lvUsers.ListItems().Count(); ++i) {
        const forms::ListItem& item = lvUsers.ListItems()(i);
        if (item.Selected() && IsOwnerEntry(item)) removable = false;
    }
    cmdAddRemove(1).SetEnabled(removable);
}

void frmTabProp::lvUsers_Click() {
    if (lvUsers.DropHighlight()) lvUsers.SetDropHighlight(nullptr);
    UpdateRemoveButton();
}

void frmTabProp::lvUsers_KeyDown(int& KeyCode, int Shift) {
    (void)KeyCode;
    (void)Shift;
    // Keys can move the selection too, so they refresh the highlight and the button like a click.
    lvUsers_Click();
}

void frmTabProp::lvUsers_KeyUp(int& KeyCode, int Shift) {
    (void)KeyCode;
    (void)Shift;
    lvUsers_Click();
}

void frmTabProp::lvUsers_ItemClick(forms::ListItem& Item) {
    // Setting the boxes can raise their click event, which would write the half-shown rights back
    // to the selected entries. The flag makes chkPermissions_Click return at once.
    bShowingPermissions = true;
    if (Item.Tag().empty()) Item.SetTag("000");
    for (int i = 0; i < 3; ++i) {
        // A missing digit reads as 'x', which leaves that box as it was.
        const char digit = static_cast<std::size_t>(i) < Item.Tag().size() ? Item.Tag()[static_cast<std::size_t>(i)] : 'x';
        if (digit >= '0' && digit <= '2') chkPermissions(i).SetValue(digit - '0');
    }
    bShowingPermissions = false;
}

void frmTabProp::lvUsers_ColumnClick(forms::ColumnHeader& ColumnHeader) {
    // The sort key counts from 0 and the header index from 1, so key 0 belongs to header 1.
    // Clicking the sorted column flips the order; another column starts ascending.
    if (lvUsers.SortKey() + 1 == ColumnHeader.Index()) {
        lvUsers.SetSortOrder(lvUsers.SortOrder() == 0 ? 1 : 0);
    } else {
        lvUsers.SetSortKey(ColumnHeader.Index() - 1);
        lvUsers.SetSortOrder(0);
    }
    lvUsers.SetSorted(true);
}

// Adding is offered only for a name that is not blank and not yet in the list.
void frmTabProp::cmbUsers_Click() {
    const std::string user = text::UCase(text::Trim(cmbUsers.Text()));
    cmdAddRemove(0).SetEnabled(!user.empty() && !lvUsers.ListItems().FindItem(user));
}

void frmTabProp::cmbUsers_KeyUp(int& KeyCode, int Shift) {
    (void)KeyCode;
    (void)Shift;
    const std::string cut = FirstCharacters(cmbUsers.Text(), 8);
    // The text is set only when it was really cut, so ordinary typing is not disturbed.
    if (cut != cmbUsers.Text()) cmbUsers.SetText(cut);
    cmbUsers_Click();
}

void frmTabProp::AddPermissionEntry(const std::string& user, bool select) {
    // All others are deselected first, so that the rights applied next reach the new entry alone.
    if (select)
        for (int i = 1; i <= lvUsers.ListItems().Count(); ++i) lvUsers.ListItems()(i).SetSelected(false);
    forms::ListItem& item = lvUsers.ListItems().Add(-1, "", user);
    item.SetTag("000");
    item.SetSubItems(1, "");
    if (!select) return;
    item.SetSelected(true);
    lvUsers.SetSelectedItem(&item);
}

// Index 1 removes the selected entries, 0 adds the user in the box, and any other index adds all
// users listed there.
void frmTabProp::cmdAddRemove_Click(int Index) {
    if (Index == 1) {
        // Runs from the end, since removing an entry shifts the numbers of those after it. The
        // owner's entry is kept even if selected.
        for (int i = lvUsers.ListItems().Count(); i >= 1; --i) {
            const forms::ListItem& item = lvUsers.ListItems()(i);
            if (item.Selected() && !IsOwnerEntry(item)) lvUsers.ListItems().Remove(i);
        }
        // A removed user may be added again at once.
        cmbUsers_Click();
        UpdateRemoveButton();
        // UpdateRemoveButton has just set the highlight to the entry now selected, if there is
        // one; its rights are then shown in the boxes.
        if (forms::ListItem* left = lvUsers.DropHighlight()) {
            left->SetSelected(true);
            lvUsers.SetSelectedItem(left);
            lvUsers_ItemClick(*left);
        }
    } else {
        if (Index == 0) {
            // An entry is a user id of at most eight characters, however it was typed or pasted.
            const std::string user = FirstCharacters(text::UCase(text::Trim(cmbUsers.Text())), 8);
            if (user.empty() || lvUsers.ListItems().FindItem(user)) return;
            AddPermissionEntry(user, true);
        } else {
            // The users added all at once get no rights: the boxes apply to the entries already selected.
            for (int i = 0; i < cmbUsers.ListCount(); ++i) {
                const std::string user = text::UCase(text::Trim(cmbUsers.List(i)));
                if (!user.empty() && !lvUsers.ListItems().FindItem(user)) AddPermissionEntry(user, false);
            }
        }
        cmdAddRemove(0).SetEnabled(false);
        cmdAddRemove(1).SetEnabled(true);
        // Called directly to give the selected entries the rights the boxes show: with the first
        // two ticked, a newly added user gets "110".
        chkPermissions_Click(0);
        // Has the final say on the remove button, which was enabled above without looking for a
        // selected owner.
        UpdateRemoveButton();
    }
    bPermissionsChanged = true;
}

void frmTabProp::chkPermissions_Click(int Index) {
    if (bShowingPermissions) return;
    bShowingPermissions = true;
    // Rights are cumulative: a higher right holds the lower ones.
    if (chkPermissions(Index).Value() == 1) {
        for (int i = 0; i < Index; ++i) chkPermissions(i).SetValue(1);
    } else {
        for (int i = Index + 1; i < 3; ++i) chkPermissions(i).SetValue(0);
    }
    bShowingPermissions = false;
    std::string digits;
    for (int i = 0; i < 3; ++i) digits += chkPermissions(i).Value() == 1 ? '1' : '0';
    for (int i = 1; i <= lvUsers.ListItems().Count(); ++i) {
        forms::ListItem& item = lvUsers.ListItems()(i);
        if (!item.Selected()) continue;
        item.SetTag(digits);
        // The owner test reads the old text before it is replaced, so the owner word survives a
        // change of rights.
        item.SetSubItems(1, RightsText(digits, IsOwnerEntry(item)));
    }
    bPermissionsChanged = true;
}

void frmTabProp::cmdOwnship_Click() {
    // The tag remembers the Yes, so the question is asked once. StorePermissions reads the same
    // tag to mark the nodes.
    if (cmdOwnship.Tag() != "True") {
        const int answer = MsgBox(LoadResString(7762), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle);
        if (answer != vbYes) return;
        cmdOwnship.SetTag("True");
    }
    bPermissionsChanged = true;
    // Taking ownership lifts the read-only state, so the buttons and the rights controls come back
    // on.
    if (bReadOnlyPublicReport) {
        bReadOnlyPublicReport = false;
        Cmd(0).SetEnabled(true);
        Cmd(2).SetEnabled(true);
        EnableSecurityControls(true);
    }
    sPublicReportOwner = text::Trim(lvUsers.Tag());
    const std::string user = text::Trim(cmbUsers.Text());
    if (!user.empty() && !lvUsers.ListItems().FindItem(user)) AddPermissionEntry(user, true);
    for (int i = 1; i <= lvUsers.ListItems().Count(); ++i) {
        forms::ListItem& item = lvUsers.ListItems()(i);
        // Each entry's text is rebuilt, which takes the owner word from the former owner while the
        // rights digits stay as they were. The new owner ends up as the only kind of entry
        // selected.
        const bool owner = !sPublicReportOwner.empty() && item.Text() == sPublicReportOwner;
        item.SetSubItems(1, RightsText(item.Tag(), owner));
        item.SetSelected(owner);
        if (owner) lvUsers.SetSelectedItem(&item);
    }
}

void frmTabProp::chkCascadeDown_Click() {
    if (chkCascadeDown.Value() != 1) return;
    forms::Node* node = SelectedTreeNode(g_);
    // Reports below the folder that were never read from the server would keep their own rights,
    // and the placeholder standing for them would get these: the whole subtree is read first.
    bool notWrite = false;
    if (node && NotAllNodesBroughBack(*node, notWrite, true)) {
        const bool read = ShowfrmWarningForRetrievingPublicReports(g_, *node, true, false);
        // The node is looked up again after the reading, and the earlier pointer is not used any
        // more. The box is cleared if the reading failed or nodes are still missing.
        node = SelectedTreeNode(g_);
        if (!read || !node || NotAllNodesBroughBack(*node, notWrite, true)) {
            chkCascadeDown.SetValue(0);
            return;
        }
    }
    if (!node || !node->Child()) {
        chkCascadeDown.SetValue(0);
        chkCascadeDown.SetEnabled(false);
        return;
    }
    bPermissionsChanged = true;
}

// Writes the listed rights to the registry for one node. With cascade it also covers the siblings
// that follow the node and everything below each of them, so the starting node decides how far it
// reaches.
void frmTabProp::StorePermissions(forms::Node& node, bool cascade) {
    for (forms::Node* current = &node; current; current = cascade ? current->Next() : nullptr) {
        const std::string& tag = current->Tag();
        // The closing "Y" is added only once, however often the rights are stored.
        if (tag.empty() || tag.back() != 'Y') current->SetTag(tag + "Y");
        const std::string path = FavoriteKeyPath(g_, current->Key());
        // Old entries go first, until a deletion fails. If five were stored and three are written
        // now, S_4 and S_5 would otherwise be read back as part of the list.
        for (int n = 1; DeleteRegValue(g_, HKEY_CURRENT_USER, path, "S_" + std::to_string(n)); ++n) {
        }
        SaveRegValueText(g_, HKEY_CURRENT_USER, path, "sOwner", sPublicReportOwner);
        const std::string owner = text::Trim(sPublicReportOwner);
        for (int i = 1; i <= lvUsers.ListItems().Count(); ++i) {
            forms::ListItem& item = lvUsers.ListItems()(i);
            const std::string& digits = item.Tag();
            bool numeric = !digits.empty();
            for (char c : digits) numeric = numeric && c >= '0' && c <= '9';
            if (!numeric) item.SetTag("000");
            // The layout must match what TabSecuritySetUp cuts apart by position: rights "110" for
            // the owner USERA are stored as "1101?USERA".
            SaveRegValueText(g_, HKEY_CURRENT_USER, path, "S_" + std::to_string(i),
                             item.Tag() + (item.Text() == owner ? "1" : "0") + "?" + item.Text());
        }
        SaveRegValueText(g_, HKEY_CURRENT_USER, path, "S_", "Y");
        if (cmdOwnship.Tag() == "True") {
            std::string t = current->Tag();
            while (t.size() < 4) t += 'N';
            // The fourth character marks taken ownership. A shorter tag is filled with N first, so
            // "Y" becomes "YNNN" and then "YNNY".
            t[3] = 'Y';
            current->SetTag(t);
        }
        if (cascade && current->Child()) StorePermissions(*current->Child(), true);
    }
}

} // namespace vykbv
