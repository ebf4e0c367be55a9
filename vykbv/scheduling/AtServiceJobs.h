// VykBv's jobs in the NT AT service, used where the schedule manager offers no task scheduler:
// adding, listing and deleting them, and their row texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vykbv/scheduling/TaskSchedulerJobs.h"

namespace vykbv {

struct Globals;

// (h * 3600 + m * 60) * 1000 for the numbers the texts begin with (0 for none).
std::int32_t TimeToMilliseconds(const std::string& sHours, const std::string& sMinutes);

// Adds an AT job; false, with nothing sent to the service, when lDOW or lFlags is outside 0-255
// or the command buffer cannot be had.
bool NTAddJob(const std::string& sServer, std::int32_t lTime, std::int32_t lDom, std::int32_t lDOW,
              std::int32_t lFlags, const std::string& sCmd);
// Deletes the AT jobs numbered lMin to lMax; true when the service did.
bool DeleteNTJob(const std::string& sServer, std::int32_t lMin, std::int32_t lMax);
// Deletes job number id only while it still has the command line; false otherwise.
bool DeleteNTJobIfUnchanged(const std::string& sServer, std::uint32_t id, const std::string& commandLine);

// This program's AT jobs: of the favourite sKey, or every one of this program when sKey is
// empty or allOfProgram; jobs whose favourite is gone and lines that name no job are left out.
std::vector<ScheduledJob> ListAtJobs(Globals& g, const std::string& sComputer, const std::string& sKey,
                                     bool allOfProgram);

// "hh:mm" of a job time.
std::string FormatJobTime(std::uint32_t jobTime);
// The weekday (Monday bit 0) or month-day list, changing the interval text as the listing does.
std::string FormatJobDays(std::uint32_t daysOfMonth, std::uint32_t daysOfWeek, std::uint32_t flags,
                          std::string& interval);

} // namespace vykbv
