// The registry's keys and values, kept in "registry.sqlite" in the machine folder.
//
// Stands in for the registry hives. Tables: keys(id, parent, name, fold, readonly) and
// vals(id, key, name, fold, type, data); "fold" is the upper-cased name, so names match without
// regard to case, keep their case, and subkeys list in the order of their folded bytes; values list
// by id, which is their creation order (a new row takes an id above every other; a replaced value
// keeps its row). Key ids are never reused, so a handle to a deleted key cannot reach a newer one. WAL mode with a busy time-out lets several
// processes share the file; each call is one transaction. A store that cannot be read (corrupt, not
// a database, or failing the integrity check made when a process opens it) is never rewritten:
// calls fail with ERROR_BADDB until it is repaired. Safe across threads (one mutex over the
// connection) and processes.
//
// Listing by index reads a key's whole list of subkeys (or values) once and answers the following
// indexes from that copy, so walking n entries costs O(n), not O(n^2). The copy is kept only while
// the store is unchanged: it carries the store's version (SQLite's data_version, which moves when
// another connection commits, with this connection's change count) and is read again as soon as
// either differs, so an index always names what is at that place now.
//
// Opening a key by path and reading a value are served the same way: the steps of a path walk
// (parent and name to child, or "no such child") and a key's values, read whole on first use, are
// kept while the store's version stays what it was when they were read. Each call first reads the
// version (one statement, which sees another process's commit) and drops every kept answer when it
// moved, so a call never answers from before the latest commit of any process.
//
// A write of this process does not drop them: once it has committed, the answers it touched are
// mended (or dropped) and the rest carry its change count, so the next call still drops them all if
// data_version shows another process's commit since they were read (KeepAcrossWrite).
//
// A write group makes the writes of one thread one transaction, begun at its first write that
// changes something (BEGIN IMMEDIATE: its reads never have to wait to become a write) and ended
// with the group. Each call in it is a savepoint, so a failed call undoes only itself, as alone;
// the group then fails and undoes the rest. The group holds the connection's mutex from start to
// end, so another thread's calls wait instead of joining it. The kept answers are mended as each
// write is made, as they are true for this connection from then on; a group undone drops them all.
#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/machine.h"
#include "platform/win32/store.h"
#include "platform/win32/wal_index.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <mutex>
#include <sqlite3.h>

namespace vyk::registry {

namespace {

std::atomic<int> gBusyTimeoutMs{15000};
std::atomic<std::uint64_t> gVmSteps{0};

void FoldInPlace(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

std::string Fold(std::string_view name) {
    std::string out(name);
    FoldInPlace(out);
    return out;
}

// The folded name in a buffer the caller keeps, for a look-up that needs no string of its own: most
// calls only look up, and a path seldom fits a string's inline buffer.
std::string_view FoldInto(std::string& buffer, std::string_view name) {
    buffer.assign(name);
    FoldInPlace(buffer);
    return buffer;
}

void NoteDamage();

// An answer that says the store is damaged refuses it from then on (NoteDamage).
LONG FromSqlite(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        NoteDamage();
        return ERROR_BADDB;
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// A prepared statement that resets itself after each use.
class Stmt {
public:
    Stmt() = default;
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Prepared at its first use: most runs use a few of the connection's statements. A statement
    // that cannot be prepared stays null, and every call with it fails as a misuse.
    void Set(sqlite3* db, const char* sql) {
        Reset();
        db_ = db;
        sql_ = sql;
    }
    sqlite3_stmt* Get() {
        if (!stmt_ && db_)
            sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        return stmt_;
    }
    void Reset() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    const char* sql_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Binds and steps a statement, resetting it when the scope ends.
class Use {
public:
    explicit Use(Stmt& s) : s_(s.Get()) {}
    ~Use() {
        if (!s_)
            return;
        gVmSteps.fetch_add(static_cast<std::uint64_t>(sqlite3_stmt_status(s_, SQLITE_STMTSTATUS_VM_STEP, 1)),
                           std::memory_order_relaxed);
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Use& Int(int i, sqlite3_int64 v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Use& Blob(int i, std::string_view v) {
        // A zero-length blob must still be a blob, not NULL.
        sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return sqlite3_step(s_); }
    sqlite3_int64 ColInt(int c) { return sqlite3_column_int64(s_, c); }
    bool ColNull(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    std::string ColBlob(int c) {
        const void* p = sqlite3_column_blob(s_, c);
        int n = sqlite3_column_bytes(s_, c);
        return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* s_;
};

// What the store held when a list was read: another commit or a change of ours makes it stale.
struct StoreVersion {
    sqlite3_int64 data = 0;
    sqlite3_int64 changes = 0;
    bool operator==(const StoreVersion&) const = default;
};

// One key's subkeys (in fold order) or values (in creation order) as of a version.
template <class Entry>
struct Listing {
    StoreVersion version;
    std::uint64_t lastUse = 0;
    std::vector<Entry> entries;
};

// Listings of the keys enumerated most recently; a few, so nested walks (a key, then each subkey)
// keep the outer list while the inner ones come and go.
template <class Entry>
class ListingCache {
public:
    static constexpr size_t kKeys = 16;

    Listing<Entry>* Find(KeyId id, const StoreVersion& version) {
        auto it = map_.find(id);
        if (it == map_.end() || !(it->second.version == version))
            return nullptr;
        it->second.lastUse = ++tick_;
        return &it->second;
    }
    Listing<Entry>& Put(KeyId id, const StoreVersion& version, std::vector<Entry> entries) {
        if (map_.size() >= kKeys && !map_.contains(id)) {
            auto oldest = map_.begin();
            for (auto it = map_.begin(); it != map_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            map_.erase(oldest);
        }
        Listing<Entry>& l = map_[id];
        l.version = version;
        l.lastUse = ++tick_;
        l.entries = std::move(entries);
        return l;
    }
    void Clear() { map_.clear(); }
    void Drop(KeyId id) { map_.erase(id); }
    // Listings a write of this connection left alone are as true after it as before.
    void Restamp(sqlite3_int64 changesBefore, sqlite3_int64 changesAfter) {
        for (auto& [id, listing] : map_)
            if (listing.version.changes == changesBefore)
                listing.version.changes = changesAfter;
    }

private:
    std::map<KeyId, Listing<Entry>> map_;
    std::uint64_t tick_ = 0;
};

// One step of a path walk: the child's id (0: there is no such child) and its read-only flag.
struct ChildRef {
    KeyId id = 0;
    bool readOnly = false;
};

struct ChildName {
    KeyId parent;
    std::string fold;
};

// The same, to look up without making the string.
struct ChildNameView {
    KeyId parent;
    std::string_view fold;
};

struct ChildNameHash {
    using is_transparent = void;
    size_t operator()(const ChildName& c) const { return (*this)(ChildNameView{c.parent, c.fold}); }
    size_t operator()(const ChildNameView& c) const {
        return std::hash<std::string_view>()(c.fold) ^ (std::hash<KeyId>()(c.parent) * 1099511628211ull);
    }
};

struct ChildNameEqual {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
        return a.parent == b.parent && std::string_view(a.fold) == std::string_view(b.fold);
    }
};

using ChildMap = std::unordered_map<ChildName, ChildRef, ChildNameHash, ChildNameEqual>;
using ChildSet = std::unordered_set<ChildName, ChildNameHash, ChildNameEqual>;

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// A key's values by folded name, read in one go.
struct KeyValues {
    std::unordered_map<std::string, Value, NameHash, std::equal_to<>> byFold;
};

constexpr int kMissesBeforeListing = 3;

// Answers kept while the store's version stays the one they were read at, or brought up to date by
// this connection's own writes (the edits below, each exact for what its write committed).
struct ReadCache {
    static constexpr size_t kMaxEntries = 65536;
    // An edit that must look through every kept step drops them all instead past this many.
    static constexpr size_t kMaxScanned = 4096;

    bool known = false;
    StoreVersion version;
    ChildMap children;
    ChildMap paths; // a whole sub-key path as written, to the key it names
    ChildSet missingPaths; // the same, naming no key
    std::string scratch; // FoldInto's buffer
    std::unordered_map<KeyId, bool> readOnly; // keys known to exist, with their read-only flag
    std::unordered_map<KeyId, KeyValues> values;
    // A walk that keeps opening keys of one parent (a tree read key by key) reads the parent's
    // children, and then their values, in one statement instead of one per key. Only a parent met
    // several times in a row at one version, with no write of this connection between, is listed:
    // a writer between opens costs no listing, and a reader of one or two keys among thousands of
    // siblings between its writes (a run list reading its next favourite after each report's
    // history entry, that entry looking for its free name) keeps only those. A parent with more
    // children than kSmallListing is listed only for a longer run of opens (kMissesBeforeLargeListing).
    std::unordered_map<KeyId, KeyId> parentOf;
    struct Misses {
        int count = 0;
        int listAt = kMissesBeforeListing; // the count at which a listing is tried next
    };
    std::unordered_map<KeyId, Misses> childMisses;
    std::unordered_map<KeyId, int> valueMisses;
    struct Listed {
        DWORD children = 0; // how many the parent has, kept true by the edits below
        bool values = false; // their values are kept too
    };
    std::unordered_map<KeyId, Listed> listed; // parents whose children are all kept

    void Clear() {
        children.clear();
        paths.clear();
        missingPaths.clear();
        readOnly.clear();
        values.clear();
        parentOf.clear();
        childMisses.clear();
        valueMisses.clear();
        listed.clear();
    }
    // Bounds memory in a long-lived reader: starting over costs one re-read per key.
    void Trim() {
        if (children.size() + paths.size() + missingPaths.size() + readOnly.size() + values.size() > kMaxEntries)
            Clear();
    }

    // A value set: a replaced one keeps its row and the case of its name.
    void ValueSet(KeyId key, std::string fold, std::string_view name, DWORD type, std::string_view data) {
        auto kv = values.find(key);
        if (kv == values.end())
            return;
        auto [it, added] = kv->second.byFold.try_emplace(std::move(fold));
        if (added)
            it->second.name = name;
        it->second.type = type;
        it->second.data = data;
    }
    void ValueDeleted(KeyId key, std::string_view fold) {
        if (auto kv = values.find(key); kv != values.end())
            if (auto it = kv->second.byFold.find(fold); it != kv->second.byFold.end())
                kv->second.byFold.erase(it);
    }
    // A new key has no values and no subkeys, and may be what a path that named nothing names now.
    void KeyCreated(KeyId parent, KeyId child, std::string fold) {
        if (auto l = listed.find(parent); l != listed.end())
            ++l->second.children;
        children[ChildName{parent, std::move(fold)}] = ChildRef{child, false};
        readOnly[child] = false;
        parentOf[child] = parent;
        values[child];
        missingPaths.clear();
    }
    // Every kept answer that names the key, or starts from it (a start that is gone gives
    // ERROR_KEY_DELETED, not an answer kept from before). It had no subkeys.
    void KeyDeleted(KeyId key) {
        if (children.size() + paths.size() + missingPaths.size() > kMaxScanned) {
            Clear();
            return;
        }
        std::erase_if(children, [key](const auto& e) { return e.first.parent == key || e.second.id == key; });
        std::erase_if(paths, [key](const auto& e) { return e.first.parent == key || e.second.id == key; });
        std::erase_if(missingPaths, [key](const ChildName& e) { return e.parent == key; });
        if (auto p = parentOf.find(key); p != parentOf.end())
            if (auto l = listed.find(p->second); l != listed.end() && l->second.children > 0)
                --l->second.children;
        readOnly.erase(key);
        values.erase(key);
        parentOf.erase(key);
        childMisses.erase(key);
        valueMisses.erase(key);
        listed.erase(key);
    }
    void ReadOnlySet(KeyId key, bool flag) {
        if (children.size() + paths.size() > kMaxScanned) {
            Clear();
            return;
        }
        if (auto it = readOnly.find(key); it != readOnly.end())
            it->second = flag;
        for (ChildMap* m : {&children, &paths})
            for (auto& [name, ref] : *m)
                if (ref.id == key)
                    ref.readOnly = flag;
    }
};

// The store's version as of a header reading, reused while the header and this connection's change
// count stay the same; a read transaction per call costs several file-lock system calls.
struct QuickVersion {
    bool valid = false;
    vyk::wal::Header header{};
    sqlite3_int64 changes = 0;
    StoreVersion version;
};

struct Connection {
    sqlite3* db = nullptr;
    std::string home; // the machine folder it was opened for (vyk::machine::FolderKey)
    std::uint64_t generation = 0;
    std::map<std::string, std::uint64_t> generations; // one per machine folder, kept across reopens
    // A statement found the store damaged: every call is refused until the connection is closed, and
    // the next opening checks the store whole.
    bool damaged = false;
    Stmt findChild, insertKey, keyExists, keyReadOnly, childCount, deleteKey, deleteKeyValues, upsertValue,
        deleteValue, enumKeys, enumValues, counts, subKeyCount, childBeyond, setReadOnly, begin, commit, rollback,
        updateValue, dataVersion, beginRead, listChildren, listChildValues, savepoint, release, rollbackTo;
    ListingCache<std::string> subKeys;
    ListingCache<Value> values;
    ReadCache reads;
    QuickVersion quick;
    // The connection's own mapping of the write-ahead log's index; it stays mapped, at this address,
    // until the connection closes.
    vyk::wal::IndexView walIndex;

    void Close() {
        for (Stmt* s : {&findChild, &insertKey, &keyExists, &keyReadOnly, &childCount, &deleteKey, &deleteKeyValues,
                        &upsertValue, &deleteValue, &enumKeys, &enumValues, &counts, &subKeyCount, &childBeyond,
                        &setReadOnly, &begin, &commit, &rollback, &updateValue, &dataVersion, &beginRead,
                        &listChildren, &listChildValues, &savepoint, &release, &rollbackTo})
            s->Reset();
        subKeys.Clear();
        values.Clear();
        reads.Clear();
        reads.known = false;
        quick.valid = false;
        walIndex.Forget();
        vyk::store::Close(db);
        db = nullptr;
        generation = 0;
        damaged = false;
    }
};

// Recursive: a write group holds it across the calls made in it.
std::recursive_mutex gMutex;
Connection gConn;

void NoteDamage() {
    // A store refused at its opening is left unopened, and checked again at the next call.
    if (!gConn.db || gConn.damaged)
        return;
    vyk::store::Distrust(gConn.db);
    gConn.damaged = true;
}

// The write group of the thread holding gMutex (none when depth is 0).
struct Group {
    int depth = 0;
    // Its transaction is open on this connection.
    sqlite3* db = nullptr;
    // The first failure in it: every write asked for after it fails the same way.
    LONG failed = ERROR_SUCCESS;
};
Group gGroup;

constexpr int kSchemaVersion = 1;
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name BLOB NOT NULL,
  fold BLOB NOT NULL,
  readonly INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  fold BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
  (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),
  (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
  (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
)sql";

// Opens the store of the current machine folder when the connection is for another one (or none).
LONG Ensure() {
    if (gConn.db && vyk::machine::IsFolderKey(gConn.home))
        return gConn.damaged ? ERROR_BADDB : ERROR_SUCCESS;
    // A group's writes all go to the store it began in, or nowhere.
    if (gGroup.db) {
        if (gGroup.failed == ERROR_SUCCESS)
            gGroup.failed = ERROR_REGISTRY_IO_FAILED;
        return gGroup.failed;
    }
    std::string home = vyk::machine::FolderKey();
    gConn.Close();
    std::filesystem::path file;
    try {
        file = vyk::machine::Folder() / "registry.sqlite";
    } catch (...) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    vyk::store::SetUp setUp;
    setUp.tables = kSchema;
    setUp.version = kSchemaVersion;
    setUp.busyMs = gBusyTimeoutMs.load();
    sqlite3* db = nullptr;
    const int rc = vyk::store::Open(file.string(), setUp, db);
    if (rc != SQLITE_OK)
        return FromSqlite(rc);
    gConn.db = db;
    struct {
        Stmt* s;
        const char* sql;
    } statements[] = {
        {&gConn.findChild, "SELECT id, readonly FROM keys WHERE parent = ?1 AND fold = ?2"},
        {&gConn.insertKey, "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)"},
        {&gConn.keyExists, "SELECT 1 FROM keys WHERE id = ?1"},
        {&gConn.keyReadOnly, "SELECT readonly FROM keys WHERE id = ?1"},
        {&gConn.childCount, "SELECT EXISTS(SELECT 1 FROM keys WHERE parent = ?1)"},
        {&gConn.deleteKey, "DELETE FROM keys WHERE id = ?1"},
        {&gConn.deleteKeyValues, "DELETE FROM vals WHERE key = ?1"},
        {&gConn.upsertValue,
         "INSERT INTO vals(key, name, fold, type, data) SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS(SELECT 1 FROM keys "
         "WHERE id = ?1) ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"},
        {&gConn.updateValue, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND fold = ?2"},
        {&gConn.deleteValue, "DELETE FROM vals WHERE key = ?1 AND fold = ?2"},
        {&gConn.enumKeys, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold"},
        {&gConn.enumValues, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id"},
        {&gConn.dataVersion, "PRAGMA data_version"},
        {&gConn.listChildren, "SELECT id, readonly, name FROM keys WHERE parent = ?1 LIMIT ?2"},
        {&gConn.listChildValues,
         "SELECT k.id, v.name, v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id WHERE k.parent = ?1 "
         "LIMIT ?2"},
        {&gConn.counts,
         "SELECT (SELECT count(*) FROM keys WHERE parent = ?1), (SELECT coalesce(max(length(name)), 0) FROM keys "
         "WHERE parent = ?1), (SELECT count(*) FROM vals WHERE key = ?1), (SELECT coalesce(max(length(name)), 0) "
         "FROM vals WHERE key = ?1), (SELECT coalesce(max(length(data)), 0) FROM vals WHERE key = ?1)"},
        // The key index alone answers it; the longest name would need every subkey's row.
        {&gConn.subKeyCount, "SELECT count(*) FROM keys WHERE parent = ?1"},
        {&gConn.childBeyond, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1 OFFSET ?2"},
        {&gConn.setReadOnly, "UPDATE keys SET readonly = ?2 WHERE id = ?1"},
        {&gConn.begin, "BEGIN IMMEDIATE"},
        {&gConn.beginRead, "BEGIN"},
        {&gConn.commit, "COMMIT"},
        {&gConn.rollback, "ROLLBACK"},
        {&gConn.savepoint, "SAVEPOINT one_call"},
        {&gConn.release, "RELEASE one_call"},
        {&gConn.rollbackTo, "ROLLBACK TO one_call"},
    };
    for (auto& st : statements)
        st.s->Set(db, st.sql);
    gConn.home = home;
    auto [it, added] = gConn.generations.emplace(home, gConn.generations.size() + 1);
    gConn.generation = it->second;
    return ERROR_SUCCESS;
}

// Called before a write's first statement: inside a group, begins the group's transaction if this
// is its first write, and refuses the write once the group has failed. Outside one it does nothing.
LONG JoinGroup() {
    if (gGroup.depth == 0)
        return ERROR_SUCCESS;
    if (gGroup.failed != ERROR_SUCCESS || gGroup.db)
        return gGroup.failed;
    const int rc = Use(gConn.begin).Step();
    if (rc != SQLITE_DONE)
        return gGroup.failed = FromSqlite(rc);
    gGroup.db = gConn.db;
    return ERROR_SUCCESS;
}

// Every kept answer, for when this connection's writes were undone after they were kept.
void ForgetKept() {
    gConn.subKeys.Clear();
    gConn.values.Clear();
    gConn.reads.Clear();
    gConn.reads.known = false;
    gConn.quick.valid = false;
}

// One writing transaction; rolled back unless committed. Inside a group it is a savepoint of the
// group's transaction, so a call that fails half-way undoes its own part and nothing else.
class WriteTxn {
public:
    WriteTxn() {
        if ((e_ = JoinGroup()) != ERROR_SUCCESS)
            return;
        nested_ = gGroup.depth > 0;
        const int rc = Use(nested_ ? gConn.savepoint : gConn.begin).Step();
        e_ = rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
    }
    ~WriteTxn() {
        if (e_ != ERROR_SUCCESS || committed_)
            return;
        if (!nested_) {
            Use(gConn.rollback).Step();
        } else if (!sqlite3_get_autocommit(gConn.db)) {
            Use(gConn.rollbackTo).Step();
            Use(gConn.release).Step();
        }
    }
    WriteTxn(const WriteTxn&) = delete;
    WriteTxn& operator=(const WriteTxn&) = delete;
    LONG Started() const { return e_; }
    LONG Commit() {
        int rc = Use(nested_ ? gConn.release : gConn.commit).Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        committed_ = true;
        return ERROR_SUCCESS;
    }

private:
    LONG e_;
    bool nested_ = false;
    bool committed_ = false;
};

// A read transaction over several statements, so they see one state of the store; its statements
// are prepared once, as a call may run thousands of them.
class ReadTxn {
public:
    // Inside a group's open transaction the statements already see one state: nothing to begin.
    ReadTxn() : joined_(!sqlite3_get_autocommit(gConn.db)) { rc_ = joined_ ? SQLITE_DONE : Use(gConn.beginRead).Step(); }
    ~ReadTxn() {
        if (rc_ == SQLITE_DONE && !joined_)
            Use(gConn.commit).Step();
    }
    ReadTxn(const ReadTxn&) = delete;
    ReadTxn& operator=(const ReadTxn&) = delete;
    bool Started() const { return rc_ == SQLITE_DONE; }

private:
    bool joined_;
    int rc_;
};

// Checks the connection and the handle's generation; roots are valid in every generation.
LONG Check(KeyRef key) {
    LONG e = Ensure();
    if (e != ERROR_SUCCESS)
        return e;
    if (key.id > kLocalMachine && key.generation != gConn.generation)
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS, ERROR_KEY_DELETED or a store error.
LONG Exists(KeyId id) {
    Use u(gConn.keyExists);
    u.Int(1, id);
    int rc = u.Step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : FromSqlite(rc);
}

// data_version alone misses this connection's own commits; its change count covers those. The
// header is read before the version, so a commit between the two only makes the next call look again.
LONG CurrentVersion(StoreVersion& version) {
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    vyk::wal::Header header;
    const bool haveHeader = gConn.walIndex.Read(gConn.db, header);
    QuickVersion& q = gConn.quick;
    if (haveHeader && q.valid && q.header == header && q.changes == changes) {
        version = q.version;
        return ERROR_SUCCESS;
    }
    Use u(gConn.dataVersion);
    int rc = u.Step();
    if (rc != SQLITE_ROW) {
        q.valid = false;
        return FromSqlite(rc);
    }
    version.data = u.ColInt(0);
    version.changes = changes;
    q.valid = haveHeader;
    q.header = header;
    q.changes = changes;
    q.version = version;
    return ERROR_SUCCESS;
}

void ReadRow(Use& u, std::string& name) { name = u.ColBlob(0); }
void ReadRow(Use& u, Value& value) {
    value.name = u.ColBlob(0);
    value.type = static_cast<DWORD>(u.ColInt(1));
    value.data = u.ColBlob(2);
}

// The entry at index in the key's current listing, reading the listing again only when the store
// changed since it was last read. ERROR_NO_MORE_ITEMS past the end, ERROR_KEY_DELETED for a gone key.
template <class Entry>
LONG EntryAt(KeyId id, DWORD index, ListingCache<Entry>& cache, Stmt& select, Entry& out) {
    StoreVersion version;
    LONG e = CurrentVersion(version);
    if (e != ERROR_SUCCESS)
        return e;
    Listing<Entry>* listing = cache.Find(id, version);
    if (!listing) {
        // The version, the key and its rows are read in one transaction so they agree.
        std::vector<Entry> entries;
        {
            ReadTxn txn;
            if (!txn.Started())
                return ERROR_BUSY;
            e = CurrentVersion(version);
            if (e == ERROR_SUCCESS)
                e = Exists(id);
            if (e == ERROR_SUCCESS) {
                Use u(select);
                u.Int(1, id);
                int rc;
                while ((rc = u.Step()) == SQLITE_ROW)
                    ReadRow(u, entries.emplace_back());
                if (rc != SQLITE_DONE)
                    e = FromSqlite(rc);
            }
        }
        if (e != ERROR_SUCCESS)
            return e;
        listing = &cache.Put(id, version, std::move(entries));
    }
    if (index >= listing->entries.size())
        return ERROR_NO_MORE_ITEMS;
    out = listing->entries[index];
    return ERROR_SUCCESS;
}

// Finds one child; ERROR_FILE_NOT_FOUND when there is none.
LONG FindChild(KeyId parent, const std::string& name, KeyId& child, bool& readOnly) {
    Use u(gConn.findChild);
    u.Int(1, parent).Blob(2, Fold(name));
    int rc = u.Step();
    if (rc == SQLITE_ROW) {
        child = u.ColInt(0);
        readOnly = u.ColInt(1) != 0;
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
}

LONG ReadOnlyOf(KeyId id, bool& readOnly) {
    Use u(gConn.keyReadOnly);
    u.Int(1, id);
    int rc = u.Step();
    if (rc == SQLITE_ROW) {
        readOnly = u.ColInt(0) != 0;
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : FromSqlite(rc);
}

// Reads the store's version and drops the kept answers when another connection committed or this
// one changed something since they were read.
LONG Fresh() {
    StoreVersion version;
    LONG e = CurrentVersion(version);
    if (e != ERROR_SUCCESS)
        return e;
    ReadCache& c = gConn.reads;
    if (!c.known || !(c.version == version)) {
        c.Clear();
        c.version = version;
        c.known = true;
    }
    c.Trim();
    return ERROR_SUCCESS;
}

// Carries the kept answers across a write of this connection that has committed; call it once the
// write is over. Those true just before it (labelled with this connection's change count from before
// the write) are brought to the new state by `edit` and take the change count after it; their
// data_version stays the one they were read at. The next call compares that with data_version as it
// reads then, which moves for every commit of another connection that a transaction of this
// connection sees (and never for its own): an answer is used again only when no other process
// committed from its reading to that call, before our write or after it. A write that failed changed
// nothing unless it moved the change count, which leaves every label unmatched.
template <class Edit>
void KeepAcrossWrite(sqlite3_int64 changesBefore, Edit&& edit) {
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    ReadCache& c = gConn.reads;
    if (c.known && c.version.changes == changesBefore) {
        edit(c);
        c.version.changes = changes;
    }
    // Opens before a write and after it are no run of a walk.
    c.childMisses.clear();
    gConn.subKeys.Restamp(changesBefore, changes);
    gConn.values.Restamp(changesBefore, changes);
}

constexpr sqlite3_int64 kSmallListing = 32;
constexpr int kMissesBeforeLargeListing = 32;
// A listing that would crowd out the rest of the kept answers is not kept.
constexpr sqlite3_int64 kMaxListed = ReadCache::kMaxEntries / 8;

// Whether the parent has more than `limit` children (its key index alone, no row).
LONG HasMoreChildren(KeyId parent, sqlite3_int64 limit, bool& more) {
    Use u(gConn.childBeyond);
    u.Int(1, parent).Int(2, limit);
    const int rc = u.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return FromSqlite(rc);
    more = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

// Counts a miss of a parent's kept children and, at the counts ReadCache says, keeps every child of
// it (one statement) and marks it listed. At the first count the key index alone says whether it is
// small, so a large parent costs no row read then; one past kMaxListed is not tried again until
// this connection writes or the version moves.
LONG MaybeListChildren(KeyId parent) {
    ReadCache& c = gConn.reads;
    ReadCache::Misses& misses = c.childMisses[parent];
    if (++misses.count < misses.listAt)
        return ERROR_SUCCESS;
    if (misses.listAt < kMissesBeforeLargeListing) {
        bool more = false;
        LONG e = HasMoreChildren(parent, kSmallListing, more);
        if (e != ERROR_SUCCESS)
            return e;
        if (more) {
            misses.listAt = kMissesBeforeLargeListing;
            return ERROR_SUCCESS;
        }
    }
    std::vector<std::pair<KeyId, std::pair<bool, std::string>>> rows;
    {
        Use u(gConn.listChildren);
        u.Int(1, parent).Int(2, kMaxListed + 1);
        int rc;
        while ((rc = u.Step()) == SQLITE_ROW)
            rows.push_back({u.ColInt(0), {u.ColInt(1) != 0, u.ColBlob(2)}});
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    if (static_cast<sqlite3_int64>(rows.size()) > kMaxListed) {
        misses.listAt = std::numeric_limits<int>::max();
        return ERROR_SUCCESS;
    }
    for (auto& [id, row] : rows) {
        c.children[ChildName{parent, Fold(row.second)}] = ChildRef{id, row.first};
        c.readOnly[id] = row.first;
        c.parentOf[id] = parent;
    }
    c.listed.emplace(parent, ReadCache::Listed{static_cast<DWORD>(rows.size()), false});
    return ERROR_SUCCESS;
}

// Keeps the values of every child of a listed parent (one statement, so they are of one state).
LONG ListChildValues(KeyId parent) {
    ReadCache& c = gConn.reads;
    const auto listed = c.listed.find(parent);
    if (listed == c.listed.end())
        return ERROR_SUCCESS;
    std::unordered_map<KeyId, KeyValues> found;
    {
        Use u(gConn.listChildValues);
        u.Int(1, parent).Int(2, 8 * kMaxListed + 1);
        int rc;
        sqlite3_int64 rows = 0;
        while ((rc = u.Step()) == SQLITE_ROW) {
            if (++rows > 8 * kMaxListed) {
                listed->second.values = true; // too many: its children's values are read one key at a time
                return ERROR_SUCCESS;
            }
            KeyValues& kv = found[u.ColInt(0)];
            if (u.ColNull(1))
                continue;
            Value v;
            v.name = u.ColBlob(1);
            v.type = static_cast<DWORD>(u.ColInt(2));
            v.data = u.ColBlob(3);
            kv.byFold.emplace(Fold(v.name), std::move(v));
        }
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    for (auto& [id, kv] : found)
        c.values.try_emplace(id, std::move(kv));
    listed->second.values = true;
    return ERROR_SUCCESS;
}

// The walk from kept steps. False when a step is not kept: id and readOnly then name the last kept
// key (start itself when even its flag is not kept: kept is then 0 and readOnly unknown) and kept
// says how many components lead to it.
bool WalkKept(KeyId start, const std::vector<std::string>& path, KeyId& id, bool& readOnly, size_t& kept,
              LONG& result) {
    ReadCache& c = gConn.reads;
    id = start;
    kept = 0;
    auto ro = c.readOnly.find(start);
    if (ro == c.readOnly.end())
        return false;
    readOnly = ro->second;
    for (const auto& part : path) {
        auto it = c.children.find(ChildNameView{id, FoldInto(c.scratch, part)});
        if (it == c.children.end()) {
            if (!c.listed.contains(id))
                return false;
            result = ERROR_FILE_NOT_FOUND;
            return true;
        }
        if (it->second.id == 0) {
            result = ERROR_FILE_NOT_FOUND;
            return true;
        }
        id = it->second.id;
        readOnly = it->second.readOnly;
        ++kept;
    }
    result = ERROR_SUCCESS;
    return true;
}

// Walks the rest of the path from `from` (reached by the first `done` components), keeping each
// step it takes and a missing child as such.
LONG WalkKeeping(KeyId from, const std::vector<std::string>& path, size_t done, bool& readOnly, KeyId& id) {
    ReadCache& c = gConn.reads;
    id = from;
    if (done == 0) {
        LONG e = ReadOnlyOf(id, readOnly);
        if (e != ERROR_SUCCESS)
            return e;
        c.readOnly[id] = readOnly;
    }
    for (size_t i = done; i < path.size(); ++i) {
        if (!c.listed.contains(id)) {
            LONG e = MaybeListChildren(id);
            if (e != ERROR_SUCCESS)
                return e;
        }
        if (c.listed.contains(id)) {
            auto it = c.children.find(ChildNameView{id, FoldInto(c.scratch, path[i])});
            if (it == c.children.end() || it->second.id == 0)
                return ERROR_FILE_NOT_FOUND;
            id = it->second.id;
            readOnly = it->second.readOnly;
            continue;
        }
        KeyId child = 0;
        bool childReadOnly = false;
        LONG e = FindChild(id, path[i], child, childReadOnly);
        if (e == ERROR_FILE_NOT_FOUND) {
            c.children[ChildName{id, Fold(path[i])}] = ChildRef{};
            return e;
        }
        if (e != ERROR_SUCCESS)
            return e;
        c.children[ChildName{id, Fold(path[i])}] = ChildRef{child, childReadOnly};
        c.readOnly[child] = childReadOnly;
        c.parentOf[child] = id;
        id = child;
        readOnly = childReadOnly;
    }
    return ERROR_SUCCESS;
}

// The kept values of a key, reading them (and whether the key exists) in one transaction when they
// are not kept. nullptr with the error otherwise.
const KeyValues* ValuesOf(KeyId id, LONG& e) {
    ReadCache& c = gConn.reads;
    if (auto it = c.values.find(id); it != c.values.end()) {
        e = ERROR_SUCCESS;
        return &it->second;
    }
    // The values of a listed parent's children come in one statement once a good share of them is
    // asked for: a reader of a few keys of a large parent (a run that reads its one favourite of
    // thousands) keeps none of the others' values.
    if (auto p = c.parentOf.find(id); p != c.parentOf.end()) {
        auto l = c.listed.find(p->second);
        if (l != c.listed.end() && !l->second.values &&
            ++c.valueMisses[p->second] >= std::max<sqlite3_int64>(kMissesBeforeListing, l->second.children / 8)) {
            if ((e = ListChildValues(p->second)) != ERROR_SUCCESS)
                return nullptr;
            if (auto it = c.values.find(id); it != c.values.end())
                return &it->second;
        }
    }
    // One statement reads the values whole. A key with values exists; only an empty list needs asking
    // whether the key is still there (ids are never reused, so a later answer cannot name another key).
    KeyValues kv;
    e = ERROR_SUCCESS;
    {
        Use u(gConn.enumValues);
        u.Int(1, id);
        int rc;
        while ((rc = u.Step()) == SQLITE_ROW) {
            Value v;
            ReadRow(u, v);
            kv.byFold.emplace(Fold(v.name), std::move(v));
        }
        if (rc != SQLITE_DONE)
            e = FromSqlite(rc);
    }
    if (e == ERROR_SUCCESS && kv.byFold.empty())
        e = Exists(id);
    if (e != ERROR_SUCCESS)
        return nullptr;
    return &(c.values[id] = std::move(kv));
}

} // namespace

bool SplitKeyPath(std::string_view path, std::vector<std::string>& components) {
    components.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (end - start > 255)
                return false;
            components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

namespace {

// OpenKey's walk; the caller holds the mutex and has checked the handle and the version.
LONG OpenKeyLocked(KeyRef parent, const std::vector<std::string>& path, KeyRef& key, bool& readOnly) {
    LONG e = ERROR_SUCCESS;
    KeyId id = 0;
    size_t kept = 0;
    if (!WalkKept(parent.id, path, id, readOnly, kept, e)) {
        // The steps not kept are read in one transaction, so a concurrent delete is seen whole or not
        // at all (a kept step is as new as the store's version, which no commit has moved since). A
        // single step is one statement and needs none.
        if (kept + 1 == path.size() && gConn.reads.readOnly.count(id)) {
            e = WalkKeeping(id, path, kept, readOnly, id);
        } else {
            ReadTxn txn;
            if (!txn.Started())
                return ERROR_BUSY;
            e = WalkKeeping(id, path, kept, readOnly, id);
        }
    }
    if (e != ERROR_SUCCESS)
        return e;
    key = {id, gConn.generation};
    return ERROR_SUCCESS;
}

} // namespace

LONG OpenKey(KeyRef parent, const std::vector<std::string>& path, KeyRef& key, bool& readOnly) {
    std::lock_guard lock(gMutex);
    LONG e = Check(parent);
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = Fresh()) != ERROR_SUCCESS)
        return e;
    return OpenKeyLocked(parent, path, key, readOnly);
}

LONG OpenKeyByPath(KeyRef parent, std::string_view path, KeyRef& key, bool& readOnly) {
    std::lock_guard lock(gMutex);
    LONG e = Check(parent);
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = Fresh()) != ERROR_SUCCESS)
        return e;
    ReadCache& c = gConn.reads;
    const ChildNameView asked{parent.id, FoldInto(c.scratch, path)};
    if (auto it = c.paths.find(asked); it != c.paths.end()) {
        readOnly = it->second.readOnly;
        key = {it->second.id, gConn.generation};
        return ERROR_SUCCESS;
    }
    if (c.missingPaths.contains(asked))
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> components;
    if (!SplitKeyPath(path, components))
        return ERROR_INVALID_PARAMETER;
    e = OpenKeyLocked(parent, components, key, readOnly);
    if (e == ERROR_SUCCESS)
        c.paths[ChildName{parent.id, Fold(path)}] = ChildRef{key.id, readOnly};
    else if (e == ERROR_FILE_NOT_FOUND)
        c.missingPaths.insert(ChildName{parent.id, Fold(path)});
    return e;
}

LONG CreateKey(KeyRef parent, const std::vector<std::string>& path, KeyRef& key, bool& readOnly, bool& created) {
    std::lock_guard lock(gMutex);
    LONG e = Check(parent);
    if (e != ERROR_SUCCESS)
        return e;
    WriteTxn txn;
    if ((e = txn.Started()) != ERROR_SUCCESS)
        return e;
    KeyId id = parent.id;
    if ((e = ReadOnlyOf(id, readOnly)) != ERROR_SUCCESS)
        return e;
    created = false;
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    struct Made {
        KeyId parent, child;
        std::string fold;
    };
    std::vector<Made> made;
    for (const auto& part : path) {
        KeyId child = 0;
        bool childReadOnly = false;
        e = FindChild(id, part, child, childReadOnly);
        if (e == ERROR_FILE_NOT_FOUND) {
            if (readOnly)
                return ERROR_ACCESS_DENIED;
            std::string fold = Fold(part);
            Use u(gConn.insertKey);
            u.Int(1, id).Blob(2, part).Blob(3, fold);
            int rc = u.Step();
            if (rc != SQLITE_DONE)
                return FromSqlite(rc);
            child = sqlite3_last_insert_rowid(gConn.db);
            childReadOnly = false;
            created = true;
            made.push_back({id, child, std::move(fold)});
        } else if (e != ERROR_SUCCESS) {
            return e;
        } else {
            created = false;
        }
        id = child;
        readOnly = childReadOnly;
    }
    if ((e = txn.Commit()) != ERROR_SUCCESS)
        return e;
    key = {id, gConn.generation};
    if (!made.empty()) {
        for (const Made& m : made)
            gConn.subKeys.Drop(m.parent);
        KeepAcrossWrite(changes, [&](ReadCache& c) {
            for (Made& m : made)
                c.KeyCreated(m.parent, m.child, std::move(m.fold));
        });
    }
    return ERROR_SUCCESS;
}

LONG DeleteKey(KeyRef key) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    if (key.id <= kLocalMachine)
        return ERROR_ACCESS_DENIED;
    WriteTxn txn;
    if ((e = txn.Started()) != ERROR_SUCCESS)
        return e;
    if ((e = Exists(key.id)) != ERROR_SUCCESS)
        return e;
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    {
        Use u(gConn.childCount);
        u.Int(1, key.id);
        int rc = u.Step();
        if (rc != SQLITE_ROW)
            return FromSqlite(rc);
        if (u.ColInt(0) != 0)
            return ERROR_ACCESS_DENIED;
    }
    {
        Use u(gConn.deleteKeyValues);
        u.Int(1, key.id);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    {
        Use u(gConn.deleteKey);
        u.Int(1, key.id);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    if ((e = txn.Commit()) != ERROR_SUCCESS)
        return e;
    // Its parent's listing, when the parent is not known, is among the few kept.
    if (auto p = gConn.reads.parentOf.find(key.id); p != gConn.reads.parentOf.end())
        gConn.subKeys.Drop(p->second);
    else
        gConn.subKeys.Clear();
    gConn.subKeys.Drop(key.id);
    gConn.values.Drop(key.id);
    KeepAcrossWrite(changes, [&](ReadCache& c) { c.KeyDeleted(key.id); });
    return ERROR_SUCCESS;
}

LONG KeyExists(KeyRef key) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    return e != ERROR_SUCCESS ? e : Exists(key.id);
}

LONG QueryValue(KeyRef key, std::string_view name, Value& value) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = Fresh()) != ERROR_SUCCESS)
        return e;
    const KeyValues* kv = ValuesOf(key.id, e);
    if (!kv)
        return e;
    auto it = kv->byFold.find(FoldInto(gConn.reads.scratch, name));
    if (it == kv->byFold.end())
        return ERROR_FILE_NOT_FOUND;
    value = it->second;
    return ERROR_SUCCESS;
}

LONG SetValue(KeyRef key, std::string_view name, DWORD type, std::string_view data) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    if (gGroup.failed != ERROR_SUCCESS)
        return gGroup.failed;
    std::string fold = Fold(name);
    // A value set to what it already holds is left alone: no transaction and no page in the log for
    // the settings a program writes back unchanged at each start and end. The kept copy compared
    // with is current, as Fresh drops every kept answer once another process has committed.
    if ((e = Fresh()) != ERROR_SUCCESS)
        return e;
    if (auto kv = gConn.reads.values.find(key.id); kv != gConn.reads.values.end()) {
        auto it = kv->second.byFold.find(fold);
        if (it != kv->second.byFold.end() && it->second.type == type && it->second.data == data)
            return ERROR_SUCCESS;
    }
    if ((e = JoinGroup()) != ERROR_SUCCESS)
        return e;
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    bool written = false;
    {
        // Most writes replace a value: one statement that touches only its row.
        Use u(gConn.updateValue);
        u.Int(1, key.id).Blob(2, fold).Int(3, type).Blob(4, data);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        written = sqlite3_changes(gConn.db) > 0;
    }
    if (!written) {
        // A new value (or one another process created meanwhile, which the upsert then replaces).
        Use u(gConn.upsertValue);
        u.Int(1, key.id).Blob(2, name).Blob(3, fold).Int(4, type).Blob(5, data);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        if (sqlite3_changes(gConn.db) == 0)
            return ERROR_KEY_DELETED;
    }
    gConn.values.Drop(key.id);
    KeepAcrossWrite(changes, [&](ReadCache& c) { c.ValueSet(key.id, std::move(fold), name, type, data); });
    return ERROR_SUCCESS;
}

LONG DeleteValue(KeyRef key, std::string_view name) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = JoinGroup()) != ERROR_SUCCESS)
        return e;
    const std::string fold = Fold(name);
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    {
        Use u(gConn.deleteValue);
        u.Int(1, key.id).Blob(2, fold);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    if (sqlite3_changes(gConn.db) == 0) {
        e = Exists(key.id);
        return e == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : e;
    }
    gConn.values.Drop(key.id);
    KeepAcrossWrite(changes, [&](ReadCache& c) { c.ValueDeleted(key.id, fold); });
    return ERROR_SUCCESS;
}

LONG EnumKey(KeyRef key, DWORD index, std::string& name) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    return e != ERROR_SUCCESS ? e : EntryAt(key.id, index, gConn.subKeys, gConn.enumKeys, name);
}

LONG EnumValue(KeyRef key, DWORD index, Value& value) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    return e != ERROR_SUCCESS ? e : EntryAt(key.id, index, gConn.values, gConn.enumValues, value);
}

LONG QueryCounts(KeyRef key, KeyCounts& counts, bool subKeysOnly) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    // A parent whose children are all kept knows how many it has (a listed key exists), as of the
    // store's version now: the number of a large folder costs no walk of its index.
    if (subKeysOnly) {
        if ((e = Fresh()) != ERROR_SUCCESS)
            return e;
        if (auto l = gConn.reads.listed.find(key.id); l != gConn.reads.listed.end()) {
            counts = KeyCounts{};
            counts.subKeys = l->second.children;
            return ERROR_SUCCESS;
        }
    }
    ReadTxn txn;
    if (!txn.Started())
        return ERROR_BUSY;
    e = Exists(key.id);
    if (e == ERROR_SUCCESS) {
        Use u(subKeysOnly ? gConn.subKeyCount : gConn.counts);
        u.Int(1, key.id);
        int rc = u.Step();
        if (rc == SQLITE_ROW) {
            counts = KeyCounts{};
            counts.subKeys = static_cast<DWORD>(u.ColInt(0));
            if (!subKeysOnly) {
                counts.maxSubKeyLen = static_cast<DWORD>(u.ColInt(1));
                counts.values = static_cast<DWORD>(u.ColInt(2));
                counts.maxValueNameLen = static_cast<DWORD>(u.ColInt(3));
                counts.maxValueLen = static_cast<DWORD>(u.ColInt(4));
            }
        } else {
            e = FromSqlite(rc);
        }
    }
    return e;
}

LONG SetReadOnly(KeyRef key, bool readOnly) {
    std::lock_guard lock(gMutex);
    LONG e = Check(key);
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = JoinGroup()) != ERROR_SUCCESS)
        return e;
    const sqlite3_int64 changes = sqlite3_total_changes64(gConn.db);
    {
        Use u(gConn.setReadOnly);
        u.Int(1, key.id).Int(2, readOnly ? 1 : 0);
        int rc = u.Step();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    if (sqlite3_changes(gConn.db) == 0)
        return ERROR_KEY_DELETED;
    KeepAcrossWrite(changes, [&](ReadCache& c) { c.ReadOnlySet(key.id, readOnly); });
    return ERROR_SUCCESS;
}

LONG DumpKey(KeyRef key, const std::string& prefix, std::vector<std::string>& lines) {
    static const char* hex = "0123456789abcdef";
    Value v;
    for (DWORD i = 0;; ++i) {
        LONG e = EnumValue(key, i, v);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        std::string line = prefix + ":" + v.name + "=" + std::to_string(v.type) + ":";
        for (unsigned char c : v.data) {
            line += hex[c >> 4];
            line += hex[c & 15];
        }
        lines.push_back(std::move(line));
    }
    std::string name;
    for (DWORD i = 0;; ++i) {
        LONG e = EnumKey(key, i, name);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        KeyRef child;
        bool readOnly = false;
        e = OpenKey(key, {name}, child, readOnly);
        if (e != ERROR_SUCCESS)
            return e;
        std::string path = prefix.empty() ? name : prefix + "\\" + name;
        lines.push_back(path);
        if ((e = DumpKey(child, path, lines)) != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

void BeginGroup() {
    gMutex.lock();
    ++gGroup.depth;
}

LONG EndGroup(bool keep) {
    std::lock_guard lock(gMutex, std::adopt_lock);
    if (!keep && gGroup.failed == ERROR_SUCCESS)
        gGroup.failed = ERROR_REGISTRY_IO_FAILED;
    LONG e = gGroup.failed;
    if (--gGroup.depth > 0)
        return e;
    if (gGroup.db && gGroup.db == gConn.db) {
        if (e == ERROR_SUCCESS) {
            const int rc = Use(gConn.commit).Step();
            if (rc != SQLITE_DONE)
                e = FromSqlite(rc);
        }
        // A failed commit may leave the transaction open; a failed statement may have ended it.
        if (e != ERROR_SUCCESS) {
            if (!sqlite3_get_autocommit(gConn.db))
                Use(gConn.rollback).Step();
            ForgetKept();
        }
    }
    gGroup = Group{};
    return e;
}

void FailGroup(LONG code) {
    std::lock_guard lock(gMutex);
    if (gGroup.depth > 0 && gGroup.failed == ERROR_SUCCESS)
        gGroup.failed = code;
}

std::uint64_t VmSteps() { return gVmSteps.load(std::memory_order_relaxed); }

std::uint64_t CurrentGeneration(LONG& error) {
    std::lock_guard lock(gMutex);
    error = Ensure();
    return error == ERROR_SUCCESS ? gConn.generation : 0;
}

void SetBusyTimeoutMs(int milliseconds) {
    gBusyTimeoutMs.store(milliseconds);
    std::lock_guard lock(gMutex);
    if (gConn.db)
        sqlite3_busy_timeout(gConn.db, milliseconds);
}

void CloseConnection() {
    std::lock_guard lock(gMutex);
    // Closing ends a group's transaction undone.
    if (gGroup.db && gGroup.failed == ERROR_SUCCESS)
        gGroup.failed = ERROR_REGISTRY_IO_FAILED;
    gConn.Close();
}

std::filesystem::path StoreFile() { return vyk::machine::Folder() / "registry.sqlite"; }

} // namespace vyk::registry
