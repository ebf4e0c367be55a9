// A private X display for a test that shows windows: an Xvfb server the test starts on a display
// number the server finds free (-displayfd), with $DISPLAY pointing at it while the object lives.
// The server is stopped at the end, and dies with the test process if that crashes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vyktest {

class PrivateDisplay {
public:
    // Throws std::runtime_error when Xvfb is missing or does not come up within the timeout.
    explicit PrivateDisplay(std::chrono::seconds timeout = std::chrono::seconds(15));
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":n"
    const std::string& Name() const { return name_; }
    static bool Available();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A window manager (openbox) on the display $DISPLAY names, as a desktop has one: it frames,
// places and stacks the windows (a dialog stays above the window it stands over). Started by the
// test and stopped at the end; dies with the test process if that crashes.
class WindowManager {
public:
    // Throws std::runtime_error when openbox is missing or does not take the screen in time.
    explicit WindowManager(std::chrono::seconds timeout = std::chrono::seconds(15));
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    static bool Available();

private:
    pid_t pid_ = -1;
};

// Runs a program with arguments (no shell), waits at most timeout, and returns its exit status
// (-1 when it could not start or was stopped for taking too long). Standard output goes to out.
int RunBounded(const std::vector<std::string>& argv, std::string* out, std::chrono::milliseconds timeout);

} // namespace vyktest
