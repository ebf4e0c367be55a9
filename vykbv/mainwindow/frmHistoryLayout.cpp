// Where the report history's controls sit: the list over the window, the buttons under it from
// the reading side (the right), the rightmost inside the window's border. The window's Resize
// keeps the list and the buttons' row in step with its size (these are the places it gives them).
#include "vykbv/mainwindow/frmHistory.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lvJobs", -1, 120, 0, 10540, 4650},
    {"cmdButton", 0, 9340, 4755, 1450, 405},
    {"cmdButton", 3, 7800, 4755, 1450, 405},
    {"cmdButton", 1, 6240, 4755, 1450, 405},
    {"cmdButton", 2, 4680, 4755, 1450, 405},
    {"cmdHelp", -1, 3120, 4755, 1450, 405},
};

} // namespace

const forms::FormLayout& frmHistory::Layout() {
    static const forms::FormLayout layout{10920, 5610, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
