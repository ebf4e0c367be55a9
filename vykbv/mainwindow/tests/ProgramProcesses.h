// Test support for runs of the real programs as processes, each in a machine folder of its own set
// up as the README says: started without a display, waited for with a guard of minutes, killed
// where a case needs it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"

namespace vykbv::testing {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whole lines only: a line still being written when the process ended does not count.
inline std::vector<std::string> Lines(const fs::path& path) {
    const std::string text = ReadAll(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

class ProgramProcessesTest : public vyktest::MachineFolderTest {
protected:
    // Starts a program of the build in the machine folder `home`, without a display, its output
    // in home/output.txt.
    static pid_t Spawn(const fs::path& home, const std::vector<std::string>& args) {
        // Everything is made before the fork: the child of a process with threads only execs.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("VYK_HOME=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("VYK_HOME=" + home.string());
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string output = (home / "output.txt").string();
        const pid_t pid = fork();
        if (pid != 0) return pid;
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The exit status, or 128 + the signal that ended it. A guard of minutes against a hang.
    static int Wait(pid_t pid, int minutes = 4) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "a process did not end in " << minutes << " minutes";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    static fs::path Bin(const std::string& name) { return vyktest::BuildDir() / "bin" / name; }
    // A machine folder made as the README says: `vykwin /regserver`, nothing else; without a name
    // the test's own.
    fs::path NewMachine(const std::string& name = std::string()) {
        const fs::path home = name.empty() ? machine_.Path() : machine_.Path() / name;
        fs::create_directories(home);
        EXPECT_EQ(Wait(Spawn(home, {Bin("vykwin").string(), "/regserver"})), 0) << ReadAll(home / "output.txt");
        return home;
    }
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = machine_.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The demo's favourites file with its markers filled in, as the demo writes it, its outputs
    // going to `output`.
    static std::string DemoFavourites(const fs::path& output) {
        std::string text = ReadAll(vyktest::SourceDir() / "examples/demo/favourites.vkf");
        const std::string demo = (vyktest::SourceDir() / "examples/demo").string();
        for (const auto& [marker, value] :
             {std::pair<std::string, std::string>{"%DEMO%", demo}, {"%OUTPUT%", output.string()}})
            for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), value);
        return text;
    }
};

} // namespace vykbv::testing
