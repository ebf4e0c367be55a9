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

} // namespace vyk::vykwin
