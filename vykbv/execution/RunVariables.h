// The values a run hands to the query product before it opens a query or runs a procedure: the
// report's global variables, the prompted variable values, and remembering each value passed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// One SetGlobalVariable per row of the dialog's MSFlexGrid2 with a name (column 1, a leading "&"
// dropped) and a value (column 2). A refused one only reaches the error log. The key and the flag
// are not used.
void SetGlobalVariables(Globals& g, frmTabProp& dialog, const std::string& key, const vyk::com::Object& product,
                        bool flag);

// Message 41102 for a refused global variable, to the error log only.
void ReportGlobalVariableError(Globals& g, const std::string& name, const std::string& value,
                               const std::string& productError);

// Hands every row of g.PromptedVariables to the query: SetVariable for a dynamic query,
// AddHostVariable (typed from the local query header) for a static local query, SetHostVariable
// by index for a static catalogue query. True when all were accepted; otherwise the failure was
// reported and the query closed and rolled back.
bool SetReportVariables(Globals& g, frmTabProp& dialog, const vyk::com::Object& product, std::int16_t queryHandle);

// Remembers row `row` of g.PromptedVariables in g.StoredVariables (all rows at once while nothing
// is remembered yet) and saves the remembered values.
void StoreVariableValues(Globals& g, std::size_t row, std::size_t lastRow);

} // namespace vykbv
