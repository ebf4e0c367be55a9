// The stack variable grid over the gathered reports of a stack or a scheduled job.
#include "vykbv/variables/StackVariableGrid.h"

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/FrmVariables.h"

namespace vykbv {

// Lays the gathered variables of a run out in a grid, one row for each variable, grouped under the
// description of their report. CountVariableRows sizes the shared tables first, and
// FillStackVariableGrid then walks g.RunReportList, writing cells through SetStackGridCell and a
// matching record to g.PromptRowInfo. Grid row, g.PromptedVariables and g.PromptRowInfo share one
// index with row 0 kept free, so reports with 2 and 3 variables give rows 1 to 5 in tables of 6.
// Refilling replaces both tables.
std::int16_t CountVariableRows(Globals& g) {
    int n = 0;
    for (const RunReportEntry& entry : g.RunReportList)
        if (entry.Application != "Stack" && entry.HasVariables) n += static_cast<int>(entry.Vars.size());
    if (n > 32766) n = 32766;
    g.PromptedVariables.assign(static_cast<std::size_t>(n) + 1, PromptedVariableRow{});
    g.PromptRowInfo.assign(static_cast<std::size_t>(n) + 1, PromptRowRecord{});
    return static_cast<std::int16_t>(n);
}

void SetStackGridCell(Globals& g, forms::FlexGrid& grid, int column, int row, const std::string& text, bool bPicture,
                      const std::string& name, bool bBold, bool bJobMode, const forms::ImageList* pictures) {
    // Column and row select the current cell, which the text, font and picture calls below act on.
    grid.SetCol(column);
    grid.SetRow(row);
    if (!bPicture) {
        grid.SetText(text);
        if (bBold) grid.SetCellFontBold(true);
        if (!name.empty() && row >= 0 && row < static_cast<int>(g.PromptedVariables.size()))
            g.PromptedVariables[row][0] = name;
        return;
    }
    // In job mode, or without an image list, the picture column stays empty.
    if (bJobMode || !pictures) return;
    try {
        grid.SetCellPicture(pictures->ListImages(text == "True" ? "check" : "uncheck").Picture);
    } catch (...) {
        // A list without the picture leaves the cell as it is.
    }
    // Left centre normally, right centre when the message boxes use right-to-left flags.
    grid.SetCellPictureAlignment(g.MsgBoxRtlFlags == 0 ? 1 : 7);
}

void FillStackVariableGrid(Globals& g, forms::FlexGrid& grid, bool& bAnyShown, bool bNoHideColumn, bool bUpFront,
                           bool bJobMode, FrmVariables* prompt, const forms::ImageList* pictures) {
    const int n = CountVariableRows(g);
    grid.SetRows(n + 1);
    grid.SetCols(bNoHideColumn ? 4 : 5);
    const std::string calculated = LoadResString(41064), listed = LoadResString(41096);
    int row = 0;
    for (RunReportEntry& entry : g.RunReportList) {
        if (entry.Application == "Stack" || !entry.HasVariables) continue;
        int nameRow = row + 1;
        SetStackGridCell(g, grid, 1, nameRow, entry.Description, false, "", true, bJobMode, pictures);
        for (RunVariable& v : entry.Vars) {
            // Matters when the count was cut to 32766: the row must not run past the tables.
            if (row >= n) break;
            ++row;
            // The row that carried the description was hidden, so it is written again here. With
            // variables A hidden and B shown, the report's name moves from A's row to B's.
            if (nameRow == 0) {
                SetStackGridCell(g, grid, 1, row, entry.Description, false, "", true, bJobMode, pictures);
                nameRow = row;
            }
            PromptRowRecord& info = g.PromptRowInfo[row];
            // A hidden variable is left out only where the grid has no hide column to show its
            // state, and never in job mode.
            const bool shown = bJobMode || !bNoHideColumn || !v.Hide;
            if (shown) {
                bAnyShown = true;
                SetStackGridCell(g, grid, 2, row, CleanCaption(v.Name), false, v.Name, false, bJobMode, pictures);
                const std::string trimmed = text::Trim(v.Value);
                // A marker text with no rule or list behind it cannot be worked out, so it is
                // emptied; job mode empties the list marker in any case.
                if ((trimmed == calculated && v.Rule.empty()) || (trimmed == listed && v.ValueList.empty()) ||
                    (trimmed == listed && bJobMode))
                    v.Value.clear();
                const std::int16_t server = v.ServerIndex != 0 ? v.ServerIndex : entry.ServerIndex;
                // The marker stays in ShownValue while the worked-out value replaces it in the run
                // list. The record is filled before the call.
                if (bUpFront && prompt && text::Trim(v.Value) == calculated) {
                    info.ShownValue = calculated;
                    info.Rule = v.Rule;
                    info.ServerIndex = server;
                    v.Value = prompt->getCalculatedDate(false, row);
                } else if (bUpFront && prompt && text::Trim(v.Value) == listed) {
                    info.ShownValue = listed;
                    info.ValueList = v.ValueList;
                    info.UserAdd = v.UserAdd;
                    std::string column;
                    v.Value = prompt->BuildvarList(row, v.ValueList, v.UserAdd, column);
                }
                SetStackGridCell(g, grid, 3, row, text::Trim(v.Value), false, "", false, bJobMode, pictures);
                if (!bNoHideColumn)
                    SetStackGridCell(g, grid, 4, row, v.Hide ? "True" : "False", true, "", false, bJobMode, pictures);
                info.Rule = v.Rule;
                info.ValueList = v.ValueList;
                info.UserAdd = v.UserAdd;
                info.ServerIndex = server;
                info.ReportKey = entry.Key;
            } else {
                // Height 0 hides the row but keeps its index, so the tables stay aligned with the
                // grid.
                grid.SetRowHeight(row, 0);
                if (nameRow == row) nameRow = 0;
            }
            // Only rows worked out up front already have a shown value; the others, hidden ones
            // included, take the plain value.
            if (info.ShownValue.empty()) info.ShownValue = v.Value;
            info.Name = v.Name;
        }
    }
    std::int16_t columns = 5;
    SetUpVariableGrid(g, static_cast<std::int16_t>(row), grid, columns);
}

} // namespace vykbv
