// Where the object copy window's controls sit, read right to left: a column of labels at the
// right beside their boxes, the data frame and the commit row under them, the buttons along the
// bottom.
#include "vykbv/catalogue/FrmSaveObject.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblVykObject", -1, 3720, 165, 1320, 255},
    {"txtVykObject", -1, 120, 120, 3480, 315},
    {"lblFromServer", -1, 3720, 585, 1320, 255},
    {"txtServer", 0, 120, 540, 3480, 315},
    {"lblTooServer", -1, 3720, 1005, 1320, 255},
    {"txtServer", 1, 120, 960, 3480, 315},
    {"LblOwner", -1, 3720, 1425, 1320, 255},
    {"cmbOwner", -1, 120, 1380, 3480, 315},
    {"lblname", -1, 3720, 1845, 1320, 255},
    {"txtName", -1, 120, 1800, 3480, 315},
    {"lblSpace", -1, 3720, 2265, 1320, 255},
    {"TxtSpace", -1, 120, 2220, 3480, 315},
    {"frameData", -1, 120, 2700, 4920, 1320},
    {"ChkQuery", 1, 120, 300, 4680, 255},
    {"optReplaceData", 0, 120, 630, 4680, 255},
    {"optReplaceData", 1, 120, 930, 4680, 255},
    {"lblCommit", -1, 2400, 4185, 2640, 255},
    {"txtCommit", -1, 1560, 4140, 630, 285},
    {"VScroll1", -1, 1305, 4125, 255, 315},
    {"cmdSave", -1, 3900, 4620, 1140, 375},
    {"cmdCancel", 0, 2640, 4620, 1140, 375},
    {"cmdCancel", 1, 1380, 4620, 1140, 375},
    {"cmdHelp", -1, 120, 4620, 1140, 375},
};

} // namespace

const forms::FormLayout& FrmSaveObject::Layout() {
    static const forms::FormLayout layout{5280, 5520, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
