// Where the copy options' controls sit: the frame of the copy's choices with its three frames one
// under another, the commit row under it, the buttons along the bottom from the reading side (the
// right).
#include "vykbv/catalogue/frmCopyOptions.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"frmWhen", -1, 120, 120, 5610, 4560},
    {"frmGeneral", -1, 120, 300, 5370, 1860},
    {"optCopy", 0, 120, 300, 5130, 255},
    {"optCopy", 1, 120, 600, 5130, 255},
    {"optCopy", 2, 120, 900, 5130, 255},
    {"chkSurpessErrorMessages", -1, 120, 1230, 5130, 255},
    {"chkOverWrite", -1, 120, 1530, 5130, 255},
    {"frmOwner", -1, 120, 2220, 5370, 1140},
    {"OptCopyOwner", 0, 120, 300, 5130, 255},
    {"OptCopyOwner", 1, 2760, 660, 2490, 255},
    {"cmbOwner", -1, 120, 630, 2520, 315},
    {"frmTable", -1, 120, 3420, 5370, 1020},
    {"optReplaceData", 0, 120, 300, 5130, 255},
    {"optReplaceData", 1, 120, 630, 5130, 255},
    {"lblServers", -1, 1920, 4845, 3810, 255},
    {"txtCommit", -1, 1080, 4800, 630, 285},
    {"VScroll1", -1, 825, 4785, 255, 315},
    {"lblRows", -1, 120, 4845, 660, 255},
    {"Cmd", 2, 4515, 5580, 1215, 375},
    {"Cmd", 3, 3180, 5580, 1215, 375},
    {"cmdHelp", -1, 1845, 5580, 1215, 375},
};

} // namespace

const forms::FormLayout& frmCopyOptions::Layout() {
    static const forms::FormLayout layout{5970, 6510, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
