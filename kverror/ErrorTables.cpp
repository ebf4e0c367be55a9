// Reads kverror's data file of return-code names and SQL message ids, and answers look-ups in it.
#include "kverror/ErrorTables.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vyk::kverror {
namespace {

// Reads a text file of code names and SQL message ids into memory and searches it row by row. The
// look-ups take g_lock and go through Loaded, which reads the file while g_loaded is false and
// otherwise hands back the tables already in memory. SetTablesPath clears that flag and reads at
// once, so its result tells whether the new file could be opened. The first matching row wins, so
// the order of rows in the file matters.
struct CodeRow {
    DWORD code;
    CStringW name;
};

struct MessageRow {
    int32_t sqlcode;
    UINT id;
    CStringW prefix;  // empty: any release
};

struct Tables {
    // Indexed by CodeTable, so the indexes 0 to 3 in ReadTables must follow the order of that
    // enumeration.
    std::vector<CodeRow> codes[4];
    std::vector<MessageRow> sql, qsq, dsn;
};

// Guards the four variables below; a reference from Loaded may be used only while it is held,
// since SetTablesPath replaces the tables.
std::mutex g_lock;
std::filesystem::path g_path;  // empty: beside the library
std::filesystem::path g_loadedFrom;
bool g_loaded = false;
Tables g_tables;

constexpr const char* kFileName = "kverror-tables.txt";

std::filesystem::path BesideLibrary() {
    Dl_info info{};
    // Asks the loader which library contains SetTablesPath, which finds this library's own folder
    // wherever it is installed; on failure the empty path makes Loaded skip reading.
    if (dladdr(reinterpret_cast<void*>(&SetTablesPath), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::path(info.dli_fname).parent_path() / kFileName;
}

// Works on the given number of low bytes and drops higher ones: 0x0003 with 2 bytes becomes
// 0x0300.
DWORD ReverseBytes(DWORD v, int bytes) {
    DWORD out = 0;
    for (int i = 0; i < bytes; ++i) out |= ((v >> (8 * i)) & 0xFF) << (8 * (bytes - 1 - i));
    return out;
}

bool ReadTables(const std::filesystem::path& path, Tables& out) {
    std::ifstream in(path);
    if (!in) return false;
    enum class Section { None, Primary, Secondary, Cpic, Winsock, Sql, Qsq, Dsn } section = Section::None;
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first)) continue;
        if (first.front() == '[') {
            std::string rest;
            std::getline(fields, rest);
            // A header with a blank arrives in two parts, split at the blank, and is joined again.
            // The comparison is exact, and the rows under an unknown header are skipped.
            std::string head = first + rest;
            if (head == "[appc-primary]") section = Section::Primary;
            else if (head == "[appc-secondary]") section = Section::Secondary;
            else if (head == "[cpic]") section = Section::Cpic;
            else if (head == "[winsock]") section = Section::Winsock;
            else if (head == "[messages SQL]") section = Section::Sql;
            else if (head == "[messages QSQ]") section = Section::Qsq;
            else if (head == "[messages DSN]") section = Section::Dsn;
            else section = Section::None;
            continue;
        }
        std::string second, third;
        fields >> second >> third;
        if (second.empty()) continue;
        try {
            switch (section) {
            case Section::Primary:
                out.codes[0].push_back({ReverseBytes(static_cast<DWORD>(std::stoul(first, nullptr, 16)), 2),
                                        mfc::Utf8ToUtf16(second)});
                break;
            case Section::Secondary:
                out.codes[1].push_back({ReverseBytes(static_cast<DWORD>(std::stoul(first, nullptr, 16)), 4),
                                        mfc::Utf8ToUtf16(second)});
                break;
            case Section::Cpic:
                out.codes[2].push_back({static_cast<DWORD>(std::stol(first)), mfc::Utf8ToUtf16(second)});
                break;
            case Section::Winsock:
                out.codes[3].push_back({static_cast<DWORD>(std::stol(first)), mfc::Utf8ToUtf16(second)});
                break;
            case Section::Sql:
            case Section::Qsq:
            case Section::Dsn: {
                MessageRow row{static_cast<int32_t>(std::stol(first)), static_cast<UINT>(std::stoul(second)),
                               mfc::Utf8ToUtf16(third)};
                // 0 is what FindSQLMessageID returns for no message, so a row with this id could
                // only hide a later usable one.
                if (row.id == 0) break;
                (section == Section::Sql ? out.sql : section == Section::Qsq ? out.qsq : out.dsn).push_back(row);
                break;
            }
            case Section::None:
                break;
            }
        } catch (const std::exception&) {
            // A malformed row is skipped; the rest of the file still counts.
        }
    }
    return true;
}

// Called with g_lock held.
const Tables& Loaded() {
    if (!g_loaded) {
        g_tables = Tables{};
        g_loadedFrom.clear();
        std::filesystem::path path = g_path.empty() ? BesideLibrary() : g_path;
        if (!path.empty() && ReadTables(path, g_tables)) g_loadedFrom = path;
        // Set even when nothing could be read, so a missing file is not tried again at every
        // look-up; SetTablesPath starts a new attempt.
        g_loaded = true;
    }
    return g_tables;
}

} // namespace

bool SetTablesPath(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_path = path;
    g_loaded = false;
    Loaded();
    return !g_loadedFrom.empty();
}

std::filesystem::path TablesPath() {
    std::lock_guard<std::mutex> guard(g_lock);
    Loaded();
    return g_loadedFrom;
}

std::optional<CStringW> FindCodeName(CodeTable table, DWORD code) {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto& rows = Loaded().codes[static_cast<int>(table)];
    // Ignores the upper half of a primary code, so 0x00010300 finds the key 0x0300.
    const DWORD mask = table == CodeTable::AppcPrimary ? 0xFFFFu : 0xFFFFFFFFu;
    for (const CodeRow& row : rows)
        if ((row.code & mask) == (code & mask)) return row.name;
    return std::nullopt;
}

UINT FindSQLMessageID(long lSQLCode, const CStringW& productID) {
    if (productID.GetLength() < 3) return 0;
    const CStringW head = productID.Left(3);
    std::lock_guard<std::mutex> guard(g_lock);
    const Tables& t = Loaded();
    const std::vector<MessageRow>* rows = head == u"SQL" ? &t.sql : head == u"QSQ" ? &t.qsq : head == u"DSN" ? &t.dsn : nullptr;
    if (rows == nullptr) return 0;
    for (const MessageRow& row : *rows) {
        if (row.sqlcode != static_cast<int32_t>(lSQLCode)) continue;
        // A row without a prefix fits every release, so for the same SQLCODE a row with a prefix
        // such as SQL09 has to stand before it in the file to be found.
        if (row.prefix.IsEmpty() || productID.str().starts_with(row.prefix.str())) return row.id;
    }
    return 0;
}

} // namespace vyk::kverror
