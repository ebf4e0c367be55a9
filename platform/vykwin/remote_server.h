// The remote back end's server: the session's link to a remote DRDA server, and the adaptor that
// lets the engine's statements read the server's results as if they were its own.
//
// Part of the query product stand-in's remote back end, the library the engine loads on its first
// remote server (remote_back_end.h). A query on a remote server is described on the server
// (PRPSQLSTT with its SQLDARD) and becomes, in the session's own SQLite connection, a virtual
// table over the server's cursor: preparing, stepping, resetting and binding that statement opens,
// continues and closes the query on the server (OPNQRY, CNTQRY, CLSQRY), with the statement's
// values sent as input data. Everything built on the engine's statements (fetch, row counts,
// headings and types, exports, print) therefore reads a remote result the same way as a local
// one. The catalogue of queries, procedures and forms of a remote server is a table on the server
// (remote_catalogue.h). Used by the session's thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/remote_back_end.h"
#include "platform/vykwin/remote_catalogue.h"
#include "platform/vykwin/remote_link.h"
#include "platform/vykwin/settings.h"

struct sqlite3;

namespace vyk::vykwin::remote {

class Server final : public RemoteServer {
public:
    // Connects and signs on; null with the failure.
    static std::unique_ptr<RemoteServer> SignOn(const ServerSettings& server, const std::string& userId,
                                                const std::string& password, Failure& failure);

    bool Register(sqlite3* db, Session::Impl* session) override;
    bool PrepareQuery(sqlite3* db, Query& q, Failure& failure) override;
    bool Execute(Query& q, const std::vector<Value>& values, Failure& failure) override;
    bool Commit(Failure& failure) override { return link_.Commit(failure); }
    bool Rollback(Failure& failure) override { return link_.Rollback(failure); }
    std::optional<Failure> TakeFailure() override;
    const std::vector<ColumnInfo>* DescribedColumns(int handle) const override;
    RemoteCatalogue& Catalogue() override { return catalogue_; }
    std::unique_ptr<RemoteTableWriter> NewTableWriter() override;
    bool AttachTable(sqlite3* db, const std::string& name, const std::string& serverSql, Failure& failure) override;
    bool ExecuteStatement(const std::string& sql, const std::vector<Value>& input, long& rows,
                          Failure& failure) override;
    std::optional<std::uint64_t> KeptLob(int handle, int column, bool& binary) const override;
    bool ReadKeptLob(int handle, int column, std::uint64_t offset, size_t n, std::string& out) const override;

    // What the adaptor reads: one described statement per virtual table.
    struct Described {
        std::string serverSql;            // with "?" markers
        std::vector<int> markerOrder;     // for each "?" of serverSql, the engine's value index (0-based)
        int valueCount = 0;
        std::vector<ColumnInfo> columns;
        int handle = 0;                   // the engine's query, whose row limit sizes the first block
        // Read only by the query's own statement, a plain scan whose values live no longer than
        // their row: the adaptor lends them the row's text instead of a copy.
        bool plainScan = false;
    };
    const Described* Find(int id) const;
    remote::Link& Link() { return link_; }
    void SetFailure(const Failure& failure) { failure_ = failure; }
    // The adaptor's open cursors over the virtual table `id`, the one filtered last at the back:
    // the cursor of the query's own statement while it reads its rows.
    void CursorOpened(int id, const Cursor* cursor);
    void CursorFiltered(int id, const Cursor* cursor);
    void CursorClosed(int id, const Cursor* cursor);
    // Runs a query of the product's own and reads all its rows; false with the failure.
    bool ReadAll(const std::string& sql, const std::vector<Value>& input, std::vector<std::vector<Value>>& rows,
                 Failure& failure);

private:
    remote::Link link_;
    remote::Catalogue catalogue_{*this};
    std::map<int, Described> described_;
    std::map<int, std::string> tables_;   // virtual tables by query handle
    std::map<int, std::vector<const Cursor*>> cursors_;   // see CursorOpened
    // The cursor whose current row the engine's query `handle` reads, with its table's columns.
    const Cursor* ScanOf(int handle, const Described** described) const;
    int nextId_ = 1;
    std::optional<Failure> failure_;
};

// Saves a result's rows as a table on the server (see RemoteTableWriter).
class TableWriter final : public RemoteTableWriter {
public:
    explicit TableWriter(Server& target) : target_(target) {}
    ~TableWriter() override;
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    bool Begin(const std::string& table, const std::vector<Column>& columns, const std::vector<ColumnInfo>* described,
               bool replace, Failure& failure) override;
    bool Add(const std::vector<Value>& row, Failure& failure) override;

private:
    Server& target_;
    std::uint16_t section_ = 0;
};

} // namespace vyk::vykwin::remote
