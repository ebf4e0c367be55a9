// Where the notice window's controls sit: the message over the window's width (its two text
// boxes and the label in one place, one of them seen), the box against showing it again, and the
// buttons along the bottom, OK at the reading side (the right).
#include "vykbv/core/frmYes.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"TxtMessage1", -1, 120, 120, 4890, 660},
    {"TxtMessage", -1, 120, 120, 4890, 660},
    {"lblMessage", -1, 120, 120, 4890, 660},
    {"chkNoMoreMessages", -1, 120, 840, 4890, 255},
    {"cmdOK", -1, 3795, 1125, 1215, 375},
    {"Command1", -1, 2460, 1125, 1215, 375},
};

} // namespace

const forms::FormLayout& frmYes::Layout() {
    static const forms::FormLayout layout{5250, 1935, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
