// The AT service's network functions of NetApi32: NetScheduleJobAdd, NetScheduleJobEnum,
// NetScheduleJobDel, NetScheduleJobGetInfo, and the buffer functions NetApiBufferAllocate and
// NetApiBufferFree.
//
// Stands in for the NT AT service as seen through NetApi32. The jobs live in the machine folder
// (at_store.h) and vyksched fires them with the task scheduler's work items. Safe across threads
// and processes. Deliberate differences from Windows: only the local computer is served (a null
// or empty name, or this computer's name with or without leading backslashes), the service need
// not run for the calls to work, and the enumeration's resume handle is the position of the next
// entry.
#pragma once

#include "platform/win32/types.h"

using NET_API_STATUS = DWORD;

#define NERR_Success 0
#define NERR_BASE 2100
#define NERR_JobNotFound (NERR_BASE + 51)
#define MAX_PREFERRED_LENGTH (static_cast<DWORD>(-1))
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif

#define JOB_RUN_PERIODICALLY 0x01
#define JOB_EXEC_ERROR 0x02
#define JOB_RUNS_TODAY 0x04
#define JOB_ADD_CURRENT_DATE 0x08
#define JOB_NONINTERACTIVE 0x10

struct AT_INFO {
    DWORD_PTR JobTime;
    DWORD DaysOfMonth;
    BYTE DaysOfWeek;
    BYTE Flags;
    LPWSTR Command;
};
using PAT_INFO = AT_INFO*;
using LPAT_INFO = AT_INFO*;

struct AT_ENUM {
    DWORD JobId;
    DWORD_PTR JobTime;
    DWORD DaysOfMonth;
    BYTE DaysOfWeek;
    BYTE Flags;
    LPWSTR Command;
};
using PAT_ENUM = AT_ENUM*;
using LPAT_ENUM = AT_ENUM*;

// ERROR_INVALID_PARAMETER for a time of a day or more, day bit 31, or an empty command.
NET_API_STATUS NetScheduleJobAdd(LPCWSTR Servername, LPBYTE Buffer, LPDWORD JobId);
// NERR_JobNotFound when no job has a number in the range.
NET_API_STATUS NetScheduleJobDel(LPCWSTR Servername, DWORD MinJobId, DWORD MaxJobId);
// One buffer of AT_ENUM entries with their commands, as many as PrefMaxLen bytes hold (at least
// one); ERROR_MORE_DATA when entries remain, to be asked for with the returned resume handle.
// *PointerToBuffer is null when there are no entries.
NET_API_STATUS NetScheduleJobEnum(LPCWSTR Servername, LPBYTE* PointerToBuffer, DWORD PrefMaxLen, LPDWORD EntriesRead,
                                  LPDWORD TotalEntries, LPDWORD ResumeHandle);
NET_API_STATUS NetScheduleJobGetInfo(LPCWSTR Servername, DWORD JobId, LPBYTE* PointerToBuffer);
NET_API_STATUS NetApiBufferAllocate(DWORD ByteCount, LPVOID* Buffer);
NET_API_STATUS NetApiBufferFree(LPVOID Buffer);
