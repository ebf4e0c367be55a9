// Where the print settings' controls sit, read right to left: the printer, font, page and margin
// frames in the wide column, the copies, orientation and further options in the narrow one, the
// buttons under them; the narrow column and the buttons stand a little left of their designed
// place, which the window's border would cut.
#include "vykbv/output/frmPrint.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"frmPrinter", -1, 120, 15, 6120, 1410},
    {"lblPrinter", -1, 4680, 330, 1320, 255},
    {"CmbOutput", -1, 1560, 285, 3000, 315},
    {"cmdPrint", -1, 120, 270, 1335, 345},
    {"chkUseForm", -1, 120, 840, 5880, 285},
    {"frmFont", -1, 120, 1560, 6120, 1005},
    {"txtFont", -1, 1560, 375, 4440, 315},
    {"CmdFont", -1, 120, 360, 1335, 345},
    {"frmPageWidth", -1, 120, 2640, 2985, 1200},
    {"optPagelength", 3, 120, 270, 2745, 255},
    {"optPagelength", 4, 1620, 585, 1245, 255},
    {"txtLines", 1, 900, 570, 630, 285},
    {"VScroll1", 1, 645, 555, 255, 315},
    {"optPagelength", 5, 120, 900, 2745, 255},
    {"frmPagelength", -1, 3240, 2640, 2985, 1200},
    {"optPagelength", 0, 120, 270, 2745, 255},
    {"optPagelength", 1, 1620, 585, 1245, 255},
    {"txtLines", 0, 900, 570, 630, 285},
    {"VScroll1", 0, 645, 555, 255, 315},
    {"optPagelength", 2, 120, 900, 2745, 255},
    {"frmMargin", -1, 120, 3960, 6120, 1245},
    {"lblLines", 2, 4680, 390, 1320, 255},
    {"txtLines", 2, 3960, 375, 630, 285},
    {"VScroll1", 2, 3705, 360, 255, 315},
    {"lblLines", 3, 1680, 390, 1320, 255},
    {"txtLines", 3, 960, 375, 630, 285},
    {"VScroll1", 3, 705, 360, 255, 315},
    {"lblLines", 5, 4680, 810, 1320, 255},
    {"txtLines", 5, 3960, 795, 630, 285},
    {"VScroll1", 5, 3705, 780, 255, 315},
    {"lblLines", 4, 1680, 810, 1320, 255},
    {"txtLines", 4, 960, 795, 630, 285},
    {"VScroll1", 4, 705, 780, 255, 315},
    {"frmCopies", -1, 6270, 15, 3015, 1410},
    {"lblLines", 6, 1095, 390, 1800, 255},
    {"txtLines", 6, 420, 375, 630, 285},
    {"VScroll1", 6, 165, 360, 255, 315},
    {"frmOrientation", -1, 6270, 1560, 3015, 1005},
    {"Picture1", -1, 120, 300, 480, 480},
    {"optPortLand", 0, 840, 300, 2055, 255},
    {"optPortLand", 1, 840, 630, 2055, 255},
    {"frmOther", -1, 6270, 2640, 3015, 1200},
    {"chkDateTime", 0, 120, 330, 2775, 255},
    {"chkDateTime", 1, 120, 690, 2775, 255},
    {"Cmd", 0, 7860, 3960, 1450, 405},
    {"Cmd", 2, 7860, 4440, 1450, 405},
    {"cmdHelp", -1, 7860, 4920, 1450, 405},
};

} // namespace

const forms::FormLayout& frmPrint::Layout() {
    static const forms::FormLayout layout{9435, 6030, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
