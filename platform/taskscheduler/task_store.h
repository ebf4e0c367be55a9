// The task scheduler's work items: job files in the machine folder's "Tasks" folder, and when
// their triggers are due.
//
// Stands in for Task Scheduler 1.0's job store (the .job files of the Tasks folder). One file per
// work item, written whole to a temporary name and renamed, so a reader in another process sees
// the old or the new item, never half of one. Stateless in this process; safe across threads and
// processes for single items (the firing service serialises itself with its own lock). Deliberate
// differences from Windows: the file is text, not the binary .job format, and the enumeration is
// in the order of the names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyk::tasksched {

// TASK_TRIGGER's fields, widened; the meanings are the Task Scheduler's.
struct Trigger {
    int beginYear = 0, beginMonth = 0, beginDay = 0;
    int endYear = 0, endMonth = 0, endDay = 0;
    int startHour = 0, startMinute = 0;
    long minutesDuration = 0, minutesInterval = 0;
    long flags = 0; // 1 has end date, 2 kill at duration end, 4 disabled
    int type = 0;   // 0 once, 1 daily, 2 weekly, 3 monthly date, 4 monthly weekday, 5-7 events
    int daysInterval = 0, weeksInterval = 0;
    int daysOfTheWeek = 0; // Sunday 1 .. Saturday 64
    std::uint32_t days = 0; // day d is bit d-1
    int months = 0;         // January 1 .. December 2048
    int whichWeek = 0;      // 1-4, 5 last
};

inline constexpr std::uint32_t kTaskFlagDeleteWhenDone = 2;
inline constexpr std::uint32_t kTaskFlagDisabled = 4;

// A minute of local time.
struct Minute {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// When a work item was started: the minute it was fired for, and the second and millisecond of
// the clock when it started (what the job's last run reports down to the millisecond).
struct RunTime : Minute {
    RunTime() = default;
    RunTime(const Minute& m, int s = 0, int ms = 0) : Minute(m), second(s), milliseconds(ms) {}
    int second = 0, milliseconds = 0;
};

struct WorkItem {
    std::string name; // file name, ending in ".job"
    std::string application, parameters, account, comment, creator;
    std::uint32_t flags = 0;
    std::vector<Trigger> triggers;
    long exitCode = 0;
    std::optional<RunTime> lastRun;
};

// Whether the task scheduler's object can be made on this machine. It can unless the machine
// folder's registry holds "0" in HKEY_LOCAL_MACHINE\Software\vyk\Task Scheduler, value
// "Installed": a machine that keeps its jobs in the AT service only.
bool TaskSchedulerInstalled();

// The Tasks folder of the machine folder (created when missing).
std::filesystem::path TasksFolder();

// Names of the stored work items, in name order.
std::vector<std::string> EnumWorkItems();
// False when there is no such item or its file cannot be read.
bool LoadWorkItem(const std::string& name, WorkItem& item);
// Writes the item under item.name; false when the name is not a plain file name ending in
// ".job" or the file cannot be written whole.
bool SaveWorkItem(const WorkItem& item);
bool WorkItemExists(const std::string& name);
bool DeleteWorkItem(const std::string& name);

// A value written as one line of a job file: backslash, newline, carriage return and tab escaped
// with a backslash; UnescapeField gives the value back.
std::string EscapeField(const std::string& value);
std::string UnescapeField(const std::string& field);

// An exclusive lock on a file (made when missing), held while the object lives. A file lock, so a
// process that dies never leaves it held. An empty path holds nothing.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The lock of a file of the Tasks folder.
class TasksFolderLock : public FileLock {
public:
    explicit TasksFolderLock(const std::string& name);
};

// Whether trigger t starts its task in minute m.
bool TriggerDue(const Trigger& t, const Minute& m);
// Whether t can start its task in some minute after m (false for a once trigger whose minute has
// passed, a trigger past its end date, and the event triggers).
bool TriggerHasLaterRun(const Trigger& t, const Minute& m);

// "YYYY-MM-DD HH:MM"; nullopt for any other form or an impossible date or time.
std::optional<Minute> ParseMinute(const std::string& text);
std::string FormatMinute(const Minute& m);
// "YYYY-MM-DD HH:MM:SS.mmm", as a job file keeps its last run; the parser also takes a bare minute
// (a file written before seconds were kept), and gives nullopt for anything else.
std::optional<RunTime> ParseRunTime(const std::string& text);
std::string FormatRunTime(const RunTime& t);
// The current minute of local time.
Minute CurrentMinute();

} // namespace vyk::tasksched
