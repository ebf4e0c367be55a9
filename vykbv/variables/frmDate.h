// The calculated-date dialog: defines the calculated-date rule of the variable in a grid's current
// row, shows a sample of the date it gives today and stores it (under the report, or in the row's
// record of a four-column grid). The variable prompt also drives it unseen to obtain a date.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"
#include "vykbv/variables/CalculatedDate.h"

namespace vykbv {

// The base date of a rule's date source: the database server's date for source 1 when it can be
// had (the server is signed on first), else the workstation's date.
std::chrono::year_month_day CalculatedDateBase(Globals& g, std::int16_t dateSource, int serverIndex);

// The date a stored rule text gives now, as the dialog's Sample shows it; a missing or short rule
// is the dialog's starting rule (today, layout "yyddmm", separator "-").
std::string CalculatedDateNow(Globals& g, const std::string& ruleText, int serverIndex);

// Puts a marker into the grid's current cell and into its form's in-cell editor "TxtInput" (when
// it has one), so that the opener's grid shows the marker and later stores it.
void PutMarkerInGrid(forms::FlexGrid& grid, const std::string& marker);

class frmDate : public forms::Form {
public:
    explicit frmDate(Globals& g);
    // Where every control sits (frmDateLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the opener between the load and NowSetUp.
    // The grid whose current row is the variable; its form's "TxtInput" text box, when it has one,
    // receives the marker on OK too.
    void setMSflex(forms::FlexGrid& grid);
    bool bPlaceDataInArray = false; // the rule lives in g.PromptRowInfo of the grid's row
    // Job mode: outside row-record mode the rule is read from the job variable set `setName` of
    // the report (the prompt window's sSchJobVariableRef_ID).
    void setSchJob(bool jobMode, const std::string& setName = std::string());
    int iServerIndex = 0; // the report's server, for the database date outside row-record mode
    // Fills the lists and applies the rule of the grid's current row.
    void NowSetUp();

    // The record the controls mirror.
    const CalculatedDateRule& Rule() const { return rule_; }

    forms::Frame frmMain{*this, "frmMain"};
    forms::ControlArray<forms::OptionButton> optDate{*this, "optDate", {0, 1, 2, 3}};
    forms::Frame frmDay{*this, "frmDay"};
    forms::ComboBox cmbNdays{*this, "cmbNdays"};
    forms::Label Label5{*this, "Label5"};
    forms::Frame frmWeek{*this, "frmWeek"};
    forms::ListBox lstDOW{*this, "lstDOW"};
    forms::ControlArray<forms::OptionButton> optDOM{*this, "optDOM", {0, 1, 2, 3}};
    forms::Frame frmMonth{*this, "frmMonth"};
    forms::ComboBox cmbMonth{*this, "cmbMonth"};
    forms::Label lblMonth{*this, "lblMonth"};
    forms::ControlArray<forms::OptionButton> optMonth{*this, "optMonth", {0, 1}};
    forms::Frame frmQuarter{*this, "frmQuarter"};
    forms::ComboBox cmbQuarter{*this, "cmbQuarter"};
    forms::Label Label3{*this, "Label3"};
    forms::ComboBox cmbFiscal{*this, "cmbFiscal"};
    forms::Label Label4{*this, "Label4"};
    forms::Frame frmFormat{*this, "frmFormat"};
    forms::ComboBox cmbDateFormat{*this, "cmbDateFormat"};
    forms::Label lbldateFormat{*this, "lbldateFormat"};
    forms::ComboBox cmbDateSep{*this, "cmbDateSep"};
    forms::Label Label1{*this, "Label1"};
    forms::ControlArray<forms::OptionButton> optDateFrom{*this, "optDateFrom", {0, 1}};
    forms::CommandButton cmdSample{*this, "cmdSample"};
    forms::TextBox txtSampleDate{*this, "txtSampleDate"};
    forms::Label Label2{*this, "Label2"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::StatusBar sbMain{*this, "sbMain"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    // True when a stored rule was applied to the controls.
    bool LoadDateRule();
    void SetCaptions();
    std::string RuleTextOfCurrentRow();
    void ShowKindFrame(const std::string& frameName);
    void optDate_Click(int index);
    void cmdSample_Click();
    void cmdOK_Click();
    std::string NodeKey() const;
    int CurrentRow() const;

    Globals& g_;
    forms::FlexGrid* grid_ = nullptr;
    bool bJobMode_ = false;
    std::string sJobSet_;
    CalculatedDateRule rule_;
};

} // namespace vykbv
