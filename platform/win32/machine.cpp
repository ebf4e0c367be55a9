// The machine folder: $VYK_HOME, else ~/.local/share/vyk. Stateless; safe across threads and processes.
#include "platform/win32/machine.h"

#include <cstdlib>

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

std::filesystem::path Subfolder(const char* name) {
    std::filesystem::path p = Folder() / name;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace vyk::machine
