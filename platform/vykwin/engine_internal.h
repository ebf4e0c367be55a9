// What the engine's source files share: the session's state and small SQLite helpers.
//
// Private to the query product stand-in; see engine.h for the contract.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/public_package.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/sql_text.h"

namespace vyk::vykwin {

class RemoteServer;

// A table or column name as an SQL identifier: in double quotes, inner quotes doubled.
inline std::string QuoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// An owned prepared statement.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st_);
            st_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(Statement&& o) noexcept : st_(o.st_) { o.st_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            sqlite3_finalize(st_);
            st_ = o.st_;
            o.st_ = nullptr;
        }
        return *this;
    }
    explicit operator bool() const { return st_ != nullptr; }
    sqlite3_stmt* get() const { return st_; }
    void Bind(int i, const std::string& text) {
        sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Reset(sqlite3_stmt* st) {
        sqlite3_finalize(st_);
        st_ = st;
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

// The session connection's internal statements of fixed text, each prepared once and kept (reset,
// its bindings cleared) between uses, so that a run of many reports does not parse and plan them
// for every report. Only what is prepared with the package's guard at its strictest (no trusted
// scope, no section running) is kept: what the guard let through then it lets through in every
// state, and SQLite's own re-prepare of a kept statement after a schema change happens during a
// use, in that same strict state. The user's statements and the package's sections are never kept.
class StatementCache {
public:
    explicit StatementCache(const PackageGuard& guard) : guard_(guard) {}
    ~StatementCache() { Clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    // Finalizes the kept statements; done before their connection closes. One in use passes to
    // its user, who finalizes it after the use.
    void Clear();

private:
    friend class InternalStatement;
    struct Entry {
        sqlite3_stmt* st = nullptr;
        bool inUse = false;
    };
    const PackageGuard& guard_;
    sqlite3* db_ = nullptr;  // the connection the kept statements belong to
    std::map<std::string, Entry, std::less<>> entries_;
};

// One use of an internal statement of fixed text on `db`: the cache's kept statement when it may
// serve, else one prepared for this use alone (no cache, the guard not at its strictest, or the
// kept statement in use further up the stack). On its end the statement is reset for the next use.
class InternalStatement {
public:
    InternalStatement(StatementCache* cache, sqlite3* db, std::string_view sql);
    ~InternalStatement();
    InternalStatement(const InternalStatement&) = delete;
    InternalStatement& operator=(const InternalStatement&) = delete;
    explicit operator bool() const { return st_ != nullptr; }
    sqlite3_stmt* get() const { return st_; }
    void Bind(int i, const std::string& text) {
        sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

private:
    StatementCache* cache_ = nullptr;  // set while st_ is the cache's, under key_
    std::string_view key_;
    sqlite3_stmt* st_ = nullptr;
};

// While it lives, the statements prepared and run are the static statement of `section` (0: no
// static statement), which the package's guard lets reach its tables.
class PackageScope {
public:
    PackageScope(PackageGuard& guard, int section) : guard_(guard), saved_(guard.runningSection) {
        if (section) guard_.runningSection = section;
    }
    ~PackageScope() { guard_.runningSection = saved_; }
    PackageScope(const PackageScope&) = delete;
    PackageScope& operator=(const PackageScope&) = delete;

private:
    PackageGuard& guard_;
    int saved_;
};

// While it lives, the statements prepared are the product's own (its catalogue and package lookups).
class TrustedScope {
public:
    explicit TrustedScope(PackageGuard& guard) : guard_(guard) { ++guard_.trusted; }
    ~TrustedScope() { --guard_.trusted; }
    TrustedScope(const TrustedScope&) = delete;
    TrustedScope& operator=(const TrustedScope&) = delete;

private:
    PackageGuard& guard_;
};

// Binds one engine value to a parameter.
int BindValue(sqlite3_stmt* st, int index, const Value& value);
// Reads one result column as an engine value.
Value ColumnValue(sqlite3_stmt* st, int column);
// The length of UTF-8 text cut before the start of its last character, so that a piece written
// or converted on its own never holds part of one; the whole length when no character starts in it.
size_t BeforeLastCharacter(std::string_view utf8);
// Text of a value as exports write it (null is empty).
std::string ValueText(const Value& value);
// Appends a result column's text as ValueText(ColumnValue(st, column)) would give it, without
// the temporaries; a blob, whose bytes no text output holds, as "[BLOB, n bytes]".
void AppendColumnText(std::string& out, sqlite3_stmt* st, int column);
// The same for a column whose sqlite3_column_type the caller has read.
void AppendColumnText(std::string& out, sqlite3_stmt* st, int column, int type);

struct HeldValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using HeldValue = std::unique_ptr<sqlite3_value, HeldValueFree>;

struct Query {
    int handle = 0;
    std::string text;             // as initialised (SQL text after a catalogue or file lookup)
    std::string name;             // catalogue name, when from the catalogue
    std::string file;             // a local query file's name without its folder and extension
    bool isStatic = false;
    int section = 0;              // a static statement's section in its package
    // A static statement of a remote server's package: this engine runs it, over views of the
    // server's tables (AttachRemotePackage), rather than the server.
    bool runsHere = false;
    BoundSql bound;
    std::map<std::string, std::string> variables;  // substitution values by upper-cased name
    std::vector<Value> hostValues;                  // by host marker index
    std::vector<bool> hostSet;
    Statement stmt;
    bool prepared = false, opened = false, completed = false, hasRow = false, truncated = false;
    long rowLimit = 0;
    long delivered = 0;           // rows read from the cursor so far
    long rowCount = 0;            // rows of the completed result
    std::vector<Column> columns;
    // Where the last rewind left the statement: its first step's outcome, the statement's step
    // count and the connection's change count then. A later read from the first row that finds
    // all three unchanged takes that row as it stands instead of running the query again.
    bool rewoundToRow = false;
    const sqlite3_stmt* rewoundStmt = nullptr;
    int rewoundSteps = -1;
    sqlite3_int64 rewoundChanges = -1;
    // The rows of a small result that completing read from its first row on, kept so that
    // writing it does not run the query again (for a grouped or sorted result nearly all of its
    // work); valid while the connection's change count stays at heldChanges.
    std::vector<std::vector<HeldValue>> held;
    bool heldWhole = false;
    sqlite3_int64 heldChanges = -1;
};

struct Procedure {
    int handle = 0;
    std::string name, text;
    std::vector<std::string> variables;            // with the leading "&", in order of appearance
    std::map<std::string, std::string> values;     // by upper-cased name without "&"
};

struct Session::Impl {
    ServerSettings server;
    bool signedOn = false;
    // The server checked who signed on (it has accounts): its catalogue objects are their owners'.
    bool ownersOnly = false;
    sqlite3* db = nullptr;
    bool inWork = false;
    std::map<int, std::unique_ptr<Query>> queries;
    std::map<int, std::unique_ptr<Procedure>> procs;
    int nextHandle = 1;
    std::map<std::string, std::string> globals;    // by upper-cased name
    LastError error;
    std::atomic<bool> cancelFlag{false};
    std::atomic<bool> running{false};
    std::function<void()> yieldHook;
    std::chrono::steady_clock::time_point lastYield{};
    SignOnPrompt prompt;
    std::function<bool()> canAsk;  // empty: whoever set the prompt answers it
    PrinterSink printer;
    PackageGuard guard;           // the public-report package's view of this session
    StatementCache statements{guard};  // internal statements kept on db (cleared when it closes)
    // The link to a remote DRDA server when the signed-on server is one (remote_back_end.h); the
    // SQLite connection then holds the server's catalogue and the adaptor over its results.
    std::unique_ptr<RemoteServer> remote;
    // On a remote server: whether the public package's tables are attached to db, why not, and the
    // server's rows its statements touched (the views' changes count none of their own).
    bool packageAttached = false;
    remote::Failure packageProblem;
    long packageWrites = 0;

    ~Impl();

    // Sets the last error and returns -1 (the usual failure result).
    int Fail(int code, int type, const std::string& text, const std::string& sqlState = "");
    // A failure reported by SQLite on this connection.
    int FailSqlite(int rc, const std::string& context = "");
    // A database failure with only a message (schema or catalogue work).
    int FailDb(const std::string& message);
    bool RequireSignOn();
    bool BeginWork();
    int Commit();
    int Rollback();
    void CloseDatabase();
    Query* FindQuery(int handle);
    Procedure* FindProc(int handle);
    // Prepares and binds a query's statement; false with the error set.
    bool PrepareQuery(Query& q);
    bool BindQuery(Query& q);
    // The values a query's markers take, in marker order; false with the error set.
    bool QueryValues(Query& q, std::vector<Value>& values);
    // Binds the query's values to another statement of the same text (wrapped).
    bool BindQuery(Query& q, sqlite3_stmt* st);
    // Runs an internal statement of fixed text (kept, see StatementCache) to its end; SQLITE_OK or
    // the failure, as sqlite3_exec gives them.
    int RunInternal(std::string_view sql);
    // Steps one row with the cancel watch on; returns the SQLite result.
    int Step(sqlite3_stmt* st);
    // Re-runs an opened query from its first row for an export; false with the error set.
    bool Rewind(Query& q);
    // Puts the cursor back on the first row without running the query again when the statement
    // still stands as the last rewind left it (a local read with no step, reset or write since).
    bool RewoundAsLeft(Query& q);
    bool AtRewind(const Query& q);
    void ReadColumns(Query& q);
    // A large object of a remote query's current row that its statement does not hold
    // (RemoteServer::KeptLob): its size, and whether it is bytes. Nothing for any other value.
    std::optional<std::uint64_t> KeptLob(const Query& q, int column, bool& binary) const;
    // Hands a kept large object's bytes to piece() in order, a few hundred kilobytes at a time, at
    // most `limit` bytes of it; a text's pieces end on a character's edge (the last one of a
    // limited read is dropped there). False with the error set when they cannot be read, or
    // false at once when piece() returns false.
    bool ReadKeptLob(const Query& q, int column, const std::function<bool(std::string_view)>& piece,
                     std::uint64_t limit = UINT64_MAX);
    // A column of the current row as the fetch gives it: a kept large object read whole, else
    // the statement's own value. False with the error set.
    bool RowValue(const Query& q, sqlite3_stmt* st, int column, Value& out);
    int ProgressTick();
};

} // namespace vyk::vykwin
