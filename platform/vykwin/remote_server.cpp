// The remote back end's session side: sign-on, the adaptor virtual table over the server's cursors,
// immediate statements (see remote_server.h).
#include "platform/vykwin/remote_server.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sqlite3.h>

#include "platform/vykwin/engine_internal.h"

namespace vyk::vykwin::remote {
namespace {

// Presents a remote server's result sets to SQLite as temporary virtual tables, and sends
// statements without rows straight over the link. A query is described on the server, its
// description stored under a new id, and a virtual table made with that id as its argument; a
// local SELECT over the table then drives everything. Stepping that SELECT leads through BestIndex
// and Filter, which opens the server's query with the marker values, to Next and ColumnOf, which
// hand over one row at a time. The descriptions, table names and open cursors kept in Server tie
// these steps together, so a description must be stored before its table is created. Failures go
// to SQLite as text and to Server with their codes.
constexpr const char* kModule = "vykwin_remote";
constexpr const char* kTablePrefix = "vykwin_remote_";   // and the virtual table's number

// A query cut by a row limit gets a first block that holds about the rows it lets through and the
// one more that tells the limit cut the result, so the server neither makes nor sends a full block
// of rows nobody reads. The estimate errs large (declared widths); a short one costs a CNTQRY.
std::uint32_t FirstBlockSize(const std::vector<ColumnInfo>& columns, long rowLimit, std::uint32_t blockSize) {
    // Zero or a negative limit means no limit, so the full block size is asked for.
    if (rowLimit <= 0) return blockSize;
    std::uint64_t row = 1;  // the row's SQLCA indicator
    for (const auto& c : columns) {
        // The low bit of a type code only says whether the column is nullable; clearing it lets
        // 496 and 497 compare alike.
        const int base = c.sqlType & ~1;
        std::uint64_t width = 8;
        // Packed decimals hold two digits a byte plus a sign half: precision 31 takes 31 / 2 + 1 =
        // 16 bytes.
        if (base == 484 || base == 488) width = static_cast<std::uint64_t>(c.precision / 2 + 1);
        else if (c.length > 0) width = static_cast<std::uint64_t>(c.length) + 2;
        row += 1 + width;
    }
    // With a limit of 10 and one DECIMAL(31) column, a row is 1 + 1 + 16 = 18 bytes, so 18 * 11 +
    // 64 = 262 are wanted and the clamp raises that to 512. The sum is made in 64 bits so that
    // wide rows and large limits do not wrap before the clamp. std::clamp needs its lower bound
    // not above its upper one, so blockSize has to be at least kMinBlockSize.
    const std::uint64_t wanted = row * (static_cast<std::uint64_t>(rowLimit) + 1) + 64;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wanted, kMinBlockSize, blockSize));
}

// The engine's text with its numbered markers ("?3") made the server's plain ones, and for each
// the engine's value it stands for. Quoted texts, quoted names and comments are left alone.
void ServerText(const std::string& sql, std::string& out, std::vector<int>& order, int& count) {
    // For "a = ?2 AND b = ?1 AND c = ?2" the text becomes "a = ? AND b = ? AND c = ?", order
    // becomes {1, 0, 1} and count 2. The order is needed because plain markers are matched by
    // position, while a numbered one may appear twice or out of turn.
    out.clear();
    order.clear();
    count = 0;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside a text needs no case of its own: 'it''s' is copied as two
            // quoted pieces that touch. A quote that is never closed takes the rest of the text
            // with it.
            const size_t end = sql.find(c, i + 1);
            const size_t stop = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, stop - i);
            i = stop;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            // The line's end is left for the next turn of the loop, which copies it as an ordinary
            // character.
            const size_t stop = end == std::string::npos ? sql.size() : end;
            out.append(sql, i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, stop - i);
            i = stop;
        } else if (c == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            size_t j = i + 1;
            int n = 0;
            while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) n = n * 10 + (sql[j++] - '0');
            out += '?';
            // Stored from zero, as an index into the values. "?0" would give -1, which Filter and
            // Execute turn into an empty Value instead of reading outside the list.
            order.push_back(n - 1);
            // This is the highest number used, not how many markers there are: a text with only
            // "?3" gives 3, and its table gets three hidden value columns.
            count = std::max(count, n);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
}

// The declared type that gives the engine the server's type code back (see DrdaType in query.cpp).
const char* DeclaredType(int sqlType) {
    // Nullability is dropped here and put back by Connect as NOT NULL. A code not listed is
    // declared VARCHAR.
    switch (sqlType & ~1) {
    case 496: return "INTEGER";
    case 500: case 2436: return "SMALLINT";
    case 492: return "BIGINT";
    case 480: return "DOUBLE";
    case 484: case 488: return "DECIMAL";
    case 384: return "DATE";
    case 388: return "TIME";
    case 392: return "TIMESTAMP";
    case 452: case 468: return "CHAR";
    case 404: return "BLOB";
    case 408: case 412: return "CLOB";
    default: return "VARCHAR";
    }
}

std::string Quoted(const std::string& name) { return QuoteName(name); }

// --- the adaptor virtual table ----------------------------------------------------------------

struct Table {
    // SQLite keeps only a pointer to this member, and the callbacks cast it back to Table, so it
    // must stay the first one.
    sqlite3_vtab base{};
    Session::Impl* session = nullptr;
    // The key of the table's description in Server, looked up afresh by Filter on each run.
    int id = 0;
    // The number of result columns, and so also the index of the first hidden value column.
    size_t columns = 0;
    int values = 0;
    std::vector<bool> binary;   // the columns whose values are bytes, not text
    bool lend = false;          // values lent to the statement rather than copied (Described::plainScan)
};

// One scan of an adaptor table. The SQLite base must stay first for the casts in the callbacks,
// and the address of the inner cursor is registered with Server, so the object must not move
// between Open and Close.
struct TableCursor {
    sqlite3_vtab_cursor base{};
    Cursor cursor;
    std::vector<Value> row;
    bool eof = true;
    sqlite3_int64 rowid = 0;
};

// The session's server, null once the session dropped it; every RemoteServer is one of this library's.
Server* ServerOf(Table* t) { return static_cast<Server*>(t->session->remote.get()); }

// Reports a failure in two places: Server keeps it whole, with its codes, for TakeFailure, and
// SQLite gets the text. SQLite releases zErrMsg with sqlite3_free, so the text must come from
// sqlite3_mprintf, and an earlier message is freed before it is replaced.
int Fail(Table* t, const Failure& failure) {
    if (Server* server = ServerOf(t)) server->SetFailure(failure);
    sqlite3_free(t->base.zErrMsg);
    t->base.zErrMsg = sqlite3_mprintf("%s", failure.text.c_str());
    return SQLITE_ERROR;
}

// Serves as both xCreate and xConnect. SQLite passes the module, database and table names first,
// so the id written in CREATE VIRTUAL TABLE is argv[3]; without it, or when its description is
// gone, the table is refused.
int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error) {
    auto* session = static_cast<Session::Impl*>(aux);
    const Server::Described* d =
        argc > 3 && session->remote ? static_cast<Server*>(session->remote.get())->Find(std::atoi(argv[3])) : nullptr;
    if (d == nullptr) {
        *error = sqlite3_mprintf("the remote statement is no longer known");
        return SQLITE_ERROR;
    }
    // Columns are named by position, so duplicate or unusual names from the server cannot spoil
    // the declaration; PrepareQuery gives the real names back with AS. An INTEGER column that is
    // not nullable, a nullable DECIMAL(9,2) and one marker give "CREATE TABLE x(c0 INTEGER NOT
    // NULL, c1 DECIMAL(9,2), p0 HIDDEN)".
    std::string schema = "CREATE TABLE x(";
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const ColumnInfo& c = d->columns[i];
        schema += (i ? ", " : "") + std::string("c") + std::to_string(i) + " " + DeclaredType(c.sqlType);
        // A decimal's scale goes with it, so the exports write each value with its declared digits.
        if ((c.sqlType & ~1) == 484 && c.precision > 0)
            schema += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        // An even type code means the column cannot be null.
        if (!(c.sqlType & 1)) schema += " NOT NULL";
    }
    // Each marker value becomes a hidden column: SELECT * leaves it out, yet a WHERE clause can
    // set it, which is how values reach Filter.
    for (int i = 0; i < d->valueCount; ++i) schema += ", p" + std::to_string(i) + " HIDDEN";
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) return rc;
    auto* t = new Table;
    t->session = session;
    t->id = std::atoi(argv[3]);
    t->columns = d->columns.size();
    t->values = d->valueCount;
    for (const ColumnInfo& c : d->columns) t->binary.push_back((c.sqlType & ~1) == 404);
    t->lend = d->plainScan;
    *out = &t->base;
    return SQLITE_OK;
}

// Used for both xDisconnect and xDestroy, since a table owns nothing on the server. Its
// description stays in Server.
int Disconnect(sqlite3_vtab* vtab) {
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

// Every value column must be given, by equality, for the server's statement to run.
int BestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* t = reinterpret_cast<Table*>(vtab);
    int given = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        // With two result columns, a constraint on column 3 is for value 1 and is passed as
        // argument 2. Constraints on result columns or the rowid come out negative and are left
        // for SQLite to check.
        const int value = c.iColumn - static_cast<int>(t->columns);
        if (value < 0 || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // The value comes from a table this plan has not read yet. Refusing the plan makes SQLite
        // try another order of the tables.
        if (!c.usable) return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = value + 1;
        // SQLite is asked not to test the equality again: ColumnOf returns null for the hidden
        // columns, so a second test would reject the rows.
        info->aConstraintUsage[i].omit = 1;
        ++given;
    }
    if (given < t->values) return SQLITE_CONSTRAINT;
    info->estimatedCost = 1e6;
    return SQLITE_OK;
}

// Makes only the local cursor. The server's query waits for Filter, because the marker values are
// not known before then.
int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* c = new TableCursor;
    auto* t = reinterpret_cast<Table*>(vtab);
    if (Server* server = ServerOf(t)) server->CursorOpened(t->id, &c->cursor);
    *out = &c->base;
    return SQLITE_OK;
}

// Ends the server's query and returns its section; called at the end of the data, before a new run
// and when the cursor goes. A failure to close is dropped, as there is no row or statement left to
// report it on.
void CloseQuery(Table* t, TableCursor* c) {
    Server* server = ServerOf(t);
    if (server == nullptr) return;
    Failure ignored;
    server->Link().Close(c->cursor, ignored);
    server->Link().GiveSection(c->cursor.section);
    // Emptying the cursor forgets its section, so a later call cannot return the same one twice,
    // and lets its spool go. The object itself stays in place, so the pointer Server holds remains
    // valid.
    c->cursor = Cursor{};
}

int Close(sqlite3_vtab_cursor* cursor) {
    auto* c = reinterpret_cast<TableCursor*>(cursor);
    auto* t = reinterpret_cast<Table*>(cursor->pVtab);
    CloseQuery(t, c);
    // Server keeps a plain pointer to the inner cursor, so it must be taken off the list before
    // the delete.
    if (Server* server = ServerOf(t)) server->CursorClosed(t->id, &c->cursor);
    delete c;
    return SQLITE_OK;
}

// Fetches one row into the cursor. The row and its large objects replace those of the row before,
// which ends the life of any value ColumnOf lent out.
int Next(sqlite3_vtab_cursor* cursor) {
    auto* c = reinterpret_cast<TableCursor*>(cursor);
    auto* t = reinterpret_cast<Table*>(cursor->pVtab);
    Server* server = ServerOf(t);
    if (server == nullptr) return SQLITE_ERROR;
    Failure failure;
    const RowResult r = server->Link().Next(c->cursor, c->row, failure);
    if (r == RowResult::kBad) {
        // Marking the end stops the scan from reading a row that did not arrive.
        c->eof = true;
        return Fail(t, failure);
    }
    c->eof = r != RowResult::kRow;
    if (c->eof) {
        // The server's cursor is closed as soon as its data ended, so a commit meets no open query.
        CloseQuery(t, c);
    } else if (c->row.size() != t->columns) {
        c->eof = true;
        return Fail(t, Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): a row from the server "
                                                             "does not have the columns its description names."});
    }
    // Filter resets the number to 0 and then calls Next, so the first row of each run is row 1.
    ++c->rowid;
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<TableCursor*>(cursor);
    auto* t = reinterpret_cast<Table*>(cursor->pVtab);
    Server* server = ServerOf(t);
    const Server::Described* d = server ? server->Find(t->id) : nullptr;
    if (d == nullptr) return SQLITE_ERROR;
    // SQLite may run Filter many times on one cursor, as for the inner table of a join, so the
    // query of the run before is closed first.
    CloseQuery(t, c);
    std::vector<Value> given(static_cast<size_t>(t->values));
    for (int i = 0; i < argc && i < t->values; ++i) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_NULL: given[i] = std::monostate{}; break;
        case SQLITE_INTEGER: given[i] = static_cast<std::int64_t>(sqlite3_value_int64(argv[i])); break;
        case SQLITE_FLOAT: given[i] = sqlite3_value_double(argv[i]); break;
        default: {
            // The text is read before its length: the read may convert the value to UTF-8, and
            // only then does sqlite3_value_bytes count the bytes of that form.
            const unsigned char* text = sqlite3_value_text(argv[i]);
            given[i] = std::string(text ? reinterpret_cast<const char*>(text) : "",
                                   static_cast<size_t>(sqlite3_value_bytes(argv[i])));
        }
        }
    }
    std::vector<Value> input;
    // Repeats and reorders the values to match the plain markers: with values A and B and the
    // order {1, 0, 1}, the server receives B, A, B.
    for (int index : d->markerOrder) input.push_back(index >= 0 && index < t->values ? given[index] : Value{});
    long rowLimit = 0;
    if (const auto q = t->session->queries.find(d->handle); q != t->session->queries.end()) rowLimit = q->second->rowLimit;
    c->cursor.section = server->Link().TakeSection();
    // With a spool, large objects go to it as they arrive instead of being held in memory with the
    // row. Each run gets a new one.
    c->cursor.spool = std::make_unique<LobSpool>();
    // Makes this the table's latest scan, the one KeptLob and ReadKeptLob read from.
    server->CursorFiltered(t->id, &c->cursor);
    c->rowid = 0;
    // Discards a failure left by earlier work, so that one found later belongs to this run.
    server->TakeFailure();
    Failure failure;
    if (!server->Link().Open(c->cursor, d->serverSql, input,
                             FirstBlockSize(d->columns, rowLimit, server->Link().BlockSize()), failure)) {
        // The section goes back here and the cursor is emptied, so that the later Close finds
        // nothing to return again.
        server->Link().GiveSection(c->cursor.section);
        c->cursor = Cursor{};
        c->eof = true;
        return Fail(t, failure);
    }
    // SQLite expects the cursor to stand on the first row, or at the end, when xFilter returns.
    return Next(cursor);
}

int Eof(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<TableCursor*>(cursor)->eof ? 1 : 0; }

bool IsBinary(sqlite3_vtab_cursor* cursor, int column) {
    const auto* t = reinterpret_cast<Table*>(cursor->pVtab);
    return static_cast<size_t>(column) < t->binary.size() && t->binary[static_cast<size_t>(column)];
}

int ColumnOf(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    auto* c = reinterpret_cast<TableCursor*>(cursor);
    // The hidden value columns lie past the end of the row and read as null; so does any column
    // when no row was read.
    if (column < 0 || static_cast<size_t>(column) >= c->row.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    const Value& v = c->row[static_cast<size_t>(column)];
    const bool lend = reinterpret_cast<Table*>(cursor->pVtab)->lend;
    const auto& rowLobs = c->cursor.rowLobs;
    if (static_cast<size_t>(column) < rowLobs.size() && rowLobs[static_cast<size_t>(column)]) {
        const SpooledLob& run = *rowLobs[static_cast<size_t>(column)];
        if (lend) {
            // The query's own statement: whoever reads its rows takes a large object from the spool
            // (RemoteServer::KeptLob); a blob's size still reads as its own, without its bytes.
            if (IsBinary(cursor, column)) sqlite3_result_zeroblob64(context, run.size);
            else sqlite3_result_text(context, "", 0, SQLITE_STATIC);
            return SQLITE_OK;
        }
        // A statement that works on the value itself gets it whole.
        std::string bytes;
        if (!c->cursor.spool || !c->cursor.spool->Read(run.at, static_cast<size_t>(run.size), bytes)) {
            sqlite3_result_error(context, "A large object from the server cannot be read back from its temporary file.", -1);
            return SQLITE_ERROR;
        }
        // The bytes are in a local string, so SQLite has to take its own copy whatever the lend
        // setting is.
        if (IsBinary(cursor, column)) sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        else sqlite3_result_text64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return SQLITE_OK;
    }
    // A value is not copied a second time where the statement reads it only while its row
    // stands: the row's value stays until the next row is read. (Text read as text is still
    // copied once, by SQLite, to end it with its terminator; a blob's size is read without one.)
    if (const auto* i = std::get_if<std::int64_t>(&v)) sqlite3_result_int64(context, *i);
    else if (const auto* d = std::get_if<double>(&v)) sqlite3_result_double(context, *d);
    else if (const auto* s = std::get_if<std::string>(&v); s && IsBinary(cursor, column))
        sqlite3_result_blob64(context, s->data(), s->size(), lend ? SQLITE_STATIC : SQLITE_TRANSIENT);
    else if (s)
        sqlite3_result_text64(context, s->data(), s->size(), lend ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    else sqlite3_result_null(context);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out) {
    *out = reinterpret_cast<TableCursor*>(cursor)->rowid;
    return SQLITE_OK;
}

// Members not set stay null; with no xUpdate the tables are read-only. Because xCreate and
// xConnect are the same function, SQLite also accepts the module's name as a table without CREATE;
// that call brings no id, and Connect refuses it.
sqlite3_module MakeAdaptor() {
    sqlite3_module m{};
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = ColumnOf;
    m.xRowid = Rowid;
    return m;
}

// SQLite keeps the pointer given to sqlite3_create_module rather than a copy, so this has to last
// as long as any connection that uses it.
const sqlite3_module kAdaptor = MakeAdaptor();

} // namespace

// Checks the settings before any connection is made, then signs on. Returns null with the failure
// filled in, and the half-made server is released on that path.
std::unique_ptr<RemoteServer> Server::SignOn(const ServerSettings& server, const std::string& userId,
                                             const std::string& password, Failure& failure) {
    if (server.securityMechanism != "USRIDPWD" && server.securityMechanism != "USRIDONL") {
        failure = Failure{-30082, "08001", {}, ""};
        failure.text = "SQL error -30082 (SQLSTATE 08001): the security mechanism " + server.securityMechanism +
                       " is not available; use USRIDPWD or USRIDONL.";
        return nullptr;
    }
    // An empty setting is accepted too and means no TLS. It differs from NONE, which also allows
    // the password to be sent unencrypted to an address that is not loopback.
    if (!server.encryption.empty() && server.encryption != "TLS" && server.encryption != "NONE") {
        failure = Failure{-30082, "08001", {}, ""};
        failure.text = "SQL error -30082 (SQLSTATE 08001): the encryption " + server.encryption + " of the server " +
                       server.name + " is not known; use TLS or NONE.";
        return nullptr;
    }
    auto out = std::make_unique<Server>();
    Endpoint endpoint;
    endpoint.host = server.host;
    endpoint.port = server.port;
    endpoint.rdbName = server.rdbName;
    endpoint.passwordMechanism = server.securityMechanism != "USRIDONL";
    endpoint.timeoutSeconds = server.timeoutSeconds;
    // A negative setting becomes 0, as a plain cast would turn it into a huge unsigned size.
    endpoint.blockSize = static_cast<std::uint32_t>(std::max(0, server.blockSize));
    endpoint.tls = server.encryption == "TLS";
    endpoint.certificateFile = server.certificateFile;
    endpoint.plainPasswordAllowed = server.encryption == "NONE";
    if (!out->link_.SignOn(endpoint, userId, password, failure)) return nullptr;
    return out;
}

// Must run before any adaptor table is created on this database. Both the watch and the module
// keep the bare session pointer, so the session has to outlive their use. While a reply is
// awaited, a nonzero ProgressTick cancels the request.
bool Server::Register(sqlite3* db, Session::Impl* session) {
    link_.SetWatch([session] { return session->ProgressTick() != 0; });
    return sqlite3_create_module(db, kModule, &kAdaptor, session) == SQLITE_OK;
}

// Reads a whole result into memory. The cursor gets no spool, so large objects arrive inside the
// rows' values.
bool Server::ReadAll(const std::string& sql, const std::vector<Value>& input, std::vector<std::vector<Value>>& rows,
                     Failure& failure) {
    rows.clear();
    Cursor cursor;
    cursor.section = link_.TakeSection();
    bool ok = link_.Open(cursor, sql, input, link_.BlockSize(), failure);
    std::vector<Value> row;
    RowResult r = RowResult::kEnd;
    while (ok && (r = link_.Next(cursor, row, failure)) == RowResult::kRow) rows.push_back(row);
    if (r == RowResult::kBad) ok = false;
    Failure ignored;
    // The close may report its failure only when the reading went well; otherwise it would
    // overwrite the failure that matters.
    link_.Close(cursor, ok ? failure : ignored);
    link_.GiveSection(cursor.section);
    // A failed close alone does not spoil rows already read, unless it left the link broken.
    return ok && !link_.Broken();
}

void Server::CursorOpened(int id, const Cursor* cursor) { cursors_[id].push_back(cursor); }

// Moves the cursor to the end of its table's list, where ScanOf looks. Removing it first keeps it
// from being listed twice.
void Server::CursorFiltered(int id, const Cursor* cursor) {
    auto& open = cursors_[id];
    open.erase(std::remove(open.begin(), open.end(), cursor), open.end());
    open.push_back(cursor);
}

// Removes the list with its last cursor, and does nothing for an unknown id.
void Server::CursorClosed(int id, const Cursor* cursor) {
    const auto it = cursors_.find(id);
    if (it == cursors_.end()) return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), cursor), it->second.end());
    if (it->second.empty()) cursors_.erase(it);
}

// Follows a query's handle to its table's name, then to the id at the end of that name
// ("vykwin_remote_7" gives 7), then to the cursor filtered last. Returns null, with described
// untouched, when any step finds nothing.
const Cursor* Server::ScanOf(int handle, const Described** described) const {
    const auto table = tables_.find(handle);
    if (table == tables_.end()) return nullptr;
    const int id = std::atoi(table->second.c_str() + std::strlen(kTablePrefix));
    const auto d = described_.find(id);
    const auto open = cursors_.find(id);
    if (d == described_.end() || open == cursors_.end() || open->second.empty()) return nullptr;
    *described = &d->second;
    return open->second.back();
}

// Gives the size of a large object in the current row and whether it is binary. No value means the
// column is not in the spool and has to be read through SQLite as usual. The answer holds only
// until the scan moves on.
std::optional<std::uint64_t> Server::KeptLob(int handle, int column, bool& binary) const {
    const Described* d = nullptr;
    const Cursor* cursor = ScanOf(handle, &d);
    if (cursor == nullptr || column < 0 || static_cast<size_t>(column) >= cursor->rowLobs.size() ||
        !cursor->rowLobs[static_cast<size_t>(column)])
        return std::nullopt;
    binary = static_cast<size_t>(column) < d->columns.size() && (d->columns[static_cast<size_t>(column)].sqlType & ~1) == 404;
    return cursor->rowLobs[static_cast<size_t>(column)]->size;
}

bool Server::ReadKeptLob(int handle, int column, std::uint64_t offset, size_t n, std::string& out) const {
    const Described* d = nullptr;
    const Cursor* cursor = ScanOf(handle, &d);
    if (cursor == nullptr || !cursor->spool || column < 0 || static_cast<size_t>(column) >= cursor->rowLobs.size() ||
        !cursor->rowLobs[static_cast<size_t>(column)])
        return false;
    const SpooledLob& run = *cursor->rowLobs[static_cast<size_t>(column)];
    // Compared by subtraction, since offset + n could wrap. With a size of 100 and an offset of
    // 90, 20 bytes are refused because only 10 remain.
    if (offset > run.size || n > run.size - offset) return false;
    return cursor->spool->Read(run.at + offset, n, out);
}

const Server::Described* Server::Find(int id) const {
    const auto it = described_.find(id);
    return it == described_.end() ? nullptr : &it->second;
}

std::optional<Failure> Server::TakeFailure() {
    auto out = std::move(failure_);
    // Moving from an optional leaves it engaged, so without the reset the next call would return
    // an emptied failure.
    failure_.reset();
    return out;
}

bool Server::PrepareQuery(sqlite3* db, Query& q, Failure& failure) {
    Described d;
    ServerText(q.bound.sql, d.serverSql, d.markerOrder, d.valueCount);
    // This section serves only the description; Filter takes another for each run and prepares the
    // text again there.
    const std::uint16_t section = link_.TakeSection();
    const bool described = link_.Prepare(section, d.serverSql, d.columns, failure);
    link_.GiveSection(section);
    if (!described) return false;
    // The table a query had before it was prepared again is dropped with it.
    if (const auto old = tables_.find(q.handle); old != tables_.end()) {
        // The old statement reads the table about to be dropped, and SQLite will not drop a table
        // in use, so the statement goes first.
        q.stmt.Reset(nullptr);
        sqlite3_exec(db, ("DROP TABLE IF EXISTS temp." + Quoted(old->second)).c_str(), nullptr, nullptr, nullptr);
        tables_.erase(old);
    }
    // Without result columns there is nothing to scan, so no table is made; Execute runs such a
    // statement.
    if (d.columns.empty()) return true;
    d.handle = q.handle;
    // Only the query's own SELECT reads this table, one row at a time, so ColumnOf may lend values
    // and leave large objects in the spool.
    d.plainScan = true;
    const int id = nextId_++;
    const std::string table = kTablePrefix + std::to_string(id);
    const size_t columnCount = d.columns.size();
    const int valueCount = d.valueCount;
    // The names and counts are copied out beforehand because the description is moved into the
    // map, which must happen before CREATE VIRTUAL TABLE: Connect looks the id up while that
    // statement runs.
    std::vector<std::string> names;
    for (const auto& c : d.columns) names.push_back(c.name);
    described_[id] = std::move(d);
    auto refuse = [&](const std::string& why) {
        failure = Failure{-901, "58004", {}, "SQL error -901 (SQLSTATE 58004): " + why};
        described_.erase(id);
        return false;
    };
    if (sqlite3_exec(db, ("CREATE VIRTUAL TABLE temp." + Quoted(table) + " USING " + kModule + "(" + std::to_string(id) + ")").c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return refuse(sqlite3_errmsg(db));
    tables_[q.handle] = table;
    // For one column ID and two values this makes SELECT c0 AS ID FROM the table WHERE p0 = ?1 AND
    // p1 = ?2, with the names quoted. The equalities are what BestIndex requires, and the numbers
    // match those of the engine's text, so its values can be bound unchanged.
    std::string local = "SELECT ";
    for (size_t i = 0; i < columnCount; ++i) local += (i ? ", c" : "c") + std::to_string(i) + " AS " + Quoted(names[i]);
    local += " FROM temp." + Quoted(table);
    for (int i = 0; i < valueCount; ++i) local += (i ? " AND p" : " WHERE p") + std::to_string(i) + " = ?" + std::to_string(i + 1);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, local.c_str(), static_cast<int>(local.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return refuse(sqlite3_errmsg(db));
    }
    q.stmt.Reset(st);
    return true;
}

// Makes a server query readable under a chosen table name. The text is sent as it stands, without
// marker translation, and the table is not tied to a query's handle.
bool Server::AttachTable(sqlite3* db, const std::string& name, const std::string& serverSql, Failure& failure) {
    Described d;
    d.serverSql = serverSql;
    const std::uint16_t section = link_.TakeSection();
    const bool described = link_.Prepare(section, d.serverSql, d.columns, failure);
    link_.GiveSection(section);
    if (!described) return false;
    // Servers check the rights of a query when it runs, not when it is described: asked once for
    // none of its rows, the server says now whether this user may read it.
    std::vector<std::vector<Value>> none;
    if (!ReadAll("SELECT * FROM (" + serverSql + ") AS T WHERE 1 = 0", {}, none, failure)) return false;
    const int id = nextId_++;
    described_[id] = std::move(d);
    if (sqlite3_exec(db, ("CREATE VIRTUAL TABLE temp." + Quoted(name) + " USING " + kModule + "(" + std::to_string(id) + ")").c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure = Failure{-901, "58004", {}, std::string("SQL error -901 (SQLSTATE 58004): ") + sqlite3_errmsg(db)};
        described_.erase(id);
        return false;
    }
    return true;
}

bool Server::ExecuteStatement(const std::string& sql, const std::vector<Value>& input, long& rows, Failure& failure) {
    rows = 0;
    if (link_.Execute(sql, input, rows, failure)) return true;
    // Kept in Server as well, so that TakeFailure can deliver the codes to a caller that sees only
    // the result.
    SetFailure(failure);
    return false;
}

// Runs a prepared query's text that returns no rows, with its values spread over the markers as in
// Filter. The count of rows is not passed on.
bool Server::Execute(Query& q, const std::vector<Value>& values, Failure& failure) {
    std::string sql;
    std::vector<int> order;
    int count = 0;
    ServerText(q.bound.sql, sql, order, count);
    std::vector<Value> input;
    for (int index : order) input.push_back(index >= 0 && static_cast<size_t>(index) < values.size() ? values[index] : Value{});
    long rows = 0;
    return link_.Execute(sql, input, rows, failure);
}

const std::vector<ColumnInfo>* Server::DescribedColumns(int handle) const {
    const auto table = tables_.find(handle);
    if (table == tables_.end()) return nullptr;
    // The handle alone is not enough: a query prepared again leaves its earlier description in the
    // map under the same handle. Comparing the table's name picks the current one.
    for (const auto& [id, d] : described_)
        if (d.handle == handle && table->second == kTablePrefix + std::to_string(id)) return &d.columns;
    return nullptr;
}

namespace {

// A column's declaration on the server.
std::string ServerDeclaration(const Column& column, const ColumnInfo* described) {
    const int base = column.sqlType & ~1;
    // Uses the described length when there is one above zero, else the fallback: a described CHAR
    // of length 10 gives CHAR(10), and one without a length CHAR(254).
    auto sized = [&](const char* type, std::int64_t fallback) {
        const std::int64_t n = described && described->length > 0 ? described->length : fallback;
        return std::string(type) + "(" + std::to_string(n) + ")";
    };
    switch (base) {
    case 492: return "BIGINT";
    case 496: return "INTEGER";
    case 500: return "SMALLINT";
    case 480: return "DOUBLE";
    case 484:
    case 488:
        if (described && described->precision > 0)
            return "DECIMAL(" + std::to_string(described->precision) + ", " + std::to_string(described->scale) + ")";
        // Without a known precision, 31 digits with 8 after the point are declared.
        return "DECIMAL(31, 8)";
    case 384: return "DATE";
    case 388: return "TIME";
    case 392: return "TIMESTAMP";
    // With no description the length is unknown, so a varying type is used; CHAR would pad each
    // value to the full declared length.
    case 452: return described ? sized("CHAR", 254) : sized("VARCHAR", 32672);
    default: return sized("VARCHAR", 32672);
    }
}

} // namespace

// The section taken in Begin is held for the writer's whole life, so the server must outlive the
// writer.
TableWriter::~TableWriter() { target_.Link().GiveSection(section_); }

std::unique_ptr<RemoteTableWriter> Server::NewTableWriter() { return std::make_unique<TableWriter>(*this); }

bool TableWriter::Begin(const std::string& table, const std::vector<Column>& columns,
                        const std::vector<ColumnInfo>* described, bool replace, Failure& failure) {
    // Splits at the first dot and quotes each part by itself: sales.orders becomes the quoted
    // names SALES and ORDERS, joined by a dot.
    const size_t dot = table.find('.');
    const std::string name = dot == std::string::npos
                                 ? Quoted(UpperAscii(table))
                                 : Quoted(UpperAscii(table.substr(0, dot))) + "." + Quoted(UpperAscii(table.substr(dot + 1)));
    Link& link = target_.Link();
    std::string create = "CREATE TABLE " + name + " (", insert = "INSERT INTO " + name + " VALUES (";
    for (size_t c = 0; c < columns.size(); ++c) {
        const ColumnInfo* d = described && c < described->size() ? &(*described)[c] : nullptr;
        create += (c ? ", " : "") + Quoted(UpperAscii(columns[c].name)) + " " + ServerDeclaration(columns[c], d);
        insert += c ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    long rows = 0;
    // Stored in the writer at once, so the destructor returns it even when a later step fails.
    section_ = link.TakeSection();
    // The insert is prepared first: when it is refused for a missing table, the table is made.
    if (!link.PrepareStatement(section_, insert, failure)) {
        const bool missing = failure.sqlState == "42X05" || failure.sqlState == "42Y07" || failure.sqlState == "42704";
        // Only a missing table leads to CREATE; any other refusal is returned as it is. The failed
        // prepare left nothing to run in the section, so the insert is prepared there once more.
        if (!missing || !link.Execute(create, {}, rows, failure) || !link.PrepareStatement(section_, insert, failure))
            return false;
    }
    // Old rows are deleted only after the insert was accepted, so a refused insert leaves them in
    // place. Nothing here commits; the caller ends the unit of work.
    if (replace && !link.Execute("DELETE FROM " + name, {}, rows, failure)) return false;
    return true;
}

// Needs a successful Begin, which prepared the insert in this section. The row must hold one value
// for each column, in the order given to Begin.
bool TableWriter::Add(const std::vector<Value>& row, Failure& failure) {
    long rows = 0;
    return target_.Link().ExecuteSection(section_, row, rows, failure);
}

} // namespace vyk::vykwin::remote

// The table the engine finds when it loads this library (remote_back_end.h).
extern "C" {
// A const object has internal linkage by default. This declaration gives it external linkage, so
// the engine can find it by name in the loaded library.
extern const vyk::vykwin::RemoteBackEnd vykwin_remote_back_end;
const vyk::vykwin::RemoteBackEnd vykwin_remote_back_end{&vyk::vykwin::remote::Server::SignOn};
}
