// The machine folder: $VYK_HOME, else ~/.local/share/vyk, read from the environment at every call (a
// thread keeps only where the two variables were found); safe across threads and processes.
#include "platform/win32/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vyk::machine {

std::filesystem::path Folder() {
    std::filesystem::path p;
    if (const char* home = std::getenv("VYK_HOME"); home && *home) {
        p = home;
    } else if (const char* user = std::getenv("HOME"); user && *user) {
        p = std::filesystem::path(user) / ".local" / "share" / "vyk";
    } else {
        p = std::filesystem::temp_directory_path() / "vyk";
    }
    std::filesystem::create_directories(p);
    return p;
}

namespace {

// The variable Folder() takes the machine folder from: VYK_HOME when it is set and not empty.
std::string_view VykHome() {
    const char* v = std::getenv("VYK_HOME");
    return v && *v ? std::string_view(v) : std::string_view();
}

std::string_view UserHome() {
    const char* h = std::getenv("HOME");
    return h ? std::string_view(h) : std::string_view();
}

// The two variables as this thread last looked them up, with the environment's entry pointers then:
// setenv, putenv and unsetenv each replace, add or move an entry pointer whenever they change what
// getenv finds, so while every pointer is the same the values found stand (their text is read again
// at each comparison). Registry and window calls ask at every call; a walk of the environment per
// variable cost more than the call's own work.
struct Found {
    char** env = nullptr;
    std::vector<char*> entries;
    const char* vyk = nullptr;
    const char* home = nullptr;
};

bool Unchanged(const Found& f) {
    if (environ != f.env || !environ) return false;
    // Equal entries first: then the array is known to reach its n-th slot.
    return std::equal(f.entries.begin(), f.entries.end(), environ) && environ[f.entries.size()] == nullptr;
}

const Found& Current() {
    thread_local Found f;
    if (!Unchanged(f)) {
        f.env = environ;
        f.entries.clear();
        for (char** e = environ; e && *e; ++e) f.entries.push_back(*e);
        f.vyk = std::getenv("VYK_HOME");
        f.home = std::getenv("HOME");
    }
    return f;
}

} // namespace

std::string FolderKey() {
    const std::string_view vyk = VykHome();
    std::string key(1, vyk.empty() ? 'H' : 'V');
    key += vyk.empty() ? UserHome() : vyk;
    return key;
}

bool IsFolderKey(const std::string& key) {
    if (key.empty()) return false;
    const Found& f = Current();
    const std::string_view vyk = f.vyk ? std::string_view(f.vyk) : std::string_view();
    const std::string_view named = vyk.empty() ? (f.home ? std::string_view(f.home) : std::string_view()) : vyk;
    return key[0] == (vyk.empty() ? 'H' : 'V') && std::string_view(key).substr(1) == named;
}

std::filesystem::path Subfolder(const char* name) {
    std::filesystem::path p = Folder() / name;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace vyk::machine
