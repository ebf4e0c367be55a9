// The query product's catalogue inside a server database: saved queries, procedures and forms.
//
// Part of the query product stand-in. Rows of VYKWIN_OBJECTS (owner, name, type code, comment,
// text, and for queries their substitution variables). Works on a connection the caller owns and
// uses from one thread; every value goes in as a bound parameter.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vykwin/engine.h"

struct sqlite3;

namespace vyk::vykwin {

// Splits "OWNER.NAME" at the first dot outside double quotes; the quotes are dropped.
// A name without a dot has an empty owner.
std::pair<std::string, std::string> SplitObjectName(const std::string& full);

class RemoteServer;
class StatementCache;

class CatalogueStore {
public:
    // With `remote`, the catalogue is the remote server's (remote_back_end.h), not the database's.
    // With `statements`, the look-ups use the statements kept on the connection (engine_internal.h).
    explicit CatalogueStore(sqlite3* db, RemoteServer* remote = nullptr, StatementCache* statements = nullptr)
        : db_(db), remote_(remote), statements_(statements) {}

    bool Put(const CatalogueEntry& entry, bool replace, std::string* error);
    // Finds an object by name (owner optional, names compared ignoring case).
    std::optional<CatalogueEntry> Find(const std::string& fullName, int type, std::string* error);
    // Objects or tables whose owner and name match the LIKE patterns (case-insensitive).
    bool List(const std::string& ownerPattern, const std::string& namePattern, int type,
              std::vector<CatalogueEntry>& out, std::string* error);
    // Removes an object of any type by name; false with an empty error when there is none.
    bool Remove(const std::string& fullName, std::string* error);
    // The owners of what Remove(fullName) would remove (an embedded server's rows only).
    bool Owners(const std::string& fullName, std::vector<std::string>& owners, std::string* error);

private:
    sqlite3* db_;
    RemoteServer* remote_;
    StatementCache* statements_;
};

} // namespace vyk::vykwin
