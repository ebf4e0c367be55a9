// Where the server chooser's controls sit, read right to left: the label over the list of
// servers, the buttons in a column at the list's left.
#include "vykbv/mainwindow/frmServer.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblServer", -1, 1560, 120, 4095, 255},
    {"lstServers", -1, 1560, 420, 4095, 1980},
    {"cmdOK", -1, 120, 420, 1215, 375},
    {"cmdCancel", -1, 120, 900, 1215, 375},
    {"cmdHelp", -1, 120, 1380, 1215, 375},
};

} // namespace

const forms::FormLayout& frmServer::Layout() {
    static const forms::FormLayout layout{5895, 2925, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
