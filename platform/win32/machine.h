// Where this process's machine folder is: the stand-in for the Windows machine's per-user state.
//
// $VYK_HOME, else ~/.local/share/vyk. Read at every call, never cached, so that a test that points
// $VYK_HOME at a fresh folder gets fresh state from every layer that keeps its state there.
#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace vyk::machine {

// The machine folder, created (with its parents) if missing. Throws std::filesystem::filesystem_error
// when it cannot be created; Win32-named callers turn that into their error code.
std::filesystem::path Folder();

// What in the environment decides Folder() now ($VYK_HOME when set, else $HOME), for a layer that keeps
// a connection per machine folder and must notice when the environment names another one. Neither
// creates anything. IsFolderKey compares in place: it costs one or two environment look-ups.
std::string FolderKey();
bool IsFolderKey(const std::string& key);

// A subfolder of the machine folder (e.g. "kernel", "registry"), created if missing.
std::filesystem::path Subfolder(const char* name);

// How the settings store in the machine folder is journaled (the window table keeps the same log,
// unsynced), and the number of log pages at which both fold their log into themselves
// (vyk::wal::FoldLogAt) rather than SQLite's 1,000: each process's first connection rebuilds a
// store's log index by reading the whole log, so a few syncs every several runs instead of reading up
// to 4 MB at every start.
inline constexpr const char* kStoreJournal = "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;";
inline constexpr int kStoreLogPages = 128;

// A store's schema version (its user_version), or -1 when it cannot be read. Each store sets it in the
// transaction that makes its tables, so that a later start, finding it, neither parses the table
// definitions again nor takes the write lock; a store made before it was set reads 0 and is brought up
// to date once.
int StoreSchemaVersion(sqlite3* db);

// SQLITE_OK when a store's pages and records are sound, SQLITE_CORRUPT when the check finds a fault,
// or the error that kept it from running. The quick form skips matching indexes against their tables,
// so the cost stays linear in the store's size; it still reads every page.
int CheckStoreIntegrity(sqlite3* db);

} // namespace vyk::machine
