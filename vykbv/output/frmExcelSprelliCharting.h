// The grouping and charting options of a spreadsheet report: plain import, subtotals by one or two
// columns or a pivot table, the calculation, the chart and the columns each role uses. OK writes
// the seven ChartOptions values of the favourite at once; nothing is handed back to the opener.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/Layout.h"
#include "platform/forms/OptionButton.h"
#include "vykbv/core/ChartOptions.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmExcelSprelliCharting : public ChartOptionsDialog {
public:
    explicit frmExcelSprelliCharting(Globals& g);
    // Where every control sits (frmExcelSprelliChartingLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the opener before SetUp: the highest column index (columns - 1), the column names,
    // and the options dialog's output application word ("Sprelli" in any case: Sprelli mode).
    std::int16_t iColumnCount = 0;
    std::vector<std::string> vColumnNames;
    std::string strIcon;

    // Mode, lists, the data options the columns allow, and the stored values or the defaults.
    void SetUp();
    void SetUpDefaultValues() override;
    void SaveChartOptions();

    void optData_Click(int Index);
    void chkDisplayChart_Click();
    void optCalcMethod_Click(int Index);
    void cmbCol1_Click(int Index);
    void cmbCol1_Change(int Index);
    void cmdOK_Click();
    void cmdCancel_Click();

    forms::Frame frameMain{*this, "frameMain"};
    forms::ControlArray<forms::OptionButton> optData{*this, "optData", {0, 1, 2, 3}};
    forms::Frame FrameChart{*this, "FrameChart"};
    forms::CheckBox chkDisplayChart{*this, "chkDisplayChart"};
    forms::Label lblSelectaChart{*this, "lblSelectaChart"};
    forms::ComboBox cmbChart{*this, "cmbChart"};
    forms::Frame frameColumn{*this, "frameColumn"};
    forms::ControlArray<forms::Label> lblCol1{*this, "lblCol1", {0, 1, 2}};
    forms::ControlArray<forms::ComboBox> cmbCol1{*this, "cmbCol1", {0, 1, 2}};
    forms::Frame frameCalculatedField{*this, "frameCalculatedField"};
    forms::ControlArray<forms::OptionButton> optCalcMethod{*this, "optCalcMethod", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void CheckUniqueColumns();
    // Stored values outside the options and lists: only an edited store or an imported file holds
    // them.
    bool StoredValuesFit();

    Globals& g_;
    std::string sFavoriteKey;
    bool bLoadingOptions = false;
    bool bSprelliTarget = false;
};

} // namespace vykbv
