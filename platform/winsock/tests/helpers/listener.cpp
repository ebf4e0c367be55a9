// The loopback listener of the socket library's tests.
#include "platform/winsock/tests/helpers/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vyktest {

// Runs a one-connection echo server on its own thread, bound to 127.0.0.1. The constructor listens
// before it starts the thread, so a client may connect as soon as it returns. The thread fills
// received_ without a lock: Received joins it before reading, and the destructor joins it before
// closing fd_.
Listener::Listener(std::string greeting) : greeting_(std::move(greeting)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is still 0 here, so the kernel picks a free one, which getsockname then reads back.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 1);
    thread_ = std::thread([this] {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        send(c, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            // Each wait has its own 10 seconds, so a silent client cannot hold the joining test
            // forever.
            if (poll(&q, 1, 10000) <= 0) break;
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
            send(c, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
        close(c);
    });
}

Listener::~Listener() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

std::string Listener::Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

} // namespace vyktest
