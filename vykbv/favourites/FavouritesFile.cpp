// Writing and reading the favourites export file.
#include "vykbv/favourites/FavouritesFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Turns stored favourites into a text file and back. On the way out, rows of names and values are
// gathered from the registry, enclosing folders first, and then written as alternating lines below
// four heading lines. On the way in, the text is split into blocks that each start with a "Key"
// pair, the links between the blocks are checked from the top level down, and only a file that
// passes is handed over for storing. Keys and the Open values that point to them carry the prefix
// "++" in the file, and the reader matches links by these prefixed names. Storing relies on a set
// of entries that parsing accepted.
bool IsFolder(const forms::Node& node) { return text::StartsWith(node.Image(), "Stack"); }
// Open values name the children of a folder, as in "Open1". Only the first four letters count, in
// either case, and a shorter name simply does not match.
bool IsOpenName(const std::string& name) { return text::UCase(name.substr(0, 4)) == "OPEN"; }

// The names are read from the key opened just before, so the two calls belong together. A key that
// cannot be opened gives an empty list, which callers treat as nothing stored.
std::vector<std::string> ValueNames(Globals& g, const std::string& key) {
    std::vector<std::string> names;
    if (!OpenRegKey(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key))) return names;
    EnumRegValueNames(g, names);
    return names;
}

// A single blank row is how an export starts out, and it stands for a table without content.
bool IsEmptyTable(const std::vector<ExportRow>& rows) {
    return rows.size() == 1 && rows[0].name.empty() && rows[0].value.empty();
}

// The first row takes the place of the blank starting row; otherwise that row would add to the
// count in the file's heading.
void Append(std::vector<ExportRow>& rows, ExportRow row) {
    if (IsEmptyTable(rows)) rows[0] = std::move(row);
    else rows.push_back(std::move(row));
}

// Adds one favourite as a block: its "Key" row, then its values. Nothing is added for a "Start"
// node, an unwanted folder or a key without values.
void AddEntryToExportTable(Globals& g, std::vector<ExportRow>& rows, const forms::Node& node, bool includeFolders) {
    if (node.Image() == "Start" || (IsFolder(node) && !includeFolders)) return;
    const std::vector<std::string> names = ValueNames(g, node.Key());
    if (names.empty()) return;
    Append(rows, {"Key", "++" + node.Key()});
    const std::string path = FavoriteKeyPath(g, node.Key());
    for (const std::string& name : names) {
        if (text::UCase(name) == "PARENT") {
            // The stored parent is not exported, but its blank row still counts in the heading.
            rows.push_back({});
            continue;
        }
        const std::string value = GetRegValue(g, HKEY_CURRENT_USER, path, name);
        // Child keys get the same prefix as the "Key" rows, or the import could not match them.
        rows.push_back({name, IsOpenName(name) ? "++" + value : value});
    }
    // This pair marks an entry as top level, and the import starts its walk from such entries.
    if (node.Parent() && node.Parent()->Key() == "FAV") rows.push_back({"Parent", "++FAV"});
}

// Each entry is added before its children, and folders are included at every depth.
void CollectNested(Globals& g, std::vector<ExportRow>& rows, const forms::Node* first) {
    for (const forms::Node* c = first; c; c = c->Next()) {
        AddEntryToExportTable(g, rows, *c, true);
        if (c->Child()) CollectNested(g, rows, c->Child());
    }
}

// Lines end at a carriage return; a line feed right after it is skipped. False at the end.
bool ReadLine(const std::string& bytes, std::size_t& pos, std::string& line) {
    if (pos >= bytes.size()) return false;
    const std::size_t cr = bytes.find('\r', pos);
    // A last line without a line end is still returned. After a final line end pos equals the
    // size, so no extra empty line follows.
    if (cr == std::string::npos) {
        line = bytes.substr(pos);
        pos = bytes.size();
    } else {
        line = bytes.substr(pos, cr - pos);
        pos = cr + 1;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return true;
}

// The refusal of one entry or value of the file, naming it.
std::string Invalid(const std::string& what) { return InsertStrings({what}, LoadResString(41213)); }

// The bare prefix "++" is too short to pass. A backslash separates registry keys, so a key
// containing one would lead to a deeper path, and "++FAV" is kept for the mark of the top level.
bool IsAcceptableKey(const std::string& key) {
    return key.size() > 2 && key.compare(0, 2, "++") == 0 && key.find('\\') == std::string::npos &&
           text::UCase(key) != "++FAV";
}

} // namespace

std::vector<std::string> CollectStackPath(const forms::Node& node) {
    std::vector<std::string> path;
    // For a report in folder B inside folder A this gives B, then A; the report itself is climbed
    // past without being added.
    for (const forms::Node* n = &node; n && n->Key() != "FAV"; n = n->Parent())
        if (IsFolder(*n)) path.push_back(n->Key());
    // The empty entry lets the loop in CollectExportRows run once and take its exit for a node
    // without folders.
    if (path.empty()) path.emplace_back();
    return path;
}

// Works in two stages: the folders on the path are written from the innermost outwards, then the
// mode decides which entries follow them.
std::vector<ExportRow> CollectExportRows(Globals& g, const forms::Node& node, int mode) {
    std::vector<ExportRow> rows(1);
    const std::vector<std::string> path = CollectStackPath(node);
    const std::string parentKey = node.Parent() ? node.Parent()->Key() : std::string();
    for (std::size_t n = 0; n < path.size(); ++n) {
        const std::string& k = path[n];
        if (k.empty()) {
            rows.assign(1, ExportRow{});
            break;
        }
        Append(rows, {"Key", "++" + k});
        const std::vector<std::string> names = ValueNames(g, k);
        if (names.empty()) return rows;
        if (n > 0) rows.push_back({});
        const std::string keyPath = FavoriteKeyPath(g, k);
        // The path runs outwards, so the previous entry is the next folder inwards; the innermost
        // folder has none.
        const std::string inner = n > 0 ? path[n - 1] : std::string();
        for (const std::string& name : names) {
            if (text::UCase(name) == "PARENT") {
                rows.push_back({});
                continue;
            }
            const std::string stored = GetRegValue(g, HKEY_CURRENT_USER, keyPath, name);
            if (!IsOpenName(name)) {
                rows.push_back({name, stored});
                continue;
            }
            // Enclosing folders name only the next folder inwards, so that nothing else of theirs
            // comes along; the selected node's parent names what is exported from its level.
            ExportRow row{name, stored};
            // In mode 4, for folder F inside folder A, the Open values of F turn into blank rows
            // because its content stays behind, while an Open value of A becomes "Open1" naming F.
            if (mode == 2 || mode == 4) {
                if (k == parentKey) row = {"Open1", node.Key()};
                else if (k == node.Key() || inner.empty()) row = {};
                else row = {"Open1", inner};
            } else if (mode == 1 && k != parentKey && !inner.empty()) {
                row = {"Open1", inner};
            }
            // Blank rows get no prefix, so they keep an empty name and value and are passed over
            // when the file is written.
            if (!row.name.empty()) row.value = "++" + row.value;
            rows.push_back(row);
        }
        // The last folder on the path is the outermost one, so it carries the mark of the top
        // level.
        if (n + 1 == path.size()) rows.push_back({"Parent", "++FAV"});
    }
    switch (mode) {
    case 1:
        // Folders on the same level are skipped here.
        if (node.Parent())
            for (const forms::Node* c = node.Parent()->Child(); c; c = c->Next()) AddEntryToExportTable(g, rows, *c, false);
        break;
    // The report adds its own mark of the top level when it lies directly below the root.
    case 2: AddEntryToExportTable(g, rows, node, false); break;
    case 3: CollectNested(g, rows, node.Child()); break;
    default: break;
    }
    return rows;
}

bool FormatFavoritesExportFile(const std::vector<ExportRow>& rows, bool overwrite, std::string& out,
                               std::string& badValue) {
    // Blank rows count too, so the number can exceed the lines that follow: five rows of which two
    // are blank give 10, with six lines written.
    out = "Control VORP " + std::to_string(rows.size() * 2) + "\r\nQuillon Software\r\nOverWrite\r\n" +
          (overwrite ? "True" : "False") + "\r\n";
    std::string description;
    for (const ExportRow& row : rows) {
        if (row.name.empty()) continue;
        if (row.name == "Parent" && row.value != "++FAV") continue;
        // The key without its prefix names the favourite in an error until its description has
        // been met.
        if (row.name == "Key") description = row.value.substr(2);
        if (row.name == "Description") description = row.value;
        if (row.value.find('\r') != std::string::npos || row.name.find('\r') != std::string::npos) {
            // The output already holds the earlier rows at this point, so a caller must not use it
            // after a false result.
            badValue = description + " / " + row.name;
            return false;
        }
        out += row.name + "\r\n" + row.value + "\r\n";
    }
    return true;
}

// The result is emptied first and receives its entries only at the very end, so a file that is
// turned down yields none. The reason is set only together with Refused.
ImportCheck ParseFavoritesImport(const std::string& bytes, FavoritesImport& result, std::string& reason) {
    result = FavoritesImport{};
    std::size_t pos = 0;
    std::string line1, line2, line3, line4;
    if (!ReadLine(bytes, pos, line1) || !ReadLine(bytes, pos, line2) ||
        line1.find("Control VORP") == std::string::npos || line2.find("Quillon Software") == std::string::npos)
        return ImportCheck::NotAFavouritesFile;
    // "Control VORP" has 12 characters and was found in this line, so the cut cannot run past its
    // end. "Control VORP 18" leaves "18".
    const std::string count = text::Trim(line1.substr(12));
    // The number is not compared with the pairs that follow, since an export also counts rows it
    // does not write.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return ImportCheck::BadCount;
    if (!ReadLine(bytes, pos, line3) || !ReadLine(bytes, pos, line4)) {
        reason = LoadResString(41215);
        return ImportCheck::Refused;
    }
    // The file ends with the line end of its last value: anything else is a file cut short (a copy
    // or a download broken off), whose last entries would be lost without a word.
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        reason = LoadResString(41217);
        return ImportCheck::Refused;
    }
    result.overwrite = line3 == "OverWrite" && VariantToBool(line4);

    std::vector<ImportedEntry> entries;
    std::map<std::string, std::size_t> byKey; // upper-cased key: the store does not tell case apart
    std::string name, value;
    while (ReadLine(bytes, pos, name)) {
        if (!ReadLine(bytes, pos, value)) {
            reason = Invalid(name);
            return ImportCheck::Refused;
        }
        if (name == "Key") {
            if (!IsAcceptableKey(value)) {
                reason = Invalid(value);
                return ImportCheck::Refused;
            }
            // The index stored is the place the entry takes when it is pushed below, so the order
            // of these two steps matters. A key that differs from an earlier one only in case is
            // refused as a duplicate.
            if (!byKey.emplace(text::UCase(value), entries.size()).second) {
                reason = Invalid(value);
                return ImportCheck::Refused;
            }
            entries.push_back(ImportedEntry{value, {}, false});
            continue;
        }
        // A pair before the first "Key" belongs to no entry.
        if (entries.empty()) {
            reason = Invalid(name);
            return ImportCheck::Refused;
        }
        // The export leaves out rows without a name, so an empty name here is never one of its
        // own.
        if (name.empty() || name.find('\\') != std::string::npos) {
            reason = Invalid(name);
            return ImportCheck::Refused;
        }
        ImportedEntry& entry = entries.back();
        if (name == "Parent") {
            if (value != "++FAV") {
                reason = Invalid(entry.key);
                return ImportCheck::Refused;
            }
            entry.topLevel = true;
        }
        entry.values.push_back({name, value});
    }

    // Walk from the top-level entries: every child must be an entry of this file, reached once.
    std::set<std::size_t> visited;
    // Holds the indexes in the order they are reached, which puts each folder before its content
    // whatever the order in the file.
    std::vector<std::size_t> order;
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].topLevel) stack.push_back(i);
    // The stack is emptied from its end, so reversing it makes the first top-level entry of the
    // file come out first.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        // A second arrival means that two folders share a child or that the links form a loop. If
        // A opens B, B opens C and C opens B, the second visit to B is refused.
        if (!visited.insert(i).second) {
            reason = Invalid(entries[i].key);
            return ImportCheck::Refused;
        }
        order.push_back(i);
        std::vector<std::size_t> children;
        for (const ExportRow& row : entries[i].values) {
            if (!IsOpenName(row.name)) continue;
            auto it = byKey.find(text::UCase(row.value));
            if (it == byKey.end() || !IsAcceptableKey(row.value)) {
                reason = Invalid(entries[i].key + " / " + row.value);
                return ImportCheck::Refused;
            }
            // A top-level entry already hangs below the root, so it may not be the child of a
            // folder as well.
            if (entries[it->second].topLevel) {
                reason = Invalid(row.value);
                return ImportCheck::Refused;
            }
            children.push_back(it->second);
        }
        // Pushing the children backwards keeps their order: if A opens B and C, and B opens D, the
        // entries are reached as A, B, D, C.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    // Every entry an export writes is reached from the top level; one that is not is the last
    // block of a file cut before its "Parent" pair.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!visited.count(i)) {
            reason = Invalid(entries[i].key);
            return ImportCheck::Refused;
        }
    // Every value travels, the mail recipients and send switches too: the file is the favourites as
    // they were kept.
    for (std::size_t i : order) result.entries.push_back(entries[i]);
    return ImportCheck::Ok;
}

bool StoreFavoritesImport(Globals& g, const FavoritesImport& import, std::string& reason) {
    // All keys are tested before the first write. This is also what lets the clean-up after a
    // failed write delete the key of every entry: none of them existed before.
    for (const ImportedEntry& entry : import.entries)
        if (RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, entry.key))) {
            reason = InsertStrings({entry.key}, LoadResString(41214));
            return false;
        }
    // Row 0 stays blank, so the first top-level key lands in row 1.
    g.RegEnumArray.assign(1, RegEnumRow{});
    for (const ImportedEntry& entry : import.entries) {
        const std::string path = FavoriteKeyPath(g, entry.key);
        for (const ExportRow& row : entry.values)
            if (!SaveRegValueText(g, HKEY_CURRENT_USER, path, row.name, row.value)) {
                reason = Invalid(entry.key + " / " + row.name);
                // Nothing of a refused file stays behind.
                for (const ImportedEntry& written : import.entries) DeleteKeyTree(FavoriteKeyPath(g, written.key));
                // The list is cleared as well, so that it names no key that has just been deleted.
                g.RegEnumArray.assign(1, RegEnumRow{});
                return false;
            }
        // Entries inside folders are not listed; they are reached through the Open values of their
        // folder.
        if (entry.topLevel) {
            RegEnumRow row{};
            row[1] = entry.key;
            g.RegEnumArray.push_back(row);
        }
    }
    return true;
}

} // namespace vykbv
