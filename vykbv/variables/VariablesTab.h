// What the properties dialog's Variables and Global-variables tabs do with their grids: filling a
// single report's variable grid, reading a grid back, and storing variable records, remembered
// values and global variable pairs, so that the tabs' handlers only pass their controls in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/ImageList.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// One row of a variable grid as the save stores it: the name as the product knows it, the value
// as the cell shows it (a marker in its shown form), and whether it is hidden from the prompt.
struct VariableGridRow {
    std::string Name;
    std::string Value;
    bool Hidden = false;
};

// Fills a single report's four-column grid (1 cleaned name, 2 value, 3 hide picture) from
// g.PromptedVariables and the report's records merged with the remembered values; records are
// matched by exact name. `pictures` holds "check" and "uncheck".
void FillReportVariableGrid(Globals& g, forms::FlexGrid& grid, const std::string& key, const forms::ImageList& pictures);

// The rows of a single report's grid: names from g.PromptedVariables, values from column 2, and
// hidden unless column 3 shows "uncheck" (a picture that cannot be read counts as hidden).
std::vector<VariableGridRow> ReadReportVariableGrid(const Globals& g, forms::FlexGrid& grid,
                                                    const forms::ImageList& pictures);

// Stores a single report's rows as records 1..n. Every old numbered record is removed first, so no
// record of an earlier, longer or reordered variable list stays behind; a row keeps the rule, list
// and open-list flag of its variable: those of its own number when that record was the same
// variable or the row shows the marker the date or list dialog just set, else those of the old
// record of the same name. Each row is remembered (AddStoredVariable); "HideVariables" is deleted.
// False when a value could not be written.
bool SaveReportVariableRecords(Globals& g, const std::string& key, const std::vector<VariableGridRow>& rows);

// Stores the stack grid (five columns: 3 value, 4 hide picture): the records of each member,
// renumbered from 1, with the rule or list of its row's record in `rows` (g.SavedPromptRows) where
// the value shows that marker. "HideVariables" of the stack is deleted. False when a write failed.
bool SaveStackVariableRecords(Globals& g, const std::string& stackKey, forms::FlexGrid& grid,
                              const std::vector<PromptRowRecord>& rows, const forms::ImageList& pictures);

// Remembers a value for the name: the first remembered entry of the same name takes it, else one
// is appended. (The list never holds a stale older entry that a lookup would find first.)
void AddStoredVariable(Globals& g, const std::string& name, const std::string& value);

// Stores the (name, value) rows with a name as gV1, gV2, ... without gaps, then deletes the
// numbers after the last one up to the first that does not exist. False when a write failed.
bool SaveGlobalVariablePairs(Globals& g, const std::string& key,
                             const std::vector<std::pair<std::string, std::string>>& rows);

// The global-variables grid's rows (column 1 name, column 2 value), the zero-height placeholder
// left out.
std::vector<std::pair<std::string, std::string>> ReadGlobalVariableGrid(forms::FlexGrid& grid);

// Empties every value cell (column 3 of five, else 2); hide pictures stay.
void ClearVariableValues(forms::FlexGrid& grid);

// Whether another row has the current row's column-2 text (the variable's name in the stack grid):
// the copy-to-all button is offered then.
bool CurrentRowHasTwin(forms::FlexGrid& grid);

// The stack grid's copy to all: every other row with the current row's name gets `value`, the
// current row's hide picture and, for a list or calculated-date marker, its record's list and flag
// or rule in g.PromptRowInfo (a list value is never hidden).
void CopyValueToSameNamedRows(Globals& g, forms::FlexGrid& grid, const std::string& value,
                              const forms::ImageList& pictures);

} // namespace vykbv
