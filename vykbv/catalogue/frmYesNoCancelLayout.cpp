// Where the delete confirmation's controls sit: the question over the window's width, the
// answers in a row under it, Yes at the reading side (the right).
#include "vykbv/catalogue/frmYesNoCancel.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblMessage", -1, 120, 120, 5640, 435},
    {"Cmd", 0, 4545, 645, 1215, 375},
    {"Cmd", 1, 3210, 645, 1215, 375},
    {"Cmd", 2, 1875, 645, 1215, 375},
    {"cmdHelp", -1, 540, 645, 1215, 375},
};

} // namespace

const forms::FormLayout& frmYesNoCancel::Layout() {
    static const forms::FormLayout layout{6000, 1485, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
