// The AT service's job table: its jobs in the machine folder, and when each one is due.
//
// Stands in for the NT AT service's job list. All jobs sit in one text file of the Tasks folder,
// written whole to a temporary name and renamed under a file lock, so processes that add, delete
// and fire jobs at once never lose one another's changes. Safe across threads and processes.
// Deliberate differences from Windows: job numbers are never reused, and a one-time job with
// marked days clears a day's bit when it has run on that day, and goes when none is left.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/taskscheduler/task_store.h"

namespace vyk::tasksched {

inline constexpr std::uint8_t kAtRunPeriodically = 1;
inline constexpr std::uint8_t kAtExecError = 2;
inline constexpr std::uint8_t kAtRunsToday = 4;
inline constexpr std::uint8_t kAtAddCurrentDate = 8;

struct AtJob {
    std::uint32_t id = 0;
    std::uint32_t jobTime = 0;     // milliseconds after midnight
    std::uint32_t daysOfMonth = 0; // day d is bit d-1
    std::uint8_t daysOfWeek = 0;   // Monday bit 0 .. Sunday bit 6
    std::uint8_t flags = 0;
    std::string command; // UTF-8
    Minute added;        // when the job was added: a job without days runs at its next time after it
    std::optional<Minute> lastRun;
};

// The jobs in the order of their numbers; nullopt when the table cannot be read.
std::optional<std::vector<AtJob>> ReadAtJobs();
// Adds the job under the next number (given back in job.id); a job added with kAtAddCurrentDate
// gets today's day bit instead. False when the table cannot be read or written.
bool AddAtJob(AtJob& job, const Minute& now);
// Deletes the jobs numbered minId to maxId; false when there is none or the table fails.
bool DeleteAtJobs(std::uint32_t minId, std::uint32_t maxId);
// Runs change over the table under its lock and writes the result; false when the table cannot
// be read or written. change answers whether it changed anything.
bool UpdateAtJobs(const std::function<bool(std::vector<AtJob>&)>& change);

// Whether the job starts in minute m, and what remains of it after it ran then (nullopt: the
// job is done and goes).
bool AtJobDue(const AtJob& job, const Minute& m);
std::optional<AtJob> AtJobAfterRun(const AtJob& job, const Minute& m);

} // namespace vyk::tasksched
