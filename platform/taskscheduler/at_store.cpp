// The AT service's job table as one text file under a lock (see at_store.h).
#include "platform/taskscheduler/at_store.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/win32/replace_file.h"

namespace vyk::tasksched {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

// Keeps a list of timed jobs in one tab-separated text file and decides when a job is due. The
// functions that read or change the file take the ".at.lock" folder lock, load the whole table
// into memory and, after a change, write it back whole. DeleteAtJobs gets its lock and its write
// through UpdateAtJobs. AtJobDue and AtJobAfterRun touch no file: they work on the job handed to
// them, so they can be called from inside an UpdateAtJobs change.
fs::path TablePath() { return TasksFolder() / "at.jobs"; }

// Minutes are stored with a 'T' in place of the blank so that a line splits at its tabs only.
std::string MinuteField(const Minute& m) {
    std::string s = FormatMinute(m);
    s[10] = 'T';
    return s;
}

// A text of another shape, such as the "-" that Write puts for a job that has not run, goes to
// ParseMinute unchanged.
std::optional<Minute> ParseMinuteField(std::string s) {
    if (s.size() == 16 && s[10] == 'T') s[10] = ' ';
    return ParseMinute(s);
}

struct Table {
    // The number the next added job gets; it is stored in the file, so deleting the newest job
    // does not free its number.
    std::uint32_t next = 1;
    std::vector<AtJob> jobs;
};

std::optional<Table> Read() {
    Table t;
    std::ifstream in(TablePath());
    if (!in) {
        std::error_code ec;
        // A file that does not exist is an empty table. One that exists but cannot be opened is a
        // failure, or the next write would replace its jobs with an empty list.
        if (!fs::exists(TablePath(), ec) && !ec) return t;
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("next=", 0) == 0) {
            t.next = static_cast<std::uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10));
            continue;
        }
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() != 8) continue;
        AtJob j;
        j.id = static_cast<std::uint32_t>(std::strtoul(f[0].c_str(), nullptr, 10));
        j.jobTime = static_cast<std::uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
        j.daysOfMonth = static_cast<std::uint32_t>(std::strtoul(f[2].c_str(), nullptr, 10));
        j.daysOfWeek = static_cast<std::uint8_t>(std::strtoul(f[3].c_str(), nullptr, 10));
        j.flags = static_cast<std::uint8_t>(std::strtoul(f[4].c_str(), nullptr, 10));
        auto added = ParseMinuteField(f[5]);
        if (!added) continue;
        j.added = *added;
        j.lastRun = ParseMinuteField(f[6]);
        j.command = UnescapeField(f[7]);
        t.jobs.push_back(std::move(j));
    }
    // A read error ends the loop just as the end of the file does; without this test a cut-off
    // table would pass as whole and be written back short.
    if (in.bad()) return std::nullopt;
    return t;
}

bool Write(const Table& t) {
    std::ostringstream out;
    out << "next=" << t.next << '\n';
    for (const AtJob& j : t.jobs) {
        // The two byte fields are widened to unsigned because a stream prints a uint8_t as a
        // character, not as a number.
        out << j.id << '\t' << j.jobTime << '\t' << j.daysOfMonth << '\t' << unsigned(j.daysOfWeek) << '\t'
            << unsigned(j.flags) << '\t' << MinuteField(j.added) << '\t' << (j.lastRun ? MinuteField(*j.lastRun) : "-")
            << '\t' << EscapeField(j.command) << '\n';
    }
    // Whole or not at all: a reader (vyksched, another process) never sees half a file.
    try {
        return vyk::file::WriteFileWhole(TablePath(), out.str());
    } catch (...) {
        return false;
    }
}

chr::sys_days DayOf(const Minute& m) {
    return chr::sys_days{chr::year(m.year) / chr::month(static_cast<unsigned>(m.month)) / chr::day(static_cast<unsigned>(m.day))};
}

// c_encoding counts from Sunday as 0, the job's bits from Monday: Wednesday gives (3 + 6) % 7 = 2,
// Sunday (0 + 6) % 7 = 6.
int AtWeekdayBit(const Minute& m) { return static_cast<int>((chr::weekday(DayOf(m)).c_encoding() + 6) % 7); }

// Minutes since 1970-01-01 00:00 with no time zone applied, so that two minutes compare as plain
// numbers: 1970-01-02 01:05 gives 1440 + 60 + 5 = 1505.
long long Ordinal(const Minute& m) { return static_cast<long long>(DayOf(m).time_since_epoch().count()) * 1440 + m.hour * 60 + m.minute; }

// Seconds are dropped: 34200000 ms is minute 570, which is 09:30.
int JobMinuteOfDay(const AtJob& j) { return static_cast<int>((j.jobTime / 60000) % 1440); }

// Either mark is enough: on Wednesday the 15th, bit 14 of daysOfMonth or bit 2 of daysOfWeek makes
// the day match.
bool DayMarked(const AtJob& j, const Minute& m) {
    return ((j.daysOfMonth >> (m.day - 1)) & 1u) || ((j.daysOfWeek >> AtWeekdayBit(m)) & 1u);
}

} // namespace

std::optional<std::vector<AtJob>> ReadAtJobs() {
    TasksFolderLock lock(".at.lock");
    if (!lock.Held()) return std::nullopt;
    auto t = Read();
    if (!t) return std::nullopt;
    return t->jobs;
}

bool AddAtJob(AtJob& job, const Minute& now) {
    TasksFolderLock lock(".at.lock");
    if (!lock.Held()) return false;
    auto t = Read();
    if (!t) return false;
    // The number is taken and advanced under the same lock, so two adders cannot get the same one.
    // The caller's job is changed even when the write then fails.
    job.id = t->next;
    job.added = now;
    job.lastRun.reset();
    // The flag is used up here and not stored: on the 15th it becomes bit 14 of daysOfMonth,
    // beside the days already marked.
    if (job.flags & kAtAddCurrentDate) {
        job.flags = static_cast<std::uint8_t>(job.flags & ~kAtAddCurrentDate);
        job.daysOfMonth |= 1u << (now.day - 1);
    }
    t->jobs.push_back(job);
    ++t->next;
    return Write(*t);
}

bool DeleteAtJobs(std::uint32_t minId, std::uint32_t maxId) {
    bool any = false;
    const bool written = UpdateAtJobs([&](std::vector<AtJob>& jobs) {
        const size_t before = jobs.size();
        std::erase_if(jobs, [&](const AtJob& j) { return j.id >= minId && j.id <= maxId; });
        any = jobs.size() != before;
        return any;
    });
    // UpdateAtJobs also answers true when nothing changed, so any is needed to tell an empty range
    // from a deletion.
    return written && any;
}

bool UpdateAtJobs(const std::function<bool(std::vector<AtJob>&)>& change) {
    TasksFolderLock lock(".at.lock");
    if (!lock.Held()) return false;
    auto t = Read();
    if (!t) return false;
    if (!change(t->jobs)) return true;
    return Write(*t);
}

bool AtJobDue(const AtJob& j, const Minute& m) {
    if (m.hour * 60 + m.minute != JobMinuteOfDay(j)) return false;
    // A last run in this minute or a later one blocks the start, which also holds when the clock
    // has been set back.
    if (j.lastRun && Ordinal(*j.lastRun) >= Ordinal(m)) return false;
    if (j.daysOfMonth == 0 && j.daysOfWeek == 0) {
        // No days: the next occurrence of the time after the job was added.
        return !(j.flags & kAtRunPeriodically) && Ordinal(m) > Ordinal(j.added) && !j.lastRun;
    }
    // A one-time job with marked days waits until after the minute it was added; a periodic one
    // may start in that very minute.
    if (!(j.flags & kAtRunPeriodically) && Ordinal(m) <= Ordinal(j.added)) return false;
    return DayMarked(j, m);
}

std::optional<AtJob> AtJobAfterRun(const AtJob& job, const Minute& m) {
    AtJob j = job;
    j.lastRun = m;
    if (j.flags & kAtRunPeriodically) return j;
    if (j.daysOfMonth == 0 && j.daysOfWeek == 0) return std::nullopt;
    // Both marks of the day go, whichever made the job due: after Wednesday the 15th, a job marked
    // for the 15th and the 20th keeps bit 19 alone.
    j.daysOfMonth &= ~(1u << (m.day - 1));
    j.daysOfWeek = static_cast<std::uint8_t>(j.daysOfWeek & ~(1u << AtWeekdayBit(m)));
    if (j.daysOfMonth == 0 && j.daysOfWeek == 0) return std::nullopt;
    return j;
}

} // namespace vyk::tasksched
