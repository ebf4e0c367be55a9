// Catalogue rows of a server database and the session's catalogue members (see catalogue.h).
#include "platform/vykwin/catalogue.h"

#include <sqlite3.h>

#include "platform/vykwin/engine_internal.h"
#include "platform/vykwin/remote_back_end.h"
#include "platform/vykwin/sql_text.h"

namespace vyk::vykwin {
namespace {

// Keeps saved queries, procedures and forms as rows of VYKWIN_OBJECTS and lets a session list,
// save, delete and copy them. The session members check the sign-on first, then build a
// short-lived CatalogueStore over the session's connection, remote link and statement cache.
// Saving and deleting also pass an owner check and open a unit of work before a row changes. The
// store reports a failure through an error string, which the session turns into its last error and
// -1. Owners and names are folded to upper case when stored and when looked up, so both sides must
// keep doing it.
std::string JoinVariables(const std::string& text) {
    std::string joined;
    for (const auto& v : SubstitutionVariables(text)) joined += (joined.empty() ? "" : ",") + v;
    return joined;
}

// SQLite gives a null pointer for an SQL NULL, which a std::string cannot be built from; NULL
// therefore reads as an empty text.
std::string ColumnText(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

} // namespace

std::pair<std::string, std::string> SplitObjectName(const std::string& full) {
    bool quoted = false;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == '"') quoted = !quoted;
        if (full[i] == '.' && !quoted) {
            auto unquote = [](std::string s) {
                // The size test comes first because front() and back() need a non-empty string,
                // and a lone quote would otherwise count as both the opening and the closing one.
                if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
                return s;
            };
            return {unquote(full.substr(0, i)), unquote(full.substr(i + 1))};
        }
    }
    return {"", full};
}

// Failures are written through error, so it must point to a string; success leaves that string as
// it was on an embedded server.
bool CatalogueStore::Put(const CatalogueEntry& e, bool replace, std::string* error) {
    if (remote_) return remote_->Catalogue().Put(e, replace, error);
    // OR REPLACE deletes a row that stands in the way of a uniqueness constraint and inserts the
    // new one. The plain INSERT fails there instead, so the existing row survives.
    const char* sql = replace ? "INSERT OR REPLACE INTO VYKWIN_OBJECTS VALUES(?1,?2,?3,?4,?5,?6)"
                              : "INSERT INTO VYKWIN_OBJECTS VALUES(?1,?2,?3,?4,?5,?6)";
    // Comes from the connection's statement cache when one is given and the statement is free. Its
    // destructor resets it and clears the bindings, so no value of this use reaches the next.
    InternalStatement st(statements_, db_, sql);
    if (!st) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    st.Bind(1, UpperAscii(e.owner));
    st.Bind(2, UpperAscii(e.name));
    sqlite3_bind_int(st.get(), 3, e.type);
    st.Bind(4, e.comment);
    st.Bind(5, e.text);
    // Derived from the text at every save, so the list cannot drift from its query: variables A
    // and B are kept as A,B. Other types store an empty text.
    st.Bind(6, e.type == kQueries ? JoinVariables(e.text) : "");
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// Type 0 accepts each type. No match gives nullopt without touching error, so a caller tells "not
// found" from a failure only if the string was empty before the call.
std::optional<CatalogueEntry> CatalogueStore::Find(const std::string& fullName, int type, std::string* error) {
    if (remote_) return remote_->Catalogue().Find(fullName, type, error);
    const auto [owner, name] = SplitObjectName(fullName);
    // An empty owner switches the owner test off. ORDER BY with LIMIT 1 then settles a name held
    // by several owners: saved by both A and B, it is found as A's.
    InternalStatement st(statements_, db_, "SELECT OWNER, NAME, TYPE, COMMENT, TEXT FROM VYKWIN_OBJECTS "
                      "WHERE (?1 = '' OR OWNER = ?1) AND NAME = ?2 AND (?3 = 0 OR TYPE = ?3) ORDER BY OWNER LIMIT 1");
    if (!st) {
        *error = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    st.Bind(1, UpperAscii(owner));
    st.Bind(2, UpperAscii(name));
    sqlite3_bind_int(st.get(), 3, type);
    const int rc = sqlite3_step(st.get());
    // SQLITE_DONE means that no row matched, which is an answer and not an error.
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    CatalogueEntry e;
    e.owner = ColumnText(st.get(), 0);
    e.name = ColumnText(st.get(), 1);
    e.type = sqlite3_column_int(st.get(), 2);
    e.comment = ColumnText(st.get(), 3);
    e.text = ColumnText(st.get(), 4);
    return e;
}

// Tables are read from SQLite's schema under the fixed owner MAIN, other types from the catalogue
// rows. Both are filtered here by LikeMatch, so the same pattern rules hold for both. A failure
// part way leaves the rows read so far in out.
bool CatalogueStore::List(const std::string& ownerPattern, const std::string& namePattern, int type,
                          std::vector<CatalogueEntry>& out, std::string* error) {
    if (remote_) return remote_->Catalogue().List(ownerPattern, namePattern, type, out, error);
    out.clear();
    const bool tables = type == kTables;
    // An underscore is a wildcard in LIKE, hence the escapes: unescaped, the first pattern would
    // also hide a user's table named sqlitebook. Names with a dot are left out; SplitObjectName
    // would take their first part for an owner.
    InternalStatement st(statements_, db_, tables ? "SELECT 'MAIN', name, '' FROM sqlite_schema WHERE type IN ('table','view') "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'VYKWIN\\_%' ESCAPE '\\' "
                               "AND name NOT LIKE 'VYKBV\\_%' ESCAPE '\\' "
                               "AND instr(name, '.') = 0 "
                               "ORDER BY name"
                             : "SELECT OWNER, NAME, COMMENT FROM VYKWIN_OBJECTS WHERE TYPE = ?1 ORDER BY OWNER, NAME");
    if (!st) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    // The table query has no ?1 to bind.
    if (!tables) sqlite3_bind_int(st.get(), 1, type);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        CatalogueEntry e;
        e.owner = ColumnText(st.get(), 0);
        e.name = ColumnText(st.get(), 1);
        e.comment = ColumnText(st.get(), 2);
        e.type = type;
        if (LikeMatch(ownerPattern, e.owner, true) && LikeMatch(namePattern, e.name, true)) out.push_back(e);
    }
    // The loop stops at whatever is not a row; only SQLITE_DONE says the list is complete.
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// A name without an owner removes the rows of all owners who have that name, whatever their type.
bool CatalogueStore::Remove(const std::string& fullName, std::string* error) {
    if (remote_) return remote_->Catalogue().Remove(fullName, error);
    const auto [owner, name] = SplitObjectName(fullName);
    InternalStatement st(statements_, db_, "DELETE FROM VYKWIN_OBJECTS WHERE (?1 = '' OR OWNER = ?1) AND NAME = ?2");
    if (!st) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    st.Bind(1, UpperAscii(owner));
    st.Bind(2, UpperAscii(name));
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    // Makes false unambiguous: with an empty error nothing matched, and DeleteObject goes on to
    // try the name as a table.
    error->clear();
    // Counts the rows of the DELETE just run, so no other change may come between the two.
    return sqlite3_changes(db_) > 0;
}

// Must keep the same condition as Remove, because DeleteObject relies on it to check the owner of
// each row that would go. It reads the local database even when a remote server is set.
bool CatalogueStore::Owners(const std::string& fullName, std::vector<std::string>& owners, std::string* error) {
    owners.clear();
    const auto [owner, name] = SplitObjectName(fullName);
    InternalStatement st(statements_, db_, "SELECT DISTINCT OWNER FROM VYKWIN_OBJECTS WHERE (?1 = '' OR OWNER = ?1) AND NAME = ?2");
    if (!st) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    st.Bind(1, UpperAscii(owner));
    st.Bind(2, UpperAscii(name));
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) owners.push_back(ColumnText(st.get(), 0));
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// --- the session's catalogue members ---------------------------------------------------------

namespace {

// On an embedded server that checks who signs on, an object of the catalogue is its owner's: only
// she saves one under her name or deletes it, whatever the program in front asked. Elsewhere the
// user is who the caller says (nobody is checked), and a remote server applies its own rights.
int RefusedUnlessOwner(Session::Impl& s, const std::string& owner, const std::string& object) {
    // 0 lets the change go on; otherwise the error is recorded and -1 comes back. An object
    // without an owner is refused as well, since it is not the signed-on user's.
    if (!s.ownersOnly || s.remote || UpperAscii(owner) == s.guard.user) return 0;
    return s.Fail(-551, kErrorSql,
                  "SQL error -551 (SQLSTATE 42501): the user " + s.guard.user + " may not change the object " + object +
                      " on server " + s.server.name + ": it belongs to " + (owner.empty() ? "no user" : owner) +
                      ", and an object is saved or deleted only by its owner.",
                  "42501");
}

} // namespace

// The caller's list is replaced only after the whole read succeeded; a refusal, cancel or failure
// leaves it as it was.
int Session::ObjectList(const std::string& ownerPattern, const std::string& namePattern, int type,
                        std::vector<std::pair<std::string, std::string>>& list) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    if (type != kTables && type != kProcedures && type != kForms && type != kQueries)
        return s.Fail(kCodeBadArgument, kErrorRequest, "The object type " + std::to_string(type) + " is not known.");
    // A list lets the caller's cancel button through before it reads, as a running statement does.
    if (s.yieldHook) s.yieldHook();
    // Read after the hook, because the flag may be set while the hook runs.
    if (s.cancelFlag.load()) return s.Fail(kCodeCancelled, kErrorRequest, "The request was cancelled.");
    std::vector<CatalogueEntry> entries;
    std::string error;
    if (!CatalogueStore(s.db, s.remote.get(), &s.statements).List(ownerPattern, namePattern, type, entries, &error)) return s.FailDb(error);
    list.clear();
    for (const auto& e : entries) list.emplace_back(e.owner.empty() ? e.name : e.owner + "." + e.name, e.comment);
    return 0;
}

// Success leaves the unit of work open. The row lasts only once the caller commits, as CopyObject
// does on its target; a rollback takes it back.
int Session::SaveObject(const CatalogueEntry& entry, bool replace) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    // The owner check stands before BeginWork so that a refused save opens no unit of work. Both
    // record their own error.
    if (RefusedUnlessOwner(s, entry.owner, entry.owner + "." + entry.name) != 0 || !s.BeginWork()) return -1;
    std::string error;
    // The catalogue's rows are the product's own: the statements a user sends never write them.
    TrustedScope product(s.guard);
    if (!CatalogueStore(s.db, s.remote.get(), &s.statements).Put(entry, replace, &error))
        return s.Fail(-803, kErrorSql, "The object " + entry.owner + "." + entry.name + " cannot be saved: " + error,
                      "23505");
    return 0;
}

// Tries the name as a saved object first and as a table second, so an object hides a table of the
// same name. Success commits, which also saves earlier work still open in the session and resets
// its cursors.
int Session::DeleteObject(const std::string& name) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    std::string error;
    // All owners are checked before anything is deleted, so one foreign owner refuses the whole
    // request. When no row has the name, the loop does nothing and the table branch gets its turn.
    if (s.ownersOnly && !s.remote) {
        std::vector<std::string> owners;
        if (!CatalogueStore(s.db, nullptr, &s.statements).Owners(name, owners, &error)) return s.FailDb(error);
        for (const std::string& owner : owners)
            if (RefusedUnlessOwner(s, owner, owner + "." + SplitObjectName(name).second) != 0) return -1;
    }
    if (!s.BeginWork()) return -1;
    bool removed = false;
    {
        // The inner block ends this scope before the DROP TABLE further down, which runs outside
        // it.
        TrustedScope product(s.guard);
        removed = CatalogueStore(s.db, s.remote.get(), &s.statements).Remove(name, &error);
    }
    if (!removed) {
        if (!error.empty()) return s.FailDb(error);
        // Not a saved object: a table of the server's own owner is dropped.
        if (s.remote) {
            if (s.remote->Catalogue().DropTable(name, &error)) {
                s.Commit();
                return 0;
            }
            if (!error.empty()) return s.FailDb(error);
            return s.Fail(kCodeNoObject, kErrorRequest, "The object " + name + " was not found on server " + s.server.name + ".");
        }
        const auto [owner, table] = SplitObjectName(name);
        // List shows tables under MAIN, so MAIN.STOCK and STOCK mean the same table, while B.STOCK
        // ends as not found.
        if (!table.empty() && (owner.empty() || UpperAscii(owner) == "MAIN")) {
            Statement exists(s.db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
            if (exists) {
                exists.Bind(1, table);
                if (sqlite3_step(exists.get()) == SQLITE_ROW) {
                    // The look-up still stands on a row; it must be finalized first, or SQLite
                    // refuses the DROP TABLE as locked.
                    exists = Statement();
                    // An identifier cannot be a bound parameter, so the name enters the text
                    // through QuoteName.
                    const std::string drop = "DROP TABLE " + QuoteName(table);
                    if (sqlite3_exec(s.db, drop.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                        return s.FailSqlite(sqlite3_errcode(s.db));
                    s.Commit();
                    return 0;
                }
            }
        }
        return s.Fail(kCodeNoObject, kErrorRequest, "The object " + name + " was not found on server " + s.server.name + ".");
    }
    s.Commit();  // the product saves and deletes objects in units of their own
    return 0;
}

// Reads through this session and saves through target, which makes its own sign-on and owner
// checks and may be on another server.
int Session::CopyObject(const std::string& owner, const std::string& name, const std::string& targetOwner,
                        const std::string& targetName, Session& target, bool replace) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    std::string error;
    // A blank owner stands for an object without one.
    const auto trim = [](std::string t) {
        // For two spaces, AB and a space, b is 2 and the last position 3, so two characters are
        // kept.
        const auto b = t.find_first_not_of(' ');
        if (b == std::string::npos) return std::string();
        return t.substr(b, t.find_last_not_of(' ') - b + 1);
    };
    const std::string sourceOwner = trim(owner), sourceName = trim(name);
    const auto found =
        CatalogueStore(s.db, s.remote.get(), &s.statements).Find(sourceOwner.empty() ? sourceName : sourceOwner + "." + sourceName, 0, &error);
    if (!found) {
        if (!error.empty()) return s.FailDb(error);
        return s.Fail(kCodeNoObject, kErrorRequest, "The object " + owner + "." + name + " was not found.");
    }
    CatalogueEntry copy = *found;
    copy.owner = trim(targetOwner);
    copy.name = trim(targetName);
    if (target.SaveObject(copy, replace) != 0) {
        // The caller looks for the error on this session, so the target's is copied over.
        const LastError& e = target.Error();
        return s.Fail(e.code, e.type, e.text, e.sqlState);
    }
    target.Commit();
    return 0;
}

} // namespace vyk::vykwin
