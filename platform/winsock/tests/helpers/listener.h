// A loopback listener for the socket library's tests, on the POSIX side (kept apart from the
// Windows declarations): accepts one connection, answers what a test scripts and records what it got.
#pragma once

#include <string>
#include <thread>

namespace vyktest {

class Listener {
public:
    // Answers `greeting` on connection, then echoes every receive until the peer closes.
    explicit Listener(std::string greeting);
    ~Listener();
    int Port() const { return port_; }
    // Everything received, after the connection ended (waits for it, at most 10 seconds).
    std::string Received();

private:
    int fd_ = -1;
    int port_ = 0;
    std::string greeting_;
    std::string received_;
    std::thread thread_;
};

} // namespace vyktest
