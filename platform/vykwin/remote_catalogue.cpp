// The catalogue of a remote server in a table on the server (see remote_catalogue.h).
#include "platform/vykwin/remote_catalogue.h"

#include "platform/vykwin/catalogue.h"
#include "platform/vykwin/engine_internal.h"
#include "platform/vykwin/remote_server.h"
#include "platform/vykwin/sql_text.h"

namespace vyk::vykwin::remote {
namespace {

// Keeps a remote server's saved objects as rows of one table on that server, and answers saves,
// lookups, listings and removals with SQL over the server's link. Names being saved or looked up
// are upper-cased first, and values travel bound to markers. A failure that Missing recognises
// means the table is not made yet: Put then creates it and inserts again, while lookups and
// listings see an empty catalogue. Other failures go through Report. DropTable, and List when
// asked for tables, work on the server's own tables instead.
constexpr const char* kTable = "VYKWIN.OBJECTS";
// Texts are of the longest varying string the servers take; the key is the local catalogue's.
constexpr const char* kCreate =
    "CREATE TABLE VYKWIN.OBJECTS (OWNER VARCHAR(128) NOT NULL, NAME VARCHAR(128) NOT NULL, TYPE INTEGER NOT NULL, "
    "\"COMMENT\" VARCHAR(254) NOT NULL DEFAULT '', \"TEXT\" VARCHAR(32672) NOT NULL DEFAULT '', "
    "VARIABLES VARCHAR(4000) NOT NULL DEFAULT '', PRIMARY KEY (OWNER, NAME, TYPE))";

// The states servers give for a table (or its schema) that does not exist.
bool Missing(const Failure& f) {
    // Either a listed state or the code -204 is enough. Find, Remove and DropTable turn a match
    // into a plain "not found"; Put creates the table on it.
    return f.sqlState == "42X05" || f.sqlState == "42Y07" || f.sqlState == "42Y55" || f.sqlState == "42704" ||
           f.sqlCode == -204;
}

std::string Text(const Value& v) { return ValueText(v); }

// The condition that picks an object by "OWNER.NAME" or NAME, with its values.
void ByName(const std::string& fullName, std::string& sql, std::vector<Value>& input) {
    // "ann.sales" adds WHERE NAME = ? AND OWNER = ? with the values SALES, ANN, pushed in the
    // order of their markers. A bare name adds no owner condition, so it matches under any owner.
    const auto [owner, name] = SplitObjectName(fullName);
    sql += " WHERE NAME = ?";
    input.emplace_back(UpperAscii(name));
    if (!owner.empty()) {
        sql += " AND OWNER = ?";
        input.emplace_back(UpperAscii(owner));
    }
}

// Two variables X and Y give "X,Y"; a text without variables gives an empty string, which the NOT
// NULL column accepts.
std::string JoinVariables(const std::string& text) {
    std::string joined;
    for (const auto& v : SubstitutionVariables(text)) joined += (joined.empty() ? "" : ",") + v;
    return joined;
}

// The server's tables and views from its system catalogue, without the product's own (its catalogue
// and the public folders): the servers whose product id starts "CSS" keep it in SYS, the others in
// SYSIBM.
std::string TablesQuery(const Link& link) {
    // The search starts and ends at position 0, so this tests for a prefix, not for "CSS"
    // somewhere in the id.
    if (link.ProductId().rfind("CSS", 0) == 0)
        return "SELECT S.SCHEMANAME, T.TABLENAME FROM SYS.SYSTABLES T JOIN SYS.SYSSCHEMAS S ON S.SCHEMAID = T.SCHEMAID "
               "WHERE T.TABLETYPE IN ('T', 'V') AND S.SCHEMANAME NOT IN ('VYKWIN', 'VYKBV') ORDER BY 1, 2";
    // Both statements return the schema first and the name second, because List reads the columns
    // by position.
    return "SELECT CREATOR, NAME FROM SYSIBM.SYSTABLES WHERE TYPE IN ('T', 'V') AND CREATOR NOT LIKE 'SYS%' "
           "AND CREATOR NOT IN ('VYKWIN', 'VYKBV') ORDER BY 1, 2";
}

} // namespace

void Catalogue::Report(const Failure& failure, std::string* error) {
    *error = failure.text;
    server_.SetFailure(failure);
}

bool Catalogue::Put(const CatalogueEntry& e, bool replace, std::string* error) {
    Link& link = server_.Link();
    // Upper case here matches what ByName looks for; a name stored in mixed case would not be
    // found again.
    const std::string owner = UpperAscii(e.owner), name = UpperAscii(e.name);
    long rows = 0;
    Failure failure;
    // The statement names no columns, so the six values must stay in the column order of kCreate.
    auto insert = [&] {
        return link.Execute(std::string("INSERT INTO ") + kTable + " VALUES (?, ?, ?, ?, ?, ?)",
                            {owner, name, std::int64_t{e.type}, e.comment, e.text,
                             e.type == kQueries ? JoinVariables(e.text) : std::string()},
                            rows, failure);
    };
    bool ok = true;
    // On a server without the catalogue this delete is what fails first; the insert is then
    // skipped and the branch below makes the table.
    if (replace)
        ok = link.Execute(std::string("DELETE FROM ") + kTable + " WHERE OWNER = ? AND NAME = ? AND TYPE = ?",
                          {owner, name, std::int64_t{e.type}}, rows, failure);
    if (ok) ok = insert();
    if (!ok && Missing(failure)) {
        // The first object saved on this server makes the catalogue (unless another session just did).
        Failure made;
        const bool created = link.Execute(kCreate, {}, rows, made);
        ok = insert();
        // When the table is still missing after a failed creation, the reason the creation failed
        // tells more than the second "no such table".
        if (!ok && !created && Missing(failure)) failure = made;
    }
    if (!ok) Report(failure, error);
    return ok;
}

std::optional<CatalogueEntry> Catalogue::Find(const std::string& fullName, int type, std::string* error) {
    std::string sql = std::string("SELECT OWNER, NAME, TYPE, \"COMMENT\", \"TEXT\" FROM ") + kTable;
    std::vector<Value> input;
    ByName(fullName, sql, input);
    // Type 0 stands for any type and adds no condition.
    if (type != 0) {
        sql += " AND TYPE = ?";
        input.emplace_back(std::int64_t{type});
    }
    // A bare name can match several owners; the order makes the first row, the one used, the first
    // owner's.
    sql += " ORDER BY OWNER";
    std::vector<std::vector<Value>> rows;
    Failure failure;
    if (!server_.ReadAll(sql, input, rows, failure)) {
        // A missing table gives no object and leaves error as it was.
        if (!Missing(failure)) Report(failure, error);
        return std::nullopt;
    }
    if (rows.empty() || rows[0].size() < 5) return std::nullopt;
    CatalogueEntry e;
    e.owner = Text(rows[0][0]);
    e.name = Text(rows[0][1]);
    e.type = std::holds_alternative<std::int64_t>(rows[0][2]) ? static_cast<int>(std::get<std::int64_t>(rows[0][2])) : type;
    e.comment = Text(rows[0][3]);
    e.text = Text(rows[0][4]);
    return e;
}

bool Catalogue::List(const std::string& ownerPattern, const std::string& namePattern, int type,
                           std::vector<CatalogueEntry>& out, std::string* error) {
    out.clear();
    const bool tables = type == kTables;
    std::vector<std::vector<Value>> rows;
    Failure failure;
    const bool ok = tables ? server_.ReadAll(TablesQuery(server_.Link()), {}, rows, failure)
                           : server_.ReadAll(std::string("SELECT OWNER, NAME, \"COMMENT\" FROM ") + kTable +
                                                 " WHERE TYPE = ? ORDER BY OWNER, NAME",
                                             {std::int64_t{type}}, rows, failure);
    if (!ok) {
        // Only the catalogue's own table may be absent; the same failure on the system catalogue
        // is reported.
        if (!tables && Missing(failure)) return true;
        Report(failure, error);
        return false;
    }
    for (const auto& row : rows) {
        CatalogueEntry e;
        e.owner = row.size() > 0 ? Text(row[0]) : "";
        e.name = row.size() > 1 ? Text(row[1]) : "";
        // The table listings return two columns, so their comment stays empty.
        e.comment = row.size() > 2 ? Text(row[2]) : "";
        e.type = type;
        // The patterns are matched here rather than in the SQL, so both kinds of listing filter
        // alike.
        if (LikeMatch(ownerPattern, e.owner, true) && LikeMatch(namePattern, e.name, true)) out.push_back(e);
    }
    return true;
}

bool Catalogue::Remove(const std::string& fullName, std::string* error) {
    std::string sql = std::string("DELETE FROM ") + kTable;
    std::vector<Value> input;
    ByName(fullName, sql, input);
    long rows = 0;
    Failure failure;
    error->clear();
    if (!server_.Link().Execute(sql, input, rows, failure)) {
        if (!Missing(failure)) Report(failure, error);
        return false;
    }
    // With error cleared above, false and an empty text mean that nothing matched; false with a
    // text means the statement failed.
    return rows > 0;
}

bool Catalogue::DropTable(const std::string& fullName, std::string* error) {
    const auto [owner, name] = SplitObjectName(fullName);
    error->clear();
    if (name.empty()) return false;
    // A table name cannot be a bound value, so it is quoted into the statement. It is upper-cased
    // before quoting, since a quoted identifier keeps its case: ann.sales becomes "ANN"."SALES".
    const std::string target = (owner.empty() ? "" : QuoteName(UpperAscii(owner)) + ".") + QuoteName(UpperAscii(name));
    long rows = 0;
    Failure failure;
    if (!server_.Link().Execute("DROP TABLE " + target, {}, rows, failure)) {
        if (!Missing(failure)) Report(failure, error);
        return false;
    }
    return true;
}

} // namespace vyk::vykwin::remote
