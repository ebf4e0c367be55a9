// The server list of the main window: one entry per database server the query product knows, in
// the product's order. Only the fields the program core reads so far; the main window's server
// list adds the rest (sign-on state, resource limits, packages).
#pragma once

#include <string>

namespace vykbv {

struct ServerEntry {
    std::string sServer; // the server's name as the product lists it
};

} // namespace vykbv
