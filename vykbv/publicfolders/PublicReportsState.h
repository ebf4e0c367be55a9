// What the public report folders keep: each server's package identity and pending changes, and
// the program-wide statement table, save stamp and authorisation records of a save.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace vykbv {

// The identity with which a static statement of the public-report package is prepared.
struct PublicPackageRef {
    std::string sCollectionID;
    std::string sPackageName;
    std::string sConsistencyToken;
};

// One pending change of a server's public folders.
struct PublicChange {
    std::string NodeKey;
    bool bRewrite = false;
    bool bRemove = false;
    bool bPublish = false;
    bool bMove = false;
    std::string NodeIndex;   // the moved node's tree key when recorded (the tree has no stable index)
    std::string OldParentKey;
    bool bChecked = false;
    bool bRootFolder = false;
};

struct HostVar {
    vyk::com::Variant vValue;
    std::int16_t iSqlType = 448;
};

struct StatementSlot {
    std::int16_t iSection = 0;
    std::int16_t iNumHostVars = 0;
    bool bReturnsRows = false;
    std::vector<HostVar> HostVars;   // 1-based: element 0 unused
    std::int16_t iNumColumns = 0;
    bool bJoinKeyColumns = false;
};

struct CatalogSection {
    bool bCatalogIdLast = false;
    bool bCatalogIdFirst = false;
    std::int16_t iSection = 0;
};

// A table of rows as the statements deliver them: rows[r][c].
using PublicRows = std::vector<std::vector<std::string>>;

// The rights rows of one moved node and of every node below it, before the move.
class PF_NodeAuth {
public:
    std::string NodeId;
    std::string ParentId;
    PublicRows resultSet;    // RightsRows: 0 path, 1 read, 2 write, 3 manage, 4 grantee, 5 owner
    std::int16_t ServerID = 0;
    std::string ParentChildID() const { return ParentId == " ROOT" ? NodeId : ParentId + NodeId; }
};

struct PublicReportsState {
    bool bStatementTableBuilt = false;
    std::vector<StatementSlot> StatementTable = std::vector<StatementSlot>(31);   // 1..30
    std::vector<CatalogSection> CatalogSections = std::vector<CatalogSection>(31);
    bool bNoRowFound = false;
    std::string SaveStamp;
    // NodeAuthCollection: records by their ParentChildID, in the order added.
    std::vector<std::unique_ptr<PF_NodeAuth>> NodeAuthCollection;
    bool bExpandingPF = false;
    bool bExpandingPFCancelledPressed = false;
    bool bDrillDownForPF = false;
    // Servers whose save failed or was cancelled: their public root is retrieved again before the
    // next edit, because the local tree no longer matches the server.
    std::vector<std::int16_t> RetrieveAgain;
    // The stamp of each server's root row as last read or written (the root's tag keeps none).
    std::map<std::int16_t, std::string> RootStamps;
};

} // namespace vykbv
