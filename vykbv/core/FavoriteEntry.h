// New entries of the favourites store: the values written when a folder, a catalogue object, a
// local query or a copy is added to the personal favourites, with the defaults of the global
// options; and the object name, form and procedure that a node's tag or a favourite names.
#pragma once

#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

// Writes the new entry under "Favorites\" & key (its tree node must exist). Copy form: the source's
// values are copied. Normal form: identity, kind, the copied global options, the application and,
// for data targets, the export switches; for the printer a copy of the default print settings.
// False when a guarded write failed; the values written before it stay. `application` may change.
bool CreateFavoriteEntry(Globals& g, const std::string& server, std::string& application, const std::string& key,
                         const std::string& description, const std::string& query, bool isTable, bool isProc,
                         bool copy, const std::string& sourceKey, bool queryAsIs);

// From a favourite's key ("*..." with a text whose second character is not "?"): its Form and
// Query values, procedure empty. From a catalogue tag "x?name": the name. Any other text longer than
// two characters is the query itself. Results not set keep their values.
void GetQueryAndForm(Globals& g, const std::string& text, std::string& form, std::string& query,
                     std::string& procedure, const std::string& key);

// The data name of a new spreadsheet or Access entry (the sheet or table the export writes).
std::string DataTargetName(Globals& g, const std::string& objectName, const std::string& extension);

} // namespace vykbv
