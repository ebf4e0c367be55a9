// The socket library as a 1.1 client binds and calls it: by name, through its export table.
#include "platform/testing/loopback.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/system.h"
#include "platform/winsock/library.h"
#include "platform/winsock/sockets.h"
#include "platform/winsock/tests/helpers/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

// Exercises the socket library from the client's side: loading, start-up, error numbers, a full
// dialogue and a receive that times out. Each test holds a Winsock, which loads the library when
// constructed and frees it when destroyed, and fetches entry points through Get. Where a peer is
// needed, a Listener answers on its own thread. The dialogue tests call WSAStartup first, and
// close the socket before the listener is joined, since the close is what ends its loop.
struct Winsock {
    HMODULE module = LoadLibraryA("WSOCK32.DLL");
    template <class F>
    F Get(const char* name) const {
        // F must be the entry's true type, as the cast checks nothing. A missing entry gives null,
        // which the tests call without a check.
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    ~Winsock() {
        if (module) FreeLibrary(module);
    }
};

// Builds the address with the library's own converters, so it is in network order: port 8080
// (0x1F90) is stored as the bytes 1F 90.
sockaddr_in Loopback(int port, const Winsock& w) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.S_un.S_addr = w.Get<LPFN_INET_ADDR>("inet_addr")("127.0.0.1");
    a.sin_port = w.Get<LPFN_HTONS>("htons")(static_cast<u_short>(port));
    return a;
}

class Wsock32Test : public vyktest::MachineFolderTest {
protected:
    // The folder list belongs to the process, so without this reset a later test would load the
    // partial library.
    void TearDown() override { vyk::modules::SetLibraryFolders({}); }
};

TEST_F(Wsock32Test, LoaderFindsLibraryByWindowsNameAndRefusesUnknownNames) {
    Winsock w;
    ASSERT_NE(w.module, nullptr);
    // Plants a value the call does not set, so the check below proves that the failed lookup wrote
    // the error itself.
    SetLastError(0xDEAD);
    EXPECT_EQ(GetProcAddress(w.module, "Bind"), nullptr) << "export names keep their case";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(GetProcAddress(w.module, "WSAStartup"), nullptr);

    SetLastError(0xDEAD);
    EXPECT_EQ(LoadLibraryA("nosuchlib.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The address of a local object was never given out by LoadLibraryA. FreeLibrary only compares
    // it with its records, so nothing is read through it.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&w)));

    // The first library is still loaded here. The partial one has the same file name but another
    // canonical path, so it gets a record of its own.
    vyk::modules::SetLibraryFolders({PARTIAL_WSOCK32_FOLDER});
    Winsock partial;
    // Loading succeeds although entries are missing: a gap shows only when the name is looked up.
    ASSERT_NE(partial.module, nullptr);
    EXPECT_EQ(GetProcAddress(partial.module, "recv"), nullptr);
    EXPECT_NE(GetProcAddress(partial.module, "send"), nullptr);
}

TEST_F(Wsock32Test, CallsFailUntilStartedAndErrorsUseWindowsNumbers) {
    Winsock w;
    auto socketFn = w.Get<LPFN_SOCKET>("socket");
    auto lastError = w.Get<LPFN_WSAGETLASTERROR>("WSAGetLastError");
    auto startup = w.Get<LPFN_WSASTARTUP>("WSAStartup");
    auto cleanup = w.Get<LPFN_WSACLEANUP>("WSACleanup");
    auto closeFn = w.Get<LPFN_CLOSESOCKET>("closesocket");
    auto connectFn = w.Get<LPFN_CONNECT>("connect");

    // Must come before startup, as it checks that the library refuses to make sockets until then.
    EXPECT_EQ(socketFn(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(lastError(), WSANOTINITIALISED);

    WSADATA data{};
    ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
    // The low byte is the major version. A request for 2.2 (0x0202) is met with 1.1 (0x0101),
    // while 0.9 (0x0900) lies below what is offered and is refused.
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(startup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);

    // Nothing listens on a port just freed: the refusal is Windows' number.
    const SOCKET s = socketFn(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in to = Loopback(vyktest::FreeLoopbackPort(), w);
    EXPECT_EQ(connectFn(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSAECONNREFUSED);
    EXPECT_EQ(closeFn(s), 0);
    // A number this library did not hand out is not a socket: closing it touches nothing.
    EXPECT_EQ(closeFn(0), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSAENOTSOCK);
    EXPECT_EQ(cleanup(), 0);
}

TEST_F(Wsock32Test, ClientDialogueOverLoopback) {
    Winsock w;
    WSADATA data{};
    ASSERT_EQ(w.Get<LPFN_WSASTARTUP>("WSAStartup")(MAKEWORD(1, 1), &data), 0);
    vyktest::Listener peer("220 hello\r\n");

    const SOCKET s = w.Get<LPFN_SOCKET>("socket")(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    // Address and port are both zero: any local address, and a port the kernel chooses.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(w.Get<LPFN_BIND>("bind")(s, reinterpret_cast<const sockaddr*>(&any), 16), 0);
    sockaddr_in to = Loopback(peer.Port(), w);
    ASSERT_EQ(w.Get<LPFN_CONNECT>("connect")(s, reinterpret_cast<const sockaddr*>(&to), 16), 0);

    // Read after the connect on purpose: a socket bound to address 0 gets its local address from
    // the route to the peer, here 127.0.0.1.
    sockaddr_in self{};
    int length = 16;
    ASSERT_EQ(w.Get<LPFN_GETSOCKNAME>("getsockname")(s, reinterpret_cast<sockaddr*>(&self), &length), 0);
    EXPECT_STREQ(w.Get<LPFN_INET_NTOA>("inet_ntoa")(self.sin_addr), "127.0.0.1");
    // Takes the 4 raw address bytes, not text. The name found depends on the machine, so only its
    // presence is checked.
    hostent* host = w.Get<LPFN_GETHOSTBYADDR>("gethostbyaddr")(reinterpret_cast<const char*>(&self.sin_addr), 4, AF_INET);
    ASSERT_NE(host, nullptr);
    EXPECT_GT(std::strlen(host->h_name), 0u);
    hostent* byName = w.Get<LPFN_GETHOSTBYNAME>("gethostbyname")("localhost");
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byName->h_addr_list[0], nullptr);
    EXPECT_EQ(byName->h_length, 4);

    char buffer[64] = {};
    int got = 0;
    // TCP may deliver the greeting in pieces, so this loops until all 11 bytes are in. One byte of
    // the zeroed buffer is held back, which keeps the text terminated.
    while (got < 11) {
        const int n = w.Get<LPFN_RECV>("recv")(s, buffer + got, static_cast<int>(sizeof buffer) - 1 - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_STREQ(buffer, "220 hello\r\n");
    EXPECT_EQ(w.Get<LPFN_SEND>("send")(s, "QUIT\r\n", 6, 0), 6);
    // The Windows structure is two 16-bit fields, 4 bytes in all, where Linux uses two ints, so
    // this call passes only if the library converts it.
    linger l{1, 0};
    EXPECT_EQ(w.Get<LPFN_SETSOCKOPT>("setsockopt")(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l), 0);
    // An option that sockets.h does not define must fail, not be quietly accepted.
    EXPECT_EQ(w.Get<LPFN_SETSOCKOPT>("setsockopt")(s, SOL_SOCKET, 0x0004, "\1\0\0\0", 4), SOCKET_ERROR);
    // Wait for the echo, so the close is a plain one.
    char echo[8] = {};
    // The echo also proves that the listener has stored the line, which the check of Received
    // relies on.
    EXPECT_EQ(w.Get<LPFN_RECV>("recv")(s, echo, 6, 0), 6);
    EXPECT_EQ(w.Get<LPFN_CLOSESOCKET>("closesocket")(s), 0);
    // Must follow closesocket: Received joins the listener's thread, which would otherwise sit out
    // its 10-second wait.
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
    EXPECT_EQ(w.Get<LPFN_WSACLEANUP>("WSACleanup")(), 0);
}

// A peer that stops answering ends a receive after the socket's bound, with the Windows code for
// it; a bound of 0 is none, and the option's value must be whole.
TEST_F(Wsock32Test, ReceiveBoundEndsAWaitForASilentPeer) {
    Winsock w;
    WSADATA data{};
    ASSERT_EQ(w.Get<LPFN_WSASTARTUP>("WSAStartup")(MAKEWORD(1, 1), &data), 0);
    vyktest::Listener peer("220 hello\r\n");
    const SOCKET s = w.Get<LPFN_SOCKET>("socket")(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    const auto setsockopt = w.Get<LPFN_SETSOCKOPT>("setsockopt");
    const DWORD bound = 300;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound), 0);
    // Offers 2 of the value's 4 bytes. The valid call comes afterwards, so the bound in force is
    // the full 300 ms.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 2), SOCKET_ERROR);
    EXPECT_EQ(w.Get<LPFN_WSAGETLASTERROR>("WSAGetLastError")(), WSAEFAULT);
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound), 0);
    sockaddr_in to = Loopback(peer.Port(), w);
    ASSERT_EQ(w.Get<LPFN_CONNECT>("connect")(s, reinterpret_cast<const sockaddr*>(&to), 16), 0);
    char buffer[64] = {};
    int got = 0;
    // Drains the whole greeting first; a byte left over would let the timed receive succeed at
    // once.
    while (got < 11) {
        const int n = w.Get<LPFN_RECV>("recv")(s, buffer + got, static_cast<int>(sizeof buffer) - 1 - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    // The listener echoes only what it receives: nothing more comes.
    const auto started = std::chrono::steady_clock::now();
    // The listener would close after 10 silent seconds and make this return 0, but the 300 ms
    // bound runs out long before.
    EXPECT_EQ(w.Get<LPFN_RECV>("recv")(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    // The steady clock ignores changes to the system time. The limit of 250 ms leaves 50 ms below
    // the bound for timer rounding.
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(w.Get<LPFN_WSAGETLASTERROR>("WSAGetLastError")(), WSAETIMEDOUT);
    // A receive that ignored its time-out would wait for good: only the lower end is a contract.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    // Ends the listener's loop, so the destructor of peer can join its thread without a long wait.
    EXPECT_EQ(w.Get<LPFN_CLOSESOCKET>("closesocket")(s), 0);
    EXPECT_EQ(w.Get<LPFN_WSACLEANUP>("WSACleanup")(), 0);
}

} // namespace
