// The server list of the main window: one entry per database server the query product knows, in
// the product's order, with what sign-on reads of each server and the server's product object.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "vykbv/publicfolders/PublicReportsState.h"

namespace vykbv {

struct ServerEntry {
    ServerEntry() = default;
    // An entry known only by its name, as the server list first lists it.
    ServerEntry(std::string name) : sServer(std::move(name)) {}

    std::string sServer;              // the server's name as the product lists it
    bool iLimit35 = false;            // resource limit 35 as a flag
    bool bLimit45Restricted = false;  // resource limit 45 defined and not 1
    bool iLimit55 = false;            // ownership commands allowed
    bool iLimit54 = false;            // public folders offered on this server
    bool iLimit53 = false;            // object texts may be shown
    std::string sLimit36;             // the default table space
    bool iLimit37 = false;            // the table-space box may be edited
    vyk::com::Object oProduct;        // the server's own product object, none until first use
    bool bConnected = false;          // signed on and not dropped since
    bool bPromptSignOn = false;       // ask the user to sign on at the next connection
    bool bSavedConnected = false;     // bConnected before a forced new sign-on
    bool bPublicChanged = false;      // unsaved changes in the server's public folders
    bool bHidden = false;             // hidden by the settings: no tree node, index kept
    bool bPublicFoldersLoaded = false; // the public report root has been added and filled
    bool bHiddenChanged = false;      // the hidden-servers dialog: changed in this OK
    bool bInTree = false;             // the hidden-servers dialog: its node was added by it or must go
    bool bOdbcServer = false;
    bool bSqlLevelAbove4 = false;
    std::string sCatalogServer;       // the server holding this server's catalogue, when another
    std::int16_t iCatalogServerIndex = 0;
    std::int16_t iCatalogID = 0;
    bool bRemoteCatalog = false;
    // The public folders' package identities: the server's own, and the one for its catalogue
    // server. PublicChanges holds the pending changes from element 1 on (bPublicChanged is set).
    PublicPackageRef ServerPackage;
    PublicPackageRef CatalogPackage;
    std::vector<PublicChange> PublicChanges = std::vector<PublicChange>(1);
};

} // namespace vykbv
