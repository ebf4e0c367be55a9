// A crontab program for tests: keeps the crontab in a file of the test's folder and is found
// first on PATH while the object lives, so no test touches the user's real crontab. A process
// named cron runs meanwhile, so the service finds its daemon on a machine without one.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vyktest {

class FakeCrontab {
public:
    explicit FakeCrontab(const std::filesystem::path& folder, bool broken = false) : store_(folder / "crontab.txt") {
        const auto bin = folder / "fakebin";
        std::filesystem::create_directories(bin);
        std::ofstream script(bin / "crontab");
        if (broken) {
            script << "#!/bin/sh\necho 'crontab: cannot connect' >&2\nexit 2\n";
        } else {
            script << "#!/bin/sh\nstore='" << store_.string() << "'\n"
                   << "if [ \"$1\" = -l ]; then\n"
                   << "  [ -f \"$store\" ] || { echo \"no crontab for $USER\" >&2; exit 1; }\n"
                   << "  cat \"$store\"; exit 0\nfi\n"
                   << "if [ \"$1\" = - ]; then cat > \"$store\"; exit 0; fi\nexit 2\n";
        }
        script.close();
        std::filesystem::permissions(bin / "crontab", std::filesystem::perms::owner_all);
        previous_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.string() + ":" + previous_).c_str(), 1);
        // The process's name is the name it was started under: a link named cron to sleep.
        std::error_code ec;
        std::filesystem::create_symlink("/bin/sleep", bin / "cron", ec);
        const std::string daemon = (bin / "cron").string();
        char* args[] = {const_cast<char*>(daemon.c_str()), const_cast<char*>("900"), nullptr};
        if (::posix_spawn(&daemon_, daemon.c_str(), nullptr, nullptr, args, environ) != 0) daemon_ = -1;
    }
    ~FakeCrontab() {
        ::setenv("PATH", previous_.c_str(), 1);
        if (daemon_ > 0) {
            ::kill(daemon_, SIGKILL);
            ::waitpid(daemon_, nullptr, 0);
        }
    }
    FakeCrontab(const FakeCrontab&) = delete;
    FakeCrontab& operator=(const FakeCrontab&) = delete;

    std::string Text() const {
        std::ifstream in(store_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void SetText(const std::string& text) const { std::ofstream(store_) << text; }

private:
    std::filesystem::path store_;
    std::string previous_;
    pid_t daemon_ = -1;
};

} // namespace vyktest
