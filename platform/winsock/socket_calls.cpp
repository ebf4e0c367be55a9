// The POSIX side of the socket library (see socket_calls.h).
#include "platform/winsock/socket_calls.h"
#include "platform/winsock/error_codes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace vyk::winsock::posix {
namespace {

// Carries out socket calls on kernel descriptors and turns their failures into Windows error
// numbers kept per thread. Socket enters each new descriptor in a shared set under a mutex, the
// other calls that take a socket check that set before touching the kernel, and Close takes the
// descriptor out again. The address and name functions need no socket. Success leaves the last
// error as it was, so the number has meaning only after a call that reported failure.
thread_local int tLastError = 0;

std::mutex gSocketsLock;
// Destroyed with the library, which a caller may unload (FreeLibrary).
std::set<int>& Sockets() {
    static std::set<int> sockets;
    return sockets;
}

bool IsOurSocket(std::intptr_t s) {
    std::lock_guard guard(gSocketsLock);
    // The range is tested before the cast: a handle of 0x100000003 would otherwise shrink to 3 and
    // could match another socket.
    return s >= 0 && s <= INT32_MAX && Sockets().count(static_cast<int>(s)) != 0;
}

int FromErrno(int e) { return ErrorOfErrno(e); }

// Takes the errno value as an argument and gives back -1, so a caller can record the error and
// return in one expression.
int Fail(int e) {
    tLastError = FromErrno(e);
    return -1;
}

int NotSocket() {
    tLastError = 10038;
    return -1;
}

// Checks and copies the caller's address. The copy avoids reading through a pointer that may not
// be aligned for sockaddr_in; a longer buffer is accepted, but only its first 16 bytes count. On
// false the error is already set, so callers just return -1.
bool ToKernelAddress(const void* addr, int addrLength, sockaddr_in& out) {
    if (!addr || addrLength < static_cast<int>(sizeof(sockaddr_in))) {
        tLastError = 10014;
        return false;
    }
    std::memcpy(&out, addr, sizeof out);
    if (out.sin_family != AF_INET) {
        tLastError = 10047;
        return false;
    }
    return true;
}

} // namespace

int LastError() { return tLastError; }
void SetLastError(int error) { tLastError = error; }

std::intptr_t Socket(int af, int type, int protocol) {
    // The family is checked before the type, so a call wrong in both reports the family (10047).
    if (af != AF_INET) return Fail(EAFNOSUPPORT);
    if (type != SOCK_STREAM) return Fail(ESOCKTNOSUPPORT);
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts with exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Fail(errno);
    std::lock_guard guard(gSocketsLock);
    Sockets().insert(fd);
    return fd;
}

int Bind(std::intptr_t s, const void* addr, int addrLength) {
    if (!IsOurSocket(s)) return NotSocket();
    sockaddr_in a{};
    if (!ToKernelAddress(addr, addrLength, a)) return -1;
    return ::bind(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : Fail(errno);
}

int Connect(std::intptr_t s, const void* addr, int addrLength) {
    if (!IsOurSocket(s)) return NotSocket();
    sockaddr_in a{};
    if (!ToKernelAddress(addr, addrLength, a)) return -1;
    int rc;
    do rc = ::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    while (rc != 0 && errno == EINTR);
    // A blocking connect gives EINPROGRESS only when its send bound ran out.
    if (rc != 0 && errno == EINPROGRESS) return Fail(ETIMEDOUT);
    return rc == 0 ? 0 : Fail(errno);
}

int GetSockName(std::intptr_t s, void* addr, int* addrLength) {
    if (!IsOurSocket(s)) return NotSocket();
    // The length works both ways: on entry the room in the buffer, on success the 16 bytes
    // written. Too little room fails before anything is written.
    if (!addr || !addrLength || *addrLength < static_cast<int>(sizeof(sockaddr_in))) return Fail(EFAULT);
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), &length) != 0) return Fail(errno);
    std::memcpy(addr, &a, sizeof a);
    *addrLength = sizeof a;
    return 0;
}

int Recv(std::intptr_t s, char* buffer, int length, int flags) {
    if (!IsOurSocket(s)) return NotSocket();
    if (length < 0 || (!buffer && length > 0)) return Fail(EFAULT);
    // Any flag is refused, so no Windows flag value reaches the kernel untranslated.
    if (flags != 0) return Fail(EINVAL);
    ssize_t n;
    do n = ::recv(static_cast<int>(s), buffer, static_cast<std::size_t>(length), 0);
    while (n < 0 && errno == EINTR);
    // A blocking socket would block only when its bound ran out.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fail(ETIMEDOUT);
    // A result of 0 is passed on as success: the peer has closed its side, or the caller asked for
    // 0 bytes.
    return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int Send(std::intptr_t s, const char* buffer, int length, int flags) {
    if (!IsOurSocket(s)) return NotSocket();
    if (length < 0 || (!buffer && length > 0)) return Fail(EFAULT);
    if (flags != 0) return Fail(EINVAL);
    ssize_t n;
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, which is reported as 10054,
    // where the default action of SIGPIPE would end the process.
    do n = ::send(static_cast<int>(s), buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // Reached only when the bound ran out with nothing sent. If some bytes had gone, the kernel
    // returns that smaller count, so a caller must be ready to send the rest.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fail(ETIMEDOUT);
    return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int SetTimeout(std::intptr_t s, bool receive, std::uint32_t milliseconds) {
    if (!IsOurSocket(s)) return NotSocket();
    ::timeval t{};
    // Splits the bound into seconds and microseconds: 1500 gives 1 and 500000. Zero gives an
    // all-zero timeval, which the kernel takes as no bound.
    t.tv_sec = static_cast<time_t>(milliseconds / 1000);
    t.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return ::setsockopt(static_cast<int>(s), SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &t, sizeof t) == 0
               ? 0
               : Fail(errno);
}

int SetLinger(std::intptr_t s, bool on, int seconds) {
    if (!IsOurSocket(s)) return NotSocket();
    ::linger l{};
    // On with 0 seconds makes the later close reset the connection and drop unsent data; on with
    // more lets close wait that long for it.
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Fail(errno);
}

int Close(std::intptr_t s) {
    {
        std::lock_guard guard(gSocketsLock);
        // The record goes before the descriptor is closed. Once closed, the number may be given to
        // a Socket call on another thread, and erasing it then would disown that new socket. A
        // second Close of the same handle finds no record and fails with 10038.
        if (s < 0 || s > INT32_MAX || Sockets().erase(static_cast<int>(s)) == 0) return NotSocket();
    }
    // A descriptor is released by close even when it reports an error (a lingering reset).
    return ::close(static_cast<int>(s)) == 0 || errno == EINTR ? 0 : Fail(errno);
}

std::uint32_t ParseAddress(const char* text) {
    if (!text) return 0xffffffffu;
    return ::inet_addr(text);
}

std::string DottedAddress(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::vector<std::uint32_t> ResolveName(const char* name, std::string& canonicalName) {
    std::vector<std::uint32_t> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int rc = name ? ::getaddrinfo(name, nullptr, &hints, &list) : EAI_NONAME;
    if (rc != 0) {
        // A temporary failure gives 11002 and a permanent one 11003; the rest, a null name
        // included, count as host not found (11001).
        tLastError = rc == EAI_AGAIN ? 11002 : rc == EAI_FAIL ? 11003 : 11001;
        return addresses;
    }
    // Only the first entry carries the canonical name, and it must be copied before the list is
    // freed.
    canonicalName = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo* p = list; p; p = p->ai_next)
        if (p->ai_family == AF_INET)
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    if (addresses.empty()) tLastError = 11004;
    return addresses;
}

std::string ReverseName(std::uint32_t address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail; otherwise the dotted text would come back
    // as if it were a name.
    const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        tLastError = rc == EAI_AGAIN ? 11002 : 11001;
        return {};
    }
    return host;
}

} // namespace vyk::winsock::posix
