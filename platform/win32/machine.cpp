// The machine folder: $VYK_HOME, else ~/.local/share/vyk, read from the environment at every call (a
// thread keeps only where the two variables were found); safe across threads and processes.
#include "platform/win32/machine.h"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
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

// The two variables as this thread last looked them up, with where the environment held them. setenv
// and putenv replace a variable's entry pointer or append an entry (moving the array or filling its
// old end); unsetenv moves every later entry down a slot, so the old last slot changes. While the
// array, the two entries' slots, the last entry and the end are as they were, getenv would find the
// same entries (their text is read again at each comparison). Registry and window calls ask at every
// call; a walk of the environment per call cost more than the call's own work.
struct Found {
    char** env = nullptr;
    std::size_t size = 0; // entries before the terminating null
    std::ptrdiff_t vykSlot = -1, homeSlot = -1;
    const char* vykEntry = nullptr;
    const char* homeEntry = nullptr;
    const char* last = nullptr;
    const char* vyk = nullptr;
    const char* home = nullptr;
    std::size_t vykLength = 0, homeLength = 0; // the values' lengths when last measured
};

void Measure(Found& f) {
    f.vykLength = f.vyk ? std::strlen(f.vyk) : 0;
    f.homeLength = f.home ? std::strlen(f.home) : 0;
}

bool SlotHolds(std::ptrdiff_t slot, const char* entry) {
    return slot < 0 || environ[slot] == entry;
}

bool Unchanged(const Found& f) {
    if (environ != f.env || !environ || environ[f.size] != nullptr) return false;
    return (f.size == 0 || environ[f.size - 1] == f.last) && SlotHolds(f.vykSlot, f.vykEntry) &&
           SlotHolds(f.homeSlot, f.homeEntry);
}

// The slot of the first entry naming `name`, as getenv finds it, and its value.
void Locate(const char* name, std::ptrdiff_t& slot, const char*& entry, const char*& value) {
    slot = -1;
    entry = value = nullptr;
    const std::size_t n = std::char_traits<char>::length(name);
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') {
            slot = e - environ;
            entry = *e;
            value = *e + n + 1;
            return;
        }
}

Found& Current() {
    thread_local Found f;
    if (!Unchanged(f)) {
        f.env = environ;
        f.size = 0;
        while (environ && environ[f.size]) ++f.size;
        f.last = f.size ? environ[f.size - 1] : nullptr;
        Locate("VYK_HOME", f.vykSlot, f.vykEntry, f.vyk);
        Locate("HOME", f.homeSlot, f.homeEntry, f.home);
        Measure(f);
    }
    return f;
}

// `value` is `text` exactly, judged from the length it was measured at: read no further than that
// and the byte after it, which ends it when the text is the same.
bool Holds(const char* value, std::size_t length, std::string_view text) {
    return value && text.size() == length && std::memcmp(value, text.data(), length) == 0 && value[length] == '\0';
}

bool Names(const Found& f, const std::string& key) {
    const bool vyk = f.vyk && *f.vyk; // an empty VYK_HOME counts as unset
    const std::string_view named = std::string_view(key).substr(1);
    if (vyk) return key[0] == 'V' && Holds(f.vyk, f.vykLength, named);
    return key[0] == 'H' && (f.home ? Holds(f.home, f.homeLength, named) : named.empty());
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
    Found& f = Current();
    if (Names(f, key)) return true;
    // A value edited in place may have changed its length: measured again before the answer is no.
    Measure(f);
    return Names(f, key);
}

std::filesystem::path Subfolder(const char* name) {
    std::filesystem::path p = Folder() / name;
    std::filesystem::create_directories(p);
    return p;
}

} // namespace vyk::machine
