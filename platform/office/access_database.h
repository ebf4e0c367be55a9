// Database files of the Access stand-in: a SQLite database under the name the caller gives
// (".mdb" by custom), holding the user's tables as SQLite tables and the application's object
// catalogue in the table "MSysObjects" (Name, Type, Flags), as the database program keeps its own.
//
// State is the file; one Database object per open file, one thread at a time. A new database is
// made in memory and written whole through a temporary beside the target, so a failed creation
// leaves no file under the target's name. A table is written in one transaction: a failed
// write leaves the table as it was. Errors raise ModelError with the database program's number
// and text. Deliberate differences from the database program: the file is SQLite, not the Jet
// format (a program that reads SQLite opens it); columns are typed by SQLite's affinity.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/office/workbook_model.h"

struct sqlite3;

namespace vyk::office::access {

// Object types in MSysObjects, as the database program numbers them.
inline constexpr int kTypeTable = 1;
inline constexpr int kTypeForm = -32768;
inline constexpr int kTypeReport = -32764;
inline constexpr int kTypeMacro = -32766;
inline constexpr int kTypeModule = -32761;
// TableDef attributes.
inline constexpr long kSystemObject = -2147483646L;  // 0x80000002 as a 32-bit Long
inline constexpr long kHiddenObject = 1;

struct TableInfo {
    std::string name;
    long attributes = 0;
};

// Makes a new, empty database file. Raises 7865 when the file exists, 2296-style errors when the
// name or folder is refused.
void CreateDatabase(const std::string& path);

class Database {
public:
    // Opens an existing database; raises 7866 when it is missing, 3343 when it is not a database
    // of this kind (a foreign or damaged file).
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& Path() const { return path_; }
    // Every table, the catalogue's own with the system attribute, in name order.
    std::vector<TableInfo> Tables() const;
    // Names of the objects of one type (reports, forms, ...) in name order.
    std::vector<std::string> Objects(int type) const;
    // Adds an object to the catalogue (a report or form made in the program).
    void AddObject(const std::string& name, int type);
    // Writes the sheet's rows from firstRow on (its columns under the headings) into a table made
    // from the heading row when it is missing; overwrite empties an existing table first, else the
    // rows are appended. Empty cells are nulls. A cell's text goes to the database as it stands in
    // the cell, not copied first.
    void WriteTable(const std::string& table, const std::vector<std::string>& headings, const Sheet& rows, int firstRow,
                    bool overwrite);

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace vyk::office::access
