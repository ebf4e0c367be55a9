// The favourites export file ".vkf": collecting the rows of an export, writing the file, and
// reading one back into a checked set of entries that may be stored below the favourites root.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

struct ExportRow {
    std::string name; // empty: counted in the file's first line but not written
    std::string value;
};

// The keys of the folders that enclose the node (the node too when it is a folder), innermost
// first, up to the favourites root; a single empty entry when there are none.
std::vector<std::string> CollectStackPath(const forms::Node& node);

// The rows of an export of the node in a collection mode: 1 the reports of the node's level,
// 2 the report alone, 3 the folder with everything below it, 4 the folder alone. Enclosing
// folders come first so that the import rebuilds the same nesting.
std::vector<ExportRow> CollectExportRows(Globals& g, const forms::Node& node, int mode);

// The file's text. False, with the names of the favourite and value, when a value holds a
// carriage return: the reader would split it and shift every later pair.
bool FormatFavoritesExportFile(const std::vector<ExportRow>& rows, bool overwrite, std::string& text,
                               std::string& badValue);

struct ImportedEntry {
    std::string key;                 // as in the file, "++" included
    std::vector<ExportRow> values;   // every pair of the block, "Parent" included
    bool topLevel = false;           // the block ends with Parent = "++FAV"
};

struct FavoritesImport {
    bool overwrite = false;          // line 3 is "OverWrite" and line 4 is true
    std::vector<ImportedEntry> entries;
};

enum class ImportCheck {
    Ok,
    NotAFavouritesFile, // the marks of lines 1 and 2 are missing
    BadCount,           // line 1's count is not a number
    Refused,            // the entries are malformed; `reason` says how
};

// Reads a whole file's bytes. Only keys that begin with "++", hold no "\" and do not name the
// favourites root are accepted; every Open value must name a key of this file, and no entry may
// be reached twice from the top-level entries (no cycles, no shared children). A file that does
// not end with the line end of a value line, or holds an entry the top level does not reach (the
// marks of a file cut short), is refused whole. Mail recipients and sending switches are left out of
// every entry: an imported report must not mail its output to addresses the user never entered.
ImportCheck ParseFavoritesImport(const std::string& bytes, FavoritesImport& result, std::string& reason);

// Stores the entries under their "++" keys and lists the top-level ones in g.RegEnumArray. False,
// with nothing written, when a key already exists in the store.
bool StoreFavoritesImport(Globals& g, const FavoritesImport& import, std::string& reason);

} // namespace vykbv
