// The schedule manager's AT service back end: the AT jobs as tasks with one trigger each.
#include <chrono>
#include <utility>
#include <ctime>

#include "platform/taskscheduler/netschedule.h"
#include "platform/winsock/library.h"
#include "platform/win32/codepage.h"
#include "services/kvtsched/CAScheduler.h"

namespace vyk::kvtsched {
namespace {

// Presents the AT service's job list as numbered tasks. BindAtService fills a process-wide
// function table that the other functions reach through AtService; until then its entries fail in
// the ordinary way, so callers need no separate check. Positions are turned into jobs by walking
// the list in batches, and LoadAtTrigger and AddAtJob convert between a job's time and day masks
// and the trigger fields. DeleteAtJobAt answers true for failure, while WalkAtJobs and AddAtJob
// answer true for success.
constexpr DWORD kBatchBytes = 8192;

NET_API_STATUS Unbound(LPCWSTR, DWORD, DWORD) { return ERROR_PROC_NOT_FOUND; }
NET_API_STATUS Unbound(LPCWSTR, LPBYTE, LPDWORD) { return ERROR_PROC_NOT_FOUND; }
// Clears the caller's pointer as well, so the BufferFree that follows a failed call is not given a
// stale address.
NET_API_STATUS Unbound(LPCWSTR, LPBYTE* buffer, DWORD, LPDWORD, LPDWORD, LPDWORD) {
    if (buffer) *buffer = nullptr;
    return ERROR_PROC_NOT_FOUND;
}
NET_API_STATUS Unbound(LPCWSTR, DWORD, LPBYTE* buffer) {
    if (buffer) *buffer = nullptr;
    return ERROR_PROC_NOT_FOUND;
}
NET_API_STATUS Unbound(LPVOID) { return ERROR_PROC_NOT_FOUND; }

AtFunctions UnboundFunctions() {
    // Each &Unbound resolves to the overload whose signature matches the field in that place.
    return AtFunctions{&Unbound, &Unbound, &Unbound, &Unbound, &Unbound};
}

// Being a local static, the table is already filled with the failing functions at its first use,
// whatever the order of calls.
AtFunctions& Bound() {
    static AtFunctions functions = UnboundFunctions();
    return functions;
}
constexpr size_t kAtCommandLimit = 519;

// Calls visit for each listed job, batch after batch, until it answers false. False when the
// service fails.
template <class Visit>
bool ForEachAtJob(Visit visit) {
    // The service keeps its place in this handle. It must start at 0 and pass unchanged from batch
    // to batch, or the walk would repeat or skip jobs.
    DWORD resume = 0;
    for (;;) {
        LPBYTE buffer = nullptr;
        DWORD read = 0, total = 0;
        const NET_API_STATUS rc = AtService().JobEnum(nullptr, &buffer, kBatchBytes, &read, &total, &resume);
        // ERROR_MORE_DATA is a good batch with more to follow; the loop ends at NERR_Success.
        if (rc != NERR_Success && rc != ERROR_MORE_DATA) {
            AtService().BufferFree(buffer);
            return false;
        }
        bool goOn = true;
        const auto* entries = reinterpret_cast<const AT_ENUM*>(buffer);
        for (DWORD i = 0; i < read && goOn; ++i) {
            AtRecord r;
            r.jobId = entries[i].JobId;
            r.jobTime = static_cast<std::uint32_t>(entries[i].JobTime);
            r.daysOfMonth = entries[i].DaysOfMonth;
            r.daysOfWeek = entries[i].DaysOfWeek;
            r.flags = entries[i].Flags;
            // The command text belongs to the service's buffer, so it is copied out before
            // BufferFree.
            if (entries[i].Command) r.command = vyk::codepage::Utf16ToUtf8(entries[i].Command);
            goOn = visit(r);
        }
        AtService().BufferFree(buffer);
        if (!goOn || rc == NERR_Success) return true;
    }
}

} // namespace

const AtFunctions& AtService() { return Bound(); }

bool BindAtService() {
    // Resetting first means that a failure further down leaves the table failing as a whole.
    Bound() = UnboundFunctions();
    // The library stays loaded for the life of the process, bound or not.
    HMODULE library = LoadLibraryA("NetApi32.dll");
    if (!library) return false;
    // Collected in a local and published only when all five are found, so the table never mixes
    // bound and unbound functions.
    AtFunctions found{};
    const std::pair<const char*, FARPROC*> names[] = {
        {"NetScheduleJobDel", reinterpret_cast<FARPROC*>(&found.JobDel)},
        {"NetScheduleJobAdd", reinterpret_cast<FARPROC*>(&found.JobAdd)},
        {"NetScheduleJobEnum", reinterpret_cast<FARPROC*>(&found.JobEnum)},
        {"NetScheduleJobGetInfo", reinterpret_cast<FARPROC*>(&found.JobGetInfo)},
        {"NetApiBufferFree", reinterpret_cast<FARPROC*>(&found.BufferFree)},
    };
    for (const auto& [name, slot] : names) {
        *slot = GetProcAddress(library, name);
        if (!*slot) return false;
    }
    Bound() = found;
    return true;
}

tasksched::Minute Today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return tasksched::Minute{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

// One call is enough: with resume at 0 the service reports the total for the whole list, even if
// the batch holds fewer. The entries themselves are not read. A failure gives -1.
long CountAtJobs(CAScheduler& manager) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    const NET_API_STATUS rc = AtService().JobEnum(nullptr, &buffer, kBatchBytes, &read, &total, &resume);
    AtService().BufferFree(buffer);
    if (rc != NERR_Success && rc != ERROR_MORE_DATA) {
        manager.SetError(40511);
        return -1;
    }
    return static_cast<long>(total);
}

// A negative position or one past the end is a successful walk with found left empty; false is
// kept for a failing service.
bool WalkAtJobs(long index, std::optional<AtRecord>& found) {
    found.reset();
    if (index < 0) return true;
    long position = 0;
    return ForEachAtJob([&](const AtRecord& r) {
        // Answering false ends the walk early, which ForEachAtJob still reports as success.
        if (position++ == index) {
            found = r;
            return false;
        }
        return true;
    });
}

bool DeleteAtJobAt(CAScheduler& manager, long index) {
    std::optional<AtRecord> job;
    if (!WalkAtJobs(index, job)) {
        manager.SetError(40510);
        return true;
    }
    if (!job) return false;
    // The service deletes a range of ids; the same id at both ends limits it to this job.
    if (AtService().JobDel(nullptr, job->jobId, job->jobId) != NERR_Success) {
        manager.SetError(40510);
        return true;
    }
    return false;
}

bool LoadAtTrigger(const AtRecord& job, long index, tasksched::Trigger& values) {
    values = tasksched::Trigger{};
    if (index != 0) return false;
    // jobTime is milliseconds since midnight: 34200000 gives 9 hours, and the remaining 1800000
    // gives 30 minutes.
    values.startHour = static_cast<int>(job.jobTime / 3600000);
    values.startMinute = static_cast<int>((job.jobTime % 3600000) / 60000);
    const tasksched::Minute today = Today();
    // An AT job has no start date of its own, so today's date fills the begin fields.
    auto setBegin = [&] {
        values.beginYear = today.year;
        values.beginMonth = today.month;
        values.beginDay = today.day;
    };
    if (job.flags & JOB_RUN_PERIODICALLY) {
        if (job.daysOfWeek) {
            values.type = 2;
            values.daysOfTheWeek = job.daysOfWeek;
            setBegin();
        }
        // Tested after the weekday mask, so a job with both masks ends up as type 3.
        if (job.daysOfMonth) {
            values.type = 3;
            values.days = job.daysOfMonth;
            setBegin();
        }
    }
    if (job.flags & JOB_RUNS_TODAY) {
        values.type = 1;
        values.days = job.daysOfMonth;
        setBegin();
    }
    return true;
}

bool AddAtJob(const std::string& commandLine, const tasksched::Trigger& values, std::uint32_t* jobId) {
    std::u16string command = vyk::codepage::Utf8ToUtf16(commandLine);
    if (command.size() > kAtCommandLimit) command.resize(kAtCommandLimit);
    // Refused here, before the service is asked.
    if (command.empty()) return false;
    AT_INFO info{};
    // The reverse of LoadAtTrigger: 9:30 is 570 minutes, or 34200000 milliseconds.
    info.JobTime = static_cast<DWORD_PTR>((values.startHour * 60 + values.startMinute) * 60000);
    if (values.type == 2 || values.type == 3) {
        info.DaysOfMonth = values.days;
        info.DaysOfWeek = static_cast<BYTE>(values.daysOfTheWeek & 0xFF);
        info.Flags = JOB_RUN_PERIODICALLY;
    } else {
        // A one-time job names its date through the day of this month: one dated in another month,
        // or on an impossible day, would run on the wrong date, so it is refused.
        const tasksched::Minute today = Today();
        if (values.beginYear != today.year || values.beginMonth != today.month || values.beginDay < 1 ||
            values.beginDay > 31)
            return false;
        info.DaysOfWeek = 0;
        info.Flags = values.beginDay == today.day ? JOB_ADD_CURRENT_DATE : 0;
        // Bit 0 stands for day 1, so day 15 sets bit 14, or 16384. The range check above keeps the
        // shift between 0 and 30.
        info.DaysOfMonth = 1u << (values.beginDay - 1);
    }
    // Points into the local string, which therefore has to outlive the JobAdd call.
    info.Command = command.data();
    DWORD id = 0;
    if (AtService().JobAdd(nullptr, reinterpret_cast<LPBYTE>(&info), &id) != NERR_Success) return false;
    if (jobId) *jobId = id;
    return true;
}

} // namespace vyk::kvtsched
