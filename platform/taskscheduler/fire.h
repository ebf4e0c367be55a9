// Firing the due work items and AT jobs of one minute: what the "Schedule" service's program
// vyksched does each time cron starts it.
//
// State lives in the machine folder: the work items (task_store.h), the AT jobs (at_store.h) and
// a lock file that makes
// overlapping runs take turns, so a work item fires once for one minute however many vyksched
// run. Safe across processes.
#pragma once

#include <string>
#include <vector>

#include "platform/taskscheduler/task_store.h"

namespace vyk::tasksched {

struct FiredJob {
    std::string name;
    std::string commandLine;
    int exitCode = -1; // -1: the program could not be started
};

// Starts every enabled work item with a trigger due in minute m that has not run in m yet, all
// side by side, and waits for them all; each is noted as it ends. A work item that deletes itself when done and has no
// later run is removed after a run that succeeded; after a failed one it stays with its exit code.
// Each run is noted in the Tasks folder's vyksched.log.
// The AT service's due jobs are started too (named "AT" and their number); a one-time job goes,
// or keeps its remaining days, after its run. Gives the jobs started; a job whose record cannot
// be written is not started (it could not be kept from starting twice).
std::vector<FiredJob> FireDue(const Minute& m);

// The program a work item's application names: as given when it holds a slash, else the program
// of that name beside vyksched, else the name for a PATH search.
std::string ResolveProgram(const std::string& application);

} // namespace vyk::tasksched
