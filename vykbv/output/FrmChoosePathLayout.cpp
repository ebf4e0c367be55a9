// Where the target options dialog's and the start cell dialog's controls sit, read right to
// left: labels at the right of their boxes, each target's own rows apart from the others' (the
// dialog shows the rows of its target), the buttons along the bottom.
#include "vykbv/output/FrmChoosePath.h"

namespace vykbv {
namespace {

constexpr forms::Place kChoosePath[] = {
    {"frmSheetTableName", -1, 120, 120, 6120, 1320},
    {"LblSelectEnter", -1, 120, 300, 5880, 255},
    {"ComboSheet", -1, 120, 600, 5880, 315},
    {"chkUseVykName", -1, 120, 975, 5880, 255},
    {"lblAppend", -1, 3720, 1605, 2520, 255},
    {"cmbAppend", -1, 120, 1560, 3480, 315},
    {"ChkOptions", 0, 120, 2010, 6120, 255},
    {"LblExcelImport", -1, 4920, 2445, 1320, 255},
    {"TxtExcelImport", -1, 120, 2400, 4680, 315},
    {"LblOptional", -1, 120, 2835, 6120, 255},
    {"CmbAccessReport", -1, 120, 3135, 6120, 315},
    {"OKButton", -1, 5025, 3600, 1215, 375},
    {"CancelButton", -1, 3690, 3600, 1215, 375},
    {"cmdGroupingandCharting", -1, 1875, 3600, 1695, 375},
    {"cmdHelp", -1, 540, 3600, 1215, 375},
};

constexpr forms::Place kQueryOutput[] = {
    {"Label1", -1, 120, 60, 5250, 495},
    {"txtCellLocation", -1, 3960, 660, 1410, 315},
    {"CmdOK", -1, 2760, 630, 1080, 375},
    {"cmd_Cancel", -1, 1560, 630, 1080, 375},
    {"cmdHelp", -1, 360, 630, 1080, 375},
};

} // namespace

const forms::FormLayout& FrmChoosePath::Layout() {
    static const forms::FormLayout layout{6480, 4500, vbStartUpOwner, kChoosePath};
    return layout;
}

// The options dialog moves it to its own corner before showing it.
const forms::FormLayout& FrmQueryOutput::Layout() {
    static const forms::FormLayout layout{5610, 1575, vbStartUpManual, kQueryOutput};
    return layout;
}

} // namespace vykbv
