// Pivot tables of the model added to an Open XML package that the workbook writer made.
//
// Stateless; safe across threads for different files. The package is rewritten in place (the
// caller writes it under a temporary name and renames it afterwards).
#pragma once

#include <string>

#include "platform/office/workbook_model.h"

namespace vyk::office {

// Adds every pivot table of the book (its cache definition, records and table definition) with
// the relationships and content types that join them. Raises ModelError 1004 when the package
// cannot be read or written. A book without pivot tables leaves the package as it is.
void AddPivotParts(const Book& book, const std::string& packagePath);

} // namespace vyk::office
