// Where the value list editor's controls sit, read right to left: the new value over the list,
// the list's buttons in a column at its left, the open-list box under it and the dialog's buttons
// along the bottom.
#include "vykbv/variables/frmVarList.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"txtAddText", -1, 1560, 120, 3015, 315},
    {"cmdAdd", -1, 120, 105, 1335, 345},
    {"lstVarValues", -1, 1560, 540, 3015, 2940},
    {"cmdRemove", -1, 120, 540, 1335, 345},
    {"cmdMove", 0, 120, 1005, 1335, 345},
    {"cmdMove", 1, 120, 1470, 1335, 345},
    {"chkUserAdd", -1, 120, 3600, 4455, 285},
    {"cmdOK", -1, 3360, 4080, 1215, 375},
    {"cmdCancel", -1, 2025, 4080, 1215, 375},
    {"cmdHelp", -1, 690, 4080, 1215, 375},
};

} // namespace

const forms::FormLayout& frmVarList::Layout() {
    static const forms::FormLayout layout{4815, 4980, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
