// The private X display of the tests that show windows.
#include "platform/testing/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/testing/loopback.h"

namespace vyktest {

bool PrivateDisplay::Available() { return access("/usr/bin/Xvfb", X_OK) == 0; }

PrivateDisplay::PrivateDisplay(std::chrono::seconds timeout) {
    if (!Available()) throw std::runtime_error("Xvfb is not installed");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start Xvfb");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        // No keyboard repeat (-r): a key held down past the repeat delay by a loaded machine's
        // scheduler would otherwise be pressed more times than it was sent.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-r", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        StopPeer(pid_);
        throw std::runtime_error("Xvfb did not come up");
    }
    name_ = ":" + number;
    if (const char* d = std::getenv("DISPLAY")) {
        previous_ = d;
        hadPrevious_ = true;
    }
    setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
    StopPeer(pid_);
    if (hadPrevious_) setenv("DISPLAY", previous_.c_str(), 1);
    else unsetenv("DISPLAY");
}

bool WindowManager::Available() { return access("/usr/bin/openbox", X_OK) == 0; }

WindowManager::WindowManager(std::chrono::seconds timeout) {
    if (!Available()) throw std::runtime_error("openbox is not installed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start openbox");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // No session manager to talk to, and none of the user's own settings.
        setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
        // openbox reads the locale's compose table again at every change of the keyboard's mapping
        // (xdotool makes two for a key it has to bind first); it takes no text, so it needs none.
        setenv("XCOMPOSEFILE", "/dev/null", 1);
        execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The manager has taken the screen once it answers for its desktops.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::string out;
        if (RunBounded({"xdotool", "get_num_desktops"}, &out, std::chrono::seconds(5)) == 0 && !out.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StopPeer(pid_);
    throw std::runtime_error("openbox did not take the screen");
}

WindowManager::~WindowManager() { StopPeer(pid_); }

int RunBounded(const std::vector<std::string>& argv, std::string* out, std::chrono::milliseconds timeout) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            if (out) out->append(buffer, static_cast<size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(fds[0]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ssize_t n;
    char buffer[4096];
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        if (out) out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vyktest
