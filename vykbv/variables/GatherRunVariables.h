// Gathering the variables of a run: every report a stack (or a single report) covers, in run
// order, with its stored values, the variables its query or procedure declares, the values a job
// variable set gives, and the remembered values; kept in g.RunReportList.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// Collects the run list from the node `key` and reads every entry's variables, preparing each
// query or procedure on `dialog` (the properties dialog, loaded or not). Without bRunningStack the
// rows that need a prompt go to g.PromptedVariables and, unless bNoTabSetup, the dialog's variable
// grid is filled. `jobSet` names the job variable set the first entry uses. True when a variable
// needs a prompt, or always for a stack run; false when nothing does or a step failed (a failure
// that stops the stack sets g.StackRun.bStopStack).
bool GatherRunVariables(Globals& g, frmTabProp& dialog, const std::string& key, bool bRunningStack, bool bNoTabSetup,
                        const std::string& jobSet);

// Appends the favourite `key` and, for a stack, its children in display order. A child that is
// already on the way down from the first entry (a stack that contains itself) is refused with
// message 41150, stops the gather and counts as a failure of an unattended start. False when a
// report's server cannot be resolved.
bool BuildRunList(Globals& g, const std::string& key, const std::string& parentKey, const std::string& jobSet,
                  std::set<std::string>& onPath);

// Fills the variables of entry `index`, preparing its query or procedure on `product`. False
// when the preparation failed or found no variables.
bool ReadEntryVariables(Globals& g, frmTabProp& dialog, std::size_t index, vyk::com::Object& product,
                        const std::string& jobSet);

// True when the tree node `nodeKey` lies somewhere below `stackKey`; false at the personal
// favourites root or the top of the tree.
bool IsStackDescendant(const Globals& g, const std::string& stackKey, const std::string& nodeKey);

} // namespace vykbv
