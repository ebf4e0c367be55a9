// A real DRDA server for tests, started on a free loopback port with its own database folder.
//
// The server is the Java network server Debian ships in libderby-java. It is started by its own
// process id and stopped by it (never by name), and it is stopped when the object dies, so a test
// that fails half-way leaves nothing running. Start-up is bounded in time.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyktest {

class DrdaPeer {
public:
    // True when java and the server's jars are on this machine; a test skips when not.
    static bool Available();

    // Starts the server with its databases under `home`; waits until it accepts connections.
    // Throws std::runtime_error when it does not come up within `timeout`. With `users` (user id
    // and password) the server checks every sign-on against them; without, it takes any.
    // `properties` ("-Dname=value") go to the server's Java machine (its TLS mode and key store).
    explicit DrdaPeer(std::filesystem::path home,
                      std::chrono::seconds timeout = std::chrono::seconds(60),
                      const std::map<std::string, std::string>& users = {},
                      const std::vector<std::string>& properties = {});
    ~DrdaPeer();
    DrdaPeer(const DrdaPeer&) = delete;
    DrdaPeer& operator=(const DrdaPeer&) = delete;

    int Port() const { return port_; }
    const std::string& Host() const { return host_; }
    // A connected TCP socket to the server (the caller closes it), or -1.
    int Connect() const;
    // Stops the server now (as when it goes down under its clients); the object may then only die.
    void Stop();
    // What the server wrote to its standard output and error so far (for failure messages).
    std::string Log() const;

private:
    std::filesystem::path home_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace vyktest
