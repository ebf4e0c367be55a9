// A crontab program for tests: keeps the crontab in a file of the test's folder and is found
// first on PATH while the object lives, so no test touches the user's real crontab.
#pragma once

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
    }
    ~FakeCrontab() { ::setenv("PATH", previous_.c_str(), 1); }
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
};

} // namespace vyktest
