// The Variables and Global-variables tabs' grid work: fill, read back and store.
#include "vykbv/variables/VariablesTab.h"

#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

// What a record carries besides its name and value.
struct RecordExtras {
    std::string Rule;
    std::string List;
    std::string UserAdd;
    bool Empty() const { return Rule.empty() && List.empty() && UserAdd.empty(); }
};

// Collects what is stored under number n beside the name: the rule in "VarX<n>", the joined list
// pieces, and the flag in "VarL<n>chkUserAdd". Missing values come back empty, and WriteRecord
// later writes no value for those.
RecordExtras ReadExtras(Globals& g, const std::string& key, int n) {
    const std::string path = FavoriteKeyPath(g, key), num = std::to_string(n);
    return {GetRegValue(g, HKEY_CURRENT_USER, path, "VarX" + num),
            ReadVarListValues(g, key, static_cast<std::int16_t>(n)),
            GetRegValue(g, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd")};
}

void DeleteExtras(Globals& g, const std::string& key, int n) {
    const std::string path = FavoriteKeyPath(g, key), num = std::to_string(n);
    DeleteRegValue(g, HKEY_CURRENT_USER, path, "VarX" + num);
    DeleteVarListValues(g, static_cast<std::int16_t>(n), key);
    DeleteRegValue(g, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd");
}

// Removes every numbered record up to and including the first number without a name.
void DeleteRecords(Globals& g, const std::string& key) {
    const std::string path = FavoriteKeyPath(g, key);
    for (int n = 1; n < 32767; ++n) {
        const std::string num = std::to_string(n);
        // The name is read before the deletes because it decides afterwards whether to go on. The
        // first number without a name is cleaned as well, since a rule or list can stand under a
        // number that has no record yet.
        const std::string text = GetRegValue(g, HKEY_CURRENT_USER, path, "VarName" + num);
        for (const char* name : {"VarName", "VarHide", "VarK"}) DeleteRegValue(g, HKEY_CURRENT_USER, path, name + num);
        DeleteExtras(g, key, n);
        if (text.empty()) break;
    }
}

// Expects the old values of number n to be gone already: empty extras are skipped, not blanked, so
// an earlier rule would otherwise remain attached to the new record.
bool WriteRecord(Globals& g, const std::string& key, int n, const std::string& name, const std::string& shownValue,
                 bool hidden, const RecordExtras& extras) {
    const std::string path = FavoriteKeyPath(g, key), num = std::to_string(n);
    // The two LFs are the form SplitVarNameText takes apart. The displayed marker is turned back
    // into its English form, so a record does not depend on the language of the resource strings.
    bool ok = SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarName" + num, name + "\n\n" + StoredVariableValue(shownValue));
    // The call stands before "&& ok" so that it still runs after an earlier failure; the other
    // order would skip the remaining writes.
    ok = SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarHide" + num, hidden ? "1" : "0") && ok;
    if (!extras.Rule.empty()) ok = SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarX" + num, extras.Rule) && ok;
    if (!extras.List.empty()) SaveVarListValues(g, static_cast<std::int16_t>(n), key, extras.List);
    if (!extras.UserAdd.empty())
        ok = SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd", extras.UserAdd) && ok;
    return ok;
}

// Reads a cell's picture; the grid's current cell is left where it was.
bool IsPicture(forms::FlexGrid& grid, int row, int col, const forms::ImageList& pictures, const char* which) {
    // The picture can be read only for the grid's current cell, so the position is moved and then
    // put back, also when reading throws.
    const int currentRow = grid.Row(), currentCol = grid.Col();
    bool same = false;
    try {
        grid.SetRow(row);
        grid.SetCol(col);
        same = grid.CellPicture() == pictures.ListImages(which).Picture;
    } catch (...) {
        same = false;
    }
    grid.SetRow(currentRow);
    grid.SetCol(currentCol);
    return same;
}

// Leaves the grid's current cell on the cell it has just painted. A caller that needs the user's
// position must save and restore it, as CopyValueToSameNamedRows does.
void SetPicture(forms::FlexGrid& grid, int row, int col, const forms::ImageList& pictures, bool checked, bool rtl) {
    grid.SetRow(row);
    grid.SetCol(col);
    try {
        grid.SetCellPicture(pictures.ListImages(checked ? "check" : "uncheck").Picture);
    } catch (...) {
        // A list without the picture leaves the cell as it is.
    }
    grid.SetCellPictureAlignment(rtl ? 7 : 1);
}

} // namespace

void FillReportVariableGrid(Globals& g, forms::FlexGrid& grid, const std::string& key, const forms::ImageList& pictures) {
    const int n = static_cast<int>(g.PromptedVariables.size());
    // Row 0 is the heading, so grid row r belongs to g.PromptedVariables[r - 1]. The stack grid
    // differs: there SaveStackVariableRecords uses the row number itself as the index.
    grid.SetRows(n + 1);
    grid.SetCols(4);
    if (!g.bStoredVariablesLoaded) LoadStoredVariables(g);
    std::vector<PromptedVariable> list;
    for (const PromptedVariableRow& row : g.PromptedVariables) list.push_back({row[0], row[1]});
    std::vector<VariableEntry> records;
    GetVariablesForThisReport(g, key, records, list, std::string());
    for (int k = 0; k < n; ++k) {
        const int r = k + 1;
        const std::string& name = g.PromptedVariables[k][0];
        // The cell gets the cleaned caption while records are matched by the raw name. For that
        // reason ReadReportVariableGrid takes names from g.PromptedVariables and not from this
        // column.
        grid.SetTextMatrix(r, 1, CleanCaption(name));
        bool hidden = false;
        for (const VariableEntry& record : records) {
            if (record[0] != name) continue;
            grid.SetTextMatrix(r, 2, record[1]);
            hidden = record[2] == "True";
            break;
        }
        SetPicture(grid, r, 3, pictures, hidden, g.MsgBoxRtlFlags != 0);
    }
    std::int16_t columns = 4;
    SetUpVariableGrid(g, static_cast<std::int16_t>(n), grid, columns);
}

std::vector<VariableGridRow> ReadReportVariableGrid(const Globals& g, forms::FlexGrid& grid,
                                                    const forms::ImageList& pictures) {
    std::vector<VariableGridRow> rows;
    for (int r = 1; r < grid.Rows() && r <= static_cast<int>(g.PromptedVariables.size()); ++r)
        rows.push_back({g.PromptedVariables[r - 1][0], grid.TextMatrix(r, 2), !IsPicture(grid, r, 3, pictures, "uncheck")});
    return rows;
}

bool SaveReportVariableRecords(Globals& g, const std::string& key, const std::vector<VariableGridRow>& rows) {
    const std::string path = FavoriteKeyPath(g, key);
    // The placeholder at index 0 makes the index equal to the record number. With two old records
    // both vectors have size 3, and 3 is also the first free number.
    std::vector<std::string> oldNames{std::string()};
    std::vector<RecordExtras> oldExtras{RecordExtras{}};
    // All names and extras must be in memory before DeleteRecords runs below, because a row may
    // take its rule or list from a record with a different number.
    for (int n = 1; n < 32767; ++n) {
        const std::string text = GetRegValue(g, HKEY_CURRENT_USER, path, "VarName" + std::to_string(n));
        if (text.empty()) break;
        std::string name, value;
        SplitVarNameText(text, name, value);
        oldNames.push_back(name);
        oldExtras.push_back(ReadExtras(g, key, n));
    }
    const std::string calculated = LoadResString(41064), listed = LoadResString(41096);
    std::vector<RecordExtras> extras;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const VariableGridRow& row = rows[i];
        const bool hasOld = n < static_cast<int>(oldNames.size());
        // What the date and list dialogs wrote under this row's number, whatever record stood there.
        const RecordExtras own = hasOld ? oldExtras[n] : ReadExtras(g, key, n);
        // A marker counts only together with its data. A row showing the calculated-date text with
        // a rule under its own number keeps that rule, even if the old record of that number
        // belonged to another variable.
        const bool marker = (row.Value == calculated && !own.Rule.empty()) || (row.Value == listed && !own.List.empty());
        RecordExtras chosen;
        if ((hasOld && oldNames[n] == row.Name) || marker) {
            chosen = own;
        } else {
            // Follows a variable that changed place. With old records 1 A and 2 B and new rows B,
            // A, row 1 does not match old name A, so the search finds B at 2 and takes its extras.
            // The first match wins; a new variable gets empty extras.
            for (std::size_t j = 1; j < oldNames.size(); ++j)
                if (oldNames[j] == row.Name) {
                    chosen = oldExtras[j];
                    break;
                }
        }
        extras.push_back(chosen);
    }

    DeleteRecords(g, key);
    // DeleteRecords has already cleared the numbers through oldNames.size(), the first one without
    // a name. With two old records and five rows it covers 1 to 3, and this loop removes the
    // extras that stand alone under 4 and 5.
    for (std::size_t n = oldNames.size() + 1; n <= rows.size(); ++n) DeleteExtras(g, key, static_cast<int>(n));
    bool ok = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ok = WriteRecord(g, key, static_cast<int>(i) + 1, rows[i].Name, rows[i].Value, rows[i].Hidden, extras[i]) && ok;
        AddStoredVariable(g, rows[i].Name, rows[i].Value);
    }
    // Each record now carries its own VarHide. If this flag stayed at "1",
    // GetVariablesForThisReport would report every record with a value as hidden, whatever the row
    // says.
    DeleteRegValue(g, HKEY_CURRENT_USER, path, "HideVariables");
    return ok;
}

bool SaveStackVariableRecords(Globals& g, const std::string& stackKey, forms::FlexGrid& grid,
                              const std::vector<PromptRowRecord>& rows, const forms::ImageList& pictures) {
    const std::string calculated = LoadResString(41064), listed = LoadResString(41096);
    bool ok = true;
    std::string member;
    int n = 0;
    for (int r = 1; r < grid.Rows() && r < static_cast<int>(rows.size()); ++r) {
        const PromptRowRecord& record = rows[r];
        if (record.ReportKey.empty()) continue;
        // A change of key starts the next member: its old records go and numbering begins again at
        // 1. The rows of one member must therefore stand together, because a key that came back
        // later would have its freshly written records deleted.
        if (record.ReportKey != member) {
            member = record.ReportKey;
            DeleteRecords(g, member);
            n = 0;
        }
        ++n;
        const std::string value = grid.TextMatrix(r, 3);
        // The name at the same index of g.PromptedVariables is preferred; the record's own name is
        // used when that entry is missing or empty.
        const std::string name = r < static_cast<int>(g.PromptedVariables.size()) && !g.PromptedVariables[r][0].empty()
                                     ? g.PromptedVariables[r][0]
                                     : record.Name;
        RecordExtras extras;
        // The record may still hold a rule or list from before the user typed another value.
        // Comparing with the shown marker drops it, so a plain value is stored without leftovers.
        if (!record.Rule.empty() && value == calculated) extras.Rule = record.Rule;
        if (!record.ValueList.empty() && value == listed) {
            extras.List = record.ValueList;
            extras.UserAdd = record.UserAdd;
        }
        ok = WriteRecord(g, member, n, name, value, !IsPicture(grid, r, 4, pictures, "uncheck"), extras) && ok;
        AddStoredVariable(g, name, value);
    }
    DeleteRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, stackKey), "HideVariables");
    return ok;
}

void AddStoredVariable(Globals& g, const std::string& name, const std::string& value) {
    // Marks the list as loaded so that FillReportVariableGrid does not call LoadStoredVariables
    // after this point.
    g.bStoredVariablesLoaded = true;
    for (StoredVariableRow& stored : g.StoredVariables)
        if (stored[0] == name) {
            stored[1] = value;
            return;
        }
    g.StoredVariables.push_back(StoredVariableRow{name, value});
}

bool SaveGlobalVariablePairs(Globals& g, const std::string& key,
                             const std::vector<std::pair<std::string, std::string>>& rows) {
    const std::string path = FavoriteKeyPath(g, key);
    bool ok = true;
    // Counts stored pairs, not grid rows: names A, empty, B become gV1 and gV2.
    int k = 0;
    for (const auto& [name, value] : rows) {
        if (name.empty()) continue;
        ++k;
        ok = SaveRegValueText(g, HKEY_CURRENT_USER, path, "gV" + std::to_string(k), name + "\n\n" + value) && ok;
    }
    // Removes what a longer earlier list left behind. With two pairs stored it starts at gV3 and
    // ends at the first delete that fails.
    for (int n = k + 1; DeleteRegValue(g, HKEY_CURRENT_USER, path, "gV" + std::to_string(n)); ++n) {
    }
    return ok;
}

std::vector<std::pair<std::string, std::string>> ReadGlobalVariableGrid(forms::FlexGrid& grid) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 1; r < grid.Rows(); ++r) {
        if (grid.RowHeight(r) == 0) continue;
        rows.emplace_back(grid.TextMatrix(r, 1), grid.TextMatrix(r, 2));
    }
    return rows;
}

void ClearVariableValues(forms::FlexGrid& grid) {
    // Five columns mean the stack grid, which has a report column in front and so holds its values
    // one column further right.
    const int column = grid.Cols() == 5 ? 3 : 2;
    for (int r = 1; r < grid.Rows(); ++r) grid.SetTextMatrix(r, column, "");
}

bool CurrentRowHasTwin(forms::FlexGrid& grid) {
    const int current = grid.Row();
    for (int r = 1; r < grid.Rows(); ++r)
        if (r != current && grid.TextMatrix(r, 2) == grid.TextMatrix(current, 2)) return true;
    return false;
}

void CopyValueToSameNamedRows(Globals& g, forms::FlexGrid& grid, const std::string& value,
                              const forms::ImageList& pictures) {
    // SetPicture below moves the current cell, so the position is kept here and set again at the
    // end.
    const int b = grid.Row(), col = grid.Col();
    const std::string name = grid.TextMatrix(b, 2);
    const bool hidden = IsPicture(grid, b, 4, pictures, "check");
    const bool listed = value == LoadResString(41096), calculated = value == LoadResString(41064);
    const auto rows = static_cast<int>(g.PromptRowInfo.size());
    for (int i = 1; i < grid.Rows(); ++i) {
        if (i == b || grid.TextMatrix(i, 2) != name) continue;
        grid.SetTextMatrix(i, 3, value);
        // The row's picture follows the source row except for a list, which is always shown as
        // unhidden because the user has to choose from it.
        SetPicture(grid, i, 4, pictures, hidden && !listed, g.MsgBoxRtlFlags != 0);
        // The cell and picture are already updated at this point; the record data is copied only
        // if both rows have an entry in g.PromptRowInfo.
        if (i >= rows || b >= rows) continue;
        if (listed) {
            g.PromptRowInfo[i].ValueList = g.PromptRowInfo[b].ValueList;
            g.PromptRowInfo[i].UserAdd = g.PromptRowInfo[b].UserAdd;
        }
        // For a plain value the target's old rule or list stays in its record.
        // SaveStackVariableRecords ignores it as long as the cell does not show the matching
        // marker.
        if (calculated) g.PromptRowInfo[i].Rule = g.PromptRowInfo[b].Rule;
    }
    grid.SetRow(b);
    grid.SetCol(col);
}

} // namespace vykbv
