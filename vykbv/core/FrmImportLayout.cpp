// Where the import note's one label sits: across the small window.
#include "vykbv/core/FrmImport.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"lblImport", -1, 120, 0, 1935, 210},
};

} // namespace

const forms::FormLayout& FrmImport::Layout() {
    static const forms::FormLayout layout{2295, 615, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
