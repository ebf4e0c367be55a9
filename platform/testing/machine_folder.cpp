// The fresh machine folder of one test, made under the system's temporary folder.
#include "platform/testing/machine_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vyktest {

FreshMachineFolder::FreshMachineFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vyktest-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a machine folder under " + pattern);
    path_ = pattern;
    if (const char* old = std::getenv("VYK_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("VYK_HOME", path_.c_str(), 1);
    // What the programs keep outside the machine folder (kept sign-ons' keys) goes beside it, never
    // into the user's own configuration or desktop secret store.
    for (const char* name : {"XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"})
        if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
    setenv("XDG_CONFIG_HOME", (path_.string() + "-config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

FreshMachineFolder::~FreshMachineFolder() {
    if (hadPrevious_)
        setenv("VYK_HOME", previous_.c_str(), 1);
    else
        unsetenv("VYK_HOME");
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::remove_all(path_.string() + "-config", ec);
}

static std::filesystem::path FromEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? std::filesystem::path(v) : std::filesystem::path(fallback);
}

std::filesystem::path SourceDir() { return FromEnv("VYK_SOURCE_DIR", VYK_SOURCE_DIR_DEFAULT); }
std::filesystem::path BuildDir() { return FromEnv("VYK_BUILD_DIR", VYK_BUILD_DIR_DEFAULT); }

} // namespace vyktest
