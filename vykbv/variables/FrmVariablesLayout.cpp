// Where the variable prompt's controls sit: the grid over the window with its two focus catchers
// under it, the buttons in a row under the grid from the reading side (the right); the window's
// Resize keeps the grid and the row in step with its size.
#include "vykbv/variables/FrmVariables.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"MSFlexGrid1", -1, 120, 240, 8400, 3000},
    {"TxtTabStopBefore", -1, 240, 360, 255, 285},
    {"TxtTabStopAfter", -1, 240, 360, 495, 285},
    {"FinishedButton", -1, 7305, 3595, 1215, 375},
    {"CancelButton", -1, 5970, 3595, 1215, 375},
    {"cmdHelp", -1, 4635, 3595, 1215, 375},
    {"cmdDate", -1, 3300, 3595, 1215, 375},
    {"cmdPropigate", -1, 120, 3595, 1935, 375},
};

} // namespace

const forms::FormLayout& FrmVariables::Layout() {
    static const forms::FormLayout layout{8745, 4545, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
