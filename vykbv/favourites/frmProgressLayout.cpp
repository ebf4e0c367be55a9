// Where the batch progress window's controls sit: what is being done over the bar that shows how
// far it has come.
#include "vykbv/favourites/frmProgress.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblHowFar", -1, 120, 120, 4320, 255},
    {"ProgressBar1", -1, 120, 480, 4320, 300},
};

} // namespace

const forms::FormLayout& frmProgress::Layout() {
    static const forms::FormLayout layout{4680, 1395, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
