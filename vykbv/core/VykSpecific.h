// The adapter over the query product's automation objects, as far as the program core uses it
// now: server indexes from tree keys, and dropping every server's product object.
#pragma once

#include <cstdint>
#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// The servers' product objects, kept by the main window's server list.
class ProductConnections {
public:
    virtual ~ProductConnections() = default;
    // Releases every server's product object (with drop) and marks each server not connected.
    virtual void ResetAllServerObjects(bool drop) = 0;
};

// The server index a tree key names, 0 when none: "*??S<n>..." public keys, "S<n>"/"X<n>" server
// and placeholder keys and "S<n>:KIND..." catalogue keys.
std::int16_t ServerIndexFromKey(const std::string& key);

// Drops (or only resets) every server's product object through g.Products; nothing without one.
void ResetAllServerObjects(Globals& g, bool drop);

} // namespace vykbv
