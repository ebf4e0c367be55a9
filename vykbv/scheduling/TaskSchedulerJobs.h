// VykBv's jobs in the task scheduler, through the schedule manager: adding one with its trigger,
// listing the program's jobs, and deleting one with its variable set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace forms {
class ListItem;
}

namespace vykbv {

struct Globals;
class VBITaskScheduler;

// When a job runs: TriggerType 0 once on the date, 2 weekly on DaysOfTheWeek (Sunday 1 ..
// Saturday 64) from the date, 3 monthly on Days (day d is bit d-1) of every month.
struct JobSchedule {
    int triggerType = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int daysOfTheWeek = 0;
    std::uint32_t days = 0;
    int weeksInterval = 1;
    int months = 4095; // January bit 0 .. December bit 11; 4095 every month
};

// An AT service job's schedule as the service keeps it.
struct AtJobEntry {
    std::uint32_t jobId = 0;
    std::uint32_t jobTime = 0;     // milliseconds after midnight
    std::uint32_t daysOfMonth = 0; // day d is bit d-1
    std::uint8_t daysOfWeek = 0;   // Monday bit 0 .. Sunday bit 6
    std::uint8_t flags = 0;        // 1: runs periodically
};

struct ScheduledJob {
    long index = -1; // position in the schedule manager's list when listed
    std::string commandLine, key, setName, account;
    JobSchedule schedule;              // the first trigger
    std::vector<JobSchedule> triggers; // every trigger read, in the task's order
    bool hasFirstTrigger = true;       // the manager gave an object for the first trigger
    // The manager failed part way through the triggers: the ones before the failure are kept.
    bool triggersIncomplete = false;
    bool enabled = true; // the task's flags are below 4; a failed read counts as disabled
    long exitCode = 0;   // the result of the task's last run
    bool atJob = false;  // an AT service job: at holds it, index is its number
    AtJobEntry at;
};

// The favourite of the key exists: its Description is not empty.
bool ReportKeyExists(Globals& g, const std::string& key);
// The report's columns of a row of the window of all jobs: 2 its name, 7 its kind (procedure,
// table, query, or folder for a stack), 8 its server and 9 its object (neither for a folder).
// False, with the columns filled so far kept, when the row lacks a column.
bool FillJobReportColumns(Globals& g, const std::string& key, forms::ListItem& row);

// Stores a task for the command line with one trigger. A once job whose minute has passed is
// refused with message 30127; a failure of the manager shows 30170 with the manager's text. The
// new task's own object takes the trigger, so a trigger never lands on another task.
bool AddTaskSchedulerJob(VBITaskScheduler& ts, Globals& g, const std::string& commandLine, const std::string& comment,
                         const std::string& account, const JobSchedule& when);
// The same with one trigger for each schedule, all in the one new task. When a trigger fails the
// task and the triggers stored before it stay.
bool AddTaskSchedulerJob(VBITaskScheduler& ts, Globals& g, const std::string& commandLine, const std::string& comment,
                         const std::string& account, const std::vector<JobSchedule>& triggers);

// This program's jobs (of one favourite when key is not empty), in the manager's order. A line
// whose report or set cannot be read is not one of them, nor a job whose favourite is gone.
std::vector<ScheduledJob> ListProgramJobs(VBITaskScheduler& ts, Globals& g, const std::string& key = {});

// This program's jobs from the store in use: the AT service's on the AT path, else the task
// scheduler's. With a key, the favourite's jobs only, unless allOfProgram.
std::vector<ScheduledJob> ListJobs(VBITaskScheduler& ts, Globals& g, const std::string& key, bool allOfProgram);

// Deletes the listed job when the task at its position (the AT job of its number) still has its command line, then its
// variable set. False (nothing deleted) when the list changed since, or the manager fails.
bool DeleteScheduledJob(VBITaskScheduler& ts, Globals& g, const ScheduledJob& job);

// Deletes every job of the favourite with its variable set; false when the schedule manager is
// missing or a job could not be deleted.
bool RemoveFavouriteJobs(Globals& g, const std::string& key);

} // namespace vykbv
