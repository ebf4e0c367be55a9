// What the engine sees of a remote DRDA server in its server list: a signed-on server it prepares
// and runs statements on, whose catalogue it reads and writes and to which it saves tables.
//
// Part of the query product stand-in. The back end that talks to the servers is a library of its
// own beside this one (remote_server.h), with the DRDA libraries it needs, so a process that uses
// only embedded servers never loads them: the first sign-on to a remote server loads it, once per
// process. When it cannot be loaded, the sign-on fails with the loader's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vykwin/engine.h"

struct sqlite3;

namespace vyk::vykwin {

struct Query;
struct ServerSettings;

namespace remote {

// A failure as the product reports it: the server's SQLCODE, SQLSTATE and message tokens (or the
// codes kverror maps a DDM reply or a communication failure to), and the text for the person.
struct Failure {
    int sqlCode = 0;
    std::string sqlState;
    std::vector<std::string> tokens;
    std::string text;
    bool passwordRefused = false;   // a sign-on the server refused for its user id or password
};

// A column as the server describes it (SQLDARD).
struct ColumnInfo {
    std::string name;
    int sqlType = 449;    // DRDA type number, odd when nullable
    int precision = 0, scale = 0;
    std::int64_t length = 0;
    int ccsid = 0;
};

} // namespace remote

// The catalogue of queries, procedures and forms of a remote server, kept on the server itself
// (remote_catalogue.h). As CatalogueStore's members of the same names (catalogue.h).
class RemoteCatalogue {
public:
    virtual ~RemoteCatalogue() = default;
    virtual bool Put(const CatalogueEntry& entry, bool replace, std::string* error) = 0;
    virtual std::optional<CatalogueEntry> Find(const std::string& fullName, int type, std::string* error) = 0;
    virtual bool List(const std::string& ownerPattern, const std::string& namePattern, int type,
                      std::vector<CatalogueEntry>& out, std::string* error) = 0;
    virtual bool Remove(const std::string& fullName, std::string* error) = 0;
    // Drops a table of the server ("OWNER.NAME", or NAME in the signed-on user's schema); false
    // with an empty error when there is no such table.
    virtual bool DropTable(const std::string& fullName, std::string* error) = 0;
};

// Saves a result's rows as a table on a remote server (the product's save-as-table with a remote
// target): makes the table when it is missing, with the columns' types (the widths and scales of a
// remote source's description, else the widest the server takes), empties it when asked, and
// inserts each row through one prepared statement.
class RemoteTableWriter {
public:
    virtual ~RemoteTableWriter() = default;
    // `table` is "NAME" (the signed-on user's schema) or "SCHEMA.NAME"; `described` is the
    // source's own description when the source is a remote server too (else null).
    virtual bool Begin(const std::string& table, const std::vector<Column>& columns,
                       const std::vector<remote::ColumnInfo>* described, bool replace, remote::Failure& failure) = 0;
    virtual bool Add(const std::vector<Value>& row, remote::Failure& failure) = 0;
};

// The session's link to a remote server, and the adaptor that lets the engine's statements read
// the server's results as if they were its own. Used by the session's thread.
class RemoteServer {
public:
    // Loads the back end when this is the first remote server of the process, connects and signs
    // on; null with the failure.
    static std::unique_ptr<RemoteServer> SignOn(const ServerSettings& server, const std::string& userId,
                                                const std::string& password, remote::Failure& failure);
    virtual ~RemoteServer() = default;

    // Makes the adaptor known to the session's connection; `session` is handed to it, and its
    // cancel (and the caller's yield hook) is watched while the server works.
    virtual bool Register(sqlite3* db, Session::Impl* session) = 0;
    // Describes the query on the server and prepares its statement over the adaptor in `db`;
    // false with the failure. A statement that returns no rows gets no statement (it is executed).
    virtual bool PrepareQuery(sqlite3* db, Query& q, remote::Failure& failure) = 0;
    // Runs a statement that returns no rows with its values.
    virtual bool Execute(Query& q, const std::vector<Value>& values, remote::Failure& failure) = 0;
    virtual bool Commit(remote::Failure& failure) = 0;
    virtual bool Rollback(remote::Failure& failure) = 0;
    // The failure of the last adaptor call that failed (the engine reports it instead of
    // SQLite's own message); consumed by the call.
    virtual std::optional<remote::Failure> TakeFailure() = 0;
    // The description of the engine's query `handle`, when it was prepared on this server.
    virtual const std::vector<remote::ColumnInfo>* DescribedColumns(int handle) const = 0;
    virtual RemoteCatalogue& Catalogue() = 0;
    virtual std::unique_ptr<RemoteTableWriter> NewTableWriter() = 0;
    // Makes `temp.name` in `db` a table of the rows of the server's query `serverSql` (plain SQL,
    // no markers), read afresh from the server at every scan; false with the failure, also when
    // the user may not read them.
    virtual bool AttachTable(sqlite3* db, const std::string& name, const std::string& serverSql,
                             remote::Failure& failure) = 0;
    // Runs a statement of the product's own that returns no rows ("?" markers, one value each);
    // `rows` is what it touched. A failure is also kept for TakeFailure.
    virtual bool ExecuteStatement(const std::string& sql, const std::vector<Value>& input, long& rows,
                                  remote::Failure& failure) = 0;
    // A large object of the current row of the engine's query `handle` that the back end keeps
    // outside the statement (in a temporary file, as it came from the server), whose column then
    // holds an empty text, or a zero-filled blob of the object's size: its size in bytes, and in
    // `binary` whether it is bytes rather than text. Nothing for any other column. Valid until
    // the statement steps again.
    virtual std::optional<std::uint64_t> KeptLob(int handle, int column, bool& binary) const = 0;
    // `n` bytes of that object from `offset` into `out`; false when they cannot be read.
    virtual bool ReadKeptLob(int handle, int column, std::uint64_t offset, size_t n, std::string& out) const = 0;
};

// The back end library's entry table, which it exports as kRemoteBackEndEntry.
struct RemoteBackEnd {
    std::unique_ptr<RemoteServer> (*signOn)(const ServerSettings& server, const std::string& userId,
                                            const std::string& password, remote::Failure& failure);
};
inline constexpr const char* kRemoteBackEndEntry = "vykwin_remote_back_end";

// Loads the back end library at `path` and finds its table; null with the loader's reason in
// `error`. A library loaded stays for the life of the process.
const RemoteBackEnd* LoadRemoteBackEnd(const std::string& path, std::string* error);

// The path of the back end library: beside the library this engine was loaded from.
std::string RemoteBackEndPath(std::string* error);

} // namespace vyk::vykwin
