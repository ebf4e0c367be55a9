// The machine folder's SQLite stores (settings, windows): how one is opened, and how its log is kept
// short.
//
// Internal to platform_win32.
#pragma once

#include <string>

struct sqlite3;

namespace vyk::store {

// The settings store's sync level and journal (the window table keeps the same log, unsynced).
inline constexpr const char* kJournal = "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;";

// What a store's opening does beyond opening the file.
struct SetUp {
    const char* journal = kJournal;
    // The tables' definitions (each IF NOT EXISTS), made in one transaction that also sets `version`.
    std::string tables;
    // The store's schema version (its user_version). A start that finds it neither parses the
    // definitions again nor takes the write lock; a store made before it was kept reads 0 and gets
    // whatever its tables lack, once.
    int version = 1;
    // The connection's busy timeout, and how long a set-up refused by another process's lock is tried.
    int busyMs = 15000;
};

// Opens the store at `file`: checks it whole (integrity_check) before anything is written, unless
// the file system says its main file is as the last check or fold of this program left it (which
// "<file>-checked" records: a normal start reads no page to know it), takes its journal, makes its
// tables unless its version says they are there, and folds its log into it once the log holds 128
// pages rather than SQLite's 1,000 (every process's first connection rebuilds the log index by
// reading the whole log). SQLITE_OK with `out` set; else the error (SQLITE_CORRUPT or SQLITE_NOTADB
// for a damaged store, which is left as it is) and `out` null.
int Open(const std::string& file, const SetUp& setUp, sqlite3*& out);

// Folds the log (stamping the main file again when it was known sound) and closes the connection.
void Close(sqlite3* db);

// Whether an answer of SQLite says the store is damaged.
bool Damaged(int rc);

// Forgets that the store of `db` was found sound, for one a statement found damaged: the next
// opening checks it whole.
void Distrust(sqlite3* db);

// Column 0 of the first row a statement (a pragma) gives: SQLITE_OK, SQLITE_DONE when it gives
// none, or the error.
int ReadOne(sqlite3* db, const char* sql, std::string& value);

} // namespace vyk::store
