// The machine folder: $VYK_HOME, else ~/.local/share/vyk. Stateless; safe across threads and processes.
#include "platform/win32/machine.h"

#include <cstdlib>
#include <string_view>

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

} // namespace

std::string FolderKey() {
    const std::string_view vyk = VykHome();
    std::string key(1, vyk.empty() ? 'H' : 'V');
    key += vyk.empty() ? UserHome() : vyk;
    return key;
}

bool IsFolderKey(const std::string& key) {
    if (key.empty()) return false;
    const std::string_view vyk = VykHome();
    const std::string_view named = vyk.empty() ? UserHome() : vyk;
    return key[0] == (vyk.empty() ? 'H' : 'V') && std::string_view(key).substr(1) == named;
}

std::filesystem::path Subfolder(const char* name) {
    std::filesystem::path p = Folder() / name;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace vyk::machine
