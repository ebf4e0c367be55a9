// Work items as text files in the machine folder, and the calendar rules of their triggers.
#include "platform/taskscheduler/task_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/win32/machine.h"
#include "platform/win32/registry.h"
#include "platform/win32/replace_file.h"

namespace vyk::tasksched {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

// The gate for names before the load, save, delete and existence calls join them to the folder: a
// separator or a leading dot is refused, so "../a.job" cannot reach outside it. The suffix test is
// case-sensitive, and the length test refuses a bare ".job".
bool PlainJobName(const std::string& name) {
    return name.size() > 4 && name.ends_with(".job") && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name[0] != '.';
}

std::optional<chr::sys_days> DayOf(int y, int m, int d) {
    chr::year_month_day ymd{chr::year(y), chr::month(static_cast<unsigned>(m)), chr::day(static_cast<unsigned>(d))};
    // The raw ints are tested as well because chrono's month and day need not hold larger values
    // faithfully; ok() then catches dates such as 30 February. A trigger whose date fields are
    // still zero gives nullopt here.
    if (m < 1 || m > 12 || d < 1 || d > 31 || !ymd.ok()) return std::nullopt;
    return chr::sys_days(ymd);
}

bool MonthBit(int months, int month) { return (months >> (month - 1)) & 1; }
// c_encoding counts Sunday as 0, which matches Sunday being the lowest bit of the mask: Wednesday
// is 3, so its mask is 8.
bool WeekdayBit(int days, chr::sys_days d) { return (days >> chr::weekday(d).c_encoding()) & 1; }

// Whether the date rule of t (type, begin and end dates) lets it run on day d.
bool DayAllowed(const Trigger& t, chr::sys_days d, const chr::year_month_day& ymd) {
    auto begin = DayOf(t.beginYear, t.beginMonth, t.beginDay);
    if (!begin || d < *begin) return false;
    if (t.flags & 1) {
        auto end = DayOf(t.endYear, t.endMonth, t.endDay);
        // The end date itself is still a running day. With the end-date flag set, an impossible
        // end date stops the trigger altogether.
        if (!end || d > *end) return false;
    }
    // Never negative, since days before the begin date have already returned; the remainders below
    // rely on that.
    const long since = (d - *begin).count();
    const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    switch (t.type) {
    case 0: return d == *begin;
    // An interval of 0, the field's default, counts as 1, which also avoids dividing by zero.
    case 1: return since % std::max(1, t.daysInterval) == 0;
    // Weeks are blocks of seven days counted from the begin date, not calendar weeks. With a begin
    // date of Wednesday 1 May 2024 and an interval of 2, Monday 6 May is 5 days on, in block 0,
    // and runs; Monday 13 May is 12 days on, in block 1, and does not.
    case 2: return WeekdayBit(t.daysOfTheWeek, d) && (since / 7) % std::max(1, t.weeksInterval) == 0;
    case 3: return MonthBit(t.months, month) && ((t.days >> (day - 1)) & 1);
    case 4: {
        if (!MonthBit(t.months, month) || !WeekdayBit(t.daysOfTheWeek, d)) return false;
        const int lastDay = static_cast<int>(static_cast<unsigned>(
            chr::year_month_day_last(ymd.year(), chr::month_day_last(ymd.month())).day()));
        // The last such weekday is the one with no other a week later in the month: in a 31-day
        // month, days 25 to 31.
        if (t.whichWeek == 5) return day + 7 > lastDay;
        // Days 1 to 7 hold the first of each weekday, 8 to 14 the second: day 14 gives 13 / 7 + 1
        // = 2.
        return (day - 1) / 7 + 1 == t.whichWeek;
    }
    default: return false;
    }
}

// Whether minute-of-day mod of a day the trigger runs on is one of its starts.
bool TimeAllowed(const Trigger& t, int minuteOfDay) {
    const int start = t.startHour * 60 + t.startMinute;
    if (minuteOfDay == start) return true;
    if (t.minutesInterval <= 0 || t.minutesDuration <= 0) return false;
    const long after = minuteOfDay - start;
    // The end of the duration is exclusive. A start at 8:00 with interval 15 and duration 60
    // repeats at 8:15, 8:30 and 8:45, but not at 9:00.
    return after > 0 && after < t.minutesDuration && after % t.minutesInterval == 0;
}

} // namespace

bool TaskSchedulerInstalled() {
    HKEY key = nullptr;
    // A missing key counts as installed, and so does a value that cannot be read or is not a
    // string; just the exact text "0" turns the scheduler off.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\vyk\\Task Scheduler", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    char value[16] = {};
    // One byte is held back so the zeroed buffer stays terminated even if the stored string has no
    // terminator.
    DWORD size = sizeof value - 1, type = 0;
    const LONG rc = RegQueryValueExA(key, "Installed", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    return !(rc == ERROR_SUCCESS && type == REG_SZ && std::string(value) == "0");
}

std::string EscapeField(const std::string& value) {
    std::string out;
    for (char c : value) {
        // The backslash must be doubled too, or a path such as C:\new would come back with a
        // newline in it.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

std::string UnescapeField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is; an unknown
        // escape yields the character after the backslash.
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char n = field[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
        } else {
            out += field[i];
        }
    }
    return out;
}

FileLock::FileLock(const fs::path& path) {
    if (path.empty()) return;
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
    // beyond this object's life. O_NOFOLLOW makes the open fail when the path's last part is a
    // symbolic link.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Waits until the present holder lets go. The lock belongs to the open descriptor, so a second
    // FileLock on the same path waits even within one process, and on the same thread would wait
    // forever. After a failure Held() is false, so callers have to ask it.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file itself stays.
    if (fd_ >= 0) ::close(fd_);
}

TasksFolderLock::TasksFolderLock(const std::string& name) : FileLock(TasksFolder() / name) {}

fs::path TasksFolder() { return vyk::machine::Subfolder("Tasks"); }

std::vector<std::string> EnumWorkItems() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TasksFolder(), ec)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && PlainJobName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool WorkItemExists(const std::string& name) {
    std::error_code ec;
    return PlainJobName(name) && fs::is_regular_file(TasksFolder() / name, ec);
}

bool LoadWorkItem(const std::string& name, WorkItem& item) {
    if (!PlainJobName(name)) return false;
    std::ifstream in(TasksFolder() / name);
    if (!in) return false;
    // Filled separately, so the caller's item is untouched whenever the load fails.
    WorkItem w;
    w.name = name;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so values may contain more of them. Unknown keys are skipped; a
        // repeated key overwrites the earlier value, while trigger lines add up in file order.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = UnescapeField(line.substr(eq + 1));
        if (key == "application") w.application = value;
        else if (key == "parameters") w.parameters = value;
        else if (key == "account") w.account = value;
        else if (key == "comment") w.comment = value;
        else if (key == "creator") w.creator = value;
        else if (key == "flags") w.flags = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "exitcode") w.exitCode = std::strtol(value.c_str(), nullptr, 10);
        else if (key == "lastrun") w.lastRun = ParseRunTime(value);
        else if (key == "trigger") {
            Trigger t;
            std::istringstream f(value);
            f >> t.beginYear >> t.beginMonth >> t.beginDay >> t.endYear >> t.endMonth >> t.endDay >> t.startHour >>
                t.startMinute >> t.minutesDuration >> t.minutesInterval >> t.flags >> t.type >> t.daysInterval >>
                t.weeksInterval >> t.daysOfTheWeek >> t.days >> t.months >> t.whichWeek;
            // All 18 numbers must be present, in the order SaveWorkItem writes them; one short or
            // malformed trigger fails the whole load rather than dropping that trigger.
            if (!f) return false;
            w.triggers.push_back(t);
        }
    }
    // Reaching the end of the file is the normal way out of the loop; bad() singles out a real
    // read error.
    if (in.bad()) return false;
    item = std::move(w);
    return true;
}

bool SaveWorkItem(const WorkItem& item) {
    if (!PlainJobName(item.name)) return false;
    std::ostringstream out;
    out << "application=" << EscapeField(item.application) << '\n'
        << "parameters=" << EscapeField(item.parameters) << '\n'
        << "account=" << EscapeField(item.account) << '\n'
        << "comment=" << EscapeField(item.comment) << '\n'
        << "creator=" << EscapeField(item.creator) << '\n'
        << "flags=" << item.flags << '\n'
        << "exitcode=" << item.exitCode << '\n';
    // Without a last run the line is left out, and loading then leaves lastRun empty.
    if (item.lastRun) out << "lastrun=" << FormatRunTime(*item.lastRun) << '\n';
    for (const Trigger& t : item.triggers) {
        out << "trigger=" << t.beginYear << ' ' << t.beginMonth << ' ' << t.beginDay << ' ' << t.endYear << ' '
            << t.endMonth << ' ' << t.endDay << ' ' << t.startHour << ' ' << t.startMinute << ' ' << t.minutesDuration
            << ' ' << t.minutesInterval << ' ' << t.flags << ' ' << t.type << ' ' << t.daysInterval << ' '
            << t.weeksInterval << ' ' << t.daysOfTheWeek << ' ' << t.days << ' ' << t.months << ' ' << t.whichWeek
            << '\n';
    }
    // Whole or not at all: a reader (vyksched, another process) never sees half a file.
    try {
        return vyk::file::WriteFileWhole(TasksFolder() / item.name, out.str());
    } catch (...) {
        return false;
    }
}

bool DeleteWorkItem(const std::string& name) {
    if (!PlainJobName(name)) return false;
    std::error_code ec;
    // Deleting an item that does not exist also gives false.
    return fs::remove(TasksFolder() / name, ec) && !ec;
}

bool TriggerDue(const Trigger& t, const Minute& m) {
    if (t.flags & 4) return false;
    auto d = DayOf(m.year, m.month, m.day);
    if (!d) return false;
    return DayAllowed(t, *d, chr::year_month_day(*d)) && TimeAllowed(t, m.hour * 60 + m.minute);
}

bool TriggerHasLaterRun(const Trigger& t, const Minute& m) {
    if (t.type > 4 || t.type < 0) return false;
    auto d = DayOf(m.year, m.month, m.day);
    if (!d) return false;
    if (t.type == 0) {
        auto begin = DayOf(t.beginYear, t.beginMonth, t.beginDay);
        if (!begin) return false;
        // On any other day the begin date alone decides.
        if (*begin != *d) return *begin > *d;
        // The last minute inside the repeat window, or the start itself without repeats: 8:00 with
        // duration 60 gives 480 + 59 = 539, which is 8:59, in line with the exclusive end in
        // TimeAllowed.
        const int last = t.startHour * 60 + t.startMinute +
                         static_cast<int>(t.minutesInterval > 0 ? std::max(0L, t.minutesDuration - 1) : 0);
        return last > m.hour * 60 + m.minute;
    }
    if (t.flags & 1) {
        auto end = DayOf(t.endYear, t.endMonth, t.endDay);
        return end && *end >= *d;
    }
    return true;
}

std::optional<Minute> ParseMinute(const std::string& text) {
    Minute m;
    char tail = 0;
    // Exactly five conversions must succeed: the trailing %c catches leftovers, so "2024-5-01
    // 10:05x", also 16 characters long, converts six and is refused.
    if (text.size() != 16 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &m.year, &m.month, &m.day, &m.hour,
                                         &m.minute, &tail) != 5)
        return std::nullopt;
    // sscanf accepts short numbers and extra spaces, so the separators are checked by position:
    // "2024-5-01  10:05" has '0' where the second dash belongs.
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
    if (!DayOf(m.year, m.month, m.day) || m.hour < 0 || m.hour > 23 || m.minute < 0 || m.minute > 59)
        return std::nullopt;
    return m;
}

std::string FormatMinute(const Minute& m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", m.year, m.month, m.day, m.hour, m.minute);
    return buf;
}

std::optional<RunTime> ParseRunTime(const std::string& text) {
    if (text.size() == 16) {
        if (auto m = ParseMinute(text)) return RunTime(*m);
        return std::nullopt;
    }
    auto m = text.size() == 23 ? ParseMinute(text.substr(0, 16)) : std::nullopt;
    // The order matters: m is set only for text of 23 characters, so the indexes here and below
    // stay in range.
    if (!m || text[16] != ':' || text[19] != '.') return std::nullopt;
    for (std::size_t i : {17u, 18u, 20u, 21u, 22u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int second = (text[17] - '0') * 10 + (text[18] - '0');
    const int ms = (text[20] - '0') * 100 + (text[21] - '0') * 10 + (text[22] - '0');
    // 60 is a leap second.
    if (second > 60) return std::nullopt;
    return RunTime(*m, second, ms);
}

std::string FormatRunTime(const RunTime& t) {
    char buf[16];
    // Fixed widths, such as ":07.045", are what ParseRunTime's position checks expect.
    std::snprintf(buf, sizeof buf, ":%02d.%03d", t.second, t.milliseconds);
    return FormatMinute(t) + buf;
}

Minute CurrentMinute() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own buffer, so threads do not share a result. This is
    // wall-clock time: when clocks go back, the same minute comes round twice.
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0.
    return Minute{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

} // namespace vyk::tasksched
