// The catalogue's store and the import of tag files into it (see catalogue_store.h).
#include "platform/ostrelapi/catalogue_store.h"

#include "platform/ostrelapi/tag_reader.h"
#include "platform/win32/crypto.h"
#include "platform/win32/machine.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace vyk::ostrel {
namespace {

// A fault of an import: its code and the log's text.
struct ImportFault {
    int code;
    std::string text;
};

// One SQLite connection, open for the object's lifetime. The functions below that use the store
// each open their own, so nothing is shared between calls but the database file. A failed open,
// prepare or step is thrown as std::runtime_error, which ImportTagFile turns into kStoreFailure.
class Db {
public:
    Db() {
        const std::string file = (CatalogueFolder() / "catalogue.db").string();
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it must be closed;
            // the destructor does not run for a constructor that throws.
            sqlite3_close(db_);
            throw std::runtime_error("catalogue store cannot be opened");
        }
        // A statement that meets another connection's lock retries for up to ten seconds before it
        // fails.
        sqlite3_busy_timeout(db_, 10000);
        // Runs at every opening and leaves existing tables as they are, so a changed column here
        // does not reach a database already made. The keys carry the merge rules: INSERT OR
        // REPLACE and INSERT OR IGNORE below act on them.
        Exec("CREATE TABLE IF NOT EXISTS accounts(user TEXT PRIMARY KEY, salt BLOB, digest BLOB);"
             "CREATE TABLE IF NOT EXISTS scripted(entry TEXT PRIMARY KEY, code INTEGER);"
             "CREATE TABLE IF NOT EXISTS objtypes(type TEXT PRIMARY KEY, category TEXT, extname TEXT,"
             " ocwfile TEXT, icon BLOB);"
             "CREATE TABLE IF NOT EXISTS programs(name TEXT, field TEXT, value TEXT, PRIMARY KEY(name, field));"
             "CREATE TABLE IF NOT EXISTS instances(type TEXT, name TEXT, property TEXT, value TEXT,"
             " PRIMARY KEY(type, name, property));"
             "CREATE TABLE IF NOT EXISTS relations(reltype TEXT, sourcetype TEXT, targettype TEXT,"
             " sourcekey TEXT, targetkey TEXT, UNIQUE(reltype, sourcetype, targettype, sourcekey, targetkey));"
             "CREATE TABLE IF NOT EXISTS imports(seq INTEGER PRIMARY KEY, connection TEXT, user TEXT, via TEXT);");
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "sqlite error";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }

    // One statement with text parameters (bytes kept as given); rows come to onRow.
    template <class OnRow>
    void Run(const char* sql, const std::vector<std::string>& params, OnRow onRow) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
        // SQLite counts parameters from 1, so params[0] fills the first question mark. The
        // explicit length keeps NUL bytes inside a salt, digest or icon.
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                              SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) onRow(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    void Run(const char* sql, const std::vector<std::string>& params) {
        Run(sql, params, [](sqlite3_stmt*) {});
    }

private:
    sqlite3* db_ = nullptr;
};

// Gives the column's bytes whatever its type; an integer arrives as its decimal text. The blob is
// fetched before its length because the fetch may convert the value, and the length is that of the
// converted form. NULL becomes an empty string.
std::string Column(sqlite3_stmt* st, int i) {
    const void* p = sqlite3_column_blob(st, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
}

// SHA-256 over the salt followed by the password, as 32 raw bytes rather than hex. A change to the
// order or the hash would make every stored account fail to match.
std::string Digest(const std::string& salt, const std::string& password) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string data = salt + password;
    const vyk::crypto::Functions* lib = vyk::crypto::Libcrypto();
    if (!lib || !lib->EVP_Digest(data.data(), data.size(), out, &length, lib->EVP_sha256(), nullptr))
        throw std::runtime_error("digest");
    return std::string(reinterpret_cast<const char*>(out), length);
}

// Keeps two faults apart: an absent statement or attribute is kBadEntry, while one whose escapes
// cannot be decoded is kBadTagSyntax. Callers may pass a null statement without testing it.
std::string Required(const TagStatement* statement, std::string_view name) {
    const TagAttribute* a = statement ? statement->Find(name) : nullptr;
    if (!a) throw ImportFault{kBadEntry, "missing " + std::string(name)};
    auto value = a->Value();
    if (!value) throw ImportFault{kBadTagSyntax, "bad escape in " + std::string(name)};
    return *value;
}

// An action and the statements that belong to it, applied when the next action or the commit
// comes.
struct Pending {
    // The pointers refer to statements inside the TagDocument being imported, which must outlive
    // this object. A second OBJECT, INSTANCE or RELTYPE under the same action replaces the first.
    std::string action, verb;
    const TagStatement* object = nullptr;
    const TagStatement* instance = nullptr;
    const TagStatement* relType = nullptr;
};

// Turns one gathered action into rows. It works on the connection that holds the import's
// transaction, so a type merged earlier in the same file already counts as known, and a thrown
// fault leaves the undoing to ImportTagFile.
class Importer {
public:
    Importer(Db& db, const std::filesystem::path& iconFolder) : db_(db), iconFolder_(iconFolder) {}

    void Apply(const Pending& p) {
        // The first ACTION of an entry arrives with nothing gathered before it; this lets it pass.
        if (p.action.empty()) return;
        if (p.action == "OBJTYPE" && p.verb == "MERGE") return MergeType(p);
        if (p.action == "OBJTYPE" && p.verb == "UPDATE") {
            if (Required(p.object, "TYPE") != "PROGRAMS") throw ImportFault{kBadEntry, "only PROGRAMS is updated"};
            return;
        }
        if (p.action == "OBJINST" && p.verb == "MERGE") return MergeInstance(p);
        if (p.action == "RELATION" && p.verb == "ADD") return AddRelation(p);
        throw ImportFault{kBadEntry, "unknown action " + p.action + "(" + p.verb + ")"};
    }

private:
    bool KnownType(const std::string& type) {
        bool found = false;
        db_.Run("SELECT 1 FROM objtypes WHERE type = ?", {type}, [&](sqlite3_stmt*) { found = true; });
        return found;
    }
    void RequireType(const std::string& type) {
        if (!KnownType(type)) throw ImportFault{kUnknownType, "unknown object type " + type};
    }

    // The icon is stored as bytes in the type's row, so the icon folder is needed only during the
    // import. The file is read and all attributes are fetched before the insert; merging a known
    // type replaces its whole row.
    void MergeType(const Pending& p) {
        const std::string type = Required(p.object, "TYPE");
        const std::string icon = Required(p.object, "OCWFILE");
        if (icon.find('/') != std::string::npos || icon.find('\\') != std::string::npos || icon == "..")
            throw ImportFault{kBadEntry, "an icon is named by file name only"};
        std::ifstream in(iconFolder_ / icon, std::ios::binary);
        if (!in) throw ImportFault{kMissingIcon, "icon " + icon + " not in the icon folder"};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        db_.Run("INSERT OR REPLACE INTO objtypes VALUES(?, ?, ?, ?, ?)",
                {type, Required(p.object, "CATEGORY"), Required(p.object, "EXTNAME"), icon, bytes});
    }

    // PROGRAMS instances go to their own table, one row per attribute, and the type that has to
    // exist is the one in HANDLES. For other instances it is the object's own type.
    void MergeInstance(const Pending& p) {
        const std::string type = Required(p.object, "TYPE");
        if (!p.instance) throw ImportFault{kBadEntry, "OBJINST without INSTANCE"};
        const std::string name = Required(p.instance, "NAME");
        if (type == "PROGRAMS") RequireType(Required(p.instance, "HANDLES"));
        else RequireType(type);
        const char* sql = type == "PROGRAMS" ? "INSERT OR REPLACE INTO programs VALUES(?, ?, ?)"
                                             : "INSERT OR REPLACE INTO instances VALUES(?, ?, ?, ?)";
        // The old rows go first, so properties the new statement no longer names disappear. A
        // program's rows are not deleted: fields not named again keep their values.
        if (type != "PROGRAMS") db_.Run("DELETE FROM instances WHERE type = ? AND name = ?", {type, name});
        for (const auto& a : p.instance->attributes) {
            if (a.name == "NAME") continue;
            const std::string value = Required(p.instance, a.name);
            if (type == "PROGRAMS") db_.Run(sql, {name, a.name, value});
            else db_.Run(sql, {type, name, a.name, value});
        }
        if (type != "PROGRAMS" && p.instance->attributes.size() == 1)
            db_.Run(sql, {type, name, "", ""}); // an instance without properties still exists
    }

    // Both types must already be known, from an earlier import or earlier in this file. The two
    // keys must parse as attribute lists with at least one attribute each.
    void AddRelation(const Pending& p) {
        const std::string source = Required(p.relType, "SOURCETYPE");
        const std::string target = Required(p.relType, "TARGETYPE");
        RequireType(source);
        RequireType(target);
        if (!p.instance) throw ImportFault{kBadEntry, "RELATION without INSTANCE"};
        for (const char* key : {"SOURCEKEY", "TARGETKEY"}) {
            std::vector<TagAttribute> parts;
            if (!ParseAttributes(p.instance->Find(key) ? p.instance->Find(key)->raw : "", parts) || parts.empty())
                throw ImportFault{kBadEntry, std::string("bad ") + key};
        }
        // The keys are stored in raw form, escapes included, unlike the decoded type names. The
        // UNIQUE rule spans all five columns, so importing the same relation again changes
        // nothing.
        db_.Run("INSERT OR IGNORE INTO relations VALUES(?, ?, ?, ?, ?)",
                {Required(p.relType, "TYPE"), source, target, p.instance->Find("SOURCEKEY")->raw,
                 p.instance->Find("TARGETKEY")->raw});
    }

    Db& db_;
    std::filesystem::path iconFolder_;
};

} // namespace

// Creates the folder when needed; an existing one is no error, so each opening of the store may
// call this.
std::filesystem::path CatalogueFolder() {
    std::filesystem::path folder = vyk::machine::Folder() / "ostrel";
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws a new 16-byte salt at each call, so setting the same password again still stores a
// different digest. An existing account of that name is replaced.
void SetAccount(const std::string& user, const std::string& password) {
    unsigned char salt[16];
    const vyk::crypto::Functions* lib = vyk::crypto::Libcrypto();
    if (!lib || lib->RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random salt");
    const std::string s(reinterpret_cast<const char*>(salt), sizeof salt);
    Db db;
    db.Run("INSERT OR REPLACE INTO accounts VALUES(?, ?, ?)", {user, s, Digest(s, password)});
}

// Returns 0 for a match and kBadLogin otherwise, hashing the given password with the salt of the
// matching row. A table without any account also gives 0.
int CheckSignOn(const std::string& user, const std::string& password) {
    Db db;
    bool any = false;
    int result = kBadLogin;
    db.Run("SELECT user, salt, digest FROM accounts", {}, [&](sqlite3_stmt* st) {
        any = true;
        if (Column(st, 0) == user && Digest(Column(st, 1), password) == Column(st, 2)) result = 0;
    });
    return any ? result : 0;
}

void SetScriptedCode(const std::string& entry, int code) {
    Db db;
    db.Run("INSERT OR REPLACE INTO scripted VALUES(?, ?)", {entry, std::to_string(code)});
}

// An entry that was never set gives 0. The code was bound as text, which the INTEGER column turns
// into a number; Column brings it back as text for stoi.
int ScriptedCode(const std::string& entry) {
    Db db;
    int code = 0;
    db.Run("SELECT code FROM scripted WHERE entry = ?", {entry},
           [&](sqlite3_stmt* st) { code = std::stoi(Column(st, 0)); });
    return code;
}

int ImportTagFile(const std::filesystem::path& tagFile, const std::filesystem::path& logFile,
                  const std::filesystem::path& iconFolder, const std::string& connection, const std::string& user,
                  const std::string& via) {
    // The log is opened before anything else, since the later outcomes are reported through it; a
    // log that cannot be opened ends the import with the store untouched.
    std::ofstream log(logFile, std::ios::binary | std::ios::trunc);
    if (!log) return kCannotWriteLog;
    log << "BEGIN Import XML data\n";
    // Writes the closing line and chooses the result: the given code, or kCannotWriteLog when any
    // write to the log has failed, since the stream keeps its error state.
    auto finish = [&](int code, const std::string& text) {
        if (code) log << "ERROR " << code << ": " << text << "\n";
        else log << kImportDoneLine << "\n";
        log.flush();
        return log ? code : kCannotWriteLog;
    };
    const TagDocument doc = ReadTagFile(tagFile);
    if (doc.error == "cannot read") return finish(kCannotReadTagFile, "the tag file cannot be read");
    if (!doc.error.empty())
        return finish(kBadTagSyntax, "line " + std::to_string(doc.errorLine) + ": " + doc.error);
    try {
        Db db;
        // One transaction spans all entries, so a fault in the last one also undoes the first.
        // IMMEDIATE takes the write lock now, rather than at the first insert after some reads.
        db.Exec("BEGIN IMMEDIATE");
        try {
            Importer importer(db, iconFolder);
            long previous = 0;
            for (const TagEntry& entry : doc.entries) {
                // Numbers must run on by one or start again at 1: 1, 2, 3, 1, 2 is accepted, while
                // 1, 3 is refused at the 3. The first entry must be 1.
                if (entry.chkpid != previous + 1 && entry.chkpid != 1)
                    throw ImportFault{kBadEntry, "CHKPID " + std::to_string(entry.chkpid) + " out of order"};
                previous = entry.chkpid;
                Pending pending;
                for (const TagStatement& s : entry.statements) {
                    if (s.keyword == "ACTION" || s.keyword == "COMMIT") {
                        // The statements of an action follow it, so it can be applied only when
                        // the next ACTION or the COMMIT shows that they are complete. Statements
                        // after COMMIT are not looked at.
                        importer.Apply(pending);
                        pending = Pending();
                        if (s.keyword == "COMMIT") break;
                        if (s.attributes.size() != 1) throw ImportFault{kBadEntry, "an ACTION names one action"};
                        // The attribute's name is the action and its raw value the verb, for
                        // example OBJTYPE and MERGE.
                        pending.action = s.attributes[0].name;
                        pending.verb = s.attributes[0].raw;
                    } else if (s.keyword == "OBJECT") {
                        pending.object = &s;
                    } else if (s.keyword == "INSTANCE") {
                        pending.instance = &s;
                    } else if (s.keyword == "RELTYPE") {
                        pending.relType = &s;
                    } else if (s.keyword != "PROPERTY") {
                        throw ImportFault{kBadEntry, "unknown statement " + s.keyword};
                    }
                }
                log << "CHKPID " << entry.chkpid << " committed\n";
            }
            // Recorded inside the transaction, so an import that fails leaves no row. seq is left
            // out, and SQLite numbers the row itself.
            db.Run("INSERT INTO imports(connection, user, via) VALUES(?, ?, ?)", {connection, user, via});
            db.Exec("COMMIT");
        } catch (...) {
            // Rolled back while db is still open, then passed on to the outer handlers, which give
            // the fault its code. ImportFault is no std::exception and needs a handler of its own.
            db.Exec("ROLLBACK");
            throw;
        }
    } catch (const ImportFault& fault) {
        return finish(fault.code, fault.text);
    } catch (const std::exception& e) {
        return finish(kStoreFailure, e.what());
    }
    return finish(0, {});
}

std::vector<ObjectType> ObjectTypes() {
    Db db;
    std::vector<ObjectType> out;
    db.Run("SELECT type, category, extname, ocwfile, icon FROM objtypes ORDER BY type", {}, [&](sqlite3_stmt* st) {
        const std::string icon = Column(st, 4);
        out.push_back({Column(st, 0), Column(st, 1), Column(st, 2), Column(st, 3), {icon.begin(), icon.end()}});
    });
    return out;
}

std::vector<Program> Programs() {
    Db db;
    std::vector<Program> out;
    db.Run("SELECT name, field, value FROM programs ORDER BY name", {}, [&](sqlite3_stmt* st) {
        // A new program starts when the name changes, which works only because the rows are
        // ordered by name. Rows A, A, B give two programs, the first with two fields.
        if (out.empty() || out.back().name != Column(st, 0)) out.push_back({Column(st, 0), {}});
        out.back().fields[Column(st, 1)] = Column(st, 2);
    });
    return out;
}

std::vector<Instance> Instances(const std::string& type) {
    Db db;
    std::vector<Instance> out;
    db.Run("SELECT type, name, property, value FROM instances WHERE ? = '' OR type = ? ORDER BY type, name",
           {type, type}, [&](sqlite3_stmt* st) {
               // Relies on the ORDER BY in the same way, with type and name together as the key:
               // two types may each have an instance of the same name.
               if (out.empty() || out.back().type != Column(st, 0) || out.back().name != Column(st, 1))
                   out.push_back({Column(st, 0), Column(st, 1), {}});
               // A row without a property name only records that the instance exists; it has
               // already made the entry above and adds nothing to it.
               if (!Column(st, 2).empty()) out.back().properties[Column(st, 2)] = Column(st, 3);
           });
    return out;
}

std::vector<Relation> Relations() {
    Db db;
    std::vector<Relation> out;
    // No order is asked for, so callers cannot count on one.
    db.Run("SELECT reltype, sourcetype, targettype, sourcekey, targetkey FROM relations", {}, [&](sqlite3_stmt* st) {
        out.push_back({Column(st, 0), Column(st, 1), Column(st, 2), Column(st, 3), Column(st, 4)});
    });
    return out;
}

std::vector<ImportRecord> Imports() {
    Db db;
    std::vector<ImportRecord> out;
    // seq grows with each insert, so the records come in the order the imports were made.
    db.Run("SELECT connection, user, via FROM imports ORDER BY seq", {},
           [&](sqlite3_stmt* st) { out.push_back({Column(st, 0), Column(st, 1), Column(st, 2)}); });
    return out;
}

} // namespace vyk::ostrel
