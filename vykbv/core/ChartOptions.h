// The chart text sCharting of a spreadsheet report: built from the favourite's stored chart choices
// for the export command line, or put back into the chart options dialog's controls and checked
// against the report's column count.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/Form.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// What the routine needs of the chart options dialog beyond its controls (optData, optCalcMethod,
// chkDisplayChart, cmbChart and cmbCol1, found by name): its own defaults.
class ChartOptionsDialog : public forms::Form {
public:
    using forms::Form::Form;
    virtual void SetUpDefaultValues() = 0;
};

// Build mode (fill false): the eight fields ChartOptData, ChartOptCalc, ChartChkChart,
// ChartCmbChart, "0", ChartCmbCol11, ChartCmbCol12, ChartCmbCol13 joined by ",", each as stored;
// empty when ChartOptData is not numeric. Fill mode: sets the dialog's controls from the values;
// a grouping kind or a column beyond columnCount shows message 41024 and the dialog's defaults.
std::string LoadChartOptions(Globals& g, ChartOptionsDialog* dialog, const std::string& favoriteKey, bool fill,
                             std::int16_t columnCount);

} // namespace vykbv
