// Adding, listing and deleting VykBv's task-scheduler jobs (see TaskSchedulerJobs.h).
#include "vykbv/scheduling/TaskSchedulerJobs.h"

#include <ctime>

#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/forms/ListView.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/scheduling/AtServiceJobs.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Object;

// A manager that cannot even give its error text yields "", so the failure box still appears, with
// the heading alone if it has one.
std::string ManagerError(VBITaskScheduler& ts) {
    try {
        return ::CStr(ts.Scheduler().Get("ErrorMessage"));
    } catch (...) {
        return std::string();
    }
}

// The boxes of a failed addition have the OK button alone and no icon; a trigger the manager
// refused shows the manager's own text alone.
void ShowCreateFailure(VBITaskScheduler& ts, Globals& g, bool withHeading = true) {
    const std::string detail = ManagerError(ts);
    MsgBox(withHeading ? LoadResString(30170) + " " + detail : detail, vbOKOnly | g.MsgBoxRtlFlags, g.AppTitle);
}

// Any of these reads may throw. ReadSchedule catches that, and the trigger being read is then not
// added to the job's list.
JobSchedule ReadTrigger(const Object& trigger) {
    JobSchedule s;
    s.triggerType = ::CLng(trigger.Get("TriggerType"));
    s.year = ::CLng(trigger.Get("BeginYear"));
    s.month = ::CLng(trigger.Get("BeginMonth"));
    s.day = ::CLng(trigger.Get("BeginDay"));
    s.hour = ::CLng(trigger.Get("StartHour"));
    s.minute = ::CLng(trigger.Get("StartMinute"));
    s.daysOfTheWeek = ::CLng(trigger.Get("DaysOfTheWeek"));
    s.days = static_cast<std::uint32_t>(::CLng(trigger.Get("Days")));
    s.weeksInterval = ::CLng(trigger.Get("WeeksInterval"));
    s.months = ::CLng(trigger.Get("Months"));
    return s;
}

// The task's schedule as far as the manager gives it: a failing read keeps what came before it.
void ReadSchedule(const Object& task, ScheduledJob& job) {
    // Each part has its own try block, so a task that refuses its exit code can still give its
    // flags and triggers.
    try {
        job.exitCode = ::CLng(task.Get("ExitCode"));
    } catch (...) {
    }
    try {
        // Only the low 16 bits count: flags of 3 or 0x10003 mean enabled, 4 means disabled. A
        // failed read counts as disabled.
        job.enabled = (::CLng(task.Get("TaskFlags")) & 0xFFFF) < 4;
    } catch (...) {
        job.enabled = false;
    }
    try {
        Object first = Object::FromVariant(task.Call("Trigger", static_cast<std::int32_t>(0)));
        // The manager answers the first position with an unloaded trigger even when the task has
        // none stored; such a job has no schedule and is listed as disabled.
        const long count = first.IsNothing() ? 0 : ::CLng(task.Get("TrigCount"));
        job.hasFirstTrigger = count > 0;
        if (!job.hasFirstTrigger) return;
        for (long j = 0; j < count; ++j) {
            // Position 0 was already fetched for the test above and is used again; only later
            // positions ask the manager.
            Object trigger = j == 0 ? first : Object::FromVariant(task.Call("Trigger", static_cast<std::int32_t>(j)));
            if (trigger.IsNothing()) {
                job.triggersIncomplete = true;
                break;
            }
            job.triggers.push_back(ReadTrigger(trigger));
        }
        if (!job.triggers.empty()) job.schedule = job.triggers.front();
    } catch (...) {
        // Triggers read before the failure stay in the list; the flag tells the caller that the
        // list is not whole.
        job.triggersIncomplete = true;
    }
}

bool PassedOnce(const JobSchedule& w) {
    // Only type 0 is held against the clock; a schedule of another type is never refused for its
    // begin date.
    if (w.triggerType != 0) return false;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Date and time are packed with the largest unit first, so comparing the numbers compares the
    // moments: 5 March 2024, 14:07 becomes 202403051407. That exceeds 32 bits, hence the LL.
    const long long when = ((w.year * 100LL + w.month) * 100 + w.day) * 10000 + w.hour * 100 + w.minute;
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to match the fields of the
    // schedule. The time is local time.
    const long long current =
        (((t.tm_year + 1900) * 100LL + t.tm_mon + 1) * 100 + t.tm_mday) * 10000 + t.tm_hour * 100 + t.tm_min;
    // A job set for the current minute is not yet passed, as the comparison is strict.
    return when < current;
}

// Quotes and blanks around the line do not make it another job's.
std::string Comparable(const std::string& line) {
    // Letter case is dropped too, and quotes go wherever they stand; blanks inside the line still
    // count.
    std::string out;
    for (char c : line)
        if (c != '"') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t b = out.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b, out.find_last_not_of(' ') - b + 1);
}

// Whether the line's program is this program.
bool IsProgramLine(const Globals& g, const std::string& line) {
    // Without the marker find gives npos, and the whole line is searched.
    const std::string start = line.substr(0, line.find("SCH/n "));
    // The slash and the closing quote bound the name: for a program called app, "/opt/app" matches
    // and "/opt/myapp" does not. The other accepted form is the bare name at the very start,
    // followed by a blank.
    const std::string name = "/" + g.AppEXEName + "\"";
    return start.find(name) != std::string::npos || start.rfind(g.AppEXEName + " ", 0) == 0;
}

} // namespace

bool AddTaskSchedulerJob(VBITaskScheduler& ts, Globals& g, const std::string& commandLine, const std::string& comment,
                         const std::string& account, const JobSchedule& when) {
    return AddTaskSchedulerJob(ts, g, commandLine, comment, account, std::vector<JobSchedule>{when});
}

bool AddTaskSchedulerJob(VBITaskScheduler& ts, Globals& g, const std::string& commandLine, const std::string& comment,
                         const std::string& account, const std::vector<JobSchedule>& triggers) {
    // All triggers are checked before the manager is asked for anything, so one that has passed
    // leaves no half-made task behind.
    for (const JobSchedule& when : triggers) {
        if (PassedOnce(when)) {
            MsgBox(LoadResString(30127), vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
            return false;
        }
    }
    // A line of 254 bytes is still taken, one of 255 is refused. A job without any trigger is
    // refused as well.
    if (ts.Scheduler().IsNothing() || commandLine.size() > 254 || triggers.empty()) {
        ShowCreateFailure(ts, g);
        return false;
    }
    try {
        // The new task's own object takes every trigger: it is never looked up again by its
        // place, which another task may hold by then.
        Object task = Object::FromVariant(ts.Scheduler().Call("Add"));
        if (task.IsNothing()) {
            ShowCreateFailure(ts, g);
            return false;
        }
        task.Let("CommandLine", commandLine);
        task.Let("Comment", comment);
        task.Let("SecurityUserID", account);
        // The manager's Apply answers true for failure, the reverse of the usual sense; Delete
        // further down does the same.
        if (::CBool(task.Call("Apply"))) {
            ShowCreateFailure(ts, g);
            return false;
        }
        for (const JobSchedule& when : triggers) {
            Object trigger = Object::FromVariant(task.Call("Add"));
            if (trigger.IsNothing()) {
                ShowCreateFailure(ts, g);
                return false;
            }
            trigger.Let("StartHour", when.hour);
            trigger.Let("StartMinute", when.minute);
            trigger.Let("BeginDay", when.day);
            trigger.Let("BeginMonth", when.month);
            trigger.Let("BeginYear", when.year);
            trigger.Let("WeeksInterval", when.weeksInterval);
            trigger.Let("TriggerType", when.triggerType);
            // The day fields are sent only for the type that uses them: weekdays for type 2, days
            // of the month for type 3.
            if (when.triggerType == 2) trigger.Let("DaysOfTheWeek", when.daysOfTheWeek);
            if (when.triggerType == 3) {
                trigger.Let("Days", static_cast<std::int32_t>(when.days));
                // 4095 sets the twelve lowest bits, one for each month, so the chosen days apply
                // all year.
                trigger.Let("Months", 4095);
            }
            // The trigger is applied before its task, and the task's Apply is skipped once the
            // trigger's has failed.
            if (::CBool(trigger.Call("Apply")) || ::CBool(task.Call("Apply"))) {
                ShowCreateFailure(ts, g, false);
                return false;
            }
        }
        return true;
    } catch (...) {
        ShowCreateFailure(ts, g);
        return false;
    }
}

// A favourite counts as present only with a Description that is not empty.
bool ReportKeyExists(Globals& g, const std::string& key) {
    return !GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Description").empty();
}

bool FillJobReportColumns(Globals& g, const std::string& key, forms::ListItem& row) {
    const std::string path = FavoriteKeyPath(g, key);
    auto value = [&](const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, path, name); };
    try {
        row.SetSubItems(1, value("Description"));
        const std::string application = text::Trim(value("Application"));
        bool folder = false;
        // The first match decides the kind: procedure, then table, then an application other than
        // "Stack". What is left is shown as a folder, and its columns 7 and 8 are not touched.
        if (VariantToBool(value("IsProc"))) {
            row.SetSubItems(6, LoadResString(1257));
        } else if (VariantToBool(value("IsTable"))) {
            row.SetSubItems(6, LoadResString(1251));
        } else if (!application.empty() && application != "Stack") {
            row.SetSubItems(6, LoadResString(1253));
        } else {
            row.SetSubItems(6, InsertStrings({std::string()}, LoadResString(40017)));
            folder = true;
        }
        if (!folder) {
            row.SetSubItems(7, value("Server"));
            row.SetSubItems(8, value("Query"));
        }
    } catch (const vyk::com::VbError&) {
        // Only VbError becomes false; any other exception goes on to the caller.
        return false;
    }
    return true;
}

std::vector<ScheduledJob> ListProgramJobs(VBITaskScheduler& ts, Globals& g, const std::string& key) {
    std::vector<ScheduledJob> jobs;
    if (ts.Scheduler().IsNothing()) return jobs;
    try {
        const long count = ::CLng(ts.Scheduler().Get("Count"));
        // Items the manager does not count still take positions: the walk goes on past the count
        // until a position holds no task.
        for (long i = 0;; ++i) {
            Object task = Object::FromVariant(ts.Scheduler().Call("Task", static_cast<std::int32_t>(i)));
            if (task.IsNothing()) break;
            const std::string line = ::CStr(task.Get("CommandLine"));
            // An empty line within the count is merely skipped by the test below; at or past the
            // count it ends the walk, which has no other upper limit.
            if (line.empty() && i >= count) break;
            ScheduledJob job;
            if (!IsProgramLine(g, line) || !GetKeyfromString(line, job.key, job.setName)) continue;
            // An empty key lets the jobs of all favourites through; ListJobs relies on this for
            // allOfProgram.
            if (!key.empty() && job.key != key) continue;
            // The job of a deleted favourite has no report to show.
            if (!ReportKeyExists(g, job.key)) continue;
            // The position holds only until the manager's list changes, so the command line is
            // kept beside it for DeleteScheduledJob to compare.
            job.index = i;
            job.commandLine = line;
            // A job whose account cannot be read is still listed, with the account left as it was.
            try {
                job.account = ::CStr(task.Get("SecurityUserID"));
            } catch (...) {
            }
            ReadSchedule(task, job);
            jobs.push_back(job);
        }
    } catch (...) {
        // A manager that fails part way gives the jobs found so far.
    }
    return jobs;
}

std::vector<ScheduledJob> ListJobs(VBITaskScheduler& ts, Globals& g, const std::string& key, bool allOfProgram) {
    // ListAtJobs takes the flag itself, whereas the task-scheduler path expresses it as an empty
    // key.
    if (ts.AtPath()) return ListAtJobs(g, GetMachineName(g), key, allOfProgram);
    return ListProgramJobs(ts, g, allOfProgram ? std::string() : key);
}

bool DeleteScheduledJob(VBITaskScheduler& ts, Globals& g, const ScheduledJob& job) {
    if (job.atJob) {
        // The variable set goes only after the job is gone; the other order could leave a live job
        // without its values. Whether the set could be removed does not change the answer.
        if (!DeleteNTJobIfUnchanged(GetMachineName(g), job.at.jobId, job.commandLine)) return false;
        DeleteJobVariableSet(g, job.key, job.setName);
        return true;
    }
    if (ts.Scheduler().IsNothing() || job.index < 0) return false;
    try {
        Object task = Object::FromVariant(ts.Scheduler().Call("Task", static_cast<std::int32_t>(job.index)));
        if (task.IsNothing()) return false;
        const std::string line = ::CStr(task.Get("CommandLine"));
        // Another task may have moved to this position since the listing, so the line found there
        // must still be the listed one. An empty line is never accepted as a match.
        if (line.empty() || Comparable(line) != Comparable(job.commandLine)) return false;
        if (::CBool(ts.Scheduler().Call("Delete", static_cast<std::int32_t>(job.index)))) return false;
    } catch (...) {
        return false;
    }
    DeleteJobVariableSet(g, job.key, job.setName);
    return true;
}

bool RemoveFavouriteJobs(Globals& g, const std::string& key) {
    if (!g.TaskScheduler || !g.TaskScheduler->IE5OrNTInstalled()) return false;
    // Deleting shifts the later positions, so the list is read again after each deletion.
    for (int tries = 0; tries < 1000; ++tries) {
        // Run this while the favourite still has its Description, since ListProgramJobs leaves out
        // jobs whose favourite is gone. The key must not be empty either: that would list, and so
        // delete, every job of this program.
        const auto jobs = ListJobs(*g.TaskScheduler, g, key, false);
        // Having no jobs at all counts as success too.
        if (jobs.empty()) return true;
        if (!DeleteScheduledJob(*g.TaskScheduler, g, jobs.front())) return false;
    }
    // Reached after 1000 deletions; the limit ends the loop should the list never become empty.
    return false;
}

} // namespace vykbv
