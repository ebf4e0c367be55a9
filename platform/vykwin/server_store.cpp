// Server databases of the query product and the sample server built from examples (see server_store.h).
#include "platform/vykwin/server_store.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "platform/vykwin/catalogue.h"
#include "platform/vykwin/public_package.h"
#include "platform/vykwin/sql_text.h"
#include "platform/vykwin/test_facility.h"

#ifndef VYK_SAMPLE_SOURCES
#define VYK_SAMPLE_SOURCES ""
#endif
#ifndef VYK_SAMPLE_DATABASE
#define VYK_SAMPLE_DATABASE ""
#endif

namespace vyk::vykwin {
namespace {

constexpr const char* kCatalogueSchema = R"(
CREATE TABLE IF NOT EXISTS VYKWIN_OBJECTS(
  OWNER TEXT NOT NULL, NAME TEXT NOT NULL, TYPE INTEGER NOT NULL,
  COMMENT TEXT NOT NULL DEFAULT '', TEXT TEXT NOT NULL DEFAULT '',
  VARIABLES TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(OWNER, NAME, TYPE));
CREATE TABLE IF NOT EXISTS VYKWIN_PACKAGES(
  COLLECTION TEXT NOT NULL, PACKAGE TEXT NOT NULL, TOKEN TEXT NOT NULL, SECTION INTEGER NOT NULL,
  TEXT TEXT NOT NULL,
  PRIMARY KEY(COLLECTION, PACKAGE, TOKEN, SECTION));
CREATE TABLE IF NOT EXISTS VYKWIN_ACCOUNTS(USERID TEXT PRIMARY KEY, VERIFIER TEXT NOT NULL);
)";
// How many of kCatalogueSchema's tables a database holds.
constexpr const char* kCatalogueTablesPresent =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('VYKWIN_OBJECTS', 'VYKWIN_PACKAGES', "
    "'VYKWIN_ACCOUNTS')";
constexpr int kCatalogueTables = 3;

// The schema script is parsed only for a server that lacks one of its tables (made before them, or
// one a statement dropped), so opening a made server writes nothing. False also when the database
// cannot be read now: the script then says why.
bool HasCatalogueTables(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    const bool all = sqlite3_prepare_v2(db, kCatalogueTablesPresent, -1, &st, nullptr) == SQLITE_OK &&
                     sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == kCatalogueTables;
    sqlite3_finalize(st);
    return all;
}

// SQLite's busy time-out, counted as it waits: each turn sleeps a little longer, as SQLite's own
// handler does, until kBusyMs have passed; then the statement fails as busy.
constexpr int kBusyMs = 5000;
int CountedBusyWait(void*, int turn) {
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kTurns = static_cast<int>(sizeof kDelays / sizeof kDelays[0]);
    int waited = 0;
    for (int i = 0; i < std::min(turn, kTurns); ++i) waited += kDelays[i];
    if (turn > kTurns) waited += (turn - kTurns) * kDelays[kTurns - 1];
    const int delay = std::min(turn < kTurns ? kDelays[turn] : kDelays[kTurns - 1], kBusyMs - waited);
    if (delay <= 0) return 0;
    testing::NoteServerLockWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

bool Busy(const std::string& error) {
    return error.find("locked") != std::string::npos || error.find("busy") != std::string::npos;
}

bool ReadFile(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// A catalogue source file is named OWNER.NAME.qry, .proc or .form; leading "-- Comment:" lines
// give the comment and are not part of the text.
bool LoadCatalogueFile(sqlite3* db, const std::filesystem::path& file, std::string* error) {
    const std::string ext = UpperAscii(file.extension().string());
    int type = 0;
    if (ext == ".QRY") type = kQueries;
    else if (ext == ".PROC") type = kProcedures;
    else if (ext == ".FORM") type = kForms;
    else return true;
    const std::string stem = file.stem().string();
    const size_t dot = stem.find('.');
    CatalogueEntry entry;
    entry.type = type;
    entry.owner = dot == std::string::npos ? "" : stem.substr(0, dot);
    entry.name = dot == std::string::npos ? stem : stem.substr(dot + 1);
    std::string text;
    if (!ReadFile(file, text)) {
        *error = "cannot read " + file.string();
        return false;
    }
    std::istringstream lines(text);
    std::string line, body;
    bool header = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header && line.rfind("-- Comment:", 0) == 0) {
            entry.comment = line.substr(11);
            entry.comment.erase(0, entry.comment.find_first_not_of(' '));
            continue;
        }
        header = false;
        body += line + "\n";
    }
    while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();
    entry.text = body;
    return CatalogueStore(db).Put(entry, true, error);
}

class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The sample server as the build made it from the compiled-in sources, copied under a temporary
// name and renamed into place. False (nothing left behind) when there is no such copy to take
// (sources overridden by $VYK_EXAMPLES, or a build without it); the caller builds it instead.
bool CopyBuiltSampleServer(const std::filesystem::path& file) {
    const std::filesystem::path built = VYK_SAMPLE_DATABASE;
    if (built.empty() || SampleSourceDir() != VYK_SAMPLE_SOURCES) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(built, ec)) return false;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".copying";
    if (!std::filesystem::copy_file(built, temp, std::filesystem::copy_options::overwrite_existing, ec) || ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

} // namespace

std::filesystem::path SampleSourceDir() {
    if (const char* env = std::getenv("VYK_EXAMPLES"); env && *env)
        return std::filesystem::path(env) / "sampleserver";
    return VYK_SAMPLE_SOURCES;
}

bool ExecScript(sqlite3* db, const std::string& sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool BuildServerFromSources(const std::filesystem::path& sources, const std::filesystem::path& file,
                            std::string* error) {
    std::string tables;
    if (!ReadFile(sources / "tables.sql", tables)) {
        *error = "the sample server's sources are missing: " + (sources / "tables.sql").string();
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".building";
    std::filesystem::remove(temp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "cannot create the sample server";
        sqlite3_close_v2(db);
        return false;
    }
    bool ok = ExecScript(db, kCatalogueSchema, error) && ExecScript(db, "BEGIN", error) &&
              ExecScript(db, tables, error);
    std::vector<std::filesystem::path> files;
    if (ok && std::filesystem::is_directory(sources / "catalogue", ec)) {
        for (const auto& e : std::filesystem::directory_iterator(sources / "catalogue", ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            if (ok) ok = LoadCatalogueFile(db, f, error);
    }
    ok = ok && ExecScript(db, "COMMIT", error);
    // Left as an opening leaves a server, so a copy of it opens without writing.
    ok = ok && ExecScript(db, "PRAGMA journal_mode=WAL", error) && BindPublicPackage(db, error);
    sqlite3_close_v2(db);
    if (ok) {
        std::filesystem::rename(temp, file, ec);
        if (ec) {
            *error = "cannot put the sample server in place: " + ec.message();
            ok = false;
        }
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

bool EnsurePublicCollections() {
    SettingsFile settings = SettingsFile::Load();
    bool changed = false;
    for (const std::string& name : settings.ServerNames()) {
        if (!settings.Get(name, PublicCollectionKey()).empty()) continue;
        settings.Set(name, PublicCollectionKey(), kPublicCollection);
        changed = true;
    }
    return !changed || settings.Save();
}

bool EnsureSampleServer(std::string* error) {
    if (!SettingsFile::Load().ServerNames().empty()) {
        // A collection entry that cannot be written only keeps the public folders away.
        EnsurePublicCollections();
        return true;
    }
    FileLock lock(SettingsFile::Path().parent_path() / "create.lock");
    SettingsFile settings = SettingsFile::Load();
    if (!settings.ServerNames().empty()) return true;
    ServerSettings sample;
    sample.name = kSampleServerName;
    sample.database = std::filesystem::path("servers") / "SAMPLE.db";
    const std::filesystem::path file = SettingsFile::Path().parent_path() / sample.database;
    if (!std::filesystem::exists(file) && !CopyBuiltSampleServer(file) &&
        !BuildServerFromSources(SampleSourceDir(), file, error))
        return false;
    settings.PutServer(sample);
    settings.Set(sample.name, PublicCollectionKey(), kPublicCollection);
    if (!settings.Save()) {
        *error = "cannot write " + SettingsFile::Path().string();
        return false;
    }
    return true;
}

namespace {
sqlite3* OpenServerDatabaseOnce(const ServerSettings& server, std::string* error, bool* busy);
}

sqlite3* OpenServerDatabase(const ServerSettings& server, std::string* error) {
    // Making the schema and binding the package write, and a write that meets another process's
    // (a snapshot grown stale) is refused at once rather than waited for: such a start tries again.
    for (int attempt = 0;; ++attempt) {
        bool busy = false;
        if (sqlite3* db = OpenServerDatabaseOnce(server, error, &busy)) return db;
        if (!busy || attempt == 100) return nullptr;
        testing::NoteServerLockWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt % 7 * 10));
    }
}

namespace {
sqlite3* OpenServerDatabaseOnce(const ServerSettings& server, std::string* error, bool* busy) {
    std::error_code ec;
    std::filesystem::create_directories(server.database.parent_path(), ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(server.database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "cannot open the server's database";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_handler(db, CountedBusyWait, nullptr);
    if (!ExecScript(db, "PRAGMA journal_mode=WAL", error) ||
        (!HasCatalogueTables(db) && !ExecScript(db, kCatalogueSchema, error)) || !BindPublicPackage(db, error)) {
        *busy = Busy(*error);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}
} // namespace

namespace {
// False with `busy` set when another process held the database for longer than the busy timeout.
bool ReadAccountsOnce(sqlite3* db, std::map<std::string, std::string>& accounts, std::string* error, bool* busy) {
    accounts.clear();
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT USERID, VERIFIER FROM VYKWIN_ACCOUNTS ORDER BY rowid", -1, &st, nullptr) ==
              SQLITE_OK;
    if (!ok && std::string(sqlite3_errmsg(db)).rfind("no such table", 0) == 0) {
        // A server made before accounts were kept on it has none.
        return true;
    }
    int rc = SQLITE_DONE;
    // An older program stored ids as they were typed, so "ANNA " could stand beside "ANNA": the row
    // already in the normal form is the account, else the oldest of them.
    std::map<std::string, bool> normalRow;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* user = sqlite3_column_text(st, 0);
        const unsigned char* verifier = sqlite3_column_text(st, 1);
        if (!user || !verifier) continue;
        const std::string stored = reinterpret_cast<const char*>(user);
        const std::string id = NormalUserId(stored);
        if (id.empty()) continue;
        const bool normal = stored == id;
        const auto held = normalRow.find(id);
        if (held != normalRow.end() && (held->second || !normal)) continue;
        normalRow[id] = normal;
        accounts[id] = reinterpret_cast<const char*>(verifier);
    }
    ok = ok && rc == SQLITE_DONE;
    if (!ok) {
        *error = sqlite3_errmsg(db);
        *busy = Busy(*error);
    }
    sqlite3_finalize(st);
    return ok;
}

bool ReadServerAccountsOnce(const ServerSettings& server, std::map<std::string, std::string>& accounts,
                            std::string* error, bool* busy) {
    accounts.clear();
    // Only read: a session signing on again, or the account tool, has no use for what an opening
    // would make or bind, and a sign-on must not make parallel starts wait on each other's writes.
    std::error_code ec;
    if (!std::filesystem::exists(server.database, ec)) return true; // made at its first use, with no accounts
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(server.database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "cannot open the server's database";
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_handler(db, CountedBusyWait, nullptr);
    const bool ok = ReadAccountsOnce(db, accounts, error, busy);
    sqlite3_close_v2(db);
    return ok;
}
} // namespace

bool ReadServerAccounts(const ServerSettings& server, std::map<std::string, std::string>& accounts,
                        std::string* error) {
    // Another process making the database's log or schema holds it for a moment: read again.
    for (int attempt = 0;; ++attempt) {
        bool busy = false;
        if (ReadServerAccountsOnce(server, accounts, error, &busy)) return true;
        if (!busy || attempt == 100) return false;
        testing::NoteServerLockWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt % 7 * 10));
    }
}

bool ReadServerAccounts(sqlite3* db, std::map<std::string, std::string>& accounts, std::string* error) {
    for (int attempt = 0;; ++attempt) {
        bool busy = false;
        if (ReadAccountsOnce(db, accounts, error, &busy)) return true;
        if (!busy || attempt == 100) return false;
        testing::NoteServerLockWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt % 7 * 10));
    }
}

bool PutServerAccount(const ServerSettings& server, const std::string& user, const std::string& verifier,
                      std::string* error) {
    const std::string id = NormalUserId(user);
    if (id.empty()) {
        *error = "a user id needs a character other than a blank";
        return false;
    }
    sqlite3* db = OpenServerDatabase(server, error);
    if (!db) return false;
    error->clear();
    // Rows an older program stored for the same user with blanks at the ends go with the change:
    // one row per user from then on, in the normal form.
    bool ok = ExecScript(db, "BEGIN IMMEDIATE", error);
    for (const char* sql : {"DELETE FROM VYKWIN_ACCOUNTS WHERE USERID <> ?1 AND upper(trim(USERID, ' ' || char(9))) = ?1",
                            "INSERT OR REPLACE INTO VYKWIN_ACCOUNTS(USERID, VERIFIER) VALUES(?1, ?2)",
                            "INSERT OR IGNORE INTO VYKWIN_USERS(USERID) VALUES(?1)"}) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_bind_parameter_count(st) > 1) sqlite3_bind_text(st, 2, verifier.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        if (!ok && error->empty()) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    ok = ok && ExecScript(db, "COMMIT", error);
    if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return ok;
}

} // namespace vyk::vykwin
