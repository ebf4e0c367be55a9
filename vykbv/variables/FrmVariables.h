// The variable prompt window: the grid in which the user gives the values of a report's variables
// just before a run (text values in place, fixed and open value lists as list boxes), and whose
// Run button stores the values and starts the run of a single report.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

class FrmVariables : public forms::Form {
public:
    // `dialog` is the loaded properties dialog whose report is prompted (its server, procedure
    // flags and run settings); it must outlive the window.
    FrmVariables(Globals& g, frmTabProp* dialog);
    // Where every control sits (FrmVariablesLayout.cpp).
    static const forms::FormLayout& Layout();
    ~FrmVariables() override;

    // Set by the callers before the load; all false or empty when the window is made.
    bool bDidScheduleCallMe = false;
    std::string sSchJobVariableRef_ID;
    bool bDidStackCallMe = false;
    bool bPromptForAllVariablesUpFront = false;
    bool bRunningAStack = false;
    bool bGettingColHeaders = false;
    // Set by the load: at least one variable is shown to the user.
    bool bAnyVariablesVisible = false;
    // Set once a row of the grid has a list box.
    bool bListVar = false;

    // Makes grid row iRow (0: the current row) a list row: its box holds the "||"-joined list sTemp
    // (the report's list of that record when empty), open when sChkUserAdd is "1" (read from the
    // report when empty), and the value cell shows the first entry. iColToUse receives "3" when the
    // list was passed in, "2" when it was read. Returns the cell's text; empty without a list.
    std::string BuildvarList(int iRow, std::string sTemp, std::string sChkUserAdd, std::string& iColToUse);
    // Places the text box or a list box over the value cell of row iRow (0: the current row).
    void setSizeOfEditBox(forms::Control& cControl, int& iRow);
    // The calculated date of row iRowIndex computed now, in single quotes (0: the current row): the
    // rule of the row's record in a four-column grid, a stack member's gathered rule, else the
    // rule stored with the record that holds the row's variable (the job variable set's in a
    // scheduled run). bSchJob is not used.
    std::string getCalculatedDate(bool bSchJob, int iRowIndex);

    forms::FlexGrid MSFlexGrid1{*this, "MSFlexGrid1"};
    forms::TextBox TxtInput{*this, "TxtInput"};
    forms::ControlArray<forms::ComboBox> cmbVarListFixed{*this, "cmbVarListFixed", {0}};
    forms::ControlArray<forms::ComboBox> cmbVarListOpen{*this, "cmbVarListOpen", {0}};
    forms::TextBox TxtTabStopBefore{*this, "TxtTabStopBefore"};
    forms::TextBox TxtTabStopAfter{*this, "TxtTabStopAfter"};
    forms::CommandButton FinishedButton{*this, "FinishedButton"};
    forms::CommandButton CancelButton{*this, "CancelButton"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommandButton cmdPropigate{*this, "cmdPropigate"};
    forms::CommandButton cmdDate{*this, "cmdDate"};
    forms::Timer Timer1{*this, "Timer1"};
    forms::ImageList ImageList1{*this, "ImageList1"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Resize() override;

private:
    void FinishedButton_Click();
    void CancelButton_Click();
    void MSFlexGrid1_Click();
    void TxtInput_LostFocus();
    void ListBox_LostFocus(forms::ComboBox& box);
    void TabStop_GotFocus(bool forward);
    void Timer1_Timer();
    int ValueColumn() const;
    // Puts a stored value into row j + 1 and g.PromptedVariables[j], a calculated date computed
    // and a list value given its box; returns the value put.
    std::string PutRowValue(int j, std::string value, const std::string& list, const std::string& userAdd);
    int FindListBoxRow(const forms::ComboBox& box) const;
    std::string ListBoxTextOfRow(int row) const;
    void CommitShownListBox();
    // Commits every visible list box after a scroll or a resize; grid clicks wait for Timer1.
    void CommitListBoxes();
    void MSFlexGrid1_Scroll();
    void cmdPropigate_Click();
    void cmdDate_Click();
    void EnableRowButtons(bool enable);
    void SetSentinelTabStops(bool on);

    Globals& g_;
    frmTabProp* dialog_;
    // One entry per list row: the grid row and the box that edits it.
    std::vector<std::pair<int, forms::ComboBox*>> ListBoxTable;
    bool bFixedListBoxUsed = false;
    bool bOpenListBoxUsed = false;
    int iEditRow = 0;
    bool bSuppressGridClick = false;
    // The member's entry of g.RunReportList while a stack runs; -1 otherwise.
    int stackEntry_ = -1;
};

} // namespace vykbv
