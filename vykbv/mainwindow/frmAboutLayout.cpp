// Where the about box's controls sit: the icon and title at the top, the notice lines under them,
// OK centred at the bottom.
#include "vykbv/mainwindow/frmAbout.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"CmdOK", -1, 2305, 2880, 1450, 405},
    {"picIcon", -1, 120, 120, 480, 480},
    {"lblTitle", -1, 720, 240, 5100, 360},
    {"Label2", -1, 120, 840, 5700, 375},
    {"Label1", -1, 120, 1200, 5700, 255},
    {"Label3", 0, 120, 1560, 5700, 255},
    {"Label3", 1, 120, 1800, 5700, 255},
    {"LegalNotice", -1, 120, 2160, 5775, 615},
};

} // namespace

const forms::FormLayout& frmAbout::Layout() {
    // Taller than designed by the caption a desktop draws above the texts, so OK is not cut.
    static const forms::FormLayout layout{6060, 3720, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
