// The public-report package RAABV1 of the query product's servers: its tables, its numbered
// statements, and the server's own guard of the rows they touch.
//
// Part of the query product stand-in. Every server database holds the public folders in two
// tables (folder rows and rights rows) that only the package's static statements reach: a
// statement the user sends as dynamic SQL is refused before it runs. Triggers on both tables ask
// the signed-on session, for every row a statement adds, changes or removes, whether its user
// holds the right for that node, and whether a changed row still carries a stamp this session has
// read (or written): a row another user changed meanwhile is refused. The session keeps what it
// has read and the rights it judged at the start of its unit of work (PackageGuard). State: the
// tables live in the server database; the guard lives in its session. One thread per session.
// A reader without the read right of a node gets only what places it in the tree (its title, kind
// and children), never its report. Deliberate limits: the root folder's own row may be written by
// every signed-on user (the top level is open to all who may use public folders), but a unit of work
// that drops from it a node its user may not manage is not committed; and a node given a new place
// by a move counts as a new node, so its mover may give it rights rows of his choosing there.
#pragma once

#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vyk::vykwin {

inline constexpr const char* kPublicPackageName = "RAABV1";
inline constexpr const char* kPublicCollection = "VYKBV";
// The token the package is bound with; its users prepare statements with the same value.
inline constexpr const char* kPublicConsistencyToken = "4711202612170001";

// The settings key that names the package's collection for a server.
std::string PublicCollectionKey();

// Makes the package's tables and triggers and binds its sections in a server database (each
// step only when missing; a database this program bound is only read). False with the database's
// message.
bool BindPublicPackage(sqlite3* db, std::string* error);

// What one session's guard knows: its user, the stamps it has seen per node, the rights it judged
// in the running unit of work, and the section being run.
struct PackageGuard {
    std::string user;                                     // NormalUserId (sql_text.h)
    std::map<std::string, std::set<std::string>> seen;    // node identity -> stamps read or written
    struct Grant {
        bool read = false, write = false, manage = false, owner = false;
    };
    std::map<std::string, Grant> unitGrants;              // judged at first use in the unit of work
    int runningSection = 0;                               // section of the static statement prepared or run now
    int trusted = 0;                                      // >0: statements prepared now are the product's own
    std::string refusalState;                             // SQLSTATE of the last refusal, cleared when read
    int refusalCode = 0;
    // The child ids the root folder's rows listed before this unit of work changed them, by catalogue.
    std::map<long long, std::vector<std::string>> rootBefore;
    void NewUnitOfWork() {
        unitGrants.clear();
        rootBefore.clear();
    }
};

// Before a unit of work that changed the root folder's rows is committed: false (with the refusal
// set in the guard and its text) when they no longer list a node that is still there and the user
// may not manage. A commit that skips this check is refused by the guard itself.
bool CheckRootRowDrops(sqlite3* db, PackageGuard& guard, std::string* refusal);

// Registers the package's functions and the guard of its tables on a connection, for the session
// whose guard is given (borrowed; it must outlive the connection's use).
void InstallPackageGuard(sqlite3* db, PackageGuard& guard);

} // namespace vyk::vykwin
