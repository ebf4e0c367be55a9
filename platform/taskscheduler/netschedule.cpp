// NetApi32's AT service functions over the machine folder's job table (see netschedule.h).
#include "platform/taskscheduler/netschedule.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/taskscheduler/at_store.h"
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

namespace {

using namespace vyk::tasksched;

// Serves the AT job calls by checking the arguments, passing the work to the job table and
// translating between UTF-16 records and UTF-8 jobs. Records go back to the caller in one heap
// block whose command pointers lead into that same block, so a single NetApiBufferFree releases
// everything. The job functions turn any exception into ERROR_NOT_ENOUGH_MEMORY, so that none
// leaves through the C-style interface. They test the server name before they touch the table.
bool LocalServer(LPCWSTR name) {
    if (!name || !*name) return true;
    // Backslashes are stripped and case is ignored, so a name with two leading backslashes matches
    // the bare computer name.
    std::string n = vyk::codepage::Utf16ToUtf8(name);
    while (!n.empty() && n[0] == '\\') n.erase(0, 1);
    char computer[256] = {};
    DWORD size = sizeof computer;
    if (!GetComputerNameA(computer, &size)) return false;
    return strcasecmp(n.c_str(), computer) == 0;
}

// Counts UTF-16 units up to the terminating zero, without it; s must not be null.
size_t WideLength(LPCWSTR s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// One allocation holding the entries and, behind them, their commands.
LPBYTE EntriesBuffer(const std::vector<AtJob>& jobs, size_t first, size_t count) {
    // The commands are converted before the allocation because their UTF-16 lengths decide its
    // size, and are kept for the copy below. The caller must make sure that first + count stays
    // within jobs.
    std::vector<std::u16string> commands;
    size_t bytes = count * sizeof(AT_ENUM);
    for (size_t i = first; i < first + count; ++i) {
        commands.push_back(vyk::codepage::Utf8ToUtf16(jobs[i].command));
        bytes += (commands.back().size() + 1) * sizeof(char16_t);
    }
    // calloc may answer a size of zero with null, which would look like a failure here, so at
    // least one byte is asked for.
    auto* buffer = static_cast<LPBYTE>(std::calloc(1, bytes ? bytes : 1));
    if (!buffer) return nullptr;
    auto* entries = reinterpret_cast<AT_ENUM*>(buffer);
    // The texts start right behind the last entry. For two commands of 5 and 2 units they take (6
    // + 3) * 2 = 18 bytes, terminators included.
    auto* text = reinterpret_cast<char16_t*>(buffer + count * sizeof(AT_ENUM));
    for (size_t k = 0; k < count; ++k) {
        const AtJob& j = jobs[first + k];
        // The entry takes the current text position, so text may move on only after this and the
        // copy.
        entries[k] = AT_ENUM{j.id, j.jobTime, j.daysOfMonth, j.daysOfWeek, j.flags, text};
        std::memcpy(text, commands[k].c_str(), (commands[k].size() + 1) * sizeof(char16_t));
        text += commands[k].size() + 1;
    }
    return buffer;
}

// Must agree with what EntriesBuffer spends on one job, or the size limit in NetScheduleJobEnum
// would be measured wrongly.
size_t EntryBytes(const AtJob& j) { return sizeof(AT_ENUM) + (vyk::codepage::Utf8ToUtf16(j.command).size() + 1) * 2; }

} // namespace

NET_API_STATUS NetScheduleJobAdd(LPCWSTR Servername, LPBYTE Buffer, LPDWORD JobId) {
    try {
        if (!LocalServer(Servername)) return ERROR_BAD_NETPATH;
        const auto* info = reinterpret_cast<const AT_INFO*>(Buffer);
        // The null tests stand before the reads they guard. The last accepted time is 86399999 ms;
        // bits 0 to 30 stand for days 1 to 31, and bits 0 to 6 for the weekdays.
        if (!info || !JobId || !info->Command || !*info->Command || info->JobTime >= 86400000u ||
            (info->DaysOfMonth & 0x80000000u) || (info->DaysOfWeek & 0x80))
            return ERROR_INVALID_PARAMETER;
        AtJob job;
        job.jobTime = static_cast<std::uint32_t>(info->JobTime);
        job.daysOfMonth = info->DaysOfMonth;
        job.daysOfWeek = info->DaysOfWeek;
        // Status bits such as JOB_EXEC_ERROR and JOB_RUNS_TODAY are dropped when a caller sends
        // them. The kept periodic and current-date bits have the same values as the table's own
        // flags.
        job.flags = static_cast<std::uint8_t>(info->Flags & (JOB_RUN_PERIODICALLY | JOB_ADD_CURRENT_DATE | JOB_NONINTERACTIVE));
        job.command = vyk::codepage::Utf16ToUtf8(std::u16string_view(info->Command, WideLength(info->Command)));
        if (!AddAtJob(job, CurrentMinute())) return ERROR_NOT_ENOUGH_MEMORY;
        *JobId = job.id;
        return NERR_Success;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetScheduleJobDel(LPCWSTR Servername, DWORD MinJobId, DWORD MaxJobId) {
    try {
        if (!LocalServer(Servername)) return ERROR_BAD_NETPATH;
        // Both ends belong to the range, so equal numbers delete one job.
        if (MinJobId > MaxJobId) return ERROR_INVALID_PARAMETER;
        return DeleteAtJobs(MinJobId, MaxJobId) ? NERR_Success : NERR_JobNotFound;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetScheduleJobEnum(LPCWSTR Servername, LPBYTE* PointerToBuffer, DWORD PrefMaxLen, LPDWORD EntriesRead,
                                  LPDWORD TotalEntries, LPDWORD ResumeHandle) {
    try {
        // ResumeHandle may be null. The outputs are cleared right after this test, so a later
        // error leaves no stale pointer for the caller to free.
        if (!PointerToBuffer || !EntriesRead || !TotalEntries) return ERROR_INVALID_PARAMETER;
        *PointerToBuffer = nullptr;
        *EntriesRead = 0;
        *TotalEntries = 0;
        if (!LocalServer(Servername)) return ERROR_BAD_NETPATH;
        auto jobs = ReadAtJobs();
        if (!jobs) return ERROR_NOT_ENOUGH_MEMORY;
        // The handle is an index into the table, not a job number; without one the listing starts
        // at the first job.
        const size_t first = ResumeHandle ? *ResumeHandle : 0;
        *TotalEntries = static_cast<DWORD>(jobs->size());
        // An empty table or a handle past the end is a success with no buffer, and the handle goes
        // back to 0.
        if (first >= jobs->size()) {
            if (ResumeHandle) *ResumeHandle = 0;
            return NERR_Success;
        }
        size_t count = 0, bytes = 0;
        while (first + count < jobs->size()) {
            const size_t more = EntryBytes((*jobs)[first + count]);
            // The first entry is taken whatever its size, so a caller with a small limit still
            // moves forward. With entries of 60 bytes and a limit of 130, two fit (120) and the
            // third (180) stops the loop.
            if (count > 0 && PrefMaxLen != MAX_PREFERRED_LENGTH && bytes + more > PrefMaxLen) break;
            bytes += more;
            ++count;
        }
        LPBYTE buffer = EntriesBuffer(*jobs, first, count);
        if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
        *PointerToBuffer = buffer;
        *EntriesRead = static_cast<DWORD>(count);
        const bool more = first + count < jobs->size();
        // With five jobs and two returned from the start, the handle becomes 2; once the last job
        // is returned it is 0 again.
        if (ResumeHandle) *ResumeHandle = more ? static_cast<DWORD>(first + count) : 0;
        return more ? ERROR_MORE_DATA : NERR_Success;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetScheduleJobGetInfo(LPCWSTR Servername, DWORD JobId, LPBYTE* PointerToBuffer) {
    try {
        if (!PointerToBuffer) return ERROR_INVALID_PARAMETER;
        *PointerToBuffer = nullptr;
        if (!LocalServer(Servername)) return ERROR_BAD_NETPATH;
        auto jobs = ReadAtJobs();
        if (!jobs) return ERROR_NOT_ENOUGH_MEMORY;
        for (size_t i = 0; i < jobs->size(); ++i) {
            if ((*jobs)[i].id != JobId) continue;
            // The AT_ENUM entry's fields behind its number are the AT_INFO record.
            LPBYTE entry = EntriesBuffer(*jobs, i, 1);
            if (!entry) return ERROR_NOT_ENOUGH_MEMORY;
            auto* e = reinterpret_cast<AT_ENUM*>(entry);
            // A second block is needed because the caller frees the pointer it gets, and free
            // accepts the start of an allocation, not an address inside the AT_ENUM one.
            auto* info = static_cast<AT_INFO*>(std::calloc(1, sizeof(AT_INFO) + (WideLength(e->Command) + 1) * 2));
            if (!info) {
                std::free(entry);
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            auto* text = reinterpret_cast<char16_t*>(info + 1);
            std::memcpy(text, e->Command, (WideLength(e->Command) + 1) * 2);
            *info = AT_INFO{e->JobTime, e->DaysOfMonth, e->DaysOfWeek, e->Flags, text};
            // The command was copied from this block, so it can go only now.
            std::free(entry);
            *PointerToBuffer = reinterpret_cast<LPBYTE>(info);
            return NERR_Success;
        }
        return NERR_JobNotFound;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetApiBufferAllocate(DWORD ByteCount, LPVOID* Buffer) {
    if (!Buffer) return ERROR_INVALID_PARAMETER;
    *Buffer = std::calloc(1, ByteCount ? ByteCount : 1);
    return *Buffer ? NERR_Success : ERROR_NOT_ENOUGH_MEMORY;
}

// The buffers handed out here come from calloc, which free matches; a null Buffer does nothing and
// still succeeds.
NET_API_STATUS NetApiBufferFree(LPVOID Buffer) {
    std::free(Buffer);
    return NERR_Success;
}
