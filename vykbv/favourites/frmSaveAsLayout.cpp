// Where the save-as prompt's controls sit: the notice, the three choices one under another, the
// box against asking again, and OK and Help along the bottom, OK at the reading side (the right).
#include "vykbv/favourites/frmSaveAs.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblSpeel", -1, 120, 120, 4335, 255},
    {"optSaveAs", 0, 240, 480, 4215, 285},
    {"optSaveAs", 1, 240, 810, 4215, 285},
    {"optSaveAs", 2, 240, 1140, 4215, 285},
    {"chkDontAskAgain", -1, 120, 1590, 4335, 285},
    {"cmdButton", 0, 3240, 2040, 1215, 375},
    {"cmdHelp", -1, 1905, 2040, 1215, 375},
};

} // namespace

const forms::FormLayout& frmSaveAs::Layout() {
    static const forms::FormLayout layout{4695, 2940, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
