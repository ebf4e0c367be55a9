// Server positions by name.
#include "vykbv/variables/Variables.h"

namespace vykbv {

bool GetServerIndex(const Globals& g, const std::string& serverName, std::int16_t& index) {
    for (std::size_t i = 0; i < g.ServerList.size() && i <= 32767; ++i) {
        if (g.ServerList[i].sServer == serverName) {
            index = static_cast<std::int16_t>(i);
            return true;
        }
    }
    return false;
}

} // namespace vykbv
