// The service control manager, with the one service this machine has: "Schedule", the task
// scheduler's firing service.
//
// Stands in for advapi32's service functions. The "Schedule" service is the program `vyksched`
// driven by the system's cron: it runs while the user's crontab holds the line that starts
// vyksched each minute for this machine folder. Starting the service adds that line, stopping it
// removes it; the state is read from the crontab at every call, so every process sees the same
// state. The crontab is read and written with the `crontab` program found on PATH. Handles live
// in this process. Deliberate differences from Windows: only the local manager and the one
// service exist, and start and stop complete at once (no pending states are ever reported).
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32/types.h"

using SC_HANDLE = void*;

#define SC_MANAGER_CONNECT 0x0001
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_SERVICE_REQUEST_TIMEOUT 1053L
#define ERROR_SERVICE_DISABLED 1058L
#define ERROR_SERVICE_DEPENDENCY_FAIL 1068L

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// Only the local machine (null or empty name) and the default database.
SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
// ERROR_SERVICE_DOES_NOT_EXIST for any name but "Schedule" (case-insensitive).
SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);
// ERROR_ACCESS_DENIED when the handle lacks the access the call needs; the crontab program's
// failure gives ERROR_SERVICE_REQUEST_TIMEOUT (the service did not answer).
BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
// ERROR_SERVICE_ALREADY_RUNNING when it runs; ERROR_SERVICE_DISABLED when cron is not installed
// (no crontab program on PATH), ERROR_SERVICE_DEPENDENCY_FAIL when the cron daemon is not running
// (no process named cron or crond): their system texts say so.
BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);
struct QUERY_SERVICE_CONFIGA {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPSTR lpBinaryPathName;
    LPSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPSTR lpDependencies;
    LPSTR lpServiceStartName;
    LPSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGA = QUERY_SERVICE_CONFIGA*;
#define SERVICE_QUERY_CONFIG 0x0001

// The service runs as the user whose crontab holds its line: the start name is "." and the
// user's name. ERROR_INSUFFICIENT_BUFFER (with *pcbBytesNeeded) when cbBufSize is too small.
BOOL QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig, DWORD cbBufSize,
                         LPDWORD pcbBytesNeeded);
// Only SERVICE_CONTROL_STOP; ERROR_SERVICE_NOT_ACTIVE when it is stopped.
BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);

namespace vyk::tasksched {

// The crontab line that runs vyksched each minute for the current machine folder.
std::string ScheduleCronLine();
// The vyksched program beside this library's build or install ($VYKSCHED overrides it).
std::filesystem::path VykschedProgram();

} // namespace vyk::tasksched
