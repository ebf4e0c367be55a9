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

// Carries out one query report on the server's product object. Not yet defined.
void RunQueryReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject, bool dataOnly,
                    bool useNamedForm, const std::string& outputAppText);

// Carries out one procedure report; true when the procedure ran. Not yet defined.
bool RunProcReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject);

} // namespace vykbv

namespace vykbv {

// Hands the selected tree node to a second copy of the program: the program file is opened with
// one argument, the quoted text "SEPMEM /N <key>". Does not wait. A start that fails shows message
// 30161 with the program's path.
void RunInSeparateProcess(Globals& g, const std::string& nodeKey);

} // namespace vykbv
