// Where the calculated-date dialog's controls sit, read right to left: the kinds at the right of
// the frame that holds them, the four kinds' frames two by two beside them, the date format under
// them, and the buttons, the sample and the status bar along the bottom.
#include "vykbv/variables/frmDate.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"frmMain", -1, 120, 120, 11025, 3600},
    {"optDate", 0, 8880, 360, 2025, 285},
    {"optDate", 1, 8880, 690, 2025, 285},
    {"optDate", 2, 8880, 1020, 2025, 285},
    {"optDate", 3, 8880, 1350, 2025, 285},
    {"frmDay", -1, 4440, 240, 4320, 1440},
    {"Label5", -1, 1440, 360, 2760, 255},
    {"cmbNdays", -1, 120, 315, 1200, 315},
    {"frmMonth", -1, 120, 240, 4200, 1440},
    {"lblMonth", -1, 1440, 360, 2640, 255},
    {"cmbMonth", -1, 120, 315, 1200, 315},
    {"optMonth", 0, 120, 720, 3960, 285},
    {"optMonth", 1, 120, 1020, 3960, 285},
    {"frmWeek", -1, 4440, 1740, 4320, 1740},
    {"lstDOW", -1, 3120, 300, 1080, 1395},
    {"optDOM", 0, 120, 300, 2880, 285},
    {"optDOM", 1, 120, 630, 2880, 285},
    {"optDOM", 2, 120, 960, 2880, 285},
    {"optDOM", 3, 120, 1290, 2880, 285},
    {"frmQuarter", -1, 120, 1740, 4200, 1740},
    {"Label3", -1, 2040, 360, 2040, 255},
    {"cmbQuarter", -1, 120, 315, 1800, 315},
    {"Label4", -1, 2040, 840, 2040, 255},
    {"cmbFiscal", -1, 120, 795, 1800, 315},
    {"frmFormat", -1, 120, 3840, 11025, 1140},
    {"lbldateFormat", -1, 9360, 360, 1545, 255},
    {"cmbDateFormat", -1, 6600, 315, 2640, 315},
    {"Label1", -1, 5040, 360, 1440, 255},
    {"cmbDateSep", -1, 4200, 315, 720, 315},
    {"optDateFrom", 0, 5640, 720, 5265, 285},
    {"optDateFrom", 1, 120, 720, 5400, 285},
    {"cmdOK", -1, 9930, 5100, 1215, 375},
    {"cmdCancel", -1, 8595, 5100, 1215, 375},
    {"cmdHelp", -1, 7260, 5100, 1215, 375},
    {"cmdSample", -1, 5280, 5100, 1620, 375},
    {"Label2", -1, 3720, 5160, 1440, 255},
    {"txtSampleDate", -1, 120, 5130, 3480, 315},
    {"sbMain", -1, 0, 5535, 11265, 300},
};

} // namespace

const forms::FormLayout& frmDate::Layout() {
    static const forms::FormLayout layout{11385, 6240, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
