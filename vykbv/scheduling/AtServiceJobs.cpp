// VykBv's AT service jobs (see AtServiceJobs.h).
#include "vykbv/scheduling/AtServiceJobs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/com/conversions.h"
#include "platform/taskscheduler/netschedule.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Bridges the program's scheduled reports and the Windows AT service through the NetSchedule
// calls. Times travel as milliseconds since midnight and days as bit masks, and the formatting
// functions turn both back into text. A job is tied to its report only by its command line, which
// listing searches for the report key and program name, and which conditional deletion compares
// before removing an id. Text is UTF-8 here and is converted to UTF-16 for the service.
std::int32_t TimeToMilliseconds(const std::string& sHours, const std::string& sMinutes) {
    const double ms = (::Val(std::string_view(sHours)) * 3600 + ::Val(std::string_view(sMinutes)) * 60) * 1000;
    return static_cast<std::int32_t>(std::nearbyint(ms));
}

bool NTAddJob(const std::string& sServer, std::int32_t lTime, std::int32_t lDom, std::int32_t lDOW,
              std::int32_t lFlags, const std::string& sCmd) {
    // AT_INFO holds both values in single bytes, so anything outside 0 to 255 is refused before
    // the casts below could truncate it.
    if (lDOW < 0 || lDOW > 255 || lFlags < 0 || lFlags > 255) return false;
    const std::u16string server = vyk::codepage::Utf8ToUtf16(sServer);
    const std::u16string command = vyk::codepage::Utf8ToUtf16(sCmd);
    LPVOID buffer = nullptr;
    // Counts the terminating null as well: a three-character command needs 4 * 2 = 8 bytes.
    const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(char16_t));
    if (NetApiBufferAllocate(bytes, &buffer) != NERR_Success || !buffer) return false;
    std::memcpy(buffer, command.c_str(), bytes);
    AT_INFO info{};
    info.JobTime = static_cast<DWORD>(lTime);
    info.DaysOfMonth = static_cast<DWORD>(lDom);
    info.DaysOfWeek = static_cast<BYTE>(lDOW);
    info.Flags = static_cast<BYTE>(lFlags);
    info.Command = static_cast<LPWSTR>(buffer);
    DWORD id = 0;
    const NET_API_STATUS rc = NetScheduleJobAdd(server.c_str(), reinterpret_cast<LPBYTE>(&info), &id);
    NetApiBufferFree(buffer);
    return rc == NERR_Success;
}

// Both ends of the id range are included, so passing the same id twice deletes exactly one job.
bool DeleteNTJob(const std::string& sServer, std::int32_t lMin, std::int32_t lMax) {
    const std::u16string server = vyk::codepage::Utf8ToUtf16(sServer);
    return NetScheduleJobDel(server.c_str(), static_cast<DWORD>(lMin), static_cast<DWORD>(lMax)) == NERR_Success;
}

// Deletes only while the id still carries the expected command line; a failed lookup or any
// difference in the text returns false and leaves the job alone.
bool DeleteNTJobIfUnchanged(const std::string& sServer, std::uint32_t id, const std::string& commandLine) {
    const std::u16string server = vyk::codepage::Utf8ToUtf16(sServer);
    LPBYTE buffer = nullptr;
    if (NetScheduleJobGetInfo(server.c_str(), id, &buffer) != NERR_Success || !buffer) {
        NetApiBufferFree(buffer);
        return false;
    }
    const auto* info = reinterpret_cast<const AT_INFO*>(buffer);
    // Command points into the service's buffer, so it is copied before that buffer is freed.
    const std::string stored = info->Command ? vyk::codepage::Utf16ToUtf8(info->Command) : std::string();
    NetApiBufferFree(buffer);
    if (stored != commandLine) return false;
    return DeleteNTJob(sServer, static_cast<std::int32_t>(id), static_cast<std::int32_t>(id));
}

std::string FormatJobTime(std::uint32_t jobTime) {
    // The modulo keeps the hour below 24, so the text fits its array; 45000000 ms gives 45000 s,
    // shown as 12:30.
    const std::uint32_t seconds = (jobTime / 1000) % 86400;
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", seconds / 3600, (seconds / 60) % 60);
    return text;
}

std::string FormatJobDays(std::uint32_t daysOfMonth, std::uint32_t daysOfWeek, std::uint32_t flags,
                          std::string& interval) {
    std::string weekdays;
    // Bit 0 is Monday for the AT service, while index 0 here is reached from bit 6, Sunday.
    for (int n = 0; n < 7; ++n)
        if ((daysOfWeek >> n) & 1u) weekdays += (weekdays.empty() ? "" : ",") + WeekdayAbbreviation((n + 1) % 7);
    if (!weekdays.empty()) interval = ":" + LoadResString(30164);
    std::string days;
    // Bit 0 is day 1, so mask 0x4001 gives "1,15".
    for (int n = 0; n < 31; ++n)
        if ((daysOfMonth >> n) & 1u) days += (days.empty() ? "" : ",") + std::to_string(n + 1);
    if (!days.empty()) interval += ":" + LoadResString(30165);
    // Without the periodic flag (bit 0), this label replaces whatever was built above; the
    // returned day list is unaffected.
    if (!(flags & 1u)) interval = LoadResString(30163);
    return weekdays.empty() ? days : weekdays;
}

std::vector<ScheduledJob> ListAtJobs(Globals& g, const std::string& sComputer, const std::string& sKey,
                                     bool allOfProgram) {
    std::vector<ScheduledJob> jobs;
    const std::u16string server = vyk::codepage::Utf8ToUtf16(sComputer);
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0, resume = 0;
    NetScheduleJobEnum(server.c_str(), &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
    if (!buffer) return jobs;
    const auto* entries = reinterpret_cast<const AT_ENUM*>(buffer);
    for (DWORD p = 0; p < read; ++p) {
        const std::string c = entries[p].Command ? vyk::codepage::Utf16ToUtf8(entries[p].Command) : std::string();
        // The closing slash stops key 12 from matching "/n 123/".
        const bool ofReport = !sKey.empty() && c.find("/n " + sKey + "/") != std::string::npos;
        const bool ofProgram = c.find("/" + g.AppEXEName + "\"") != std::string::npos;
        // With an empty key every job of this program passes; with a key, only that report's jobs
        // do, unless allOfProgram is set.
        if (!ofReport && !(ofProgram && (sKey.empty() || allOfProgram))) continue;
        ScheduledJob job;
        if (!GetKeyfromString(c, job.key, job.setName)) continue;
        // Jobs whose favorite has no description in the registry are left out.
        if (GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, job.key), "Description").empty()) continue;
        job.atJob = true;
        job.index = static_cast<long>(entries[p].JobId);
        job.commandLine = c;
        job.at = AtJobEntry{entries[p].JobId, static_cast<std::uint32_t>(entries[p].JobTime), entries[p].DaysOfMonth,
                            entries[p].DaysOfWeek, entries[p].Flags};
        jobs.push_back(job);
    }
    NetApiBufferFree(buffer);
    return jobs;
}

} // namespace vykbv
