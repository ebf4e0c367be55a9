// Starts and stops the loopback DRDA test server.
#include "platform/testing/drda_peer.h"
#include "platform/testing/loopback.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vyktest {
namespace {

const char* const kJars[] = {"/usr/share/java/derby.jar", "/usr/share/java/derbynet.jar"};
const char* const kJava = "/usr/bin/java";

} // namespace

// A port the kernel just handed out; another process may take it before the server binds it,
// which the server's start-up then sees.
int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

void StopPeer(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool DrdaPeer::Available() {
    if (access(kJava, X_OK) != 0) return false;
    for (const char* jar : kJars)
        if (access(jar, R_OK) != 0) return false;
    return true;
}

DrdaPeer::DrdaPeer(std::filesystem::path home, std::chrono::seconds timeout,
                   const std::map<std::string, std::string>& users, const std::vector<std::string>& properties)
    : home_(std::move(home)) {
    std::filesystem::create_directories(home_);
    if (!users.empty()) {
        // The server's own user list (its built-in authentication), read from its system home.
        std::ofstream properties(home_ / "derby.properties");
        properties << "derby.connection.requireAuthentication=true\n"
                   << "derby.authentication.provider=BUILTIN\n";
        for (const auto& [user, password] : users) properties << "derby.user." << user << "=" << password << "\n";
        if (!properties.flush()) throw std::runtime_error("cannot write the DRDA server's properties");
    }
    std::string classPath = std::string(kJars[0]) + ":" + kJars[1];
    std::string systemHome = "-Dderby.system.home=" + home_.string();
    std::string logPath = (home_ / "server.log").string();
    // The port is free when chosen, but another test's server may take it before this one binds
    // it: only this server's own word that it listens there counts, not a connection that may
    // reach another, and a server that could not bind its port starts again on another.
    for (int attempt = 0;; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ == 0) throw std::runtime_error("no free loopback port");
        std::string port = std::to_string(port_);
        std::vector<std::string> args = {kJava, "-cp", classPath, systemHome};
        args.insert(args.end(), properties.begin(), properties.end());
        for (const char* a : {"org.apache.derby.drda.NetworkServerControl", "start", "-h"}) args.push_back(a);
        for (const std::string& a : {host_, std::string("-p"), port, std::string("-noSecurityManager")})
            args.push_back(a);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(kJava, argv.data());
            _exit(127);
        }

        // "... ready to accept connections on port N", or "SSL connections" for a TLS server.
        const std::string ready = "connections on port " + port;
        bool ended = false;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            const std::string log = Log();
            if (log.find("ready to accept") != std::string::npos && log.find(ready) != std::string::npos) {
                int s = Connect();
                if (s >= 0) {
                    close(s);
                    return;
                }
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ended = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        std::string log = Log();
        if (!ended) {
            // The members go as the throw unwinds them; only the process is left to stop.
            StopPeer(pid_);
            throw std::runtime_error("DRDA server did not come up in time: " + log);
        }
        if (attempt == 2 || log.find("Address already in use") == std::string::npos)
            throw std::runtime_error("DRDA server ended at start-up: " + log);
    }
}

DrdaPeer::~DrdaPeer() { StopPeer(pid_); }

void DrdaPeer::Stop() { StopPeer(pid_); }

int DrdaPeer::Connect() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

std::string DrdaPeer::Log() const {
    std::ifstream in(home_ / "server.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace vyktest
