// wsock32: the Windows Sockets 1.1 library over POSIX sockets, with its export table.
//
// Stands in for wsock32.dll as far as a 1.1 client uses it: the 17 calls of a blocking TCP client.
// Callers bind it by name (library.h); its entries are reached only through `VykExportTable`.
// State: the startup count of this process (calls other than the byte-order and address helpers
// fail with WSANOTINITIALISED before WSAStartup) and, per thread, the last error and the storage
// gethostbyname, gethostbyaddr and inet_ntoa return (valid until the thread's next such call, as
// on Windows). Deliberate differences: only the Internet family and stream sockets exist; the
// socket options are SO_LINGER and the time bounds SO_RCVTIMEO and SO_SNDTIMEO, which Windows
// gives only from Sockets 2 on; a call that runs out of its bound fails with WSAETIMEDOUT, and the
// send bound also bounds connect (as the Linux kernel bounds it), where Windows has none.
#include "platform/winsock/library.h"
#include "platform/winsock/socket_calls.h"
#include "platform/winsock/sockets.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace vyk::winsock {
namespace {

namespace px = vyk::winsock::posix;

std::atomic<long> gStartups{0};

bool Started() {
    if (gStartups.load() > 0) return true;
    px::SetLastError(WSANOTINITIALISED);
    return false;
}

std::intptr_t Handle(SOCKET s) {
    return s > static_cast<SOCKET>(INT32_MAX) ? -1 : static_cast<std::intptr_t>(s);
}

// What a host entry points at, kept per thread.
struct HostStorage {
    std::string name;
    std::vector<std::uint32_t> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    hostent entry{};

    hostent* Fill(std::string hostName, std::vector<std::uint32_t> addrs) {
        name = std::move(hostName);
        addresses = std::move(addrs);
        addressList.clear();
        for (auto& a : addresses) addressList.push_back(reinterpret_cast<char*>(&a));
        addressList.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = aliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressList.data();
        return &entry;
    }
};
thread_local HostStorage tHost;
thread_local char tDotted[16];

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const unsigned major = wVersionRequested & 0xff, minor = wVersionRequested >> 8;
    if (!lpWSAData) return WSAEFAULT;
    if (major < 1) return WSAVERNOTSUPPORTED;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = (major > 1 || minor > 1) ? MAKEWORD(1, 1) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(lpWSAData->szDescription, "Vyk Sockets 1.1 over POSIX");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 0;
    gStartups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    long n = gStartups.load();
    while (n > 0 && !gStartups.compare_exchange_weak(n, n - 1)) {
    }
    if (n <= 0) {
        px::SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() { return px::LastError(); }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    const std::intptr_t s = px::Socket(af, type, protocol);
    return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(s);
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    return px::Bind(Handle(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    return px::Connect(Handle(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    if (!Started()) return SOCKET_ERROR;
    return px::GetSockName(Handle(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    if (!Started()) return SOCKET_ERROR;
    const int n = px::Recv(Handle(s), buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (!Started()) return SOCKET_ERROR;
    const int n = px::Send(Handle(s), buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!Started()) return SOCKET_ERROR;
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        if (!optval || optlen < static_cast<int>(sizeof(DWORD))) {
            px::SetLastError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        DWORD milliseconds = 0;
        std::memcpy(&milliseconds, optval, sizeof milliseconds);
        return px::SetTimeout(Handle(s), optname == SO_RCVTIMEO, milliseconds) == 0 ? 0 : SOCKET_ERROR;
    }
    if (level != SOL_SOCKET || optname != SO_LINGER) {
        px::SetLastError(WSAEINVAL);  // WSAENOPROTOOPT's neighbour: no other option is kept
        return SOCKET_ERROR;
    }
    if (!optval || optlen < static_cast<int>(sizeof(linger))) {
        px::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    linger l{};
    std::memcpy(&l, optval, sizeof l);
    return px::SetLinger(Handle(s), l.l_onoff != 0, l.l_linger) == 0 ? 0 : SOCKET_ERROR;
}

int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    return px::Close(Handle(s)) == 0 ? 0 : SOCKET_ERROR;
}

std::uint32_t htonl(std::uint32_t hostlong) { return __builtin_bswap32(hostlong); }
std::uint16_t htons(std::uint16_t hostshort) { return static_cast<std::uint16_t>(__builtin_bswap16(hostshort)); }

unsigned long inet_addr(const char* cp) { return px::ParseAddress(cp); }

char* inet_ntoa(struct in_addr in) {
    const std::string text = px::DottedAddress(in.S_un.S_addr);
    std::strncpy(tDotted, text.c_str(), sizeof tDotted - 1);
    tDotted[sizeof tDotted - 1] = '\0';
    return tDotted;
}

struct hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    try {
        std::string canonical;
        std::vector<std::uint32_t> addresses = px::ResolveName(name, canonical);
        if (addresses.empty()) return nullptr;
        return tHost.Fill(std::move(canonical), std::move(addresses));
    } catch (...) {
        px::SetLastError(WSAENOBUFS);
        return nullptr;
    }
}

struct hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!Started()) return nullptr;
    if (!addr || len < 4) {
        px::SetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        px::SetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    try {
        std::uint32_t address = 0;
        std::memcpy(&address, addr, 4);
        std::string name = px::ReverseName(address);
        if (name.empty()) return nullptr;
        return tHost.Fill(std::move(name), {address});
    } catch (...) {
        px::SetLastError(WSAENOBUFS);
        return nullptr;
    }
}

template <class F>
FARPROC Entry(F f) {
    return reinterpret_cast<FARPROC>(f);
}

const VykExport kExports[] = {
    {"bind", Entry<LPFN_BIND>(&bind)},
    {"closesocket", Entry<LPFN_CLOSESOCKET>(&closesocket)},
    {"connect", Entry<LPFN_CONNECT>(&connect)},
    {"gethostbyaddr", Entry<LPFN_GETHOSTBYADDR>(&gethostbyaddr)},
    {"gethostbyname", Entry<LPFN_GETHOSTBYNAME>(&gethostbyname)},
    {"getsockname", Entry<LPFN_GETSOCKNAME>(&getsockname)},
    {"htonl", Entry<LPFN_HTONL>(&htonl)},
    {"htons", Entry<LPFN_HTONS>(&htons)},
    {"inet_addr", Entry<LPFN_INET_ADDR>(&inet_addr)},
    {"inet_ntoa", Entry<LPFN_INET_NTOA>(&inet_ntoa)},
    {"recv", Entry<LPFN_RECV>(&recv)},
    {"send", Entry<LPFN_SEND>(&send)},
    {"setsockopt", Entry<LPFN_SETSOCKOPT>(&setsockopt)},
    {"socket", Entry<LPFN_SOCKET>(&socket)},
    {"WSACleanup", Entry<LPFN_WSACLEANUP>(&WSACleanup)},
    {"WSAGetLastError", Entry<LPFN_WSAGETLASTERROR>(&WSAGetLastError)},
    {"WSAStartup", Entry<LPFN_WSASTARTUP>(&WSAStartup)},
};

} // namespace
} // namespace vyk::winsock

extern "C" __attribute__((visibility("default"))) const VykExport* VykExportTable(std::size_t* count) {
    if (count) *count = std::size(vyk::winsock::kExports);
    return vyk::winsock::kExports;
}
