// Where the report history's controls sit: the list over the window, the buttons under it from
// the reading side (the right), the rightmost flush with the list's right edge. The window's Resize
// keeps the list and the buttons' row in step with its size (these are the places it gives them).
#include "vykbv/mainwindow/frmHistory.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lvJobs", -1, 120, 0, 10540, 4650},
    {"cmdButton", 0, 9210, 4755, 1450, 405},
    {"cmdButton", 3, 7650, 4755, 1450, 405},
    {"cmdButton", 1, 6090, 4755, 1450, 405},
    {"cmdButton", 2, 4530, 4755, 1450, 405},
    {"cmdHelp", -1, 2970, 4755, 1450, 405},
};

} // namespace

const forms::FormLayout& frmHistory::Layout() {
    static const forms::FormLayout layout{10920, 5610, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
