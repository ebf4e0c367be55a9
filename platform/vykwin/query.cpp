// The session's queries: initialise, variables, prepare, open, fetch, complete, execute (see engine.h).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "platform/vykwin/catalogue.h"
#include "platform/vykwin/engine_internal.h"
#include "platform/vykwin/remote_back_end.h"
#include "platform/win32/codepage.h"

namespace vyk::vykwin {
namespace {

// Gives the form in which variable names are keyed in a query: upper case, without the ampersand.
// Both "&name" and "NAME" become "NAME". One ampersand is removed, so "&&x" stays "&X".
std::string StripAmp(const std::string& name) {
    std::string key = UpperAscii(name);
    if (!key.empty() && key[0] == '&') key.erase(0, 1);
    return key;
}

// The SQL text of a local query file: the lines before the "--%Warning=" marker (or the text
// before the marker on its own line when nothing stands above it).
bool ReadLocalQuerySql(const std::string& path, std::string& sql) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream raw;
    raw << in.rdbuf();
    std::istringstream lines(vyk::codepage::DecodeFileBytes(raw.str()));
    std::string line;
    sql.clear();
    while (std::getline(lines, line)) {
        // The file is opened in binary mode, so getline leaves the carriage return of a CRLF pair
        // on the line. Without this step the join below would double it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t marker = line.find("--%Warning=");
        if (marker != std::string::npos) {
            // Text in front of the marker counts only when no line was collected before: a file
            // with the single line "SELECT 1 --%Warning=x" gives "SELECT 1 ". Below collected
            // lines, whatever shares the marker's line is dropped.
            if (sql.empty()) sql = line.substr(0, marker);
            return true;
        }
        // Blank lines are dropped only ahead of the first text; later ones stay, so the query
        // keeps its inner layout.
        if (sql.empty() && line.find_first_not_of(" \t") == std::string::npos) continue;
        sql += (sql.empty() ? "" : "\r\n") + line;
    }
    // Without a marker the whole file is the query; a file with nothing but blank lines counts as
    // unreadable.
    return !sql.empty();
}

// Maps a declared column type to the even, not nullable SQL type number; ReadColumns adds one for
// nullable columns. The tests look for substrings, so their order matters. A column without a
// declaration, such as an expression, is typed by the kind of value passed in.
int DrdaType(const char* declared, int valueType) {
    std::string t = declared ? UpperAscii(declared) : "";
    if (t.empty()) {
        switch (valueType) {
        case SQLITE_INTEGER: return 492;
        case SQLITE_FLOAT: return 480;
        case SQLITE_BLOB: return 404;
        default: return 448;
        }
    }
    // BIGINT and SMALLINT contain INT and must be tested before it, otherwise both would come out
    // as 496.
    if (t.find("BIGINT") != std::string::npos) return 492;
    if (t.find("SMALLINT") != std::string::npos) return 500;
    if (t.find("INT") != std::string::npos) return 496;
    // TIMESTAMP contains TIME and DATETIME contains DATE, so this test has to stand before the two
    // shorter ones.
    if (t.find("TIMESTAMP") != std::string::npos || t.find("DATETIME") != std::string::npos) return 392;
    if (t.find("DATE") != std::string::npos) return 384;
    if (t.find("TIME") != std::string::npos) return 388;
    if (t.find("DEC") != std::string::npos || t.find("NUMERIC") != std::string::npos) return 484;
    if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos || t.find("DOUB") != std::string::npos)
        return 480;
    // VARCHAR is tested ahead of CHAR, which it contains; otherwise it would be reported as 452.
    if (t.find("VARCHAR") != std::string::npos || t.find("TEXT") != std::string::npos || t.find("CLOB") != std::string::npos)
        return 448;
    if (t.find("CHAR") != std::string::npos) return 452;
    if (t.find("BLOB") != std::string::npos) return 404;
    return 448;
}

Value CoerceHostValue(int sqlType, const Value& v) {
    const std::string* text = std::get_if<std::string>(&v);
    // Clears the nullable bit, so 496 and 497 are treated alike.
    const int base = sqlType & ~1;
    try {
        // Text that does not parse as a number, or is out of range, throws here; the exception is
        // swallowed and the original text is returned unchanged at the end.
        if ((base == 492 || base == 496 || base == 500) && text) return static_cast<std::int64_t>(std::stoll(*text));
        if ((base == 480 || base == 484) && text) return std::stod(*text);
    } catch (...) {
    }
    // A number given for a character type becomes its text. A null (monostate) is kept as null,
    // not turned into an empty string.
    if ((base == 448 || base == 452 || base == 456) && !text && !std::holds_alternative<std::monostate>(v))
        return ValueText(v);
    return v;
}

} // namespace

// Prepares once and is harmless to repeat, which lets Open, Execute and the column calls use it
// freely. The prepared flag is set only on success, so a failed query is tried again at the next
// call. With a remote server the text goes there, except for queries marked runsHere.
bool Session::Impl::PrepareQuery(Query& q) {
    if (q.prepared) return true;
    if (remote && !q.runsHere) {
        remote::Failure failure;
        // The remote side is handed the local database too; what it prepares there during this
        // call counts for the guard as the product's own, not as the user's SQL.
        TrustedScope adaptor(guard);
        running = true;
        const bool ok = remote->PrepareQuery(db, q, failure);
        running = false;
        if (!ok) {
            Fail(failure.sqlCode, kErrorSql, failure.text, failure.sqlState);
            return false;
        }
        q.prepared = true;
        ReadColumns(q);
        return true;
    }
    sqlite3_stmt* st = nullptr;
    running = true;
    const int rc = sqlite3_prepare_v2(db, q.bound.sql.c_str(), static_cast<int>(q.bound.sql.size()), &st, nullptr);
    running = false;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        FailSqlite(rc);
        return false;
    }
    // SQLite reports success with a null statement for a text that is empty or holds only
    // comments, so this case needs an error of its own.
    if (!st) {
        Fail(-104, kErrorSql, "SQL error -104 (SQLSTATE 42601): the query holds no statement.", "42601");
        return false;
    }
    q.stmt.Reset(st);
    q.prepared = true;
    ReadColumns(q);
    return true;
}

// Runs at prepare and again from Open, when the first row is there. An expression such as count(*)
// has no declared type: without a row it is taken as text and gives 449, and after Open with an
// integer value it gives 493. A null statement has zero columns and leaves the list empty.
void Session::Impl::ReadColumns(Query& q) {
    sqlite3_stmt* st = q.stmt.get();
    const int n = sqlite3_column_count(st);
    q.columns.assign(static_cast<size_t>(n), Column{});
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        q.columns[i].name = name ? name : "";
        const int valueType = q.hasRow ? sqlite3_column_type(st, i) : SQLITE_TEXT;
        int type = DrdaType(sqlite3_column_decltype(st, i), valueType);
        int notNull = 0;
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        // Expressions have no table or origin column, so notNull stays 0 and they are reported as
        // nullable.
        if (table && origin)
            sqlite3_table_column_metadata(db, sqlite3_column_database_name(st, i), table, origin, nullptr, nullptr,
                                          &notNull, nullptr, nullptr);
        // Odd numbers mean nullable: an INTEGER NOT NULL column gives 496, a plain INTEGER column
        // 497.
        q.columns[i].sqlType = notNull ? type : type + 1;
    }
}

bool Session::Impl::BindQuery(Query& q) { return BindQuery(q, q.stmt.get()); }

// Takes the statement separately from the query so that CountRows can bind its wrapper with the
// same values. The reset must come first, because SQLite refuses to bind to a statement that is in
// the middle of its rows.
bool Session::Impl::BindQuery(Query& q, sqlite3_stmt* st) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    std::vector<Value> values;
    if (!QueryValues(q, values)) return false;
    // Positions start at 1 and follow the order of QueryValues: with two substitution variables
    // and one host variable, the host variable is parameter 3.
    for (size_t i = 0; i < values.size(); ++i) BindValue(st, static_cast<int>(i + 1), values[i]);
    return true;
}

// Collects the values in binding order: first the substitution variables, then the host variables.
// A value set on the query wins over a session global of the same name. The first one missing ends
// the call with 07004, and values is then incomplete.
bool Session::Impl::QueryValues(Query& q, std::vector<Value>& values) {
    values.clear();
    for (const std::string& name : q.bound.parameters) {
        auto it = q.variables.find(name);
        const std::string* value = it != q.variables.end() ? &it->second : nullptr;
        if (!value) {
            const auto g = globals.find(name);
            if (g != globals.end()) value = &g->second;
        }
        if (!value) {
            Fail(kCodeNoValue, kErrorRequest, "No value was given for the variable &" + name + ".", "07004");
            return false;
        }
        // The choice is made by name: a variable listed as bare goes through
        // BareSubstitutionValue, the others are bound as the text that was given.
        const bool bare = std::find(q.bound.bareParameters.begin(), q.bound.bareParameters.end(), name) !=
                          q.bound.bareParameters.end();
        values.emplace_back(bare ? BareSubstitutionValue(*value) : *value);
    }
    for (size_t h = 0; h < q.bound.hostMarkers.size(); ++h) {
        if (h >= q.hostSet.size() || !q.hostSet[h]) {
            Fail(kCodeNoValue, kErrorRequest, "No value was given for host variable " + std::to_string(h + 1) + ".",
                 "07004");
            return false;
        }
        values.push_back(q.hostValues[h]);
    }
    return true;
}

// Runs the statement from its start to its first row; the bindings survive the reset. From then on
// hasRow means that the statement stands on a row not yet delivered, which FetchNextRows and
// CompleteQuery rely on.
bool Session::Impl::Rewind(Query& q) {
    sqlite3_reset(q.stmt.get());
    q.delivered = 0;
    const int rc = Step(q.stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        q.hasRow = false;
        FailSqlite(rc);
        return false;
    }
    q.hasRow = rc == SQLITE_ROW;
    q.rewoundToRow = q.hasRow;
    q.rewoundStmt = q.stmt.get();
    // The step counter is read without clearing it, so it keeps growing; an equal reading later
    // proves that the statement was not stepped in between. The change count does the same for the
    // data. AtRewind compares both.
    q.rewoundSteps = sqlite3_stmt_status(q.stmt.get(), SQLITE_STMTSTATUS_VM_STEP, 0);
    q.rewoundChanges = sqlite3_total_changes64(db);
    return true;
}

// Nothing is returned for a local session, and callers then read the column from the statement
// itself.
std::optional<std::uint64_t> Session::Impl::KeptLob(const Query& q, int column, bool& binary) const {
    if (!remote) return std::nullopt;
    return remote->KeptLob(q.handle, column, binary);
}

// Hands out a large object in reads of up to 256 KiB: one of 600 KiB is read as 256, 256 and 88.
// Text is passed on so that no character is split between two calls of piece.
bool Session::Impl::ReadKeptLob(const Query& q, int column, const std::function<bool(std::string_view)>& piece,
                                std::uint64_t limit) {
    bool binary = false;
    const std::optional<std::uint64_t> size = KeptLob(q, column, binary);
    if (!size) return Fail(kCodeBadArgument, kErrorRequest, "The value is not a large object of the current row."), false;
    constexpr size_t kPiece = 256 * 1024;
    const std::uint64_t wanted = std::min(*size, limit);
    std::string bytes, next;
    for (std::uint64_t at = 0; at < wanted;) {
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(kPiece, wanted - at));
        if (!remote->ReadKeptLob(q.handle, column, at, n, next))
            return Fail(kCodeFile, kErrorSystem, "A large object from the server cannot be read back from its temporary file."),
                   false;
        at += n;
        // The test is against the full size, not the limit: when the limit ends the reading early,
        // the bytes held back at the end are not delivered.
        bytes += next;
        // The bytes of a character the next piece may end wait for it.
        const size_t cut = !binary && at < *size ? BeforeLastCharacter(bytes) : bytes.size();
        // A false from piece stops the reading; no error is set here, so the callback's owner has
        // to know why it stopped.
        if (cut > 0 && !piece(std::string_view(bytes.data(), cut))) return false;
        bytes.erase(0, cut);
    }
    return true;
}

// Brings a whole large object into memory, unlike ReadKeptLob with its pieces. False means that
// reading it back failed and the error is already set.
bool Session::Impl::RowValue(const Query& q, sqlite3_stmt* st, int column, Value& out) {
    bool binary = false;
    const std::optional<std::uint64_t> size = KeptLob(q, column, binary);
    if (!size) {
        out = ColumnValue(st, column);
        return true;
    }
    std::string whole;
    whole.reserve(static_cast<size_t>(*size));
    if (!ReadKeptLob(q, column, [&](std::string_view piece) { return whole.append(piece), true; })) return false;
    out = std::move(whole);
    return true;
}

// Tells whether the cursor still stands where Rewind left it, with no step and no data change
// since, so that its first row can be used without running the query again. An empty result needs
// no busy statement, as it has no row to hold.
bool Session::Impl::AtRewind(const Query& q) {
    sqlite3_stmt* st = q.stmt.get();
    // A remote result and a statement that writes are read again as before.
    if (remote || !st || st != q.rewoundStmt || !sqlite3_stmt_readonly(st)) return false;
    // Any step counts at least one operation; a reset leaves a held row's statement idle.
    return sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0) == q.rewoundSteps &&
           sqlite3_total_changes64(db) == q.rewoundChanges && (!q.rewoundToRow || sqlite3_stmt_busy(st));
}

// The cheap counterpart of Rewind: it restores the counters without a step. After CompleteQuery
// has counted 500 rows, delivered is 500 and hasRow false although the cursor never moved; this
// puts them back to 0 and the first row. On false the caller has to rewind.
bool Session::Impl::RewoundAsLeft(Query& q) {
    if (!AtRewind(q)) return false;
    q.delivered = 0;
    q.hasRow = q.rewoundToRow;
    return true;
}

// Takes SQL text (mode 0), a catalogue name (1) or a local file (2) and returns a new handle. The
// text is only split into its variables here; SQL errors show up later, at Prepare or Open.
int Session::InitializeQuery(int mode, const std::string& text) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    auto q = std::make_unique<Query>();
    if (mode == 0) {
        q->text = text;
    } else if (mode == 1) {
        std::string error;
        const auto found = CatalogueStore(s.db, s.remote.get(), &s.statements).Find(text, kQueries, &error);
        if (found) {
            q->text = found->text;
            q->name = found->owner + "." + found->name;
        } else if (!error.empty()) {
            // Find tells a failed lookup from a missing object by its error text, and a failure
            // must not be reported as "not found".
            return s.FailDb(error);
        } else if (text.find_first_of(" \t\r\n") != std::string::npos) {
            q->text = text;  // an SQL text the caller did not recognise as one
        } else {
            return s.Fail(kCodeNoObject, kErrorRequest,
                          "The query " + text + " was not found on server " + s.server.name + ".", "42704");
        }
    } else if (mode == 2) {
        if (!ReadLocalQuerySql(text, q->text))
            return s.Fail(kCodeFile, kErrorSystem, "The local query file " + text + " cannot be read.");
        // The name without folder and extension: sales.qry gives "sales".
        q->file = std::filesystem::path(text).stem().string();
    } else {
        return s.Fail(kCodeBadArgument, kErrorRequest, "The query kind " + std::to_string(mode) + " is not known.");
    }
    q->bound = BindSubstitutions(q->text);
    // Every host variable starts as not set, and QueryValues refuses to bind until each has been
    // given, be it a null.
    q->hostValues.resize(q->bound.hostMarkers.size());
    q->hostSet.assign(q->bound.hostMarkers.size(), false);
    // Handles stay in the positive 16-bit range: callers pass them as 16-bit numbers.
    if (s.queries.size() + s.procs.size() >= 32767)
        return s.Fail(kCodeBadArgument, kErrorRequest, "Too many queries and procedures are open; free some first.");
    // Queries and procedures share one range of numbers. The step wraps 32767 to 1, so 0 stays
    // free for Close, where it means all queries. The check above guarantees a free number,
    // without which the loop would not end. Starting after the last handle keeps a freed one from
    // being reused at once.
    int handle = s.nextHandle;
    while (s.queries.count(handle) || s.procs.count(handle)) handle = handle % 32767 + 1;
    s.nextHandle = handle % 32767 + 1;
    q->handle = handle;
    s.queries[handle] = std::move(q);
    return handle;
}

// Looks up a package section's text and opens it as an ordinary query marked static. Collection
// and package are compared in upper case, the token exactly as given.
int Session::InitializeStaticQuery(const std::string& collection, const std::string& package, const std::string& token,
                                   const std::string& section) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    // When the package could not be attached to a remote session, the problem recorded then is
    // reported now, with -901 if it carries no code.
    if (s.remote && !s.packageAttached)
        return s.Fail(s.packageProblem.sqlCode ? s.packageProblem.sqlCode : -901, kErrorSql, s.packageProblem.text,
                      s.packageProblem.sqlState);
    // Lets the lookup in the package table pass the guard as the product's own statement.
    TrustedScope internal(s.guard);
    Statement st(s.db, "SELECT TEXT FROM VYKWIN_PACKAGES WHERE COLLECTION = ?1 AND PACKAGE = ?2 AND TOKEN = ?3 "
                       "AND SECTION = ?4");
    if (!st) return s.FailSqlite(sqlite3_errcode(s.db));
    st.Bind(1, UpperAscii(collection));
    st.Bind(2, UpperAscii(package));
    st.Bind(3, token);
    int number = 0;
    try {
        number = std::stoi(section);
    } catch (...) {
        return s.Fail(kCodeBadArgument, kErrorRequest, "The section number " + section + " is not valid.");
    }
    sqlite3_bind_int(st.get(), 4, number);
    // All four keys must match, so a wrong token also ends in -805, not just an unknown section.
    if (sqlite3_step(st.get()) != SQLITE_ROW)
        return s.Fail(-805, kErrorSql,
                      "SQL error -805 (SQLSTATE 51002): the package " + collection + "." + package + " section " +
                          section + " was not found.",
                      "51002");
    // The text belongs to st and is valid while st stays on this row; InitializeQuery copies it
    // into the query.
    const int handle = InitializeQuery(0, reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    if (handle > 0) {
        // The section is what later calls hand to PackageScope; without these marks the guard
        // would see the statement as dynamic SQL.
        s.queries[handle]->isStatic = true;
        s.queries[handle]->section = number;
        // In a remote session the static statement is prepared in the local database, not sent
        // through the remote PrepareQuery.
        s.queries[handle]->runsHere = s.remote != nullptr;
    }
    return handle;
}

std::string Session::QueryVerb(int handle) {
    Query* q = impl_->FindQuery(handle);
    return q ? StatementVerb(q->text) : std::string();
}

bool Session::IsStatic(int handle) {
    Query* q = impl_->FindQuery(handle);
    return q && q->isStatic;
}

std::string Session::QueryText(int handle) {
    Query* q = impl_->FindQuery(handle);
    return q ? q->text : std::string();
}

// Lists the variables without a session global, with the ampersand that SetVariable accepts. Those
// already set on the query are still listed.
int Session::GetVariables(int handle, std::vector<std::string>& names) {
    Query* q = impl_->FindQuery(handle);
    if (!q) return -1;
    names.clear();
    for (const auto& v : q->bound.parameters)
        if (!impl_->globals.count(v)) names.push_back("&" + v);
    return 0;
}

int Session::GetHostVariableNames(int handle, std::vector<std::string>& names) {
    Query* q = impl_->FindQuery(handle);
    if (!q) return -1;
    names.clear();
    // Unnamed markers are numbered from 1 while SetHostVariable counts from 0: "HV1" is index 0.
    for (size_t i = 0; i < q->bound.hostMarkers.size(); ++i)
        names.push_back(q->bound.hostMarkers[i].empty() ? "HV" + std::to_string(i + 1) : q->bound.hostMarkers[i]);
    return 0;
}

// Refuses a name the text does not use. The value counts from the next Open or Execute, since a
// cursor already open keeps the values it was bound with.
int Session::SetVariable(int handle, const std::string& name, const std::string& value) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    const std::string key = StripAmp(name);
    if (std::find(q->bound.parameters.begin(), q->bound.parameters.end(), key) == q->bound.parameters.end())
        return s.Fail(kCodeNoValue, kErrorRequest, "The query has no variable &" + key + ".");
    q->variables[key] = value;
    return 0;
}

int Session::SetHostVariable(int handle, int index, const Value& value) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (index < 0 || static_cast<size_t>(index) >= q->hostValues.size())
        return s.Fail(kCodeBadArgument, kErrorRequest,
                      "The query has no host variable " + std::to_string(index) + ".", "07001");
    q->hostValues[index] = value;
    q->hostSet[index] = true;
    return 0;
}

// Fills the first host variable not yet set, so callers add them in the order of the markers: with
// the first of three set, this one gets index 1. Unlike SetHostVariable it converts the value to
// the given type.
int Session::AddHostVariable(int handle, int sqlType, const Value& value) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    const auto next = std::find(q->hostSet.begin(), q->hostSet.end(), false);
    if (next == q->hostSet.end())
        return s.Fail(kCodeBadArgument, kErrorRequest, "The query takes no further host variable.", "07001");
    const size_t index = static_cast<size_t>(next - q->hostSet.begin());
    q->hostValues[index] = CoerceHostValue(sqlType, value);
    q->hostSet[index] = true;
    return 0;
}

int Session::Prepare(int handle) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    // Section 0 stands for dynamic SQL, which the guard keeps away from the package's tables. The
    // scope is also needed wherever rows are stepped, not just at prepare.
    PackageScope scope(s.guard, q->isStatic ? q->section : 0);
    return s.PrepareQuery(*q) ? 0 : -1;
}

// Starts the unit of work, prepares, binds and moves to the first row. It can be called again on
// the same handle to run the query with new values.
int Session::Open(int handle, long rowLimit) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    PackageScope scope(s.guard, q->isStatic ? q->section : 0);
    if (!s.BeginWork() || !s.PrepareQuery(*q) || !s.BindQuery(*q)) return -1;
    if (sqlite3_column_count(q->stmt.get()) == 0)
        return s.Fail(kCodeBadArgument, kErrorRequest, "The statement returns no rows; it is executed, not opened.");
    // A cursor is read again from its first row for every export, and rewinding a statement that
    // writes (INSERT ... RETURNING) would make its change once more each time.
    if (!s.remote && !sqlite3_stmt_readonly(q->stmt.get()))
        return s.Fail(kCodeBadArgument, kErrorRequest, "The statement changes data; it is executed, not opened.");
    q->rowLimit = rowLimit > 0 ? rowLimit : 0;
    // Clears what an earlier run left behind, including held rows that belong to the old values.
    q->completed = q->truncated = q->heldWhole = false;
    q->held.clear();
    q->rowCount = 0;
    if (!s.Rewind(*q)) return -1;
    q->opened = true;
    s.ReadColumns(*q);
    return 0;
}

// On entry count is the block size, on return the number of rows. The end of the result also gives
// -1, but with completed set and no error raised here. After a failure count is 0 even if rows
// holds some already read.
int Session::FetchNextRows(int handle, std::vector<std::vector<Value>>& rows, long& count) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (!q->opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    PackageScope scope(s.guard, q->isStatic ? q->section : 0);
    const long wanted = count > 0 ? count : 250;
    rows.clear();
    sqlite3_stmt* st = q->stmt.get();
    const int n = sqlite3_column_count(st);
    // The current row is read before the step, because the statement already stands on it. With a
    // limit of 600 and blocks of 250 the calls give 250, 250 and 100 rows, and the fourth gives -1
    // with a row count of 600.
    while (q->hasRow && static_cast<long>(rows.size()) < wanted && (q->rowLimit == 0 || q->delivered < q->rowLimit)) {
        std::vector<Value> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            if (!s.RowValue(*q, st, c, row[static_cast<size_t>(c)])) {
                count = 0;
                return -1;
            }
        rows.push_back(std::move(row));
        ++q->delivered;
        const int rc = s.Step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            q->hasRow = false;
            count = 0;
            return s.FailSqlite(rc);
        }
        q->hasRow = rc == SQLITE_ROW;
    }
    // The step after the last allowed row shows whether more would have followed; a result of
    // exactly the limit's size is not truncated.
    if (q->rowLimit && q->delivered >= q->rowLimit && q->hasRow) q->truncated = true;
    count = static_cast<long>(rows.size());
    if (rows.empty()) {
        q->completed = true;
        q->rowCount = q->delivered;
        return -1;
    }
    return 0;
}

// The number of rows of an opened query's whole result, counted by the database without making
// its columns: the statement's own text inside a count, bound as the query is. Nothing when it
// cannot be counted so (a statement that writes, or a text the wrapper does not take); the caller
// then steps the rows. Another failure sets the error.
namespace {

// An empty return with failed false asks the caller to step the rows; with failed true the error
// is set and the caller must give up.
std::optional<long> CountRows(Session::Impl& s, Query& q, bool& failed) {
    failed = false;
    if (!sqlite3_stmt_readonly(q.stmt.get())) return std::nullopt;
    // A result that cost much work before its first row (sorted, grouped) would be made again
    // whole by the count, while its remaining rows come almost for nothing.
    constexpr int kCheapFirstRow = 5000;
    // The allowance grows with the rows already fetched, as they cost steps too: after 250 rows it
    // is 5000 + 25000 = 30000 steps.
    if (sqlite3_stmt_status(q.stmt.get(), SQLITE_STMTSTATUS_VM_STEP, 0) > kCheapFirstRow + 100 * q.delivered)
        return std::nullopt;
    // A closing semicolon is valid at the end of a statement but not inside the brackets of the
    // count.
    std::string inner = sqlite3_sql(q.stmt.get());
    while (!inner.empty() && (inner.back() == ';' || std::isspace(static_cast<unsigned char>(inner.back()))))
        inner.pop_back();
    // The line break before the bracket ends a "--" comment on the query's last line, which would
    // otherwise swallow the bracket.
    Statement count(s.db, "SELECT count(*) FROM (" + inner + "\n)");
    if (!count) return std::nullopt;
    if (!s.BindQuery(q, count.get())) return failed = true, std::nullopt;
    const int rc = s.Step(count.get());
    // A count without grouping yields exactly one row, so any other outcome is a failure.
    if (rc != SQLITE_ROW) {
        s.FailSqlite(rc);
        return failed = true, std::nullopt;
    }
    return static_cast<long>(sqlite3_column_int64(count.get(), 0));
}

} // namespace

// Finds the size of the result, by CountRows if possible and otherwise by stepping the remaining
// rows. Returns 0 when complete, 1 when the row limit cut it off and -1 on failure.
int Session::CompleteQuery(int handle) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (!q->opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    PackageScope scope(s.guard, q->isStatic ? q->section : 0);
    sqlite3_stmt* st = q->stmt.get();
    q->held.clear();
    q->heldWhole = false;
    bool hold = false;
    if (q->hasRow) {
        bool failed = false;
        if (const auto total = CountRows(s, *q, failed)) {
            // The cursor stays where it is; the result is then read again from its first row.
            const long upto = q->rowLimit ? std::min(*total, q->rowLimit) : *total;
            // With a limit of 100 and 250 rows, delivered becomes 100 and hasRow stays true: the
            // loop below does not run, and the result is marked truncated. With 80 rows hasRow
            // turns false.
            q->hasRow = q->rowLimit && *total > q->rowLimit;
            q->delivered = std::max(q->delivered, upto);
        } else if (failed) {
            return -1;
        } else {
            // Rows may be held only if none has been fetched yet; otherwise the held set would
            // lack its beginning.
            hold = s.AtRewind(*q);
        }
    }
    // Kept up to a bound: past it the result is read again from its first row when written.
    constexpr size_t kHeldRows = 1000, kHeldBytes = size_t{1} << 20;
    size_t heldBytes = 0;
    const int columns = sqlite3_column_count(st);
    while (q->hasRow && (q->rowLimit == 0 || q->delivered < q->rowLimit)) {
        if (hold) {
            std::vector<HeldValue> row;
            for (int c = 0; c < columns && hold; ++c) {
                // A column's value is valid only until the next step, so a copy is kept. The copy
                // is null when memory runs out, which ends the holding but not the counting.
                row.emplace_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
                hold = row.back() != nullptr;
                // Only text and blobs have a length of their own; asking a number's would convert it.
                const int type = hold ? sqlite3_value_type(row.back().get()) : SQLITE_NULL;
                heldBytes += sizeof(HeldValue) + (type == SQLITE_TEXT || type == SQLITE_BLOB
                                                      ? static_cast<size_t>(sqlite3_value_bytes(row.back().get()))
                                                      : 0);
            }
            // Once a bound is passed, hold stays false for the rest of the loop: the held rows are
            // dropped, since a part of the result is of no use, and the remaining rows are still
            // counted.
            hold = hold && q->held.size() < kHeldRows && heldBytes <= kHeldBytes;
            if (hold)
                q->held.push_back(std::move(row));
            else
                q->held.clear();
        }
        ++q->delivered;
        const int rc = s.Step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            q->hasRow = false;
            return s.FailSqlite(rc);
        }
        q->hasRow = rc == SQLITE_ROW;
    }
    // The loop leaves hasRow true only when it stopped at the limit with a further row waiting.
    q->truncated = q->hasRow;
    q->completed = true;
    q->rowCount = q->delivered;
    q->heldWhole = hold && !q->truncated && q->held.size() == static_cast<size_t>(q->rowCount);
    if (q->heldWhole)
        q->heldChanges = sqlite3_total_changes64(s.db);
    else
        q->held.clear();
    if (q->truncated) {
        // The warning is left as the session's last error although the call succeeded; the return
        // value 1 points to it.
        s.Fail(kCodeRowLimitWarning, kErrorWarning,
               "The row limit of " + std::to_string(q->rowLimit) + " rows was reached; the result holds the first " +
                   std::to_string(q->rowLimit) + " rows.",
               "01004");
        return 1;
    }
    return 0;
}

long Session::RowCount(int handle) {
    Query* q = impl_->FindQuery(handle);
    if (!q) return 0;
    // Until the result is completed this is just the number of rows handed out so far.
    return q->completed ? q->rowCount : q->delivered;
}

int Session::ColumnCount(int handle) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    // Prepares on demand, so it works before Open. A result of 0 can mean a failed prepare as well
    // as a statement without rows.
    if (!q || !s.PrepareQuery(*q)) return 0;
    return static_cast<int>(q->columns.size());
}

int Session::ColumnHeadings(int handle, std::vector<std::string>& headings) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q || !s.PrepareQuery(*q)) return -1;
    headings.clear();
    for (const auto& c : q->columns) headings.push_back(c.name);
    return 0;
}

int Session::ColumnTypes(int handle, std::vector<int>& types) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q || !s.PrepareQuery(*q)) return -1;
    types.clear();
    // Before Open the types of expressions are provisional; they may change once the first row is
    // known.
    for (const auto& c : q->columns) types.push_back(c.sqlType);
    return 0;
}

// Runs a statement to its end, on the remote server when no local statement was made for it,
// otherwise here.
int Session::Execute(int handle) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    PackageScope scope(s.guard, q->isStatic ? q->section : 0);
    if (!s.BeginWork() || !s.PrepareQuery(*q)) return -1;
    if (s.remote && !q->stmt) {
        // A statement that returns no rows runs on the server itself.
        std::vector<Value> values;
        // There is no local statement to bind, so the values travel with the call in the same
        // order as BindQuery would use.
        if (!s.QueryValues(*q, values)) return -1;
        remote::Failure failure;
        s.running = true;
        const bool ok = s.remote->Execute(*q, values, failure);
        s.running = false;
        return ok ? 0 : s.Fail(failure.sqlCode, kErrorSql, failure.text, failure.sqlState);
    }
    if (!s.BindQuery(*q)) return -1;
    int rc;
    const long serverRowsBefore = s.packageWrites;
    // Rows a statement returns, as from INSERT ... RETURNING, are passed over; it must be stepped
    // until done for its work to be complete.
    while ((rc = s.Step(q->stmt.get())) == SQLITE_ROW) {
    }
    // The reset ends the statement's hold on the database; rc was kept beforehand, as it decides
    // the outcome.
    sqlite3_reset(q->stmt.get());
    if (rc != SQLITE_DONE) return s.FailSqlite(rc);
    if (q->isStatic) {
        // A static statement reports its outcome in its state: "02000" when it found no row to touch.
        s.error = LastError{};
        s.error.sqlState = "00000";
        // A section that runs here in a remote session is judged by the growth of packageWrites,
        // any other by SQLite's count of changed rows.
        const bool touched = q->runsHere ? s.packageWrites > serverRowsBefore : sqlite3_changes(s.db) > 0;
        // A SELECT changes nothing by nature, so only writing statements can report 02000. The
        // call still returns 0; the caller finds the outcome in the error state.
        if (!sqlite3_stmt_readonly(q->stmt.get()) && !touched) {
            s.error.code = 100;
            s.error.sqlCode = 100;
            s.error.type = kErrorWarning;
            s.error.sqlState = "02000";
            s.error.text = "SQL code 100 (SQLSTATE 02000): no row was found for the statement.";
        }
    }
    return 0;
}

// Ends the cursor but keeps the prepared statement and the values, so the query can be opened
// again. Handle 0 closes every query.
int Session::Close(int handle) {
    Impl& s = *impl_;
    if (handle == 0) {
        for (auto& [h, q] : s.queries) {
            // A query not yet prepared, or one that runs on the remote server, has no local
            // statement to reset.
            if (q->stmt) sqlite3_reset(q->stmt.get());
            q->opened = q->hasRow = false;
        }
        return 0;
    }
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (q->stmt) sqlite3_reset(q->stmt.get());
    q->opened = q->hasRow = false;
    return 0;
}

int Session::FreeQuery(int handle) {
    Impl& s = *impl_;
    // Erasing the entry destroys the query with its statement and held rows, and its number may be
    // given out again.
    if (!s.queries.erase(handle))
        return s.Fail(kCodeBadHandle, kErrorRequest, "The query handle " + std::to_string(handle) + " is not valid.");
    return 0;
}

} // namespace vyk::vykwin
