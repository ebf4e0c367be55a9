// Database files of the Access stand-in over SQLite (see access_database.h).
#include "platform/office/access_database.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/win32/replace_file.h"

namespace vyk::office::access {
namespace {

namespace fs = std::filesystem;

// Creates, opens, reads and fills the database files. SQL runs through two helpers, Exec for whole
// texts and Statement for prepared ones, and both turn SQLite's failures into ModelError.
// CreateDatabase saves an in-memory database holding just this catalogue table, and the Database
// constructor refuses a file without it, so the two must agree on its name. After that the methods
// share the one connection the constructor opened. The key (Name, Type) lets a table and a report
// have the same name, and it decides when the later inserts replace or ignore a row.
constexpr const char* kCatalogue = "CREATE TABLE MSysObjects (Name TEXT NOT NULL, Type INTEGER NOT NULL, Flags INTEGER NOT NULL DEFAULT 0, "
                                   "PRIMARY KEY (Name, Type))";

// Names cannot be bound as parameters, so they go into the SQL as quoted identifiers with inner
// quotes doubled: a"b becomes "a""b".
std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

[[noreturn]] void Unrecognised(const std::string& path) {
    throw ModelError(3343, "Unrecognized database format '" + path + "'.");
}

// A statement that finalises itself.
class Statement {
public:
    // When preparing fails SQLite leaves no statement behind, so throwing here, where the
    // destructor will not run, loses nothing.
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            throw ModelError(3000, std::string("Reserved error (-1524); there is no message for this error. (") + sqlite3_errmsg(db) + ")");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    // True means a row is ready to read, false that the statement has finished; anything else is
    // thrown.
    bool Step(sqlite3* db) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ModelError(3043, std::string("Disk or network error. (") + sqlite3_errmsg(db) + ")");
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied first, because SQLite's message is freed before the throw.
        const std::string text = message ? message : "";
        sqlite3_free(message);
        throw ModelError(3043, "Disk or network error. (" + text + ")");
    }
}

bool HasSqliteHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    // The 16 bytes include the closing NUL, so both lengths are given outright. A shorter file
    // fails on the count; that matters for an empty one, which SQLite itself would accept as a new
    // database.
    return in.gcount() == 16 && std::string_view(header, 16) == std::string_view("SQLite format 3\0", 16);
}

} // namespace

void CreateDatabase(const std::string& path) {
    std::error_code ec;
    const fs::path target(path);
    const std::string name = target.filename().string();
    // A path ending in a slash has no file name and is refused here as well.
    if (name.empty() || name.find_first_of("*?\"<>|") != std::string::npos)
        throw ModelError(2436, "The file name '" + path + "' is not valid.");
    if (fs::exists(target, ec)) throw ModelError(7865, "The database '" + path + "' already exists.");
    // A bare file name has no parent path and means the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (!fs::is_directory(folder, ec)) throw ModelError(7866, "Microsoft Access can't find the folder '" + folder.string() + "'.");

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, and it must still be closed.
        sqlite3_close(db);
        throw ModelError(7, "Out of memory");
    }
    std::string bytes;
    try {
        Exec(db, kCatalogue);
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
        if (!data) throw ModelError(7, "Out of memory");
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        // The serialised image is SQLite's memory, freed once the bytes are copied.
        sqlite3_free(data);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    if (!vyk::file::WriteFileWhole(target, bytes)) {
        // Read at once, before another call can change it.
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            throw ModelError(3051, "The Microsoft Jet database engine cannot open the file '" + path +
                                       "'. It is already opened exclusively by another user, or you need permission to view its data.");
        throw ModelError(3026, "Not enough space on disk.");
    }
}

// Made absolute, so that Path() and the messages name the same file even if the current folder
// changes later.
Database::Database(const std::string& path) : path_(fs::absolute(path).lexically_normal().string()) {
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec))
        throw ModelError(7866, "Microsoft Access can't open the database because it is missing, or opened exclusively by another user.\r(" + path_ + ")");
    if (!HasSqliteHeader(path_)) Unrecognised(path_);
    // Opened without the create flag, so a file that vanished since the check above is not made
    // anew.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw ModelError(3051, "The Microsoft Jet database engine cannot open the file '" + path_ + "'.");
    }
    // A damaged file or a SQLite database of another program (no catalogue) is not this database.
    try {
        Statement check(db_, "PRAGMA quick_check");
        // An intact file gives the single row "ok"; otherwise the rows describe the damage.
        if (!check.Step(db_) || std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok") Unrecognised(path_);
        Statement catalogue(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'MSysObjects'");
        if (!catalogue.Step(db_) || sqlite3_column_int(catalogue.get(), 0) != 1) Unrecognised(path_);
    } catch (const ModelError&) {
        // The two statements are already finalised by leaving the try block, so the connection can
        // close. The destructor does not run after a throwing constructor, which is why it is done
        // here. Whatever the check ran into is reported as 3343.
        sqlite3_close(db_);
        db_ = nullptr;
        Unrecognised(path_);
    }
    // A call that finds the file locked by another connection retries for up to five seconds
    // before it fails.
    sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() { sqlite3_close(db_); }

std::vector<TableInfo> Database::Tables() const {
    std::vector<TableInfo> out;
    // A table missing from the catalogue counts as having flags 0. The underscore is escaped
    // because LIKE would otherwise take it for any character and hide a user's table such as
    // "sqliteX".
    Statement s(db_, "SELECT m.name, coalesce((SELECT Flags FROM MSysObjects o WHERE o.Name = m.name AND o.Type = 1), 0) "
                     "FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name");
    while (s.Step(db_)) {
        TableInfo t;
        t.name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        // The name prefix is tested first, so a system table stays one whatever its flags; bit 8
        // marks a hidden table.
        if (t.name.rfind("MSys", 0) == 0) t.attributes = kSystemObject;
        else if (sqlite3_column_int(s.get(), 1) & 8) t.attributes = kHiddenObject;
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::string> Database::Objects(int type) const {
    std::vector<std::string> out;
    Statement s(db_, "SELECT Name FROM MSysObjects WHERE Type = ? ORDER BY Name");
    sqlite3_bind_int(s.get(), 1, type);
    while (s.Step(db_)) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    return out;
}

void Database::AddObject(const std::string& name, int type) {
    // Adding a name and type already there replaces the row and sets its flags back to 0.
    Statement s(db_, "INSERT OR REPLACE INTO MSysObjects (Name, Type, Flags) VALUES (?, ?, 0)");
    sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 2, type);
    s.Step(db_);
}

void Database::WriteTable(const std::string& table, const std::vector<std::string>& headings, const Sheet& rows, int firstRow,
                          bool overwrite) {
    // The limit of 64 counts bytes, so a name with accented letters reaches it sooner. The "MSys"
    // prefix is kept for the catalogue.
    if (table.empty() || table.size() > 64 || table.find_first_of(".!`[]") != std::string::npos || table.rfind("MSys", 0) == 0)
        throw ModelError(3125, "'" + table + "' isn't a valid name. Make sure that it doesn't include invalid characters or "
                                             "punctuation and that it isn't too long.");
    if (headings.empty()) throw ModelError(3047, "Record is too large.");
    // Takes the write lock at once, so a busy file fails before anything is changed. It stands
    // outside the try because there is no transaction to roll back until it succeeds.
    Exec(db_, "BEGIN IMMEDIATE");
    try {
        // Field names are unique without regard to case; a repeated or empty heading gets a number.
        std::string columns;
        std::vector<std::string> used;
        for (size_t i = 0; i < headings.size(); ++i) {
            // The headings "Name", "name" and an empty one become "Name", "name1" and "Field3".
            std::string name = headings[i].empty() ? "Field" + std::to_string(i + 1) : headings[i];
            auto taken = [&](const std::string& n) {
                for (const std::string& u : used)
                    if (sqlite3_stricmp(u.c_str(), n.c_str()) == 0) return true;
                return false;
            };
            // Each number is added to the original heading, so the tries run name1, name2 and not
            // name1, name12.
            for (int n = 1; taken(name); ++n) name = (headings[i].empty() ? "Field" : headings[i]) + std::to_string(n);
            used.push_back(name);
            columns += (i ? ", " : "") + Quote(name);
        }
        // An existing table keeps its own columns. The insert below names none and fills by
        // position, so a different number of headings fails there and undoes the whole write.
        Exec(db_, "CREATE TABLE IF NOT EXISTS " + Quote(table) + " (" + columns + ")");
        {
            // Unlike AddObject this ignores a row already there, so a hidden table keeps its flag.
            Statement cat(db_, "INSERT OR IGNORE INTO MSysObjects (Name, Type, Flags) VALUES (?, ?, 0)");
            sqlite3_bind_text(cat.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(cat.get(), 2, kTypeTable);
            cat.Step(db_);
        }
        if (overwrite) Exec(db_, "DELETE FROM " + Quote(table));
        std::string marks;
        for (size_t i = 0; i < headings.size(); ++i) marks += i ? ", ?" : "?";
        Statement insert(db_, "INSERT INTO " + Quote(table) + " VALUES (" + marks + ")");
        const auto area = rows.UsedArea();
        // A sheet without a used area writes no rows, but the table is still made.
        for (int r = firstRow; area && r <= area->row2; ++r) {
            sqlite3_reset(insert.get());
            // Reset keeps the old values, so without this an empty cell would repeat the row
            // before.
            sqlite3_clear_bindings(insert.get());
            for (size_t c = 0; c < headings.size(); ++c) {
                const int at = static_cast<int>(c + 1);
                const Cell* cell = rows.Find(r, static_cast<int>(c + 1));
                switch (cell ? cell->ValueKind() : 0) {
                case 1: sqlite3_bind_double(insert.get(), at, cell->Number()); break;
                // True is stored as -1, not 1.
                case 3: sqlite3_bind_int(insert.get(), at, cell->Logical() ? -1 : 0); break;
                case 2:
                case 4: {
                    // The text up to a NUL, as a C string of it would be; the sheet outlives the step.
                    const std::string_view text = cell->Text();
                    if (text.empty() && cell->ValueKind() == 2) break;  // an empty text is a null
                    // Without a NUL find gives npos, and the whole text is kept.
                    const std::string_view kept = text.substr(0, text.find('\0'));
                    sqlite3_bind_text64(insert.get(), at, kept.data(), kept.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
                default: break;
                }
            }
            insert.Step(db_);
        }
        Exec(db_, "COMMIT");
    } catch (...) {
        // Its result is ignored: the first error is the one to report, and SQLite may have rolled
        // back already.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vyk::office::access
