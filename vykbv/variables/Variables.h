// The report variables' services the program core relies on now: finding a server's position in
// the server list by its name.
#pragma once

#include <cstdint>
#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// The position (from 0) of the first ServerList entry whose name equals the name exactly, letter
// case included; false, with the index unchanged, when there is none.
bool GetServerIndex(const Globals& g, const std::string& serverName, std::int16_t& index);

} // namespace vykbv
