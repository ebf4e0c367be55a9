// The Windows Sockets 1.1 interface as a caller of wsock32.dll sees it: types, constants and the
// types of the library's entry points.
//
// Stands in for the socket library's header. Callers bind the entry points at run time
// (LoadLibraryA("wsock32.dll") and GetProcAddress, see library.h); nothing here is linked. The
// structures have the Windows layout, which matches the Linux kernel's for the address and
// differs for `linger` and the option levels (the library converts). A translation unit that
// includes this header must not include the POSIX socket headers: both declare these names.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

// The C library already names u_char, std::uint16_t and std::uint32_t (std::uint32_t is 64 bits there), so the
// Windows 32-bit forms are spelled out here.
using SOCKET = std::uintptr_t;

#define INVALID_SOCKET (~static_cast<SOCKET>(0))
#define SOCKET_ERROR (-1)
#define AF_INET 2
#define SOCK_STREAM 1
#define SOL_SOCKET 0xffff
#define SO_LINGER 0x0080
// A DWORD of milliseconds, 0 for no bound (the values Windows Sockets 2 gives them).
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define INADDR_ANY 0x00000000u
#define INADDR_NONE 0xffffffffu

// Error numbers WSAGetLastError gives.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

struct in_addr {
    union {
        struct {
            unsigned char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        std::uint32_t S_addr;
    } S_un;
};

struct sockaddr {
    std::uint16_t sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    std::uint16_t sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16, "the Windows address is 16 bytes");

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

struct linger {
    std::uint16_t l_onoff;
    std::uint16_t l_linger;
};

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<unsigned>(a) & 0xff) | ((static_cast<unsigned>(b) & 0xff) << 8)))

// The entry points, in the calling convention of this platform.
using LPFN_BIND = int (*)(SOCKET s, const struct sockaddr* name, int namelen);
using LPFN_CLOSESOCKET = int (*)(SOCKET s);
using LPFN_CONNECT = int (*)(SOCKET s, const struct sockaddr* name, int namelen);
using LPFN_GETHOSTBYADDR = struct hostent* (*)(const char* addr, int len, int type);
using LPFN_GETHOSTBYNAME = struct hostent* (*)(const char* name);
using LPFN_GETSOCKNAME = int (*)(SOCKET s, struct sockaddr* name, int* namelen);
using LPFN_HTONL = std::uint32_t (*)(std::uint32_t hostlong);
using LPFN_HTONS = std::uint16_t (*)(std::uint16_t hostshort);
using LPFN_INET_ADDR = unsigned long (*)(const char* cp);
using LPFN_INET_NTOA = char* (*)(struct in_addr in);
using LPFN_RECV = int (*)(SOCKET s, char* buf, int len, int flags);
using LPFN_SEND = int (*)(SOCKET s, const char* buf, int len, int flags);
using LPFN_SETSOCKOPT = int (*)(SOCKET s, int level, int optname, const char* optval, int optlen);
using LPFN_SOCKET = SOCKET (*)(int af, int type, int protocol);
using LPFN_WSACLEANUP = int (*)();
using LPFN_WSAGETLASTERROR = int (*)();
using LPFN_WSASTARTUP = int (*)(WORD wVersionRequested, LPWSADATA lpWSAData);
