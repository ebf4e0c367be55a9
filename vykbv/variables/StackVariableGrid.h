// The stack variable grid: every variable of the reports gathered in g.RunReportList in one grid,
// grouped by report, with one g.PromptRowInfo record per row for the dialogs and the prompt.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/ImageList.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class FrmVariables;

// The number of variables of the gathered reports (stacks have none); g.PromptedVariables and
// g.PromptRowInfo are made anew, emptied, with rows 0 to that number.
std::int16_t CountVariableRows(Globals& g);

// Writes one cell; with bPicture (and not in job mode) the hide picture "check" for "True", else
// "uncheck", taken from `pictures`. A name goes to column 0 of the row of g.PromptedVariables.
void SetStackGridCell(Globals& g, forms::FlexGrid& grid, int column, int row, const std::string& text, bool bPicture,
                      const std::string& name, bool bBold, bool bJobMode, const forms::ImageList* pictures);

// Fills the grid: columns 1 report, 2 variable, 3 value and, unless bNoHideColumn, 4 the hide
// picture. A hidden variable's row gets height 0 when there is no hide column and it is not job
// mode. With bUpFront a calculated date or a list value becomes its current value through the
// prompt's getCalculatedDate and BuildvarList (the prompt may be null otherwise). bAnyShown is set
// when a row is shown and left alone otherwise. The Values of g.RunReportList change as they are
// shown: markers without a rule or list are emptied, and up front the computed values stay.
void FillStackVariableGrid(Globals& g, forms::FlexGrid& grid, bool& bAnyShown, bool bNoHideColumn, bool bUpFront,
                           bool bJobMode, FrmVariables* prompt, const forms::ImageList* pictures);

} // namespace vykbv
