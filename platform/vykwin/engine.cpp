// The query product's session: sign-on, errors, cancel, units of work and variables (see engine.h).
#include "platform/vykwin/engine_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "platform/vykwin/password.h"
#include "platform/vykwin/remote_back_end.h"
#include "platform/vykwin/server_store.h"

namespace vyk::vykwin {
namespace {

struct SqlCode {
    int code;
    const char* state;
};

SqlCode MapSqlite(int rc, const std::string& message) {
    switch (rc & 0xff) {
    case SQLITE_INTERRUPT: return {-952, "57014"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {-911, "40001"};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return {-551, "42501"};
    case SQLITE_CONSTRAINT:
        switch (rc) {
        case SQLITE_CONSTRAINT_NOTNULL: return {-407, "23502"};
        case SQLITE_CONSTRAINT_FOREIGNKEY: return {-530, "23503"};
        case SQLITE_CONSTRAINT_CHECK: return {-545, "23513"};
        default: return {-803, "23505"};
        }
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH: return {-302, "22001"};
    case SQLITE_RANGE: return {-313, "07001"};
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN: return {-901, "58004"};
    default: break;
    }
    if (message.find("no such table") != std::string::npos) return {-204, "42704"};
    if (message.find("no such column") != std::string::npos) return {-206, "42703"};
    if (message.find("no such function") != std::string::npos) return {-440, "42884"};
    if (message.find("already exists") != std::string::npos) return {-601, "42710"};
    if (message.find("syntax error") != std::string::npos || message.find("incomplete input") != std::string::npos ||
        message.find("unrecognized token") != std::string::npos)
        return {-104, "42601"};
    return {-901, "58004"};
}

// Who signs on to a server that asks for no sign-on: the machine's user, as a user id of at most
// eight characters.
std::string MachineUserName() {
    std::string name;
    if (const struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) name = pw->pw_name;
    else if (const char* env = std::getenv("USER")) name = env;
    if (name.empty()) name = "USER";
    return name.substr(0, 8);
}

int ProgressCallback(void* context) { return static_cast<Session::Impl*>(context)->ProgressTick(); }

} // namespace

// --- shared helpers ---------------------------------------------------------------------------

int BindValue(sqlite3_stmt* st, int index, const Value& value) {
    if (std::holds_alternative<std::monostate>(value)) return sqlite3_bind_null(st, index);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return sqlite3_bind_int64(st, index, *i);
    if (const auto* d = std::get_if<double>(&value)) return sqlite3_bind_double(st, index, *d);
    const std::string& s = std::get<std::string>(value);
    return sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

size_t BeforeLastCharacter(std::string_view utf8) {
    size_t cut = utf8.size();
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut - 1]) & 0xC0) == 0x80) --cut;
    if (cut > 0 && static_cast<unsigned char>(utf8[cut - 1]) >= 0xC0) --cut;
    return cut == 0 ? utf8.size() : cut;
}

Value ColumnValue(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT: return sqlite3_column_double(st, column);
    default: {
        const unsigned char* t = sqlite3_column_text(st, column);
        return std::string(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(st, column)));
    }
    }
}

namespace {

// "%.15g" of a double between 1e-4 and 1e15 that is a decimal of at most 15 digits (0.125, 1.25):
// the smallest scaling by ten that makes it whole and divides back to it exactly gives the digits
// that round trip, and being at most 15 they are what rounding to 15 digits gives. False (nothing
// appended) for the other doubles.
bool AppendShortDecimal(std::string& out, double d) {
    static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double a = std::fabs(d);
    if (!(a >= 1e-4 && a < 1e15)) return false;
    for (int k = 1; k < 16; ++k) {
        const double m = a * kScale[k];
        if (m >= 1e15) return false;
        if (m != std::floor(m) || m / kScale[k] != a) continue;
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(m)).ptr;
        // A product rounded on the way may have passed one scaling late: no trailing zeros.
        while (k > 0 && end[-1] == '0') --end, --k;
        if (k == 0) return false;
        const auto count = static_cast<int>(end - digits);
        char buf[48];
        char* o = buf;
        if (d < 0) *o++ = '-';
        if (count <= k) {
            *o++ = '0';
            *o++ = '.';
            o = std::fill_n(o, k - count, '0');
            o = std::copy(digits, end, o);
        } else {
            o = std::copy(digits, end - k, o);
            *o++ = '.';
            o = std::copy(end - k, end, o);
        }
        out.append(buf, o);
        return true;
    }
    return false;
}

// "%.1f" for whole numbers below 1e15, else "%.15g", as exports have always written doubles;
// to_chars gives printf's digits without its locale and format parsing.
void AppendDouble(std::string& out, double d) {
    char buf[64];
    char* end;
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char* p = buf;
        if (std::signbit(d)) *p++ = '-';
        end = std::to_chars(p, buf + sizeof buf, static_cast<long long>(std::fabs(d))).ptr;
        *end++ = '.';
        *end++ = '0';
    } else if (!AppendShortDecimal(out, d)) {
        end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15).ptr;
    } else {
        return;
    }
    out.append(buf, end);
}

void AppendInteger(std::string& out, long long i) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
}

} // namespace

std::string ValueText(const Value& value) {
    if (std::holds_alternative<std::monostate>(value)) return {};
    std::string out;
    if (const auto* i = std::get_if<std::int64_t>(&value)) AppendInteger(out, *i);
    else if (const auto* d = std::get_if<double>(&value)) AppendDouble(out, *d);
    else return std::get<std::string>(value);
    return out;
}

void AppendColumnText(std::string& out, sqlite3_stmt* st, int column) {
    AppendColumnText(out, st, column, sqlite3_column_type(st, column));
}

void AppendColumnText(std::string& out, sqlite3_stmt* st, int column, int type) {
    switch (type) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER: AppendInteger(out, sqlite3_column_int64(st, column)); break;
    case SQLITE_FLOAT: AppendDouble(out, sqlite3_column_double(st, column)); break;
    case SQLITE_BLOB:
        // Bytes have no place in text: the cell says what stands there instead.
        out += "[BLOB, ";
        AppendInteger(out, sqlite3_column_bytes(st, column));
        out += " bytes]";
        break;
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        if (t) out.append(t, static_cast<size_t>(sqlite3_column_bytes(st, column)));
    }
    }
}

// --- internal statements ---------------------------------------------------------------------

void StatementCache::Clear() {
    for (auto& [sql, e] : entries_)
        if (!e.inUse) sqlite3_finalize(e.st);
    entries_.clear();
    db_ = nullptr;
}

InternalStatement::InternalStatement(StatementCache* cache, sqlite3* db, std::string_view sql) {
    if (cache && cache->guard_.trusted == 0 && cache->guard_.runningSection == 0) {
        if (cache->db_ != db) {
            cache->Clear();
            cache->db_ = db;
        }
        auto it = cache->entries_.find(sql);
        if (it == cache->entries_.end()) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                   nullptr) != SQLITE_OK ||
                !st) {
                sqlite3_finalize(st);
                return;
            }
            it = cache->entries_.emplace(std::string(sql), StatementCache::Entry{st, false}).first;
        }
        if (!it->second.inUse) {
            it->second.inUse = true;
            cache_ = cache;
            key_ = sql;
            st_ = it->second.st;
            return;
        }
    }
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
}

InternalStatement::~InternalStatement() {
    if (cache_) {
        const auto it = cache_->entries_.find(key_);
        // Not there (or another): the cache was cleared during the use, and the statement is this use's.
        if (it != cache_->entries_.end() && it->second.st == st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
            it->second.inUse = false;
            return;
        }
    }
    sqlite3_finalize(st_);
}

// --- Impl ------------------------------------------------------------------------------------

Session::Impl::~Impl() { CloseDatabase(); }

int Session::Impl::Fail(int code, int type, const std::string& text, const std::string& sqlState) {
    error.code = code;
    error.type = type;
    error.text = text;
    error.sqlCode = type == kErrorSql ? code : 0;
    error.sqlState = sqlState.empty() ? (type == kErrorWarning ? "01004" : "58004") : sqlState;
    error.helpId = 30000 + (code < 0 ? -code : code % 10000);
    return -1;
}

int Session::Impl::FailSqlite(int rc, const std::string& context) {
    if (remote && (rc & 0xff) != SQLITE_INTERRUPT)
        if (auto failure = remote->TakeFailure())
            return Fail(failure->sqlCode, kErrorSql, context.empty() ? failure->text : context + " " + failure->text,
                        failure->sqlState);
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    SqlCode mapped = MapSqlite(rc, message);
    // The package refused a row: its own code and state say why.
    std::string state = mapped.state;
    if (!guard.refusalState.empty()) {
        mapped.code = guard.refusalCode;
        state = guard.refusalState;
        guard.refusalState.clear();
    }
    std::string text = "SQL error " + std::to_string(mapped.code) + " (SQLSTATE " + state + ")";
    if ((rc & 0xff) == SQLITE_INTERRUPT) {
        text += ": the request was cancelled.";
    } else {
        text += ": " + message;
    }
    if (!context.empty()) text = context + " " + text;
    return Fail(mapped.code, kErrorSql, text, state);
}

int Session::Impl::FailDb(const std::string& message) {
    // A remote server's own codes, when the message is its failure's.
    if (remote)
        if (auto failure = remote->TakeFailure(); failure && failure->text == message)
            return Fail(failure->sqlCode, kErrorSql, failure->text, failure->sqlState);
    const SqlCode mapped = MapSqlite(SQLITE_ERROR, message);
    return Fail(mapped.code, kErrorSql,
                "SQL error " + std::to_string(mapped.code) + " (SQLSTATE " + mapped.state + "): " + message, mapped.state);
}

bool Session::Impl::RequireSignOn() {
    if (signedOn && db) return true;
    Fail(kCodeNotSignedOn, kErrorRequest, "The product is not signed on to a server.", "08003");
    return false;
}

bool Session::Impl::BeginWork() {
    // SQLite ends a transaction itself after some failures (an interrupted write among them);
    // the next request then starts a new unit of work instead of running outside one.
    if (inWork && sqlite3_get_autocommit(db)) inWork = false;
    if (inWork) return true;
    guard.NewUnitOfWork();
    running = true;
    const int rc = RunInternal("BEGIN");
    running = false;
    if (rc != SQLITE_OK) {
        FailSqlite(rc);
        return false;
    }
    inWork = true;
    return true;
}

// Cursors are reset first: a unit of work ends with every statement of the session.
int Session::Impl::Commit() {
    for (auto& [h, q] : queries) {
        if (q->stmt) sqlite3_reset(q->stmt.get());
        q->opened = q->hasRow = false;
    }
    if (!inWork || !db) return 0;
    if (std::string refusal; !guard.rootBefore.empty() && !CheckRootRowDrops(db, guard, &refusal)) {
        guard.refusalState.clear();
        Rollback();
        return Fail(-551, kErrorSql, "The unit of work cannot be committed; it was rolled back. " + refusal + ".",
                    "42501");
    }
    if (remote) {
        remote::Failure failure;
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        inWork = false;
        if (!remote->Commit(failure))
            return Fail(failure.sqlCode, kErrorSql, "The unit of work cannot be committed. " + failure.text,
                        failure.sqlState);
        return 0;
    }
    if (sqlite3_get_autocommit(db)) {
        // The database already rolled the work back; a commit must not report it as saved.
        inWork = false;
        return Fail(-911, kErrorSql,
                    "SQL error -911 (SQLSTATE 40001): the unit of work was rolled back after an earlier failure; "
                    "nothing was committed.",
                    "40001");
    }
    running = true;
    const int rc = RunInternal("COMMIT");
    running = false;
    if (rc != SQLITE_OK) return FailSqlite(rc, "The unit of work cannot be committed.");
    inWork = false;
    return 0;
}

int Session::Impl::Rollback() {
    for (auto& [h, q] : queries) {
        if (q->stmt) sqlite3_reset(q->stmt.get());
        q->opened = q->hasRow = false;
    }
    if (!inWork || !db) return 0;
    const int rc = RunInternal("ROLLBACK");
    inWork = false;
    if (remote) {
        remote::Failure failure;
        if (!remote->Rollback(failure)) return Fail(failure.sqlCode, kErrorSql, failure.text, failure.sqlState);
        return 0;
    }
    if (rc != SQLITE_OK && sqlite3_get_autocommit(db) == 0) return FailSqlite(rc);
    return 0;
}

void Session::Impl::CloseDatabase() {
    queries.clear();
    procs.clear();
    if (db) {
        if (inWork) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        statements.Clear();
        sqlite3_close_v2(db);
    }
    db = nullptr;
    // Dropping the link ends the server's unit of work, which rolls it back.
    remote.reset();
    packageAttached = false;
    packageProblem = remote::Failure{};
    inWork = false;
    signedOn = false;
}

Query* Session::Impl::FindQuery(int handle) {
    const auto it = queries.find(handle);
    if (it != queries.end()) return it->second.get();
    Fail(kCodeBadHandle, kErrorRequest, "The query handle " + std::to_string(handle) + " is not valid.");
    return nullptr;
}

Procedure* Session::Impl::FindProc(int handle) {
    const auto it = procs.find(handle);
    if (it != procs.end()) return it->second.get();
    Fail(kCodeBadHandle, kErrorRequest, "The procedure handle " + std::to_string(handle) + " is not valid.");
    return nullptr;
}

int Session::Impl::ProgressTick() {
    if (cancelFlag.load()) return 1;
    if (yieldHook) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastYield >= std::chrono::milliseconds(20)) {
            lastYield = now;
            yieldHook();
        }
    }
    return cancelFlag.load() ? 1 : 0;
}

int Session::Impl::RunInternal(std::string_view sql) {
    InternalStatement st(&statements, db, sql);
    if (!st) return sqlite3_errcode(db);
    const int rc = sqlite3_step(st.get());
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int Session::Impl::Step(sqlite3_stmt* st) {
    running = true;
    const int rc = sqlite3_step(st);
    running = false;
    return rc;
}

// --- Session: servers and sign-on -------------------------------------------------------------

Session::Session() : impl_(std::make_unique<Impl>()) {}
Session::~Session() = default;

namespace {

int SignOn(Session::Impl& s, const std::string& server, const std::string& userId, const std::string& password,
           bool prompt, bool scheduled);

// Why the machine folder, where the product keeps its server list, cannot be used.
std::string MachineFolderProblem(const std::filesystem::filesystem_error& e) {
    return "the machine folder " + e.path1().string() + " cannot be used (" + e.code().message() + ")";
}

} // namespace

std::vector<std::string> Session::ServerList() {
    std::string error;
    try {
        if (!EnsureSampleServer(&error)) {
            impl_->Fail(kCodeNoServer, kErrorSystem, "The server list cannot be read: " + error);
            return {};
        }
        return SettingsFile::Load().ServerNames();
    } catch (const std::filesystem::filesystem_error& e) {
        impl_->Fail(kCodeNoServer, kErrorSystem, "The server list cannot be read: " + MachineFolderProblem(e) + ".");
        return {};
    }
}

void Session::SetSignOnPrompt(SignOnPrompt prompt, std::function<bool()> canAsk) {
    impl_->prompt = std::move(prompt);
    impl_->canAsk = std::move(canAsk);
}

int Session::InitializeServer(const std::string& server, const std::string& userId, const std::string& password,
                              bool prompt, bool scheduled) {
    // A machine folder that cannot be made or read (VYK_HOME naming a file, a folder without rights)
    // fails the sign-on as an unreachable server does: the caller gets the error, not an exception.
    try {
        return SignOn(*impl_, server, userId, password, prompt, scheduled);
    } catch (const std::filesystem::filesystem_error& e) {
        return impl_->Fail(kCodeNoServer, kErrorSystem,
                           "The server " + server + " cannot be reached: " + MachineFolderProblem(e) + ".", "08001");
    }
}

namespace {

int SignOn(Session::Impl& s, const std::string& server, const std::string& userId, const std::string& password,
           bool prompt, bool scheduled) {
    std::string error;
    if (!EnsureSampleServer(&error))
        return s.Fail(kCodeNoServer, kErrorSystem, "The server list cannot be read: " + error, "08001");
    SettingsFile settings = SettingsFile::Load();
    auto found = settings.Server(server);
    if (!found)
        return s.Fail(kCodeNoServer, kErrorSystem, "The server " + server + " is not in the server list.", "08001");
    // The server's own accounts decide who may sign on, whatever this workstation's settings say. A
    // start reads them on the connection it goes on with (opening a made server writes nothing, so
    // parallel sign-ons do not wait on each other); a session already on the server reads them apart,
    // outside the unit of work it may have open.
    std::map<std::string, std::string> accounts;
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> opened(nullptr, &sqlite3_close_v2);
    if (!found->IsRemote()) {
        bool read = false;
        if (s.db && UpperAscii(s.server.name) == UpperAscii(found->name)) {
            read = ReadServerAccounts(*found, accounts, &error);
        } else {
            opened.reset(OpenServerDatabase(*found, &error));
            read = opened && ReadServerAccounts(opened.get(), accounts, &error);
        }
        if (!read)
            return s.Fail(kCodeNoServer, kErrorSystem, "The server " + found->name + " cannot be reached: " + error,
                          "08001");
    }
    std::string signedUser;
    // A remote server checks the sign-on itself: signing on to it is the check.
    std::unique_ptr<RemoteServer> remote;
    remote::Failure remoteFailure;
    if (found->IsRemote() || !accounts.empty()) {
        // Whether the server said the user id or password is wrong (not only that it could not be asked).
        bool passwordRefused = false;
        auto valid = [&](const std::string& user, const std::string& pass) {
            if (found->IsRemote()) {
                remoteFailure = remote::Failure{};
                remote = RemoteServer::SignOn(*found, user, pass, remoteFailure);
                passwordRefused = !remote && remoteFailure.passwordRefused;
                return remote != nullptr;
            }
            const auto account = accounts.find(NormalUserId(user));
            passwordRefused = account == accounts.end() || !VerifyPassword(pass, account->second);
            return !passwordRefused;
        };
        const std::string keptUser = found->keptUser;
        auto boundFor = [&](const std::string& user) { return UpperAscii(found->name) + "\n" + UpperAscii(user); };
        bool settingsChanged = false;
        std::string user = userId, pass = password;
        bool checked = !user.empty() || !pass.empty();
        std::string keptProblem;
        if (!checked && !prompt && !found->keptSignOn.empty() && !keptUser.empty()) {
            const auto kept = OpenKeptPassword(found->keptSignOn, boundFor(keptUser));
            if (!kept) {
                // Its key is elsewhere (another session's secret store, a copy of the folder): it stays
                // for the place that can open it, and a person is asked here.
                keptProblem = "The sign-on kept for server " + found->name + " cannot be opened here: its key is "
                              "neither in this session's secret store nor in " + KeptSignOnKeyFile().string() + ".";
            } else if (valid(keptUser, *kept)) {
                user = keptUser;
                pass = *kept;
                checked = true;
            } else if (passwordRefused) {
                found->keptSignOn.clear();
                found->keptUser.clear();
                settingsChanged = true;
                keptProblem = "The server " + found->name + " refused the sign-on kept for " + keptUser +
                              " (the user id or password is not valid), so it is no longer kept.";
            } else {
                // The server could not be asked, or refused for another reason: the kept sign-on may be
                // good, so it stays for the next run.
                return s.Fail(remoteFailure.sqlCode, kErrorSql,
                              "The sign-on to server " + found->name + " failed: " + remoteFailure.text,
                              remoteFailure.sqlState);
            }
        }
        bool prompted = false, keep = false;
        if (!checked) {
            if (settingsChanged) {
                settings.PutServer(*found);
                settings.Save();
            }
            const bool canAsk = s.prompt && !scheduled && (!s.canAsk || s.canAsk());
            if (!canAsk)
                return s.Fail(kCodeSignOn, kErrorRequest,
                              (keptProblem.empty() ? "The server " + found->name +
                                                         " needs a sign-on, and none is kept for it on this computer."
                                                   : keptProblem) +
                                  " A run that nobody watches cannot ask for one; sign on once in the program's "
                                  "window and keep the sign-on.",
                              "08001");
            user = keptUser;
            if (!s.prompt(found->name, user, pass, keep))
                return s.Fail(kCodeCancelled, kErrorRequest, "The sign-on to server " + found->name + " was cancelled.",
                              "08001");
            prompted = true;
        }
        if (!remote && !valid(user, pass) && found->IsRemote())
            return s.Fail(remoteFailure.sqlCode, kErrorSql,
                          "The sign-on to server " + found->name + " failed: " + remoteFailure.text,
                          remoteFailure.sqlState);
        if (!found->IsRemote() && !valid(user, pass))
            return s.Fail(-30082, kErrorSql,
                          "SQL error -30082 (SQLSTATE 08001): the user id or password for server " + found->name +
                              " is not valid.",
                          "08001");
        if (prompted && keep) {
            found->keptUser = NormalUserId(user);
            found->keptSignOn = SealKeptPassword(pass, boundFor(found->keptUser));
            if (found->keptSignOn.empty())
                return s.Fail(kCodeFile, kErrorSystem, "The sign-on cannot be kept: its key cannot be made.");
            settingsChanged = true;
        } else if (prompted && !found->keptSignOn.empty()) {
            found->keptSignOn.clear();
            found->keptUser.clear();
            settingsChanged = true;
        }
        if (settingsChanged) {
            settings.PutServer(*found);
            if (!settings.Save()) return s.Fail(kCodeFile, kErrorSystem, "The product's settings cannot be written.");
        }
        signedUser = found->IsRemote() ? user : NormalUserId(user);
    } else {
        // A server without accounts checks nobody: the user is who the caller or the machine says.
        signedUser = !userId.empty() ? userId : MachineUserName();
    }
    // A new link to a remote server ends the queries that read through the old one.
    if (s.db && (remote || UpperAscii(s.server.name) != UpperAscii(found->name))) s.CloseDatabase();
    if (!s.db) {
        s.db = opened ? opened.release() : OpenServerDatabase(*found, &error);
        if (!s.db)
            return s.Fail(kCodeNoServer, kErrorSystem, "The server " + found->name + " cannot be reached: " + error,
                          "08001");
        sqlite3_progress_handler(s.db, 1000, ProgressCallback, &s);
        InstallPackageGuard(s.db, s.guard);
        if (remote && !remote->Register(s.db, &s)) {
            s.CloseDatabase();
            return s.Fail(kCodeNoServer, kErrorSystem, "The server " + found->name + " cannot be reached: its adaptor "
                          "cannot be made.", "08001");
        }
        s.remote = std::move(remote);
    }
    s.guard.user = NormalUserId(signedUser);
    if (s.remote) {
        // The public folders of a remote server are in its database: their tables are made on its
        // first use, and a user who may not make them learns why when the folders are first read.
        TrustedScope internal(s.guard);
        s.packageAttached =
            AttachRemotePackage(s.db, *s.remote, found->name, s.guard.user, &s.packageWrites, &s.packageProblem);
    }
    if (!s.remote || s.packageAttached) {
        // The server knows who signed on to it: its user list is what the public folders' grants offer.
        // Only users it lacks are written, so the start of a known user writes nothing.
        TrustedScope internal(s.guard);
        Statement known(s.db, "SELECT 1 FROM VYKWIN_USERS WHERE USERID = ?1");
        Statement add;
        bool added = false;
        std::vector<std::string> users{s.guard.user};
        for (const auto& [user, verifier] : accounts) users.push_back(user);
        for (const std::string& user : users) {
            if (user.empty()) continue;
            if (known) {
                known.Bind(1, user);
                const bool listed = sqlite3_step(known.get()) == SQLITE_ROW;
                sqlite3_reset(known.get());
                if (listed) continue;
            }
            if (!add) add = Statement(s.db, "INSERT OR IGNORE INTO VYKWIN_USERS(USERID) VALUES(?1)");
            if (!add) continue;
            sqlite3_reset(add.get());
            add.Bind(1, user);
            const long before = s.packageWrites;
            sqlite3_step(add.get());
            added = added || s.packageWrites > before;
        }
        // A remote server's unit of work is the session's until it commits; the user it learned
        // is the server's at once, as an embedded server's is.
        remote::Failure ignored;
        if (s.remote && added && !s.remote->Commit(ignored)) s.remote->TakeFailure();
    }
    s.server = *found;
    s.signedOn = true;
    s.ownersOnly = !found->IsRemote() && !accounts.empty();
    s.error = LastError{};
    return 0;
}

} // namespace

void Session::Reinitialize() {
    Impl& s = *impl_;
    s.Rollback();
    s.queries.clear();
    s.procs.clear();
    s.globals.clear();
}

const std::string& Session::ServerName() const { return impl_->server.name; }
bool Session::SignedOn() const { return impl_->signedOn; }

std::string Session::ResourceLimit(int id, const std::string& server) {
    if (server.empty() && impl_->signedOn) {
        const auto it = impl_->server.limits.find(id);
        return it != impl_->server.limits.end() ? it->second : DefaultResourceLimit(id);
    }
    const auto found = SettingsFile::Load().Server(server.empty() ? impl_->server.name : server);
    if (!found) return DefaultResourceLimit(id);
    const auto it = found->limits.find(id);
    return it != found->limits.end() ? it->second : DefaultResourceLimit(id);
}

std::string Session::ServerType(const std::string& server) {
    const auto found = SettingsFile::Load().Server(server);
    if (!found) {
        impl_->Fail(kCodeNoServer, kErrorSystem, "The server " + server + " is not in the server list.", "08001");
        return {};
    }
    return found->type;
}

int Session::CatalogId(const std::string& server) {
    const auto found = SettingsFile::Load().Server(server);
    return found ? found->catalogId : 0;
}

std::string Session::CatalogServerName(const std::string& server) {
    const auto found = SettingsFile::Load().Server(server);
    if (!found) return server;
    return found->catalogServer.empty() ? found->name : found->catalogServer;
}

// --- errors, cancel, variables ----------------------------------------------------------------

const LastError& Session::Error() const { return impl_->error; }
void Session::ResetError() { impl_->error = LastError{}; }
void Session::SetError(int code, int type, const std::string& text) { impl_->Fail(code, type, text); }

void Session::Cancel() {
    impl_->cancelFlag = true;
    if (impl_->running && impl_->db) sqlite3_interrupt(impl_->db);
}

bool Session::CancelFlag() const { return impl_->cancelFlag.load(); }
void Session::SetCancelFlag(bool value) { impl_->cancelFlag = value; }
void Session::SetYieldHook(std::function<void()> hook) { impl_->yieldHook = std::move(hook); }
bool Session::Busy() const { return impl_->running.load(); }

int Session::SetGlobalVariable(const std::string& name, const std::string& value) {
    std::string key = UpperAscii(name);
    if (!key.empty() && key[0] == '&') key.erase(0, 1);
    if (key.empty()) return impl_->Fail(kCodeBadArgument, kErrorRequest, "A global variable needs a name.");
    impl_->globals[key] = value;
    return 0;
}

std::string Session::GlobalVariable(const std::string& name) const {
    std::string key = UpperAscii(name);
    if (!key.empty() && key[0] == '&') key.erase(0, 1);
    const auto it = impl_->globals.find(key);
    return it == impl_->globals.end() ? std::string() : it->second;
}

int Session::Commit() { return impl_->Commit(); }
int Session::Rollback() { return impl_->Rollback(); }
bool Session::InTransaction() const { return impl_->inWork; }

} // namespace vyk::vykwin
