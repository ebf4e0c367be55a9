// NetApi32's workstation functions: NetWkstaGetInfo at level 102 and NetWkstaUserGetInfo at level 1.
//
// Stands in for what the Windows network layer knows of this workstation and its signed-on user,
// from the system's own facts: the computer's name (as GetComputerNameA gives it), its domain (the
// NIS domain where the machine has one, else the default realm of its Kerberos configuration,
// $KRB5_CONFIG or /etc/krb5.conf, which joining a directory domain writes, else "WORKGROUP", as a
// workstation outside any domain reports), the kernel's version and the number of signed-on
// sessions; and the login name of the process's user, whose logon domain is the computer for an
// account of the machine's own password file and the domain for any other. Stateless; safe across
// threads. Each call returns one buffer from NetApiBufferAllocate, its texts inside it, which the
// caller frees with NetApiBufferFree. Deliberate differences: only the local computer is served (a
// null or empty name, or this computer's name with or without leading backslashes), and LanRoot
// and OtherDomains are empty.
#pragma once

#include "platform/taskscheduler/netschedule.h"

#define PLATFORM_ID_NT 500

struct WKSTA_INFO_102 {
    DWORD wki102_platform_id;
    LPWSTR wki102_computername;
    LPWSTR wki102_langroup;
    DWORD wki102_ver_major;
    DWORD wki102_ver_minor;
    LPWSTR wki102_lanroot;
    DWORD wki102_logged_on_users;
};

struct WKSTA_USER_INFO_1 {
    LPWSTR wkui1_username;
    LPWSTR wkui1_logon_domain;
    LPWSTR wkui1_oth_domains;
    LPWSTR wkui1_logon_server;
};

// ERROR_INVALID_LEVEL for a level other than 102, ERROR_BAD_NETPATH for another computer,
// ERROR_INVALID_PARAMETER without bufptr; *bufptr is null on failure.
NET_API_STATUS NetWkstaGetInfo(LPCWSTR servername, DWORD level, LPBYTE* bufptr);
// ERROR_INVALID_LEVEL for a level other than 1, ERROR_INVALID_PARAMETER for a reserved value that
// is not null or without bufptr; *bufptr is null on failure.
NET_API_STATUS NetWkstaUserGetInfo(LPWSTR reserved, DWORD level, LPBYTE* bufptr);
