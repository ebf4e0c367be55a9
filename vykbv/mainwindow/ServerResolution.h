// Server resolution of the main window: which entry of the server list a favourite or a local query
// report belongs to, the user's mapping of a stored server name that the list no longer has, and the
// rewrite of every favourite that named the old server.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vykbv/core/Globals.h"

namespace vykbv {

// Resolves the server of favourite `sTag` (or of the local query file `sPath`) to its index in
// g.ServerList and sets g.iCurrentServerIndex and g.sCurrentServerName (the index is 0 while no
// server is found). `sServer` is a name the caller already knows, or empty; on true it holds the
// resolved name. `bPromptUser` lets the user locate a missing local query file and map a name the
// list does not have (never in an unattended run, where nobody is there to choose: the failure
// then goes to the error log only). A name the
// user maps is written at once into every favourite that named the old one. Reports its own
// failures; false when no server index results.
bool bServerExists(Globals& g, std::string& sTag, int& iServerIndex, std::string& sServer, std::string& sPath,
                   bool& bPromptUser, bool& bIgnoreRegServer);

// True when `serverName` stands for a server of the list: through the table's (old, new) pairs when
// a table is given, then by name without regard to letter case, taking the list's spelling.
// Otherwise it shows message 1270 and lets the user choose a server (frmServer); the choice
// replaces the name and is added to the table. False when no server was chosen.
bool MapServerName(Globals& g, std::string& serverName, std::vector<std::pair<std::string, std::string>>* mappingTable);

// Rewrites the "Server" value of every favourite whose value equals sOldName, compared in upper case.
void RenameServerInFavorites(Globals& g, const std::string& sOldName, const std::string& sNewName);

} // namespace vykbv
