// The SQLite profile store of KVCCSMGR (see profile_store.h).
#include "platform/kvccsmgr/profile_store.h"

#include "platform/win32/machine.h"

#include <sqlite3.h>

#include <memory>

namespace vyk::kvccsmgr {
namespace {

// Keeps profile values in a SQLite table, one row for each scope, section and key. The read, write
// and delete functions share one path: Open yields a connection with the table in place, Prepare
// compiles the statement, BindKey fills parameters 1 to 3, and a single step runs it. The
// connection is declared before the statement in each of them, so the statement is finalized
// first; sqlite3_close would refuse to close while a statement was still open.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Returns null when the folder, the file or the table can't be had, and callers turn that into
// their own failure result.
Db Open() {
    std::string path;
    try {
        path = (vyk::machine::Subfolder("kvccsmgr") / "profile.db").string();
    } catch (const std::exception&) {
        return nullptr;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite usually hands back a handle even when opening fails, so it gets its owner before rc
    // is checked.
    Db db(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db.get(), 10000);
    const char* schema =
        "CREATE TABLE IF NOT EXISTS profile("
        " scope TEXT NOT NULL, section TEXT NOT NULL COLLATE NOCASE, key TEXT NOT NULL COLLATE NOCASE,"
        " kind INTEGER NOT NULL, number INTEGER, text TEXT,"
        " PRIMARY KEY(scope, section, key))";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
    return db;
}

Stmt Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
    return Stmt(raw);
}

void BindKey(sqlite3_stmt* s, const std::string& scope, const std::string& section, const std::string& key) {
    // Length -1 makes SQLite read up to the terminating zero; SQLITE_TRANSIENT makes it take its
    // own copy.
    sqlite3_bind_text(s, 1, scope.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, section.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, key.c_str(), -1, SQLITE_TRANSIENT);
}

} // namespace

std::optional<ProfileValue> ReadProfileValue(const std::string& scope, const std::string& section,
                                             const std::string& key) {
    Db db = Open();
    if (!db) return std::nullopt;
    Stmt s = Prepare(db.get(), "SELECT kind, number, text FROM profile WHERE scope=?1 AND section=?2 AND key=?3");
    if (!s) return std::nullopt;
    BindKey(s.get(), scope, section, key);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
    ProfileValue v;
    v.isNumber = sqlite3_column_int(s.get(), 0) == 1;
    v.number = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 1));
    // A number row holds NULL here, which leaves v.text empty. The byte count is asked for after
    // the text, as it refers to that UTF-8 form.
    const unsigned char* t = sqlite3_column_text(s.get(), 2);
    if (t != nullptr) v.text.assign(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 2)));
    return v;
}

bool WriteProfileValue(const std::string& scope, const std::string& section, const std::string& key,
                       const ProfileValue& value) {
    Db db = Open();
    if (!db) return false;
    // The conflict clause replaces kind, number and text together, so a key that changes type
    // keeps nothing of its old value.
    Stmt s = Prepare(db.get(),
                     "INSERT INTO profile(scope, section, key, kind, number, text) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                     " ON CONFLICT(scope, section, key) DO UPDATE SET kind=excluded.kind, number=excluded.number,"
                     " text=excluded.text");
    if (!s) return false;
    BindKey(s.get(), scope, section, key);
    sqlite3_bind_int(s.get(), 4, value.isNumber ? 1 : 0);
    if (value.isNumber) {
        // Widened to 64 bits, 0xFFFFFFFF is stored as 4294967295 rather than -1.
        sqlite3_bind_int64(s.get(), 5, static_cast<sqlite3_int64>(value.number));
        sqlite3_bind_null(s.get(), 6);
    } else {
        sqlite3_bind_null(s.get(), 5);
        sqlite3_bind_text(s.get(), 6, value.text.data(), static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
    }
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

bool DeleteProfileValue(const std::string& scope, const std::string& section, const std::string& key) {
    Db db = Open();
    if (!db) return false;
    Stmt s = Prepare(db.get(), "DELETE FROM profile WHERE scope=?1 AND section=?2 AND key=?3");
    if (!s) return false;
    BindKey(s.get(), scope, section, key);
    // Deleting a row that doesn't exist also ends in SQLITE_DONE, so true means the key is absent
    // now, not that it was there before.
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

} // namespace vyk::kvccsmgr
