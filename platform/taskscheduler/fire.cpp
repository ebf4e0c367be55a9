// Due work items started under the machine folder's scheduler lock (see fire.h).
#include "platform/taskscheduler/fire.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/taskscheduler/at_store.h"
#include "platform/taskscheduler/run_program.h"

namespace vyk::tasksched {
namespace {

namespace fs = std::filesystem;

bool SameMinute(const Minute& a, const Minute& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute;
}

bool Due(const WorkItem& w, const Minute& m) {
    if (w.flags & kTaskFlagDisabled) return false;
    if (w.lastRun && SameMinute(*w.lastRun, m)) return false;
    for (const Trigger& t : w.triggers)
        if (TriggerDue(t, m)) return true;
    return false;
}

bool HasLaterRun(const WorkItem& w, const Minute& m) {
    for (const Trigger& t : w.triggers)
        if (TriggerHasLaterRun(t, m)) return true;
    return false;
}

// The run of minute m starting now: the clock gives its second and millisecond.
RunTime StartedNow(const Minute& m) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return RunTime(m, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

std::string CommandLineOf(const WorkItem& w) {
    return w.parameters.empty() ? w.application : w.application + " " + w.parameters;
}

void Log(const Minute& m, const FiredJob& job, const std::string& errors) {
    std::ofstream log(TasksFolder() / "vyksched.log", std::ios::app);
    log << FormatMinute(m) << ' ' << job.name << " exit " << job.exitCode << ": " << job.commandLine << '\n';
    if (!errors.empty()) log << errors << (errors.ends_with('\n') ? "" : "\n");
}

// AT jobs fire under a name that no work item can have (work items end in ".job").
std::string AtJobName(std::uint32_t id) { return "AT" + std::to_string(id); }

std::optional<std::uint32_t> AtJobId(const std::string& name) {
    if (name.size() < 3 || name.compare(0, 2, "AT") != 0 || name.find('.') != std::string::npos) return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(name.c_str() + 2, nullptr, 10));
}

// The record of a job after its run: an AT job goes or keeps its remaining days; a work item
// that deletes itself when done goes, any other keeps its exit code.
void AfterRun(const Minute& m, const FiredJob& job) {
    TasksFolderLock lock(".vyksched.lock");
    if (!lock.Held()) return;
    if (auto id = AtJobId(job.name)) {
        UpdateAtJobs([&](std::vector<AtJob>& jobs) {
            for (auto it = jobs.begin(); it != jobs.end(); ++it) {
                if (it->id != *id) continue;
                if (auto rest = AtJobAfterRun(*it, m)) *it = *rest;
                else jobs.erase(it);
                return true;
            }
            return false;
        });
        return;
    }
    WorkItem w;
    if (!LoadWorkItem(job.name, w)) return;
    // A run that failed keeps its item, with its result, where the user sees the job; an item
    // that goes after its last run would take the failure with it.
    if ((w.flags & kTaskFlagDeleteWhenDone) && !HasLaterRun(w, m) && job.exitCode == 0) {
        DeleteWorkItem(job.name);
        return;
    }
    w.exitCode = job.exitCode;
    SaveWorkItem(w);
}

} // namespace

std::string ResolveProgram(const std::string& application) {
    if (application.find('/') != std::string::npos) return application;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / application;
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return application;
}

std::vector<FiredJob> FireDue(const Minute& m) {
    std::vector<FiredJob> started;
    std::vector<std::string> argvLine;
    {
        TasksFolderLock lock(".vyksched.lock");
        if (!lock.Held()) return started;
        for (const std::string& name : EnumWorkItems()) {
            WorkItem w;
            if (!LoadWorkItem(name, w) || !Due(w, m)) continue;
            w.lastRun = StartedNow(m);
            if (!SaveWorkItem(w)) continue;
            started.push_back(FiredJob{name, CommandLineOf(w), -1});
        }
        // The AT service's jobs: each due one is marked as run in this minute before it starts.
        UpdateAtJobs([&](std::vector<AtJob>& jobs) {
            bool changed = false;
            for (AtJob& j : jobs) {
                if (!AtJobDue(j, m)) continue;
                j.lastRun = m;
                changed = true;
                started.push_back(FiredJob{AtJobName(j.id), j.command, -1});
            }
            return changed;
        });
    }
    // The jobs of one minute run side by side: one that never ends (a report waiting on a
    // stalled server) keeps no other from running; each is recorded as it ends.
    std::mutex logLock;
    auto runOne = [&](FiredJob& job) {
        std::vector<std::string> argv = SplitCommandLine(job.commandLine);
        std::string errors;
        if (!argv.empty()) {
            argv[0] = ResolveProgram(argv[0]);
            ProgramResult r = RunProgram(argv);
            job.exitCode = r.exitCode;
            errors = r.errors;
        }
        {
            std::lock_guard guard(logLock);
            Log(m, job, errors);
        }
        AfterRun(m, job);
    };
    std::vector<std::thread> running;
    for (std::size_t i = 1; i < started.size(); ++i) {
        try {
            running.emplace_back(runOne, std::ref(started[i]));
        } catch (const std::system_error&) {
            runOne(started[i]);  // no thread to be had: this one runs here, in turn
        }
    }
    if (!started.empty()) runOne(started[0]);
    for (std::thread& t : running) t.join();
    return started;
}

} // namespace vyk::tasksched
