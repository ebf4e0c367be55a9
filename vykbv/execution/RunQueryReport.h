// The query and procedure report runs, entered from the variable step once a run's settings are in
// the loaded properties dialog; and the two run settings every run derives from that dialog.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// The row limit passed to the query's Open: the whole number in txtRowLimit, 0 (no limit) when the
// text is not numeric.
long RunRowLimit(const frmTabProp& dialog);

// Whether the run opens its output: false in a scheduled run; in a stack member run the negation
// of bDoNotShowFile; in a single run whether ChkViewFile is ticked.
bool RunViewFlag(const Globals& g, const frmTabProp& dialog);

// The statement of a table report: "SELECT * FROM " and the table's name quoted as an identifier
// (one to three parts separated by points; an unquoted part is upper-cased, a quoted one kept).
// False, with the statement untouched, when the name is not a valid table name; `why` (when
// given) then receives message 41140: the name and the rule it broke.
bool TableSelectStatement(const std::string& tableName, std::string& statement, std::string* why = nullptr);

// Carries out one query report on the server's product object: initialise, global variables,
// variable values, the verb test, then either execute and commit a statement, or open with the
// row limit, name the data file under the mutex "UniqueFileName", complete, deliver, and record
// the run. Every failure is reported through ShowErrorMessage; every way out closes the query and
// rolls back. Nothing is raised to the caller.
void RunQueryReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject, bool dataOnly,
                    bool useNamedForm, const std::string& outputAppText);

// Carries out one procedure report; true when the procedure ran. The procedure is always freed
// and rolled back; its output path reaches it in the global variable VRXQW_PROC_OUTPUT.
bool RunProcReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject);

// The extension with exactly one leading dot ("txt" and "*.txt" give ".txt").
std::string NormalizeExtension(const std::string& extension);

} // namespace vykbv

namespace vykbv {

// Hands the selected tree node to a second copy of the program: the program file is opened with
// one argument, the quoted text "SEPMEM /N <key>". Does not wait. A start that fails shows message
// 30161 with the program's path.
void RunInSeparateProcess(Globals& g, const std::string& nodeKey);

} // namespace vykbv
