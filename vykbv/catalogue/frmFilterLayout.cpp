// Where the filter dialog's controls sit, read from the right: each label right of its box, the
// kinds one under another with select-all and the prompt box last (the form filter's short window
// cuts them off), the four object types of the select mode where the kinds begin (the one or the
// other is shown), and OK, Cancel and Help from the right along the bottom. The narrower modes set
// the window's height at load.
#include "vykbv/catalogue/frmFilter.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblOwner", -1, 3000, 165, 1665, 255},
    {"txtOwner", -1, 120, 120, 2760, 315},
    {"lblName", -1, 3000, 585, 1665, 255},
    {"txtName", -1, 120, 540, 2760, 315},
    {"chkObject", 0, 120, 1020, 4545, 300},
    {"chkObject", 1, 120, 1350, 4545, 300},
    {"chkObject", 2, 120, 1680, 4545, 300},
    {"chkObject", 3, 120, 2010, 4545, 300},
    {"chkObject", 5, 120, 2340, 4545, 300},
    {"chkObject", 6, 120, 2670, 4545, 300},
    {"chkSelectAll", -1, 120, 3090, 4545, 300},
    {"chkObject", 4, 120, 3540, 4545, 300},
    {"ChkType", 0, 120, 1020, 4545, 300},
    {"ChkType", 1, 120, 1380, 4545, 300},
    {"ChkType", 2, 120, 1740, 4545, 300},
    {"ChkType", 3, 120, 2100, 4545, 300},
    {"cmdOK", -1, 3450, 4560, 1215, 375},
    {"cmdCancel", -1, 2115, 4560, 1215, 375},
    {"Command1", -1, 780, 4560, 1215, 375},
};

} // namespace

// 4785 by 5115 twips inside the frame.
const forms::FormLayout& frmFilter::Layout() {
    static const forms::FormLayout layout{4785 + 120, 5115 + 405, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
