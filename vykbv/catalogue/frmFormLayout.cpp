// Where the object chooser's controls sit: the tool bar across the top, the tree under it and the
// buttons along the bottom from the reading side (the right); the window's Resize keeps the tree
// and the buttons in step with its size.
#include "vykbv/catalogue/frmForm.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"Toolbar1", -1, 0, 0, 4755, 420},
    {"TreeView1", -1, 120, 480, 4525, 4955},
    {"cmdOK", -1, 3430, 5555, 1215, 375},
    {"cmdClose", -1, 2095, 5555, 1215, 375},
    {"cmdHelp", -1, 760, 5555, 1215, 375},
};

} // namespace

const forms::FormLayout& frmForm::Layout() {
    static const forms::FormLayout layout{4875, 6705, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
