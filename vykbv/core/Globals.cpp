// The program-wide state's construction and destruction, kept in one unit (see Globals.h).
#include "vykbv/core/Globals.h"

namespace vykbv {

Globals::Globals() = default;
Globals::~Globals() = default;

} // namespace vykbv
