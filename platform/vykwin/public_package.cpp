// The public-report package's tables, sections and guard (see public_package.h).
#include "platform/vykwin/public_package.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/vykwin/sql_text.h"

namespace vyk::vykwin {
namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS VYKBV_PF_NODES(
  NODEID TEXT NOT NULL, PARENT TEXT NOT NULL, SEQ INTEGER NOT NULL, DATA TEXT NOT NULL DEFAULT '',
  STAMP TEXT NOT NULL, CATID INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(CATID, NODEID, PARENT, SEQ));
CREATE TABLE IF NOT EXISTS VYKBV_PF_RIGHTS(
  NODEID TEXT NOT NULL, PARENT TEXT NOT NULL, GRANTEE TEXT NOT NULL,
  R TEXT NOT NULL, W TEXT NOT NULL, M TEXT NOT NULL, OWNER TEXT NOT NULL, CATID INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(CATID, NODEID, PARENT, GRANTEE));
CREATE TABLE IF NOT EXISTS VYKWIN_USERS(USERID TEXT PRIMARY KEY);
CREATE VIEW IF NOT EXISTS VYKBV_PF_NODEROWS AS
  SELECT NODEID, PARENT, SEQ, DATA, STAMP, CATID,
         CASE WHEN PARENT IN ('TOP', ' ROOT') THEN NODEID ELSE PARENT || NODEID END AS PATH
  FROM VYKBV_PF_NODES;
CREATE VIEW IF NOT EXISTS VYKBV_PF_RIGHTROWS AS
  SELECT NODEID, PARENT, GRANTEE, R, W, M, OWNER, CATID,
         CASE WHEN PARENT IN ('TOP', ' ROOT') THEN NODEID ELSE PARENT || NODEID END AS PATH
  FROM VYKBV_PF_RIGHTS;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_NODES_ADD BEFORE INSERT ON VYKBV_PF_NODES BEGIN
  SELECT VYKBV_GUARD('NODE+', NEW.CATID, NULL, NULL, NULL, NEW.NODEID, NEW.PARENT, NEW.STAMP, 1); END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_NODES_CHANGE BEFORE UPDATE ON VYKBV_PF_NODES
  WHEN NEW.NODEID IS NOT OLD.NODEID OR NEW.PARENT IS NOT OLD.PARENT OR NEW.SEQ IS NOT OLD.SEQ
    OR NEW.DATA IS NOT OLD.DATA OR NEW.STAMP IS NOT OLD.STAMP OR NEW.CATID IS NOT OLD.CATID BEGIN
  SELECT VYKBV_GUARD('NODE=', OLD.CATID, OLD.NODEID, OLD.PARENT, OLD.STAMP, NEW.NODEID, NEW.PARENT, NEW.STAMP,
    NEW.NODEID IS NOT OLD.NODEID OR NEW.PARENT IS NOT OLD.PARENT OR NEW.SEQ IS NOT OLD.SEQ
    OR NEW.DATA IS NOT OLD.DATA OR NEW.CATID IS NOT OLD.CATID); END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_NODES_REMOVE BEFORE DELETE ON VYKBV_PF_NODES BEGIN
  SELECT VYKBV_GUARD('NODE-', OLD.CATID, OLD.NODEID, OLD.PARENT, OLD.STAMP, NULL, NULL, NULL, 1); END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_RIGHTS_ADD BEFORE INSERT ON VYKBV_PF_RIGHTS BEGIN
  SELECT VYKBV_GUARD('RIGHT+', NEW.CATID, NULL, NULL, NULL, NEW.NODEID, NEW.PARENT, NULL, 1); END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_RIGHTS_CHANGE BEFORE UPDATE ON VYKBV_PF_RIGHTS BEGIN
  SELECT VYKBV_GUARD('RIGHT=', OLD.CATID, OLD.NODEID, OLD.PARENT, NULL, NEW.NODEID, NEW.PARENT, NULL, 1); END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_RIGHTS_REMOVE BEFORE DELETE ON VYKBV_PF_RIGHTS BEGIN
  SELECT VYKBV_GUARD('RIGHT-', OLD.CATID, OLD.NODEID, OLD.PARENT, NULL, NULL, NULL, NULL, 1); END;
CREATE TABLE IF NOT EXISTS VYKBV_PF_BINDING(DIGEST INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_BINDING_ADD AFTER INSERT ON VYKWIN_PACKAGES BEGIN
  DELETE FROM VYKBV_PF_BINDING; END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_BINDING_CHANGE AFTER UPDATE ON VYKWIN_PACKAGES BEGIN
  DELETE FROM VYKBV_PF_BINDING; END;
CREATE TRIGGER IF NOT EXISTS VYKBV_PF_BINDING_REMOVE AFTER DELETE ON VYKWIN_PACKAGES BEGIN
  DELETE FROM VYKBV_PF_BINDING; END;
)";

// A section's text: inputs are $1..$n in the slot's order, $C the catalogue ID (0 in the plain form).
struct Section {
    int slot;
    int plain;
    int catalogue;     // 0: no catalogue form
    bool catalogFirst; // the catalogue ID comes before the slot's inputs
    int inputs;
    const char* body;
};

#define NODE_ORDER " ORDER BY PATH, SEQ"
// A node's folder row as its reader may see it: whole with the read right, else only what places the
// node in the tree (VYKBV_READABLE); a row left with nothing (NULL) is not sent, while a reader's row
// with empty data is (the root folder's row before its first child, whose stamp a save must have read).
#define READABLE_DATA "VYKBV_READABLE(CATID, NODEID, PARENT, DATA)"
#define RIGHTS_COLUMNS "NODEID, PARENT, R, W, M, GRANTEE, OWNER"
// The rights a folder's retrieval gives are the signed-on user's: the all-users grant first, then
// the user's own, node by node.
#define USERS_GRANTS \
    " AND GRANTEE IN ('PUBLIC', VYKBV_USER()) ORDER BY PATH, CASE WHEN GRANTEE = 'PUBLIC' THEN 0 ELSE 1 END"

// Slots 5, 8 and 10 are empty; slot 11 is run by no operation and is not bound.
constexpr Section kSections[] = {
    {1, 123, 150, false, 1,
     "SELECT NODEID, PARENT, SEQ, " READABLE_DATA ", VYKBV_SEEN(CATID, NODEID, PARENT, STAMP) FROM VYKBV_PF_NODEROWS "
     "WHERE CATID = $C AND PARENT = $1 AND " READABLE_DATA " IS NOT NULL" NODE_ORDER},
    {2, 124, 151, false, 3,
     "SELECT NODEID, PARENT, SEQ, " READABLE_DATA ", VYKBV_SEEN(CATID, NODEID, PARENT, STAMP) FROM VYKBV_PF_NODEROWS "
     "WHERE CATID = $C AND ((NODEID = $1 AND PARENT = $2) OR PARENT LIKE $3) AND " READABLE_DATA " IS NOT NULL" NODE_ORDER},
    {3, 125, 152, true, 5,
     "INSERT INTO VYKBV_PF_NODES(NODEID, PARENT, DATA, SEQ, STAMP, CATID) SELECT $1, $2, $3, $4, $5, $C"},
    {4, 126, 153, true, 5,
     "INSERT INTO VYKBV_PF_RIGHTS(NODEID, PARENT, GRANTEE, R, W, M, OWNER, CATID) "
     "SELECT $1, $2, VYKBV_USER(), $3, $4, $5, VYKBV_USER(), $C"},
    {6, 127, 154, false, 3,
     "DELETE FROM VYKBV_PF_NODES WHERE CATID = $C AND ((NODEID = $1 AND PARENT = $2) OR PARENT LIKE $3)"},
    {7, 128, 155, false, 3,
     "DELETE FROM VYKBV_PF_RIGHTS WHERE CATID = $C AND ((NODEID = $1 AND PARENT = $2) OR PARENT LIKE $3)"},
    {9, 129, 156, false, 6,
     "UPDATE VYKBV_PF_NODES SET PARENT = $1, DATA = $2, SEQ = $3, STAMP = $4 "
     "WHERE CATID = $C AND NODEID = $5 AND PARENT = $6 AND SEQ = $3"},
    {12, 131, 158, false, 2,
     "SELECT OWNER FROM VYKBV_PF_RIGHTS WHERE CATID = $C AND NODEID = $1 AND PARENT = $2 LIMIT 1"},
    {13, 132, 159, false, 2,
     "SELECT CASE WHEN VYKBV_MAY('W', CATID, NODEID, PARENT) THEN 'Y' ELSE 'N' END, "
     "CASE WHEN VYKBV_MAY('M', CATID, NODEID, PARENT) THEN 'Y' ELSE 'N' END, "
     "VYKBV_SEEN(CATID, NODEID, PARENT, STAMP), VYKBV_USER(), "
     "COALESCE((SELECT OWNER FROM VYKBV_PF_RIGHTS R WHERE R.CATID = N.CATID AND R.NODEID = N.NODEID "
     "AND R.PARENT = N.PARENT LIMIT 1), '') "
     "FROM VYKBV_PF_NODES N WHERE CATID = $C AND NODEID = $1 AND PARENT = $2 ORDER BY SEQ DESC LIMIT 1"},
    {14, 133, 160, false, 2, "UPDATE VYKBV_PF_NODES SET STAMP = STAMP WHERE CATID = $C AND NODEID = $1 AND PARENT = $2"},
    {15, 134, 161, false, 1,
     "UPDATE VYKBV_PF_NODES SET STAMP = $1 WHERE CATID = $C AND NODEID = ' ROOT' AND PARENT = 'TOP'"},
    {16, 135, 0, false, 0, "SELECT USERID, VYKBV_USER() FROM VYKWIN_USERS ORDER BY USERID"},
    {17, 136, 0, false, 0, "SELECT strftime('%Y-%m-%d-%H.%M.%f', 'now')"},
    {18, 137, 162, false, 2, "DELETE FROM VYKBV_PF_NODES WHERE CATID = $C AND NODEID = $1 AND PARENT = $2"},
    {19, 138, 163, false, 2, "DELETE FROM VYKBV_PF_RIGHTS WHERE CATID = $C AND NODEID = $1 AND PARENT = $2"},
    {20, 139, 164, false, 5,
     "UPDATE VYKBV_PF_NODES SET NODEID = $1, PARENT = $2, STAMP = $3 WHERE CATID = $C AND NODEID = $4 AND PARENT = $5"},
    {21, 140, 165, false, 4,
     "UPDATE VYKBV_PF_RIGHTS SET NODEID = $1, PARENT = $2 WHERE CATID = $C AND NODEID = $3 AND PARENT = $4"},
    {22, 141, 166, false, 2,
     "SELECT GRANTEE, R, W, M, OWNER FROM VYKBV_PF_RIGHTS WHERE CATID = $C AND NODEID = $1 AND PARENT = $2 "
     "ORDER BY GRANTEE"},
    {23, 142, 167, false, 1,
     "SELECT " RIGHTS_COLUMNS " FROM VYKBV_PF_RIGHTROWS WHERE CATID = $C AND PARENT = $1" USERS_GRANTS},
    {24, 143, 168, false, 3,
     "SELECT " RIGHTS_COLUMNS " FROM VYKBV_PF_RIGHTROWS WHERE CATID = $C AND ((NODEID = $1 AND PARENT = $2) "
     "OR PARENT LIKE $3)" USERS_GRANTS},
    {25, 144, 169, false, 0,
     "SELECT NODEID, PARENT, SEQ, " READABLE_DATA ", VYKBV_SEEN(CATID, NODEID, PARENT, STAMP) FROM VYKBV_PF_NODEROWS "
     "WHERE CATID = $C AND ((NODEID = ' ROOT' AND PARENT = 'TOP') OR PARENT = ' ROOT') AND " READABLE_DATA " IS NOT NULL"
     NODE_ORDER},
    {26, 145, 170, true, 7,
     "INSERT INTO VYKBV_PF_RIGHTS(NODEID, PARENT, GRANTEE, R, W, M, OWNER, CATID) SELECT $1, $2, $3, $4, $5, $6, $7, $C"},
    {27, 146, 171, false, 6,
     "UPDATE VYKBV_PF_NODES SET PARENT = $1, DATA = $2, STAMP = $3 "
     "WHERE CATID = $C AND NODEID = $4 AND PARENT = $5 AND SEQ = $6"},
    {28, 147, 172, false, 3, "DELETE FROM VYKBV_PF_NODES WHERE CATID = $C AND NODEID = $1 AND PARENT = $2 AND SEQ > $3"},
    {29, 148, 0, false, 0, "SELECT VYKBV_USER(), VYKBV_USER()"},
    {30, 149, 173, false, 3,
     "SELECT " RIGHTS_COLUMNS " FROM VYKBV_PF_RIGHTROWS WHERE CATID = $C AND ((NODEID = $1 AND PARENT = $2) "
     "OR PARENT LIKE $3) ORDER BY PATH, GRANTEE"},
};

// The inputs are bound once, in the slot's order, into a one-row table I that the body reads. The
// text goes to `out` piece by piece, so the binding's digest is taken at compile time of the very
// texts that are bound.
template <class Out>
constexpr void Render(const Section& s, bool catalogueForm, Out&& out) {
    constexpr std::string_view kDigits = "0123456789";
    // The table's columns in order, 0 for C and i for Vi.
    auto columns = [&](auto&& column) {
        bool first = true;
        auto one = [&](int c) {
            if (!first) out(", ");
            first = false;
            column(c);
        };
        if (catalogueForm && (s.catalogFirst || s.inputs == 0)) one(0);
        for (int i = 1; i <= s.inputs; ++i) one(i);
        if (!catalogueForm || (!s.catalogFirst && s.inputs > 0)) one(0);
    };
    out("WITH I(");
    columns([&](int c) {
        if (c == 0) return out("C");
        out("V");
        out(kDigits.substr(static_cast<size_t>(c), 1));
    });
    out(") AS (VALUES(");
    columns([&](int c) { out(c == 0 && !catalogueForm ? "0" : "?"); });
    out(")) ");
    const std::string_view body = s.body;
    size_t at = 0;
    for (size_t p = body.find('$'); p != std::string_view::npos; p = body.find('$', at)) {
        const char next = p + 1 < body.size() ? body[p + 1] : '\0';
        if (next != 'C' && (next < '1' || next > '9')) {
            out(body.substr(at, p + 1 - at));
            at = p + 1;
            continue;
        }
        out(body.substr(at, p - at));
        if (next == 'C') {
            out("(SELECT C FROM I)");
        } else {
            out("(SELECT V");
            out(body.substr(p + 1, 1));
            out(" FROM I)");
        }
        at = p + 2;
    }
    out(body.substr(at));
}

std::string Render(const Section& s, bool catalogueForm) {
    std::string text;
    text.reserve(640);
    Render(s, catalogueForm, [&](std::string_view piece) { text += piece; });
    return text;
}

// FNV-1a over the package's schema and every section's number and text, as BindPublicPackage makes them.
constexpr std::uint64_t BindingDigest() {
    std::uint64_t h = 14695981039346656037ull;
    auto out = [&](std::string_view piece) {
        for (const char c : piece) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    };
    out(kSchema);
    for (const Section& s : kSections) {
        for (int form = 0; form < 2; ++form) {
            if (form == 1 && s.catalogue == 0) continue;
            for (int n = form == 1 ? s.catalogue : s.plain; n > 0; n /= 10) out(std::string_view("0123456789").substr(n % 10, 1));
            out("\n");
            Render(s, form == 1, out);
            out("\n");
        }
    }
    return h;
}
constexpr std::uint64_t kBindingDigest = BindingDigest();

// How many tables, views and triggers kSchema makes, each of them IF NOT EXISTS.
constexpr int SchemaObjects() {
    const std::string_view schema = kSchema;
    int n = 0;
    for (size_t at = schema.find("IF NOT EXISTS"); at != std::string_view::npos; at = schema.find("IF NOT EXISTS", at + 1))
        ++n;
    return n;
}

std::string Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string Text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

std::string Identity(long long cat, const std::string& id, const std::string& parent) {
    return std::to_string(cat) + "|" + id + "|" + parent;
}

bool IsRoot(const std::string& id, const std::string& parent) { return id == " ROOT" && parent == "TOP"; }

// The rights one user holds on a node as its rows say now; a node without rights rows is new.
struct Judged {
    PackageGuard::Grant grant;
    bool hasRows = false;
};

Judged ReadRights(sqlite3* db, PackageGuard& guard, long long cat, const std::string& id, const std::string& parent) {
    Judged j;
    ++guard.trusted;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT GRANTEE, R, W, M, OWNER FROM VYKBV_PF_RIGHTS WHERE CATID = ?1 AND NODEID = ?2 "
                               "AND PARENT = ?3", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, cat);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, parent.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            j.hasRows = true;
            auto col = [&](int c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                return NormalUserId(t ? reinterpret_cast<const char*>(t) : "");
            };
            const std::string grantee = col(0);
            if (!guard.user.empty() && col(4) == guard.user) j.grant.owner = true;
            if (grantee == guard.user || grantee == "PUBLIC") {
                j.grant.read = j.grant.read || col(1) == "Y";
                j.grant.write = j.grant.write || col(2) == "Y";
                j.grant.manage = j.grant.manage || col(3) == "Y";
            }
        }
    }
    sqlite3_finalize(st);
    --guard.trusted;
    PackageGuard::Grant& g = j.grant;
    // Rights are cumulative, and the owner holds them all.
    if (g.owner) g.read = g.write = g.manage = true;
    if (g.manage) g.write = true;
    if (g.write) g.read = true;
    return j;
}

// The node's place splits a parent path "a:b:" into the parent's own id b below "a:"; " ROOT" for a
// top-level parent.
bool SplitParentPath(const std::string& parentPath, std::string& id, std::string& above) {
    if (parentPath.size() < 2 || parentPath.back() != ':') return false;
    const std::string path = parentPath.substr(0, parentPath.size() - 1);
    const size_t colon = path.rfind(':');
    id = colon == std::string::npos ? path : path.substr(colon + 1);
    above = colon == std::string::npos ? std::string(" ROOT") : path.substr(0, colon + 1);
    return true;
}

PackageGuard::Grant GrantOf(sqlite3* db, PackageGuard& guard, long long cat, const std::string& id,
                            const std::string& parent, int depth = 0);

bool ContainerWritable(sqlite3* db, PackageGuard& guard, long long cat, const std::string& parentPath, int depth) {
    if (parentPath == " ROOT") return true;
    std::string id, above;
    if (!SplitParentPath(parentPath, id, above) || depth > 64) return false;
    return GrantOf(db, guard, cat, id, above, depth + 1).write;
}

// Judged once per unit of work, before the unit changed anything of the node.
PackageGuard::Grant GrantOf(sqlite3* db, PackageGuard& guard, long long cat, const std::string& id,
                            const std::string& parent, int depth) {
    const std::string key = Identity(cat, id, parent);
    if (auto it = guard.unitGrants.find(key); it != guard.unitGrants.end()) return it->second;
    PackageGuard::Grant g;
    if (IsRoot(id, parent)) {
        g.read = g.write = true;
    } else {
        const Judged j = ReadRights(db, guard, cat, id, parent);
        g = j.grant;
        if (!j.hasRows && ContainerWritable(db, guard, cat, parent, depth)) g.read = g.write = g.manage = g.owner = true;
    }
    guard.unitGrants[key] = g;
    return g;
}

bool OwnsAncestor(sqlite3* db, PackageGuard& guard, long long cat, const std::string& parentPath) {
    std::string path = parentPath, id, above;
    for (int depth = 0; path != " ROOT" && depth < 64 && SplitParentPath(path, id, above); ++depth) {
        if (GrantOf(db, guard, cat, id, above).owner) return true;
        path = above;
    }
    return false;
}

bool Seen(const PackageGuard& guard, const std::string& key, const std::string& stamp, bool strict) {
    const auto it = guard.seen.find(key);
    if (it == guard.seen.end()) return !strict;
    return it->second.count(stamp) > 0;
}

void Refuse(sqlite3_context* ctx, PackageGuard& guard, bool stale, const std::string& what) {
    guard.refusalState = stale ? "23504" : "42501";
    guard.refusalCode = stale ? -532 : -551;
    const std::string text = stale ? "the row of public node " + what + " was changed by another user after it was read"
                                   : "the user " + guard.user + " holds no right to change public node " + what;
    sqlite3_result_error(ctx, text.c_str(), -1);
    sqlite3_result_error_code(ctx, SQLITE_PERM);
}

std::string Named(const std::string& id, const std::string& parent) {
    return parent == " ROOT" || parent == "TOP" ? id : parent + id;
}

// The rights the signed-on user holds on a node now (not as judged for the unit of work).
PackageGuard::Grant CurrentGrant(sqlite3* db, PackageGuard& guard, long long cat, const std::string& id,
                                 const std::string& parent) {
    PackageGuard::Grant g;
    if (IsRoot(id, parent)) {
        g.read = g.write = true;
        return g;
    }
    const Judged j = ReadRights(db, guard, cat, id, parent);
    g = j.grant;
    if (!j.hasRows && ContainerWritable(db, guard, cat, parent, 0)) g.read = g.write = g.manage = true;
    return g;
}

// VYKBV_MAY(right letter, catid, id, parent): 1 when the signed-on user holds that right now.
void MayFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    PackageGuard& guard = *static_cast<PackageGuard*>(sqlite3_user_data(ctx));
    const PackageGuard::Grant g =
        CurrentGrant(sqlite3_context_db_handle(ctx), guard, sqlite3_value_int64(v[1]), Text(v[2]), Text(v[3]));
    const std::string right = Text(v[0]);
    sqlite3_result_int(ctx, right == "W" ? g.write : right == "M" ? g.manage : right == "O" ? g.owner : g.read);
}

// Of a node's data text ("name CR value CR" pairs), what places it in the tree: its title, its kind
// and its children; never the report itself.
std::string PlacingPairs(const std::string& data) {
    std::string out;
    size_t at = 0;
    while (at < data.size()) {
        const size_t nameEnd = data.find('\r', at);
        if (nameEnd == std::string::npos) break;
        const size_t valueEnd = data.find('\r', nameEnd + 1);
        if (valueEnd == std::string::npos) break;
        const std::string name = data.substr(at, nameEnd - at);
        if (name == "Description" || name == "Application" || name == "CHILDCOUNT" || name.rfind("Open", 0) == 0)
            out += data.substr(at, valueEnd + 1 - at);
        at = valueEnd + 1;
    }
    return out;
}

// VYKBV_READABLE(catid, id, parent, data): the data whole for a reader of the node, else its placing
// pairs, NULL when there are none.
void ReadableFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    PackageGuard& guard = *static_cast<PackageGuard*>(sqlite3_user_data(ctx));
    const std::string data = Text(v[3]);
    const bool reader =
        CurrentGrant(sqlite3_context_db_handle(ctx), guard, sqlite3_value_int64(v[0]), Text(v[1]), Text(v[2])).read;
    const std::string shown = reader ? data : PlacingPairs(data);
    if (!reader && shown.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, shown.c_str(), static_cast<int>(shown.size()), SQLITE_TRANSIENT);
}

// The child ids the root folder's rows list (values of its "Open" pairs), in order.
std::vector<std::string> RootChildren(sqlite3* db, PackageGuard& guard, long long cat) {
    std::vector<std::string> ids;
    ++guard.trusted;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT DATA FROM VYKBV_PF_NODES WHERE CATID = ?1 AND NODEID = ' ROOT' AND "
                               "PARENT = 'TOP' ORDER BY SEQ", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, cat);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            const std::string data = t ? reinterpret_cast<const char*>(t) : "";
            size_t at = 0;
            for (;;) {
                const size_t nameEnd = data.find('\r', at);
                const size_t valueEnd = nameEnd == std::string::npos ? nameEnd : data.find('\r', nameEnd + 1);
                if (valueEnd == std::string::npos) break;
                if (data.compare(at, 4, "Open") == 0) ids.push_back(Trim(data.substr(nameEnd + 1, valueEnd - nameEnd - 1)));
                at = valueEnd + 1;
            }
        }
    }
    sqlite3_finalize(st);
    --guard.trusted;
    return ids;
}

// Before the unit of work first changes the root folder's rows: what they list now.
void NoteRootBefore(sqlite3* db, PackageGuard& guard, long long cat) {
    if (guard.rootBefore.count(cat) == 0) guard.rootBefore[cat] = RootChildren(db, guard, cat);
}

// True while the node has folder rows.
bool NodeExists(sqlite3* db, PackageGuard& guard, long long cat, const std::string& id, const std::string& parent) {
    ++guard.trusted;
    sqlite3_stmt* st = nullptr;
    bool exists = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM VYKBV_PF_NODES WHERE CATID = ?1 AND NODEID = ?2 AND PARENT = ?3 LIMIT 1",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, cat);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, parent.c_str(), -1, SQLITE_TRANSIENT);
        exists = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    --guard.trusted;
    return exists;
}

// A commit the product did not check first is refused while the root folder's rows are changed.
int CommitHook(void* data) {
    PackageGuard& guard = *static_cast<PackageGuard*>(data);
    if (guard.rootBefore.empty()) return 0;
    guard.refusalState = "42501";
    guard.refusalCode = -551;
    return 1;
}

void RollbackHook(void* data) { static_cast<PackageGuard*>(data)->rootBefore.clear(); }

// VYKBV_GUARD(action, catid, old id, old parent, old stamp, new id, new parent, new stamp, content changed)
void GuardFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    PackageGuard& guard = *static_cast<PackageGuard*>(sqlite3_user_data(ctx));
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const std::string action = Text(v[0]);
    const long long cat = sqlite3_value_int64(v[1]);
    const std::string oldId = Text(v[2]), oldParent = Text(v[3]), oldStamp = Text(v[4]);
    const std::string newId = Text(v[5]), newParent = Text(v[6]), newStamp = Text(v[7]);
    const bool contentChanged = sqlite3_value_int(v[8]) != 0;
    const std::string oldKey = Identity(cat, oldId, oldParent), newKey = Identity(cat, newId, newParent);
    const bool removing = guard.runningSection == 128 || guard.runningSection == 155;

    if (action == "NODE+") {
        if (!GrantOf(db, guard, cat, newId, newParent).write) return Refuse(ctx, guard, false, Named(newId, newParent));
        if (IsRoot(newId, newParent)) NoteRootBefore(db, guard, cat);
        guard.seen[newKey].insert(newStamp);
    } else if (action == "NODE=") {
        if (IsRoot(oldId, oldParent)) {
            // Stamping the root row marks a save; its content changes only from a row this session read.
            if (contentChanged && !Seen(guard, oldKey, oldStamp, true)) return Refuse(ctx, guard, true, "ROOT");
            if (contentChanged) NoteRootBefore(db, guard, cat);
        } else {
            if (!GrantOf(db, guard, cat, oldId, oldParent).write) return Refuse(ctx, guard, false, Named(oldId, oldParent));
            if (!Seen(guard, oldKey, oldStamp, true)) return Refuse(ctx, guard, true, Named(oldId, oldParent));
            if (newKey != oldKey && !GrantOf(db, guard, cat, newId, newParent).write)
                return Refuse(ctx, guard, false, Named(newId, newParent));
        }
        guard.seen[newKey].insert(newStamp);
    } else if (action == "NODE-") {
        // The root row is rewritten by removing and adding its rows; only from a row this session read.
        if (IsRoot(oldId, oldParent)) {
            if (!Seen(guard, oldKey, oldStamp, true)) return Refuse(ctx, guard, true, "ROOT");
            NoteRootBefore(db, guard, cat);
            sqlite3_result_int(ctx, 1);
            return;
        }
        if (!GrantOf(db, guard, cat, oldId, oldParent).write && !OwnsAncestor(db, guard, cat, oldParent))
            return Refuse(ctx, guard, false, Named(oldId, oldParent));
        if (!Seen(guard, oldKey, oldStamp, false)) return Refuse(ctx, guard, true, Named(oldId, oldParent));
    } else if (action == "RIGHT+") {
        if (!GrantOf(db, guard, cat, newId, newParent).manage) return Refuse(ctx, guard, false, Named(newId, newParent));
    } else if (action == "RIGHT=") {
        if (!GrantOf(db, guard, cat, oldId, oldParent).write || !GrantOf(db, guard, cat, newId, newParent).write)
            return Refuse(ctx, guard, false, Named(oldId, oldParent));
    } else if (action == "RIGHT-") {
        const PackageGuard::Grant g = GrantOf(db, guard, cat, oldId, oldParent);
        const bool allowed = g.manage || (removing && (g.write || OwnsAncestor(db, guard, cat, oldParent)));
        if (!allowed) return Refuse(ctx, guard, false, Named(oldId, oldParent));
    } else {
        return Refuse(ctx, guard, false, "?");
    }
    sqlite3_result_int(ctx, 1);
}

// VYKBV_SEEN(catid, id, parent, stamp): the stamp, remembered as read by this session.
void SeenFunction(sqlite3_context* ctx, int, sqlite3_value** v) {
    PackageGuard& guard = *static_cast<PackageGuard*>(sqlite3_user_data(ctx));
    const std::string stamp = Text(v[3]);
    guard.seen[Identity(sqlite3_value_int64(v[0]), Text(v[1]), Text(v[2]))].insert(stamp);
    sqlite3_result_text(ctx, stamp.c_str(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
}

void UserFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    PackageGuard& guard = *static_cast<PackageGuard*>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, guard.user.c_str(), static_cast<int>(guard.user.size()), SQLITE_TRANSIENT);
}

bool Guarded(const char* name) {
    if (!name) return false;
    const std::string n = UpperAscii(name);
    return n.rfind("VYKBV_", 0) == 0 || n == "VYKWIN_PACKAGES" || n == "VYKWIN_USERS" || n == "VYKWIN_ACCOUNTS";
}

// The product's catalogue of saved objects: anyone may read it, only the product writes it (for the
// objects' owners, catalogue.cpp).
bool Catalogue(const char* name) { return name && UpperAscii(name) == "VYKWIN_OBJECTS"; }

// Statements the user sends are refused what belongs to the package, and any change to the
// catalogue; the package's own sections, and the product's internal statements, pass.
int Authorize(void* data, int action, const char* a1, const char* a2, const char*, const char*) {
    PackageGuard& guard = *static_cast<PackageGuard*>(data);
    if (guard.trusted > 0 || guard.runningSection != 0) return SQLITE_OK;
    if (action != SQLITE_READ && action != SQLITE_PRAGMA && action != SQLITE_FUNCTION && (Catalogue(a1) || Catalogue(a2)))
        return SQLITE_DENY;
    switch (action) {
    case SQLITE_READ: return Guarded(a1) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION: return Guarded(a2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
        // The schema table is written only by statements authorised here; never by hand.
        return a1 && (UpperAscii(a1) == "WRITABLE_SCHEMA" || UpperAscii(a1) == "TRUSTED_SCHEMA") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_ALTER_TABLE: return Guarded(a2) ? SQLITE_DENY : SQLITE_OK;
    default: return Guarded(a1) || Guarded(a2) ? SQLITE_DENY : SQLITE_OK;
    }
}

} // namespace

std::string PublicCollectionKey() { return std::string("VykWin-CollectionID-") + kPublicConsistencyToken + "-VykWin"; }

bool BindPublicPackage(sqlite3* db, std::string* error) {
    char* message = nullptr;
    auto exec = [&](const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        *error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    };
    // A server bound before with these very texts is only read: binding writes, and must not wait on
    // another session's work. A text of an older binding is bound again. The binding's digest, kept
    // beside it, says so in one read; any change to the package rows (an older program binding its
    // own texts, an edit by hand) drops it through triggers, and the texts are compared again; so does
    // a table, view or trigger of the package gone.
    {
        sqlite3_stmt* mark = nullptr;
        bool bound = false;
        if (sqlite3_prepare_v2(db, "SELECT (SELECT DIGEST FROM VYKBV_PF_BINDING), (SELECT COUNT(*) FROM sqlite_master "
                                   "WHERE type <> 'index' AND (name LIKE 'VYKBV^_PF^_%' ESCAPE '^' OR name = 'VYKWIN_USERS'))",
                               -1, &mark, nullptr) == SQLITE_OK)
            bound = sqlite3_step(mark) == SQLITE_ROW &&
                    sqlite3_column_int64(mark, 0) == static_cast<sqlite3_int64>(kBindingDigest) &&
                    sqlite3_column_int(mark, 1) == SchemaObjects();
        sqlite3_finalize(mark);
        if (bound) return true;
    }
    std::map<int, std::string> expected;
    for (const Section& sec : kSections)
        for (int form = 0; form < 2; ++form)
            if (form == 0 || sec.catalogue) expected[form == 1 ? sec.catalogue : sec.plain] = Render(sec, form == 1);
    sqlite3_stmt* probe = nullptr;
    bool current = false;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE name = 'VYKBV_PF_RIGHTS_REMOVE'), SECTION, TEXT "
                           "FROM VYKWIN_PACKAGES WHERE PACKAGE = ?1 AND TOKEN = ?2 AND COLLECTION = ?3",
                           -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(probe, 1, kPublicPackageName, -1, SQLITE_STATIC);
        sqlite3_bind_text(probe, 2, kPublicConsistencyToken, -1, SQLITE_STATIC);
        sqlite3_bind_text(probe, 3, kPublicCollection, -1, SQLITE_STATIC);
        size_t matching = 0;
        bool schema = false;
        while (sqlite3_step(probe) == SQLITE_ROW) {
            schema = sqlite3_column_int(probe, 0) == 1;
            const auto it = expected.find(sqlite3_column_int(probe, 1));
            const unsigned char* text = sqlite3_column_text(probe, 2);
            if (it != expected.end() && text && it->second == reinterpret_cast<const char*>(text)) ++matching;
        }
        current = schema && matching == expected.size();
    }
    sqlite3_finalize(probe);
    // The schema, the sections (unless they are current) and the digest in one transaction: one sync
    // of the file, not one per statement.
    if (!exec("BEGIN")) return false;
    if (!exec(kSchema)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO VYKWIN_PACKAGES(COLLECTION, PACKAGE, TOKEN, SECTION, TEXT) "
                               "VALUES(?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    bool ok = true;
    for (const Section& s : kSections) {
        for (int form = 0; ok && !current && form < 2; ++form) {
            if (form == 1 && s.catalogue == 0) continue;
            const std::string text = Render(s, form == 1);
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, kPublicCollection, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, kPublicPackageName, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, kPublicConsistencyToken, -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 4, form == 1 ? s.catalogue : s.plain);
            sqlite3_bind_text(st, 5, text.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) {
                *error = sqlite3_errmsg(db);
                ok = false;
            }
        }
    }
    sqlite3_finalize(st);
    st = nullptr;
    ok = ok && exec("DELETE FROM VYKBV_PF_BINDING");
    if (ok) {
        ok = sqlite3_prepare_v2(db, "INSERT INTO VYKBV_PF_BINDING(DIGEST) VALUES(?1)", -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(kBindingDigest));
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        if (!ok) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    if (ok) return exec("COMMIT");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void InstallPackageGuard(sqlite3* db, PackageGuard& guard) {
    const int flags = SQLITE_UTF8;
    sqlite3_create_function(db, "VYKBV_GUARD", 9, flags, &guard, GuardFunction, nullptr, nullptr);
    sqlite3_create_function(db, "VYKBV_SEEN", 4, flags, &guard, SeenFunction, nullptr, nullptr);
    sqlite3_create_function(db, "VYKBV_MAY", 4, flags, &guard, MayFunction, nullptr, nullptr);
    sqlite3_create_function(db, "VYKBV_READABLE", 4, flags, &guard, ReadableFunction, nullptr, nullptr);
    sqlite3_commit_hook(db, CommitHook, &guard);
    sqlite3_rollback_hook(db, RollbackHook, &guard);
    sqlite3_create_function(db, "VYKBV_USER", 0, flags, &guard, UserFunction, nullptr, nullptr);
    sqlite3_set_authorizer(db, Authorize, &guard);
}

bool CheckRootRowDrops(sqlite3* db, PackageGuard& guard, std::string* refusal) {
    for (const auto& [cat, before] : guard.rootBefore) {
        const std::vector<std::string> after = RootChildren(db, guard, cat);
        for (const std::string& id : before) {
            if (std::find(after.begin(), after.end(), id) != after.end()) continue;
            // A node gone from the root folder (removed or moved, each checked as it was done) leaves
            // the list; one still there leaves it only by the hand of someone who may manage it.
            if (!NodeExists(db, guard, cat, id, " ROOT") || GrantOf(db, guard, cat, id, " ROOT").manage) continue;
            guard.refusalState = "42501";
            guard.refusalCode = -551;
            *refusal = "SQL error -551 (SQLSTATE 42501): the user " + guard.user + " may not take public node " + id +
                       " out of the root folder's list";
            return false;
        }
    }
    guard.rootBefore.clear();
    return true;
}

} // namespace vyk::vykwin
