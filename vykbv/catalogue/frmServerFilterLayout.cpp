// Where the server filter's controls sit: the prompt over the list of servers, the two marking
// buttons under it and the dialog's buttons along the bottom, each row from the reading side
// (the right).
#include "vykbv/catalogue/frmServerFilter.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"Label1", -1, 120, 120, 4455, 255},
    {"lstServers", -1, 120, 420, 4455, 3960},
    {"cmdSelectAll", 0, 3240, 4500, 1335, 375},
    {"cmdSelectAll", 1, 1785, 4500, 1335, 375},
    {"cmdOK", -1, 3360, 5115, 1215, 375},
    {"cmdCancel", -1, 2025, 5115, 1215, 375},
    {"cmdHelp", -1, 690, 5115, 1215, 375},
};

} // namespace

const forms::FormLayout& frmServerFilter::Layout() {
    static const forms::FormLayout layout{4815, 6015, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
