// The variable prompt window of a single report: the grid filled from the prepared query's
// variables and the report's stored values, the in-place editors (text box, fixed and open list
// boxes), and the Run button that confirms the values and starts the run.
#include "vykbv/variables/FrmVariables.h"

#include <initializer_list>

#include "platform/forms/Constants.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/window.h"
#include "vykbv/core/EnumWindows.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/core/MainWindowHost.h"
#include "platform/forms/TreeView.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/StackVariableGrid.h"
#include "vykbv/variables/Variables.h"
#include "vykbv/variables/frmDate.h"

namespace vykbv {
namespace {

// The help topic a window starts with; Form_Load replaces it with 18500 when the scheduler opened
// the window.
constexpr int kHelpContext = 18000;

// A variable name as the grid shows it: blanks for underscores, no ampersands.
std::string CleanCaption(const std::string& name) {
    std::string out;
    for (char c : name) {
        // The result is for display only: "START_&DATE" becomes "START DATE". Two names can end up
        // with the same caption, so stored values are looked up by the raw name and not by the
        // grid's text.
        if (c == '&') continue;
        out += c == '_' ? ' ' : c;
    }
    return out;
}

// Without a main window or a selected node the key is empty, and the callers pass that empty key
// on to their lookups as it is.
std::string SelectedKey(const Globals& g) {
    if (!g.MainWindow) return std::string();
    const forms::Node* node = g.MainWindow->ReportTreeView().SelectedItem();
    return node ? node->Key() : std::string();
}

} // namespace

// Wires the controls and their handlers; rows and values come in Form_Load, after the caller has
// set the public flags. The dialog pointer may be null, so every use of it below is guarded.
FrmVariables::FrmVariables(Globals& g, frmTabProp* dialog) : forms::Form("FrmVariables"), g_(g), dialog_(dialog) {
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetHelpContextID(kHelpContext);
    SetCaption("קלט משתנים");
    TxtInput.SetVisible(false);
    cmbVarListFixed(0).SetVisible(false);
    cmbVarListFixed(0).SetStyle(2);
    cmbVarListOpen(0).SetVisible(false);
    cmbVarListOpen(0).SetStyle(0);
    forms::ApplyLayout(*this, Layout());
    // The sentinels stand either side of the editors in the tab order, so that Tab from an editor
    // reaches the one after (the next row) and Shift+Tab the one before (the row above); a list
    // box shown later takes index 4, between the text box and the sentinel after.
    int tabIndex = 0;
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &MSFlexGrid1, &TxtTabStopBefore, &TxtInput, &cmbVarListOpen(0), &cmbVarListFixed(0), &TxtTabStopAfter,
             &FinishedButton, &CancelButton, &cmdHelp, &cmdPropigate, &cmdDate})
        c->SetTabIndex(tabIndex++);
    FinishedButton.SetDefault(true);
    CancelButton.SetCaption(LoadResString(41010));
    CancelButton.SetCancel(true);
    cmdHelp.SetCaption("&עזרה");
    cmdPropigate.SetCaption("העתקה ל&כולם");
    cmdPropigate.SetEnabled(false);
    cmdDate.SetCaption("&תאריך...\u200F ");
    cmdDate.SetVisible(false);
    cmdDate.SetEnabled(false);
    Timer1.SetInterval(100);
    Timer1.SetEnabled(false);
    // BuildvarList fetches this picture by the key "Combo" to mark the cells that have a list box.
    ImageList1.Add(-1, "Combo");

    FinishedButton.OnClick = [this] { FinishedButton_Click(); };
    CancelButton.OnClick = [this] { CancelButton_Click(); };
    cmdHelp.OnClick = [this] {
        cmdDate.SetEnabled(false);
        ShowHelpTopic(g_, HelpContextID());
    };
    MSFlexGrid1.OnClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid1.OnScroll = [this] { MSFlexGrid1_Scroll(); };
    cmdPropigate.OnClick = [this] { cmdPropigate_Click(); };
    cmdDate.OnClick = [this] { cmdDate_Click(); };
    TxtInput.OnLostFocus = [this] { TxtInput_LostFocus(); };
    TxtTabStopAfter.OnGotFocus = [this] { TabStop_GotFocus(true); };
    TxtTabStopBefore.OnGotFocus = [this] { TabStop_GotFocus(false); };
    // The handler captures the box itself, so one method serves the whole array and finds the grid
    // row through ListBoxTable. The box must therefore stay at the same address while it is in
    // use.
    cmbVarListFixed.OnEach([this](forms::ComboBox& b) { b.OnLostFocus = [this, &b] { ListBox_LostFocus(b); }; });
    cmbVarListOpen.OnEach([this](forms::ComboBox& b) { b.OnLostFocus = [this, &b] { ListBox_LostFocus(b); }; });
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

FrmVariables::~FrmVariables() = default;

// A four-column grid has names in column 2 and values in column 3; a three-column grid has them in
// columns 1 and 2. Code that serves both layouts must ask here and not assume a column.
int FrmVariables::ValueColumn() const { return MSFlexGrid1.Cols() == 4 ? 3 : 2; }

// Focus on a sentinel opens a row's editor through TabStop_GotFocus. With the stops off, Tab moves
// from the grid to the buttons without starting an edit.
void FrmVariables::SetSentinelTabStops(bool on) {
    TxtTabStopBefore.SetTabStop(on);
    TxtTabStopAfter.SetTabStop(on);
}

void FrmVariables::Form_Load() {
    // The prompt counts as cancelled from the start. Only FinishedButton_Click clears this, so
    // closing the window in any other way leaves the run cancelled.
    g_.bCancelled = true;
    InitFormAppearance(g_, *this);
    ApplyRightToLeftFont(g_, MSFlexGrid1);
    if (bDidScheduleCallMe) {
        SetHelpContextID(18500);
        cmdDate.SetVisible(true);
        SetCaption(LoadResString(41099));
    }
    cmdPropigate.SetVisible(true);
    // Resource 2 is taken only when a schedule or a stack opened the window without the up-front
    // prompt; a plain report and every up-front prompt get resource 8.
    FinishedButton.SetCaption(LoadResString((bDidScheduleCallMe || bDidStackCallMe) && !bPromptForAllVariablesUpFront ? 2 : 8));
    g_.bVariablePromptOpen = true;
    SetSentinelTabStops(false);

    const int variables = static_cast<int>(g_.PromptedVariables.size());
    MSFlexGrid1.SetCols(3);
    // Row 0 is the header, so variable j of g_.PromptedVariables sits in row j + 1. The fill, the
    // list boxes and the Run button all rely on this offset.
    MSFlexGrid1.SetRows(variables + 1);
    MSFlexGrid1.SetFixedRows(1);
    MSFlexGrid1.SetFixedCols(1);

    std::vector<VariableEntry> entries;
    // Only a prompt that no stack is involved in reads its stored values here; a running stack
    // looks for its gathered values further down.
    if (!bRunningAStack && !bDidStackCallMe) {
        if (!g_.bStoredVariablesLoaded) LoadStoredVariables(g_);
        g_.bStoredVariablesLoaded = true;
        // The default is kept in the member because getCalculatedDate and cmdDate_Click later use
        // the same reference to find the rules.
        if (sSchJobVariableRef_ID.empty())
            sSchJobVariableRef_ID = g_.bScheduledRun && g_.MainWindow ? g_.MainWindow->sStackSchJobSubKey : "1";
        std::vector<PromptedVariable> list;
        for (const PromptedVariableRow& row : g_.PromptedVariables) list.push_back({row[0], row[1]});
        GetVariablesForThisReport(g_, SelectedKey(g_), entries, list, sSchJobVariableRef_ID);
    }

    bAnyVariablesVisible = false;
    // Cleared before the search, so that a second load cannot use the index of an earlier stack
    // member.
    stackEntry_ = -1;
    if (bRunningAStack) {
        const std::string key = SelectedKey(g_);
        // The first entry with the selected key wins. Entries whose application is "Stack" are
        // passed over, since they stand for a stack and not for a report to run.
        for (std::size_t i = 0; i < g_.RunReportList.size(); ++i)
            if (g_.RunReportList[i].Key == key && g_.RunReportList[i].Application != "Stack") {
                stackEntry_ = static_cast<int>(i);
                break;
            }
        // A member run without a gathered list (or not in it) runs with its stored values.
        if (stackEntry_ < 0) {
            std::vector<PromptedVariable> list;
            for (const PromptedVariableRow& row : g_.PromptedVariables) list.push_back({row[0], row[1]});
            GetVariablesForThisReport(g_, key, entries, list, std::string());
        }
    }

    // FillStackVariableGrid fills the whole grid in these cases, so the row loop, the headers and
    // the column widths below are skipped. The hourglass has to be switched off on this path too.
    if (bPromptForAllVariablesUpFront || (bDidStackCallMe && bDidScheduleCallMe)) {
        FillStackVariableGrid(g_, MSFlexGrid1, bAnyVariablesVisible, true, bPromptForAllVariablesUpFront,
                              bDidScheduleCallMe, this, nullptr);
        HourglassOff(g_);
        return;
    }

    for (int j = 0; j < variables; ++j) {
        const int r = j + 1;
        const std::string name = g_.PromptedVariables[j][0];
        MSFlexGrid1.SetTextMatrix(r, 1, CleanCaption(name));
        if (stackEntry_ >= 0) {
            for (const RunVariable& v : g_.RunReportList[stackEntry_].Vars) {
                if (v.Name != name) continue;
                const std::string value = PutRowValue(j, v.Value, v.ValueList, v.UserAdd);
                // Height 0 is what marks a row as hidden: the Tab handling skips such rows and
                // setSizeOfEditBox shows no list box on them. A variable flagged hidden but
                // without a value keeps its row.
                if (!value.empty() && v.Hide) MSFlexGrid1.SetRowHeight(r, 0);
            }
            continue;
        }
        // With no stored values at all, each row shows just its name and an empty cell for the
        // user to fill.
        if (entries.empty()) {
            bAnyVariablesVisible = true;
            continue;
        }
        const VariableEntry* match = nullptr;
        for (const VariableEntry& e : entries)
            if (e[0] == name) {
                match = &e;
                break;
            }
        if (!match) continue;
        // An entry holds the name, the value and the hidden flag as the text "True". The empty
        // list and flag passed here make BuildvarList read both from the report's stored record.
        PutRowValue(j, (*match)[1], "", "");
        if ((*match)[2] == "True") MSFlexGrid1.SetRowHeight(r, 0);
        else bAnyVariablesVisible = true;
    }

    MSFlexGrid1.SetFormatString("|<" + LoadResString(10004) + " |<" + LoadResString(10005));
    // Each column gives up this much. With 14 or more variables that is 300 in all, which leaves
    // room for the 255 that setSizeOfEditBox reckons for the vertical scroll bar; with fewer it is
    // 20.
    const double margin = variables >= 14 ? 150 : 10;
    MSFlexGrid1.SetColWidth(0, 0);
    MSFlexGrid1.SetColWidth(1, MSFlexGrid1.Width() / 2 - margin);
    MSFlexGrid1.SetColWidth(2, MSFlexGrid1.Width() / 2 - margin);
    HourglassOff(g_);
    // Has to come after the loop, which can set the flag for a member that runs with its stored
    // values.
    if (bRunningAStack) bAnyVariablesVisible = false;
}

std::string FrmVariables::BuildvarList(int iRow, std::string sTemp, std::string sChkUserAdd, std::string& iColToUse) {
    const std::string key = SelectedKey(g_);
    const int record = iRow > 0 ? iRow : MSFlexGrid1.Row();
    // A single report's list and flag are numbered as the record that holds the row's variable.
    std::int16_t stored = static_cast<std::int16_t>(record);
    // FindVariableRecord gives 0 when it has no match, and the row number then stands in. If the
    // variable in row 2 is stored as record 5, the flag is read from "VarL5chkUserAdd" and not
    // from "VarL2chkUserAdd".
    if (MSFlexGrid1.Cols() == 3 && record > 0 && record <= static_cast<int>(g_.PromptedVariables.size()))
        if (const std::int16_t n = FindVariableRecord(g_, FavoriteKeyPath(g_, key), g_.PromptedVariables[record - 1][0]))
            stored = n;
    if (sTemp.empty()) {
        sTemp = ReadVarListValues(g_, key, stored);
        iColToUse = "2";
    } else {
        iColToUse = "3";
    }
    // A stored empty list reads back as one blank: no list then either.
    if (text::Trim(sTemp).empty()) return std::string();
    // Only "1" makes the list open; any other text, a missing value included, gives a fixed list.
    if (sChkUserAdd.empty())
        sChkUserAdd = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key),
                                             "VarL" + std::to_string(stored) + "chkUserAdd"));
    bListVar = true;
    const bool open = sChkUserAdd == "1";
    auto& boxes = open ? cmbVarListOpen : cmbVarListFixed;
    bool& used = open ? bOpenListBoxUsed : bFixedListBoxUsed;
    forms::ComboBox* box = nullptr;
    // The first list of each kind takes element 0, which is already on the form; later ones load a
    // new element. Three fixed lists use elements 0, 1 and 2, and the open boxes are counted
    // separately.
    if (!used) {
        box = &boxes(0);
        used = true;
    } else {
        box = &boxes.Load(boxes.UBound() + 1);
    }
    // Lookups by row stop at the first entry, so a row should be built once: a second box for the
    // same row would not be found.
    ListBoxTable.emplace_back(record, box);
    const std::vector<std::string> items = SplitAtDoubleBars(sTemp);
    box->Clear();
    for (const std::string& item : items) box->AddItem(item);
    if (!items.empty()) box->SetListIndex(0);
    box->SetVisible(false);

    // The picture and the text below go to the grid's current cell, so row and column must be set
    // first. The grid is left on this cell.
    MSFlexGrid1.SetRow(record);
    const int column = std::atoi(iColToUse.c_str());
    // A list that was passed in asks for column 3, which a three-column grid does not have, so the
    // value goes to column 2 there.
    MSFlexGrid1.SetCol(column < MSFlexGrid1.Cols() ? column : 2);
    MSFlexGrid1.SetCellPicture(ImageList1.ListImages("Combo").Picture);
    MSFlexGrid1.SetText(box->Text());
    MSFlexGrid1.SetCellPictureAlignment(g_.MsgBoxRtlFlags != 0 ? 1 : 7);
    // Declared after the grid, the box would open under it.
    box->ZOrder(0);
    return MSFlexGrid1.Text();
}

// Works on the three-column layout only, hence the fixed column 2. A calculated-date marker is
// replaced by the date before anything is stored, while a list marker is stored as it is.
std::string FrmVariables::PutRowValue(int j, std::string value, const std::string& list, const std::string& userAdd) {
    const int r = j + 1;
    if (value == LoadResString(41064)) value = getCalculatedDate(false, r);
    MSFlexGrid1.SetTextMatrix(r, 2, value);
    // For a list row this keeps the marker although the cell soon shows the first entry.
    // FinishedButton_Click tests the marker to know that the value must come from the row's list
    // box.
    g_.PromptedVariables[j][1] = value;
    if (value == LoadResString(41096)) {
        std::string column;
        MSFlexGrid1.SetRow(r);
        BuildvarList(r, list, userAdd, column);
    }
    return value;
}

std::string FrmVariables::getCalculatedDate(bool bSchJob, int iRowIndex) {
    (void)bSchJob;
    std::string date;
    if (MSFlexGrid1.Cols() == 3 && iRowIndex > 0 && iRowIndex <= static_cast<int>(g_.PromptedVariables.size())) {
        // A three-column grid keeps no row records: the rule is the one stored with the variable.
        const std::string& name = g_.PromptedVariables[iRowIndex - 1][0];
        std::string rule;
        // Without a dialog the server index falls back to 0; a stack member replaces it with its
        // own below.
        int server = dialog_ ? dialog_->iServerIndex : 0;
        if (stackEntry_ >= 0) {
            // A stack member's rule came with its gathered variable.
            const RunReportEntry& entry = g_.RunReportList[stackEntry_];
            server = entry.ServerIndex;
            for (const RunVariable& v : entry.Vars)
                if (v.Name == name) {
                    rule = v.Rule;
                    // A variable's own server takes precedence; 0 means it has none and the
                    // entry's server holds.
                    if (v.ServerIndex != 0) server = v.ServerIndex;
                    break;
                }
        } else {
            // A single report's rule is numbered as the record that holds the variable, which
            // need not be its place in the query; a scheduled run reads the job's own set.
            std::string path = FavoriteKeyPath(g_, SelectedKey(g_));
            // A scheduled run without a job reference gets no path, so the rule stays empty and
            // the report's own rule is not used in its place.
            if (g_.bScheduledRun)
                path = sSchJobVariableRef_ID.empty() ? std::string() : path + "\\" + sSchJobVariableRef_ID;
            if (!path.empty()) {
                const std::int16_t n = FindVariableRecord(g_, path, name);
                // For a variable stored as record 3 the rule is the value "VarX3", whichever row
                // it is shown in. If no record is found, the row number is used.
                rule = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, "VarX" + std::to_string(n ? n : iRowIndex)));
            }
        }
        date = CalculatedDateNow(g_, rule, server);
    } else {
        // The date window is worked from code here without being shown: it gets its grid and
        // settings, NowSetUp runs, the sample button is pressed and the sample text is read before
        // Cancel is pressed. The settings have to be in place before NowSetUp.
        frmDate dialog(g_);
        dialog.Load();
        if (g_.bScheduledRun) dialog.setSchJob(true, sSchJobVariableRef_ID);
        if (iRowIndex != 0) {
            MSFlexGrid1.SetRow(iRowIndex);
            dialog.bPlaceDataInArray = true;
        }
        dialog.setMSflex(MSFlexGrid1);
        dialog.iServerIndex = dialog_ ? dialog_->iServerIndex : 0;
        dialog.NowSetUp();
        dialog.cmdSample.SetValue(true);
        date = dialog.txtSampleDate.Text();
        dialog.cmdCancel.SetValue(true);
    }
    // The quotes are added in every case, so an empty date comes back as two quotes and not as an
    // empty text.
    return "'" + date + "'";
}

// A row of 0 is replaced by the current row in the caller's variable. The text box is placed by
// the grid's current cell and not by iRow, so for it the two must be the same row.
void FrmVariables::setSizeOfEditBox(forms::Control& cControl, int& iRow) {
    if (iRow == 0) iRow = MSFlexGrid1.Row();
    const int v = ValueColumn();
    const double s = MSFlexGrid1.VerticalScrollBarShown() ? 255 : 0;
    const double x = MSFlexGrid1.ColPos(v);
    const double y = MSFlexGrid1.RowPos(iRow);
    // If the column runs past the visible width, the editor is cut short. In a grid 6000 wide with
    // a scroll bar and a value column 2990 wide at 3000, 5745 is less than 5990, so the text box
    // becomes 6000 - 3000 - 255 - 50 = 2695 wide.
    const bool fits = MSFlexGrid1.Width() - s >= MSFlexGrid1.ColWidth(v) + x;
    if (cControl.Name() == "TxtInput") {
        cControl.Move(MSFlexGrid1.Left() + MSFlexGrid1.CellLeft(), MSFlexGrid1.Top() + MSFlexGrid1.CellTop(),
                      fits ? MSFlexGrid1.CellWidth() - 5 : MSFlexGrid1.Width() - x - s - 50, MSFlexGrid1.CellHeight());
        return;
    }
    const double top = MSFlexGrid1.Top() + y + 25;
    cControl.Move(MSFlexGrid1.Left() + x + 25, top, fits ? MSFlexGrid1.ColWidth(v) - 5 : MSFlexGrid1.Width() - x - s - 25,
                  cControl.Height());
    // A list box that would stick out of the grid, or whose row is hidden, is not shown.
    // MSFlexGrid1_Click reads the box's visibility afterwards to learn the outcome.
    const bool outside = y == 0 || top < MSFlexGrid1.Top() ||
                         top + cControl.Height() > MSFlexGrid1.Top() + MSFlexGrid1.Height() ||
                         MSFlexGrid1.RowHeight(iRow) == 0;
    cControl.SetVisible(!outside);
}

int FrmVariables::FindListBoxRow(const forms::ComboBox& box) const {
    for (const auto& [row, b] : ListBoxTable)
        if (b == &box) return row;
    // Row 0 is the header and never holds a value, so it can stand for "not in the table";
    // ListBox_LostFocus checks for it before writing.
    return 0;
}

std::string FrmVariables::ListBoxTextOfRow(int row) const {
    for (const auto& [r, b] : ListBoxTable)
        if (r == row) return b->Text();
    return std::string();
}

// Used when the text box is about to open on another row. Unlike CommitListBoxes it leaves the
// focus and the click suppression alone, because the click being handled has to go on.
void FrmVariables::CommitShownListBox() {
    for (const auto& [row, box] : ListBoxTable) {
        if (!box->Visible()) continue;
        MSFlexGrid1.SetTextMatrix(row, ValueColumn(), box->Text());
        box->SetVisible(false);
        return;
    }
}

void FrmVariables::CommitListBoxes() {
    for (const auto& [row, box] : ListBoxTable) {
        if (!box->Visible()) continue;
        MSFlexGrid1.SetTextMatrix(row, ValueColumn(), box->Text());
        // Set before the box is hidden and the grid gets the focus, so that a grid click arising
        // from either does not open an editor again. The timer started here lifts the block at its
        // next tick.
        bSuppressGridClick = true;
        box->SetTabStop(false);
        Timer1.SetEnabled(true);
        box->SetVisible(false);
        MSFlexGrid1.SetFocus();
    }
}

void FrmVariables::MSFlexGrid1_Scroll() {
    if (TxtInput.Visible()) {
        TxtInput.SetVisible(false);
        SetSentinelTabStops(false);
    }
    CommitListBoxes();
}

void FrmVariables::Form_Resize() {
    try {
        MSFlexGrid1.SetCol(1);
        MSFlexGrid1.SetWidth(Width() - 350);
        MSFlexGrid1.SetHeight(Height() - 1320);
        for (forms::CommandButton* button : {&cmdHelp, &cmdDate, &CancelButton, &FinishedButton, &cmdPropigate})
            button->SetTop(Height() - 950);
        // Open editors were placed for the old size. They are closed and not moved, and the next
        // click on a value cell works out the place afresh.
        if (TxtInput.Visible()) {
            SetSentinelTabStops(false);
            TxtInput.SetVisible(false);
        }
        CommitListBoxes();
    } catch (...) {
        // A layout that fails part-way stays as far as it got.
    }
}

void FrmVariables::cmdPropigate_Click() {
    if (MsgBox(LoadResString(41098), vbYesNo | vbQuestion | vbDefaultButton1 | g_.MsgBoxRtlFlags, g_.AppTitle) != vbYes)
        return;
    // The text box's edit was committed when it lost the focus to this button.
    const std::string value = TxtInput.Text();
    const int nameColumn = MSFlexGrid1.Cols() == 4 ? 2 : 1;
    const int current = MSFlexGrid1.Row();
    const std::string name = MSFlexGrid1.TextMatrix(current, nameColumn);
    const bool calculated = value == LoadResString(41064);
    // Hidden rows are included. If rows 1, 3 and 5 carry the same name and row 3 is current, rows
    // 1 and 5 receive its value.
    for (int i = 1; i < MSFlexGrid1.Rows(); ++i) {
        if (i == current || MSFlexGrid1.TextMatrix(i, nameColumn) != name) continue;
        MSFlexGrid1.SetTextMatrix(i, ValueColumn(), value);
        // A calculated date goes with its rule.
        if (calculated && i < static_cast<int>(g_.PromptRowInfo.size()) && current < static_cast<int>(g_.PromptRowInfo.size()))
            g_.PromptRowInfo[i].Rule = g_.PromptRowInfo[current].Rule;
    }
    EnableRowButtons(false);
}

void FrmVariables::cmdDate_Click() {
    {
        // The date window works on the grid's current row, and its settings must be made before
        // NowSetUp. The inner block ends its life before the button is disabled.
        frmDate dialog(g_);
        dialog.Load();
        dialog.setMSflex(MSFlexGrid1);
        dialog.bPlaceDataInArray = true;
        dialog.setSchJob(true, sSchJobVariableRef_ID);
        dialog.NowSetUp();
        dialog.Show(vbModal, this);
    }
    cmdDate.SetEnabled(false);
}

// The date button follows the argument alone. The copy button also needs another row with the same
// name, and a current row that is not a list row.
void FrmVariables::EnableRowButtons(bool enable) {
    cmdDate.SetEnabled(enable);
    bool twin = false;
    if (enable) {
        const int nameColumn = MSFlexGrid1.Cols() == 4 ? 2 : 1;
        const int row = MSFlexGrid1.Row();
        for (int r = 1; r < MSFlexGrid1.Rows(); ++r)
            if (r != row && MSFlexGrid1.TextMatrix(r, nameColumn) == MSFlexGrid1.TextMatrix(row, nameColumn)) twin = true;
        for (const auto& entry : ListBoxTable)
            if (entry.first == row) twin = false; // a list cell is chosen in its box, not copied
    }
    cmdPropigate.SetEnabled(enable && twin);
}

void FrmVariables::MSFlexGrid1_Click() {
    // Set by CommitListBoxes after a scroll or a resize and cleared by Timer1_Timer.
    if (bSuppressGridClick) return;
    if (MSFlexGrid1.Col() < ValueColumn()) {
        cmdDate.SetEnabled(false);
        return;
    }
    const int row = MSFlexGrid1.Row();
    for (const auto& [r, box] : ListBoxTable) {
        if (r != row) continue;
        // A copy, because setSizeOfEditBox takes the row by reference and may change it.
        int place = row;
        setSizeOfEditBox(*box, place);
        if (box->Visible()) {
            box->SetTabIndex(4);
            box->SetTabStop(true);
            box->SetFocus();
            SetSentinelTabStops(true);
            iEditRow = row;
            EnableRowButtons(false);
            return;
        }
        // A box that cannot be shown inside the grid: the row gets no editor this time.
        return;
    }
    // A list box still open on another row is stored and hidden first, so that two editors are not
    // open at once. This writes by row and column and does not move the current cell, which is
    // read below.
    CommitShownListBox();
    SetSentinelTabStops(true);
    int place = 0;
    setSizeOfEditBox(TxtInput, place);
    // TxtInput_LostFocus writes to this row, so it may only change once the previous edit has been
    // stored; otherwise the old text would land in the new row.
    iEditRow = row;
    TxtInput.SetText(MSFlexGrid1.Text());
    EnableRowButtons(true);
    // The box must be visible before it is given the focus, since a hidden control cannot take it.
    TxtInput.SetVisible(true);
    TxtInput.SetFocus();
}

void FrmVariables::TxtInput_LostFocus() {
    // The visibility test makes a second call harmless: once the edit is stored the box is hidden,
    // and a later focus event does nothing.
    if (!TxtInput.Visible() || iEditRow <= 0) return;
    const int row = MSFlexGrid1.Row(), col = MSFlexGrid1.Col();
    // The row is the one being edited and not the grid's current one, because a click on another
    // cell may already have moved the current row.
    MSFlexGrid1.SetTextMatrix(iEditRow, ValueColumn(), TxtInput.Text());
    TxtInput.SetVisible(false);
    MSFlexGrid1.SetRow(row);
    MSFlexGrid1.SetCol(col);
}

void FrmVariables::ListBox_LostFocus(forms::ComboBox& box) {
    box.SetTabStop(false);
    box.SetVisible(false);
    const int row = FindListBoxRow(box);
    // The box keeps its selected text while hidden, so it can be read here and again by
    // ListBoxTextOfRow when the user presses Run.
    if (row > 0) MSFlexGrid1.SetTextMatrix(row, ValueColumn(), box.Text());
}

// Moves the edit to the nearest row that is not hidden. With row 3 hidden, Tab from row 2 goes to
// row 4 and Shift+Tab from row 4 to row 2. At either end no row is found, and the same row opens
// again.
void FrmVariables::TabStop_GotFocus(bool forward) {
    // MSFlexGrid1_Click opens no editor for a column before the value column, so the column is set
    // before it is called.
    MSFlexGrid1.SetCol(ValueColumn());
    int target = iEditRow;
    if (forward) {
        for (int r = iEditRow + 1; r < MSFlexGrid1.Rows(); ++r)
            if (MSFlexGrid1.RowHeight(r) != 0) {
                target = r;
                break;
            }
    } else {
        for (int r = iEditRow - 1; r >= 1; --r)
            if (MSFlexGrid1.RowHeight(r) != 0) {
                target = r;
                break;
            }
    }
    // Before any row has been edited iEditRow is 0, and a search backwards finds nothing; the
    // header row must not be opened.
    if (target < 1) return;
    iEditRow = target;
    MSFlexGrid1.SetRow(target);
    MSFlexGrid1.SetFocus();
    MSFlexGrid1_Click();
}

void FrmVariables::FinishedButton_Click() {
    g_.bCancelled = false;
    if (dialog_) dialog_->bProcVariablesCancel = false;
    // Enter presses the default button without moving the focus, so the text box may not have
    // stored its edit yet.
    if (TxtInput.Visible()) TxtInput_LostFocus();
    const std::string listMarker = LoadResString(41096);
    const int valueColumn = ValueColumn();
    // For a schedule nothing is run: the rows are handed over in g_.JobPromptRows, and the dialog
    // is told through bScheduleVariable.
    if (bDidScheduleCallMe) {
        g_.JobPromptRows = g_.PromptRowInfo;
        const std::string dateMarker = LoadResString(41064);
        for (int r = 1; r < MSFlexGrid1.Rows() && r < static_cast<int>(g_.JobPromptRows.size()); ++r) {
            g_.JobPromptRows[r].ShownValue = MSFlexGrid1.TextMatrix(r, valueColumn);
            // A rule belongs only to a row that still shows the calculated-date marker. If the
            // user typed a fixed value over it, the rule is dropped so that it cannot outlive the
            // marker.
            if (g_.JobPromptRows[r].ShownValue != dateMarker) g_.JobPromptRows[r].Rule.clear();
        }
        if (dialog_) dialog_->bScheduleVariable = true;
        Unload();
        return;
    }
    if (bPromptForAllVariablesUpFront) {
        g_.SavedPromptRows = g_.PromptRowInfo;
        for (int r = 1; r < MSFlexGrid1.Rows() && r < static_cast<int>(g_.SavedPromptRows.size()); ++r) {
            PromptRowRecord& record = g_.SavedPromptRows[r];
            // A hidden row was never put in the grid: it keeps the value it came with.
            if (MSFlexGrid1.RowHeight(r) == 0) continue;
            // The record still holds the marker at this point, which tells a list row from a text
            // row; it is overwritten with the chosen entry.
            record.ShownValue = record.ShownValue == listMarker ? ListBoxTextOfRow(r) : MSFlexGrid1.TextMatrix(r, valueColumn);
        }
        Unload();
        return;
    }
    for (std::size_t j = 0; j < g_.PromptedVariables.size(); ++j) {
        const int r = static_cast<int>(j) + 1;
        // The stored marker decides where the value comes from, so it has to be tested before this
        // assignment replaces it.
        g_.PromptedVariables[j][1] = g_.PromptedVariables[j][1] == listMarker ? ListBoxTextOfRow(r)
                                                                              : MSFlexGrid1.TextMatrix(r, 2);
    }
    // Here the values in g_.PromptedVariables are the whole result; this window starts no run of
    // its own.
    if (bGettingColHeaders || !dialog_) {
        Unload();
        return;
    }
    const int server = dialog_->iServerIndex;
    vyk::com::Object product;
    // Any index outside 1 to the last entry of the server list leaves the product object empty,
    // and the run is started with it like that.
    if (server > 0 && server < static_cast<int>(g_.ServerList.size())) product = g_.ServerList[server].oProduct;
    if (dialog_->bProcVariables) {
        // The window closes before the run starts, yet g_ and dialog_ are still read afterwards.
        // Unload must therefore not destroy this object, and the owner has to keep it until the
        // click handler returns.
        Unload();
        RunProcReport(g_, *dialog_, product);
        return;
    }
    Unload();
    g_.bVariablePromptOpen = false;
    RunQueryReport(g_, *dialog_, product, g_.bDataOnly, g_.bUseNamedForm, g_.sOutputAppText);
}

void FrmVariables::CancelButton_Click() {
    // g_.bCancelled needs no change here, since it has been true from the load on.
    if (dialog_) dialog_->bProcVariablesCancel = true;
    Unload();
}

void FrmVariables::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Brings back the window the prompt was opened from: the main window unless the run is
    // unattended, otherwise the properties dialog, but not for a stack.
    if (g_.bRunFromMainWindow) {
        if (!g_.bUnattended && g_.MainWindow) g_.MainWindow->Window().SetVisible(true);
    } else if (!bDidStackCallMe && dialog_ && dialog_->Loaded() && !dialog_->Visible() && g_.bFrmTabPropVisibile) {
        // Only a dialog the user had open comes back; a hidden run's dialog stays hidden.
        dialog_->SetVisible(true);
    }
    g_.bVariablePromptOpen = false;
    // The hook is removed while the window handle still exists; a window that never got a handle
    // or a hook is left alone.
    if (hWndIfLoaded() && IsWindowHooked(hWndIfLoaded())) UnhookVariablesWindow(*this);
}

void FrmVariables::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    // Coming to the front is left to the timer's tick, after the activation has been handled.
    Timer1.SetEnabled(true);
}

void FrmVariables::Timer1_Timer() {
    // The timer works as a single shot, started again by an activation or by CommitListBoxes. A
    // tick that lifts the click suppression does nothing else.
    Timer1.SetEnabled(false);
    if (bSuppressGridClick) {
        bSuppressGridClick = false;
        return;
    }
    if (!Visible()) return;
    BringWindowToFront(g_, hWnd(), SW_SHOW);
    // Activation can happen many times, so the check keeps the window from being hooked twice.
    if (IsCompiledBuild() && !IsWindowHooked(hWnd())) HookVariablesWindow(*this);
}

void FrmVariables::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    // Key preview, switched on in the constructor, lets the form see the key whichever control has
    // the focus. The topic is the one current at that moment, so a scheduled prompt shows its own.
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
