// Where the further data options' controls sit, read right to left: the name's choice with its
// box beside the first option, the appended stamp under its label, the overwrite box, and the
// buttons along the bottom, OK at the reading side (the right).
#include "vykbv/core/frmFurtherDataOptions.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblFurtherOptions", -1, 120, 120, 4440, 255},
    {"OptSheetTableName", 0, 2760, 450, 1800, 285},
    {"txtDefaultDataName", -1, 120, 435, 2520, 315},
    {"OptSheetTableName", 1, 120, 810, 4440, 285},
    {"lblAppendName", -1, 120, 1200, 4440, 255},
    {"cmbAppend", -1, 1560, 1470, 3000, 315},
    {"ChkAccessOverWriteData", -1, 120, 1830, 4440, 240},
    {"Cmd", 0, 3345, 2100, 1215, 375},
    {"Cmd", 2, 2010, 2100, 1215, 375},
    {"cmdHelp", -1, 675, 2100, 1215, 375},
};

} // namespace

const forms::FormLayout& frmFurtherDataOptions::Layout() {
    static const forms::FormLayout layout{4800, 2940, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
