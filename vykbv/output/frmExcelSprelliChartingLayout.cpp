// Where the grouping and charting options' controls sit, read right to left: the data options and
// the chart above, the column grouping and the calculated fields below (the short methods in the
// right column, the long ones at the left), the buttons in a row under them.
#include "vykbv/output/frmExcelSprelliCharting.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"frameMain", -1, 4440, 120, 4200, 1560},
    {"optData", 0, 120, 300, 3960, 255},
    {"optData", 1, 120, 600, 3960, 255},
    {"optData", 2, 120, 900, 3960, 255},
    {"optData", 3, 120, 1200, 3960, 255},
    {"FrameChart", -1, 120, 120, 4200, 1560},
    {"chkDisplayChart", -1, 120, 300, 3960, 255},
    {"lblSelectaChart", -1, 120, 660, 3960, 255},
    {"cmbChart", -1, 120, 960, 3960, 315},
    {"frameColumn", -1, 5160, 1800, 3480, 2340},
    {"lblCol1", 0, 120, 300, 3240, 255},
    {"cmbCol1", 0, 120, 570, 3240, 315},
    {"lblCol1", 1, 120, 960, 3240, 255},
    {"cmbCol1", 1, 120, 1230, 3240, 315},
    {"lblCol1", 2, 120, 1620, 3240, 255},
    {"cmbCol1", 2, 120, 1890, 3240, 315},
    {"frameCalculatedField", -1, 120, 1800, 4920, 2340},
    {"optCalcMethod", 0, 3360, 300, 1440, 255},
    {"optCalcMethod", 1, 3360, 630, 1440, 255},
    {"optCalcMethod", 2, 3360, 960, 1440, 255},
    {"optCalcMethod", 3, 3360, 1290, 1440, 255},
    {"optCalcMethod", 4, 3360, 1620, 1440, 255},
    {"optCalcMethod", 5, 3360, 1950, 1440, 255},
    {"optCalcMethod", 6, 120, 300, 3120, 255},
    {"optCalcMethod", 7, 120, 630, 3120, 255},
    {"optCalcMethod", 8, 120, 960, 3120, 255},
    {"optCalcMethod", 9, 120, 1290, 3120, 255},
    {"optCalcMethod", 10, 120, 1620, 3120, 255},
    {"cmdOK", -1, 7425, 4260, 1215, 375},
    {"cmdCancel", -1, 6090, 4260, 1215, 375},
    {"cmdHelp", -1, 4755, 4260, 1215, 375},
};

} // namespace

const forms::FormLayout& frmExcelSprelliCharting::Layout() {
    static const forms::FormLayout layout{8880, 5160, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
