// The window table in the machine folder: handles, owners, classes, titles, show states, messages.
//
// Stands in for the window manager's handle table. "windows.sqlite" in the machine folder holds one
// row per window with its owner's process id and start time (so a reused process id does not revive
// a dead owner's windows), the foreground window, queued messages and registered message names.
// WAL mode and a busy time-out let processes share it; at most one transaction per call. Safe across
// threads (one mutex) and processes.
#include "platform/win32/window_table.h"
#include "platform/win32/machine.h"
#include "platform/win32/store.h"
#include "platform/win32/wal_index.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace vyk::windows::table {

namespace {

constexpr std::uint32_t kFirst = 0x10000;

// Handle number <-> row id: even numbers above 0x10000, as window handles look on Windows.
std::uint32_t ToHandle(sqlite3_int64 id) { return kFirst + static_cast<std::uint32_t>(id) * 2; }
sqlite3_int64 ToId(std::uint32_t h) { return h < kFirst || (h & 1) ? -1 : static_cast<sqlite3_int64>((h - kFirst) / 2); }

// The start time of a process in clock ticks since boot (0 when it is not running).
std::uint64_t StartTime(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 20 && rest >> field; ++i) {
        if (i == 1 && field == "Z")
            return 0; // a zombie has ended
        if (i == 19)
            return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

// A statement prepared once per connection, by its SQL text's address (the texts are literals).
struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

// A poll that found nothing for a process, with the log index header read just before it.
struct EmptySeen {
    bool valid = false;
    std::uint32_t pid = 0;
    vyk::wal::Header header{};
};

// What this process knows of its own windows' rows and of the machine-wide numbers, as of one
// reading of the log index header. While the header reads the same, nobody has committed since, so
// a read is answered from here and a write that would change nothing is not made: a start sets the
// same visibility, parent and foreground over and over, and each write is a transaction with its
// file locks. Rows of other processes are never kept: their owner can end without a commit.
struct Known {
    bool valid = false;
    std::uint32_t pid = 0; // a forked child knows nothing of its parent's windows
    vyk::wal::Header header{};
    std::unordered_map<std::uint32_t, Row> rows;
    std::unordered_map<std::string, std::uint32_t> states;

    void Forget() {
        valid = false;
        rows.clear();
        states.clear();
    }
};

struct Db {
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string home;
    std::uint64_t myStart = StartTime(static_cast<std::uint32_t>(getpid()));
    std::unordered_map<const char*, Cached> statements;
    vyk::wal::IndexView walIndex;
    EmptySeen noMessages, noSent;
    Known known;

    void Close() {
        for (auto& [sql, c] : statements)
            sqlite3_finalize(c.stmt);
        statements.clear();
        walIndex.Forget();
        noMessages.valid = noSent.valid = false;
        known.Forget();
        vyk::store::Close(db);
        db = nullptr;
        home.clear();
    }
};

Db& TheDb() {
    static Db* d = new Db;
    return *d;
}

// The table holds only what live processes made (their windows, queued messages, registered names),
// none of which outlives them, so it is never synced to the disk: a new folder's table costs no
// syncs, nor does folding its log. Only an operating system crash can then leave it damaged; the next
// process to open it finds the damage and starts a new table, as empty as it would be after a restart.
constexpr const char* kJournal = "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL;";

// The table's set-up: its tables, and its log never synced.
vyk::store::SetUp TableSetUp() {
    vyk::store::SetUp setUp;
    setUp.journal = kJournal;
    setUp.version = 1;
    setUp.tables = R"sql(
CREATE TABLE IF NOT EXISTS windows(id INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER NOT NULL,
  start INTEGER NOT NULL, class BLOB NOT NULL, title BLOB NOT NULL, visible INTEGER NOT NULL DEFAULT 0,
  show INTEGER NOT NULL DEFAULT 1, parent INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS state(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, hwnd INTEGER NOT NULL,
  pid INTEGER NOT NULL, msg INTEGER NOT NULL, wparam INTEGER NOT NULL, lparam INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS atoms(id INTEGER PRIMARY KEY AUTOINCREMENT, fold BLOB NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS answering(hwnd INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS sent(id INTEGER PRIMARY KEY AUTOINCREMENT, hwnd INTEGER NOT NULL, pid INTEGER NOT NULL,
  msg INTEGER NOT NULL, wparam INTEGER NOT NULL, lparam INTEGER NOT NULL, sender INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0, result INTEGER NOT NULL DEFAULT 0);
)sql";
    return setUp;
}

bool Ensure(Db& d) {
    if (d.db && vyk::machine::IsFolderKey(d.home))
        return true;
    std::string home = vyk::machine::FolderKey();
    d.Close();
    std::string file;
    try {
        file = (vyk::machine::Folder() / "windows.sqlite").string();
    } catch (...) {
        return false;
    }
    const vyk::store::SetUp setUp = TableSetUp();
    sqlite3* db = nullptr;
    int rc = vyk::store::Open(file, setUp, db);
    if (vyk::store::Damaged(rc)) {
        std::fprintf(stderr, "The window table %s was damaged and is started anew.\n", file.c_str());
        for (const char* suffix : {"-wal", "-shm", ""})
            std::remove((file + suffix).c_str());
        rc = vyk::store::Open(file, setUp, db);
    }
    if (rc != SQLITE_OK)
        return false;
    d.db = db;
    d.home = home;
    return true;
}

// One use of a statement of the connection's cache; reset for the next use when the scope ends.
// A statement already in use by an outer scope gets a copy of its own for this one.
class Query {
public:
    Query(Db& d, const char* sql) {
        Cached& c = d.statements[sql];
        if (!c.stmt)
            sqlite3_prepare_v3(d.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &c.stmt, nullptr);
        if (c.stmt && !c.inUse) {
            s_ = c.stmt;
            cached_ = &c;
            c.inUse = true;
        } else {
            sqlite3_prepare_v2(d.db, sql, -1, &s_, nullptr);
        }
    }
    ~Query() {
        if (cached_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
            cached_->inUse = false;
        } else {
            sqlite3_finalize(s_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool Ok() const { return s_ != nullptr; }
    Query& Int(int i, sqlite3_int64 v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Query& Text(int i, const std::string& v) {
        sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
    sqlite3_int64 I(int c) { return sqlite3_column_int64(s_, c); }
    std::string T(int c) {
        const void* p = sqlite3_column_blob(s_, c);
        int n = sqlite3_column_bytes(s_, c);
        return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* s_ = nullptr;
    Cached* cached_ = nullptr;
};

bool Alive(Db& d, std::uint32_t pid, std::uint64_t start) {
    if (pid == static_cast<std::uint32_t>(getpid()))
        return start == d.myStart;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return StartTime(pid) == start;
}

Row ReadRow(Query& q) {
    Row r;
    r.hwnd = ToHandle(q.I(0));
    r.pid = static_cast<std::uint32_t>(q.I(1));
    r.className = q.T(3);
    r.title = q.T(4);
    r.visible = q.I(5) != 0;
    r.show = static_cast<int>(q.I(6));
    r.parent = static_cast<std::uint32_t>(q.I(7));
    return r;
}

// The header word every commit counts up (a WalIndexHdr's iChange), in each of the two copies.
constexpr std::size_t kChangeWords[] = {2, 14};

// Reads the header into `now`: true when what is known still holds. Otherwise what was known is
// dropped, and knowing starts afresh from `now` (what a read made after it finds may be kept).
bool StillKnown(Db& d, vyk::wal::Header& now) {
    const bool have = d.walIndex.Read(d.db, now);
    const auto pid = static_cast<std::uint32_t>(getpid());
    if (have && d.known.valid && d.known.pid == pid && now == d.known.header)
        return true;
    d.known.Forget();
    d.known.valid = have;
    d.known.pid = pid;
    d.known.header = now;
    return false;
}

// After this process's own write, begun when the header read `before`: when the write's commit is the
// only one since (or there was none: SQLite commits nothing for a row rewritten with its own values),
// `apply` brings what is known up to it; otherwise it is all dropped.
void AfterWrite(Db& d, const vyk::wal::Header& before, bool wrote, const std::function<void(Known&)>& apply) {
    vyk::wal::Header after;
    bool ours = wrote && d.known.valid && d.walIndex.Read(d.db, after);
    if (ours && after != before)
        for (std::size_t w : kChangeWords)
            ours = ours && after[w] == before[w] + 1;
    if (!ours) {
        d.known.Forget();
        return;
    }
    apply(d.known);
    d.known.header = after;
}

bool Own(Db& d, const Row& r, std::uint64_t start) {
    return r.pid == static_cast<std::uint32_t>(getpid()) && start == d.myStart;
}

void DropDead(Db& d, const std::vector<sqlite3_int64>& ids) {
    for (auto id : ids) {
        Query q(d, "DELETE FROM windows WHERE id = ?1");
        q.Int(1, id).Step();
    }
}

// One statement's effect on a live window; false when the window is gone or the store failed.
// `change` makes the same change to a known row and says whether it changed anything.
bool Update(std::uint32_t hwnd, const char* sql, const std::function<void(Query&)>& bind,
            const std::function<bool(Row&)>& change) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d) || ToId(hwnd) < 0)
        return false;
    vyk::wal::Header before;
    if (StillKnown(d, before)) {
        if (auto it = d.known.rows.find(hwnd); it != d.known.rows.end()) {
            Row copy = it->second;
            if (!change(copy))
                return true;
        }
    }
    bool wrote = false;
    {
        Query q(d, sql);
        q.Int(1, ToId(hwnd));
        bind(q);
        wrote = q.Step() == SQLITE_DONE && sqlite3_changes(d.db) > 0;
    }
    AfterWrite(d, before, wrote, [&](Known& k) {
        if (auto it = k.rows.find(hwnd); it != k.rows.end())
            change(it->second);
    });
    return wrote;
}

} // namespace

std::uint32_t Insert(const std::string& className, const std::string& title, std::uint32_t parent, bool visible) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return 0;
    vyk::wal::Header before;
    StillKnown(d, before);
    sqlite3_int64 id = 0;
    {
        Query q(d, "INSERT INTO windows(pid, start, class, title, visible, parent) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        q.Int(1, getpid())
            .Int(2, static_cast<sqlite3_int64>(d.myStart))
            .Text(3, className)
            .Text(4, title)
            .Int(5, visible ? 1 : 0)
            .Int(6, parent);
        if (q.Step() == SQLITE_DONE)
            id = sqlite3_last_insert_rowid(d.db);
    }
    AfterWrite(d, before, id > 0, [&](Known& k) {
        Row r;
        r.hwnd = ToHandle(id);
        r.pid = static_cast<std::uint32_t>(getpid());
        r.className = className;
        r.title = title;
        r.visible = visible;
        r.parent = parent;
        k.rows[r.hwnd] = std::move(r);
    });
    if (id <= 0 || id > 0x7FFF0000ll)
        return 0;
    return ToHandle(id);
}

std::optional<Row> Get(std::uint32_t hwnd) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d) || ToId(hwnd) < 0)
        return std::nullopt;
    vyk::wal::Header now;
    if (StillKnown(d, now)) {
        if (auto it = d.known.rows.find(hwnd); it != d.known.rows.end())
            return it->second;
    }
    Query q(d, "SELECT id, pid, start, class, title, visible, show, parent FROM windows WHERE id = ?1");
    q.Int(1, ToId(hwnd));
    if (q.Step() != SQLITE_ROW)
        return std::nullopt;
    if (!Alive(d, static_cast<std::uint32_t>(q.I(1)), static_cast<std::uint64_t>(q.I(2)))) {
        sqlite3_int64 id = q.I(0);
        DropDead(d, {id});
        return std::nullopt;
    }
    Row row = ReadRow(q);
    if (d.known.valid && Own(d, row, static_cast<std::uint64_t>(q.I(2))))
        d.known.rows[row.hwnd] = row;
    return row;
}

std::vector<Row> List(bool topLevelOnly) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    std::vector<Row> rows;
    if (!Ensure(d))
        return rows;
    std::vector<sqlite3_int64> dead;
    {
        Query q(d, topLevelOnly ? "SELECT id, pid, start, class, title, visible, show, parent FROM windows "
                                     "WHERE parent = 0 ORDER BY id"
                                   : "SELECT id, pid, start, class, title, visible, show, parent FROM windows "
                                     "ORDER BY id");
        while (q.Step() == SQLITE_ROW) {
            if (Alive(d, static_cast<std::uint32_t>(q.I(1)), static_cast<std::uint64_t>(q.I(2))))
                rows.push_back(ReadRow(q));
            else
                dead.push_back(q.I(0));
        }
    }
    DropDead(d, dead);
    return rows;
}

bool SetTitle(std::uint32_t hwnd, const std::string& title) {
    return Update(hwnd, "UPDATE windows SET title = ?2 WHERE id = ?1", [&](Query& q) { q.Text(2, title); },
                  [&](Row& r) { return std::exchange(r.title, title) != title; });
}

bool SetClass(std::uint32_t hwnd, const std::string& className) {
    return Update(hwnd, "UPDATE windows SET class = ?2 WHERE id = ?1", [&](Query& q) { q.Text(2, className); },
                  [&](Row& r) { return std::exchange(r.className, className) != className; });
}

bool SetVisible(std::uint32_t hwnd, bool visible, std::optional<int> show) {
    auto change = [&](Row& r) {
        bool changed = std::exchange(r.visible, visible) != visible;
        if (show)
            changed = std::exchange(r.show, *show) != *show || changed;
        return changed;
    };
    if (show)
        return Update(hwnd, "UPDATE windows SET visible = ?2, show = ?3 WHERE id = ?1",
                      [&](Query& q) { q.Int(2, visible ? 1 : 0).Int(3, *show); }, change);
    return Update(hwnd, "UPDATE windows SET visible = ?2 WHERE id = ?1", [&](Query& q) { q.Int(2, visible ? 1 : 0); },
                  change);
}

bool SetParent(std::uint32_t hwnd, std::uint32_t parent) {
    return Update(hwnd, "UPDATE windows SET parent = ?2 WHERE id = ?1", [&](Query& q) { q.Int(2, parent); },
                  [&](Row& r) { return std::exchange(r.parent, parent) != parent; });
}

std::vector<std::uint32_t> Remove(std::uint32_t hwnd) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    std::vector<std::uint32_t> removed;
    if (!Ensure(d) || ToId(hwnd) < 0)
        return removed;
    vyk::wal::Header before;
    StillKnown(d, before);
    sqlite3_exec(d.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::vector<std::uint32_t> pending = {hwnd};
    while (!pending.empty()) {
        std::uint32_t h = pending.back();
        pending.pop_back();
        {
            Query q(d, "SELECT id FROM windows WHERE parent = ?1");
            q.Int(1, h);
            while (q.Step() == SQLITE_ROW)
                pending.push_back(ToHandle(q.I(0)));
        }
        Query del(d, "DELETE FROM windows WHERE id = ?1");
        del.Int(1, ToId(h));
        if (del.Step() == SQLITE_DONE && sqlite3_changes(d.db) > 0)
            removed.push_back(h);
        Query msgs(d, "DELETE FROM messages WHERE hwnd = ?1");
        msgs.Int(1, h).Step();
        Query answering(d, "DELETE FROM answering WHERE hwnd = ?1");
        answering.Int(1, h).Step();
    }
    if (sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        removed.clear();
    }
    AfterWrite(d, before, !removed.empty(), [&](Known& k) {
        for (auto h : removed)
            k.rows.erase(h);
    });
    return removed;
}

bool SetState(const char* name, std::uint32_t value) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return false;
    vyk::wal::Header before;
    if (StillKnown(d, before)) {
        if (auto it = d.known.states.find(name); it != d.known.states.end() && it->second == value)
            return true;
    }
    bool wrote = false;
    {
        Query q(d, "INSERT INTO state(name, value) VALUES (?1, ?2) "
                      "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
        q.Text(1, name).Int(2, value);
        wrote = q.Step() == SQLITE_DONE;
    }
    AfterWrite(d, before, wrote, [&](Known& k) { k.states[name] = value; });
    return wrote;
}

std::uint32_t State(const char* name) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return 0;
    vyk::wal::Header now;
    if (StillKnown(d, now)) {
        if (auto it = d.known.states.find(name); it != d.known.states.end())
            return it->second;
    }
    Query q(d, "SELECT value FROM state WHERE name = ?1");
    q.Text(1, name);
    const int rc = q.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return 0;
    const std::uint32_t value = rc == SQLITE_ROW ? static_cast<std::uint32_t>(q.I(0)) : 0;
    if (d.known.valid)
        d.known.states[name] = value;
    return value;
}

bool SetForeground(std::uint32_t hwnd) { return SetState("foreground", hwnd); }

std::uint32_t Foreground() {
    std::uint32_t h = State("foreground");
    return h && Get(h) ? h : 0;
}

bool Post(std::uint32_t hwnd, std::uint32_t pid, UINT msg, WPARAM wParam, LPARAM lParam) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return false;
    Query q(d, "INSERT INTO messages(hwnd, pid, msg, wparam, lparam) VALUES (?1, ?2, ?3, ?4, ?5)");
    q.Int(1, hwnd).Int(2, pid).Int(3, msg).Int(4, static_cast<sqlite3_int64>(wParam)).Int(5, lParam);
    return q.Step() == SQLITE_DONE;
}

namespace {

// Most polls find nothing: a read says so without the write lock, which would hold up every other
// process's window calls. What is queued after this read is taken by the next poll, as it would be
// had it come after the taking transaction. While the log index header stays as it was just before
// a poll that found nothing, nobody has committed since, and the next poll answers without a
// transaction (every message loop turn polls, and each transaction takes file locks).
bool NothingFor(Db& d, EmptySeen& seen, const char* existsSql, std::uint32_t pid) {
    vyk::wal::Header header;
    const bool haveHeader = d.walIndex.Read(d.db, header);
    if (haveHeader && seen.valid && seen.pid == pid && seen.header == header)
        return true;
    Query any(d, existsSql);
    any.Int(1, pid);
    const bool nothing = any.Step() == SQLITE_ROW && any.I(0) == 0;
    seen.valid = nothing && haveHeader;
    seen.pid = pid;
    seen.header = header;
    return nothing;
}

} // namespace

std::vector<Message> TakeFor(std::uint32_t pid) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    std::vector<Message> out;
    if (!Ensure(d))
        return out;
    if (NothingFor(d, d.noMessages, "SELECT EXISTS(SELECT 1 FROM messages WHERE pid = ?1)", pid))
        return out;
    sqlite3_exec(d.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    {
        Query q(d, "SELECT hwnd, msg, wparam, lparam FROM messages WHERE pid = ?1 ORDER BY id");
        q.Int(1, pid);
        while (q.Step() == SQLITE_ROW)
            out.push_back({static_cast<std::uint32_t>(q.I(0)), static_cast<UINT>(q.I(1)),
                           static_cast<WPARAM>(q.I(2)), static_cast<LPARAM>(q.I(3))});
    }
    Query del(d, "DELETE FROM messages WHERE pid = ?1");
    del.Int(1, pid);
    if (del.Step() != SQLITE_DONE || sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        out.clear();
    }
    return out;
}

bool SetAnswering(std::uint32_t hwnd, bool answering) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return false;
    Query q(d, answering ? "INSERT OR IGNORE INTO answering(hwnd) VALUES (?1)" : "DELETE FROM answering WHERE hwnd = ?1");
    q.Int(1, hwnd);
    return q.Step() == SQLITE_DONE;
}

bool Answering(std::uint32_t hwnd) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return false;
    Query q(d, "SELECT 1 FROM answering WHERE hwnd = ?1");
    q.Int(1, hwnd);
    return q.Step() == SQLITE_ROW;
}

std::int64_t Send(std::uint32_t hwnd, std::uint32_t pid, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t sender) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return 0;
    Query q(d, "INSERT INTO sent(hwnd, pid, msg, wparam, lparam, sender) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.Int(1, hwnd).Int(2, pid).Int(3, msg).Int(4, static_cast<sqlite3_int64>(wParam)).Int(5, lParam).Int(6, sender);
    if (q.Step() != SQLITE_DONE)
        return 0;
    return sqlite3_last_insert_rowid(d.db);
}

std::vector<SentMessage> TakeSentFor(std::uint32_t pid) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    std::vector<SentMessage> out;
    if (!Ensure(d))
        return out;
    if (NothingFor(d, d.noSent, "SELECT EXISTS(SELECT 1 FROM sent WHERE pid = ?1 AND state = 0)", pid))
        return out;
    sqlite3_exec(d.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    {
        Query q(d, "SELECT id, hwnd, msg, wparam, lparam, sender FROM sent WHERE pid = ?1 AND state = 0 ORDER BY id");
        q.Int(1, pid);
        while (q.Step() == SQLITE_ROW)
            out.push_back({q.I(0), static_cast<std::uint32_t>(q.I(1)), static_cast<UINT>(q.I(2)),
                           static_cast<WPARAM>(q.I(3)), static_cast<LPARAM>(q.I(4)), static_cast<std::uint32_t>(q.I(5))});
    }
    Query mark(d, "UPDATE sent SET state = 1 WHERE pid = ?1 AND state = 0");
    mark.Int(1, pid);
    if (mark.Step() != SQLITE_DONE || sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        out.clear();
    }
    return out;
}

bool Reply(std::int64_t id, LRESULT result) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return false;
    Query q(d, "UPDATE sent SET state = 2, result = ?2 WHERE id = ?1");
    q.Int(1, id).Int(2, result);
    return q.Step() == SQLITE_DONE;
}

std::optional<LRESULT> Replied(std::int64_t id) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return std::nullopt;
    std::optional<LRESULT> result;
    {
        Query q(d, "SELECT result FROM sent WHERE id = ?1 AND state = 2");
        q.Int(1, id);
        if (q.Step() == SQLITE_ROW)
            result = static_cast<LRESULT>(q.I(0));
    }
    if (result) {
        Query del(d, "DELETE FROM sent WHERE id = ?1");
        del.Int(1, id);
        del.Step();
    }
    return result;
}

void Withdraw(std::int64_t id) {
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return;
    Query del(d, "DELETE FROM sent WHERE id = ?1");
    del.Int(1, id);
    del.Step();
}

UINT Atom(const std::string& name) {
    std::string fold = name;
    for (char& c : fold)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    Db& d = TheDb();
    std::lock_guard lock(d.mutex);
    if (!Ensure(d))
        return 0;
    {
        Query ins(d, "INSERT OR IGNORE INTO atoms(fold) VALUES (?1)");
        ins.Text(1, fold);
        if (ins.Step() != SQLITE_DONE)
            return 0;
    }
    Query q(d, "SELECT id FROM atoms WHERE fold = ?1");
    q.Text(1, fold);
    if (q.Step() != SQLITE_ROW)
        return 0;
    sqlite3_int64 id = q.I(0);
    return id > 0x3FFF ? 0 : static_cast<UINT>(0xC000 + id - 1);
}

} // namespace vyk::windows::table
