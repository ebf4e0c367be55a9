// A server of the product's list that is a remote DRDA server: the session's link to it, and the
// adaptor that lets the engine's statements read the server's results as if they were its own.
//
// Part of the query product stand-in. A query on a remote server is described on the server
// (PRPSQLSTT with its SQLDARD) and becomes, in the session's own SQLite connection, a virtual
// table over the server's cursor: preparing, stepping, resetting and binding that statement opens,
// continues and closes the query on the server (OPNQRY, CNTQRY, CLSQRY), with the statement's
// values sent as input data. Everything built on the engine's statements (fetch, row counts,
// headings and types, exports, print) therefore reads a remote result the same way as a local
// one. The catalogue of queries, procedures and forms of a remote server is a table on the server
// (remote_catalogue.h). Used by the session's thread; Abort from any thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/remote_link.h"
#include "platform/vykwin/settings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vyk::vykwin {

struct Query;

class RemoteServer {
public:
    // Connects and signs on; null with the failure.
    static std::unique_ptr<RemoteServer> SignOn(const ServerSettings& server, const std::string& userId,
                                                const std::string& password, remote::Failure& failure);
    // Makes the adaptor known to the session's connection; `session` is handed to it, and its
    // cancel (and the caller's yield hook) is watched while the server works.
    bool Register(sqlite3* db, Session::Impl* session);

    // Describes the query on the server and prepares its statement over the adaptor in `db`;
    // false with the failure. A statement that returns no rows gets no statement (it is executed).
    bool PrepareQuery(sqlite3* db, Query& q, remote::Failure& failure);
    // Runs a statement that returns no rows with its values.
    bool Execute(Query& q, const std::vector<Value>& values, remote::Failure& failure);
    bool Commit(remote::Failure& failure) { return link_.Commit(failure); }
    bool Rollback(remote::Failure& failure) { return link_.Rollback(failure); }
    void Abort() { link_.Abort(); }

    // The failure of the last adaptor call that failed (the engine reports it instead of
    // SQLite's own message); consumed by the call.
    std::optional<remote::Failure> TakeFailure();

    // What the adaptor reads: one described statement per virtual table.
    struct Described {
        std::string serverSql;            // with "?" markers
        std::vector<int> markerOrder;     // for each "?" of serverSql, the engine's value index (0-based)
        int valueCount = 0;
        std::vector<remote::ColumnInfo> columns;
        int handle = 0;                   // the engine's query, whose row limit sizes the first block
    };
    const Described* Find(int id) const;
    // The description of the engine's query `handle`, when it was prepared on this server.
    const std::vector<remote::ColumnInfo>* DescribedColumns(int handle) const;
    remote::Link& Link() { return link_; }
    void SetFailure(const remote::Failure& failure) { failure_ = failure; }
    Session::Impl* Owner() const { return session_; }
    // Runs a query of the product's own and reads all its rows; false with the failure.
    bool ReadAll(const std::string& sql, const std::vector<Value>& input, std::vector<std::vector<Value>>& rows,
                 remote::Failure& failure);

private:
    remote::Link link_;
    std::map<int, Described> described_;
    std::map<int, std::string> tables_;   // virtual tables by query handle
    int nextId_ = 1;
    std::optional<remote::Failure> failure_;
    Session::Impl* session_ = nullptr;
};

// The widths, precisions and scales an embedded server's statement declares for its columns
// ("DECIMAL(10,2)", "VARCHAR(40)"), for a table made of its rows on a remote server.
std::vector<remote::ColumnInfo> DeclaredColumns(sqlite3_stmt* st);

// Saves a result's rows as a table on a remote server (the product's save-as-table with a remote
// target): makes the table when it is missing, with the columns' types (the widths and scales of a
// remote source's description, else the widest the server takes), empties it when asked, and
// inserts each row through one prepared statement.
class RemoteTableWriter {
public:
    explicit RemoteTableWriter(RemoteServer& target) : target_(target) {}
    ~RemoteTableWriter();
    RemoteTableWriter(const RemoteTableWriter&) = delete;
    RemoteTableWriter& operator=(const RemoteTableWriter&) = delete;

    // `table` is "NAME" (the signed-on user's schema) or "SCHEMA.NAME"; `described` is the
    // source's own description when the source is a remote server too (else null).
    bool Begin(const std::string& table, const std::vector<Column>& columns,
               const std::vector<remote::ColumnInfo>* described, bool replace, remote::Failure& failure);
    bool Add(const std::vector<Value>& row, remote::Failure& failure);

private:
    RemoteServer& target_;
    std::uint16_t section_ = 0;
};

} // namespace vyk::vykwin
