// Where the replace and delete warning's controls sit: the question over two lines, the mode's
// check box, the answers in a row from the reading side (the right); a window without the box is
// shorter and keeps the row where it is.
#include "vykbv/output/frmWarning.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblMsg", -1, 120, 120, 5220, 495},
    {"ChkHide", -1, 120, 660, 5220, 255},
    {"OKButton", -1, 4125, 1005, 1215, 375},
    {"CancelButton", -1, 2790, 1005, 1215, 375},
    {"Command1", -1, 1455, 1005, 1215, 375},
};

} // namespace

const forms::FormLayout& frmWarning::Layout() {
    static const forms::FormLayout layout{5580, 2010, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
